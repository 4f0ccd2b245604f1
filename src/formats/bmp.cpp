// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/bmp.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <string>

#include "formats/codecio.h"
#include "formats/rle.h"
#include "imaging/bw.h"
#include "imaging/imagepalette.h"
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

void WritePalette(TStreamWriter& out, const std::vector<TRGB>& map, bool core) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(map.size() * 4);
  for (const TRGB& c : map) {
    bytes.insert(bytes.end(), {c.b, c.g, c.r});
    if (!core) bytes.push_back(0);
  }
  out.Write(bytes);
}

// The file header and the info (or core) header, written once with zero
// sizes and again when the pixels are out.
struct TBMPHeaders {
  std::uint8_t file[14] = {'B', 'M'};
  std::uint8_t info[64] = {};
  std::size_t infoSize = 40;
  bool core = false;
  std::uint32_t compression = 0;

  TBMPHeaders(const TIOParams& params, int w, int h, int depth);
  void Write(TStreamWriter& out) const {
    out.Write(file, sizeof file);
    out.Write(info, infoSize);
  }
  void SetSizes(std::int64_t start, std::int64_t pixelStart, std::int64_t end, int depth);
};

TBMPHeaders::TBMPHeaders(const TIOParams& params, int w, int h, int depth)
    : infoSize(params.BMP_Version == bmpOS2v1   ? 12
               : params.BMP_Version == bmpOS2v2 ? 64
                                                : 40),
      core(params.BMP_Version == bmpOS2v1) {
  PutU32LE(info, static_cast<std::uint32_t>(infoSize));
  if (core) {
    PutU16LE(info + 4, static_cast<std::uint32_t>(w));
    PutU16LE(info + 6, static_cast<std::uint32_t>(h));
    PutU16LE(info + 8, 1);
    return;
  }
  if (params.BMP_Compression == bmpRLE && depth == 4) compression = 2;
  if (params.BMP_Compression == bmpRLE && depth == 8) compression = 1;
  PutU32LE(info + 4, static_cast<std::uint32_t>(w));
  PutU32LE(info + 8, static_cast<std::uint32_t>(h));
  PutU16LE(info + 12, 1);
  PutU32LE(info + 16, compression);
  PutU32LE(info + 24, static_cast<std::uint32_t>(RoundToInt(params.DpiX / 2.54 * 100)));
  PutU32LE(info + 28, static_cast<std::uint32_t>(RoundToInt(params.DpiY / 2.54 * 100)));
  PutU32LE(info + 32, depth <= 8 ? 1u << depth : 0u);
  PutU32LE(info + 36, 1u << depth);
}

void TBMPHeaders::SetSizes(std::int64_t start, std::int64_t pixelStart, std::int64_t end, int depth) {
  PutU32LE(file + 2, static_cast<std::uint32_t>(end - start));
  PutU32LE(file + 10, static_cast<std::uint32_t>(pixelStart - start));
  if (core) {
    PutU16LE(info + 10, static_cast<std::uint32_t>(depth));
  } else {
    PutU16LE(info + 14, static_cast<std::uint32_t>(depth));
    PutU32LE(info + 20, static_cast<std::uint32_t>(end - pixelStart));
  }
}

// 4- and 8-bit files: the quantized palette, then the indices, plain or
// run-length coded. The result is where the pixels start.
std::int64_t WriteIndexedPixels(TStreamWriter& out, const TBitmap& src, int depth, const TBMPHeaders& headers,
                                TIOParams& params, TProgressRec& progress) {
  const int w = src.Width(), h = src.Height();
  const int n = 1 << depth;
  std::vector<TRGB> map(static_cast<std::size_t>(n), kBlackRGB);
  const bool rle = headers.compression != 0;
  if (src.Empty()) {
    params.SetColorMap(map);
    WritePalette(out, map, headers.core);
    const std::int64_t pixelStart = out.Stream().Position();
    if (rle && !progress.IsAborting()) out.Write(std::vector<std::uint8_t>{0, 1});
    return pixelStart;
  }
  // The image's own colours when it has no more than the palette holds.
  const TImagePalette indexer(src, n, 0);
  const std::vector<TRGB24>& pal = indexer.Palette();
  for (std::size_t i = 0; i < map.size() && i < pal.size(); ++i) map[i] = TRGB{pal[i].b, pal[i].g, pal[i].r};
  params.SetColorMap(map);
  WritePalette(out, map, headers.core);
  const std::int64_t pixelStart = out.Stream().Position();
  const std::size_t rowLen = static_cast<std::size_t>((static_cast<std::int64_t>(w) * depth + 31) / 32 * 4);
  std::vector<std::uint8_t> idx(static_cast<std::size_t>(w)), row(rowLen), code;
  code.reserve(static_cast<std::size_t>(w) * 10);
  for (int i = 0; i < h; ++i) {
    progress.Report(i);
    if (progress.IsAborting()) break;
    const std::uint8_t* s = src.ScanLine(h - 1 - i);
    for (int x = 0; x < w; ++x, s += 3)
      idx[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(indexer.Lookup(s));
    if (rle) {
      code.clear();
      (depth == 8 ? EncodeBMPRLE8Row : EncodeBMPRLE4Row)(idx.data(), w, code);
      out.Write(code);
      continue;
    }
    std::fill(row.begin(), row.end(), 0);
    if (depth == 8) {
      std::copy(idx.begin(), idx.end(), row.begin());
    } else {
      for (int x = 0; x < w; ++x)
        row[static_cast<std::size_t>(x >> 1)] |= static_cast<std::uint8_t>(
            (x & 1) ? idx[static_cast<std::size_t>(x)] & 15 : idx[static_cast<std::size_t>(x)] << 4);
    }
    out.Write(row);
  }
  if (rle && !progress.IsAborting()) out.Write(std::vector<std::uint8_t>{0, 1});
  return pixelStart;
}

// 1-bit files: the image's two colours, then its rows.
std::int64_t WriteOneBitPixels(TStreamWriter& out, const TBitmap& bitmap, bool core, TIOParams& params,
                               TProgressRec& progress) {
  TOneBitImage one = MakeOneBitImage(bitmap);
  params.SetColorMap({one.palette[0], one.palette[1]});
  WritePalette(out, params.ColorMap, core);
  const std::int64_t pixelStart = out.Stream().Position();
  const int h = bitmap.Height();
  const std::size_t rowLen = static_cast<std::size_t>(one.image.RowLength());
  for (int i = 0; i < h; ++i) {
    progress.Report(i);
    if (progress.IsAborting()) break;
    out.Write(one.image.ScanLine(h - 1 - i), rowLen);
  }
  return pixelStart;
}

// 24-bit files: the buffer's rows have the file's length and padding, so
// they go out as they are, bottom row first, many rows to a system call.
void WriteTrueColourPixels(TStreamWriter& out, const TBitmap& src, TProgressRec& progress) {
  const int h = src.Height();
  const std::size_t rowLen = static_cast<std::size_t>(src.RowLength());
  constexpr int kRowsPerWrite = 1024;
  std::vector<TStream::TPiece> rows;
  rows.reserve(static_cast<std::size_t>(std::min(h, kRowsPerWrite)));
  for (int i = 0; i < h && !out.Failed();) {
    rows.clear();
    for (; i < h && static_cast<int>(rows.size()) < kRowsPerWrite; ++i) {
      progress.Report(i);
      if (progress.IsAborting()) break;
      rows.push_back({src.ScanLine(h - 1 - i), rowLen});
    }
    if (!rows.empty() && out.Stream().WritePieces(rows.data(), rows.size()) != rows.size() * rowLen)
      progress.Abort(TIOError::ieShortWrite);
    if (progress.IsAborting()) break;
  }
}

void WriteBMP(TStream& stream, const TBitmap& source, TIOParams& params, TProgressRec& progress) {
  TBitmap converted;
  const TBitmap& bitmap = source.PixelFormat() == TPixelFormat::pf1bit ? source : As24Bit(source, converted);
  const std::int64_t start = stream.Position();
  TStreamWriter out(stream, progress);
  const int depth = params.BitsPerSample == 1     ? 1
                    : params.BitsPerSample == 4   ? 4
                    : params.SamplesPerPixel == 1 ? 8
                                                  : 24;
  const int w = bitmap.Width(), h = bitmap.Height();
  if (params.BMP_Version == bmpOS2v1 && (w > 65535 || h > 65535)) {
    progress.Abort(TIOError::ieTooLargeForFormat, "an OS/2 1.x bitmap header (at most 65535 pixels a side)");
    return;
  }
  TBMPHeaders headers(params, w, h, depth);
  headers.Write(out);
  std::int64_t pixelStart = stream.Position();
  progress.Begin(h);
  if (depth == 4 || depth == 8)
    pixelStart = WriteIndexedPixels(out, As24Bit(bitmap, converted), depth, headers, params, progress);
  else if (depth == 1)
    pixelStart = WriteOneBitPixels(out, bitmap, headers.core, params, progress);
  else
    WriteTrueColourPixels(out, As24Bit(bitmap, converted), progress);
  if (progress.IsAborting()) return;  // headers keep their zero sizes

  const std::int64_t end = stream.Position();
  headers.SetSizes(start, pixelStart, end, depth);
  stream.SetPosition(start);
  headers.Write(out);
  stream.SetPosition(end);
}

}  // namespace

TBMP24BandWriter::TBMP24BandWriter(TStream& stream, int width, int height, const TIOParams& params)
    : m_stream(stream),
      m_start(stream.Position()),
      m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_rowLength(static_cast<std::size_t>(TBitmap::RowLength(m_width, TPixelFormat::pf24bit))),
      m_dpiX(params.DpiX),
      m_dpiY(params.DpiY) {}

bool TBMP24BandWriter::WriteHeaders() {
  const std::uint64_t pixels = static_cast<std::uint64_t>(m_rowLength) * static_cast<std::uint64_t>(m_height);
  std::uint8_t header[54] = {'B', 'M'};
  PutU32LE(header + 2, static_cast<std::uint32_t>(54 + pixels));
  PutU32LE(header + 10, 54);
  std::uint8_t* info = header + 14;
  PutU32LE(info, 40);
  PutU32LE(info + 4, static_cast<std::uint32_t>(m_width));
  PutU32LE(info + 8, static_cast<std::uint32_t>(m_height));
  PutU16LE(info + 12, 1);
  PutU16LE(info + 14, 24);
  PutU32LE(info + 20, static_cast<std::uint32_t>(pixels));
  PutU32LE(info + 24, static_cast<std::uint32_t>(RoundToInt(m_dpiX / 2.54 * 100)));
  PutU32LE(info + 28, static_cast<std::uint32_t>(RoundToInt(m_dpiY / 2.54 * 100)));
  PutU32LE(info + 36, 1u << 24);
  m_stream.SetPosition(m_start);
  return m_stream.WriteBuffer(header, sizeof header);
}

bool TBMP24BandWriter::WriteBand(int y0, int rows, const TBitmap& band) {
  if (rows <= 0) return true;
  if (y0 < 0 || rows > m_height - y0 || rows > band.Height() || band.Width() != m_width ||
      band.PixelFormat() != TPixelFormat::pf24bit)
    return false;
  // The file holds the bottom row first: the band's last row comes first.
  m_pieces.clear();
  for (int i = rows - 1; i >= 0; --i) m_pieces.push_back({band.ScanLine(i), m_rowLength});
  const std::int64_t at =
      m_start + 54 + static_cast<std::int64_t>(m_rowLength) * static_cast<std::int64_t>(m_height - y0 - rows);
  m_stream.SetPosition(at);
  return m_stream.WritePieces(m_pieces.data(), m_pieces.size()) ==
         m_rowLength * static_cast<std::size_t>(rows);
}

void TBMP24BandWriter::Finish() {
  m_stream.SetPosition(m_start + 54 +
                       static_cast<std::int64_t>(m_rowLength) * static_cast<std::int64_t>(m_height));
}

const TBitmap& As24Bit(const TBitmap& image, TBitmap& storage) {
  if (image.PixelFormat() == TPixelFormat::pf24bit) return image;
  storage = DuplicateBitmap(image);
  storage.SetPixelFormat(TPixelFormat::pf24bit);
  return storage;
}

TOneBitImage MakeOneBitImage(const TBitmap& image) {
  TOneBitImage result;
  result.palette[0] = kBlackRGB;
  result.palette[1] = kWhiteRGB;
  if (image.PixelFormat() == TPixelFormat::pf1bit) {
    result.image = DuplicateBitmap(image);
    return result;
  }
  TBitmap converted;
  const TBitmap& src = As24Bit(image, converted);
  if (std::optional<TTwoColorImage> two = DetectTwoColors(src)) {
    result.image = std::move(two->image);
    for (int i = 0; i < 2; ++i)
      result.palette[i] = TRGB{two->colors[i].b, two->colors[i].g, two->colors[i].r};
    return result;
  }
  result.image = DuplicateBitmap(src);
  BlackWhiteDither(result.image);
  return result;
}

void ReadBMPStream(TStream& stream, TBitmap& bitmap, std::int64_t sizeHint, bool paramsOnly,
                   TProgressRec& progress, TIOParams& params) {
  try {
    ReadBMP(stream, bitmap, sizeHint, paramsOnly, progress, params);
  } catch (const std::exception& e) {
    progress.Abort(TIOError::ieMessage, std::string("BMP: ") + e.what());
  }
}

void WriteBMPStream(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
  try {
    WriteBMP(stream, bitmap, params, progress);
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
