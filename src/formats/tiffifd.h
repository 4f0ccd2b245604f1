// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF image file directories: the tag, field type, compression and
// photometric numbers by name, a page's directory read from either byte
// order, and the little-endian directory the writer builds.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "formats/codecio.h"
#include "formats/stream.h"

namespace snapvane {

// The tags Snapvane reads or writes.
enum TTIFFTag : std::uint16_t {
  kTagImageWidth = 256,
  kTagImageLength = 257,
  kTagBitsPerSample = 258,
  kTagCompression = 259,
  kTagPhotometric = 262,
  kTagFillOrder = 266,
  kTagDocumentName = 269,
  kTagImageDescription = 270,
  kTagStripOffsets = 273,
  kTagSamplesPerPixel = 277,
  kTagRowsPerStrip = 278,
  kTagStripByteCounts = 279,
  kTagXResolution = 282,
  kTagYResolution = 283,
  kTagPlanarConfig = 284,
  kTagPageName = 285,
  kTagXPosition = 286,
  kTagYPosition = 287,
  kTagT4Options = 292,
  kTagResolutionUnit = 296,
  kTagPageNumber = 297,
  kTagSoftware = 305,
  kTagPredictor = 317,
  kTagColorMap = 320,
  kTagTileWidth = 322,
  kTagTileLength = 323,
  kTagTileOffsets = 324,
  kTagTileByteCounts = 325,
};

enum TTIFFFieldType : std::uint16_t {
  kFieldASCII = 2,
  kFieldSHORT = 3,
  kFieldLONG = 4,
  kFieldRATIONAL = 5,
};

// Values of the Compression tag.
enum : int {
  kCompressNone = 1,
  kCompressCCITT1D = 2,
  kCompressGroup3 = 3,
  kCompressGroup4 = 4,
  kCompressLZW = 5,
  kCompressOldJPEG = 6,
  kCompressJPEG = 7,
  kCompressPackBits = 32773,
};

// Values of the PhotometricInterpretation tag.
enum : int {
  kPhotoWhiteIsZero = 0,
  kPhotoBlackIsZero = 1,
  kPhotoRGB = 2,
  kPhotoPalette = 3,
  kPhotoSeparated = 5,
  kPhotoCIELab = 8,
};

// Values of other tags.
enum : int {
  kPlanarChunky = 1,
  kPlanarSeparate = 2,
  kPredictorNone = 1,
  kPredictorHorizontal = 2,
  kFillMSBFirst = 1,
  kUnitInch = 2,
  kUnitCentimetre = 3,
};

// The 8 bytes at the start of a file.
struct TTIFFHeader {
  bool BigEndian = false;
  std::uint32_t FirstIFD = 0;
};

// Reads the header at the stream's position; false when it is not one.
bool ReadTIFFHeader(TStream& stream, TTIFFHeader& header);

// One entry as it stands in the directory: the value field holds the
// values themselves when they fit in 4 bytes, else their offset.
struct TIFDEntry {
  std::uint16_t Type = 0;
  std::uint32_t Count = 0;
  std::uint8_t Value[4] = {};
};

// A page's directory and the values of its tags, read in the file's byte
// order from the stream (offsets count from the file's start).
class TIFD {
 public:
  TIFD(TStream& stream, std::int64_t start, bool bigEndian)
      : m_stream(stream), m_start(start), m_big(bigEndian) {}

  bool BigEndian() const { return m_big; }
  bool Has(TTIFFTag tag) const { return m_entries.count(tag) != 0; }
  // The first of a repeated tag wins.
  void Add(std::uint16_t tag, const TIFDEntry& entry) { m_entries.emplace(tag, entry); }

  // The tag's first number, or def when it is missing or has no values.
  std::uint32_t Number(TTIFFTag tag, std::uint32_t def);
  // SHORT values as 16 bits, anything else as 32 bits; empty when missing.
  std::vector<std::uint32_t> Numbers(TTIFFTag tag);
  // Numerator over denominator (a zero denominator counts as 1); 0 when missing.
  double Rational(TTIFFTag tag);
  // The text up to its first zero; empty when missing.
  std::string Text(TTIFFTag tag);

  std::uint16_t U16(const std::uint8_t* p) const;
  std::uint32_t U32(const std::uint8_t* p) const;

 private:
  // The entry's value bytes; empty when they lie outside the stream.
  std::vector<std::uint8_t> Bytes(const TIFDEntry& entry);

  TStream& m_stream;
  std::int64_t m_start;
  bool m_big;
  std::map<std::uint16_t, TIFDEntry> m_entries;
};

// Walks the chain of directories from the header and reads the entries of
// page `index` into page. The result is the number of pages met; found
// tells whether page `index` was among them. An offset met before (a loop)
// or lying outside the file ends the chain.
int ReadTIFFChain(TStream& stream, std::int64_t start, const TTIFFHeader& header, int index, TIFD& page,
                  bool& found);

// Builds one little-endian directory while the page's data is written:
// values longer than 4 bytes are written where the stream stands and the
// entry keeps their offset. Offsets count from `start`.
class TIFDWriter {
 public:
  TIFDWriter(TStreamWriter& out, std::int64_t start) : m_out(out), m_start(start) {}

  std::uint32_t Here() const { return static_cast<std::uint32_t>(m_out.Stream().Position() - m_start); }
  void Put(const void* data, std::size_t count) { m_out.Write(data, count); }

  void Entry(TTIFFTag tag, TTIFFFieldType type, std::uint32_t count, const std::vector<std::uint8_t>& bytes);
  void Short(TTIFFTag tag, const std::vector<int>& values);
  void Long(TTIFFTag tag, std::uint32_t value);
  void Rational(TTIFFTag tag, std::uint32_t numerator, std::uint32_t denominator);
  void Text(TTIFFTag tag, const std::string& text);
  // Changes the value field of the index-th entry.
  void Patch(int index, std::uint32_t value);
  int Count() const { return m_count; }

  // Writes the directory (on an even offset) and its zero next-offset.
  // The result is the directory's offset.
  std::uint32_t WriteDirectory();
  // Writes the header at `start`, pointing at the directory, and returns
  // to where the stream stood.
  void WriteHeader(std::uint32_t ifdOffset);

 private:
  TStreamWriter& m_out;
  std::int64_t m_start;
  std::vector<std::uint8_t> m_entries;
  int m_count = 0;
};

}  // namespace snapvane
