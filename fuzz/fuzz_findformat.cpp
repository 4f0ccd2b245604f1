// SPDX-License-Identifier: GPL-3.0-or-later
// Content detection on arbitrary bytes: must never crash, read outside the
// data or move the stream.
#include <cstdint>
#include <cstdlib>

#include "formats/imageio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace snapvane;
  TBufferStream stream(data, size);
  const TIOFileType type = FindStreamFormat(stream);
  if (stream.Position() != 0 || type < 0 || type > ftPXM) std::abort();
  // The same from inside the data: detection works from the position.
  if (size > 1) {
    stream.SetPosition(1);
    FindStreamFormat(stream);
    if (stream.Position() != 1) std::abort();
  }
  return 0;
}
