// SPDX-License-Identifier: GPL-3.0-or-later
// BMP reader (and the RLE4 / RLE8 decoder under it): any input must fail
// cleanly or decode within the image.
#include <cstddef>
#include <cstdint>

#include "formats/bmp.h"
#include "formats/limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace snapvane;
  // Small pixel limit so the fuzzer explores headers, not allocations.
  SetMaxImagePixels(1u << 20);
  for (int pass = 0; pass < 2; ++pass) {
    TBufferStream stream(data, size);
    TBitmap bitmap;
    TIOParams params;
    TProgressRec progress;
    // Once with the data size as hint (a file read), once without (a stream).
    ReadBMPStream(stream, bitmap, pass == 0 ? static_cast<std::int64_t>(size) : 0, false, progress, params);
    if (!bitmap.Empty()) {
      volatile std::uint8_t sink = bitmap.ScanLine(bitmap.Height() - 1)[bitmap.RowLength() - 1];
      (void)sink;
    }
  }
  TBufferStream stream(data, size);
  TBitmap bitmap;
  TIOParams params;
  TProgressRec progress;
  ReadBMPStream(stream, bitmap, 0, true, progress, params);
  return 0;
}
