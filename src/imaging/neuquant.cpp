// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/neuquant.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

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
// Colour of the padding neurons: farther from any sample than any neuron
// can be, and small enough that three distances cannot overflow.
constexpr int kFarAway = 1 << 24;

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
    : m_n(std::max(n, 1)), m_sampleFactor(std::max(sampleFactor, 1)), m_padded((m_n + 3) & ~3) {
  const auto size = static_cast<std::size_t>(m_padded);
  m_nb.assign(size, kFarAway);
  m_ng.assign(size, kFarAway);
  m_nr.assign(size, kFarAway);
  m_freq.assign(size, 0);
  m_bias.assign(size, 0);
  for (int i = 0; i < m_n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    m_nb[k] = m_ng[k] = m_nr[k] = (i << (kNetBiasShift + 8)) / m_n;  // i * 4096 div n
    m_freq[k] = (1 << kIntBiasShift) / m_n;
  }
  m_radPower.assign(static_cast<std::size_t>(m_n / 8 + 1), 0);
}

void TNeuQuant::Run(const TBitmap& image) {
  if (image.PixelFormat() == TPixelFormat::pf24bit && !image.Empty()) Learn(image);
  Unbias();
  BuildIndex();
}

// The contest finds the neuron nearest to the sample and the one nearest
// once each neuron's bias (which favours rarely winning neurons) is taken
// off, and lets every frequency decay towards the winner's gain.
int TNeuQuant::ContestReference(int b, int g, int r) {
  int bestd = INT_MAX, bestbiasd = INT_MAX, bestpos = 0, bestbiaspos = 0;
  for (int i = 0; i < m_n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const int dist = std::abs(m_nb[k] - b) + std::abs(m_ng[k] - g) + std::abs(m_nr[k] - r);
    if (dist < bestd) {
      bestd = dist;
      bestpos = i;
    }
    const int biasdist = dist - (m_bias[k] >> (kIntBiasShift - kNetBiasShift));
    if (biasdist < bestbiasd) {
      bestbiasd = biasdist;
      bestbiaspos = i;
    }
    const int betafreq = m_freq[k] >> kBetaShift;
    m_freq[k] -= betafreq;
    m_bias[k] += betafreq << kGammaShift;
  }
  m_freq[static_cast<std::size_t>(bestpos)] += kBeta;
  m_bias[static_cast<std::size_t>(bestpos)] -= kBetaGamma;
  return bestbiaspos;
}

namespace {

using V4 = int __attribute__((vector_size(16)));

inline V4 Load(const int* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(int* p, V4 v) { std::memcpy(p, &v, sizeof v); }
inline V4 Abs(V4 v) {
  const V4 sign = v >> 31;
  return (v ^ sign) - sign;
}
// Lanes of mask (all ones or zero) pick a, the others b.
inline V4 Select(V4 mask, V4 a, V4 b) { return (a & mask) | (b & ~mask); }

// Smallest value over the lanes, the lowest index among equal values.
inline int LaneArgMin(V4 value, V4 index) {
  int best = value[0], pos = index[0];
  for (int l = 1; l < 4; ++l)
    if (value[l] < best || (value[l] == best && index[l] < pos)) {
      best = value[l];
      pos = index[l];
    }
  return pos;
}

}  // namespace

// The same contest four neurons at a time. Each lane keeps its own first
// smallest distance; the lanes are then merged taking the lowest index among
// equals, which is the plain loop's first-on-ties answer.
int TNeuQuant::Contest(int b, int g, int r) {
  if (m_referenceContest) return ContestReference(b, g, r);
  const V4 vb = {b, b, b, b}, vg = {g, g, g, g}, vr = {r, r, r, r};
  V4 bestd = {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, bestbiasd = bestd;
  V4 bestpos = {0, 0, 0, 0}, bestbiaspos = bestpos;
  V4 index = {0, 1, 2, 3};
  const V4 four = {4, 4, 4, 4};
  for (int i = 0; i < m_padded; i += 4, index += four) {
    const auto k = static_cast<std::size_t>(i);
    const V4 dist = Abs(Load(&m_nb[k]) - vb) + Abs(Load(&m_ng[k]) - vg) + Abs(Load(&m_nr[k]) - vr);
    V4 bias = Load(&m_bias[k]);
    const V4 biasdist = dist - (bias >> (kIntBiasShift - kNetBiasShift));
    const V4 closer = dist < bestd;
    bestd = Select(closer, dist, bestd);
    bestpos = Select(closer, index, bestpos);
    const V4 closerBiased = biasdist < bestbiasd;
    bestbiasd = Select(closerBiased, biasdist, bestbiasd);
    bestbiaspos = Select(closerBiased, index, bestbiaspos);
    V4 freq = Load(&m_freq[k]);
    const V4 betafreq = freq >> kBetaShift;
    freq -= betafreq;
    bias += betafreq << kGammaShift;
    Store(&m_freq[k], freq);
    Store(&m_bias[k], bias);
  }
  const int best = LaneArgMin(bestd, bestpos);
  m_freq[static_cast<std::size_t>(best)] += kBeta;
  m_bias[static_cast<std::size_t>(best)] -= kBetaGamma;
  return LaneArgMin(bestbiasd, bestbiaspos);
}

void TNeuQuant::AlterSingle(int alpha, int i, int b, int g, int r) {
  const auto k = static_cast<std::size_t>(i);
  m_nb[k] -= (alpha * (m_nb[k] - b)) / kInitAlpha;
  m_ng[k] -= (alpha * (m_ng[k] - g)) / kInitAlpha;
  m_nr[k] -= (alpha * (m_nr[k] - r)) / kInitAlpha;
}

void TNeuQuant::AlterNeighbours(int rad, int i, int b, int g, int r) {
  const int lo = std::max(i - rad, -1);
  const int hi = std::min(i + rad, m_n);
  int j = i + 1, k = i - 1, m = 1;
  while (j < hi || k > lo) {
    // radpower reaches alpha * 256, colour differences 4080: the products
    // stay below 2^31, but do them in 64 bits to be certain.
    const std::int64_t a = m_radPower[static_cast<std::size_t>(m++)];
    auto move = [&](int at) {
      const auto n = static_cast<std::size_t>(at);
      m_nb[n] -= static_cast<int>((a * (m_nb[n] - b)) / kAlphaRadBias);
      m_ng[n] -= static_cast<int>((a * (m_ng[n] - g)) / kAlphaRadBias);
      m_nr[n] -= static_cast<int>((a * (m_nr[n] - r)) / kAlphaRadBias);
    };
    if (j < hi) move(j++);
    if (k > lo) move(k--);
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
  m_net.resize(static_cast<std::size_t>(m_n));
  for (int i = 0; i < m_n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    TNeuron& n = m_net[k];
    n.b = m_nb[k] >> kNetBiasShift;
    n.g = m_ng[k] >> kNetBiasShift;
    n.r = m_nr[k] >> kNetBiasShift;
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
