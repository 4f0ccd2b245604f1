// SPDX-License-Identifier: GPL-3.0-or-later
// TGA content test and reader: any input must fail cleanly or decode within
// the image.
#include <cstddef>
#include <cstdint>

#include "formats/limits.h"
#include "formats/tga.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace snapvane;
  SetMaxImagePixels(1u << 20);
  TBufferStream stream(data, size);
  (void)IsTGAStream(stream);
  TBitmap bitmap;
  TIOParams params;
  TProgressRec progress;
  ReadTGAStream(stream, bitmap, params, false, progress);
  if (!bitmap.Empty()) {
    volatile std::uint8_t sink = bitmap.ScanLine(bitmap.Height() - 1)[bitmap.RowLength() - 1];
    (void)sink;
  }
  return 0;
}
