// SPDX-License-Identifier: GPL-3.0-or-later
// LZW coding of TIFF strips (compression 5): codes packed most significant
// bit first, clear code 256, end code 257, code width growing one code
// early. Incremental: one call per row, with an opaque state in between.
// Reached through the parameters' hooks (TIFF_LZWDecoder/TIFF_LZWEncoder).
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/stream.h"

namespace snapvane {

// First call (state null): data/dataLength are the strip's compressed bytes
// (never read beyond; bits past the end are the end of the data), count the
// bytes each call delivers. Later calls with data non-null give the next
// count bytes. data null frees the state. The result points to count bytes
// in the state's buffer (valid until the next call); null on corrupt data.
const std::uint8_t* DecodeTIFFLZWStrip(const std::uint8_t* data, std::size_t dataLength, int count,
                                       void*& state);

// Compresses count bytes into the stream, continuing the string matched by
// earlier calls; data null ends the strip (pending code, end code, flush)
// and frees the state.
void EncodeTIFFLZWStrip(const std::uint8_t* data, int count, TStream& stream, void*& state);

// Puts both routines into the process-wide default slots.
void RegisterTIFFLZWCodec();

}  // namespace snapvane
