// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF coding against libtiff (linked into this benchmark only), both in
// memory: LZW with horizontal predictor of a 1920 x 1080 RGB image, and
// Group 4 of a 2480 x 3508 bilevel page (A4 at 300 dpi). Whole files are
// written and read on both sides; everything is single-threaded, so the
// script compares CPU time.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstring>
#include <vector>

#include "formats/tiff.h"
#include "formats/tifflzw.h"

namespace {

using namespace snapvane;

// Blocks start at x below 1500 and y below 780, so a 400 x 300 block ends at most at 1899 x 1079
// and stays inside the image. For i = 5, x = 1735 % 1500 = 235 and y = 955 % 780 = 175.
TBitmap ScreenshotRGB() {
  TBitmap b(1920, 1080);
  b.Fill(RGB(235, 235, 235));
  for (int i = 0; i < 12; ++i) {
    const int x = (i * 347) % 1500, y = (i * 191) % 780;
    b.FillRect(x, y, x + 400, y + 300, RGB(40 + i * 15, 90, 200 - i * 10));
    b.FillRect(x, y, x + 400, y + 24, RGB(20, 60, 140));
  }
  // The speckles' start shifts from row to row (row 3 begins at x = 21 % 11 = 10) and their colour
  // varies with the position, so rows do not simply repeat for LZW.
  for (int y = 0; y < 1080; y += 3)
    for (int x = (y * 7) % 11; x < 1920; x += 13) b.SetPixel(x, y, RGB((x * 3) & 0xFF, 10, (y * 5) & 0xFF));
  return b;
}

// A text page: lines of word-like black blocks on white.
TBitmap TextPage() {
  TBitmap b(2480, 3508, TPixelFormat::pf1bit);
  b.Fill(kWhite);
  for (int line = 0; line < 90; ++line) {
    // The last line starts at 200 + 89 * 34 = 3226 and is 22 rows high, so the text ends above the
    // page's bottom edge.
    const int y = 200 + line * 34;
    for (int x = 200, w = 0; x < 2280; x += w + 14) {
      w = 20 + (x * 7 + line * 13) % 90;
      // Stepping by 2 where yy + xx divides by 3 leaves about every third pixel white, shifted by
      // one from row to row. Group 4 thus gets many short runs instead of solid bars.
      for (int yy = y; yy < y + 22; ++yy)
        for (int xx = x; xx < std::min(x + w, 2280); xx += (yy + xx) % 3 ? 1 : 2) b.SetPixel(xx, yy, kBlack);
    }
  }
  return b;
}

// Built once on the first call and shared by both coders, so they work on identical pixels.
const TBitmap& RGBImage() {
  static const TBitmap b = ScreenshotRGB();
  return b;
}
const TBitmap& Page() {
  static const TBitmap b = TextPage();
  return b;
}

std::vector<std::uint8_t> OursWrite(const TBitmap& img, TTIFFCompression c) {
  // OursRead does not register the codec itself; the decode benchmarks call OursWrite first to
  // make their file.
  RegisterTIFFLZWCodec();
  TIOParams p;
  p.SetDefaultParams();
  p.TIFF_Compression = c;
  // A bilevel image needs one sample of one bit; for RGB the defaults stand.
  if (img.PixelFormat() == TPixelFormat::pf1bit) p.BitsPerSample = 1, p.SamplesPerPixel = 1;
  TMemoryStream s;
  // 8 MiB exceeds the 6,220,800 bytes of raw RGB pixels. LibtiffWrite reserves the same amount,
  // which keeps buffer growth out of the comparison.
  s.Bytes().reserve(8 << 20);
  TProgressRec pr;
  WriteTIFFStream(s, img, p, pr);
  return s.Bytes();
}

void OursRead(const std::vector<std::uint8_t>& file, TBitmap& out) {
  TIOParams p;
  p.SetDefaultParams();
  TMemoryStream s(file);
  TProgressRec pr;
  ReadTIFFStream(s, out, p, false, pr);
}

// libtiff on a memory buffer.
struct Mem {
  // The vector's size is the file's length; reserved capacity does not count.
  std::vector<std::uint8_t> data;
  // One position serves reads and writes. It may lie past the end: MemRead then returns 0, and
  // MemWrite fills the gap with zeros through resize.
  toff_t pos = 0;
};
// Clamps the request to what is left: with 100 bytes and pos 90, a read of 20 returns 10. The
// signed arithmetic lets a position past the end give a negative k, which counts as 0.
tsize_t MemRead(thandle_t h, tdata_t buf, tsize_t n) {
  Mem* m = static_cast<Mem*>(h);
  const tsize_t k = std::min<tsize_t>(n, static_cast<tsize_t>(m->data.size()) - static_cast<tsize_t>(m->pos));
  if (k > 0) std::memcpy(buf, m->data.data() + m->pos, static_cast<std::size_t>(k));
  m->pos += static_cast<toff_t>(std::max<tsize_t>(k, 0));
  return std::max<tsize_t>(k, 0);
}
// Grows the buffer only when the write passes its end, so libtiff can seek back and patch header
// offsets without cutting the file short.
tsize_t MemWrite(thandle_t h, tdata_t buf, tsize_t n) {
  Mem* m = static_cast<Mem*>(h);
  if (m->pos + static_cast<toff_t>(n) > m->data.size()) m->data.resize(m->pos + static_cast<toff_t>(n));
  std::memcpy(m->data.data() + m->pos, buf, static_cast<std::size_t>(n));
  m->pos += static_cast<toff_t>(n);
  return n;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  Mem* m = static_cast<Mem*>(h);
  if (whence == SEEK_SET) m->pos = off;
  if (whence == SEEK_CUR) m->pos += off;
  if (whence == SEEK_END) m->pos = m->data.size() + off;
  return m->pos;
}
// The buffer belongs to the caller's Mem, so nothing is released here and the data outlives
// TIFFClose.
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<Mem*>(h)->data.size(); }
// Returning 0 tells libtiff that mapping is not available, so it reads through MemRead and
// MemUnmap has nothing to undo.
int MemMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void MemUnmap(thandle_t, tdata_t, toff_t) {}

std::vector<std::uint8_t> LibtiffWrite(const TBitmap& img, bool g4) {
  Mem m;
  m.data.reserve(8 << 20);
  TIFF* t = TIFFClientOpen("mem", "w", &m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
  const int w = img.Width(), h = img.Height();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  // The whole image forms a single strip.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Sized for RGB; the bilevel branch uses only the first (w + 7) / 8 bytes, 310 for the
  // 2480-pixel page.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
  if (g4) {
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    for (int y = 0; y < h; ++y) {
      // TIFFWriteScanline takes a non-const buffer, so the row is copied rather than passed from
      // the const image.
      std::memcpy(row.data(), img.ScanLine(y), static_cast<std::size_t>((w + 7) / 8));
      TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0);
    }
  } else {
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The predictor tag belongs to the LZW codec, so it can be set only after the compression tag.
    // Value 2 is horizontal differencing.
    TIFFSetField(t, TIFFTAG_PREDICTOR, 2);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* s = img.ScanLine(y);
      // The bitmap stores blue first and TIFF's RGB wants red first, so the outer bytes swap.
      for (int x = 0; x < w; ++x) {
        row[3 * x] = s[3 * x + 2];
        row[3 * x + 1] = s[3 * x + 1];
        row[3 * x + 2] = s[3 * x];
      }
      TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0);
    }
  }
  // Closing flushes the pending strip and the directory into m.data, so the result must be taken
  // after it.
  TIFFClose(t);
  return m.data;
}

void LibtiffRead(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& out) {
  Mem m;
  // The copy of the file is part of each timed decode.
  m.data = file;
  TIFF* t = TIFFClientOpen("mem", "r", &m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
  std::uint32_t h = 0;
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  const tsize_t line = TIFFScanlineSize(t);
  // The caller reuses out, so after the first pass this no longer allocates.
  out.resize(static_cast<std::size_t>(line) * h);
  // Rows go in ascending order, as a compressed strip is decoded from its start.
  for (std::uint32_t y = 0; y < h; ++y)
    TIFFReadScanline(t, out.data() + static_cast<std::size_t>(line) * y, y, 0);
  TIFFClose(t);
}

void BM_SnapvaneLZWEncode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(OursWrite(RGBImage(), tcLZW).data());
}
void BM_LibtiffLZWEncode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LibtiffWrite(RGBImage(), false).data());
}
// The file is encoded before the loop and so is not timed. The comparison after the loop checks
// the last decoded picture; LZW is lossless, so it must equal the source exactly.
void BM_SnapvaneLZWDecode(benchmark::State& state) {
  const auto file = OursWrite(RGBImage(), tcLZW);
  TBitmap out;
  for (auto _ : state) OursRead(file, out);
  if (!(out == RGBImage())) state.SkipWithError("decode mismatch");
}
void BM_LibtiffLZWDecode(benchmark::State& state) {
  const auto file = LibtiffWrite(RGBImage(), false);
  std::vector<std::uint8_t> out;
  for (auto _ : state) LibtiffRead(file, out);
}
void BM_SnapvaneG4Encode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(OursWrite(Page(), tcG4Fax).data());
}
void BM_LibtiffG4Encode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LibtiffWrite(Page(), true).data());
}
// Same scheme as the LZW decode: untimed encoding, timed reads, then an exact comparison with the
// page.
void BM_SnapvaneG4Decode(benchmark::State& state) {
  const auto file = OursWrite(Page(), tcG4Fax);
  TBitmap out;
  for (auto _ : state) OursRead(file, out);
  if (!(out == Page())) state.SkipWithError("decode mismatch");
}
void BM_LibtiffG4Decode(benchmark::State& state) {
  const auto file = LibtiffWrite(Page(), true);
  std::vector<std::uint8_t> out;
  for (auto _ : state) LibtiffRead(file, out);
}
// Without UseRealTime the library chooses the iteration counts by CPU time.
BENCHMARK(BM_SnapvaneLZWEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffLZWEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapvaneLZWDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffLZWDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapvaneG4Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffG4Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapvaneG4Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffG4Decode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
