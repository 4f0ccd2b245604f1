// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of a TIFF page: one strip or tile's bytes decoded row by row
// (uncompressed, CCITT, LZW, PackBits), horizontal differencing undone, and
// each row's samples converted into the 1-bit or 24-bit image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/ioparams.h"
#include "formats/tiffccitt.h"

namespace snapvane {

// Longest row the decoders accept (rows are checked before decoding).
constexpr std::int64_t kMaxTIFFRowBytes = 1 << 28;

// What the row decoders need of a page.
struct TTIFFVars {
  int width = 0, height = 0;
  int bits = 1, samples = 1;
  int compression = 1, photometric = 2, fillOrder = 1, planar = 1;
  int predictor = 1;
  bool t4TwoD = false;
  bool tessaravin = false;
  bool big = false;
  std::vector<TRGB> colorMap;
  TTIFFLZWDecoder lzw = nullptr;
};

// Decodes the rows of one strip or tile.
class TRowDecoder {
 public:
  TRowDecoder(const TTIFFVars& v, const std::vector<std::uint8_t>& data, int width);
  ~TRowDecoder();
  TRowDecoder(const TRowDecoder&) = delete;
  TRowDecoder& operator=(const TRowDecoder&) = delete;

  int RowBytes() const { return m_rowBytes; }
  // The next row's bytes, read only (LZW rows straight from the decoder's
  // buffer, without a copy), or null when the data cannot deliver it.
  const std::uint8_t* NextView();
  // The next row's bytes in a buffer of the decoder's own (16 bytes longer
  // than the row), or null when the data cannot deliver it.
  std::uint8_t* Next();

 private:
  const TTIFFVars& m_v;
  const std::vector<std::uint8_t>& m_data;
  int m_width;
  int m_rowBytes = 0;
  std::size_t m_pos = 0;
  std::vector<std::uint8_t> m_row;
  TCCITTDecoder m_ccitt;
  void* m_lzwState = nullptr;
};

// Converts one decoded row (count pixels) into the image row y at column x0.
// Sample layouts the reader does not know leave the row as it is.
void ConvertRow(const TTIFFVars& v, const std::uint8_t* src, int rowBytes, TBitmap& image, int y, int x0,
                int count);

// Horizontal differencing undone in place (LZW data with Predictor 2).
void UndoPredictor(const TTIFFVars& v, std::uint8_t* row, int width);
// The same for 8-bit RGB rows, from the decoded row s straight into the
// image row d (blue, green, red).
void UndoPredictorRGB8(const std::uint8_t* s, std::uint8_t* d, int width);

}  // namespace snapvane
