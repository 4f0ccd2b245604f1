// SPDX-License-Identifier: GPL-3.0-or-later
// The colour quantizer: builds an n-colour palette for a 24-bit image and
// maps pixels to palette indices. Colour reduction and the palette-image
// file writers use it. The method is chosen by the colour count alone:
// n >= 128 the neural network (neuquant.h), n < 128 box splitting
// (boxquant.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/bitmap.h"

namespace snapvane {

class TNeuQuant;
class TBoxQuant;

class TQuantizer {
 public:
  // Builds the palette of n colours (n >= 1) for image and copies it into
  // palette, which must have room for n entries (it may be null when the
  // caller reads Palette() instead). lastIndex is not used; quality -1 is
  // automatic, else 0..100 (neural network only); method is not consulted.
  TQuantizer(const TBitmap& image, TRGB24* palette, int lastIndex, int n, int quality = -1, int method = 0);
  ~TQuantizer();
  TQuantizer(const TQuantizer&) = delete;
  TQuantizer& operator=(const TQuantizer&) = delete;

  // 0 neural network, 1 box splitting.
  int Method() const { return m_method; }
  int ColorCount() const { return m_n; }
  // The n palette entries (blue, green, red).
  const std::vector<TRGB24>& Palette() const { return m_palette; }

  // Palette index of a pixel (its three bytes, blue first). Neural lookups
  // go through a result cache, so one quantizer must not be looked up from
  // several threads at once (MapImage uses caches of its own).
  int Lookup(const std::uint8_t* pixel) const { return Lookup(pixel[0], pixel[1], pixel[2]); }
  int Lookup(int b, int g, int r) const;
  // Palette index of a colour read as a pixel integer (blue in bits 0-7).
  int LookupKey(std::uint32_t key) const {
    return Lookup(static_cast<int>(key & 0xFF), static_cast<int>((key >> 8) & 0xFF),
                  static_cast<int>((key >> 16) & 0xFF));
  }

  // Replaces every pixel of a 24-bit image (of the same or any other image)
  // by its palette colour; progress after each row: Trunc(r * 100 / (h + 0.5)).
  void MapImage(TBitmap& image, const TProgressFn& progress = {}) const;

 private:
  int LookupNeural(int b, int g, int r) const;

  int m_method;
  int m_n;
  std::vector<TRGB24> m_palette;
  std::unique_ptr<TNeuQuant> m_neural;
  std::unique_ptr<TBoxQuant> m_box;
  // Results of the neural lookup, direct-mapped by colour: the search is
  // deterministic per colour, and images repeat colours heavily.
  mutable std::vector<std::uint32_t> m_cacheKey;  // colour + 1, 0 = empty
  mutable std::vector<std::uint16_t> m_cacheIndex;
};

}  // namespace snapvane
