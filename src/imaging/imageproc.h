// The processing component: attached to one image host at a time, it runs
// every image operation through a common frame (no image -> nothing; format
// check; undo storage; progress; host update) and keeps the single undo
// image shared by all pages.
//
// The algorithms themselves are free functions on TBitmap in the family
// modules (geometry.h, ...); the methods here wrap them in the frame.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/imagehost.h"

namespace snapvane {

// Where copied and cut images go and pasted ones come from, as
// device-independent bitmap blocks (dib.h). The shell implements it on the
// system clipboard.
class TClipboardPort {
 public:
  virtual ~TClipboardPort() = default;
  virtual void PutDIB(const std::vector<std::uint8_t>& block) = 0;
  // False when the clipboard holds no bitmap.
  virtual bool GetDIB(std::vector<std::uint8_t>& block) = 0;
};

class TImageProc {
 public:
  TImageProc();
  virtual ~TImageProc();
  TImageProc(const TImageProc&) = delete;
  TImageProc& operator=(const TImageProc&) = delete;

  // Attaching makes the host's buffer the current image; null detaches.
  void SetAttachedView(TImageHost* host);
  TImageHost* AttachedView() const { return m_host; }
  // Called by a host being destroyed.
  void HostDestroyed(TImageHost* host);
  // The current image (the host's buffer), or null.
  TBitmap* CurrentImage() const;

  bool AutoUndo = true;
  TProgressEvent OnProgress;

  // The attached host's background colour, else the own field.
  TColor Background() const;
  void SetBackground(TColor color);
  TColor OwnBackground() const { return m_ownBackground; }

  // Undo image (single level).
  virtual void StoreUndoImage();
  virtual void RestoreUndoImage();
  void ClearUndo();
  const TBitmap& UndoImage() const { return m_undo; }
  // A buffer of width <= 1 and height <= 1 holds nothing.
  bool UndoHoldsImage() const { return m_undo.Width() > 1 || m_undo.Height() > 1; }

  // Clipboard transfer through the port (nothing happens without one).
  void SetClipboard(TClipboardPort* port) { m_clipboard = port; }
  void ImageToClipboard();
  void SelectionToClipboard();
  void CutSelection();
  void PasteImage();
  void PasteIntoSelection();

  // --- Geometry (geometry.cpp) -------------------------------------------
  // 0 horizontal, 1 vertical.
  void MirrorImage(int direction);
  // Whole degrees, positive counter-clockwise on screen.
  void RotateImage(int angle, bool antialias);
  void ResizeCanvas(int width, int height);

  // --- Colour (colour families add their operations below) -----------------

  // --- Resampling and effects --------------------------------------------

  // Common frame, for the operation families: returns the current image when
  // there is one in an accepted format (an empty list accepts any) and then
  // stores the undo image if AutoUndo is set; otherwise null.
  TBitmap* BeginOperation(std::initializer_list<TPixelFormat> accepted);
  // Lets the host update its display.
  void EndOperation();
  // Reports a per cent when a handler is set.
  void Progress(int percent);
  // The same as a callback for the free functions.
  std::function<void(int)> ProgressFn();

 private:
  TImageHost* m_host = nullptr;
  TBitmap m_undo;
  TColor m_ownBackground = kBlack;
  TClipboardPort* m_clipboard = nullptr;
};

}  // namespace snapvane
