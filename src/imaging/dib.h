// SPDX-License-Identifier: GPL-3.0-or-later
// Device-independent bitmap blocks, the form in which images travel through
// the clipboard: a 40-byte header, a colour table for 1-bit images, rows
// bottom-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/bitmap.h"

namespace snapvane {

// Largest number of pixels a decoded block may have.
constexpr std::uint64_t kMaxDIBPixels = 1ull << 28;

// Block of the area [x1, x2) x [y1, y2) of a 24-bit or 1-bit image (clipped
// to the image). 1-bit areas are shifted so the area's left column is the
// most significant bit of each row. The block ends with 4 spare bytes.
std::vector<std::uint8_t> EncodeDIB(const TBitmap& image, int x1, int y1, int x2, int y2);
inline std::vector<std::uint8_t> EncodeDIB(const TBitmap& image) {
  return EncodeDIB(image, 0, 0, image.Width(), image.Height());
}

// Decodes a block of 1, 4, 8 (plain or run-length coded), 16 (5-5-5 or
// bit fields), 24 or 32 bits, stored bottom-up or top-down, into a 24-bit
// image (1-bit for black-and-white blocks). Every read is checked against
// size. pixelOffset, when not negative, is where the pixel rows start
// (a BMP file header's offset, counted from data); otherwise they follow
// the header, bit fields and colour table.
// On failure returns false, leaves target untouched and says why in error.
bool DecodeDIB(const std::uint8_t* data, std::size_t size, TBitmap& target, std::string* error = nullptr,
               std::int64_t pixelOffset = -1, std::uint64_t maxPixels = kMaxDIBPixels);
inline bool DecodeDIB(const std::vector<std::uint8_t>& block, TBitmap& target, std::string* error = nullptr) {
  return DecodeDIB(block.data(), block.size(), target, error);
}

}  // namespace snapvane
