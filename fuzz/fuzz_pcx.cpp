// SPDX-License-Identifier: GPL-3.0-or-later
// PCX reader: any input fails cleanly or decodes within the pixel limit.
#include <cstddef>
#include <cstdint>

#include "formats/limits.h"
#include "formats/pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace snapvane;
  SetMaxImagePixels(1u << 18);
  TBufferStream stream(data, size);
  TIOParams params;
  params.SetDefaultParams();
  TProgressRec progress;
  TBitmap image;
  ReadPCXStream(stream, image, params, false, progress, static_cast<std::int64_t>(size));
  return 0;
}
