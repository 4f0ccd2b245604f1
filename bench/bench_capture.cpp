// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of a desktop capture into a BMP file, one by one: the 32- to
// 24-bit conversion of the grabbed rows, the BMP save of a whole picture
// and the banded save the command line uses, and (with an X display) the
// grab itself, whole and in bands.
//   bench_capture [--out DIR] [benchmark flags]
// --out is where the saves write their files (default /dev/shm when it
// exists, else /tmp). bench/capture_vs_peers.sh measures the whole command
// against the peers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/bmp.h"
#include "formats/codecio.h"
#include "formats/stream.h"
#ifdef SNAPVANE_BENCH_X11GRAB
#include "platform/x11/x11desktop.h"
#endif

namespace {

using namespace snapvane;

std::string g_outDir = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";

// A picture of the given size with every byte different from its
// neighbours.
TBitmap Picture(int w, int h) {
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = b.ScanLine(y);
    for (int i = 0; i < 3 * w; ++i) row[i] = static_cast<std::uint8_t>(i * 7 + y * 13);
  }
  return b;
}

#ifdef SNAPVANE_BENCH_X11GRAB
// One screen of 32-bit rows through the converter, the rows taken from a
// small ring as the grab's shared segment holds them.
void BM_Pack32To24(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const bool plain = state.range(2) != 0;
  constexpr int kRing = 64;
  std::vector<std::uint8_t> ring(4 * static_cast<std::size_t>(w) * kRing);
  for (std::size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<std::uint8_t>(i * 31);
  std::vector<std::uint8_t> out(3 * static_cast<std::size_t>(w) * kRing);
  for (auto _ : state) {
    for (int y = 0; y < h; ++y) {
      const std::size_t slot = static_cast<std::size_t>(y % kRing);
      (plain ? Pack32To24Plain : Pack32To24)(ring.data() + slot * 4 * static_cast<std::size_t>(w),
                                             out.data() + slot * 3 * static_cast<std::size_t>(w), w);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * 4 * static_cast<std::int64_t>(w) * h);
}
BENCHMARK(BM_Pack32To24)
    ->ArgNames({"w", "h", "plain"})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 0})
    ->Args({3840, 2160, 1})
    ->Unit(benchmark::kMillisecond);
#endif

// The whole-picture BMP save, into a file.
void BM_SaveBMP24(benchmark::State& state) {
  const TBitmap picture = Picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::string name = g_outDir + "/snapvane_bench_capture.bmp";
  for (auto _ : state) {
    TFileStream f(name, TFileMode::fmCreate);
    TIOParams params;
    TProgressRec progress;
    WriteBMPStream(f, picture, params, progress);
    if (progress.IsAborting()) state.SkipWithError("save failed");
  }
  std::filesystem::remove(name);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(picture.ByteSize()));
}
BENCHMARK(BM_SaveBMP24)
    ->ArgNames({"w", "h"})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);

// The banded save: bands of 17 rows (as the grab hands them over) from one
// reused band buffer.
void BM_SaveBMP24Bands(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  constexpr int kBand = 17;
  const TBitmap band = Picture(w, kBand);
  const std::string name = g_outDir + "/snapvane_bench_capture.bmp";
  for (auto _ : state) {
    TFileStream f(name, TFileMode::fmCreate);
    TBMP24BandWriter writer(f, w, h, TIOParams{});
    bool ok = writer.WriteHeaders();
    for (int y = 0; y < h && ok; y += kBand) ok = writer.WriteBand(y, std::min(kBand, h - y), band);
    if (!ok) state.SkipWithError("save failed");
  }
  std::filesystem::remove(name);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(band.RowLength()) * h);
}
BENCHMARK(BM_SaveBMP24Bands)
    ->ArgNames({"w", "h"})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);

#ifdef SNAPVANE_BENCH_X11GRAB
// The grab of the whole desktop of $DISPLAY: into one buffer, and in bands
// handed to a sink that only touches them.
void BM_GrabDesktop(benchmark::State& state) {
  auto desktop = std::getenv("DISPLAY") ? TX11Desktop::Open() : nullptr;
  if (!desktop) {
    state.SkipWithError("no X display");
    for (auto _ : state) {
    }
    return;
  }
  const TDesktopRect r = desktop->DesktopRect();
  const bool bands = state.range(0) != 0;
  for (auto _ : state) {
    bool ok = false;
    if (bands) {
      ok = desktop->GrabRectBands(r, [](int, int, const TBitmap& band) {
        benchmark::DoNotOptimize(band.Bits());
        return true;
      });
    } else {
      TBitmap shot;
      ok = desktop->GrabRect(r, shot);
      benchmark::DoNotOptimize(shot.Bits());
    }
    if (!ok) state.SkipWithError("grab failed");
  }
  state.SetLabel(std::to_string(r.Width()) + "x" + std::to_string(r.Height()));
}
BENCHMARK(BM_GrabDesktop)->ArgName("bands")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      g_outDir = argv[++i];
      continue;
    }
    rest.push_back(argv[i]);
  }
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
