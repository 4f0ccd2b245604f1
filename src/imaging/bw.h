// SPDX-License-Identifier: GPL-3.0-or-later
// Black-and-white conversion: luminance threshold (with an automatic
// threshold from the mean colour) and 8 x 8 ordered dithering. Both turn a
// 24-bit image into a 1-bit one (bit set = white) and ignore any selection.
// TImageProc::MakeBlackWhiteThreshold / MakeBlackWhiteDither wrap them.
#pragma once

#include "imaging/bitmap.h"

namespace snapvane {

// Mean of each channel over the whole image.
struct TMeanColor {
  int r, g, b;
};

// Channel sums in 64-bit integers, each divided by the pixel count and cut
// down. An empty image (or one that is not 24-bit) gives (128, 128, 128).
TMeanColor MeanColor(const TBitmap& image);

// Ordered-dither matrix, indexed [x mod 8][y mod 8] (x column, y row).
extern const int kDitherMatrix[8][8];

// Threshold that -1 stands for: the luminance of the mean colour.
int AutomaticThreshold(const TBitmap& image);

// 24-bit image -> 1-bit: a pixel of luminance L is white when L >= threshold,
// black otherwise; threshold -1 is automatic. Progress after each row:
// Trunc(r * 100 / (height + 0.5)). Other formats are left alone.
void BlackWhiteThreshold(TBitmap& image, int threshold, const TProgressFn& progress = {});

// 24-bit image -> 1-bit: white where (luminance div 4) > M[x mod 8][y mod 8].
// Progress as above. Other formats are left alone.
void BlackWhiteDither(TBitmap& image, const TProgressFn& progress = {});

}  // namespace snapvane
