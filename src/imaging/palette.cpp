// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/palette.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "imaging/colorhash.h"

namespace snapvane {

namespace {

// Colours are handled here as integer keys with blue in the low byte, and two small helpers turn a
// key back into a palette entry and rank entries by brightness. Two-colour detection writes the
// 1-bit picture while it is still counting colours, so a wrong count throws the partial picture
// away, and a right one may invert it to put the darker colour first. The functions share no
// state.
TRGB24 KeyToRGB(std::uint32_t key) {
  return {static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(key >> 8),
          static_cast<std::uint8_t>(key >> 16)};
}

// Luminance rounded to the nearest integer, halves to even.
double RoundedLuminance(const TRGB24& c) {
  return RoundHalfEven((c.r * kLumaR + c.g * kLumaG + c.b * kLumaB) / 100.0);
}

}  // namespace

std::optional<TTwoColorImage> DetectTwoColors(const TBitmap& image) {
  if (image.PixelFormat() != TPixelFormat::pf24bit || image.Empty()) return std::nullopt;
  const int w = image.Width(), h = image.Height();
  TTwoColorImage out;
  out.image = TBitmap(w, h, TPixelFormat::pf1bit);
  THash1 set(13);
  // The top-left pixel's colour provisionally owns bit 0; the luminance test after the scan may
  // reverse that.
  const std::uint32_t first = PixelKey(image.ScanLine(0));
  std::uint32_t second = first, last = first;
  set.Insert(first);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = image.ScanLine(y);
    std::uint8_t* d = out.image.ScanLine(y);
    std::memset(d, 0, static_cast<std::size_t>(out.image.RowLength()));  // a new buffer starts white
    for (int x = 0; x < w; ++x, s += 3) {
      const std::uint32_t key = PixelKey(s);
      if (key == first) continue;  // the bit stays 0
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
      d[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
      // Repeats of the latest non-first colour skip the set, even with first-colour pixels between
      // them.
      if (key == last) continue;
      last = key;
      if (set.Insert(key) && set.Count() == 2) second = key;
    }
    if (set.Count() > 2) break;  // a third colour showed up in this row
  }
  if (set.Count() != 2) return std::nullopt;
  out.colors[0] = KeyToRGB(first);
  out.colors[1] = KeyToRGB(second);
  if (RoundedLuminance(out.colors[1]) < RoundedLuminance(out.colors[0])) {
    // Equal luminances keep scan order. Otherwise bits and colours must flip together, or the
    // picture would show as a negative.
    for (int y = 0; y < h; ++y) {
      std::uint8_t* d = out.image.ScanLine(y);
      for (int i = 0; i < out.image.RowLength(); ++i) d[i] = static_cast<std::uint8_t>(~d[i]);
    }
    std::swap(out.colors[0], out.colors[1]);
  }
  return out;
}

int NearestPaletteColor(std::uint32_t color, const TRGB24* palette, int count) {
  const int r = static_cast<int>((color >> 16) & 0xFF), g = static_cast<int>((color >> 8) & 0xFF),
            b = static_cast<int>(color & 0xFF);
  // The largest possible distance is 3 * 255 = 765, so entry 0 always replaces this start value.
  int best = 0, bestDist = 1000;
  for (int i = 0; i < count; ++i) {
    const int d = std::abs(palette[i].r - r) + std::abs(palette[i].g - g) + std::abs(palette[i].b - b);
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best;
}

void SwapPaletteByteOrder(TRGB24* palette, int count) {
  for (int i = 0; i < count; ++i) std::swap(palette[i].b, palette[i].r);
}

TBitmap DuplicateBitmap(const TBitmap& image) {
  TBitmap copy;
  CopyBitmap(image, copy);
  return copy;
}

}  // namespace snapvane
