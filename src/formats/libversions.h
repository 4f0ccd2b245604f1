// SPDX-License-Identifier: GPL-3.0-or-later
// Versions of the codec libraries the file layer is linked with, as the
// libraries report them at run time (the about box lists them).
#pragma once

#include <string>

namespace snapvane {

std::string JpegLibraryVersion();  // libjpeg-turbo
std::string PngLibraryVersion();   // libpng
std::string ZlibLibraryVersion();  // zlib

}  // namespace snapvane
