// SPDX-License-Identifier: GPL-3.0-or-later
// The palette a file writer stores for a 24-bit image: the image's own
// colours when it has no more than the palette holds, so every pixel is
// stored exactly, and the colour quantizer's palette only when it has more.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/quantizer.h"

namespace snapvane {

class TImagePalette {
 public:
  // A palette of n entries (1..256) for a 24-bit image. lastIndex goes to
  // the quantizer as it always did.
  TImagePalette(const TBitmap& image, int n, int lastIndex);
  ~TImagePalette();
  TImagePalette(const TImagePalette&) = delete;
  TImagePalette& operator=(const TImagePalette&) = delete;

  // True when the palette holds the image's own colours.
  bool Exact() const { return !m_quantizer; }
  // The entries in use: the image's colours in ascending pixel-integer order
  // (blue in the low byte; a grey image's entries are therefore in order of
  // brightness), or all n quantizer entries.
  int Used() const { return m_used; }
  // n entries (blue, green, red); entries after the used ones are black.
  const std::vector<TRGB24>& Palette() const { return m_palette; }

  // Palette index of a pixel (three bytes, blue first). With an exact
  // palette a colour the image does not hold gets the nearest used entry.
  // Lookups remember the last colour: one thread at a time.
  int Lookup(const std::uint8_t* pixel) const { return Lookup(pixel[0], pixel[1], pixel[2]); }
  int Lookup(int b, int g, int r) const;
  // Palette index of a colour read as a pixel integer (blue in bits 0-7).
  int LookupKey(std::uint32_t key) const;

 private:
  int m_used = 0;
  std::vector<TRGB24> m_palette;
  std::vector<std::uint32_t> m_keys;  // exact: the used colours, ascending
  std::unique_ptr<TQuantizer> m_quantizer;
  mutable std::uint32_t m_lastKey = 0xFFFFFFFF;
  mutable int m_lastIndex = 0;
};

// The distinct colours of a 24-bit image in ascending pixel-integer order,
// or nothing once there are more than limit of them (the walk stops there).
std::optional<std::vector<std::uint32_t>> DistinctColors(const TBitmap& image, int limit);

}  // namespace snapvane
