// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/imageproc.h"

namespace snapvane {

// Frames operations on the attached host's buffer: BeginOperation checks image and format and may
// save the undo copy, the caller changes the pixels, and EndOperation notifies the host.
// Registering and unregistering follow m_host, so neither side keeps a pointer to the other once
// it is destroyed.
TImageProc::TImageProc() { m_undo.SetSize(1, 1); }

TImageProc::~TImageProc() {
  if (m_host) m_host->UnregisterProc(this);
}

void TImageProc::SetAttachedView(TImageHost* host) {
  if (host == m_host) return;
  if (m_host) m_host->UnregisterProc(this);
  m_host = host;
  if (m_host) m_host->RegisterProc(this);
}

void TImageProc::HostDestroyed(TImageHost* host) {
  if (m_host == host) m_host = nullptr;
}

TBitmap* TImageProc::CurrentImage() const { return m_host ? m_host->HostImage() : nullptr; }

TColor TImageProc::Background() const { return m_host ? m_host->HostBackground() : m_ownBackground; }

void TImageProc::SetBackground(TColor color) {
  if (m_host)
    m_host->SetHostBackground(color);
  else
    m_ownBackground = color;
}

void TImageProc::StoreUndoImage() {
  TBitmap* image = CurrentImage();
  if (!image) return;
  // A 1 x 1 buffer means no undo image, so a 1 x 1 original cannot be restored either.
  m_undo.SetSize(1, 1);
  if (image->Width() >= 1 && image->Height() >= 1) CopyBitmap(*image, m_undo);
}

void TImageProc::RestoreUndoImage() {
  TBitmap* image = CurrentImage();
  if (!image || !UndoHoldsImage()) return;
  CopyBitmap(m_undo, *image);
  EndOperation();
}

void TImageProc::ClearUndo() {
  m_undo = TBitmap();
  m_undo.SetSize(1, 1);
}

TBitmap* TImageProc::BeginOperation(std::initializer_list<TPixelFormat> accepted) {
  TBitmap* image = CurrentImage();
  if (!image) return nullptr;
  if (accepted.size() != 0) {
    bool ok = false;
    for (TPixelFormat f : accepted) ok = ok || image->PixelFormat() == f;
    if (!ok) return nullptr;
  }
  // Stored after the format check, so a refused operation leaves the previous undo image in place.
  if (AutoUndo) StoreUndoImage();
  return image;
}

void TImageProc::EndOperation() {
  if (m_host) m_host->HostImageChanged();
}

void TImageProc::Progress(int percent) {
  if (OnProgress) OnProgress(this, percent);
}

std::function<void(int)> TImageProc::ProgressFn() {
  if (!OnProgress) return {};
  // The callback captures this and must not outlive the component.
  return [this](int percent) { Progress(percent); };
}

}  // namespace snapvane
