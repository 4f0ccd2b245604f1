// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/packbits.h"

#include <algorithm>
#include <cstring>

namespace snapvane {

void EncodePackBits(const std::uint8_t* data, int count, std::vector<std::uint8_t>& out) {
  int i = 0;
  while (i < count) {
    int run = 1;
    while (i + run < count && run < 128 && data[i + run] == data[i]) ++run;
    if (run >= 4) {
      // A run of 4 is stored as -3 (0xFD) and one of 128 as -127 (0x81), so -128, which the
      // decoder skips, is never written.
      out.push_back(static_cast<std::uint8_t>(1 - run));
      out.push_back(data[i]);
      i += run;
      continue;
    }
    // A literal block up to the next run of 4 or 128 bytes.
    int start = i, n = 0;
    // Takes at least one byte, because a run of 4 at the start was handled above; n - 1 below
    // therefore stays within 0 to 127.
    while (i < count && n < 128) {
      int r = 1;
      while (i + r < count && r < 4 && data[i + r] == data[i]) ++r;
      if (r >= 4) break;
      ++i;
      ++n;
    }
    out.push_back(static_cast<std::uint8_t>(n - 1));
    out.insert(out.end(), data + start, data + start + n);
  }
}

std::size_t DecodePackBits(const std::uint8_t* data, std::size_t size, std::uint8_t* row, int count) {
  std::size_t p = 0;
  int n = 0;
  while (n < count && p < size) {
    const int c = static_cast<std::int8_t>(data[p++]);
    if (c >= 0) {
      const int k = std::min({c + 1, count - n, static_cast<int>(size - p)});
      std::memcpy(row + n, data + p, static_cast<std::size_t>(k));
      n += k;
      // Skips the whole block even when the row took only part of it, then clips to the data, so
      // the returned count stays in step with the blocks.
      p += static_cast<std::size_t>(c + 1);
      p = std::min(p, size);
    } else if (c != -128) {
      if (p >= size) break;
      const int k = std::min(1 - c, count - n);
      std::memset(row + n, data[p++], static_cast<std::size_t>(k));
      n += k;
    }
  }
  return p;
}

}  // namespace snapvane
