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

}  // namespace snapvane
