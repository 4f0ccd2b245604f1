// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/tga.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "formats/bmp.h"
#include "formats/codecio.h"
#include "formats/rle.h"
#include "imaging/imagepalette.h"

namespace snapvane {

namespace {

// Reads and writes Targa images through a stream, with their header, identification text, colour
// map, pixel rows and trailing extension area. Reading first looks for the footer at the stream's
// end, then goes back to the start for header, text, map and rows, each stored row being converted
// into a 1-bit or 24-bit bitmap row. Writing first settles depth and colour map in one source
// object, from which the header and the rows are then made, and ends with the extension area and
// the footer. Both directions share the parameters record, which reading fills and writing partly
// updates. The stream wrappers turn exceptions into progress errors, and the module record at the
// end hands these functions to the program.
constexpr char kFooterSignature[18] = "TRUEVISION-XFILE.";  // with its zero byte
constexpr std::size_t kExtensionSize = 495;
constexpr int kUnixEpochDay = 25569;  // 1970-01-01 counted from 1899-12-30

bool KnownImageType(int type) {
  return type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
}
bool KnownDepth(int depth) {
  return depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // Years are counted from March, so a leap day falls at the end of its year and month lengths
  // need no leap test. January and February therefore belong to the year before: 1970-01-01
  // becomes year 1969, day-of-year 306, day 135080 of era 4, and 4 * 146097 + 135080 - 719468
  // gives 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
// Inverse of DaysFromCivil, using the same March-based years and 400-year eras of 146097 days. The
// adjustment by 146096 makes the division round down for negative day counts too.
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The leap days gathered so far are taken out before dividing by 365; otherwise the last days of
  // a long span would fall into the following year.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Takes at most max bytes, so a field filled to its end without a zero byte is not read past. The
// caller must have max bytes readable at p.
std::string TextField(const std::uint8_t* p, std::size_t max) {
  std::size_t n = 0;
  while (n < max && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Each early return leaves the parameters at the defaults ReadTGA set just before, so a missing or
// cut-off area is not an error. The stream position is moved and not restored; ReadTGA resets it.
void ReadExtensionArea(TStream& stream, std::int64_t start, TIOParams& params) {
  const std::int64_t size = stream.Size();
  if (size - 26 < start) return;
  std::uint8_t footer[26] = {};
  stream.SetPosition(size - 26);
  if (!stream.ReadBuffer(footer, sizeof footer)) return;
  if (std::memcmp(footer + 8, kFooterSignature, sizeof kFooterSignature) != 0) return;
  const std::uint32_t offset = GetU32LE(footer);
  if (offset == 0) return;
  std::uint8_t ext[kExtensionSize] = {};
  // The offset counts from the image's own start, not from the stream's, matching what
  // WriteTGAExtension stores. An image that begins at position 100 with offset 500 has its area at
  // 600.
  stream.SetPosition(start + offset);
  if (!stream.ReadBuffer(ext, sizeof ext)) return;
  params.TGA_Author = TextField(ext + 2, 41);
  params.TGA_ImageName = TextField(ext + 379, 41);
  TDateTimeFields f;
  f.Month = GetU16LE(ext + 367);
  f.Day = GetU16LE(ext + 369);
  f.Year = GetU16LE(ext + 371);
  f.Hour = GetU16LE(ext + 373);
  f.Minute = GetU16LE(ext + 375);
  f.Second = GetU16LE(ext + 377);
  double date;
  // Zero month, day or year means no date was stored. In that case, or when the fields form no
  // valid date, the current date set by ReadTGA stays.
  if (f.Month != 0 && f.Day != 0 && f.Year != 0 && EncodeDateTime(f, date)) params.TGA_Date = date;
  params.TGA_Background = MakeRGB(ext[471], ext[472], ext[473]);
  const int an = GetU16LE(ext + 474), ad = GetU16LE(ext + 476);
  // A zero in either half means the ratio is not given; the test also keeps the division from
  // having a zero divisor. The gamma below follows the same rule.
  if (an != 0 && ad != 0) params.TGA_AspectRatio = static_cast<double>(an) / ad;
  const int gn = GetU16LE(ext + 478), gd = GetU16LE(ext + 480);
  if (gn != 0 && gd != 0) params.TGA_Gamma = static_cast<double>(gn) / gd;
}

// Five bits per channel are scaled by 8, so the brightest value is 31 * 8 = 248 and not 255. Bytes
// go out in blue, green, red order and the top bit of v is ignored. ReadTGAColours scales 15- and
// 16-bit map entries the same way.
inline void Put555(std::uint8_t* d, unsigned v) {
  d[2] = static_cast<std::uint8_t>(((v >> 10) & 31) * 8);
  d[1] = static_cast<std::uint8_t>(((v >> 5) & 31) * 8);
  d[0] = static_cast<std::uint8_t>((v & 31) * 8);
}

// The 18-byte header.
struct TTGAHeader {
  int idLength = 0, mapType = 0, imageType = 0;
  int mapFirst = 0, mapLength = 0, mapEntryBits = 0;
  int width = 0, height = 0, depth = 0, descriptor = 0;
};

// Only splits the little-endian fields; nothing is checked here. ReadTGA must test image type and
// depth before it relies on them.
void ParseTGAHeader(const std::uint8_t (&h)[18], TTGAHeader& t, TIOParams& params) {
  t.idLength = h[0], t.mapType = h[1], t.imageType = h[2];
  t.mapFirst = GetU16LE(h + 3), t.mapLength = GetU16LE(h + 5), t.mapEntryBits = h[7];
  params.TGA_XPos = GetU16LE(h + 8);
  params.TGA_YPos = GetU16LE(h + 10);
  t.width = GetU16LE(h + 12), t.height = GetU16LE(h + 14), t.depth = h[16], t.descriptor = h[17];
}

// The colour map of the file (entries beyond 256 skipped), else a grey
// ramp for 8 bits and black and white for 1 bit; files without either
// keep the default 3-3-2 palette.
void ReadTGAColours(TStreamReader& in, const TTGAHeader& t, TRGB (&palette)[256], TIOParams& params) {
  // All 256 entries get a value first, so a pixel index beyond a short or truncated map still
  // finds a defined colour.
  for (int r = 0; r < 8; ++r)
    for (int g = 0; g < 8; ++g)
      for (int b = 0; b < 4; ++b)
        palette[r * 32 + g * 4 + b] = MakeRGB(r * 32 + 28, g * 32 + 28, b * 64 + 60);
  if (t.mapType != 1) {
    params.FreeColorMap();
    if (t.depth == 8) {
      for (int i = 0; i < 256; ++i) palette[i] = MakeRGB(i, i, i);
      params.TGA_GrayLevel = true;
    } else if (t.depth == 1) {
      palette[0] = MakeRGB(0, 0, 0);
      palette[1] = MakeRGB(255, 255, 255);
    }
    return;
  }
  // Rounded up to whole bytes: 15 bits take 2 bytes and 24 bits take 3.
  const int entryBytes = (t.mapEntryBits + 7) / 8;
  std::uint8_t e[8] = {};
  for (int i = 0; i < t.mapLength; ++i) {
    if (entryBytes > 0 && !in.ReadBuffer(e, static_cast<std::size_t>(std::min(entryBytes, 8)))) break;
    for (int k = 8; k < entryBytes; ++k) in.Get();  // oversized entries: only their first bytes matter
    const int index = t.mapFirst + i;
    // Continues instead of stopping, because the bytes of the surplus entries must still be
    // consumed for the pixel data to start at the right place.
    if (index >= 256) continue;
    if (t.mapEntryBits == 15 || t.mapEntryBits == 16) {
      const unsigned v = GetU16LE(e);
      palette[index] = MakeRGB(((v >> 10) & 31) * 8, ((v >> 5) & 31) * 8, (v & 31) * 8);
    } else if (t.mapEntryBits == 24 || t.mapEntryBits == 32) {
      palette[index] = TRGB{e[0], e[1], e[2]};
    }
  }
  params.SetColorMap(std::vector<TRGB>(palette, palette + std::min(t.mapLength, 256)));
  params.TGA_GrayLevel = false;
}

// WriteTGA chooses its depth from these two values when the record is used for saving. Only one
// sample per pixel gives 1, 4 or 8 bits there, so an image read at 16 or 32 bits is saved at 24.
void TGADepthToParams(int depth, TIOParams& params) {
  switch (depth) {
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
      params.BitsPerSample = 8, params.SamplesPerPixel = 3;
      break;
    case 32:
      params.BitsPerSample = 8, params.SamplesPerPixel = 4;
      break;
    default:
      break;
  }
}

// A 1-bit file with a colour map other than black, white keeps its two
// colours through 24 bits.
bool OneBitInColour(const TTGAHeader& t, const TRGB (&palette)[256]) {
  // The map must reach entry 1 to count, since both colours are needed. ReadTGA picks the bitmap's
  // pixel format by this test and ConvertTGARow the row layout, so both have to use the same
  // answer: otherwise three bytes per pixel would go into a 1-bit row.
  return t.depth == 1 && t.mapType == 1 && t.mapFirst + t.mapLength >= 2 &&
         !(palette[0] == MakeRGB(0, 0, 0) && palette[1] == MakeRGB(255, 255, 255));
}

// One stored row s into the image row d, mirrored for right-to-left files.
void ConvertTGARow(const TTGAHeader& t, const TRGB (&palette)[256], const std::uint8_t* s,
                   std::size_t rowBytes, std::uint8_t* d, std::vector<std::uint8_t>& bits1) {
  const int width = t.width, depth = t.depth;
  const bool rightToLeft = (t.descriptor & 16) != 0;
  if (depth == 1 && !OneBitInColour(t, palette)) {
    std::memcpy(d, s, rowBytes);
    if (!rightToLeft) return;
    // Mirroring goes bit by bit because the last byte may hold padding, which reversing whole
    // bytes would move to the left edge. With width 10, x = 0 takes source pixel 9, which is bit
    // 0x40 of byte 1, and sets 0x80 in byte 0. The target is cleared first as only set bits are
    // written.
    std::memcpy(bits1.data(), s, rowBytes);
    std::memset(d, 0, rowBytes);
    for (int x = 0; x < width; ++x) {
      const int sx = width - 1 - x;
      if (bits1[static_cast<std::size_t>(sx >> 3)] & (0x80 >> (sx & 7)))
        d[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
    return;
  }
  const std::size_t unitBytes = static_cast<std::size_t>(depth / 8);
  for (int x = 0; x < width; ++x) {
    // The source is walked from left to right in either case; only the target pixel is mirrored.
    std::uint8_t* p = d + 3 * static_cast<std::size_t>(rightToLeft ? width - 1 - x : x);
    switch (depth) {
      case 1: {
        const TRGB c = palette[(s[x >> 3] >> (7 - (x & 7))) & 1];
        p[0] = c.b, p[1] = c.g, p[2] = c.r;
        break;
      }
      case 4: {
        // The high four bits hold the left pixel of each pair.
        const TRGB c = palette[(x & 1) ? (s[x >> 1] & 15) : (s[x >> 1] >> 4)];
        p[0] = c.b, p[1] = c.g, p[2] = c.r;
        break;
      }
      case 8: {
        const TRGB c = palette[s[x]];
        p[0] = c.b, p[1] = c.g, p[2] = c.r;
        break;
      }
      case 16:
        Put555(p, GetU16LE(s + 2 * x));
        break;
      default:
        // Depths 24 and 32 arrive here. Both begin with blue, green, red, and the fourth byte of a
        // 32-bit pixel is dropped.
        std::memcpy(p, s + static_cast<std::size_t>(x) * unitBytes, 3);
        break;
    }
  }
}

// The image's rows, plain or run-length coded; data that ends early keeps
// the rows read.
void ReadTGARows(TStreamReader& in, const TTGAHeader& t, const TRGB (&palette)[256], TBitmap& bitmap,
                 TProgressRec& progress) {
  const int width = t.width, height = t.height, depth = t.depth;
  // 1- and 4-bit rows are packed bytes, and their run-length packets count
  // bytes; the other depths count pixels.
  const bool packed = depth < 8;
  const int unitBytes = packed ? 1 : depth / 8;
  // Odd widths round up to whole bytes: 10 pixels at 1 bit take 2 bytes, 5 pixels at 4 bits take
  // 3.
  const int units = depth == 1 ? (width + 7) / 8 : depth == 4 ? (width + 1) / 2 : width;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(units) * static_cast<std::size_t>(unitBytes));
  std::vector<std::uint8_t> bits1(packed ? row.size() : 0);
  TTGARLEDecoder rle(unitBytes);
  const bool compressed = t.imageType >= 9;
  const bool topDown = (t.descriptor & 32) != 0;
  progress.Begin(height);
  for (int i = 0; i < height; ++i) {
    const bool complete = compressed ? rle.DecodeRow(in, row.data(), units) == units
                                     : in.Read(row.data(), row.size()) == row.size();
    // A partly read row is discarded, since the buffer could still hold pixels of the row before.
    // No error is raised.
    if (!complete) break;
    ConvertTGARow(t, palette, row.data(), row.size(), bitmap.ScanLine(topDown ? i : height - 1 - i), bits1);
    progress.Report(i + 1);
  }
}

void ReadTGA(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly, TProgressRec& progress) {
  const std::int64_t start = stream.Position();
  // These are reset before the extension area is looked for, so values from an earlier use of the
  // record do not pass into a file that has none.
  params.TGA_Author.clear();
  params.TGA_ImageName.clear();
  params.TGA_Date = CurrentDate();
  params.TGA_Background = TRGB{};
  params.TGA_AspectRatio = 1.0;
  params.TGA_Gamma = 2.2;
  ReadExtensionArea(stream, start, params);

  stream.SetPosition(start);
  TStreamReader in(stream, 8192);
  // Bytes that a short stream does not supply stay 0, and type 0 or depth 0 is then refused below.
  std::uint8_t h[18] = {};
  in.Read(h, sizeof h);
  TTGAHeader t;
  ParseTGAHeader(h, t, params);
  if (!KnownImageType(t.imageType) || !KnownDepth(t.depth)) {
    progress.Abort(TIOError::ieUnsupported, "TGA file: image type " + std::to_string(t.imageType) + ", " +
                                                std::to_string(t.depth) + " bits per pixel");
    return;
  }
  // The identification field is text up to its first zero byte (the writer
  // appends one, which must not grow the text on every save).
  std::uint8_t id[256] = {};
  in.Read(id, static_cast<std::size_t>(t.idLength));
  params.TGA_Descriptor = TextField(id, static_cast<std::size_t>(t.idLength));
  TRGB palette[256];
  ReadTGAColours(in, t, palette, params);
  params.TGA_Compressed = t.imageType >= 9;
  params.Width = t.width;
  params.Height = t.height;
  params.DpiX = DefaultDpiX;
  params.DpiY = DefaultDpiY;
  TGADepthToParams(t.depth, params);
  // The colour map has been read by now, so a parameters-only call still reports it. The bitmap is
  // left untouched.
  if (paramsOnly) return;
  if (!CheckImageSize(t.width, t.height, progress)) return;
  // The old image is cut to one pixel before the format changes, so the change does not act on a
  // full-size picture.
  bitmap.SetSize(1, 1);
  const bool oneBit = t.depth == 1 && !OneBitInColour(t, palette);
  bitmap.SetPixelFormat(oneBit ? TPixelFormat::pf1bit : TPixelFormat::pf24bit);
  bitmap.SetSize(t.width, t.height);
  if (t.width == 0 || t.height == 0) return;
  ReadTGARows(in, t, palette, bitmap, progress);
}

// The image in the written depth: a 1-bit copy, or 24 bits, with a colour
// map for 8 bits: the image's own colours when it has no more than the map
// holds, else the quantizer's. 16 colours are stored 8 bits a pixel (the
// layout every reader takes); two colours other than black and white
// asked at 1 bit are a two-entry colour map.
struct TTGASource {
  TBitmap converted;
  TOneBitImage one;
  // Stays null when the file depth remains 1, where PackTGARow reads from one instead. Otherwise
  // it may refer to converted or to the caller's bitmap, so that bitmap must outlive this object
  // and copying is disabled.
  const TBitmap* src24 = nullptr;
  std::unique_ptr<TImagePalette> quantizer;
  std::vector<TRGB> map;
  int depth = 24;     // bits per pixel in the file
  int mapLength = 0;  // colour-map entries at 8 bits
  bool grey = false;  // an 8-bit grey file without a colour map

  // askedDepth 1, 4, 8 or 24, from the parameters.
  TTGASource(const TBitmap& bitmap, int askedDepth, TIOParams& params);
  TTGASource(const TTGASource&) = delete;
  TTGASource& operator=(const TTGASource&) = delete;
};

// The depth asked for is not always the depth stored: 4 becomes 8 with a 16-entry map, and 1
// becomes 8 with a 2-entry map unless the colours are black and white in that order. When a map is
// built, it is also put into params.
TTGASource::TTGASource(const TBitmap& bitmap, int askedDepth, TIOParams& params) : depth(askedDepth) {
  if (depth == 1) {
    one = MakeOneBitImage(bitmap);
    if (one.palette[0] == MakeRGB(0, 0, 0) && one.palette[1] == MakeRGB(255, 255, 255)) return;
    depth = 8;
    mapLength = 2;
    src24 = &As24Bit(bitmap, converted);
  } else {
    src24 = &As24Bit(bitmap, converted);
    if (depth != 4 && depth != 8) return;
    mapLength = depth == 4 ? 16 : 256;
    depth = 8;
  }
  map.assign(static_cast<std::size_t>(mapLength), TRGB{});
  if (!src24->Empty()) {
    quantizer = std::make_unique<TImagePalette>(*src24, mapLength, 0);
    const std::vector<TRGB24>& pal = quantizer->Palette();
    // The palette may be shorter than the map. The entries left over keep their initial value, so
    // the map has exactly the length the header announces.
    for (std::size_t i = 0; i < map.size() && i < pal.size(); ++i)
      map[i] = TRGB{pal[i].b, pal[i].g, pal[i].r};
  }
  params.SetColorMap(map);
  // A grey file only while the picture is grey; a coloured picture keeps
  // its colour map.
  grey = params.TGA_GrayLevel && mapLength == 256 && (!quantizer || quantizer->Exact());
  // One coloured entry is enough to turn grey off, because a grey file stores brightness instead
  // of indices and would lose the colour.
  for (int i = 0; grey && quantizer && i < quantizer->Used(); ++i) {
    const TRGB& c = map[static_cast<std::size_t>(i)];
    grey = c.r == c.g && c.g == c.b;
  }
}

// Header, identification text (with a closing zero) and colour map.
void WriteTGAHeader(TStreamWriter& out, const TTGASource& src, const TIOParams& params, bool compressed,
                    int w, int h) {
  const int depth = src.depth;
  // The length byte also counts the closing zero, so the text may have 254 characters at most: 254
  // + 1 = 255 still fits.
  const std::string id = params.TGA_Descriptor.substr(0, 254);
  std::uint8_t hdr[18] = {};
  hdr[0] = static_cast<std::uint8_t>(id.size() + 1);
  hdr[1] = depth == 8 && !src.grey ? 1 : 0;
  if (depth == 1) hdr[2] = compressed ? 11 : 3;
  if (depth == 8) hdr[2] = src.grey ? (compressed ? 11 : 3) : (compressed ? 9 : 1);
  if (depth == 24) hdr[2] = compressed ? 10 : 2;
  if (depth == 8) {
    PutU16LE(hdr + 5, static_cast<std::uint32_t>(src.mapLength));
    hdr[7] = 24;
  }
  PutU16LE(hdr + 8, static_cast<std::uint32_t>(params.TGA_XPos));
  PutU16LE(hdr + 10, static_cast<std::uint32_t>(params.TGA_YPos));
  PutU16LE(hdr + 12, static_cast<std::uint32_t>(w));
  PutU16LE(hdr + 14, static_cast<std::uint32_t>(h));
  hdr[16] = static_cast<std::uint8_t>(depth);
  // Bit 32 marks rows stored from the top down, the order in which WriteTGA sends them;
  // ReadTGARows tests the same bit.
  hdr[17] = 32;
  out.Write(hdr, sizeof hdr);
  out.Write(id.data(), id.size());
  out.U8(0);
  if (hdr[1] != 1) return;
  std::vector<std::uint8_t> bytes;
  for (const TRGB& c : src.map) bytes.insert(bytes.end(), {c.b, c.g, c.r});
  out.Write(bytes);
}

// Image row y in the file's depth (top row first).
void PackTGARow(const TTGASource& src, int w, int y, std::vector<std::uint8_t>& row) {
  row.clear();
  if (src.depth == 1) {
    const std::uint8_t* s = src.one.image.ScanLine(y);
    row.assign(s, s + (w + 7) / 8);
    return;
  }
  const std::uint8_t* s = src.src24->ScanLine(y);
  if (src.depth == 24) {
    row.assign(s, s + 3 * static_cast<std::size_t>(w));
    return;
  }
  row.resize(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x, s += 3) {
    int index = src.quantizer ? src.quantizer->Lookup(s) : 0;
    if (src.grey) {
      const TRGB c = src.map[static_cast<std::size_t>(index)];
      // Without a map the reader takes the byte as a grey level, so the palette index is replaced
      // by the brightness of its colour.
      index = Luminance(c.r, c.g, c.b);
    }
    row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(index);
  }
}

// The extension area (author, name, date, background, ratios) and the
// footer that points at it.
void WriteTGAExtension(TStreamWriter& out, const TIOParams& params, std::int64_t start) {
  std::uint8_t ext[kExtensionSize] = {};
  PutU16LE(ext, kExtensionSize);
  // One byte less than the 41-byte field is copied, so a zero byte always ends the text.
  std::memcpy(ext + 2, params.TGA_Author.data(), std::min<std::size_t>(params.TGA_Author.size(), 40));
  std::memcpy(ext + 379, params.TGA_ImageName.data(), std::min<std::size_t>(params.TGA_ImageName.size(), 40));
  // A date outside the supported range decodes to all zeros, which ReadExtensionArea takes as no
  // date. A negative year is clamped to 0 with the same effect.
  const TDateTimeFields f = DecodeDateTime(params.TGA_Date);
  const int fields[6] = {f.Month, f.Day, f.Year, f.Hour, f.Minute, f.Second};
  for (int i = 0; i < 6; ++i)
    PutU16LE(ext + 367 + 2 * i, static_cast<std::uint32_t>(std::clamp(fields[i], 0, 65535)));
  ext[470] = 0;
  ext[471] = params.TGA_Background.r;
  ext[472] = params.TGA_Background.g;
  ext[473] = params.TGA_Background.b;
  // Ratios in ten-thousandths; the 16-bit numerator caps them at 6.5535.
  auto numerator = [](double v) {
    // A gamma of 2.2 is stored as 22000 over 10000 and reads back as 2.2.
    return static_cast<std::uint32_t>(std::clamp(std::trunc(v * 10000), 0.0, 65535.0));
  };
  PutU16LE(ext + 474, numerator(params.TGA_AspectRatio));
  PutU16LE(ext + 476, 10000);
  PutU16LE(ext + 478, numerator(params.TGA_Gamma));
  PutU16LE(ext + 480, 10000);
  const std::int64_t extPos = out.Stream().Position();
  out.Write(ext, sizeof ext);
  std::uint8_t footer[26] = {};
  // Measured from the image's start, so an image written after other data in the stream stays
  // readable from there. The footer has to come last, as the reader looks for it in the final 26
  // bytes.
  PutU32LE(footer, static_cast<std::uint32_t>(extPos - start));
  std::memcpy(footer + 8, kFooterSignature, sizeof kFooterSignature);
  out.Write(footer, sizeof footer);
}

void WriteTGA(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
  const bool oneBitImage = bitmap.PixelFormat() == TPixelFormat::pf1bit;
  if (!oneBitImage && bitmap.PixelFormat() != TPixelFormat::pf24bit) return;
  const int w = bitmap.Width(), h = bitmap.Height();
  if (w > 65535 || h > 65535) {
    progress.Abort(TIOError::ieTooLargeForFormat, "a TGA file (at most 65535 pixels a side)");
    return;
  }
  int depth = 24;
  if (params.SamplesPerPixel == 1) {
    if (params.BitsPerSample == 1) depth = 1;
    if (params.BitsPerSample == 4) depth = 4;
    if (params.BitsPerSample == 8) depth = 8;
  }
  // Cleared before the source is built, so images asked at 1 or 4 bits stay uncompressed even when
  // they end up stored at 8. The caller's record shows the change.
  if (depth == 1 || depth == 4) params.TGA_Compressed = false;
  const TTGASource src(bitmap, depth, params);
  const bool compressed = params.TGA_Compressed && (src.depth == 8 || src.depth == 24);

  const std::int64_t start = stream.Position();
  TStreamWriter out(stream, progress);
  WriteTGAHeader(out, src, params, compressed, w, h);
  progress.Begin(h);
  std::vector<std::uint8_t> row, code;
  for (int y = 0; y < h; ++y) {
    PackTGARow(src, w, y, row);
    if (compressed) {
      code.clear();
      // Each row is encoded by itself, so no packet runs across a row end. The count is in pixels
      // of 1 or 3 bytes.
      EncodeTGARLERow(row.data(), w, src.depth / 8, code);
      out.Write(code);
    } else {
      out.Write(row);
    }
    progress.Report(y + 1);
  }
  WriteTGAExtension(out, params, start);
}

}  // namespace

TDateTimeFields DecodeDateTime(double date) {
  TDateTimeFields f;
  if (!std::isfinite(date) || std::fabs(date) > 3e6) return f;  // outside years 0..9999: no date
  // Rounding down keeps the time of day positive for dates before the epoch: -1.25 is day -2 plus
  // 0.75, which is 18:00 on 1899-12-28.
  const double day = std::floor(date);
  // The small addition makes up for rounding in the stored fraction. Near day 45000 neighbouring
  // doubles lie about 6e-7 seconds apart, so a whole second can come out slightly low and
  // truncation would lose it.
  int seconds = static_cast<int>(std::trunc((date - day) * 86400.0 + 1e-6));
  seconds = std::clamp(seconds, 0, 86399);
  CivilFromDays(static_cast<std::int64_t>(day) - kUnixEpochDay, f.Year, f.Month, f.Day);
  f.Hour = seconds / 3600;
  f.Minute = seconds / 60 % 60;
  f.Second = seconds % 60;
  return f;
}

// Leaves date unchanged when it returns false. Noon on 1970-01-01 gives 25569.5.
bool EncodeDateTime(const TDateTimeFields& f, double& date) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (f.Year < 1 || f.Year > 9999 || f.Month < 1 || f.Month > 12 || f.Day < 1) return false;
  const bool leap = (f.Year % 4 == 0 && f.Year % 100 != 0) || f.Year % 400 == 0;
  if (f.Day > kDays[f.Month - 1] + (f.Month == 2 && leap ? 1 : 0)) return false;
  if (f.Hour < 0 || f.Hour > 23 || f.Minute < 0 || f.Minute > 59 || f.Second < 0 || f.Second > 59)
    return false;
  date = static_cast<double>(DaysFromCivil(f.Year, f.Month, f.Day) + kUnixEpochDay) +
         (f.Hour * 3600 + f.Minute * 60 + f.Second) / 86400.0;
  return true;
}

// The format has no signature at its start, so only the type and depth bytes can be tested, and
// other data may match by chance. The position is restored before any result is returned.
bool IsTGAStream(TStream& stream) {
  const std::int64_t pos = stream.Position();
  std::uint8_t h[18] = {};
  const bool got = stream.ReadBuffer(h, sizeof h);
  stream.SetPosition(pos);
  if (!got || !KnownImageType(h[2]) || !KnownDepth(h[16])) return false;
  // "P2".."P6" followed by a space, '#' or a line feed is a PGM/PPM header.
  if (h[0] == 'P' && h[1] >= '2' && h[1] <= '6' && (h[2] == ' ' || h[2] == '#' || h[2] == '\n')) return false;
  return true;
}

void ReadTGAStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress) {
  try {
    ReadTGA(stream, bitmap, params, paramsOnly, progress);
  } catch (const std::bad_alloc&) {  // the image or a buffer
    progress.Abort(TIOError::ieOutOfMemory);
  } catch (const std::exception& e) {
    progress.Abort(TIOError::ieMessage, std::string("TGA: ") + e.what());
  }
}

// Reports failures like ReadTGAStream. Bytes written before a failure stay in the stream.
void WriteTGAStream(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
  try {
    WriteTGA(stream, bitmap, params, progress);
  } catch (const std::bad_alloc&) {  // the image or a buffer
    progress.Abort(TIOError::ieOutOfMemory);
  } catch (const std::exception& e) {
    progress.Abort(TIOError::ieMessage, std::string("TGA: ") + e.what());
  }
}

// --- Format module ---------------------------------------------------------------

namespace {

const char* TGAVariant(const TIOParams& params) {
  return params.TGA_Compressed ? " Compressed" : " Uncompressed";
}

void ReadTGAModule(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress, const TReadContext& context) {
  (void)context;
  ReadTGAStream(stream, bitmap, params, paramsOnly, progress);
}

}  // namespace

// ".win" loads as Targa although the registry does not list it; ".pix" is
// listed but does not load by name.
const TFormatModule kTGAFormat{
    .FileType = ftTGA,
    .FormatName = "Targa Bitmap",
    .Extensions = "TGA;TARGA;VDA;ICB;VST;PIX",
    .LoadExtensions = ".tga;.targa;.vda;.icb;.vst;.win",
    .SaveExtensions = ".tga",
    .IsFormat = IsTGAStream,
    .Detect = TDetectStage::dsLate,
    .Read = ReadTGAModule,
    .Write = WriteTGAStream,
    .DescribeVariant = TGAVariant,
    .SavePage = 256,
};

}  // namespace snapvane
