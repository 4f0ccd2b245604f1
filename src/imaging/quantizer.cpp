// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/quantizer.h"

#include <algorithm>

#include "imaging/boxquant.h"
#include "imaging/neuquant.h"
#include "imaging/parallel.h"

namespace snapvane {

namespace {
constexpr int kCacheBits = 16;
inline std::uint32_t CacheSlot(std::uint32_t key) { return (key * 2654435761u) >> (32 - kCacheBits); }
}  // namespace

TQuantizer::TQuantizer(const TBitmap& image, TRGB24* palette, int /*lastIndex*/, int n, int quality,
                       int /*method*/)
    : m_method(n >= 128 ? 0 : 1), m_n(std::max(n, 1)) {
  if (m_method == 0) {
    m_neural = std::make_unique<TNeuQuant>(m_n, NeuQuantSampleFactor(image.Width(), image.Height(), quality));
    m_neural->Run(image);
    m_palette = m_neural->Palette();
    m_cacheKey.assign(std::size_t{1} << kCacheBits, 0);
    m_cacheIndex.assign(std::size_t{1} << kCacheBits, 0);
  } else {
    m_box = std::make_unique<TBoxQuant>(image, m_n);
    m_palette = m_box->Palette();
  }
  m_palette.resize(static_cast<std::size_t>(m_n), TRGB24{0, 0, 0});
  if (palette) std::copy(m_palette.begin(), m_palette.end(), palette);
}

TQuantizer::~TQuantizer() = default;

int TQuantizer::LookupNeural(int b, int g, int r) const {
  const std::uint32_t key = static_cast<std::uint32_t>(b) | (static_cast<std::uint32_t>(g) << 8) |
                            (static_cast<std::uint32_t>(r) << 16);
  const std::uint32_t slot = CacheSlot(key);
  if (m_cacheKey[slot] == key + 1) return m_cacheIndex[slot];
  const int index = m_neural->Lookup(b, g, r);
  m_cacheKey[slot] = key + 1;
  m_cacheIndex[slot] = static_cast<std::uint16_t>(index);
  return index;
}

int TQuantizer::Lookup(int b, int g, int r) const {
  return m_method == 0 ? LookupNeural(b & 0xFF, g & 0xFF, r & 0xFF)
                       : m_box->Lookup(b & 0xFF, g & 0xFF, r & 0xFF);
}

namespace {

// A lookup cache of one worker: the neural search is deterministic per
// colour, so caching changes no result.
struct TLocalCache {
  std::vector<std::uint32_t> key;  // colour + 1, 0 = empty
  std::vector<std::uint16_t> index;
  explicit TLocalCache(bool used)
      : key(used ? std::size_t{1} << kCacheBits : 0, 0), index(used ? std::size_t{1} << kCacheBits : 0, 0) {}
};

}  // namespace

void TQuantizer::MapImage(TBitmap& image, const TProgressFn& progress) const {
  if (image.PixelFormat() != TPixelFormat::pf24bit) return;
  const int w = image.Width(), h = image.Height();
  const double factor = 100.0 / (h + 0.5);
  auto mapRows = [&](int y0, int y1) {
    TLocalCache cache(m_method == 0);
    for (int y = y0; y < y1; ++y) {
      std::uint8_t* p = image.ScanLine(y);
      // Runs of one colour map once.
      std::uint32_t last = 0xFFFFFFFF;
      TRGB24 colour{0, 0, 0};
      for (int x = 0; x < w; ++x, p += 3) {
        const std::uint32_t key = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                  (static_cast<std::uint32_t>(p[2]) << 16);
        if (key != last) {
          last = key;
          int index;
          if (m_method == 0) {
            const std::uint32_t slot = CacheSlot(key);
            if (cache.key[slot] == key + 1) {
              index = cache.index[slot];
            } else {
              index = m_neural->Lookup(p[0], p[1], p[2]);
              cache.key[slot] = key + 1;
              cache.index[slot] = static_cast<std::uint16_t>(index);
            }
          } else {
            index = m_box->Lookup(p[0], p[1], p[2]);
          }
          colour = m_palette[static_cast<std::size_t>(index)];
        }
        p[0] = colour.b;
        p[1] = colour.g;
        p[2] = colour.r;
      }
    }
  };
  // Bands of rows are mapped in parallel (rows are independent); progress
  // is reported for every row of a band, in order, once the band is done.
  // The cell map of box splitting is a single table read per colour run:
  // threads would cost more than they save there.
  const int band = std::max(64, h / 8);
  for (int y0 = 0; y0 < h; y0 += band) {
    const int y1 = std::min(h, y0 + band);
    if (m_method == 0)
      ParallelFor(y0, y1, 16, mapRows);
    else
      mapRows(y0, y1);
    if (progress)
      for (int y = y0; y < y1; ++y) progress(ProgressPercent(y + 1, factor));
  }
}

}  // namespace snapvane
