#include "imaging/quantizer.h"

#include <algorithm>

#include "imaging/boxquant.h"
#include "imaging/neuquant.h"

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

void TQuantizer::MapImage(TBitmap& image, const TProgressFn& progress) const {
  if (image.PixelFormat() != TPixelFormat::pf24bit) return;
  const int w = image.Width(), h = image.Height();
  const double factor = 100.0 / (h + 0.5);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = image.ScanLine(y);
    // Runs of one colour map once.
    int lb = -1, lg = -1, lr = -1;
    TRGB24 colour{0, 0, 0};
    for (int x = 0; x < w; ++x, p += 3) {
      if (p[0] != lb || p[1] != lg || p[2] != lr) {
        lb = p[0];
        lg = p[1];
        lr = p[2];
        colour = m_palette[static_cast<std::size_t>(Lookup(lb, lg, lr))];
      }
      p[0] = colour.b;
      p[1] = colour.g;
      p[2] = colour.r;
    }
    if (progress) progress(ProgressPercent(y + 1, factor));
  }
}

}  // namespace snapvane
