// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/lzwcodecs.h"

#include "formats/giflzw.h"
#include "formats/tifflzw.h"

namespace snapvane {

// Delegates to one registration call per codec, GIF first, then TIFF.
void InstallLZWCodecs() {
  RegisterGIFLZWCodec();
  RegisterTIFFLZWCodec();
}

}  // namespace snapvane
