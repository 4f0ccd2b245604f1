// SPDX-License-Identifier: GPL-3.0-or-later
// PNG writer over libpng 1.6.
//
// Three kinds of file, chosen by the colour depth of the parameters:
// SamplesPerPixel other than 1 writes 8-bit RGB; SamplesPerPixel 1 with
// BitsPerSample 1 writes 1-bit greyscale (a 1-bit image as it is, a
// two-colour image with its darker colour black, anything else dithered);
// SamplesPerPixel 1 otherwise writes an 8-bit palette of 256 entries made
// by the colour quantizer. pHYs, bKGD, filter, zlib level and Adam7
// interlacing come from the PNG_ fields.
#pragma once

#include <stdexcept>

#include "formats/ioparams.h"

namespace snapvane {

// The error a failed PNG write raises (its text is "Error on creating PNG").
class EInvalidGraphic : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes bitmap (1-bit or 24-bit) as one PNG at the stream's position.
// A short write sets Aborting (the rows stop, the closing chunks are not
// written). Any libpng error throws EInvalidGraphic after libpng has been
// left and its structures destroyed.
void WritePNGStream(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress);

}  // namespace snapvane
