// SPDX-License-Identifier: GPL-3.0-or-later
// Run-length codes of BMP (RLE8, RLE4) and TGA, on raw bytes without the
// file around them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/codecio.h"

namespace snapvane {

// --- BMP RLE8 / RLE4 -----------------------------------------------------------

enum class TBMPRLEKind : std::uint8_t { RLE8, RLE4 };

// Receives what the decoder produces. Rows count from the bottom row of the
// image (row 0); every call is already clipped to the row and the image.
class TBMPRLESink {
 public:
  virtual ~TBMPRLESink() = default;
  // Palette indices for the pixels [x, x + count) of row.
  virtual void Pixels(int row, int x, const std::uint8_t* indices, int count) = 0;
  // After an end-of-line code, with the rows finished so far; false stops.
  virtual bool EndOfLine(int rowsDone) = 0;
};

// Decodes one compressed block of a width x height image. Runs and literal
// stretches that pass the right edge are cut at it (the pixels beyond are
// dropped, never wrapped into the next row); a delta that leaves the image
// ends the decoding. Stops at the end-of-bitmap code, after the top row or
// when the block is used up. Every step consumes at least two bytes, so the
// work is bounded by the block size.
void DecodeBMPRLE(const std::uint8_t* data, std::size_t size, int width, int height, TBMPRLEKind kind,
                  TBMPRLESink& sink);

// Appends the RLE8 code of one row of indices (one per byte), ending with
// the end-of-line pair (0, 0).
void EncodeBMPRLE8Row(const std::uint8_t* indices, int width, std::vector<std::uint8_t>& out);
// The same for RLE4 (indices 0..15, one per byte).
void EncodeBMPRLE4Row(const std::uint8_t* indices, int width, std::vector<std::uint8_t>& out);

// --- TGA ---------------------------------------------------------------------

// Appends the run-length code of count pixels of bytesPerPixel bytes each:
// runs of 2 to 128 equal pixels as (count - 1) | 128 and the pixel, other
// pixels in raw packets of up to 128 as (count - 1) and the pixels.
void EncodeTGARLERow(const std::uint8_t* pixels, int count, int bytesPerPixel,
                     std::vector<std::uint8_t>& out);

// Decodes TGA packets row after row. A packet that crosses the end of a row
// carries its remaining pixels into the next row, as TGA writers that pack
// across rows expect; nothing is ever written past the row given.
class TTGARLEDecoder {
 public:
  explicit TTGARLEDecoder(int bytesPerPixel) : m_bpp(bytesPerPixel) {}
  // Fills count pixels of row (count x bytesPerPixel bytes); the result is
  // the number of pixels filled, less than count when the data ends.
  int DecodeRow(TStreamReader& in, std::uint8_t* row, int count);

 private:
  int m_bpp;
  int m_left = 0;  // pixels left in the current packet
  bool m_run = false;
  std::uint8_t m_value[4] = {0, 0, 0, 0};
};

}  // namespace snapvane
