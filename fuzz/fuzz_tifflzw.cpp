// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF LZW strip decoder: the first byte gives the row length, the rest is
// the strip; rows are asked for until the decoder gives nothing.
#include <cstddef>
#include <cstdint>

#include "formats/tifflzw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace snapvane;
  if (size < 1) return 0;
  const int rowBytes = 1 + data[0];
  void* state = nullptr;
  for (int row = 0; row < 64; ++row)
    if (!DecodeTIFFLZWStrip(data + 1, size - 1, rowBytes, state)) break;
  DecodeTIFFLZWStrip(nullptr, 0, 0, state);
  return 0;
}
