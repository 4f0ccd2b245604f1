// SPDX-License-Identifier: GPL-3.0-or-later
// CCITT line decoders on raw data: the first byte picks the coding and the
// bit order, the second the line width; lines are decoded until the data
// is used up (at most 256).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/tiffccitt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace snapvane;
  if (size < 2) return 0;
  const int mode = data[0] % 4;
  const int width = 1 + data[1] * 7;
  std::vector<std::uint8_t> line(static_cast<std::size_t>((width + 7) / 8)), ref(line.size(), 0xFF);
  TCCITTDecoder d(data + 2, size - 2, (data[0] & 4) != 0);
  for (int i = 0; i < 256 && !d.AtEnd(); ++i) {
    switch (mode) {
      case 0:
        d.DecodeMHLine(line.data(), width);
        d.AlignToByte();
        break;
      case 1:
        d.DecodeMHLine(line.data(), width);
        break;
      case 2:
        d.DecodeG3Line2D(line.data(), ref.data(), width);
        break;
      default:
        d.DecodeMRLine(line.data(), ref.data(), width);
        break;
    }
    ref = line;
  }
  return 0;
}
