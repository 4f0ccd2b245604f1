// SPDX-License-Identifier: GPL-3.0-or-later
// A tiny stand-in codec for the file component's tests: "II*\0", 32-bit
// width and height, then width x 3 bytes per row (24-bit pixels). It lets
// dispatch, block headers and safe saving be tested without depending on a
// real format module. fakeWriteLimit makes the writer give up (Aborting)
// after that many bytes, as a full disk would.
#pragma once

#include <cstdint>
#include <cstring>

#include "formats/dispatch.h"
#include "formats/imageio.h"

namespace snapvane::test {

inline std::int64_t fakeWriteLimit = -1;  // -1: no limit
inline int fakeReads = 0;

inline void FakeWrite(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
  (void)params;
  const std::int64_t start = stream.Position();
  auto put = [&](const void* p, std::size_t n) {
    if (fakeWriteLimit >= 0 && stream.Position() - start + static_cast<std::int64_t>(n) > fakeWriteLimit) {
      progress.Abort("short write");
      return false;
    }
    if (!stream.WriteBuffer(p, n)) {
      progress.Abort("short write");
      return false;
    }
    return true;
  };
  if (!put("II*\0", 4)) return;
  const std::uint32_t wh[2] = {static_cast<std::uint32_t>(bitmap.Width()),
                               static_cast<std::uint32_t>(bitmap.Height())};
  if (!put(wh, sizeof wh)) return;
  progress.Begin(bitmap.Height());
  for (int y = 0; y < bitmap.Height(); ++y) {
    if (!put(bitmap.ScanLine(y), static_cast<std::size_t>(bitmap.Width()) * 3)) return;
    progress.Report(y + 1);
    if (progress.IsAborting()) return;
  }
}

inline void FakeRead(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                     TProgressRec& progress, const TReadContext&) {
  ++fakeReads;
  char magic[4];
  std::uint32_t wh[2];
  if (!stream.ReadBuffer(magic, 4) || std::memcmp(magic, "II*\0", 4) != 0)
    return progress.Abort("not a fake image");
  if (!stream.ReadBuffer(wh, sizeof wh)) return progress.Abort("truncated header");
  if (!CheckImageSize(wh[0], wh[1], progress)) return;
  params.Width = static_cast<int>(wh[0]);
  params.Height = static_cast<int>(wh[1]);
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 3;
  if (paramsOnly) return;
  bitmap = TBitmap(params.Width, params.Height, TPixelFormat::pf24bit);
  for (int y = 0; y < params.Height; ++y)
    if (!stream.ReadBuffer(bitmap.ScanLine(y), static_cast<std::size_t>(params.Width) * 3))
      return progress.Abort("truncated pixel data");
}

// Installs the fake codec for a type for the life of the object.
class FakeCodecScope {
 public:
  explicit FakeCodecScope(TIOFileType type) : m_type(type) {
    fakeWriteLimit = -1;
    OverrideBuiltinCodec(type, FakeRead, FakeWrite);
  }
  ~FakeCodecScope() {
    OverrideBuiltinCodec(m_type, nullptr, nullptr);
    fakeWriteLimit = -1;
  }

 private:
  TIOFileType m_type;
};

inline TBitmap Gradient(int w, int h) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, RGB(x * 7, y * 11, (x + y) * 3));
  return b;
}

}  // namespace snapvane::test
