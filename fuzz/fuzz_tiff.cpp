// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF reader: any input fails cleanly or decodes within the pixel limit.
// The last byte picks the page so multi-page chains are walked too.
#include <cstddef>
#include <cstdint>

#include "formats/limits.h"
#include "formats/tiff.h"
#include "formats/tifflzw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace snapvane;
  RegisterTIFFLZWCodec();
  SetMaxImagePixels(1u << 18);
  TBufferStream stream(data, size);
  TIOParams params;
  params.SetDefaultParams();
  params.TIFF_ImageIndex = size > 0 ? data[size - 1] % 3 : 0;
  TProgressRec progress;
  TBitmap image;
  ReadTIFFStream(stream, image, params, false, progress);
  return 0;
}
