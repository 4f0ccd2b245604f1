// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG files through libjpeg (libjpeg-turbo, 6b API, version 62).
//
// A thin layer: it maps the parameters record onto the library's settings,
// moves rows between the library and the 24-bit image (the library's
// blue-green-red extended colour space, so most rows go straight in and
// out), converts CMYK / YCCK, keeps the file's COM and APPn markers in
// JPEG_MarkerList, and turns every library failure into Aborting. Nothing
// throws out of it; a fatal library error leaves the library at once (a
// non-local jump back into this layer) and the codec is always destroyed.
#pragma once

#include <cstdint>

#include "formats/formatmodule.h"
#include "formats/ioparams.h"

namespace snapvane {

// True when the stream, from its position, starts with FF D8 FF. The
// stream is left where it was.
bool IsJPEGStream(TStream& stream);

// Reads one JPEG at the stream's position. Fills Width, Height (the scaled
// output size), DpiX/DpiY, BitsPerSample 8, SamplesPerPixel 3, no palette,
// JPEG_ColorSpace, JPEG_Progressive and JPEG_MarkerList (file order, a
// leading APP0 left out). JPEG_Scale 0 picks the scale whose output is
// nearest to the Width x Height already in params. A damaged file sets
// Aborting and keeps the rows decoded so far; a file that simply ends early
// is completed by the library (grey rows) without an error. Afterwards the
// stream is positioned just after the data the decoder used.
void ReadJPEGStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                    TProgressRec& progress);

// Writes bitmap (24-bit, or 1-bit expanded to 24-bit) as one baseline or
// progressive JPEG: JPEG_ColorSpace, JPEG_Quality, JPEG_DCTMethod,
// JPEG_OptimalHuffman, JPEG_Smooth, JPEG_Progressive, DpiX/DpiY (dots per
// inch, low 16 bits), then every entry of JPEG_MarkerList in order. A short
// write sets Aborting.
void WriteJPEGStream(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress);

// Scale denominator (1, 2, 4 or 8) whose output (width div d) x (height
// div d) is nearest to wantedPixels; the smaller denominator wins a tie;
// wantedPixels 0 gives 1.
int JPEGAutoScaleDenominator(int imageWidth, int imageHeight, std::int64_t wantedPixels);

// The layer's CMYK conversions, one row of width pixels. CMYK bytes are
// cyan, magenta, yellow, black in the library's inverted sense (255 = no
// ink): red = cyan x black div 255 etc.; writing, black = max(r, g, b)
// (1 when that is 0) and cyan = red x 255 div black etc.
void JPEGCMYKToBGR(const std::uint8_t* cmyk, std::uint8_t* bgr, int width);
void JPEGBGRToCMYK(const std::uint8_t* bgr, std::uint8_t* cmyk, int width);

// Most progressive scans a file may have before the reader gives up: each
// scan re-walks the whole coefficient buffer, so a crafted file of tiny
// scans would otherwise take minutes.
constexpr int kMaxJPEGScans = 1000;

// The JPEG format module.
extern const TFormatModule kJPEGFormat;

}  // namespace snapvane
