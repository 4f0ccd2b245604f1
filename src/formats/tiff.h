// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF files: one page of a TIFF 6.0 file (either byte order, strips or
// tiles) read into a 1-bit or 24-bit image, and single-strip little-endian
// files written. LZW goes through the parameters' hooks (tifflzw.h); the
// CCITT codecs live in tiffccitt.h, PackBits in packbits.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/formatmodule.h"
#include "formats/ioparams.h"
#include "formats/packbits.h"

namespace snapvane {

// Reads page TIFF_ImageIndex; the result is the number of pages (IFDs).
// A page index beyond the chain reads nothing and is not a failure.
int ReadTIFFStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress);

// Writes the image as a complete single-page file at the stream's position.
void WriteTIFFStream(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress);
// The file variant replaces the file only once it is completely written.
void WriteTIFFFile(const std::string& fileName, const TBitmap& bitmap, TIOParams& params,
                   TProgressRec& progress);

// Number of pages of a TIFF file; 0 when it cannot be read.
int CountTIFFPages(const std::string& fileName);

// The TIFF format module.
extern const TFormatModule kTIFFFormat;

}  // namespace snapvane
