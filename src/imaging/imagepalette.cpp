// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/imagepalette.h"

#include <algorithm>

#include "imaging/colorhash.h"
#include "imaging/palette.h"

namespace snapvane {

// Builds the palette of a 24-bit image and maps colours to its indices. A hash set gathers the
// distinct colours up to the limit; if they fit, their sorted keys serve as both palette and
// search table. Otherwise a quantizer supplies the palette and answers the lookups, and its
// presence is what tells the two modes apart from then on.
std::optional<std::vector<std::uint32_t>> DistinctColors(const TBitmap& image, int limit) {
  if (image.PixelFormat() != TPixelFormat::pf24bit) return std::nullopt;
  THash1 set(13);
  std::vector<std::uint32_t> keys;
  // A pixel key fills only 24 bits, so this start value never matches the first pixel.
  std::uint32_t last = 0xFFFFFFFF;
  for (int y = 0; y < image.Height(); ++y) {
    const std::uint8_t* p = image.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x, p += 3) {
      const std::uint32_t key = PixelKey(p);
      if (key == last) continue;
      last = key;
      if (!set.Insert(key)) continue;
      // With a limit of 16, exactly 16 colours pass and the 17th ends the walk.
      if (set.Count() > limit) return std::nullopt;
      keys.push_back(key);
    }
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

TImagePalette::TImagePalette(const TBitmap& image, int n, int lastIndex) {
  n = std::clamp(n, 1, 256);
  if (std::optional<std::vector<std::uint32_t>> keys = DistinctColors(image, n)) {
    m_keys = std::move(*keys);
    m_used = static_cast<int>(m_keys.size());
    m_palette.assign(static_cast<std::size_t>(n), TRGB24{0, 0, 0});
    for (int i = 0; i < m_used; ++i) {
      const std::uint32_t k = m_keys[static_cast<std::size_t>(i)];
      m_palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(k),
                                                static_cast<std::uint8_t>(k >> 8),
                                                static_cast<std::uint8_t>(k >> 16)};
    }
    return;
  }
  m_quantizer = std::make_unique<TQuantizer>(image, nullptr, lastIndex, n, -1, 0);
  m_palette = m_quantizer->Palette();
  m_used = n;
}

TImagePalette::~TImagePalette() = default;

int TImagePalette::LookupKey(std::uint32_t key) const {
  if (m_quantizer) return m_quantizer->LookupKey(key);
  if (key == m_lastKey) return m_lastIndex;
  // The keys are ascending and in palette order, so the position found is the palette index.
  const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key);
  int index;
  if (it != m_keys.end() && *it == key) {
    index = static_cast<int>(it - m_keys.begin());
  } else {
    // Only the used entries are searched, so the black padding after them is never chosen.
    index = NearestPaletteColor(key, m_palette.data(), m_used);
  }
  m_lastKey = key;
  m_lastIndex = index;
  return index;
}

int TImagePalette::Lookup(int b, int g, int r) const {
  if (m_quantizer) return m_quantizer->Lookup(b, g, r);
  return LookupKey(static_cast<std::uint32_t>(b & 0xFF) | (static_cast<std::uint32_t>(g & 0xFF) << 8) |
                   (static_cast<std::uint32_t>(r & 0xFF) << 16));
}

}  // namespace snapvane
