// SPDX-License-Identifier: GPL-3.0-or-later
// Icon and cursor content tests and readers: any input must fail cleanly or
// decode within the image. The first byte chooses the image index.
#include <cstddef>
#include <cstdint>

#include "formats/ico.h"
#include "formats/limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace snapvane;
  SetMaxImagePixels(1u << 20);
  const int index = size > 0 ? data[0] % 4 : 0;
  for (int cursor = 0; cursor < 2; ++cursor) {
    TBufferStream stream(data, size);
    (void)(cursor ? IsCURStream(stream) : IsICOStream(stream));
    TBitmap bitmap;
    TIOParams params;
    TProgressRec progress;
    params.ICO_ImageIndex = params.CUR_ImageIndex = index;
    if (cursor) {
      ReadCURStream(stream, bitmap, params, false, progress);
    } else {
      params.ICO_Background = MakeRGB(0, 0, 0);
      ReadICOStream(stream, bitmap, params, false, progress);
    }
    if (!bitmap.Empty()) {
      volatile std::uint8_t sink = bitmap.ScanLine(bitmap.Height() - 1)[bitmap.RowLength() - 1];
      (void)sink;
    }
  }
  return 0;
}
