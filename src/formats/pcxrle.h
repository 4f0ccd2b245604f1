// SPDX-License-Identifier: GPL-3.0-or-later
// The run-length code of PCX scan lines (a byte 0xC0 | n repeats the next
// byte n times), on raw bytes without the file around them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace snapvane {

// Run-length codes count values taken stride bytes apart from source +
// offset into destination (room for 2 * count + 1 bytes); runs of at most
// 63; an odd count gets one 0 byte more. The result is the bytes produced.
int EncodePCXLine(std::uint8_t* destination, const std::uint8_t* source, int count, int stride, int offset);

// Decodes lines from one running position in the data, raw or run-length,
// carrying a run that crosses the end of a line over to the next line. The
// end of the data ends decoding: Next() then reports false.
class TPCXLineDecoder {
 public:
  TPCXLineDecoder(const std::uint8_t* data, std::size_t size, bool runLength)
      : m_data(data), m_size(size), m_rle(runLength) {}
  // Fills line with count bytes; false when the data ended before it was
  // complete (the rest of the line is then 0).
  bool Next(std::uint8_t* line, int count);

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
  bool m_rle;
  int m_pending = 0;
  std::uint8_t m_pendingValue = 0;
};

}  // namespace snapvane
