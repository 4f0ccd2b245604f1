// SPDX-License-Identifier: GPL-3.0-or-later
// What the processing component needs of whatever shows an image: its
// buffer, background colour, selection and a change notification. The Qt
// image view implements it; TImageDocument is the plain implementation used
// by the command-line front end and the tests.
#pragma once

#include <vector>

#include "imaging/bitmap.h"
#include "imaging/selection.h"

namespace snapvane {

class TImageHost;

// A component attached to a host (the processing component, the file
// component): told when the host goes away so it never keeps a dangling
// pointer.
class THostListener {
 public:
  virtual ~THostListener() = default;
  virtual void HostDestroyed(TImageHost* host) = 0;
};

class TImageHost {
 public:
  TImageHost() = default;
  TImageHost(const TImageHost&) = delete;
  TImageHost& operator=(const TImageHost&) = delete;
  // Drops the attachment of every processing component still attached.
  virtual ~TImageHost();

  // The host's buffer; null when it has no image.
  virtual TBitmap* HostImage() = 0;
  virtual TColor HostBackground() const = 0;
  virtual void SetHostBackground(TColor color) = 0;
  // The selection (HasSelection() false when nothing is selected) and its mask.
  virtual const TSelection& HostSelection() const = 0;
  virtual const TSelectionMask& HostMask() const = 0;
  // The buffer's pixels or size changed: redraw, mark modified.
  virtual void HostImageChanged() = 0;

  // Bookkeeping of attached components (called by the components).
  void RegisterProc(THostListener* listener);
  void UnregisterProc(THostListener* listener);

 private:
  std::vector<THostListener*> m_procs;
};

// An image with background, selection and modified flag, no display.
class TImageDocument : public TImageHost {
 public:
  TImageDocument() = default;
  explicit TImageDocument(TBitmap image) : m_image(std::move(image)) {}

  TBitmap* HostImage() override { return &m_image; }
  TColor HostBackground() const override { return m_background; }
  void SetHostBackground(TColor color) override { m_background = color; }
  const TSelection& HostSelection() const override { return m_selection; }
  const TSelectionMask& HostMask() const override { return m_mask; }
  void HostImageChanged() override {
    m_modified = true;
    ++m_changes;
  }

  TBitmap& Image() { return m_image; }
  TSelection& Selection() { return m_selection; }
  // Rebuilds the mask after the selection changed.
  void SelectionChanged();
  void RemoveSelection();
  bool Modified() const { return m_modified; }
  void SetModified(bool modified) { m_modified = modified; }
  int Changes() const { return m_changes; }

 private:
  TBitmap m_image;
  TColor m_background = kWhite;
  TSelection m_selection;
  TSelectionMask m_mask;
  bool m_modified = false;
  int m_changes = 0;
};

}  // namespace snapvane
