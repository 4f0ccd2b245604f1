// SPDX-License-Identifier: GPL-3.0-or-later
// Mirroring, rotation, canvas size and crop: the geometric operations.
// TImageProc wraps them in its common frame (imageproc.h).
#pragma once

#include "imaging/bitmap.h"
#include "imaging/selection.h"

namespace snapvane {

// 0 horizontal (columns reversed), 1 vertical (rows reversed); 24 or 1 bit.
void MirrorBitmap(TBitmap& image, int direction);

// Pixel-exact quarter turns of a 24-bit image into target (W x H -> H x W).
//   counter-clockwise: result(x, y) = source(W - 1 - y, x)
//   clockwise:         result(x, y) = source(y, H - 1 - x)
void RotateQuarterCCW(const TBitmap& source, TBitmap& target);
void RotateQuarterCW(const TBitmap& source, TBitmap& target);

// Sizes of the three-shear rotation of a W x H image by a non-zero angle
// between -45 and 45 degrees.
struct TShearSizes {
  int W1, D, H2a, E, H2, W3;
};
TShearSizes ShearSizes(int width, int height, double degrees);

// Rotates a 24-bit image by whole degrees (positive counter-clockwise on
// screen): quarter turns first, then three shears for the rest, filling with
// background. Progress per cent over the rows and columns of the passes.
void RotateBitmap24(TBitmap& image, int angle, bool antialias, TColor background,
                    const TProgressFn& progress = {});
// Rotates a 1-bit image by any angle by inverse mapping; the fill bit is
// white when fillWhite is set. Progress after each result row.
void RotateBitmap1(TBitmap& image, int angle, bool fillWhite, const TProgressFn& progress = {});

// New size keeping the pixels at the top-left; new area takes background
// (for 1-bit images, the nearer of black and white). Zero sizes do nothing.
void ResizeCanvasBitmap(TBitmap& image, int width, int height, TColor background);

// Copies the selected area of image into target: the selection's bounding
// box, with everything outside every polygon (alternate fill) left white.
// Without points, the bounding box is copied whole.
void CropToSelection(const TBitmap& image, const TSelection& selection, TBitmap& target);

}  // namespace snapvane
