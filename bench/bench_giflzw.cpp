// SPDX-License-Identifier: GPL-3.0-or-later
// GIF LZW coding of a 1920 x 1080 8-bit index buffer of screenshot-like
// content: our DecodeGIFRaster / EncodeGIFRaster against giflib (linked into
// this benchmark only) on the same indices. giflib works on whole GIF files
// in memory; its header and table add a few hundred bytes, nothing more.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstring>
#include <vector>

#include "formats/giflzw.h"
#include "formats/stream.h"

namespace {

using namespace snapvane;
// All four benchmarks work on one index buffer, built once and then shared. The encoders turn it
// into bytes in memory, and each decoder reads what its own library's encoder produced before the
// timed loop. giflib reaches memory through the WriteMem and ReadMem callbacks, which find their
// buffer in UserData. After timing, the decoders compare their last output with the source
// indices.
constexpr int kW = 1920, kH = 1080;

std::vector<std::uint8_t> ScreenshotIndices() {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(kW) * kH, 7);
  for (int i = 0; i < 14; ++i) {  // windows with title bars
    // The remainders keep each window inside the picture: x0 is at most 1419, so the right edge
    // stays within 1920. For i = 5 the corner is (315, 235). Later windows cover earlier ones.
    const int x0 = (i * 347) % (kW - 500), y0 = (i * 191) % (kH - 360);
    for (int y = y0; y < y0 + 360; ++y)
      for (int x = x0; x < x0 + 500; ++x)
        px[static_cast<std::size_t>(y) * kW + x] =
            static_cast<std::uint8_t>(y < y0 + 24 ? 200 + i : 20 + i * 9);
  }
  // Steps vary from 5 to 11 pixels, which breaks up the long runs. Row 2 starts at x = 3, where
  // the value is 41, and goes on at x = 13.
  for (int y = 0; y < kH; y += 2)  // text-like speckles
    for (int x = (y * 7) % 11; x < kW; x += 5 + (x + y) % 7)
      px[static_cast<std::size_t>(y) * kW + x] = static_cast<std::uint8_t>((x * 13 + y) % 256);
  return px;
}

const std::vector<std::uint8_t>& Indices() {
  static const std::vector<std::uint8_t> px = ScreenshotIndices();
  return px;
}

struct MemOut {
  std::vector<std::uint8_t> bytes;
};
// giflib takes a return value other than n as a failed write.
int WriteMem(GifFileType* gif, const GifByteType* data, int n) {
  auto* m = static_cast<MemOut*>(gif->UserData);
  m->bytes.insert(m->bytes.end(), data, data + n);
  return n;
}
struct MemIn {
  const std::vector<std::uint8_t>* bytes;
  std::size_t pos = 0;
};
// Hands out at most what is left, so a read past the end comes back short, or as 0, instead of
// overrunning the buffer.
int ReadMem(GifFileType* gif, GifByteType* data, int n) {
  auto* m = static_cast<MemIn*>(gif->UserData);
  const int k =
      static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), m->bytes->size() - m->pos));
  std::memcpy(data, m->bytes->data() + m->pos, static_cast<std::size_t>(k));
  m->pos += static_cast<std::size_t>(k);
  return k;
}

std::vector<std::uint8_t> GiflibEncode(const std::vector<std::uint8_t>& px) {
  MemOut out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, WriteMem, &err);
  GifColorType colours[256] = {};
  ColorMapObject* map = GifMakeMapObject(256, colours);
  EGifPutScreenDesc(gif, kW, kH, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, kW, kH, false, nullptr);
  std::vector<GifPixelType> line(kW);
  for (int y = 0; y < kH; ++y) {
    // EGifPutLine takes a writable line and may mask its pixels, so it gets a copy and the shared
    // indices stay untouched.
    std::memcpy(line.data(), px.data() + static_cast<std::size_t>(y) * kW, kW);
    EGifPutLine(gif, line.data(), kW);
  }
  // Closing writes the end of the file, so out.bytes is complete only after this call.
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out.bytes;
}

// px must already hold kW * kH bytes: rows are stored at fixed offsets and the size in the file is
// not consulted.
void GiflibDecode(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& px) {
  MemIn in{&file};
  int err = 0;
  GifFileType* gif = DGifOpen(&in, ReadMem, &err);
  GifRecordType type;
  while (DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
    if (type == IMAGE_DESC_RECORD_TYPE) {
      DGifGetImageDesc(gif);
      for (int y = 0; y < kH; ++y) DGifGetLine(gif, px.data() + static_cast<std::size_t>(y) * kW, kW);
    } else if (type == EXTENSION_RECORD_TYPE) {
      // The sub-blocks must be read until ext is null, or the next record would be looked for in
      // the middle of this one.
      int code;
      GifByteType* ext;
      DGifGetExtension(gif, &code, &ext);
      while (ext) DGifGetExtensionNext(gif, &ext);
    }
  }
  DGifCloseFile(gif, &err);
}

void BM_SnapvaneEncode(benchmark::State& state) {
  const auto& px = Indices();
  for (auto _ : state) {
    TMemoryStream s;
    s.Bytes().reserve(1 << 20);
    EncodeGIFRaster(s, kH, kW, false, px.data(), 8);
    benchmark::DoNotOptimize(s.Bytes().data());
  }
}
BENCHMARK(BM_SnapvaneEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GiflibEncode(benchmark::State& state) {
  const auto& px = Indices();
  for (auto _ : state) benchmark::DoNotOptimize(GiflibEncode(px).data());
}
BENCHMARK(BM_GiflibEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SnapvaneDecode(benchmark::State& state) {
  const auto& px = Indices();
  TMemoryStream enc;
  EncodeGIFRaster(enc, kH, kW, false, px.data(), 8);
  std::vector<std::uint8_t> out(px.size());
  for (auto _ : state) {
    // Decoding uses up the stream, so each iteration opens a new one on the encoded bytes.
    TMemoryStream s(enc.Bytes());
    DecodeGIFRaster(s, kH, kW, false, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  // out starts as zeros and the background index is 7, so a decoder that wrote nothing would be
  // caught here too.
  if (out != px) state.SkipWithError("decode mismatch");
}
BENCHMARK(BM_SnapvaneDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GiflibDecode(benchmark::State& state) {
  const auto& px = Indices();
  const auto file = GiflibEncode(px);
  std::vector<std::uint8_t> out(px.size());
  for (auto _ : state) {
    GiflibDecode(file, out);
    benchmark::DoNotOptimize(out.data());
  }
  if (out != px) state.SkipWithError("decode mismatch");
}
BENCHMARK(BM_GiflibDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
