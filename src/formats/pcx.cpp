// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/pcx.h"
#include "formats/codecio.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "formats/limits.h"
#include "formats/pcxrle.h"
#include "formats/safesave.h"
#include "imaging/bw.h"
#include "imaging/imagepalette.h"
#include "imaging/palette.h"

namespace snapvane {

namespace {

// Layouts with a defined decoding; the rest are refused.
enum class TPCXReadLayout { OneBit, FourBit, EightBit, Planes3, Planes4, None };

// The 128-byte header.
struct TPCXHeader {
  // The header bytes as read; ReadPCXHeader decodes the fields below from them.
  std::uint8_t raw[128] = {};
  int version = 0, encoding = 0, bits = 0, planes = 0;
  int width = 0, height = 0, bytesPerLine = 0, dpiX = 0, dpiY = 0;
  TRGB map[16];
  // Stays None for a header that parses but has no decoding here. Its parameters can still be
  // reported, and ReadPCXStream refuses it only when pixels are wanted.
  TPCXReadLayout layout = TPCXReadLayout::None;
};

// False (and Aborting) when the header is short, not PCX, or has no pixels.
bool ReadPCXHeader(TStream& stream, TPCXHeader& h, TProgressRec& progress) {
  if (stream.Read(h.raw, 128) != 128) {
    progress.Abort(TIOError::ieTruncated, "PCX header");
    return false;
  }
  // The cursor moves on with each read, so the calls must follow the header's byte order: four
  // single bytes, six 16-bit words, the 48-byte colour map from offset 16, one skipped byte, then
  // the plane count at 65 and the line length at 66.
  TByteCursor c(h.raw, 128);
  std::uint8_t manufacturer = 0, version = 0, encoding = 0, bits = 0, planes = 0;
  std::uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, dpiX = 0, dpiY = 0, bytesPerLine = 0;
  c.U8(manufacturer), c.U8(version), c.U8(encoding), c.U8(bits);
  c.U16LE(x0), c.U16LE(y0), c.U16LE(x1), c.U16LE(y1), c.U16LE(dpiX), c.U16LE(dpiY);
  for (TRGB& entry : h.map) {
    std::uint8_t rgb[3] = {};
    c.Bytes(rgb, 3);
    entry = MakeRGB(rgb[0], rgb[1], rgb[2]);
  }
  c.Skip(1);
  c.U8(planes);
  c.U16LE(bytesPerLine);
  h.version = version, h.encoding = encoding, h.bits = bits, h.planes = planes;
  if (manufacturer != 10 || bits > 8 || encoding > 1) {
    progress.Abort(TIOError::ieNotThisFormat, "PCX");
    return false;
  }
  // The window corners are inclusive: 0 to 639 is 640 pixels. A right edge left of the left edge
  // gives zero or less and is refused below.
  h.width = x1 - x0 + 1;
  h.height = y1 - y0 + 1;
  h.bytesPerLine = bytesPerLine;
  h.dpiX = dpiX, h.dpiY = dpiY;
  if (h.width <= 0 || h.height <= 0) {
    progress.Abort(TIOError::ieInvalid, "PCX window");
    return false;
  }
  // The five tests exclude one another. One plane of 2 bits, for example, matches none and leaves
  // None.
  if (planes == 1 && bits == 1) h.layout = TPCXReadLayout::OneBit;
  if (planes == 1 && bits == 4) h.layout = TPCXReadLayout::FourBit;
  if (planes == 1 && bits == 8) h.layout = TPCXReadLayout::EightBit;
  if (planes == 3) h.layout = TPCXReadLayout::Planes3;
  if (planes == 4 && bits == 1) h.layout = TPCXReadLayout::Planes4;
  return true;
}

// The 256-colour palette: the last 768 bytes of the data (missing bytes black).
void ReadPCXPalette(TStream& stream, const TPCXHeader& h, std::int64_t start, std::int64_t available,
                    TRGB (&palette)[256]) {
  // Up to 4 bits the colours come from the header map. The data must have room for both header and
  // palette (896 bytes), or the last 768 bytes would overlap the header; otherwise the caller's
  // palette stays as it was.
  if (h.planes != 1 || h.bits <= 4 || available < 128 + 768) return;
  std::uint8_t raw[768] = {};
  // Counted back from the end of the PCX data, not of the stream, since other data may follow:
  // with start 100 and 2000 bytes available the palette is at 1332.
  stream.SetPosition(start + available - 768);
  stream.Read(raw, 768);
  for (int i = 0; i < 256; ++i) palette[i] = MakeRGB(raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]);
}

// Needs only the header and palette, so a parameters-only read reports the same values as a full
// one. If either resolution is zero, both take the defaults.
void StorePCXParams(const TPCXHeader& h, const TRGB (&palette)[256], TIOParams& params) {
  if (h.dpiX == 0 || h.dpiY == 0) {
    params.DpiX = DefaultDpiX;
    params.DpiY = DefaultDpiY;
  } else {
    params.DpiX = h.dpiX;
    params.DpiY = h.dpiY;
  }
  // Four 1-bit planes together form one 4-bit index per pixel, so they are reported as a single
  // 4-bit sample.
  const bool planes4 = h.layout == TPCXReadLayout::Planes4;
  params.BitsPerSample = planes4 ? 4 : h.bits;
  params.SamplesPerPixel = planes4 ? 1 : h.planes;
  params.Width = h.width;
  params.Height = h.height;
  params.PCX_Version = h.version;
  // The map's length follows the depth: 256 entries for 8 bits, 16 for four planes, otherwise 1 <<
  // bits but no more than the header holds (2 bits give 4, 6 bits give 16). The remaining cases
  // free the map, so none is left over from earlier use of the record.
  if (h.planes == 1 && h.bits == 8)
    params.SetColorMap(std::vector<TRGB>(palette, palette + 256));
  else if (planes4)
    params.SetColorMap(std::vector<TRGB>(h.map, h.map + 16));
  else if (h.planes == 1 && h.bits >= 1)
    params.SetColorMap(std::vector<TRGB>(h.map, h.map + std::min(16, 1 << h.bits)));
  else
    params.FreeColorMap();
}

// 24-bit rows store blue first, and three bytes per pixel must be available in row.
void PutRGB(std::uint8_t* row, int x, const TRGB& c) {
  row[3 * x] = c.b;
  row[3 * x + 1] = c.g;
  row[3 * x + 2] = c.r;
}

// A 1-bit file whose header map holds two different colours other than
// black, white keeps them through 24 bits; a map of two equal entries
// (often all zero) says nothing, and the file is black and white.
bool OneBitInColour(const TPCXHeader& h) {
  // The order of the entries counts: white first and black second also goes through 24 bits,
  // because the 1-bit path copies the bits without consulting the map and the swap would be lost.
  return h.layout == TPCXReadLayout::OneBit && !(h.map[0] == h.map[1]) &&
         !(h.map[0] == MakeRGB(0, 0, 0) && h.map[1] == MakeRGB(255, 255, 255));
}

// One image row from the decoder's plane lines (l0 holds room for four);
// false once the data is used up.
bool DecodePCXRow(TPCXLineDecoder& decoder, const TPCXHeader& h, const TRGB (&palette)[256], std::uint8_t* l0,
                  std::uint8_t* row) {
  const int width = h.width, bpl = h.bytesPerLine;
  // A row that runs out of data is still converted before false is returned, so the pixels decoded
  // up to that point are kept.
  bool more = true;
  switch (h.layout) {
    case TPCXReadLayout::OneBit:
      more = decoder.Next(l0, bpl);
      if (OneBitInColour(h)) {
        // The highest bit is the leftmost pixel: x = 10 reads byte 1, shifted right by 5.
        for (int x = 0; x < width; ++x) PutRGB(row, x, h.map[(l0[x >> 3] >> (7 - (x & 7))) & 1]);
        break;
      }
      // Copies the bytes the width needs rather than bpl, as the file's lines may be padded beyond
      // the bitmap's row. A width of 10 takes 2 bytes.
      std::memcpy(row, l0, static_cast<std::size_t>((width + 7) / 8));
      break;
    case TPCXReadLayout::FourBit:
      more = decoder.Next(l0, bpl);
      // The high half of a byte is the left pixel: 0x3A gives entry 3, then entry 10.
      for (int x = 0; x < width; ++x)
        PutRGB(row, x, h.map[(x & 1) ? (l0[x >> 1] & 0x0F) : (l0[x >> 1] >> 4)]);
      break;
    case TPCXReadLayout::EightBit:
      more = decoder.Next(l0, bpl);
      for (int x = 0; x < width; ++x) PutRGB(row, x, palette[l0[x]]);
      break;
    case TPCXReadLayout::Planes3: {
      // Each row is stored as a whole red line, then green, then blue; l0 holds them bpl bytes
      // apart.
      std::uint8_t* r = l0;
      std::uint8_t* g = l0 + bpl;
      std::uint8_t* b = l0 + 2 * bpl;
      more = decoder.Next(r, bpl) && decoder.Next(g, bpl) && decoder.Next(b, bpl);
      // Only columns that exist in every plane line.
      const int n = std::min(width, bpl);
      for (int x = 0; x < n; ++x) PutRGB(row, x, MakeRGB(r[x], g[x], b[x]));
      break;
    }
    case TPCXReadLayout::Planes4: {
      for (int k = 0; k < 4 && more; ++k) more = decoder.Next(l0 + k * bpl, bpl);
      for (int x = 0; x < width; ++x) {
        // Plane k supplies bit k of the index: a pixel set in planes 0 and 2 has index 5.
        int index = 0;
        for (int k = 0; k < 4; ++k)
          if (l0[k * bpl + (x >> 3)] & (0x80 >> (x & 7))) index |= 1 << k;
        PutRGB(row, x, h.map[index]);
      }
      break;
    }
    // ReadPCXStream returns before decoding when the layout is None.
    case TPCXReadLayout::None:
      break;
  }
  return more;
}

// The data after the header decoded line by line, with progress.
void DecodePCXImage(const std::vector<std::uint8_t>& body, const TPCXHeader& h, const TRGB (&palette)[256],
                    TBitmap& image, TProgressRec& progress) {
  // The pixel format is set while the bitmap is a single pixel, so the change does not have to
  // convert a full-size image.
  image.SetSize(1, 1);
  // Must agree with the test in DecodePCXRow, which writes three bytes per pixel for a coloured
  // 1-bit file and would run past the end of a 1-bit row.
  const bool oneBit = h.layout == TPCXReadLayout::OneBit && !OneBitInColour(h);
  image.SetPixelFormat(oneBit ? TPixelFormat::pf1bit : TPixelFormat::pf24bit);
  image.SetSize(h.width, h.height);
  // One decoder serves the whole image, since its position and any unfinished run carry over from
  // line to line.
  TPCXLineDecoder decoder(body.data(), body.size(), h.encoding == 1);
  // Room for the largest case, the four plane lines of Planes4.
  std::vector<std::uint8_t> line(static_cast<std::size_t>(h.bytesPerLine) * 4 + 8);
  const double per = 100.0 / h.height;
  bool more = true;
  // Stops after the row in which the data ran out; the rows below are left as SetSize made them.
  for (int y = 0; y < h.height && more; ++y) {
    if (progress.OnProgress) progress.OnProgress(progress.Sender, static_cast<int>(y * per));
    if (progress.IsAborting()) break;
    more = DecodePCXRow(decoder, h, palette, line.data(), image.ScanLine(y));
  }
}

}  // namespace

// Works relative to the position the stream has on entry, so the PCX data may sit inside a larger
// stream. The palette is read before the pixels although it lies behind them, because both the
// parameters and the decoding need it. Once the header has parsed, params is filled even if the
// pixels are then refused.
void ReadPCXStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress, std::int64_t dataSize) {
  const std::int64_t start = stream.Position();
  TPCXHeader h;
  if (!ReadPCXHeader(stream, h, progress)) return;
  if (dataSize <= 0) dataSize = stream.Size() - start;
  // Limits the given size to what the stream holds: a size of 5000 with 3000 bytes left becomes
  // 3000.
  const std::int64_t available = std::max<std::int64_t>(0, std::min(dataSize, stream.Size() - start));
  TRGB palette[256] = {};
  ReadPCXPalette(stream, h, start, available, palette);
  StorePCXParams(h, palette, params);
  // Comes before the layout and size checks, so a file whose pixels cannot be decoded still
  // reports its parameters.
  if (paramsOnly) return;
  if (h.layout == TPCXReadLayout::None) {
    progress.Abort(TIOError::ieUnsupported, "PCX layout: " + std::to_string(h.bits) + " bits, " +
                                                std::to_string(h.planes) + " planes");
    return;
  }
  if (!CheckImageSize(h.width, h.height, progress)) return;
  // The fewest bytes a plane line needs for the width: 10 pixels take 2 bytes at 1 bit, 5 at 4
  // bits and 10 at 8 bits.
  const bool oneBitLines = h.layout == TPCXReadLayout::OneBit || h.layout == TPCXReadLayout::Planes4;
  const std::int64_t needLine = oneBitLines                           ? (h.width + 7) / 8
                                : h.layout == TPCXReadLayout::FourBit ? (h.width + 1) / 2
                                                                      : h.width;
  // DecodePCXRow indexes most layouts by x up to the width, so a shorter line would yield pixels
  // from bytes the decoder did not fill for it.
  if (h.bytesPerLine < needLine) {
    progress.Abort(TIOError::ieInvalid, "PCX lines: shorter than the image width");
    return;
  }
  std::vector<std::uint8_t> body;
  stream.SetPosition(start + 128);
  // A trailing palette is part of this block too; decoding a complete image ends after its last
  // row and does not reach it.
  ReadCappedBlock(stream, available - 128, body);
  TBitmap image;
  DecodePCXImage(body, h, palette, image, progress);
  // Handed over only here, so every refusal above leaves the caller's bitmap untouched. An abort
  // during decoding still passes on the rows finished so far.
  bitmap = std::move(image);
}

void ReadPCXFile(const std::string& fileName, TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
  TFileStream stream(fileName, TFileMode::fmOpenRead);
  ReadPCXStream(stream, bitmap, params, false, progress, stream.Size());
}

namespace {

// Colors16M is written as three 8-bit planes, the others as one plane of 1, 4 or 8 bits. Four
// 1-bit planes are read but not written.
enum class TPCXLayout { BW, Colors16, Colors256, Colors16M };

// The image the lines come from, with the header's 16-entry colour map and
// the 256-colour trailer palette.
struct TPCXSource {
  TBitmap temp;
  // Points to the caller's bitmap or to temp. The caller's bitmap must therefore outlive this
  // object, and copying is deleted because a copied pointer could refer to the other object's
  // temp.
  const TBitmap* image = nullptr;
  TRGB headerMap[16] = {};
  TRGB24 palette[256] = {};
  std::unique_ptr<TImagePalette> quantizer;  // 16 and 256 colours

  TPCXSource(const TBitmap& bitmap, TPCXLayout layout);
  TPCXSource(const TPCXSource&) = delete;
  TPCXSource& operator=(const TPCXSource&) = delete;
};

// Bilevel: two colours kept (their colours in the header map), others
// dithered to black and white. Deeper layouts quantize a 24-bit image.
TPCXSource::TPCXSource(const TBitmap& bitmap, TPCXLayout layout) : image(&bitmap) {
  // A 1-bit bitmap is used as it is, with a black and white map.
  if (layout == TPCXLayout::BW) {
    headerMap[1] = MakeRGB(255, 255, 255);
    if (bitmap.PixelFormat() == TPixelFormat::pf1bit) return;
    if (std::optional<TTwoColorImage> two = DetectTwoColors(bitmap)) {
      temp = std::move(two->image);
      headerMap[0] = TRGB{two->colors[0].b, two->colors[0].g, two->colors[0].r};
      headerMap[1] = TRGB{two->colors[1].b, two->colors[1].g, two->colors[1].r};
    } else {
      CopyBitmap(bitmap, temp);
      BlackWhiteDither(temp);
    }
    image = &temp;
    return;
  }
  // Quantizer look-ups and true-colour lines both step through the rows three bytes per pixel.
  if (bitmap.PixelFormat() != TPixelFormat::pf24bit) {
    CopyBitmap(bitmap, temp);
    temp.SetPixelFormat(TPixelFormat::pf24bit);
    image = &temp;
  }
  if (layout != TPCXLayout::Colors16 && layout != TPCXLayout::Colors256) return;
  const int n = layout == TPCXLayout::Colors16 ? 16 : 256;
  // The image's own colours when it has no more than the palette holds.
  quantizer = std::make_unique<TImagePalette>(*image, n, n - 1);
  const auto& q = quantizer->Palette();
  // The quantizer may return fewer than n colours; the remaining entries stay black.
  for (int i = 0; i < n && i < static_cast<int>(q.size()); ++i) {
    const TRGB24& c = q[static_cast<std::size_t>(i)];
    palette[i] = c;
    // Sixteen colours must go into the header, as only the 256-colour layout gets a trailer.
    if (layout == TPCXLayout::Colors16) headerMap[i] = TRGB{c.b, c.g, c.r};
  }
}

void WritePCXHeader(TStreamWriter& out, const TIOParams& params, const TPCXSource& source, TPCXLayout layout,
                    int w, int h, int bytesPerLine, bool rle) {
  std::uint8_t hd[128] = {};
  hd[0] = 10;
  hd[1] = static_cast<std::uint8_t>(params.PCX_Version);
  hd[2] = rle ? 1 : 0;
  // Bits per plane, not per pixel: true colour is 8 here with 3 planes at byte 65.
  hd[3] = layout == TPCXLayout::BW ? 1 : (layout == TPCXLayout::Colors16 ? 4 : 8);
  // The window starts at 0,0 (bytes 4 to 7 stay zero) and its far corner is inclusive: a width of
  // 640 is stored as 639, and ReadPCXHeader adds the one back.
  PutU16LE(hd + 8, static_cast<std::uint32_t>(w - 1));
  PutU16LE(hd + 10, static_cast<std::uint32_t>(h - 1));
  PutU16LE(hd + 12, static_cast<std::uint32_t>(params.DpiX & 0xFFFF));
  PutU16LE(hd + 14, static_cast<std::uint32_t>(params.DpiY & 0xFFFF));
  for (int i = 0; i < 16; ++i) {
    hd[16 + 3 * i] = source.headerMap[i].r;
    hd[17 + 3 * i] = source.headerMap[i].g;
    hd[18 + 3 * i] = source.headerMap[i].b;
  }
  hd[65] = layout == TPCXLayout::Colors16M ? 3 : 1;
  PutU16LE(hd + 66, static_cast<std::uint32_t>(bytesPerLine));
  PutU16LE(hd + 68, layout == TPCXLayout::Colors16M ? 0 : 1);
  out.Write(hd, 128);
}

// One plane line of n bytes taken every stride bytes from data + offset,
// run-length coded or padded to bytesPerLine.
class TPCXLineWriter {
 public:
  TPCXLineWriter(TStreamWriter& out, int w, int bytesPerLine, bool rle)
      : m_out(out),
        m_bytesPerLine(bytesPerLine),
        m_rle(rle),
        m_line(static_cast<std::size_t>(w) * 2 + 8, 0) {}
  void Line(const std::uint8_t* data, int n, int stride, int offset) {
    // EncodePCXLine adds its own zero byte when n is odd, so both branches stand for bytesPerLine
    // bytes of line data.
    if (m_rle) {
      m_out.Write(m_line.data(),
                  static_cast<std::size_t>(EncodePCXLine(m_line.data(), data, n, stride, offset)));
      return;
    }
    for (int i = 0; i < n; ++i)
      m_line[static_cast<std::size_t>(i)] = data[offset + static_cast<std::ptrdiff_t>(i) * stride];
    // bytesPerLine is n rounded up to even, so one padding byte is enough.
    if (n < m_bytesPerLine) m_line[static_cast<std::size_t>(n)] = 0;
    m_out.Write(m_line.data(), static_cast<std::size_t>(m_bytesPerLine));
  }

 private:
  TStreamWriter& m_out;
  int m_bytesPerLine;
  bool m_rle;
  // Sized for the worst run-length case, in which every byte is 0xC0 or above without repeats and
  // takes two: 3 such bytes need 6, plus one of padding.
  std::vector<std::uint8_t> m_line;
};

// The image's lines in the layout, with progress.
void WritePCXLines(TPCXLineWriter& lines, const TPCXSource& source, TPCXLayout layout, int count,
                   TProgressRec& progress) {
  const TBitmap& image = *source.image;
  const int w = image.Width(), h = image.Height();
  std::vector<std::uint8_t> src(static_cast<std::size_t>(w) + 8, 0);
  const double per = 100.0 / h;
  for (int y = 0; y < h; ++y) {
    if (progress.OnProgress) progress.OnProgress(progress.Sender, static_cast<int>(y * per));
    // Leaves the output incomplete; WritePCXStream then omits the palette and WritePCXFile does
    // not commit.
    if (progress.IsAborting()) break;
    const std::uint8_t* row = image.ScanLine(y);
    switch (layout) {
      case TPCXLayout::BW:
        lines.Line(row, count, 1, 0);
        break;
      case TPCXLayout::Colors16:
        // The indexes are ORed in below, so bits of the previous row would otherwise remain.
        std::fill(src.begin(), src.end(), 0);
        for (int x = 0; x < w; ++x) {
          const int idx = source.quantizer->Lookup(row + 3 * x);
          // Even pixels take the high half: indexes 3 and 10 pack into 0x3A.
          src[static_cast<std::size_t>(x >> 1)] |= static_cast<std::uint8_t>((x & 1) ? idx : idx << 4);
        }
        lines.Line(src.data(), count, 1, 0);
        break;
      case TPCXLayout::Colors256:
        for (int x = 0; x < w; ++x)
          src[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(source.quantizer->Lookup(row + 3 * x));
        lines.Line(src.data(), count, 1, 0);
        break;
      case TPCXLayout::Colors16M:
        // Rows hold blue, green, red, so offsets 2, 1 and 0 produce the red, green and blue planes
        // in the order the reader expects.
        lines.Line(row, w, 3, 2);
        lines.Line(row, w, 3, 1);
        lines.Line(row, w, 3, 0);
        break;
    }
  }
}

// The 256-colour palette after the image data.
void WritePCXPalette(TStreamWriter& out, const TPCXSource& source) {
  // One marker byte and 256 x 3 colour bytes. ReadPCXPalette takes the last 768, which start just
  // after the marker.
  std::uint8_t trailer[769];
  trailer[0] = 0x0C;
  for (int i = 0; i < 256; ++i) {
    trailer[1 + 3 * i] = source.palette[i].r;
    trailer[2 + 3 * i] = source.palette[i].g;
    trailer[3 + 3 * i] = source.palette[i].b;
  }
  out.Write(trailer, sizeof trailer);
}

}  // namespace

void WritePCXStream(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
  TPCXLayout layout;
  const int depth = params.BitsPerSample * params.SamplesPerPixel;
  // Tested before the depth, so any sample count with 1-bit samples is written as black and white.
  if (params.BitsPerSample == 1)
    layout = TPCXLayout::BW;
  else if (depth == 4)
    layout = TPCXLayout::Colors16;
  else if (depth == 8)
    layout = TPCXLayout::Colors256;
  else if (depth == 24)
    layout = TPCXLayout::Colors16M;
  else {
    progress.Abort(TIOError::ieUnsupported, "PCX layout: " + std::to_string(depth) + " bits per pixel");
    return;
  }
  const int w = bitmap.Width(), h = bitmap.Height();
  if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) {
    progress.Abort(TIOError::ieTooLargeForFormat, "a PCX file");
    return;
  }
  // Conversion and quantizing are done before the first byte is written, because the header
  // already needs the colour map.
  const TPCXSource source(bitmap, layout);
  int count = w;  // data bytes per line before rounding to even
  if (layout == TPCXLayout::BW) count = (w + 7) / 8;
  if (layout == TPCXLayout::Colors16) count = (w + 1) / 2;
  // Line lengths are rounded up to even: 17 pixels at 1 bit give 3 data bytes and a length of 4.
  const int bytesPerLine = (count + 1) & ~1;
  const bool rle = params.PCX_Compression != pcxUncompressed;

  TStreamWriter out(stream, progress);
  WritePCXHeader(out, params, source, layout, w, h, bytesPerLine, rle);
  TPCXLineWriter lines(out, w, bytesPerLine, rle);
  WritePCXLines(lines, source, layout, count, progress);
  // Has to be the last thing written, as the reader finds the palette by counting back from the
  // end.
  if (layout == TPCXLayout::Colors256 && !progress.IsAborting()) WritePCXPalette(out, source);
}

void WritePCXFile(const std::string& fileName, const TBitmap& bitmap, TIOParams& params,
                  TProgressRec& progress) {
  TSafeFileWriter writer(fileName);
  WritePCXStream(writer.Stream(), bitmap, params, progress);
  // Returning without Commit keeps an incomplete file from replacing the existing one. A failed
  // Commit is reported as an abort with its reason.
  if (progress.IsAborting()) return;
  std::string reason;
  if (!writer.Commit(reason)) progress.Abort(TIOError::ieMessage, reason);
}

// --- Format module ---------------------------------------------------------------

namespace {

// Accepts two tagged forms, whose lengths include the closing zero byte, and the bare header. The
// bare form is recognised by two bytes only, so the stream must also be longer than the header.
bool IsPCX(TStream& stream) {
  const TSignatureProbe p(stream);
  return (p.StreamSize > 12 && p.Starts("PCX2\0", 5)) || (p.StreamSize > 4 && p.Starts("PCX\0", 4)) ||
         (p.StreamSize > 128 && p.Have >= 2 && p.Bytes[0] == 10 && p.Bytes[1] <= 5);
}

const char* PCXVariant(const TIOParams& params) {
  return params.PCX_Compression == pcxUncompressed ? " Uncompressed" : nullptr;
}

// The reader looks at the name of the file it reads.
void PCXBeforeFileRead(TIOParams& params, const std::string& fileName, TColor) {
  params.FileName = fileName;
  params.FileType = ftPCX;
}

// The context's size hint is the PCX data length.
void ReadPCXModule(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress, const TReadContext& context) {
  ReadPCXStream(stream, bitmap, params, paramsOnly, progress, context.SizeHint);
}

}  // namespace

// Reading goes through ReadPCXModule, which passes on the context's size hint; writing needs no
// such step and uses WritePCXStream directly.
const TFormatModule kPCXFormat{
    .FileType = ftPCX,
    .FormatName = "PaintBrush",
    .Extensions = "PCX",
    .LoadExtensions = ".pcx",
    .SaveExtensions = ".pcx",
    .IsFormat = IsPCX,
    .Detect = TDetectStage::dsSignature,
    .Read = ReadPCXModule,
    .Write = WritePCXStream,
    .DescribeVariant = PCXVariant,
    .PrepareFileRead = PCXBeforeFileRead,
    .BlockHeader = TBlockHeader::bhSized,
    .BlockSignature = "PCX2",
    .ResolutionFromStream = true,
    .SaveDialogRank = 4,
    .SavePage = 64,
    .SavePageExtensions = ".pcx",
};

}  // namespace snapvane
