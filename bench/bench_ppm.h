// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a benchmark's input image as a binary PPM, so a peer tool run by
// the script works on the very same pixels.
#pragma once

#include <cstdio>
#include <string>

#include "imaging/bitmap.h"

namespace snapvane::bench {

inline bool WritePPM(const TBitmap& b, const char* path) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", b.Width(), b.Height());
  std::string row(static_cast<std::size_t>(b.Width()) * 3, '\0');
  for (int y = 0; y < b.Height(); ++y) {
    const std::uint8_t* s = b.ScanLine(y);
    for (int x = 0; x < b.Width(); ++x) {
      row[3 * x] = static_cast<char>(s[3 * x + 2]);
      row[3 * x + 1] = static_cast<char>(s[3 * x + 1]);
      row[3 * x + 2] = static_cast<char>(s[3 * x]);
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  return std::fclose(f) == 0;
}

}  // namespace snapvane::bench
