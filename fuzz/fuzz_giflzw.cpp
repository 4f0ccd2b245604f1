// SPDX-License-Identifier: GPL-3.0-or-later
// GIF LZW decoder on raw image data: the first two bytes give the image
// size, the rest is the data (minimum code size byte and sub-blocks).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "formats/giflzw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace snapvane;
  if (size < 2) return 0;
  const int width = 1 + data[0] % 64, height = 1 + (data[1] & 0x7F) % 64;
  const bool interlaced = (data[1] & 0x80) != 0;
  std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[static_cast<std::size_t>(width) * height]);
  TBufferStream stream(data + 2, size - 2);
  DecodeGIFRaster(stream, height, width, interlaced, pixels.get());
  return 0;
}
