// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/fft.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/imageproc.h"
#include "imaging/parallel.h"

namespace snapvane {

int FftSize(int width, int height) {
  // The longer side decides, as the transform is square: 640 x 480 gives 1024, and a side that is
  // already a power of two is kept.
  const int side = std::max(width, height);
  if (width <= 0 || height <= 0) return 0;
  int n = 1;
  while (n < side) n <<= 1;
  return n;
}

// ---------------------------------------------------------------------------
// Tables

TFftTables::TFftTables(int n) : m_n(n) {
  // n & (n - 1) clears the lowest set bit, which leaves 0 only for a power of two: 12 & 11 is 8,
  // so 12 is refused. The halving stages and the bit reversal depend on this.
  if (n < 1 || (n & (n - 1)) != 0) throw std::invalid_argument("transform size must be a power of two");
  int log2 = 0;
  while ((1 << log2) < n) ++log2;
  for (int k = 0; k <= log2; ++k) m_powers.push_back(1 << k);
  // Forward and inverse both apply this factor along each axis, so a round trip multiplies by 1 /
  // n per axis, which cancels the growth of the unscaled sums.
  m_scale = static_cast<float>(1.0 / std::sqrt(static_cast<double>(n)));
  m_sine.resize(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k)
    m_sine[static_cast<std::size_t>(k)] = static_cast<float>(std::sin(2 * std::numbers::pi * k / n));
  m_bitrev.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    int r = 0;
    // Bit b moves to the mirrored place: for n = 8, index 3 (011) becomes 6 (110), and 6 becomes
    // 3.
    for (int b = 0; b < log2; ++b) r |= ((i >> b) & 1) << (log2 - 1 - b);
    m_bitrev[static_cast<std::size_t>(i)] = r;
  }
  // Stage of half size m: angle pi j / m = 2 pi k / N with k = j N / (2m);
  // the cosine is the sine a quarter period on.
  m_twCos.assign(static_cast<std::size_t>(n), 1.0f);
  m_twSin.assign(static_cast<std::size_t>(n), 0.0f);
  for (int m = 1; m < n; m <<= 1)
    for (int j = 1; j < m; ++j) {
      // Stage m owns the entries m to 2m - 1, so all stages share one array of n. For n = 8, m =
      // 2, j = 1: k = 2, stored at index 3 with sine 1 and cosine 0. Entries with j = 0 keep the 1
      // and 0 assigned above.
      const int k = j * (n / (2 * m));
      m_twSin[static_cast<std::size_t>(m + j)] = m_sine[static_cast<std::size_t>(k)];
      m_twCos[static_cast<std::size_t>(m + j)] = m_sine[static_cast<std::size_t>((k + n / 4) % n)];
    }
  // The same twiddles laid out per complex lane for the butterflies:
  // (cos, cos) and (-s sin, s sin) with s = -1 forward, +1 inverse.
  m_pairCos.resize(2 * static_cast<std::size_t>(n));
  m_pairSinForward.resize(2 * static_cast<std::size_t>(n));
  m_pairSinInverse.resize(2 * static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    m_pairCos[2 * i] = m_pairCos[2 * i + 1] = m_twCos[i];
    m_pairSinForward[2 * i] = m_twSin[i];
    m_pairSinForward[2 * i + 1] = -m_twSin[i];
    m_pairSinInverse[2 * i] = -m_twSin[i];
    m_pairSinInverse[2 * i + 1] = m_twSin[i];
  }
}

// ---------------------------------------------------------------------------
// Transforms
//
// Decimation in time: bit-reversal permutation first, then log2 N stages of
// butterflies (a, b) -> (a + w b, a - w b) with w = cos + i s sin. The first
// stage (w = 1) also applies the scale 1 / sqrt(N). The product w b is
// formed as b * (cos, cos) + swap(b) * (-s sin, s sin), two complex values
// per SSE2 vector, and the scalar form computes exactly the same terms.

namespace {

#if defined(__SSE2__)
// The shuffle turns (r0, i0, r1, i1) into (i0, r0, i1, r1), so each real lane gets r cos - i s sin
// and each imaginary lane i cos + r s sin without separating the parts.
inline __m128 TwiddleProduct(__m128 b, __m128 wr, __m128 wi) {
  const __m128 swapped = _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_add_ps(_mm_mul_ps(b, wr), _mm_mul_ps(swapped, wi));
}
#endif

// Butterflies between the complex runs a[0..count) and b[0..count) with the
// twiddle pairs wr[2j], wi[2j] (per value) or one twiddle for all (step 0).
inline void Butterflies(float* a, float* b, int count, const float* wr, const float* wi, int step) {
  // j carries on from the vector loop into the scalar one, which takes the odd value left over:
  // with count 5 the vectors cover 0 to 3 and the scalar loop 4. Without SSE2 the scalar loop does
  // everything.
  int j = 0;
#if defined(__SSE2__)
  if (step == 0) {
    // _mm_set_ps takes the highest lane first, so the pair is listed backwards to sit in memory
    // order.
    const __m128 vr = _mm_set_ps(wr[1], wr[0], wr[1], wr[0]);
    const __m128 vi = _mm_set_ps(wi[1], wi[0], wi[1], wi[0]);
    for (; j + 2 <= count; j += 2) {
      // The product and the old a are both read before either store, because both results need
      // both inputs.
      const __m128 t = TwiddleProduct(_mm_loadu_ps(b + 2 * j), vr, vi);
      const __m128 av = _mm_loadu_ps(a + 2 * j);
      _mm_storeu_ps(a + 2 * j, _mm_add_ps(av, t));
      _mm_storeu_ps(b + 2 * j, _mm_sub_ps(av, t));
    }
  } else {
    for (; j + 2 <= count; j += 2) {
      const __m128 t =
          TwiddleProduct(_mm_loadu_ps(b + 2 * j), _mm_loadu_ps(wr + 2 * j), _mm_loadu_ps(wi + 2 * j));
      const __m128 av = _mm_loadu_ps(a + 2 * j);
      _mm_storeu_ps(a + 2 * j, _mm_add_ps(av, t));
      _mm_storeu_ps(b + 2 * j, _mm_sub_ps(av, t));
    }
  }
#endif
  for (; j < count; ++j) {
    // step is 1 or 0: it either walks along the twiddle pairs or keeps reading the first one.
    const float cr = wr[step * 2 * j], si0 = wi[step * 2 * j], si1 = wi[step * 2 * j + 1];
    const float br = b[2 * j], bi = b[2 * j + 1];
    const float tr = br * cr + bi * si0, ti = bi * cr + br * si1;
    const float ar = a[2 * j], ai = a[2 * j + 1];
    a[2 * j] = ar + tr;
    a[2 * j + 1] = ai + ti;
    b[2 * j] = ar - tr;
    b[2 * j + 1] = ai - ti;
  }
}

// First stage: (a, b) -> ((a + b) s, (a - b) s) over runs of count values.
inline void FirstStage(float* a, float* b, int count, float scale) {
  int j = 0;
#if defined(__SSE2__)
  const __m128 vs = _mm_set1_ps(scale);
  for (; j + 2 <= count; j += 2) {
    const __m128 av = _mm_loadu_ps(a + 2 * j), bv = _mm_loadu_ps(b + 2 * j);
    _mm_storeu_ps(a + 2 * j, _mm_mul_ps(_mm_add_ps(av, bv), vs));
    _mm_storeu_ps(b + 2 * j, _mm_mul_ps(_mm_sub_ps(av, bv), vs));
  }
#endif
  // Sum, difference and scale treat real and imaginary parts alike, so the remainder is handled
  // float by float, from 2 * j to 2 * count.
  for (int f = 2 * j; f < 2 * count; ++f) {
    const float av = a[f], bv = b[f];
    a[f] = (av + bv) * scale;
    b[f] = (av - bv) * scale;
  }
}

// The first two stages at once over four runs x0..x3 of count values (four
// values of a row, or four row segments of a column strip): stage 1 with the
// scale, then stage 2, whose twiddles are exactly 1 and s i.
inline void FirstTwoStages(float* x0, float* x1, float* x2, float* x3, int count, float scale, bool inverse) {
  int j = 0;
#if defined(__SSE2__)
  const __m128 vs = _mm_set1_ps(scale);
  // s i (re, im) = (-s im, s re): swap, then the signs (+1, -1) forward.
  const __m128 rot = inverse ? _mm_set_ps(1, -1, 1, -1) : _mm_set_ps(-1, 1, -1, 1);
  for (; j + 2 <= count; j += 2) {
    const __m128 p0 = _mm_loadu_ps(x0 + 2 * j), p1 = _mm_loadu_ps(x1 + 2 * j);
    const __m128 p2 = _mm_loadu_ps(x2 + 2 * j), p3 = _mm_loadu_ps(x3 + 2 * j);
    // Stage 1 pairs x0 with x1 and x2 with x3; stage 2 pairs x0 with x2 and x1 with x3. Forward
    // example for 1, 2, 3, 4, which arrive permuted as 1, 3, 2, 4 with scale 0.5: a0 = 2, a1 = -1,
    // a2 = 3, a3 = -1, so x0 = 5, x1 = -1 + i, x2 = -1, x3 = -1 - i.
    const __m128 a0 = _mm_mul_ps(_mm_add_ps(p0, p1), vs), a1 = _mm_mul_ps(_mm_sub_ps(p0, p1), vs);
    const __m128 a2 = _mm_mul_ps(_mm_add_ps(p2, p3), vs), a3 = _mm_mul_ps(_mm_sub_ps(p2, p3), vs);
    const __m128 t = _mm_mul_ps(_mm_shuffle_ps(a3, a3, _MM_SHUFFLE(2, 3, 0, 1)), rot);
    _mm_storeu_ps(x0 + 2 * j, _mm_add_ps(a0, a2));
    _mm_storeu_ps(x2 + 2 * j, _mm_sub_ps(a0, a2));
    _mm_storeu_ps(x1 + 2 * j, _mm_add_ps(a1, t));
    _mm_storeu_ps(x3 + 2 * j, _mm_sub_ps(a1, t));
  }
#endif
  const float f = inverse ? 1.0f : -1.0f;
  for (; j < count; ++j) {
    float* p[4] = {x0 + 2 * j, x1 + 2 * j, x2 + 2 * j, x3 + 2 * j};
    // The stage 1 results are kept here, since the stores below overwrite inputs of the other
    // outputs.
    float a[4][2];
    for (int c = 0; c < 2; ++c) {
      a[0][c] = (p[0][c] + p[1][c]) * scale;
      a[1][c] = (p[0][c] - p[1][c]) * scale;
      a[2][c] = (p[2][c] + p[3][c]) * scale;
      a[3][c] = (p[2][c] - p[3][c]) * scale;
    }
    // Multiplication by s i with f as s: (re, im) becomes (-s im, s re).
    const float tr = a[3][1] * -f, ti = a[3][0] * f;
    p[0][0] = a[0][0] + a[2][0];
    p[0][1] = a[0][1] + a[2][1];
    p[2][0] = a[0][0] - a[2][0];
    p[2][1] = a[0][1] - a[2][1];
    p[1][0] = a[1][0] + tr;
    p[1][1] = a[1][1] + ti;
    p[3][0] = a[1][0] - tr;
    p[3][1] = a[1][1] - ti;
  }
}

}  // namespace

void Transform1D(std::complex<float>* data, const TFftTables& t, bool inverse) {
  const int n = t.N();
  if (n < 2) return;  // one value: the transform is the identity (scale 1)
  // The standard lets an array of std::complex<float> be read as floats, real part before
  // imaginary part, so value k starts at d + 2 * k.
  float* d = reinterpret_cast<float*>(data);
  const std::int32_t* rev = t.BitReverse().data();
  // Bit reversal is its own inverse, so each pair is swapped only from its smaller index; swapping
  // from both would undo the permutation.
  for (int i = 0; i < n; ++i)
    if (i < rev[i]) std::swap(data[i], data[rev[i]]);
  const float scale = t.Scale();
  // Two values have a single stage, so the combined first two stages, which need four, cannot be
  // used.
  if (n == 2) {
    FirstStage(d, d + 2, 1, scale);
    return;
  }
  for (int k = 0; k < n; k += 4) {
    float* a = d + 2 * k;
    FirstTwoStages(a, a + 2, a + 4, a + 6, 1, scale, inverse);
  }
  const float* wr = t.PairCos().data();
  const float* wi = t.PairSin(inverse).data();
  // The stages of half size 1 and 2 are done, so this starts at 4 and does not run at all for n =
  // 4. The stage's twiddle pairs begin at float 2 * m.
  for (int m = 4; m < n; m <<= 1)
    for (int k = 0; k < n; k += 2 * m) Butterflies(d + 2 * k, d + 2 * (k + m), m, wr + 2 * m, wi + 2 * m, 1);
}

namespace {

// The 1-D transform down the columns x0 .. x0 + width - 1 of an N x N array,
// all columns of the strip in one sweep so that every row segment is read
// contiguously.
void TransformColumns(std::complex<float>* data, const TFftTables& t, bool inverse, int x0, int width) {
  const int n = t.N();
  if (n < 2) return;
  const std::size_t stride = 2 * static_cast<std::size_t>(n);  // floats per row
  float* base = reinterpret_cast<float*>(data) + 2 * static_cast<std::size_t>(x0);
  const std::int32_t* rev = t.BitReverse().data();
  // Only this strip's part of the two rows is exchanged, so strips never touch each other's
  // columns and can run at the same time.
  for (int i = 0; i < n; ++i)
    if (i < rev[i])
      std::swap_ranges(base + i * stride, base + i * stride + 2 * width, base + rev[i] * stride);
  if (n == 2) {
    FirstStage(base, base + stride, width, t.Scale());
    return;
  }
  for (int k = 0; k < n; k += 4)
    FirstTwoStages(base + k * stride, base + (k + 1) * stride, base + (k + 2) * stride,
                   base + (k + 3) * stride, width, t.Scale(), inverse);
  const float* wr = t.PairCos().data();
  const float* wi = t.PairSin(inverse).data();
  // Here a whole row segment shares one twiddle, so j moves out into a loop of its own and
  // Butterflies gets step 0, with the strip's width as its count.
  for (int m = 4; m < n; m <<= 1)
    for (int k = 0; k < n; k += 2 * m)
      for (int j = 0; j < m; ++j)
        Butterflies(base + (k + j) * stride, base + (k + j + m) * stride, width, wr + 2 * (m + j),
                    wi + 2 * (m + j), 0);
}

// 32 columns of 8-byte complex values make 256 contiguous bytes per row segment.
constexpr int kColumnStrip = 32;

}  // namespace

void Transform2D(std::complex<float>* data, const TFftTables& t, bool inverse, bool parallel) {
  const int n = t.N();
  if (n < 2) return;
  auto rows = [&](int lo, int hi) {
    for (int y = lo; y < hi; ++y) Transform1D(data + static_cast<std::size_t>(y) * n, t, inverse);
  };
  // Rounded up, so that n = 16 still gets one strip; its width is then cut to 16 in the call
  // below.
  const int strips = (n + kColumnStrip - 1) / kColumnStrip;
  auto columns = [&](int lo, int hi) {
    for (int s = lo; s < hi; ++s)
      TransformColumns(data, t, inverse, s * kColumnStrip, std::min(kColumnStrip, n - s * kColumnStrip));
  };
  // Each row, and later each strip, writes only its own values, so the blocks are independent
  // within a pass. The column pass reads what every row produced, so the row pass must be complete
  // before it starts.
  if (parallel && n >= 128) {
    ParallelFor(0, n, 32, rows);
    ParallelFor(0, strips, 2, columns);
  } else {
    rows(0, n);
    columns(0, strips);
  }
}

// ---------------------------------------------------------------------------
// TFtImage

void TFtImage::BuildTransform(const TBitmap& picture, int mode) {
  // Any mode other than ftGray counts as colour.
  m_mode = mode == ftGray ? ftGray : ftColor;
  m_coeff.clear();
  m_width = std::max(picture.Width(), 0);
  m_height = std::max(picture.Height(), 0);
  const int n = FftSize(picture.Width(), picture.Height());
  m_offsetX = m_offsetY = 0;
  if (n == 0) {
    m_tables = TFftTables(1);
    return;
  }
  const int channels = m_mode == ftGray ? 1 : 3;
  // Computed in 64 bits, as n = 32768 in colour already needs 25769803776 bytes. The limit is
  // tested before the coefficients are allocated.
  const std::uint64_t bytes = std::uint64_t(n) * std::uint64_t(n) * sizeof(std::complex<float>) * channels;
  if (bytes > kMaxFftBytes)
    throw std::length_error("image too large for the frequency-domain transform: " + std::to_string(m_width) +
                            " x " + std::to_string(m_height));
  if (m_tables.N() != n) m_tables = TFftTables(n);
  // The picture sits in the middle of the square: 100 x 60 in 128 gives the offsets 14 and 34.
  // InverseToPicture uses the same offsets to cut it out again.
  m_offsetX = (n - m_width) / 2;
  m_offsetY = (n - m_height) / 2;

  const TBitmap* src = &picture;
  TBitmap converted;
  // The loops below read three bytes per pixel, so another format goes through a 24-bit copy and
  // the caller's picture stays as it is.
  if (picture.PixelFormat() != TPixelFormat::pf24bit) {
    AssignBitmap(picture, converted);
    src = &converted;
  }
  const std::size_t N = static_cast<std::size_t>(n);
  m_coeff.assign(static_cast<std::size_t>(channels), std::vector<std::complex<float>>(N * N));
  for (int c = 0; c < channels; ++c) {
    auto& coeff = m_coeff[static_cast<std::size_t>(c)];
    // Real parts: the channel inside the black square; the largest of them.
    float largest = 0;
    for (int y = 0; y < m_height; ++y) {
      const std::uint8_t* p = src->ScanLine(y);
      std::complex<float>* row = coeff.data() + (y + m_offsetY) * N + m_offsetX;
      for (int x = 0; x < m_width; ++x) {
        const int b = p[3 * x], g = p[3 * x + 1], r = p[3 * x + 2];
        // Channels are numbered red, green, blue while the bytes lie blue, green, red.
        const int v = m_mode == ftGray ? Luminance(r, g, b) : (c == 0 ? r : (c == 1 ? g : b));
        row[x] = static_cast<float>(v);
        largest = std::max(largest, static_cast<float>(v));
      }
    }
    // An all-black channel has 0 as its largest value; dividing by 1 keeps it at 0.
    const float divisor = largest < 1 ? 1.0f : largest;
    for (std::size_t y = 0; y < N; ++y)
      for (std::size_t x = 0; x < N; ++x) {
        const float v = coeff[y * N + x].real() / divisor;
        // Alternating signs in a checkerboard move the zero frequency from the corner to (n / 2, n
        // / 2), the middle of the spectrum picture. The inverse gets rid of them by taking
        // absolute values.
        coeff[y * N + x] = ((x + y) & 1) ? -v : v;
      }
    Transform2D(coeff.data(), m_tables, false);
  }
}

void TFtImage::SpectrumPicture(TBitmap& target) const {
  const int n = N();
  target = TBitmap(n, n, TPixelFormat::pf24bit);
  if (n == 0) return;
  const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  std::vector<double> v(count);
  for (int c = 0; c < Channels(); ++c) {
    const auto& coeff = m_coeff[static_cast<std::size_t>(c)];
    double lo = 0, hi = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const double re = coeff[i].real(), im = coeff[i].imag();
      const double m = std::sqrt(re * re + im * im);
      // The logarithm of 0 is minus infinity and would ruin the range, so a zero coefficient
      // counts as 0, the same as a magnitude of 1.
      v[i] = m > 0 ? std::log(std::sqrt(m)) : 0.0;
      // The first value sets both limits, since a channel's logarithms may all lie on one side of
      // 0.
      if (i == 0 || v[i] < lo) lo = v[i];
      if (i == 0 || v[i] > hi) hi = v[i];
    }
    if (lo > -0.00001 && lo < 0.00001) lo = 0;
    // Each channel is stretched over 0 to 255 by itself: with lo = -2 and hi = 3 the factor is 51,
    // and a value of 0 becomes 102. A channel with equal values turns black instead of dividing by
    // 0.
    const double f = hi == lo ? 0.0 : 255.0 / (hi - lo);
    for (int y = 0; y < n; ++y) {
      std::uint8_t* row = target.ScanLine(y);
      for (int x = 0; x < n; ++x) {
        const double value = (v[static_cast<std::size_t>(y) * n + x] - lo) * f;
        const auto byte = static_cast<std::uint8_t>(std::clamp(std::trunc(value), 0.0, 255.0));
        if (m_mode == ftGray) {
          row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = byte;
        } else {
          row[3 * x + 2 - c] = byte;  // red, green, blue into bytes 2, 1, 0
        }
      }
    }
  }
}

void TFtImage::ClearCoefficients(int x1, int y1, int x2, int y2) {
  const int n = N();
  if (n == 0) return;
  // Both corners belong to the rectangle, so the upper limit is n - 1 and the fill below ends at
  // x2 + 1; x1 = x2 = 5 clears one column.
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, n - 1);
  y2 = std::min(y2, n - 1);
  for (auto& coeff : m_coeff)
    for (int y = y1; y <= y2; ++y)
      std::fill(coeff.begin() + static_cast<std::ptrdiff_t>(y) * n + x1,
                coeff.begin() + static_cast<std::ptrdiff_t>(y) * n + x2 + 1, std::complex<float>{});
}

void TFtImage::InverseToPicture(TBitmap& target) const {
  const int n = N();
  target = TBitmap(m_width, m_height, TPixelFormat::pf24bit);
  if (n == 0) return;
  const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  std::vector<std::complex<float>> work;
  for (int c = 0; c < Channels(); ++c) {
    // The transform works in place, so it gets a copy; the coefficients stay usable for further
    // calls.
    work = m_coeff[static_cast<std::size_t>(c)];
    Transform2D(work.data(), m_tables, true);
    // The range is taken over the whole square, black border included, so the border also
    // influences the levels inside the picture.
    float lo = std::fabs(work[0].real()), hi = lo;
    for (std::size_t i = 0; i < count; ++i) {
      // The absolute value removes the checkerboard signs put in by BuildTransform, with no need
      // to know which pixel was negated.
      const float a = std::fabs(work[i].real());
      work[i] = a;
      lo = std::min(lo, a);
      hi = std::max(hi, a);
    }
    // All values equal (a 1 x 1 picture, a uniform square): they are all the
    // largest, so 255, unless they are all 0. Single-precision transforms
    // leave a few units of rounding spread, far below one grey level.
    const bool flat = hi - lo <= 1e-5f * hi;
    const float flatValue = hi > 0 ? 255.0f : 0.0f;
    // The result is stretched, not restored to its old levels: lo goes to 0 and hi to the top of
    // the scale, so a channel that only reached 200 comes back brighter.
    const float f = flat ? 0.0f : 255.0f / (hi - lo);
    for (int y = 0; y < m_height; ++y) {
      std::uint8_t* row = target.ScanLine(y);
      const std::complex<float>* src = work.data() + static_cast<std::size_t>(y + m_offsetY) * n + m_offsetX;
      for (int x = 0; x < m_width; ++x) {
        const float value = flat ? flatValue : (src[x].real() - lo) * f;
        const auto byte = static_cast<std::uint8_t>(std::clamp(std::trunc(value), 0.0f, 255.0f));
        if (m_mode == ftGray)
          row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = byte;
        else
          row[3 * x + 2 - c] = byte;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The FFT page

void MakeFftThumbnail(const TBitmap& source, TBitmap& thumbnail) {
  const TBitmap* src = &source;
  TBitmap converted;
  if (source.PixelFormat() != TPixelFormat::pf24bit) {
    AssignBitmap(source, converted);
    src = &converted;
  }
  const std::int64_t w = src->Width(), h = src->Height();
  if (w <= 0 || h <= 0) {
    thumbnail = TBitmap(0, 0, TPixelFormat::pf24bit);
    return;
  }
  std::int64_t tw = kFftThumbnailSize, th = kFftThumbnailSize;
  // The longer side gets the full thumbnail size and the other follows in proportion, rounded down
  // but kept at 1 or more for very thin pictures.
  if (w >= h)
    th = std::max<std::int64_t>(1, h * kFftThumbnailSize / w);
  else
    tw = std::max<std::int64_t>(1, w * kFftThumbnailSize / h);
  thumbnail = TBitmap(static_cast<int>(tw), static_cast<int>(th), TPixelFormat::pf24bit);
  // Source columns [tx * w / tw, (tx + 1) * w / tw), at least one.
  auto span = [](std::int64_t t, std::int64_t size, std::int64_t tsize) {
    // One span ends where the next begins, so shrinking counts every source pixel once: 10 columns
    // into 4 give 0-2, 2-5, 5-7 and 7-10, ends excluded. When enlarging, the minimum of one pixel
    // makes spans repeat and keeps the count below from being 0.
    const std::int64_t a = t * size / tsize;
    return std::pair<std::int64_t, std::int64_t>{a, std::max(a + 1, (t + 1) * size / tsize)};
  };
  for (std::int64_t ty = 0; ty < th; ++ty) {
    const auto [y0, y1] = span(ty, h, th);
    std::uint8_t* out = thumbnail.ScanLine(static_cast<int>(ty));
    for (std::int64_t tx = 0; tx < tw; ++tx) {
      const auto [x0, x1] = span(tx, w, tw);
      std::uint64_t sum[3] = {0, 0, 0};
      for (std::int64_t y = y0; y < y1; ++y) {
        const std::uint8_t* p = src->ScanLine(static_cast<int>(y));
        for (std::int64_t x = x0; x < x1; ++x)
          for (int c = 0; c < 3; ++c) sum[c] += p[3 * x + c];
      }
      const std::uint64_t count = static_cast<std::uint64_t>((y1 - y0) * (x1 - x0));
      // Adding half the count rounds the mean to nearest: a sum of 7 over 2 pixels gives 4.
      for (int c = 0; c < 3; ++c) out[3 * tx + c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    }
  }
}

void FftPreview(const TFtImage& thumbnailTransform, const TFftRect* selection, TBitmap& spectrum,
                TBitmap& result) {
  // Clearing happens on a copy, so the same thumbnail transform can serve the next rectangle.
  TFtImage copy = thumbnailTransform;
  if (selection) copy.ClearCoefficients(selection->x1, selection->y1, selection->x2, selection->y2);
  copy.SpectrumPicture(spectrum);
  copy.InverseToPicture(result);
}

void FftApply(TBitmap& image, bool gray, const TFftRect* selection, int selectionN,
              const TProgressFn& progress) {
  TFtImage ft;
  ft.BuildTransform(image, gray ? TFtImage::ftGray : TFtImage::ftColor);
  if (ft.N() == 0) return;
  if (progress) progress(50);
  if (selection) {
    // The rectangle was given in a spectrum of side selectionN and is enlarged to this one: from
    // 128 to 1024 the factor is 8, and 10 becomes 80. With selectionN of 0 or less the coordinates
    // are used as they are.
    const double scale = selectionN > 0 ? static_cast<double>(ft.N()) / selectionN : 1.0;
    auto scaled = [&](int v) {
      // The clamp keeps the conversion to int in range, yet leaves -1 and N as values off the
      // square, so a corner outside is not pulled onto an edge row or column.
      return static_cast<int>(std::clamp(std::trunc(v * scale), -1.0, static_cast<double>(ft.N())));
    };
    ft.ClearCoefficients(scaled(selection->x1), scaled(selection->y1), scaled(selection->x2),
                         scaled(selection->y2));
  }
  // The coefficients no longer depend on the image, so it can be overwritten; it keeps its width
  // and height and comes out as 24-bit.
  ft.InverseToPicture(image);
  if (progress) progress(100);
}

bool TImageProc::FftImage(bool gray, const TFftRect* clear, int selectionN) {
  // The rectangle is copied: the effect may run after the caller's is gone.
  const bool hasRect = clear != nullptr;
  const TFftRect rect = hasRect ? *clear : TFftRect{};
  // Everything is captured by value, and the pointer handed to FftApply refers to the lambda's own
  // rectangle.
  return ApplyEffect([=](TBitmap& area, const TProgressFn& progress) {
    FftApply(area, gray, hasRect ? &rect : nullptr, selectionN, progress);
  });
}

}  // namespace snapvane
