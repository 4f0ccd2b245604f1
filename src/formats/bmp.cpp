// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/bmp.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "formats/codecio.h"
#include "formats/rle.h"
#include "imaging/palette.h"

namespace snapvane {

namespace {

constexpr TRGB kBlackRGB = MakeRGB(0, 0, 0);
constexpr TRGB kWhiteRGB = MakeRGB(255, 255, 255);

// Colour of a palette index; an index beyond the colour table (a damaged
// file) reads as black rather than outside the table.
inline TRGB PaletteColor(const std::vector<TRGB>& map, unsigned index) {
  return index < map.size() ? map[index] : kBlackRGB;
}

inline void PutPixel(std::uint8_t* p, TRGB c) {
  p[0] = c.b;
  p[1] = c.g;
  p[2] = c.r;
}

int DpiFromPixelsPerMetre(std::int32_t ppm, int fallback) {
  const int dpi = RoundToInt(ppm / 100.0 * 2.54);
  return dpi == 0 ? fallback : dpi;
}

// Writes decoded RLE indices into the 24-bit image through the colour table.
class TBitmapRLESink : public TBMPRLESink {
 public:
  TBitmapRLESink(TBitmap& bitmap, const std::vector<TRGB>& map, TProgressRec& progress)
      : m_bitmap(bitmap), m_map(map), m_progress(progress) {}
  void Pixels(int row, int x, const std::uint8_t* indices, int count) override {
    std::uint8_t* p = m_bitmap.ScanLine(m_bitmap.Height() - 1 - row) + 3 * static_cast<std::size_t>(x);
    for (int i = 0; i < count; ++i, p += 3) PutPixel(p, PaletteColor(m_map, indices[i]));
  }
  bool EndOfLine(int rowsDone) override {
    m_progress.Report(rowsDone);
    return !m_progress.IsAborting();
  }

 private:
  TBitmap& m_bitmap;
  const std::vector<TRGB>& m_map;
  TProgressRec& m_progress;
};

// One channel of a bit-field pixel as 8 bits: the field's bits moved to the
// top of the byte (the low bits stay 0, as in the 5-5-5 decoding), or cut
// to their top 8 bits when the field is wider.
class TBitField {
 public:
  explicit TBitField(std::uint32_t mask) : m_mask(mask) {
    if (!mask) return;
    m_shift = std::countr_zero(mask);
    m_bits = std::popcount(mask >> m_shift);
  }
  std::uint8_t operator()(std::uint32_t pixel) const {
    if (!m_mask) return 0;
    const std::uint32_t v = (pixel & m_mask) >> m_shift;
    return static_cast<std::uint8_t>(m_bits >= 8 ? v >> (m_bits - 8) : v << (8 - m_bits));
  }

 private:
  std::uint32_t m_mask;
  int m_shift = 0, m_bits = 0;
};

void DepthToParams(int bits, TIOParams& params) {
  switch (bits) {
    case 1:
      params.BitsPerSample = 1, params.SamplesPerPixel = 1;
      break;
    case 4:
      params.BitsPerSample = 4, params.SamplesPerPixel = 1;
      break;
    case 8:
      params.BitsPerSample = 8, params.SamplesPerPixel = 1;
      break;
    case 16:
      params.BitsPerSample = 5, params.SamplesPerPixel = 3;
      break;
    case 24:
    case 32:
      params.BitsPerSample = 8, params.SamplesPerPixel = 3;
      break;
    default:
      break;  // unknown depth: the fields keep their values
  }
}

// What the headers and the colour table say.
struct TBMPInfo {
  std::int64_t width = 0, height = 0;
  int bits = 0;
  std::uint32_t compression = 0, imageSize = 0;
  std::uint32_t masks[3] = {0, 0, 0};  // red, green, blue bit fields
  std::vector<TRGB> map;
};

// The 12-byte header of OS/2 1.x files and its 3-byte colour table.
void ReadCoreHeader(TStream& stream, TBMPInfo& info, TIOParams& params) {
  std::uint8_t core[12] = {};
  stream.Read(core, sizeof core);
  params.BMP_Version = bmpOS2v1;
  info.width = GetU16LE(core + 4);
  info.height = GetU16LE(core + 6);
  info.bits = GetU16LE(core + 10);
  params.DpiX = DefaultDpiX;
  params.DpiY = DefaultDpiY;
  if (info.bits > 8) return;
  const int n = 1 << info.bits;
  std::vector<std::uint8_t> table(static_cast<std::size_t>(n) * 3, 0);
  const std::size_t got = stream.Read(table.data(), table.size());
  info.map.resize(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < info.map.size() && 3 * i + 2 < got; ++i)
    info.map[i] = TRGB{table[3 * i], table[3 * i + 1], table[3 * i + 2]};
}

// The larger headers (Windows and OS/2 2.x), the bit-field masks and the
// 4-byte colour table.
void ReadInfoHeader(TStream& stream, std::uint32_t headerSize, TBMPInfo& info, TIOParams& params) {
  std::uint8_t h[64] = {};
  stream.Read(h, std::min<std::uint32_t>(headerSize, 64));
  if (headerSize > 64) stream.Seek(static_cast<std::int64_t>(headerSize) - 64, TSeekOrigin::soCurrent);
  params.BMP_Version = headerSize == 64 ? bmpOS2v2 : headerSize == 40 ? bmpWin3 : bmpWin1;
  info.width = static_cast<std::int32_t>(GetU32LE(h + 4));
  info.height = static_cast<std::int32_t>(GetU32LE(h + 8));
  info.bits = GetU16LE(h + 14);
  info.compression = GetU32LE(h + 16);
  info.imageSize = GetU32LE(h + 20);
  params.DpiX = DpiFromPixelsPerMetre(static_cast<std::int32_t>(GetU32LE(h + 24)), DefaultDpiX);
  params.DpiY = DpiFromPixelsPerMetre(static_cast<std::int32_t>(GetU32LE(h + 28)), DefaultDpiY);
  std::uint32_t colorsUsed = GetU32LE(h + 32);
  // The three bit-field masks of a 40-byte header sit between the header
  // and the colour table; larger headers hold them inside.
  if (info.compression == 3 && headerSize == 40) {
    std::uint8_t m[12] = {};
    stream.Read(m, sizeof m);
    for (int i = 0; i < 3; ++i) info.masks[i] = GetU32LE(m + 4 * i);
  } else if (info.compression == 3 && headerSize >= 52) {
    for (int i = 0; i < 3; ++i) info.masks[i] = GetU32LE(h + 40 + 4 * i);
  }
  if (colorsUsed == 0 && info.bits <= 8) colorsUsed = 1u << info.bits;
  if (colorsUsed == 0) return;
  // At most 256 entries are kept; a larger declared table is skipped.
  const std::uint32_t n = std::min<std::uint32_t>(colorsUsed, 256);
  std::vector<std::uint8_t> table(static_cast<std::size_t>(n) * 4, 0);
  const std::size_t got = stream.Read(table.data(), table.size());
  info.map.resize(n);
  for (std::size_t i = 0; i < info.map.size() && 4 * i + 2 < got; ++i)
    info.map[i] = TRGB{table[4 * i], table[4 * i + 1], table[4 * i + 2]};
  if (colorsUsed > n) stream.Seek(4 * static_cast<std::int64_t>(colorsUsed - n), TSeekOrigin::soCurrent);
}

// Converts one stored row of uncompressed or bit-field data.
class TBMPRowConverter {
 public:
  // oneBitInColour: 1-bit rows become 24-bit pixels of their two colours.
  TBMPRowConverter(const TBMPInfo& info, const std::vector<TRGB>& colors, bool oneBitInColour)
      : m_bits(info.bits),
        m_colors(colors),
        m_oneBitInColour(oneBitInColour),
        // Bit-field files (5-6-5 and others) are decoded through their
        // masks; without masks 16-bit data is 5-5-5 and 32-bit data blue,
        // green, red.
        m_useFields(info.compression == 3 && (info.masks[0] | info.masks[1] | info.masks[2]) != 0),
        m_red(info.masks[0]),
        m_green(info.masks[1]),
        m_blue(info.masks[2]) {}

  void Convert(const std::uint8_t* s, std::size_t rowLen, std::uint8_t* d, int w, std::size_t dstLen) const {
    switch (m_bits) {
      case 1:
        if (m_oneBitInColour) {
          for (int x = 0; x < w; ++x, d += 3)
            PutPixel(d, PaletteColor(m_colors, (s[x >> 3] >> (7 - (x & 7))) & 1));
          break;
        }
        std::memcpy(d, s, std::min(rowLen, dstLen));
        break;
      case 4:
        for (int x = 0; x < w; ++x, d += 3) {
          const std::uint8_t b = s[x >> 1];
          PutPixel(d, PaletteColor(m_colors, (x & 1) ? (b & 15) : (b >> 4)));
        }
        break;
      case 8:
        for (int x = 0; x < w; ++x, d += 3) PutPixel(d, PaletteColor(m_colors, s[x]));
        break;
      case 16:
        if (m_useFields) {
          for (int x = 0; x < w; ++x, d += 3, s += 2) Fields(GetU16LE(s), d);
          break;
        }
        for (int x = 0; x < w; ++x, d += 3, s += 2) {
          const unsigned v = GetU16LE(s);
          d[2] = static_cast<std::uint8_t>((v & 0x7C00) >> 7);
          d[1] = static_cast<std::uint8_t>((v & 0x3E0) >> 2);
          d[0] = static_cast<std::uint8_t>((v & 0x1F) << 3);
        }
        break;
      case 24:
        std::memcpy(d, s, static_cast<std::size_t>(w) * 3);
        break;
      case 32:
        if (m_useFields) {
          for (int x = 0; x < w; ++x, d += 3, s += 4) Fields(GetU32LE(s), d);
          break;
        }
        for (int x = 0; x < w; ++x, d += 3, s += 4) std::memcpy(d, s, 3);
        break;
      default:
        break;
    }
  }

 private:
  void Fields(std::uint32_t v, std::uint8_t* d) const {
    d[2] = m_red(v), d[1] = m_green(v), d[0] = m_blue(v);
  }

  int m_bits;
  const std::vector<TRGB>& m_colors;
  bool m_oneBitInColour;
  bool m_useFields;
  TBitField m_red, m_green, m_blue;
};

// Uncompressed and bit-field rows, bottom-up unless topDown. A short read
// ends the image; the rows read stand.
void ReadPlainRows(TStream& stream, TBitmap& bitmap, const TBMPInfo& info, bool topDown,
                   const std::vector<TRGB>& colors, TProgressRec& progress) {
  const int w = bitmap.Width(), hgt = bitmap.Height();
  const TBMPRowConverter converter(info, colors,
                                   info.bits == 1 && bitmap.PixelFormat() == TPixelFormat::pf24bit);
  const std::size_t rowLen = static_cast<std::size_t>((info.width * info.bits + 31) / 32 * 4);
  std::vector<std::uint8_t> row(rowLen);
  for (int i = 0; i < hgt; ++i) {
    progress.Report(i);
    if (progress.IsAborting()) break;
    if (stream.Read(row.data(), rowLen) != rowLen) break;
    converter.Convert(row.data(), rowLen, bitmap.ScanLine(topDown ? i : hgt - 1 - i), w,
                      static_cast<std::size_t>(bitmap.RowLength()));
  }
}

// The pixels after the headers: run-length data, plain rows, or (for
// depths and compressions without a decoding) a blank image.
void ReadBMPPixels(TStream& stream, TBitmap& bitmap, const TBMPInfo& info, bool topDown,
                   std::int64_t compressedLength, TIOParams& params, TProgressRec& progress) {
  const int bits = info.bits;
  const std::uint32_t compression = info.compression;
  const bool rle8 = bits == 8 && compression == 1;
  const bool rle4 = bits == 4 && compression == 2;
  if (topDown && (rle8 || rle4)) {
    progress.Abort(TIOError::ieInvalid, "BMP: run-length data cannot be stored top-down");
    return;
  }
  const int w = static_cast<int>(info.width), hgt = static_cast<int>(info.height);
  // A 1-bit file is a 1-bit image when its two colours are black and white
  // (in either order); any other two colours are kept through 24 bits.
  const std::vector<TRGB>& map = params.ColorMap;
  const bool blackWhite = map.size() < 2 || (map[0] == kBlackRGB && map[1] == kWhiteRGB) ||
                          (map[0] == kWhiteRGB && map[1] == kBlackRGB);
  const bool oneBit = bits == 1 && blackWhite;
  bitmap.SetSize(1, 1);
  bitmap.SetPixelFormat(oneBit ? TPixelFormat::pf1bit : TPixelFormat::pf24bit);
  bitmap.SetSize(w, hgt);
  DepthToParams(bits, params);
  const std::vector<TRGB>& colors = params.ColorMap;
  if (w == 0 || hgt == 0) return;
  progress.Begin(hgt);

  if (rle8 || rle4) {
    std::vector<std::uint8_t> block;
    ReadCappedBlock(stream, compressedLength, block);
    TBitmapRLESink sink(bitmap, colors, progress);
    DecodeBMPRLE(block.data(), block.size(), w, hgt, rle8 ? TBMPRLEKind::RLE8 : TBMPRLEKind::RLE4, sink);
    return;
  }
  const bool plain = compression == 0 || compression == 3;
  const bool decodable = (bits == 1 || bits == 4 || bits == 8)      ? compression == 0
                         : (bits == 16 || bits == 24 || bits == 32) ? plain
                                                                    : false;
  if (!decodable) return;
  ReadPlainRows(stream, bitmap, info, topDown, colors, progress);
  // A 1-bit file whose palette is white, black stores white as 0: invert so
  // that a set bit is white.
  if (oneBit && params.ColorMapCount == 2 && colors[0] == kWhiteRGB && colors[1] == kBlackRGB) {
    std::uint8_t* p = bitmap.Bits();
    for (std::size_t i = 0, n = bitmap.ByteSize(); i < n; ++i) p[i] = static_cast<std::uint8_t>(~p[i]);
  }
}

void ReadBMP(TStream& stream, TBitmap& bitmap, std::int64_t sizeHint, bool paramsOnly, TProgressRec& progress,
             TIOParams& params) {
  const std::int64_t start = stream.Position();
  std::uint8_t fh[14] = {};
  stream.Read(fh, sizeof fh);
  const std::uint32_t fileSize = GetU32LE(fh + 2);
  const std::uint32_t dataOffset = GetU32LE(fh + 10);
  if (sizeHint < 1 && fileSize != 0) sizeHint = fileSize;
  if (fh[0] != 'B' || fh[1] != 'M') {
    progress.Abort(TIOError::ieNotThisFormat, "BMP");
    return;
  }
  const std::int64_t headerPos = stream.Position();
  std::uint32_t headerSize = 0;
  stream.ReadU32LE(headerSize);
  stream.SetPosition(headerPos);
  params.FreeColorMap();

  TBMPInfo info;
  if (headerSize == 12)
    ReadCoreHeader(stream, info, params);
  else
    ReadInfoHeader(stream, headerSize, info, params);
  if (!info.map.empty()) params.SetColorMap(info.map);
  params.BMP_Compression = (info.compression == 1 || info.compression == 2) ? bmpRLE : bmpUncompressed;
  if (dataOffset != 0) stream.SetPosition(start + dataOffset);
  const std::int64_t compressedLength =
      sizeHint > 0 ? sizeHint - (stream.Position() - start) : info.imageSize;

  // A negative height marks rows stored top-down.
  const bool topDown = info.height < 0;
  if (topDown) info.height = -info.height;
  params.Width = static_cast<std::int32_t>(std::min<std::int64_t>(info.width, INT32_MAX));
  params.Height = static_cast<std::int32_t>(std::min<std::int64_t>(info.height, INT32_MAX));
  if (paramsOnly) {
    DepthToParams(info.bits, params);
    return;
  }
  if (!CheckImageSize(info.width, info.height, progress)) return;
  ReadBMPPixels(stream, bitmap, info, topDown, compressedLength, params, progress);
}

}  // namespace

void ReadBMPStream(TStream& stream, TBitmap& bitmap, std::int64_t sizeHint, bool paramsOnly,
                   TProgressRec& progress, TIOParams& params) {
  try {
    ReadBMP(stream, bitmap, sizeHint, paramsOnly, progress, params);
  } catch (const std::bad_alloc&) {  // the image or a buffer
    progress.Abort(TIOError::ieOutOfMemory);
  } catch (const std::exception& e) {
    progress.Abort(TIOError::ieMessage, std::string("BMP: ") + e.what());
  }
}

// --- Format module ---------------------------------------------------------------

namespace {

bool IsBMP(TStream& stream) {
  const TSignatureProbe p(stream);
  return p.StreamSize > 14 && p.Starts("BM", 2);
}

const char* BMPVariant(const TIOParams& params) {
  static const char* const kNames[] = {" ver.1", " ver.3", " OS/2 v.1", " OS/2 v.2"};
  return params.BMP_Version <= bmpOS2v2 ? kNames[params.BMP_Version] : nullptr;
}

// The context's size hint is the file size for files, 0 for streams.
void ReadBMPModule(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress, const TReadContext& context) {
  ReadBMPStream(stream, bitmap, context.SizeHint, paramsOnly, progress, params);
}

}  // namespace

const TFormatModule kBMPFormat{
    .FileType = ftBMP,
    .FormatName = "Windows Bitmap",
    .Extensions = "BMP;DIB;RLE",
    .LoadExtensions = ".bmp;.dib;.rle",
    .SaveExtensions = ".bmp",
    .IsFormat = IsBMP,
    .Detect = TDetectStage::dsSignature,
    .Read = ReadBMPModule,
    .Write = WriteBMPStream,
    .DescribeVariant = BMPVariant,
    .SaveDialogRank = 6,
    .SaveDialogExtraLines = "OS/2 Bitmap (BMP)|*.bmp",
    .SavePage = 32,
    .SavePageExtensions = ".bmp",
};

}  // namespace snapvane
