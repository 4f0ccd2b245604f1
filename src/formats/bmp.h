// SPDX-License-Identifier: GPL-3.0-or-later
// Windows and OS/2 bitmap files (.bmp, .dib, .rle).
//
// The reader takes the OS/2 12-byte header, the Windows 40-byte header and
// every larger one (64-byte OS/2 2.x, 108-byte v4, 124-byte v5), at 1, 4, 8,
// 16, 24 and 32 bits, uncompressed or RLE4 / RLE8. The writer produces 1, 4,
// 8 or 24 bits with a 40-, 64- or 12-byte header, optionally run-length
// coded; palettes come from the colour quantizer.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/formatmodule.h"
#include "formats/ioparams.h"

namespace snapvane {

// Reads one BMP from the stream's position. sizeHint is the number of bytes
// that belong to it from there (0 when unknown: the file header's size is
// used). With paramsOnly the parameters are filled and no pixels decoded.
// Refuses (Aborting) data that is not a BMP and images beyond the pixel
// limit, before allocating.
void ReadBMPStream(TStream& stream, TBitmap& bitmap, std::int64_t sizeHint, bool paramsOnly,
                   TProgressRec& progress, TIOParams& params);

// Writes bitmap (1-bit or 24-bit) as one BMP at the stream's position, in
// the depth that params asks for. A short write sets Aborting and leaves
// the header sizes zero.
void WriteBMPStream(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress);

// Writes a 24-bit BMP (Windows 40-byte header, no compression) whose rows
// arrive in bands, in any order, from a source that never holds the whole
// picture (a screen grab passed straight on to a file). The bytes are
// those WriteBMPStream writes for the same pixels and params asking for
// 24 bits in that header; only the resolution is taken from params.
class TBMP24BandWriter {
 public:
  // The stream's position is where the file starts.
  TBMP24BandWriter(TStream& stream, int width, int height, const TIOParams& params);
  // The headers, with the final sizes. False on a short write.
  bool WriteHeaders();
  // Rows y0 .. y0 + rows - 1 of the picture, the band's rows 0 .. rows - 1
  // (24-bit, at least that many rows, the picture's width). False on a
  // short write, or rows outside the picture.
  bool WriteBand(int y0, int rows, const TBitmap& band);
  // Leaves the stream after the file's last byte.
  void Finish();

 private:
  TStream& m_stream;
  std::int64_t m_start;
  int m_width, m_height;
  std::size_t m_rowLength;
  int m_dpiX, m_dpiY;
  std::vector<TStream::TPiece> m_pieces;
};

// --- Helpers shared with the other palette writers (TGA, PXM) ----------------

// The black-and-white form of an image for a 1-bit file: a 1-bit image as
// it is (palette black, white); a 24-bit image of exactly two colours as
// 1-bit with those colours, the darker at index 0; any other 24-bit image
// through the ordered dither (palette black, white).
struct TOneBitImage {
  TBitmap image;
  TRGB palette[2];
};
TOneBitImage MakeOneBitImage(const TBitmap& image);

// A 24-bit form of image: the image itself when it is 24-bit, else a
// converted copy kept in storage.
const TBitmap& As24Bit(const TBitmap& image, TBitmap& storage);

// The BMP format module.
extern const TFormatModule kBMPFormat;

}  // namespace snapvane
