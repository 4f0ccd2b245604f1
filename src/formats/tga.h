// SPDX-License-Identifier: GPL-3.0-or-later
// Truevision TGA files: image types 1 (colour-mapped), 2 (true colour), 3
// (grey or black and white) and their run-length forms 9, 10, 11, with the
// 2.0 extension area and footer.
#pragma once

#include "formats/formatmodule.h"
#include "formats/ioparams.h"

namespace snapvane {

// Content test: an 18-byte header with a known image type and pixel depth,
// and not the start of a PGM/PPM file. Leaves the stream where it was.
bool IsTGAStream(TStream& stream);

// Reads one TGA from the stream's position (the footer is looked for at the
// stream's end, the extension area at that position + its offset).
void ReadTGAStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress);

// Writes a 1-bit or 24-bit image as one TGA of 1, 4, 8 or 24 bits per pixel
// (depth from BitsPerSample / SamplesPerPixel), rows top-down, followed by
// the extension area and the footer. Other pixel formats write nothing.
void WriteTGAStream(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress);

// Day counts of the parameters record (days since 1899-12-30, the fraction
// being the time of day) to and from calendar fields; exposed for tests.
struct TDateTimeFields {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};
TDateTimeFields DecodeDateTime(double date);
// False when the fields are not a valid date and time.
bool EncodeDateTime(const TDateTimeFields& fields, double& date);

// The Targa format module.
extern const TFormatModule kTGAFormat;

}  // namespace snapvane
