// SPDX-License-Identifier: GPL-3.0-or-later
// Colour-depth operations: gray conversion, 1-bit to true colour, reduction
// to n colours and colour counting. TImageProc::MakeGray, MakeTrueColor,
// ReduceColors and CountColors wrap them.
#pragma once

#include "imaging/bitmap.h"
#include "imaging/selection.h"

namespace snapvane {

// Every pixel of [x1, x2) x [y1, y2) (clipped) of a 24-bit image becomes
// (Y, Y, Y), Y its luminance. Progress after row j of the k rows:
// Trunc(j * 100 / (k - 1 + 0.5)).
void MakeGrayRect(TBitmap& image, int x1, int y1, int x2, int y2, const TProgressFn& progress = {});

// Gray conversion of the selected area: the whole image without a
// selection, the bounding box for a single rectangle, otherwise only the
// pixels inside the polygons (alternate fill), so corners keep their colour.
void MakeGrayBitmap(TBitmap& image, const TSelection& selection, const TProgressFn& progress = {});

// 1-bit image -> 24-bit: set bits white, clear bits black (the palette is
// not consulted). Other formats are left alone. Progress after each row.
void MakeTrueColorBitmap(TBitmap& image, const TProgressFn& progress = {});

// n > 2: every pixel of a 24-bit image becomes its colour in the quantizer's
// n-colour palette (the image stays 24-bit); n <= 2: ordered dither to 1-bit.
void ReduceColorsBitmap(TBitmap& image, int n, const TProgressFn& progress = {});

// Distinct colours within the selection's bounding box (the whole image
// without a selection): 2 for 1-bit, 0 for other formats than 24-bit.
int CountColorsSelection(const TBitmap& image, const TSelection& selection);

}  // namespace snapvane
