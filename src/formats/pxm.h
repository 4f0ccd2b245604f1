// SPDX-License-Identifier: GPL-3.0-or-later
// Portable bitmap, greymap and pixmap files (PBM, PGM, PPM: "P1" to "P6").
#pragma once

#include <string>

#include "formats/codecio.h"
#include "formats/formatmodule.h"
#include "formats/ioparams.h"

namespace snapvane {

// Splits a PBM/PGM/PPM header into tokens: runs of letters and digits;
// every other byte separates them. A "#" starts a comment, delivered as "#"
// and the trimmed rest of its line. The byte that ends a token is consumed
// (so binary data starts right after the header's last separator). At the
// end of the data the token is empty.
class TPXMTokenizer {
 public:
  explicit TPXMTokenizer(TStreamReader& in) : m_in(in) {}
  std::string Next();

 private:
  TStreamReader& m_in;
};

// Value of a token of decimal digits; -1 for anything else (or a number
// beyond 32 bits).
int PXMNumber(const std::string& token);

// Content test: a "P1".."P6" magic (after any comments) followed by a
// positive width and height. Leaves the stream where it was.
bool IsPXMStream(TStream& stream);

// Reads one PBM/PGM/PPM image (text or binary) from the stream's position.
void ReadPXMStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress);

// Writes "P4" (1-bit image, or BitsPerSample 1 with SamplesPerPixel 1),
// "P5" (BitsPerSample 8, SamplesPerPixel 1) or "P6", with PXM_Comments as
// comment lines in the header.
void WritePXMStream(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress);

// The portable pixmap format module.
extern const TFormatModule kPXMFormat;

}  // namespace snapvane
