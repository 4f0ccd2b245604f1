// SPDX-License-Identifier: GPL-3.0-or-later
// PNG reader over libpng 1.6.
//
// Every colour type and bit depth becomes a 24-bit image (blue, green,
// red), except one-bit files (greyscale or palette), whose bits are read
// unchanged into a 1-bit image. Alpha and transparency are composited on
// the file's bKGD colour, or on PNG_Background when the file has none.
// Nothing throws out of the reader: a libpng error sets Aborting (with its
// message as the reason) and leaves libpng by its jump buffer; the
// structures are always destroyed and the rows read so far stay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/formatmodule.h"
#include "formats/ioparams.h"

namespace snapvane {

// Reads 8 bytes, compares them with the PNG signature and moves the
// stream back by 8 bytes.
bool IsPNGStream(TStream& stream);

// Reads one PNG at the stream's position. Fills Width, Height,
// BitsPerSample (the file's bit depth, 16 stays 16), SamplesPerPixel
// (greyscale 1, RGB 3, palette 1, grey + alpha 2, RGB + alpha 4), DpiX/DpiY
// from pHYs (DefaultDpiX/Y without one), ColorMap from PLTE,
// PNG_Interlaced and PNG_Background (from bKGD, scaled to 8 bits). The
// stream is left just after the data libpng used.
void ReadPNGStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress);

// libpng's own limits, set on every read: the widest and highest image it
// accepts and the largest ancillary chunk it will hold in memory. Our pixel
// limit (formats/limits.h) applies on top of them.
constexpr std::uint32_t kPNGMaxWidth = 1000000;
constexpr std::uint32_t kPNGMaxHeight = 1000000;
constexpr std::size_t kPNGMaxChunkBytes = 8u << 20;
// Largest single block libpng may allocate while reading: a chunk at the
// limit, or the row buffers of the widest 16-bit RGBA image.
constexpr std::size_t kPNGMaxAllocation = 32u << 20;

// The PNG format module (reader here, writer in pngwrite).
extern const TFormatModule kPNGFormat;

}  // namespace snapvane
