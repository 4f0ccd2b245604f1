// SPDX-License-Identifier: GPL-3.0-or-later
// Hand-made GIF raster streams for the tests: a least-significant-bit-first
// code packer and an encoder that never sends a clear code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace snapvane::test {

// LSB-first code packer for hand-made streams.
struct CodeWriter {
  std::vector<std::uint8_t> bytes;
  std::uint32_t acc = 0;
  int bits = 0;
  void Put(int code, int width) {
    acc |= static_cast<std::uint32_t>(code) << bits;
    bits += width;
    while (bits >= 8) {
      bytes.push_back(static_cast<std::uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  }
  std::vector<std::uint8_t> Finish(int codeSize) {
    if (bits) bytes.push_back(static_cast<std::uint8_t>(acc));
    std::vector<std::uint8_t> d = {static_cast<std::uint8_t>(codeSize)};
    for (std::size_t p = 0; p < bytes.size(); p += 255) {
      const std::size_t n = std::min<std::size_t>(255, bytes.size() - p);
      d.push_back(static_cast<std::uint8_t>(n));
      d.insert(d.end(), bytes.begin() + static_cast<std::ptrdiff_t>(p),
               bytes.begin() + static_cast<std::ptrdiff_t>(p + n));
    }
    d.push_back(0);
    return d;
  }
};

// An encoder that never sends a clear code: once the table is full it goes
// on with 12-bit codes for the strings it knows (a "deferred clear").
inline std::vector<std::uint8_t> EncodeNeverClearing(const std::vector<std::uint8_t>& px, int m) {
  const int clear = 1 << m, end = clear + 1;
  std::map<std::string, int> codes;  // string of pixels -> code
  for (int i = 0; i < clear; ++i) codes[std::string(1, static_cast<char>(i))] = i;
  int next = end + 1, width = m + 1;
  CodeWriter w;
  w.Put(clear, width);
  std::string cur(1, static_cast<char>(px[0]));
  for (std::size_t i = 1; i < px.size(); ++i) {
    std::string ext = cur + static_cast<char>(px[i]);
    if (codes.count(ext)) {
      cur = ext;
      continue;
    }
    // Widen once the next code no longer fits, after sending the code
    // (the decoder adds its entry one code later).
    w.Put(codes[cur], width);
    if (next > (1 << width) - 1 && width < 12) ++width;
    if (next < 4096) codes[ext] = next++;
    cur = std::string(1, static_cast<char>(px[i]));
  }
  w.Put(codes[cur], width);
  w.Put(end, width);
  return w.Finish(m);
}

}  // namespace snapvane::test
