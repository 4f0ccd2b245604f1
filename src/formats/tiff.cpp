// SPDX-License-Identifier: GPL-3.0-or-later
// The TIFF format module: its record, content test and page count. The
// directory code is in tiffifd, the reader in tiffread (rows in tiffrows),
// the writer in tiffwrite.
#include "formats/tiff.h"

#include "formats/codecio.h"

namespace snapvane {

// Connects the TIFF reader and writer to the program's format table and counts the pages of a
// file. Counting runs the normal reader in parameters-only mode with page index -1, so the
// directory chain is walked without loading an image, and any exception gives 0. The module record
// at the end ties together the content test, the reading adapter, the writer and the compression
// names.
int CountTIFFPages(const std::string& fileName) {
  try {
    TFileStream s(fileName, TFileMode::fmOpenRead);
    TIOParams p;
    p.TIFF_ImageIndex = -1;  // walk only
    TProgressRec progress;
    TBitmap none;
    return ReadTIFFStream(s, none, p, true, progress);
  } catch (...) {
    return 0;
  }
}

// --- Format module ---------------------------------------------------------------

namespace {

bool IsTIFF(TStream& stream) {
  const TSignatureProbe p(stream);
  // The two-letter marks give the byte order, II for little-endian and MM for big-endian. Nothing
  // after them is checked, so other data starting with these letters also passes.
  return (p.StreamSize > 12 && p.Starts("TIFF\0", 5)) ||
         (p.StreamSize > 8 && (p.Starts("II", 2) || p.Starts("MM", 2)));
}

const char* TIFFVariant(const TIOParams& params) {
  static const char* const kNames[] = {" Uncompressed",   " Huffman",     " Group 3 Fax",
                                       " Group 3 Fax 2D", " Group 4 Fax", " LZW",
                                       " Jpeg v.5",       " Jpeg",        " PackBits RLE"};
  // The value is used directly as an index, so the names must stay in the order of the compression
  // constants, with tcPackBits last. Larger values give a null pointer.
  return params.TIFF_Compression <= tcPackBits ? kNames[params.TIFF_Compression] : nullptr;
}

void ReadTIFFModule(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                    TProgressRec& progress, const TReadContext& context) {
  (void)context;
  ReadTIFFStream(stream, bitmap, params, paramsOnly, progress);
}

}  // namespace

const TFormatModule kTIFFFormat{
    .FileType = ftTIFF,
    .FormatName = "TIFF Bitmap",
    .Extensions = "TIF;TIFF",
    .LoadExtensions = ".tif;.tiff",
    .SaveExtensions = ".tif;.tiff",
    .IsFormat = IsTIFF,
    .Detect = TDetectStage::dsSignature,
    .Read = ReadTIFFModule,
    .Write = WriteTIFFStream,
    .DescribeVariant = TIFFVariant,
    .BlockHeader = TBlockHeader::bhRequired,
    .BlockSignature = "TIFF",
    .ResolutionFromStream = true,
    .SaveDialogRank = 3,
    .SavePage = 8,
    .SavePageExtensions = ".tif",
};

}  // namespace snapvane
