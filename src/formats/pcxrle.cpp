// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/pcxrle.h"

#include <algorithm>
#include <cstring>

namespace snapvane {

// Converts between plain plane lines and PCX run-length data, in which a byte with both top bits
// set carries a repeat count in its low six bits for the byte after it. Encoding starts afresh on
// each line, while the decoder keeps its position and unfinished run between calls, so lines must
// be requested in file order.
int EncodePCXLine(std::uint8_t* destination, const std::uint8_t* source, int count, int stride, int offset) {
  int out = 0;
  const std::uint8_t* p = source + offset;
  int i = 0;
  while (i < count) {
    const std::uint8_t v = p[static_cast<std::ptrdiff_t>(i) * stride];
    int run = 1;
    while (i + run < count && run < 63 && p[static_cast<std::ptrdiff_t>(i + run) * stride] == v) ++run;
    // A lone 0xC5 becomes C1 C5, or it would read as a count.
    if (run > 1 || v >= 0xC0) {
      destination[out++] = static_cast<std::uint8_t>(0xC0 | run);
      destination[out++] = v;
    } else {
      destination[out++] = v;
    }
    i += run;
  }
  if (count & 1) destination[out++] = 0;
  return out;
}

bool TPCXLineDecoder::Next(std::uint8_t* line, int count) {
  int n = 0;
  if (!m_rle) {
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(count), m_size - m_pos);
    std::memcpy(line, m_data + m_pos, take);
    m_pos += take;
    n = static_cast<int>(take);
  } else {
    while (n < count) {
      // A run may cross lines: 10 repeats with 4 bytes wanted leave 6 for the next call.
      if (m_pending > 0) {
        const int k = std::min(m_pending, count - n);
        std::memset(line + n, m_pendingValue, static_cast<std::size_t>(k));
        n += k;
        m_pending -= k;
        continue;
      }
      if (m_pos >= m_size) break;
      const std::uint8_t b = m_data[m_pos++];
      if ((b & 0xC0) == 0xC0) {
        if (m_pos >= m_size) break;
        m_pending = b & 0x3F;
        m_pendingValue = m_data[m_pos++];
      } else {
        line[n++] = b;
      }
    }
  }
  if (n < count) {
    std::memset(line + n, 0, static_cast<std::size_t>(count - n));
    return false;
  }
  return true;
}

}  // namespace snapvane
