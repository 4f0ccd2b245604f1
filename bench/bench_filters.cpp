// SPDX-License-Identifier: GPL-3.0-or-later
// Morph filters on a 1920 x 1080 photo-like image: the maximum filter with
// window size 1 (3 x 3) and 64 (129 x 129), then the ratio of the two. The
// running-extreme search makes the cost independent of the window size; a
// direct window search would be about 1850 times slower at 64.
// The 3 x 3 user filter ("Blur") is measured beside them.
//   bench_filters [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "imaging/filters.h"

namespace {

using namespace snapvane;

// Smooth gradients with noise and a few hard-edged blocks.
TBitmap PhotoLike(int w, int h) {
  TBitmap b(w, h);
  std::mt19937 rng(1);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int n = static_cast<int>(rng() % 24);
      p[3 * x] = static_cast<std::uint8_t>((x * 255 / w + n) & 0xFF);
      p[3 * x + 1] = static_cast<std::uint8_t>((y * 255 / h + n) & 0xFF);
      p[3 * x + 2] = static_cast<std::uint8_t>(((x + y) / 12 + n) & 0xFF);
    }
  }
  for (int i = 0; i < 20; ++i) {
    const int x = (i * 379) % (w - 200), y = (i * 211) % (h - 150);
    b.FillRect(x, y, x + 200, y + 150, RGB(i * 12, 255 - i * 12, 128));
  }
  return b;
}

void BM_Morph(benchmark::State& state) {
  const TBitmap src = PhotoLike(1920, 1080);
  TBitmap work;
  const int r = static_cast<int>(state.range(0)), position = static_cast<int>(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    CopyBitmap(src, work);
    state.ResumeTiming();
    ApplyMorphFilter(work, r, position);
    benchmark::DoNotOptimize(work.Bits());
  }
}
BENCHMARK(BM_Morph)
    ->ArgNames({"r", "position"})
    ->Args({1, mfMaximum})
    ->Args({64, mfMaximum})
    ->Args({1, mfClosing})
    ->Args({64, mfClosing})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_UserFilterBlur(benchmark::State& state) {
  const TBitmap src = PhotoLike(1920, 1080);
  TFilterRecord blur;
  FindFilterPreset("Blur", blur);
  TBitmap work;
  for (auto _ : state) {
    state.PauseTiming();
    CopyBitmap(src, work);
    state.ResumeTiming();
    ApplyUserFilter(work, blur);
    benchmark::DoNotOptimize(work.Bits());
  }
}
BENCHMARK(BM_UserFilterBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

// Console output as usual, plus the real time of every run kept by name.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  TRatioReporter() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
        times[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto ratio = [&](const char* big, const char* small, const char* label) {
    const auto a = reporter.times.find(big), b = reporter.times.find(small);
    if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) return;
    std::printf("%s: r=64 %.2f ms, r=1 %.2f ms, ratio r64/r1 = %.2f (limit 30)\n", label, a->second,
                b->second, a->second / b->second);
  };
  ratio("BM_Morph/r:64/position:0", "BM_Morph/r:1/position:0", "Maximum 1920x1080");
  ratio("BM_Morph/r:64/position:3", "BM_Morph/r:1/position:3", "Closing 1920x1080");
  return 0;
}
