// SPDX-License-Identifier: GPL-3.0-or-later
// The status bar's texts for sizes, pixel formats and colour counts.
#pragma once

#include <string>

#include "imaging/bitmap.h"

namespace snapvane {

// " Height: H pixels  Width: W pixels " (two blanks before "Width:").
std::string SizeText(const TBitmap& image);
std::string PixelFormatText(TPixelFormat format);
// Colour count of a number of bits per pixel ("16 Million" for 24).
std::string ColorCountText(int bits);

// Nine blanks: what panels 1 to 4 hold while no page is open.
constexpr const char* kNoPagePanelText = "         ";
// Ten blanks: panels 2 and 3 when a mouse button goes down.
constexpr const char* kMousePressPanelText = "          ";

}  // namespace snapvane
