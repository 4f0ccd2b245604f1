// SPDX-License-Identifier: GPL-3.0-or-later
// Variable-width LZW coding of GIF raster data. Reached through the codec
// hook fields of the parameters record (GIF_LZWDecoder / GIF_LZWEncoder),
// never called by name by the GIF reader and writer.
#pragma once

#include <cstdint>

#include "formats/stream.h"

namespace snapvane {

// Decodes the image data at the stream's position (minimum code size byte,
// sub-blocks, terminator) into data, width x height indices, rows top to
// bottom (in the interlaced order when interlaced). Success leaves the
// stream after the terminator; failure restores the entry position.
// Streams that keep sending codes after the table is full without a clear
// code are decoded (no new entries until the next clear code).
void DecodeGIFRaster(TStream& stream, int height, int width, bool interlaced, std::uint8_t* data);

// Encodes width x height indices (values below 2^bitsPerPixel) as image
// data: minimum code size byte, sub-blocks of at most 254 bytes, terminator.
void EncodeGIFRaster(TStream& stream, int height, int width, bool interlaced, const std::uint8_t* data,
                     int bitsPerPixel);

// Puts both routines into the process-wide default slots.
void RegisterGIFLZWCodec();

}  // namespace snapvane
