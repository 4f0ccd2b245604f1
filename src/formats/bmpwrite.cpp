// SPDX-License-Identifier: GPL-3.0-or-later
// Writing BMP files: the headers, the 1-, 4-, 8- and 24-bit pixels (4 and 8
// bits quantized, optionally run-length coded), and the banded 24-bit
// writer for images written in pieces.
#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include "formats/bmp.h"
#include "formats/codecio.h"
#include "formats/rle.h"
#include "imaging/bw.h"
#include "imaging/imagepalette.h"
#include "imaging/palette.h"

namespace snapvane {

namespace {

// Turns a bitmap into BMP bytes on a stream, whole or in bands, with the bottom row first. For a
// whole picture, WriteBMPStream wraps WriteBMP and turns exceptions into Abort. WriteBMP writes
// the headers with zero sizes, hands the pixels to one of three routines by depth, then seeks back
// and writes the headers again with the sizes filled in. TBMP24BandWriter can work out its sizes
// beforehand, so it writes final headers at once and seeks to the place of each band.
constexpr TRGB kBlackRGB = MakeRGB(0, 0, 0);
constexpr TRGB kWhiteRGB = MakeRGB(255, 255, 255);

// Entries go out as blue, green, red. The core header's palette has three bytes an entry and the
// others a zero fourth, so 256 colours take 768 or 1024 bytes; callers therefore read the pixel
// start from the stream afterwards.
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
  // Room for the longest header, 64 bytes. Only the first infoSize bytes are written, and fields
  // that are not set stay zero.
  std::uint8_t info[64] = {};
  std::size_t infoSize = 40;
  bool core = false;
  // 0 is uncompressed, 1 is RLE8, 2 is RLE4. WriteIndexedPixels goes by this value, not by params,
  // so header and pixel data agree.
  std::uint32_t compression = 0;

  TBMPHeaders(const TIOParams& params, int w, int h, int depth);
  void Write(TStreamWriter& out) const {
    out.Write(file, sizeof file);
    out.Write(info, infoSize);
  }
  void SetSizes(std::int64_t start, std::int64_t pixelStart, std::int64_t end, int depth);
};

// Fills in what is known before the pixels are written. The depth, like the sizes, stays zero
// until SetSizes.
TBMPHeaders::TBMPHeaders(const TIOParams& params, int w, int h, int depth)
    : infoSize(params.BMP_Version == bmpOS2v1   ? 12
               : params.BMP_Version == bmpOS2v2 ? 64
                                                : 40),
      core(params.BMP_Version == bmpOS2v1) {
  PutU32LE(info, static_cast<std::uint32_t>(infoSize));
  // The core layout has 16-bit sides, which is why WriteBMP refuses larger images first. Returning
  // here leaves compression at 0, so these files are never run-length coded.
  if (core) {
    PutU16LE(info + 4, static_cast<std::uint32_t>(w));
    PutU16LE(info + 6, static_cast<std::uint32_t>(h));
    PutU16LE(info + 8, 1);
    return;
  }
  // Run-length coding exists only for 4 and 8 bits; at other depths the request is ignored and the
  // pixels go out plain.
  if (params.BMP_Compression == bmpRLE && depth == 4) compression = 2;
  if (params.BMP_Compression == bmpRLE && depth == 8) compression = 1;
  PutU32LE(info + 4, static_cast<std::uint32_t>(w));
  PutU32LE(info + 8, static_cast<std::uint32_t>(h));
  PutU16LE(info + 12, 1);
  PutU32LE(info + 16, compression);
  // Dots per inch become dots per metre: 96 / 2.54 * 100 = 3779.5, stored as 3780.
  PutU32LE(info + 24, static_cast<std::uint32_t>(RoundToInt(params.DpiX / 2.54 * 100)));
  PutU32LE(info + 28, static_cast<std::uint32_t>(RoundToInt(params.DpiY / 2.54 * 100)));
  PutU32LE(info + 32, depth <= 8 ? 1u << depth : 0u);
  PutU32LE(info + 36, 1u << depth);
}

// Offsets count from start, not from the stream's beginning, so a BMP may sit inside a larger
// stream: start 100 and pixelStart 154 give a pixel offset of 54.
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
  // Always the full 1 << depth entries, as the header declares; those the image does not use stay
  // black.
  std::vector<TRGB> map(static_cast<std::size_t>(n), kBlackRGB);
  const bool rle = headers.compression != 0;
  if (src.Empty()) {
    params.SetColorMap(map);
    WritePalette(out, map, headers.core);
    const std::int64_t pixelStart = out.Stream().Position();
    // 0, 1 is the end-of-bitmap code, which a run-length coded file needs even without rows.
    if (rle && !progress.IsAborting()) out.Write(std::vector<std::uint8_t>{0, 1});
    return pixelStart;
  }
  // The image's own colours when it has no more than the palette holds.
  const TImagePalette indexer(src, n, 0);
  const std::vector<TRGB24>& pal = indexer.Palette();
  for (std::size_t i = 0; i < map.size() && i < pal.size(); ++i) map[i] = TRGB{pal[i].b, pal[i].g, pal[i].r};
  // Hands the palette actually written back to the caller through params.
  params.SetColorMap(map);
  WritePalette(out, map, headers.core);
  const std::int64_t pixelStart = out.Stream().Position();
  // Plain rows are padded to a multiple of 4 bytes: 5 pixels at 4 bits are 20 bits, (20 + 31) / 32
  // * 4 = 4 bytes. The 64-bit product keeps a very wide row from overflowing.
  const std::size_t rowLen = static_cast<std::size_t>((static_cast<std::int64_t>(w) * depth + 31) / 32 * 4);
  std::vector<std::uint8_t> idx(static_cast<std::size_t>(w)), row(rowLen), code;
  code.reserve(static_cast<std::size_t>(w) * 10);
  for (int i = 0; i < h; ++i) {
    progress.Report(i);
    // Also catches a short write of the previous row, since TStreamWriter reports that through the
    // same progress record.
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
    // The 4-bit branch ORs into the row, so bits of the previous row would show through without
    // this; it also zeroes the padding.
    std::fill(row.begin(), row.end(), 0);
    if (depth == 8) {
      std::copy(idx.begin(), idx.end(), row.begin());
    } else {
      // The left pixel of each pair takes the high half of the byte: indices 3, 10, 7 become 0x3A,
      // 0x70.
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
  // Reads the map back from params, so SetColorMap has to come first.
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
  // A failed header write keeps the loop from starting. The inner loop advances i, so each pass
  // goes on where the last batch ended.
  for (int i = 0; i < h && !out.Failed();) {
    rows.clear();
    for (; i < h && static_cast<int>(rows.size()) < kRowsPerWrite; ++i) {
      progress.Report(i);
      if (progress.IsAborting()) break;
      rows.push_back({src.ScanLine(h - 1 - i), rowLen});
    }
    // WritePieces goes round TStreamWriter, so a short write must be reported here. Rows gathered
    // before a cancel still go out, and then the loop ends.
    if (!rows.empty() && out.Stream().WritePieces(rows.data(), rows.size()) != rows.size() * rowLen)
      progress.Abort(TIOError::ieShortWrite);
    if (progress.IsAborting()) break;
  }
}

void WriteBMP(TStream& stream, const TBitmap& source, TIOParams& params, TProgressRec& progress) {
  TBitmap converted;
  // A 1-bit source stays as it is, so that 1-bit output can keep its pixels without dithering.
  const TBitmap& bitmap = source.PixelFormat() == TPixelFormat::pf1bit ? source : As24Bit(source, converted);
  const std::int64_t start = stream.Position();
  TStreamWriter out(stream, progress);
  // BitsPerSample decides first; SamplesPerPixel only separates 8 from 24. With 8 bits per sample,
  // one sample gives 8 and three give 24.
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
  // Stands for 24-bit files, which have no palette; the other two routines return a later
  // position.
  std::int64_t pixelStart = stream.Position();
  progress.Begin(h);
  // As24Bit widens a 1-bit source here. A bitmap already held in converted is 24-bit and comes
  // back untouched, so it is not overwritten while in use.
  if (depth == 4 || depth == 8)
    pixelStart = WriteIndexedPixels(out, As24Bit(bitmap, converted), depth, headers, params, progress);
  else if (depth == 1)
    pixelStart = WriteOneBitPixels(out, bitmap, headers.core, params, progress);
  else
    WriteTrueColourPixels(out, As24Bit(bitmap, converted), progress);
  if (progress.IsAborting()) return;  // headers keep their zero sizes

  // Must be taken before seeking back. The second header write has the same length as the first,
  // so it covers exactly those bytes, and the stream is then left after the file.
  const std::int64_t end = stream.Position();
  headers.SetSizes(start, pixelStart, end, depth);
  stream.SetPosition(start);
  headers.Write(out);
  stream.SetPosition(end);
}

}  // namespace

// Negative sides count as 0. m_rowLength is computed from m_width and relies on that member being
// declared before it.
TBMP24BandWriter::TBMP24BandWriter(TStream& stream, int width, int height, const TIOParams& params)
    : m_stream(stream),
      m_start(stream.Position()),
      m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_rowLength(static_cast<std::size_t>(TBitmap::RowLength(m_width, TPixelFormat::pf24bit))),
      m_dpiX(params.DpiX),
      m_dpiY(params.DpiY) {}

bool TBMP24BandWriter::WriteHeaders() {
  // Rows include their padding: a 3 x 2 picture has 12-byte rows, 24 pixel bytes and a file size
  // of 54 + 24 = 78.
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
  // Seeks first, so the headers may be written before or after the bands.
  m_stream.SetPosition(m_start);
  return m_stream.WriteBuffer(header, sizeof header);
}

bool TBMP24BandWriter::WriteBand(int y0, int rows, const TBitmap& band) {
  if (rows <= 0) return true;
  // Comparing rows with m_height - y0, once y0 is known not to be negative, avoids the overflow
  // that y0 + rows could have.
  if (y0 < 0 || rows > m_height - y0 || rows > band.Height() || band.Width() != m_width ||
      band.PixelFormat() != TPixelFormat::pf24bit)
    return false;
  // The file holds the bottom row first: the band's last row comes first.
  m_pieces.clear();
  for (int i = rows - 1; i >= 0; --i) m_pieces.push_back({band.ScanLine(i), m_rowLength});
  // Skips the rows below the band, which come earlier in the file. At height 100, rows 0 to 15
  // start 84 rows after the headers, and rows 84 to 99 directly after them.
  const std::int64_t at =
      m_start + 54 + static_cast<std::int64_t>(m_rowLength) * static_cast<std::int64_t>(m_height - y0 - rows);
  m_stream.SetPosition(at);
  return m_stream.WritePieces(m_pieces.data(), m_pieces.size()) ==
         m_rowLength * static_cast<std::size_t>(rows);
}

// Needed because the last band written may lie anywhere; going from top to bottom, it is the one
// next to the headers.
void TBMP24BandWriter::Finish() {
  m_stream.SetPosition(m_start + 54 +
                       static_cast<std::int64_t>(m_rowLength) * static_cast<std::int64_t>(m_height));
}

// The result refers to image or to storage, so both must outlive its use.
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
  // The dither works in place and src may be the caller's image, so it gets a copy.
  result.image = DuplicateBitmap(src);
  BlackWhiteDither(result.image);
  return result;
}

void WriteBMPStream(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
  // bad_alloc derives from std::exception and has to be caught first, or running out of memory
  // would be reported as a plain message.
  try {
    WriteBMP(stream, bitmap, params, progress);
  } catch (const std::bad_alloc&) {  // the image or a buffer
    progress.Abort(TIOError::ieOutOfMemory);
  } catch (const std::exception& e) {
    progress.Abort(TIOError::ieMessage, std::string("BMP: ") + e.what());
  }
}

}  // namespace snapvane
