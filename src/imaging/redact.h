// SPDX-License-Identifier: GPL-3.0-or-later
// Redaction of a rectangle of a 24-bit picture: a solid box, pixelation
// (every block one colour, its mean) and blur. Each result is computed
// from the pixels inside the rectangle only, so nothing outside it leaks in
// and the operation can be replayed on any copy of the picture.
#pragma once

#include "imaging/bitmap.h"

namespace snapvane {

// A rectangle of image pixels: columns X..X+W-1, rows Y..Y+H-1.
struct TPixelRect {
  int X = 0, Y = 0, W = 0, H = 0;
  friend bool operator==(const TPixelRect&, const TPixelRect&) = default;
};

// The part of r inside an image of width x height (W or H 0 when none).
TPixelRect ClipRect(TPixelRect r, int width, int height);

// The smallest pixelation block and blur radius the tools allow, and the
// defaults: a 16-pixel block is larger than the text heights of common
// screens, so a block never holds less than a whole letter's height.
constexpr int kMinPixelateBlock = 2;
constexpr int kMaxPixelateBlock = 256;
constexpr int kDefaultPixelateBlock = 16;
constexpr int kMinBlurRadius = 1;
constexpr int kMaxBlurRadius = 200;
constexpr int kDefaultBlurRadius = 12;

// The rectangle filled with one colour. Any format (1-bit takes the
// nearest of black and white).
void RedactBox(TBitmap& image, TPixelRect r, TColor color);

// Squares of block x block pixels, counted from the rectangle's top-left
// corner (the last row and column of blocks cut by the rectangle's edge),
// each replaced by the rounded mean of its pixels. 24-bit only (returns
// false otherwise or when block < 1).
bool PixelateRect(TBitmap& image, TPixelRect r, int block);

// Three passes of a box blur of the given radius each way (close to a
// Gaussian of sigma about radius), the rectangle's edge pixels repeated
// beyond it. 24-bit only (returns false otherwise or when radius < 1).
bool BlurRect(TBitmap& image, TPixelRect r, int radius);

}  // namespace snapvane
