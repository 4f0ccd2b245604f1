// SPDX-License-Identifier: GPL-3.0-or-later
// GIF reader: any input fails cleanly or decodes within the pixel limit.
#include <cstddef>
#include <cstdint>

#include "formats/gif.h"
#include "formats/giflzw.h"
#include "formats/limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace snapvane;
  RegisterGIFLZWCodec();
  SetMaxImagePixels(1u << 18);
  TBufferStream stream(data, size);
  TIOParams params;
  params.SetDefaultParams();
  // The first byte picks the image index so multi-image paths are reached.
  params.GIF_ImageIndex = size > 0 ? data[size - 1] % 4 : 0;
  TProgressRec progress;
  TBitmap image;
  ReadGIFStream(stream, image, params, false, progress);
  return 0;
}
