#include "imaging/neuquant.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace snapvane {

namespace {

// Fixed-point scales of the network.
constexpr int kNetBiasShift = 4;                                                // colour values are kept x16
constexpr int kIntBiasShift = 16;                                               // frequency and bias
constexpr int kGammaShift = 10;                                                 // bias gain
constexpr int kBetaShift = 10;                                                  // frequency decay
constexpr int kBeta = (1 << kIntBiasShift) >> kBetaShift;                       // 64
constexpr int kBetaGamma = (1 << kIntBiasShift) << (kGammaShift - kBetaShift);  // 65536
constexpr int kCycles = 100;                                                    // learning schedule steps
constexpr int kRadiusBiasShift = 6;                                             // radius kept x64
constexpr int kRadiusDec = 30;
constexpr int kInitAlpha = 1 << 10;     // 1024
constexpr int kRadBias = 1 << 8;        // 256
constexpr int kAlphaRadBias = 1 << 18;  // 262144

}  // namespace

int NeuQuantSampleFactor(int width, int height, int quality) {
  if (quality == -1) {
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    if (pixels < 2000) return 1;
    const double f = RoundHalfEven((pixels - 2000) * 13 / 148000 + 2);
    return static_cast<int>(std::clamp(f, 1.0, 30.0));
  }
  quality = std::clamp(quality, 0, 100);
  return static_cast<int>((100 - quality) / 100.0 * 29) + 1;
}

int NeuQuantPixelStep(int width, int height) {
  const std::int64_t bytes = static_cast<std::int64_t>(width) * height * 3;
  if (bytes % 499 != 0) return 499;
  if (bytes % 491 != 0) return 491;
  if (bytes % 487 != 0) return 487;
  return 503;
}

TNeuQuant::TNeuQuant(int n, int sampleFactor)
    : m_n(std::max(n, 1)), m_sampleFactor(std::max(sampleFactor, 1)) {
  m_net.resize(static_cast<std::size_t>(m_n));
  m_freq.assign(static_cast<std::size_t>(m_n), (1 << kIntBiasShift) / m_n);
  m_bias.assign(static_cast<std::size_t>(m_n), 0);
  for (int i = 0; i < m_n; ++i) {
    const int v = (i << (kNetBiasShift + 8)) / m_n;  // i * 4096 div n
    m_net[static_cast<std::size_t>(i)] = {v, v, v, i};
  }
  m_radPower.assign(static_cast<std::size_t>(m_n / 8 + 1), 0);
}

void TNeuQuant::Run(const TBitmap& image) {
  if (image.PixelFormat() == TPixelFormat::pf24bit && !image.Empty()) Learn(image);
  Unbias();
  BuildIndex();
}

int TNeuQuant::Contest(int b, int g, int r) {
  int bestd = INT_MAX, bestbiasd = INT_MAX, bestpos = 0, bestbiaspos = 0;
  for (int i = 0; i < m_n; ++i) {
    const TNeuron& n = m_net[static_cast<std::size_t>(i)];
    const int dist = std::abs(n.b - b) + std::abs(n.g - g) + std::abs(n.r - r);
    if (dist < bestd) {
      bestd = dist;
      bestpos = i;
    }
    const int biasdist = dist - (m_bias[static_cast<std::size_t>(i)] >> (kIntBiasShift - kNetBiasShift));
    if (biasdist < bestbiasd) {
      bestbiasd = biasdist;
      bestbiaspos = i;
    }
    const int betafreq = m_freq[static_cast<std::size_t>(i)] >> kBetaShift;
    m_freq[static_cast<std::size_t>(i)] -= betafreq;
    m_bias[static_cast<std::size_t>(i)] += betafreq << kGammaShift;
  }
  m_freq[static_cast<std::size_t>(bestpos)] += kBeta;
  m_bias[static_cast<std::size_t>(bestpos)] -= kBetaGamma;
  return bestbiaspos;
}

void TNeuQuant::AlterSingle(int alpha, int i, int b, int g, int r) {
  TNeuron& n = m_net[static_cast<std::size_t>(i)];
  n.b -= (alpha * (n.b - b)) / kInitAlpha;
  n.g -= (alpha * (n.g - g)) / kInitAlpha;
  n.r -= (alpha * (n.r - r)) / kInitAlpha;
}

void TNeuQuant::AlterNeighbours(int rad, int i, int b, int g, int r) {
  const int lo = std::max(i - rad, -1);
  const int hi = std::min(i + rad, m_n);
  int j = i + 1, k = i - 1, m = 1;
  while (j < hi || k > lo) {
    // radpower reaches alpha * 256, colour differences 4080: the products
    // stay below 2^31, but do them in 64 bits to be certain.
    const std::int64_t a = m_radPower[static_cast<std::size_t>(m++)];
    auto move = [&](TNeuron& n) {
      n.b -= static_cast<int>((a * (n.b - b)) / kAlphaRadBias);
      n.g -= static_cast<int>((a * (n.g - g)) / kAlphaRadBias);
      n.r -= static_cast<int>((a * (n.r - r)) / kAlphaRadBias);
    };
    if (j < hi) move(m_net[static_cast<std::size_t>(j++)]);
    if (k > lo) move(m_net[static_cast<std::size_t>(k--)]);
  }
}

void TNeuQuant::Learn(const TBitmap& image) {
  const int w = image.Width();
  const std::int64_t pixels = static_cast<std::int64_t>(w) * image.Height();
  const int alphadec = 30 + (m_sampleFactor - 1) / 3;
  const std::int64_t samplepixels = (pixels * 3) / (3 * static_cast<std::int64_t>(m_sampleFactor));
  std::int64_t delta = samplepixels / kCycles;
  if (delta < 1) delta = 1;
  int alpha = kInitAlpha;
  int radius = (m_n >> 3) << kRadiusBiasShift;
  int rad = 0;
  auto setRadius = [&] {
    rad = radius >> kRadiusBiasShift;
    if (rad <= 1) rad = 0;
    for (int i = 0; i < rad; ++i)
      m_radPower[static_cast<std::size_t>(i)] = alpha * (((rad * rad - i * i) * kRadBias) / (rad * rad));
  };
  setRadius();
  const std::int64_t step = NeuQuantPixelStep(w, image.Height());
  std::int64_t pos = 0;
  for (std::int64_t i = 0; i < samplepixels;) {
    const std::uint8_t* p = image.ScanLine(static_cast<int>(pos / w)) + 3 * (pos % w);
    const int b = p[0] << kNetBiasShift, g = p[1] << kNetBiasShift, r = p[2] << kNetBiasShift;
    const int j = Contest(b, g, r);
    AlterSingle(alpha, j, b, g, r);
    if (rad) AlterNeighbours(rad, j, b, g, r);
    // Wrapping by the pixel count; an image smaller than the step needs the
    // remainder so the position stays inside it.
    pos += step;
    if (pos >= pixels) pos = pixels > step ? pos - pixels : pos % pixels;
    ++i;
    if (i % delta == 0) {
      alpha -= alpha / alphadec;
      radius -= radius / kRadiusDec;
      setRadius();
    }
  }
  m_samples = static_cast<int>(samplepixels);
}

void TNeuQuant::Unbias() {
  m_palette.resize(static_cast<std::size_t>(m_n));
  for (int i = 0; i < m_n; ++i) {
    TNeuron& n = m_net[static_cast<std::size_t>(i)];
    n.b >>= kNetBiasShift;
    n.g >>= kNetBiasShift;
    n.r >>= kNetBiasShift;
    n.index = i;
    m_palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(n.b), static_cast<std::uint8_t>(n.g),
                                              static_cast<std::uint8_t>(n.r)};
  }
}

void TNeuQuant::BuildIndex() {
  // Selection sort on green (the first smallest wins), recording for every
  // green value where its run of neurons starts (middle of the run).
  int previouscol = 0, startpos = 0;
  const int maxnetpos = m_n - 1;
  for (int i = 0; i < m_n; ++i) {
    int smallpos = i;
    int smallval = m_net[static_cast<std::size_t>(i)].g;
    for (int j = i + 1; j < m_n; ++j) {
      if (m_net[static_cast<std::size_t>(j)].g < smallval) {
        smallpos = j;
        smallval = m_net[static_cast<std::size_t>(j)].g;
      }
    }
    if (i != smallpos)
      std::swap(m_net[static_cast<std::size_t>(i)], m_net[static_cast<std::size_t>(smallpos)]);
    if (smallval != previouscol) {
      m_greenIndex[previouscol] = (startpos + i) >> 1;
      for (int j = previouscol + 1; j < smallval; ++j) m_greenIndex[j] = i;
      previouscol = smallval;
      startpos = i;
    }
  }
  m_greenIndex[previouscol] = (startpos + maxnetpos) >> 1;
  for (int j = previouscol + 1; j < 256; ++j) m_greenIndex[j] = maxnetpos;
}

int TNeuQuant::Lookup(int b, int g, int r) const {
  int bestd = 1000, best = 0;
  int i = m_greenIndex[g & 0xFF], j = i - 1;
  while (i < m_n || j >= 0) {
    if (i < m_n) {
      const TNeuron& p = m_net[static_cast<std::size_t>(i)];
      int dist = p.g - g;
      if (dist >= bestd) {
        i = m_n;
      } else {
        ++i;
        if (dist < 0) dist = -dist;
        dist += std::abs(p.b - b);
        if (dist < bestd) {
          dist += std::abs(p.r - r);
          if (dist < bestd) {
            bestd = dist;
            best = p.index;
          }
        }
      }
    }
    if (j >= 0) {
      const TNeuron& p = m_net[static_cast<std::size_t>(j)];
      int dist = g - p.g;
      if (dist >= bestd) {
        j = -1;
      } else {
        --j;
        if (dist < 0) dist = -dist;
        dist += std::abs(p.b - b);
        if (dist < bestd) {
          dist += std::abs(p.r - r);
          if (dist < bestd) {
            bestd = dist;
            best = p.index;
          }
        }
      }
    }
  }
  return best;
}

}  // namespace snapvane
