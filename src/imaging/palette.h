// SPDX-License-Identifier: GPL-3.0-or-later
// Palette helpers the file writers use: two-colour detection (a 24-bit image
// with exactly two colours stored as 1-bit), nearest palette colour, palette
// byte order and duplicating a buffer.
#pragma once

#include <cstdint>
#include <optional>

#include "imaging/bitmap.h"

namespace snapvane {

struct TTwoColorImage {
  // 1-bit image of the same size: bit 0 = colors[0], bit 1 = colors[1].
  TBitmap image;
  // colors[0] is the darker of the two (by rounded luminance), colors[1] the
  // other; blue, green, red bytes as in a palette.
  TRGB24 colors[2];
  // True when the two colours are black and white, which a 1-bit file
  // without a palette already shows.
  bool BlackAndWhite() const { return colors[0] == TRGB24{0, 0, 0} && colors[1] == TRGB24{255, 255, 255}; }
};

// The image as 1-bit with its two colours, or nothing when the 24-bit image
// does not hold exactly two colours (or is not 24-bit / is empty). Scanning
// stops after the row in which a third colour shows up.
std::optional<TTwoColorImage> DetectTwoColors(const TBitmap& image);

// Index of the palette entry nearest to colour (red in bits 16-23, green
// 8-15, blue 0-7) by |dr| + |dg| + |db|; the first of equals wins, 0 for an
// empty palette.
int NearestPaletteColor(std::uint32_t color, const TRGB24* palette, int count);

// Swaps the first and third byte of each of count entries (blue, green, red
// <-> red, green, blue).
void SwapPaletteByteOrder(TRGB24* palette, int count);

// A new buffer that is an exact copy of image.
TBitmap DuplicateBitmap(const TBitmap& image);

}  // namespace snapvane
