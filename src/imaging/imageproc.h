// SPDX-License-Identifier: GPL-3.0-or-later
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

class TImageProc : public THostListener {
 public:
  TImageProc();
  virtual ~TImageProc();
  TImageProc(const TImageProc&) = delete;
  TImageProc& operator=(const TImageProc&) = delete;

  // Attaching makes the host's buffer the current image; null detaches.
  void SetAttachedView(TImageHost* host);
  TImageHost* AttachedView() const { return m_host; }
  // Called by a host being destroyed.
  void HostDestroyed(TImageHost* host) override;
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
  // Selection (or whole image) to gray, in place (colour.cpp).
  void MakeGray();
  // 1-bit image to 24-bit black and white; other formats are left alone.
  void MakeTrueColor();
  // n > 2: every pixel becomes its quantizer palette colour (stays 24-bit);
  // n <= 2: ordered dither to 1-bit.
  void ReduceColors(int n);
  // Distinct colours in the selection's bounding box (whole image without
  // one); 2 for any 1-bit image, 0 for other formats. Changes nothing.
  int CountColors();
  // 24-bit to 1-bit by luminance threshold, -1 automatic (bw.cpp).
  void MakeBlackWhiteThreshold(int threshold);
  // 24-bit to 1-bit by 8 x 8 ordered dither (bw.cpp).
  void MakeBlackWhiteDither();

  // --- Resampling and effects --------------------------------------------

  // resample/adjust (resample.cpp, adjust.cpp, effects.cpp)
  // New size (one negative size follows from the other, keeping the
  // aspect) with filter 0 "None" .. 6 "Mitchell"; 24-bit and 1-bit images.
  void ResampleImage(int width, int height, int filter);
  // Effects run on a copy of the selection's bounding box (the whole image
  // without a selection) and are written back through the selection
  // (effects.h). The effect gets the copy and a progress callback. False
  // when refused (no image, not 24-bit, both sides below 2) or when not
  // confirmed; only a confirmed effect stores the undo image.
  bool ApplyEffect(const std::function<void(TBitmap&, const TProgressFn&)>& effect, bool confirm = true);
  // Contrast then brightness, -100..100 each, pivot the area's mean colour.
  bool AdjustContrast(int contrast, int brightness);
  bool AdjustRGB(int red, int green, int blue);
  bool AdjustHSL(int hue, int saturation, int luminosity);
  bool AdjustHSV(int hue, int saturation, int value);
  bool ThresholdChannels(TColor low, TColor high);
  bool StretchLevels(TColor low, TColor high);
  bool EqualizeImage();
  // The Equalization page: threshold, level stretch, then (when set) equalize.
  bool ApplyEqualization(TColor thresholdLow, TColor thresholdHigh, TColor levelLow, TColor levelHigh,
                         bool equalize);

  // filters/distort/fft (filters.cpp, distort.cpp, fft.cpp; the records are
  // declared in filters.h and fft.h). Effects like the ones above: they run
  // on the selection's box and are written back through the selection;
  // false when refused.
  bool ApplyUserFilter(const struct TFilterRecord& filter);
  // Window size r (window 2r + 1), position 0 maximum .. 3 closing.
  bool ApplyMorphFilter(int windowSize, int position);
  // The Rotate page: mirror horizontally, then vertically, then rotate with
  // antialiasing (MirrorImage, RotateImage on the area).
  bool ApplyRotatePage(bool horizontally, bool vertically, int angle);
  bool WaveImage(int amplitude, int waveLength, int phase, bool reflective);
  // Centre, size and refraction index (1 + Refraction / 10).
  bool LensImage(int x, int y, int width, int height, double refraction);
  bool BumpMapImage(int x, int y, int width, int height, TColor lightColor, int quantity);
  // The FFT page's OK: forward transform (grey or colour), the optional
  // rectangle of coefficients cleared (given in a transform of side
  // selectionN, scaled to the area's; 0 = the area's own), inverse.
  bool FftImage(bool gray, const struct TFftRect* clear = nullptr, int selectionN = 0);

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
