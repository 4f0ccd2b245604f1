// SPDX-License-Identifier: GPL-3.0-or-later
// The effects write-back: an effect runs on a copy of the selection's
// bounding box (the whole image without a selection) and, once confirmed,
// the copy goes back into the image: without a selection the image takes
// the copy's size and pixels; with one, the copy is drawn at the box's
// corner through each polygon (alternate fill rule), so only pixels inside
// the shape change. The effects dialog drives a TEffectsSession (its
// source view shows Source(), OK calls Apply + Commit, Cancel drops the
// session); TImageProc::ApplyEffect is the same without a window.
#pragma once

#include <functional>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/selection.h"

namespace snapvane {

class TImageProc;

// An effect: transforms the copy in place (it may change its size),
// reporting progress through the callback it is given.
using TEffectFn = std::function<void(TBitmap& area, const TProgressFn& progress)>;

// Whether effects can run on an image at all: there is one, it is 24-bit
// and at least one of its sides is 2 pixels or more.
bool EffectsAccept(const TBitmap* image);

// Writes an effect's result back: `selection` without points -> the image
// becomes a copy of result (x1, y1 are 0 then); otherwise result is drawn
// with its top-left at (x1, y1) through each polygon, clipped to the image
// and to result.
void WriteBackEffect(TBitmap& image, const TBitmap& result, int x1, int y1, const TSelection& selection);

class TEffectsSession {
 public:
  // Takes the copy of the area from the processing component's current
  // image. False (and nothing taken) when effects refuse the image or the
  // selection's box holds no pixel of it.
  bool Open(TImageProc& proc);
  bool IsOpen() const { return m_proc != nullptr; }

  // The copy the effect works on (the dialog's source view).
  TBitmap& Source() { return m_source; }
  const TBitmap& Source() const { return m_source; }
  int X1() const { return m_x1; }
  int Y1() const { return m_y1; }

  // Runs an effect on the copy with the component's progress handler.
  void Apply(const TEffectFn& effect);
  // Confirmation: stores the undo image (AutoUndo), writes the copy back,
  // lets the host update, and closes the session.
  void Commit();
  // Cancel: closes the session; nothing changes, no undo is stored.
  void Cancel();

 private:
  TImageProc* m_proc = nullptr;
  TBitmap m_source;
  TSelection m_selection;
  int m_x1 = 0, m_y1 = 0;
};

}  // namespace snapvane
