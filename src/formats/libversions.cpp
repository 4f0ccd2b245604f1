// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/libversions.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>

#include <jpeglib.h>

namespace snapvane {

// Returns each codec library's version as text: libjpeg's is fixed at compile time from header
// macros, the other two come from calls into the linked library.
#define SNAPVANE_TEXT2(x) #x
// The extra level expands the argument before quoting it.
#define SNAPVANE_TEXT(x) SNAPVANE_TEXT2(x)

std::string JpegLibraryVersion() {
#ifdef LIBJPEG_TURBO_VERSION
  return SNAPVANE_TEXT(LIBJPEG_TURBO_VERSION);
#else
  // 62 gives "6b".
  return std::to_string(JPEG_LIB_VERSION / 10) +
         std::string(1, static_cast<char>('a' + JPEG_LIB_VERSION % 10 - 1));
#endif
}

std::string PngLibraryVersion() { return png_get_libpng_ver(nullptr); }

std::string ZlibLibraryVersion() { return zlibVersion(); }

}  // namespace snapvane
