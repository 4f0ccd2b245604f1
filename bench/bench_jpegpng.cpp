// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG load and save and PNG save of a 3840 x 2160 image, through the
// format modules (the libjpeg / libpng layers, streams included).
//   bench_jpegpng [--write-ppm FILE] [--jpeg FILE] [--out DIR] [benchmark flags]
// --write-ppm writes the benchmark's input image so the peers encode the
// very same pixels; --jpeg names the JPEG file the load benchmark decodes
// (bench/jpegpng_vs_peers.sh passes the file cjpeg made); --out is where
// the saves write their files (default /tmp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The peer library itself, for the direct baselines below.
#include <jpeglib.h>

#include "bench_ppm.h"
#include "formats/jpeg.h"
#include "formats/pngread.h"
#include "formats/pngwrite.h"

namespace {

using namespace snapvane;

constexpr int kWidth = 3840, kHeight = 2160;
std::string g_jpegFile;
std::string g_outDir = "/tmp";

// A desktop capture: windows of flat colour with title bars and text-like
// speckles over a photographic wallpaper (smooth gradients with grain).
const TBitmap& Input() {
  static const TBitmap image = [] {
    TBitmap b(kWidth, kHeight);
    std::uint32_t seed = 1;
    for (int y = 0; y < kHeight; ++y) {
      std::uint8_t* row = b.ScanLine(y);
      for (int x = 0; x < kWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int grain = static_cast<int>(seed >> 28) - 8;
        row[3 * x] = static_cast<std::uint8_t>(std::clamp(60 + x * 120 / kWidth + grain, 0, 255));
        row[3 * x + 1] = static_cast<std::uint8_t>(std::clamp(90 + y * 100 / kHeight + grain, 0, 255));
        row[3 * x + 2] = static_cast<std::uint8_t>(std::clamp(140 + ((x + y) % 512) / 8 + grain, 0, 255));
      }
    }
    for (int i = 0; i < 9; ++i) {
      const int x = 200 + (i * 397) % (kWidth - 1400), y = 150 + (i * 233) % (kHeight - 900);
      b.FillRect(x, y, x + 1200, y + 800, RGB(240, 240, 240));
      b.FillRect(x, y, x + 1200, y + 32, RGB(30, 70 + i * 10, 150));
      for (int ty = y + 60; ty < y + 780; ty += 18)
        for (int tx = x + 20 + (ty % 7); tx < x + 1100; tx += 5 + (tx % 3))
          b.FillRect(tx, ty, tx + 2, ty + 9, RGB(20, 20, 20));
    }
    return b;
  }();
  return image;
}

using bench::WritePPM;

// Decodes the given JPEG file from disk into a 24-bit image.
void BM_JPEGLoad(benchmark::State& state) {
  if (g_jpegFile.empty()) {
    state.SkipWithError("--jpeg FILE not given");
    return;
  }
  for (auto _ : state) {
    TFileStream in(g_jpegFile, TFileMode::fmOpenRead);
    TBitmap image;
    TIOParams params;
    TProgressRec progress;
    ReadJPEGStream(in, image, params, false, progress);
    if (progress.IsAborting()) state.SkipWithError(progress.AbortReason().c_str());
    benchmark::DoNotOptimize(image.Bits());
  }
}
BENCHMARK(BM_JPEGLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// Encodes the input at quality 90 (baseline, 4:2:0, slow integer DCT: the
// settings cjpeg -quality 90 uses) into a file.
void BM_JPEGSave(benchmark::State& state) {
  const TBitmap& image = Input();
  const std::string path = g_outDir + "/bench_jpegpng_save.jpg";
  std::int64_t size = 0;
  for (auto _ : state) {
    TFileStream out(path, TFileMode::fmCreate);
    TIOParams params;
    params.JPEG_Quality = 90;
    TProgressRec progress;
    WriteJPEGStream(out, image, params, progress);
    size = out.Size();
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_JPEGSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// PNG, 8-bit RGB, zlib level 6, with the row filter of the argument
// (0 none = Snapvane's default, 1 sub, 2 Paeth).
void BM_PNGSave(benchmark::State& state) {
  const TBitmap& image = Input();
  const std::string path = g_outDir + "/bench_jpegpng_save.png";
  std::int64_t size = 0;
  for (auto _ : state) {
    TFileStream out(path, TFileMode::fmCreate);
    TIOParams params;
    params.PNG_Compression = 6;
    params.PNG_Filter = static_cast<TPNGFilter>(state.range(0));
    TProgressRec progress;
    WritePNGStream(out, image, params, progress);
    size = out.Size();
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PNGSave)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same work through libjpeg directly (no Snapvane layer), in this
// process: the baseline for what the layer adds. Load: stdio source, rows
// into a freshly allocated 24-bit block, several rows per call. Save: stdio
// destination, one row per call from the same image.
void BM_LibjpegDirectLoad(benchmark::State& state) {
  if (g_jpegFile.empty()) {
    state.SkipWithError("--jpeg FILE not given");
    return;
  }
  for (auto _ : state) {
    FILE* f = std::fopen(g_jpegFile.c_str(), "rb");
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = (cinfo.output_width * 3 + 3) & ~3u;
    std::vector<std::uint8_t> pixels(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW rows[16];
      const int n = std::min<int>(cinfo.rec_outbuf_height, 16);
      for (int i = 0; i < n; ++i)
        rows[i] = pixels.data() + stride * std::min(cinfo.output_scanline + i, cinfo.output_height - 1);
      jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(n));
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_LibjpegDirectLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibjpegDirectSave(benchmark::State& state) {
  const TBitmap& image = Input();
  const std::string path = g_outDir + "/bench_jpegpng_direct.jpg";
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(image.Width());
    cinfo.image_height = static_cast<JDIMENSION>(image.Height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < image.Height(); ++y) {
      JSAMPROW row = const_cast<JSAMPROW>(image.ScanLine(y));
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
  }
}
BENCHMARK(BM_LibjpegDirectSave)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--write-ppm") && i + 1 < argc) {
      return WritePPM(Input(), argv[++i]) ? 0 : 1;
    } else if (!std::strcmp(argv[i], "--jpeg") && i + 1 < argc) {
      g_jpegFile = argv[++i];
    } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      g_outDir = argv[++i];
    } else {
      rest.push_back(argv[i]);
    }
  }
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
