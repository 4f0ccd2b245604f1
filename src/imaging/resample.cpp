// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/resample.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "imaging/imageproc.h"
#include "imaging/parallel.h"

namespace snapvane {

double FilterReach(int filter) {
  switch (filter) {
    case rfTriangle:
    case rfHermite:
      return 1.0;
    case rfBell:
      return 1.5;
    case rfBSpline:
    case rfMitchell:
      return 2.0;
    case rfLanczos3:
      return 3.0;
    default:
      return 0.0;
  }
}

namespace {

double Sinc(double u) {
  if (u == 0.0) return 1.0;
  const double a = std::numbers::pi * u;
  return std::sin(a) / a;
}

}  // namespace

double FilterKernel(int filter, double x) {
  const double t = std::fabs(x);
  switch (filter) {
    case rfTriangle:
      return t < 1.0 ? 1.0 - t : 0.0;
    case rfHermite:
      return t < 1.0 ? (2.0 * t - 3.0) * t * t + 1.0 : 0.0;
    case rfBell:
      if (t < 0.5) return 0.75 - t * t;
      if (t < 1.5) return 0.5 * (t - 1.5) * (t - 1.5);
      return 0.0;
    case rfBSpline:
      if (t < 1.0) return t * t * t / 2.0 - t * t + 2.0 / 3.0;
      if (t < 2.0) return (2.0 - t) * (2.0 - t) * (2.0 - t) / 6.0;
      return 0.0;
    case rfLanczos3:
      return t < 3.0 ? Sinc(t) * Sinc(t / 3.0) : 0.0;
    case rfMitchell:
      if (t < 1.0) return (7.0 * t * t * t - 12.0 * t * t + 16.0 / 3.0) / 6.0;
      if (t < 2.0) return (-7.0 / 3.0 * t * t * t + 12.0 * t * t - 20.0 * t + 32.0 / 3.0) / 6.0;
      return 0.0;
    default:
      return 0.0;
  }
}

std::vector<TContributorList> Contributions(int srcSize, int dstSize, int filter) {
  std::vector<TContributorList> lists(static_cast<std::size_t>(std::max(dstSize, 0)));
  if (srcSize <= 0 || dstSize <= 0) return lists;
  const double scale = static_cast<double>(dstSize) / static_cast<double>(srcSize);
  const double reach = FilterReach(filter);
  const bool enlarging = scale >= 1.0;
  const double r = enlarging ? reach : reach / scale;
  const double fs = 1.0 / scale;
  auto sourceIndex = [srcSize](std::int64_t j) {
    if (j < 0) j = -j;
    if (j >= srcSize) j = 2 * static_cast<std::int64_t>(srcSize) - 1 - j;
    // Still outside only when the source is narrower than the reach.
    return static_cast<int>(std::clamp<std::int64_t>(j, 0, srcSize - 1));
  };
  for (int i = 0; i < dstSize; ++i) {
    const double centre = i / scale;
    const auto first = static_cast<std::int64_t>(std::floor(centre - r));
    const auto last = static_cast<std::int64_t>(std::ceil(centre + r));
    TContributorList& list = lists[static_cast<std::size_t>(i)];
    list.reserve(static_cast<std::size_t>(2.0 * r + 1.0));
    for (std::int64_t j = first; j <= last; ++j) {
      const double d = centre - static_cast<double>(j);
      const double w = enlarging ? FilterKernel(filter, d) : FilterKernel(filter, d / fs) / fs;
      if (w == 0.0) continue;
      list.push_back({sourceIndex(j), w});
    }
  }
  return lists;
}

void StretchBitmap(const TBitmap& source, TBitmap& result) {
  const int sw = source.Width(), sh = source.Height();
  const int dw = result.Width(), dh = result.Height();
  if (source.Empty() || result.Empty() || source.PixelFormat() != result.PixelFormat()) return;
  std::vector<int> sx(static_cast<std::size_t>(dw));
  for (int x = 0; x < dw; ++x) sx[x] = static_cast<int>(static_cast<std::int64_t>(x) * sw / dw);
  const bool oneBit = source.PixelFormat() == TPixelFormat::pf1bit;
  if (!oneBit && source.PixelFormat() != TPixelFormat::pf24bit) {
    result.StretchDraw(0, 0, dw, dh, source);
    return;
  }
  int prevSy = -1;
  for (int y = 0; y < dh; ++y) {
    const int sy = static_cast<int>(static_cast<std::int64_t>(y) * sh / dh);
    std::uint8_t* d = result.ScanLine(y);
    if (sy == prevSy) {
      // Same source row as the row above: copy it.
      std::memcpy(d, result.ScanLine(y - 1), static_cast<std::size_t>(result.RowLength()));
      continue;
    }
    prevSy = sy;
    const std::uint8_t* s = source.ScanLine(sy);
    if (oneBit) {
      std::memset(d, 0, static_cast<std::size_t>(result.RowLength()));
      for (int x = 0; x < dw; ++x)
        if (s[sx[x] >> 3] & (0x80 >> (sx[x] & 7))) d[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    } else {
      for (int x = 0; x < dw; ++x, d += 3) {
        const std::uint8_t* p = s + 3 * static_cast<std::size_t>(sx[x]);
        d[0] = p[0];
        d[1] = p[1];
        d[2] = p[2];
      }
    }
  }
}

namespace {

// Contribution lists flattened into two arrays for the inner loops.
struct TFlatContributions {
  std::vector<int> start;  // size + 1 offsets
  std::vector<int> pixel;
  std::vector<double> weight;
  int maxCount = 0;
};

TFlatContributions Flatten(const std::vector<TContributorList>& lists) {
  TFlatContributions f;
  f.start.reserve(lists.size() + 1);
  f.start.push_back(0);
  for (const TContributorList& l : lists) {
    for (const TContributor& c : l) {
      f.pixel.push_back(c.pixel);
      f.weight.push_back(c.weight);
    }
    f.start.push_back(static_cast<int>(f.pixel.size()));
    f.maxCount = std::max(f.maxCount, static_cast<int>(l.size()));
  }
  return f;
}

// The clamp-and-round of a channel sum: above 255 -> 255, below 0 -> 0,
// otherwise the nearest integer with halves to even. Adding and removing
// 1.5 * 2^52 rounds a double of magnitude below 2^51 to an integer in the
// to-nearest-even mode, which the callers make sure is in force.
inline std::uint8_t ClampRound(double s) {
  if (s > 255.0) return 255;
  if (s < 0.0) return 0;
  // (Without -ffast-math the compiler may not fold the two steps.)
  constexpr double kMagic = 6755399441055744.0;
  return static_cast<std::uint8_t>(static_cast<int>((s + kMagic) - kMagic));
}

// Sets the to-nearest rounding mode for the current thread and restores
// the previous one on exit.
class TRoundNearest {
 public:
  TRoundNearest() : m_mode(std::fegetround()) {
    if (m_mode != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  }
  ~TRoundNearest() {
    if (m_mode != FE_TONEAREST) std::fesetround(m_mode);
  }
  TRoundNearest(const TRoundNearest&) = delete;
  TRoundNearest& operator=(const TRoundNearest&) = delete;

 private:
  int m_mode;
};

// Runs work(chunk, worker) for chunks 0..count-1 on up to `threads` threads,
// the caller's included (worker 0 is the caller; every thread has its own
// number below `threads` for its scratch buffers), and done(chunk) on the
// calling thread in chunk order, as soon as every chunk before it has
// finished too. An exception thrown by a chunk or by done() stops the
// remaining chunks and is rethrown here once all threads have stopped.
template <class Work, class Done>
void RunChunks(int count, int threads, const Work& work, const Done& done) {
  if (count <= 0) return;
  threads = std::clamp(threads, 1, count);
  if (threads == 1) {
    for (int c = 0; c < count; ++c) {
      work(c, 0);
      done(c);
    }
    return;
  }
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::atomic<bool>> finished(static_cast<std::size_t>(count));
  std::exception_ptr error;
  std::mutex errorMutex;
  auto fail = [&] {
    std::lock_guard<std::mutex> lock(errorMutex);
    if (!error) error = std::current_exception();
    failed.store(true);
  };
  auto runOne = [&](int c, int workerIndex) {
    try {
      work(c, workerIndex);
    } catch (...) {
      fail();
    }
    finished[static_cast<std::size_t>(c)].store(true, std::memory_order_release);
  };
  auto worker = [&](int workerIndex) {
    TRoundNearest rounding;
    for (int c; !failed.load() && (c = next.fetch_add(1)) < count;) runOne(c, workerIndex);
  };
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads - 1));
  try {
    for (int t = 1; t < threads; ++t) pool.emplace_back(worker, t);
  } catch (...) {
    // Fewer threads than asked for: the ones running and this one finish.
  }
  int reported = 0;
  auto reportFinished = [&] {
    try {
      while (reported < count && !failed.load() &&
             finished[static_cast<std::size_t>(reported)].load(std::memory_order_acquire))
        done(reported++);
    } catch (...) {
      fail();
    }
  };
  for (int c; !failed.load() && (c = next.fetch_add(1)) < count;) {
    runOne(c, 0);
    reportFinished();
  }
  for (std::thread& t : pool) t.join();
  reportFinished();
  if (error) std::rethrow_exception(error);
}

int ThreadCount(int requested, std::int64_t work) {
  if (requested > 0) return requested;
  // Below a few million multiply-adds a thread costs more than it saves.
  if (work < (std::int64_t{1} << 22)) return 1;
  return WorkerCount();
}

// A pixel as four doubles (blue, green, red, unused) so one weight scales
// the three channels in one vector operation; each lane keeps its own sum
// in list order, exactly as three separate scalar sums would.
// Declared with the alignment of a double, so buffers from any allocator
// will do (the compiler then uses unaligned loads and stores).
using TPixel4 = double __attribute__((vector_size(32), aligned(8)));

// The intermediate image (result width x source height, 24-bit): plain
// rows of 3 x width bytes, left uninitialised since the first pass writes
// every byte, so each thread touches its own rows first.
struct TRows {
  std::uint8_t* bits;
  std::size_t stride;
  int width, height;
  int Width() const { return width; }
  std::uint8_t* ScanLine(int y) const { return bits + static_cast<std::size_t>(y) * stride; }
};

// First pass over source rows [y0, y1): every output column of every row.
void HorizontalRows(const TBitmap& source, const TRows& inter, const TFlatContributions& c, int y0, int y1,
                    std::vector<double>& rowBuffer) {
  const int sw = source.Width(), dw = inter.Width();
  rowBuffer.resize(4 * static_cast<std::size_t>(sw));
  TPixel4* row = reinterpret_cast<TPixel4*>(rowBuffer.data());
  const int* pixel = c.pixel.data();
  const double* weight = c.weight.data();
  const int* start = c.start.data();
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* s = source.ScanLine(y);
    for (int x = 0; x < sw; ++x, s += 3)
      row[static_cast<std::size_t>(x)] =
          TPixel4{static_cast<double>(s[0]), static_cast<double>(s[1]), static_cast<double>(s[2]), 0.0};
    std::uint8_t* d = inter.ScanLine(y);
    const TPixel4* p = row;
    auto store = [](std::uint8_t* out, const TPixel4& sum) {
      out[0] = ClampRound(sum[0]);
      out[1] = ClampRound(sum[1]);
      out[2] = ClampRound(sum[2]);
    };
    auto single = [&](int m) {
      TPixel4 sum = {0.0, 0.0, 0.0, 0.0};
      for (int k = start[m], e = start[m + 1]; k < e; ++k) sum += weight[k] * p[pixel[k]];
      store(d + 3 * m, sum);
    };
    int i = 0;
    // Four output pixels at a time when their lists are equally long (all
    // but a few near the edges): four independent chains of additions keep
    // the arithmetic units busy, while each sum still runs in list order.
    for (; i + 4 <= dw; i += 4) {
      const int k0 = start[i], k1 = start[i + 1], k2 = start[i + 2], k3 = start[i + 3], k4 = start[i + 4];
      const int n = k1 - k0;
      if (k2 - k1 != n || k3 - k2 != n || k4 - k3 != n) {
        for (int m = i; m < i + 4; ++m) single(m);
        continue;
      }
      TPixel4 s0 = {0.0, 0.0, 0.0, 0.0}, s1 = s0, s2 = s0, s3 = s0;
      for (int k = 0; k < n; ++k) {
        s0 += weight[k0 + k] * p[pixel[k0 + k]];
        s1 += weight[k1 + k] * p[pixel[k1 + k]];
        s2 += weight[k2 + k] * p[pixel[k2 + k]];
        s3 += weight[k3 + k] * p[pixel[k3 + k]];
      }
      store(d + 3 * i, s0);
      store(d + 3 * i + 3, s1);
      store(d + 3 * i + 6, s2);
      store(d + 3 * i + 9, s3);
    }
    for (; i < dw; ++i) single(i);
  }
}

// Second pass over output columns [x0, x1): every output row, reading the
// intermediate buffer's columns at the listed rows. The sums of a strip
// of columns are kept side by side so each listed row is read as one run,
// four channel values per vector (independent sums, each in list order).
using TDouble4 = double __attribute__((vector_size(32), aligned(8)));
using TInt4 = int __attribute__((vector_size(16), aligned(4)));
using TByte4 = std::uint8_t __attribute__((vector_size(4), aligned(1)));

void VerticalColumns(const TRows& inter, TBitmap& result, const TFlatContributions& c, int x0, int x1,
                     std::vector<double>& sums) {
  const int n = 3 * (x1 - x0);
  const int quads = n / 4;
  sums.resize(4 * (static_cast<std::size_t>(quads) + 1));
  TDouble4* acc = reinterpret_cast<TDouble4*>(sums.data());
  double tail[3];
  const int dh = result.Height();
  for (int j = 0; j < dh; ++j) {
    for (int q = 0; q <= quads; ++q) acc[q] = TDouble4{0.0, 0.0, 0.0, 0.0};
    tail[0] = tail[1] = tail[2] = 0.0;
    for (int k = c.start[j], e = c.start[j + 1]; k < e; ++k) {
      const double w = c.weight[k];
      const std::uint8_t* s = inter.ScanLine(c.pixel[k]) + 3 * x0;
      for (int q = 0; q < quads; ++q, s += 4) {
        TByte4 v;
        std::memcpy(&v, s, 4);
        acc[q] += w * __builtin_convertvector(__builtin_convertvector(v, TInt4), TDouble4);
      }
      for (int x = 4 * quads; x < n; ++x, ++s) tail[x - 4 * quads] += w * static_cast<double>(*s);
    }
    std::uint8_t* d = result.ScanLine(j) + 3 * x0;
    for (int q = 0; q < quads; ++q, d += 4) {
      d[0] = ClampRound(acc[q][0]);
      d[1] = ClampRound(acc[q][1]);
      d[2] = ClampRound(acc[q][2]);
      d[3] = ClampRound(acc[q][3]);
    }
    for (int x = 4 * quads; x < n; ++x, ++d) *d = ClampRound(tail[x - 4 * quads]);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define SNAPVANE_RESAMPLE_AVX2 1
// The second pass with AVX2, 32 channel values of an output row at a time
// in eight registers: each tap loads 32 bytes of one intermediate row,
// widens them to doubles and adds weight x value to the eight sums. The
// clamp and the rounding (to nearest, halves to even, whatever the rounding
// mode) happen in the registers too; values left over at the strip's end
// go through the scalar loop. Same sums, same order as VerticalColumns.
__attribute__((target("avx2"))) inline __m256d Widen(__m128i bytes) {
  return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(bytes));
}
__attribute__((target("avx2"))) inline __m128i Finish(__m256d v) {
  const __m256d clamped = _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(255.0));
  return _mm256_cvtpd_epi32(_mm256_round_pd(clamped, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}

// The first pass with AVX2: the same four-at-a-time scheme as
// HorizontalRows with explicit vector instructions, the row widened to
// doubles four bytes at a time and the clamp and rounding in registers.
__attribute__((target("avx2"))) inline void Store3(std::uint8_t* out, __m256d sum) {
  const __m128i v = Finish(sum);
  const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(v, v), v));
  out[0] = static_cast<std::uint8_t>(packed);
  out[1] = static_cast<std::uint8_t>(packed >> 8);
  out[2] = static_cast<std::uint8_t>(packed >> 16);
}

__attribute__((target("avx2"))) inline __m256d Tap(__m256d sum, double w, const double* p) {
  return _mm256_add_pd(sum, _mm256_mul_pd(_mm256_set1_pd(w), _mm256_loadu_pd(p)));
}

// Widens one source row to four doubles per pixel: blue, green, red and
// the next pixel's blue, which only fills the unused fourth lane. The last
// pixel has no next one inside the row, so it is widened alone.
__attribute__((target("avx2"))) void WidenRow(const std::uint8_t* s, int sw, double* row) {
  for (int x = 0; x + 1 < sw; ++x) {
    int four;
    std::memcpy(&four, s + 3 * static_cast<std::size_t>(x), 4);
    _mm256_storeu_pd(row + 4 * static_cast<std::size_t>(x), Widen(_mm_cvtsi32_si128(four)));
  }
  const std::uint8_t* last = s + 3 * static_cast<std::size_t>(sw - 1);
  _mm256_storeu_pd(row + 4 * static_cast<std::size_t>(sw - 1), _mm256_set_pd(0.0, last[2], last[1], last[0]));
}

__attribute__((target("avx2"))) void HorizontalRowsAvx2(const TBitmap& source, const TRows& inter,
                                                        const TFlatContributions& c, int y0, int y1,
                                                        std::vector<double>& rowBuffer) {
  const int sw = source.Width(), dw = inter.Width();
  const std::size_t rowDoubles = 4 * static_cast<std::size_t>(sw);
  rowBuffer.resize(4 * rowDoubles);
  double* rows[4] = {rowBuffer.data(), rowBuffer.data() + rowDoubles, rowBuffer.data() + 2 * rowDoubles,
                     rowBuffer.data() + 3 * rowDoubles};
  const int* pixel = c.pixel.data();
  const double* weight = c.weight.data();
  const int* start = c.start.data();
  int y = y0;
  // Four rows at a time: every output pixel's list is read once for the
  // four rows, and the four rows' sums are independent chains.
  for (; y + 4 <= y1; y += 4) {
    for (int r = 0; r < 4; ++r) WidenRow(source.ScanLine(y + r), sw, rows[r]);
    std::uint8_t* d[4] = {inter.ScanLine(y), inter.ScanLine(y + 1), inter.ScanLine(y + 2),
                          inter.ScanLine(y + 3)};
    for (int i = 0; i < dw; ++i) {
      __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
      for (int k = start[i], e = start[i + 1]; k < e; ++k) {
        const double w = weight[k];
        const std::size_t at = 4 * static_cast<std::size_t>(pixel[k]);
        s0 = Tap(s0, w, rows[0] + at);
        s1 = Tap(s1, w, rows[1] + at);
        s2 = Tap(s2, w, rows[2] + at);
        s3 = Tap(s3, w, rows[3] + at);
      }
      Store3(d[0] + 3 * i, s0);
      Store3(d[1] + 3 * i, s1);
      Store3(d[2] + 3 * i, s2);
      Store3(d[3] + 3 * i, s3);
    }
  }
  for (; y < y1; ++y) {
    double* row = rows[0];
    WidenRow(source.ScanLine(y), sw, row);
    std::uint8_t* d = inter.ScanLine(y);
    for (int i = 0; i < dw; ++i) {
      __m256d sum = _mm256_setzero_pd();
      for (int k = start[i]; k < start[i + 1]; ++k) sum = Tap(sum, weight[k], row + 4 * pixel[k]);
      Store3(d + 3 * i, sum);
    }
  }
}

__attribute__((target("avx2"))) void VerticalColumnsAvx2(const TRows& inter, TBitmap& result,
                                                         const TFlatContributions& c, int x0, int x1) {
  const int n = 3 * (x1 - x0);
  const int dh = result.Height();
  const __m256d zero = _mm256_setzero_pd();
  for (int j = 0; j < dh; ++j) {
    const int kb = c.start[j], ke = c.start[j + 1];
    std::uint8_t* d = result.ScanLine(j) + 3 * x0;
    int x = 0;
    for (; x + 32 <= n; x += 32) {
      __m256d a[8] = {zero, zero, zero, zero, zero, zero, zero, zero};
      for (int k = kb; k < ke; ++k) {
        const __m256d w = _mm256_set1_pd(c.weight[k]);
        const std::uint8_t* s = inter.ScanLine(c.pixel[k]) + 3 * x0 + x;
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        a[0] = _mm256_add_pd(a[0], _mm256_mul_pd(w, Widen(lo)));
        a[1] = _mm256_add_pd(a[1], _mm256_mul_pd(w, Widen(_mm_srli_si128(lo, 4))));
        a[2] = _mm256_add_pd(a[2], _mm256_mul_pd(w, Widen(_mm_srli_si128(lo, 8))));
        a[3] = _mm256_add_pd(a[3], _mm256_mul_pd(w, Widen(_mm_srli_si128(lo, 12))));
        a[4] = _mm256_add_pd(a[4], _mm256_mul_pd(w, Widen(hi)));
        a[5] = _mm256_add_pd(a[5], _mm256_mul_pd(w, Widen(_mm_srli_si128(hi, 4))));
        a[6] = _mm256_add_pd(a[6], _mm256_mul_pd(w, Widen(_mm_srli_si128(hi, 8))));
        a[7] = _mm256_add_pd(a[7], _mm256_mul_pd(w, Widen(_mm_srli_si128(hi, 12))));
      }
      for (int h = 0; h < 2; ++h) {
        const __m128i p01 = _mm_packus_epi32(Finish(a[4 * h]), Finish(a[4 * h + 1]));
        const __m128i p23 = _mm_packus_epi32(Finish(a[4 * h + 2]), Finish(a[4 * h + 3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x + 16 * h), _mm_packus_epi16(p01, p23));
      }
    }
    for (; x < n; ++x) {
      double sum = 0.0;
      for (int k = kb; k < ke; ++k)
        sum += c.weight[k] * static_cast<double>(inter.ScanLine(c.pixel[k])[3 * x0 + x]);
      d[x] = ClampRound(sum);
    }
  }
}
#endif

std::atomic<bool> g_allowAvx2{true};

}  // namespace

void AllowResampleAvx2(bool allow) { g_allowAvx2.store(allow); }

void FilterResampleBitmap(const TBitmap& source, TBitmap& result, int filter, const TProgressFn& progress,
                          int threads) {
  if (source.PixelFormat() != TPixelFormat::pf24bit || result.PixelFormat() != TPixelFormat::pf24bit) return;
  const int sw = source.Width(), sh = source.Height();
  const int dw = result.Width(), dh = result.Height();
  if (sw <= 0 || sh <= 0 || (sw < 2 && sh < 2) || dw <= 0 || dh <= 0) return;
  if (FilterReach(filter) <= 0.0) return;

  TRoundNearest rounding;
  const std::uint64_t interBytes = 3ull * static_cast<std::uint64_t>(dw) * static_cast<std::uint64_t>(sh);
  if (interBytes > kMaxBitmapBytes)
    throw std::length_error("image too large: " + std::to_string(dw) + " x " + std::to_string(sh));
  const auto interBits = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(interBytes));
  const TRows inter{interBits.get(), 3 * static_cast<std::size_t>(dw), dw, sh};
  const double denominator = dw + sh + 0.5;

#ifdef SNAPVANE_RESAMPLE_AVX2
  const bool useAvx2 = g_allowAvx2.load(std::memory_order_relaxed) && __builtin_cpu_supports("avx2");
#endif

  // First pass: rows in chunks; progress after each source row.
  const TFlatContributions hc = Flatten(Contributions(sw, dw, filter));
  {
    const int rowsPerChunk = 8;
    const int chunks = (sh + rowsPerChunk - 1) / rowsPerChunk;
    const int n = ThreadCount(threads, static_cast<std::int64_t>(hc.pixel.size()) * sh);
    std::vector<std::vector<double>> scratch(static_cast<std::size_t>(std::max(n, 1)));
    RunChunks(
        chunks, n,
        [&](int chunk, int worker) {
          std::vector<double>& buffer = scratch[static_cast<std::size_t>(worker)];
          const int y0 = chunk * rowsPerChunk, y1 = std::min(sh, y0 + rowsPerChunk);
#ifdef SNAPVANE_RESAMPLE_AVX2
          if (useAvx2) {
            HorizontalRowsAvx2(source, inter, hc, y0, y1, buffer);
            return;
          }
#endif
          HorizontalRows(source, inter, hc, y0, y1, buffer);
        },
        [&](int chunk) {
          if (!progress) return;
          const int y0 = chunk * rowsPerChunk, y1 = std::min(sh, y0 + rowsPerChunk);
          for (int y = y0 + 1; y <= y1; ++y) progress(static_cast<int>(y * 100 / denominator));
        });
  }

  // Second pass: strips of columns; progress after each output column.
  const TFlatContributions vc = Flatten(Contributions(sh, dh, filter));
  {
    const int colsPerChunk = 32;
    const int chunks = (dw + colsPerChunk - 1) / colsPerChunk;
    const int n = ThreadCount(threads, static_cast<std::int64_t>(vc.pixel.size()) * dw);
    std::vector<std::vector<double>> scratch(static_cast<std::size_t>(std::max(n, 1)));
    RunChunks(
        chunks, n,
        [&](int chunk, int worker) {
          std::vector<double>& sums = scratch[static_cast<std::size_t>(worker)];
          const int x0 = chunk * colsPerChunk, x1 = std::min(dw, x0 + colsPerChunk);
#ifdef SNAPVANE_RESAMPLE_AVX2
          if (useAvx2) {
            VerticalColumnsAvx2(inter, result, vc, x0, x1);
            return;
          }
#endif
          VerticalColumns(inter, result, vc, x0, x1, sums);
        },
        [&](int chunk) {
          if (!progress) return;
          const int x0 = chunk * colsPerChunk, x1 = std::min(dw, x0 + colsPerChunk);
          for (int i = x0; i < x1; ++i) progress(static_cast<int>((sh + i + 1) * 100 / denominator));
        });
  }
}

namespace {

// The result size of a request, or false when nothing can be done.
bool ResampleSize(const TBitmap& image, int width, int height, int filter, int& w, int& h) {
  const TPixelFormat format = image.PixelFormat();
  if (format != TPixelFormat::pf24bit && format != TPixelFormat::pf1bit) return false;
  if (filter < 0 || filter >= kResampleFilterCount) return false;
  if ((width < 0 && height < 0) || image.Empty()) return false;
  std::int64_t nw = width, nh = height;
  if (nw < 0) nw = nh * image.Width() / image.Height();
  if (nh < 0) nh = nw * image.Height() / image.Width();
  if (nw < 1 || nh < 1 || nw > std::numeric_limits<int>::max() || nh > std::numeric_limits<int>::max())
    return false;
  w = static_cast<int>(nw);
  h = static_cast<int>(nh);
  return true;
}

}  // namespace

bool ResampleBitmap(TBitmap& image, int width, int height, int filter, const TProgressFn& progress,
                    int threads) {
  int w = 0, h = 0;
  if (!ResampleSize(image, width, height, filter, w, h)) return false;
  const TPixelFormat format = image.PixelFormat();
  TBitmap result(w, h, format);
  const bool filterPath =
      filter != rfNone && format == TPixelFormat::pf24bit && (image.Width() >= 2 || image.Height() >= 2);
  if (filterPath) {
    FilterResampleBitmap(image, result, filter, progress, threads);
  } else {
    // Also what a 1 x 1 source becomes with a filter: its one colour.
    StretchBitmap(image, result);
  }
  // The result takes the image's place (what a copy would give, without
  // copying); the image keeps its fill colour.
  const TColor fill = image.FillColor();
  image = std::move(result);
  image.SetFillColor(fill);
  return true;
}

void TImageProc::ResampleImage(int width, int height, int filter) {
  TBitmap* image = CurrentImage();
  if (!image) return;
  // Check first, so a request that cannot change anything keeps the undo
  // image as it was.
  int w = 0, h = 0;
  if (!ResampleSize(*image, width, height, filter, w, h)) return;
  if (!BeginOperation({TPixelFormat::pf24bit, TPixelFormat::pf1bit})) return;
  if (ResampleBitmap(*image, width, height, filter, ProgressFn())) EndOperation();
}

}  // namespace snapvane
