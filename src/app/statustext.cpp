// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/statustext.h"

namespace snapvane {

// Builds status bar strings from an image's size, a pixel format or a bit depth. The three
// functions are independent and keep no state, and a format or depth without its own case yields
// "Unknown" rather than an error.
std::string SizeText(const TBitmap& image) {
  return " Height: " + std::to_string(image.Height()) + " pixels" +
         "  Width: " + std::to_string(image.Width()) + " pixels ";
}

std::string PixelFormatText(TPixelFormat format) {
  switch (format) {
    case TPixelFormat::pf1bit:
      return "2 color";
    case TPixelFormat::pf4bit:
      return "16 color";
    case TPixelFormat::pf8bit:
      return "256 color";
    case TPixelFormat::pf15bit:
      return "15 Bit (High color)";
    case TPixelFormat::pf16bit:
      return "16 Bit (High color)";
    case TPixelFormat::pf24bit:
      return "24 Bit (True color)";
    case TPixelFormat::pf32bit:
      return "32 Bit (True color)";
    default:
      return "Unknown";
  }
}

// For the listed depths up to 16 the text is 2 to the power of bits, so 5 gives "32"; a depth
// without a case, such as 0 or 15, gives "Unknown".
std::string ColorCountText(int bits) {
  switch (bits) {
    case 1:
      return "2";
    case 2:
      return "4";
    case 3:
      return "8";
    case 4:
      return "16";
    case 5:
      return "32";
    case 6:
      return "64";
    case 7:
      return "128";
    case 8:
      return "256";
    case 16:
      return "65,536";
    case 24:
      return "16 Million";
    case 32:
      return "32 Million";
    default:
      return "Unknown";
  }
}

}  // namespace snapvane
