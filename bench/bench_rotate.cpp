// SPDX-License-Identifier: GPL-3.0-or-later
// Rotation of a 1920 x 1080 screenshot-like image by 30 degrees.
//   bench_rotate [--write-ppm FILE] [benchmark flags]
// --write-ppm writes the benchmark's input image so a peer can rotate the
// very same pixels (bench/rotate_vs_imagemagick.sh).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench_ppm.h"
#include "imaging/geometry.h"

namespace {

using namespace snapvane;

// Window-like blocks of flat colour with text-like speckles: the kind of
// picture a capture holds.
TBitmap ScreenshotLike(int w, int h) {
  TBitmap b(w, h);
  b.Fill(RGB(235, 235, 235));
  for (int i = 0; i < 12; ++i) {
    const int x = (i * 347) % (w - 400), y = (i * 191) % (h - 300);
    b.FillRect(x, y, x + 400, y + 300, RGB(40 + i * 15, 90, 200 - i * 10));
    b.FillRect(x, y, x + 400, y + 24, RGB(20, 60, 140));
  }
  for (int y = 0; y < h; y += 3)
    for (int x = (y * 7) % 11; x < w; x += 13) b.SetPixel(x, y, RGB(10, 10, 10));
  return b;
}

using bench::WritePPM;

void BM_RotateImage30Antialiased(benchmark::State& state) {
  const TBitmap src = ScreenshotLike(1920, 1080);
  TBitmap work;
  for (auto _ : state) {
    state.PauseTiming();
    CopyBitmap(src, work);
    state.ResumeTiming();
    RotateBitmap24(work, 30, true, kWhite);
    benchmark::DoNotOptimize(work.Bits());
  }
}
BENCHMARK(BM_RotateImage30Antialiased)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RotateImage90(benchmark::State& state) {
  const TBitmap src = ScreenshotLike(1920, 1080);
  TBitmap work;
  for (auto _ : state) {
    state.PauseTiming();
    CopyBitmap(src, work);
    state.ResumeTiming();
    RotateBitmap24(work, 90, true, kWhite);
    benchmark::DoNotOptimize(work.Bits());
  }
}
BENCHMARK(BM_RotateImage90)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--write-ppm") == 0) {
      return WritePPM(ScreenshotLike(1920, 1080), argv[i + 1]) ? 0 : 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
