// PCX files: 128-byte header and run-length coded scan lines. Reads 1-bit,
// 4-bit, 8-bit (with the 256-colour trailer), 4 planes of 1 bit and three
// 8-bit planes; writes black and white, 16 colours, 256 colours and true
// colour.
#pragma once

#include <cstdint>
#include <string>

#include "formats/formatmodule.h"
#include "formats/ioparams.h"

namespace snapvane {

// dataSize: the number of PCX bytes from the stream's position to the end
// of the PCX data (the 256-colour palette sits at its very end).
void ReadPCXStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress, std::int64_t dataSize);
void ReadPCXFile(const std::string& fileName, TBitmap& bitmap, TIOParams& params, TProgressRec& progress);

// Writes a 1-bit or 24-bit image; the layout comes from BitsPerSample x
// SamplesPerPixel (1, 4, 8 or 24). Other depths are refused (Aborting).
void WritePCXStream(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress);
// The file variant replaces the file only once it is completely written.
void WritePCXFile(const std::string& fileName, const TBitmap& bitmap, TIOParams& params,
                  TProgressRec& progress);

// Run-length codes count values taken stride bytes apart from source +
// offset into destination (room for 2 * count + 1 bytes); runs of at most
// 63; an odd count gets one 0 byte more. The result is the bytes produced.
int EncodePCXLine(std::uint8_t* destination, const std::uint8_t* source, int count, int stride, int offset);

// Decodes lines from one running position in the data, raw or run-length,
// carrying a run that crosses the end of a line over to the next line. The
// end of the data ends decoding: Next() then reports false.
class TPCXLineDecoder {
 public:
  TPCXLineDecoder(const std::uint8_t* data, std::size_t size, bool runLength)
      : m_data(data), m_size(size), m_rle(runLength) {}
  // Fills line with count bytes; false when the data ended before it was
  // complete (the rest of the line is then 0).
  bool Next(std::uint8_t* line, int count);

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
  bool m_rle;
  int m_pending = 0;
  std::uint8_t m_pendingValue = 0;
};

// The PCX format module.
extern const TFormatModule kPCXFormat;

}  // namespace snapvane
