// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG reader: ReadJPEGStream must fail cleanly (Aborting, no crash, no
// hang) on anything, with every scale and in parameters-only mode.
#include <cstddef>
#include <cstdint>

#include "formats/jpeg.h"
#include "formats/limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace snapvane;
  // Small pixel limit so the fuzzer explores the decoder, not allocations.
  SetMaxImagePixels(1u << 22);
  // The last byte picks the scale and the DCT method.
  const std::uint8_t knob = size ? data[size - 1] : 0;
  {
    TBufferStream s(data, size);
    TBitmap image;
    TIOParams params;
    params.JPEG_Scale = static_cast<TJPEGScale>(knob % 5);
    params.JPEG_DCTMethod = static_cast<TJPEGDCTMethod>((knob / 5) % 3);
    params.Width = 64;
    params.Height = 48;
    TProgressRec progress;
    ReadJPEGStream(s, image, params, false, progress);
    if (!image.Empty()) {
      volatile std::uint8_t sink = image.ScanLine(image.Height() - 1)[0];
      (void)sink;
    }
  }
  {
    TBufferStream s(data, size);
    TBitmap image;
    TIOParams params;
    TProgressRec progress;
    ReadJPEGStream(s, image, params, true, progress);
  }
  return 0;
}
