// SPDX-License-Identifier: GPL-3.0-or-later
// A 1024 x 1024 complex 2-D transform, forward then inverse, in the same run:
// our radix-2 transform (single thread, as the peer, and spread over the
// cores) against FFTW in single precision (the precision of our
// coefficients) and in double precision. FFTW plans with FFTW_MEASURE, its
// best, outside the timed loop; it does not scale, ours scales each pass by
// 1 / sqrt(N). Then the ratios are printed.
//   bench_fft [benchmark flags]
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <complex>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "imaging/fft.h"

namespace {

using namespace snapvane;

// Each benchmark runs a forward and then an inverse transform in place on one kN x kN buffer, so
// an iteration starts from what the last one left. Buffers, tables and plans are made before the
// timed loop. TRatioReporter keeps real times by name while the console shows them, and main
// divides them once the runs have finished. The names main looks up must match the registered
// functions and their argument names.
constexpr int kN = 1024;

// The fixed seed gives the float and double benchmarks the same draws, apart from rounding to T.
template <class T>
std::vector<std::complex<T>> Input() {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> d(0, 1);
  std::vector<std::complex<T>> v(static_cast<std::size_t>(kN) * kN);
  for (auto& x : v) x = {static_cast<T>(d(rng)), 0};
  return v;
}

void BM_SnapvaneForwardInverse(benchmark::State& state) {
  const TFftTables tables(kN);
  const bool parallel = state.range(0) != 0;
  auto data = Input<float>();
  for (auto _ : state) {
    // The scaling of the passes brings the data back to about its starting values after each pair,
    // so magnitudes do not grow with the iteration count.
    Transform2D(data.data(), tables, false, parallel);
    Transform2D(data.data(), tables, true, parallel);
    benchmark::DoNotOptimize(data.data());
  }
}
BENCHMARK(BM_SnapvaneForwardInverse)
    ->ArgName("parallel")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FftwfForwardInverse(benchmark::State& state) {
  auto input = Input<float>();
  auto* data = reinterpret_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * kN * kN));
  fftwf_plan fwd = fftwf_plan_dft_2d(kN, kN, data, data, FFTW_FORWARD, FFTW_MEASURE);
  fftwf_plan inv = fftwf_plan_dft_2d(kN, kN, data, data, FFTW_BACKWARD, FFTW_MEASURE);
  // Planning with FFTW_MEASURE overwrites the buffer, so the input is copied in only after both
  // plans exist.
  std::memcpy(data, input.data(), sizeof(fftwf_complex) * kN * kN);
  for (auto _ : state) {
    fftwf_execute(fwd);
    fftwf_execute(inv);
    benchmark::DoNotOptimize(data);
  }
  fftwf_destroy_plan(fwd);
  fftwf_destroy_plan(inv);
  fftwf_free(data);
}
BENCHMARK(BM_FftwfForwardInverse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FftwForwardInverse(benchmark::State& state) {
  auto input = Input<double>();
  auto* data = reinterpret_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * kN * kN));
  fftw_plan fwd = fftw_plan_dft_2d(kN, kN, data, data, FFTW_FORWARD, FFTW_MEASURE);
  fftw_plan inv = fftw_plan_dft_2d(kN, kN, data, data, FFTW_BACKWARD, FFTW_MEASURE);
  std::memcpy(data, input.data(), sizeof(fftw_complex) * kN * kN);
  for (auto _ : state) {
    fftw_execute(fwd);
    fftw_execute(inv);
    benchmark::DoNotOptimize(data);
  }
  fftw_destroy_plan(fwd);
  fftw_destroy_plan(inv);
  fftw_free(data);
}
BENCHMARK(BM_FftwForwardInverse)->Unit(benchmark::kMillisecond)->UseRealTime();

class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  TRatioReporter() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions the single runs are reported before their aggregates, so the median
    // overwrites them; other aggregates are passed over.
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
        // Joined from its parts because the full name would also carry the suffix that UseRealTime
        // adds. Arg(1) gives BM_SnapvaneForwardInverse/parallel:1.
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
        times[name] = run.GetAdjustedRealTime();
      }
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
  auto& t = reporter.times;
  // A benchmark filtered out on the command line has no entry and its line is skipped; count comes
  // first because operator[] would insert a zero. Times of 30 ms and 12 ms print a ratio of 2.50.
  auto ratio = [&](const char* ours, const char* peer, const char* label) {
    if (!t.count(ours) || !t.count(peer) || t[peer] <= 0) return;
    std::printf("%-44s ours %7.2f ms  peer %7.2f ms  ratio %.2f (target <= 3)\n", label, t[ours], t[peer],
                t[ours] / t[peer]);
  };
  std::printf("1024 x 1024 complex 2-D forward + inverse\n");
  ratio("BM_SnapvaneForwardInverse/parallel:0", "BM_FftwfForwardInverse",
        "single thread vs FFTW single precision");
  ratio("BM_SnapvaneForwardInverse/parallel:0", "BM_FftwForwardInverse",
        "single thread vs FFTW double precision");
  ratio("BM_SnapvaneForwardInverse/parallel:1", "BM_FftwfForwardInverse",
        "all cores vs FFTW single precision (1 thread)");
  return 0;
}
