// SPDX-License-Identifier: GPL-3.0-or-later
// GIF files: one image out of a GIF87a/GIF89a file, and single-image GIF
// files written with a global colour table and a graphic control extension.
// The raster coding goes through the parameters' LZW hooks (giflzw.h).
#pragma once

#include <string>

#include "formats/formatmodule.h"
#include "formats/ioparams.h"

namespace snapvane {

// Reads image GIF_ImageIndex at the stream's position; the result is the
// number of images in the file. Failures set Aborting.
int ReadGIFStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                  TProgressRec& progress);
int ReadGIFFile(const std::string& fileName, TBitmap& bitmap, TIOParams& params, TProgressRec& progress);

// Writes a 1-bit or 24-bit image as a complete GIF file at the stream's
// position (BitsPerSample 1 black and white, 2..8: 2^BitsPerSample colours).
void WriteGIFStream(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress);
// The file variant replaces the file only once it is completely written.
void WriteGIFFile(const std::string& fileName, const TBitmap& bitmap, TIOParams& params,
                  TProgressRec& progress);

// Number of images in a GIF file; 0 when it is not a GIF or on any error.
int CountGIFImages(const std::string& fileName);

// The GIF format module.
extern const TFormatModule kGIFFormat;

}  // namespace snapvane
