// SPDX-License-Identifier: GPL-3.0-or-later
// Resampling a 3840 x 2160 image to 1920 x 1080 with Lanczos3 and Triangle,
// on all cores and on the calling thread only.
//   bench_resample [--write-ppm FILE] [benchmark flags]
// --write-ppm writes the benchmark's input image so the peers can resample
// the very same pixels (bench/resample_vs_peers.sh).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench_ppm.h"
#include "imaging/resample.h"

namespace {

using namespace snapvane;

constexpr int kSrcW = 3840, kSrcH = 2160, kDstW = 1920, kDstH = 1080;

// Smooth gradients with window-like blocks and fine speckles: edges and
// texture for the kernels, nothing a fast path could skip.
TBitmap TestImage(int w, int h) {
  TBitmap b(w, h);
  std::uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < w; ++x, p += 3) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 28);
      p[0] = static_cast<std::uint8_t>((x * 255 / w + noise) & 0xFF);
      p[1] = static_cast<std::uint8_t>((y * 255 / h + 2 * noise) & 0xFF);
      p[2] = static_cast<std::uint8_t>(((x + y) / 8 % 2) ? 230 : 20);
    }
  }
  for (int i = 0; i < 24; ++i) {
    const int x = (i * 577) % (w - 700), y = (i * 313) % (h - 500);
    b.FillRect(x, y, x + 700, y + 500, RGB(40 + i * 8, 90, 200 - i * 6));
    b.FillRect(x, y, x + 700, y + 30, RGB(20, 60, 140));
  }
  return b;
}

using bench::WritePPM;

const TBitmap& Source() {
  static const TBitmap src = TestImage(kSrcW, kSrcH);
  return src;
}

// The whole operation as the processing component runs it: result buffer,
// both passes, copy back into the image. threads 0 = all cores.
void Resample(benchmark::State& state, int filter, int threads) {
  TBitmap work;
  for (auto _ : state) {
    state.PauseTiming();
    CopyBitmap(Source(), work);
    state.ResumeTiming();
    ResampleBitmap(work, kDstW, kDstH, filter, {}, threads);
    benchmark::DoNotOptimize(work.Bits());
  }
}

void BM_ResampleLanczos3(benchmark::State& state) { Resample(state, rfLanczos3, 0); }
void BM_ResampleTriangle(benchmark::State& state) { Resample(state, rfTriangle, 0); }
void BM_ResampleLanczos3OneThread(benchmark::State& state) { Resample(state, rfLanczos3, 1); }
void BM_ResampleTriangleOneThread(benchmark::State& state) { Resample(state, rfTriangle, 1); }
BENCHMARK(BM_ResampleLanczos3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResampleTriangle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResampleLanczos3OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResampleTriangleOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--write-ppm") == 0) return WritePPM(Source(), argv[i + 1]) ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
