// SPDX-License-Identifier: GPL-3.0-or-later
// Small test pictures the imaging tests share.
#pragma once

#include <cstdint>
#include <random>

#include "imaging/bitmap.h"

namespace snapvane::test {

// A 24-bit picture of one colour.
inline TBitmap Solid(int w, int h, TColor c) {
  TBitmap b(w, h);
  b.Fill(c);
  return b;
}

// A 24-bit picture of pseudo-random bytes (a linear congruential sequence,
// so every byte of every channel varies independently).
inline TBitmap Random24(int w, int h, std::uint32_t seed) {
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < 3 * w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      p[x] = static_cast<std::uint8_t>(seed >> 24);
    }
  }
  return b;
}

// A 24-bit picture of pseudo-random colours drawn pixel by pixel.
inline TBitmap RandomPixels(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, rng() & 0xFFFFFF);
  return b;
}

}  // namespace snapvane::test
