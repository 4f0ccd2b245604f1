// SPDX-License-Identifier: GPL-3.0-or-later
// Colour reduction to 256 and 16 colours and colour counting of a
// 1920 x 1080 screenshot-like image.
//   bench_colour [--write-ppm FILE] [benchmark flags]
//   bench_colour --reduce N IN.ppm OUT.ppm
// --write-ppm writes the benchmark's input image so a peer can work on the
// very same pixels (bench/colour_vs_imagemagick.sh); --reduce runs
// ReduceColors(N) on a binary PPM for the quality comparison
// (bench/quantize_quality.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_ppm.h"
#include "imaging/colorhash.h"
#include "imaging/colour.h"

namespace {

using namespace snapvane;

// A desktop: a gradient background, windows of flat colour with gradient
// title bars, lines of antialiased-looking "text" (grey ramps), and a
// photograph-like picture inside one window.
TBitmap ScreenshotLike(int w, int h) {
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, RGB(30 + y * 60 / h, 60 + y * 80 / h, 120 + x * 60 / w));
  std::uint32_t s = 1;
  auto rnd = [&s] { return (s = s * 1664525u + 1013904223u) >> 8; };
  for (int i = 0; i < 9; ++i) {
    const int x0 = (i * 347) % (w - 700), y0 = (i * 191) % (h - 500);
    const int ww = 700, wh = 500;
    b.FillRect(x0, y0, x0 + ww, y0 + wh, i % 3 == 0 ? RGB(250, 250, 250) : RGB(236, 233, 228));
    for (int x = 0; x < ww; ++x)
      b.FillRect(x0 + x, y0, x0 + x + 1, y0 + 28, RGB(20 + x * 60 / ww, 70 + x * 50 / ww, 160 + x * 60 / ww));
    for (int line = 0; line < 18; ++line) {
      const int ty = y0 + 48 + line * 24;
      for (int x = x0 + 12; x < x0 + ww - 40; ++x) {
        if ((x / 7 + line) % 9 == 0) continue;  // word gaps
        for (int dy = 0; dy < 11; ++dy) {
          if ((rnd() & 3) != 0) continue;
          const int g = static_cast<int>(rnd() % 200);  // antialiased glyph edges
          b.SetPixel(x, ty + dy, RGB(g, g, g + (i & 1) * 20));
        }
      }
    }
  }
  // A picture in the last window.
  const int px = 1200, py = 500;
  for (int y = 0; y < 420; ++y)
    for (int x = 0; x < 640; ++x) {
      const int n = static_cast<int>(rnd() % 17) - 8;
      b.SetPixel(px + x, py + y,
                 RGB(std::clamp(x * 255 / 640 + n, 0, 255), std::clamp(200 - y * 160 / 420 + n, 0, 255),
                     std::clamp((x + y) * 255 / 1060 + n, 0, 255)));
    }
  return b;
}

using bench::WritePPM;

// Binary PPM (P6, maxval 255) reader for --reduce; comments are not expected
// (ImageMagick writes none).
bool ReadPPM(const char* path, TBitmap& b) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  int w = 0, h = 0, maxval = 0;
  const bool ok = std::fscanf(f, "P6 %d %d %d", &w, &h, &maxval) == 3 && maxval == 255 && w > 0 && h > 0 &&
                  w <= 16384 && h <= 16384 && std::fgetc(f) != EOF;
  if (!ok) {
    std::fclose(f);
    return false;
  }
  b = TBitmap(w, h);
  std::string row(static_cast<std::size_t>(w) * 3, '\0');
  for (int y = 0; y < h; ++y) {
    if (std::fread(row.data(), 1, row.size(), f) != row.size()) {
      std::fclose(f);
      return false;
    }
    std::uint8_t* d = b.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      d[3 * x] = static_cast<std::uint8_t>(row[3 * x + 2]);
      d[3 * x + 1] = static_cast<std::uint8_t>(row[3 * x + 1]);
      d[3 * x + 2] = static_cast<std::uint8_t>(row[3 * x]);
    }
  }
  std::fclose(f);
  return true;
}

const TBitmap& Source() {
  static const TBitmap src = ScreenshotLike(1920, 1080);
  return src;
}

void Reduce(benchmark::State& state, int n) {
  const TBitmap& src = Source();
  TBitmap work;
  for (auto _ : state) {
    state.PauseTiming();
    CopyBitmap(src, work);
    state.ResumeTiming();
    ReduceColorsBitmap(work, n);
    benchmark::DoNotOptimize(work.Bits());
  }
}

void BM_ReduceColors256(benchmark::State& state) { Reduce(state, 256); }
void BM_ReduceColors16(benchmark::State& state) { Reduce(state, 16); }

void BM_CountColors(benchmark::State& state) {
  const TBitmap& src = Source();
  int n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(n = CountColorsBitmap(src));
  state.SetLabel(std::to_string(n) + " colours");
}

BENCHMARK(BM_ReduceColors256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReduceColors16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CountColors)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--reduce") == 0) {
    TBitmap b;
    if (!ReadPPM(argv[3], b)) {
      std::fprintf(stderr, "cannot read %s\n", argv[3]);
      return 1;
    }
    ReduceColorsBitmap(b, std::atoi(argv[2]));
    return WritePPM(b, argv[4]) ? 0 : 1;
  }
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--write-ppm") == 0) return WritePPM(Source(), argv[i + 1]) ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
