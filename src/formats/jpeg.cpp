// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/jpeg.h"

#include "formats/codecio.h"

namespace snapvane {

// Recognises JPEG data and describes the reader and writer to the program in one format record.
// IsJPEG serves detection through a signature probe, while IsJPEGStream is the test ReadJPEGStream
// repeats before it decodes. Reads go through ReadJPEGModule, which drops the unused context;
// writes go straight to WriteJPEGStream.
bool IsJPEGStream(TStream& stream) {
  const std::int64_t pos = stream.Position();
  std::uint8_t b[3] = {};
  const std::size_t n = stream.Read(b, 3);
  // Rewinds even after a short read, because the decoder must start at the same FF D8.
  stream.SetPosition(pos);
  return n == 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

// --- Format module ---------------------------------------------------------------

namespace {

bool IsJPEG(TStream& stream) {
  const TSignatureProbe p(stream);
  return (p.Have >= 3 && p.Bytes[0] == 0xFF && p.Bytes[1] == 0xD8 && p.Bytes[2] == 0xFF) ||
         (p.StreamSize > 12 && p.Starts("JFIF\0", 5));
}

const char* JPEGVariant(const TIOParams& params) {
  // Indexed by JPEG_ColorSpace, so the order must follow that enumeration; the nullptr entry and a
  // value past jcYCbCrK both give no text.
  static const char* const kNames[] = {nullptr, " Gray level", " YCbCr", " CMYK", " YCbCrK"};
  return params.JPEG_ColorSpace <= jcYCbCrK ? kNames[params.JPEG_ColorSpace] : nullptr;
}

void ReadJPEGModule(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                    TProgressRec& progress, const TReadContext& context) {
  (void)context;
  ReadJPEGStream(stream, bitmap, params, paramsOnly, progress);
}

}  // namespace

const TFormatModule kJPEGFormat{
    .FileType = ftJPEG,
    .FormatName = "JPEG Bitmap",
    .Extensions = "JPG;JPEG;JPE",
    .LoadExtensions = ".jpg;.jpeg;.jpe",
    .SaveExtensions = ".jpg;.jpeg",
    .IsFormat = IsJPEG,
    .Detect = TDetectStage::dsSignature,
    .Read = ReadJPEGModule,
    .Write = WriteJPEGStream,
    .DescribeVariant = JPEGVariant,
    .CarriesIPTC = true,
    .BlockHeader = TBlockHeader::bhOptional,
    .BlockSignature = "JFIF",
    .ResolutionFromStream = true,
    .SaveDialogRank = 1,
    .SavePage = 4,
    .SavePageExtensions = ".jpg;.jpeg",
};

}  // namespace snapvane
