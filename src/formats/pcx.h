// SPDX-License-Identifier: GPL-3.0-or-later
// PCX files: 128-byte header and run-length coded scan lines. Reads 1-bit,
// 4-bit, 8-bit (with the 256-colour trailer), 4 planes of 1 bit and three
// 8-bit planes; writes black and white, 16 colours, 256 colours and true
// colour.
#pragma once

#include <cstdint>
#include <string>

#include "formats/formatmodule.h"
#include "formats/ioparams.h"
#include "formats/pcxrle.h"

namespace snapvane {

// dataSize: the number of PCX bytes from the stream's position to the end
// of the PCX data (the 256-colour palette sits at its very end).
void ReadPCXStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress, std::int64_t dataSize);
void ReadPCXFile(const std::string& fileName, TBitmap& bitmap, TIOParams& params, TProgressRec& progress);

// Writes a 1-bit or 24-bit image; the layout comes from BitsPerSample x
// SamplesPerPixel (1, 4, 8 or 24). Other depths are refused (Aborting).
void WritePCXStream(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress);
// The file variant replaces the file only once it is completely written.
void WritePCXFile(const std::string& fileName, const TBitmap& bitmap, TIOParams& params,
                  TProgressRec& progress);

// The PCX format module.
extern const TFormatModule kPCXFormat;

}  // namespace snapvane
