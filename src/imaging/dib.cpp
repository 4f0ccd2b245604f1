// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/dib.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace snapvane {

namespace {

// Converts between TBitmap images and device-independent bitmap blocks. EncodeDIB clips the area,
// then writes header, table and bottom-up rows into one zero-filled buffer. DecodeDIB runs in
// stages that depend on each other: ParseDIBHeader validates and normalises the header,
// ReadDIBColours uses it to find masks, table and pixel start, and then either DecodeDIBRLE or
// DecodeDIBRows paints through a TDIBPainter. The later stages index the block on the strength of
// the earlier checks, so the order must stay. The target is replaced only at the very end.
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
// Writing byte by byte gives little-endian fields whatever the host's byte order, and p needs no
// alignment.
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Returns false so that callers can write "return condition || Fail(...)": the message is stored
// only when the condition does not hold. A null error just drops the text.
bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// One channel of a bit-field pixel scaled to 8 bits: the mask's bits taken
// from its lowest set bit, widened by shifting left (the lowest bits stay
// 0), or cut to their top 8 bits when the field is wider.
struct Field {
  std::uint32_t mask = 0;
  int shift = 0, bits = 0;
  explicit Field(std::uint32_t m) : mask(m) {
    if (!m) return;
    shift = std::countr_zero(m);
    bits = std::popcount(m >> shift);
  }
  std::uint8_t operator()(std::uint32_t px) const {
    if (!mask) return 0;
    const std::uint32_t v = (px & mask) >> shift;
    // For the mask 0x7C00, shift is 10 and bits is 5, so a full field of 31 becomes 31 << 3 = 248,
    // not 255. A 10-bit field is shifted right by 2 instead.
    return static_cast<std::uint8_t>(bits >= 8 ? v >> (bits - 8) : v << (8 - bits));
  }
};

}  // namespace

std::vector<std::uint8_t> EncodeDIB(const TBitmap& image, int x1, int y1, int x2, int y2) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, image.Width());
  y2 = std::min(y2, image.Height());
  // An area that lies outside the image or is inverted gives 0 here, so the result is a valid
  // header without rows rather than a negative size.
  const int w = std::max(x2 - x1, 0), h = std::max(y2 - y1, 0);
  const bool oneBit = image.PixelFormat() == TPixelFormat::pf1bit;
  const int bpp = oneBit ? 1 : 24;
  // Rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 =
  // 8 words, so 32 bytes. The 64-bit product keeps a wide image from overflowing int.
  const std::size_t rowLen = static_cast<std::size_t>(((static_cast<std::int64_t>(w) * bpp + 31) / 32) * 4);
  const std::size_t tableLen = oneBit ? 8 : 0;
  // The zero fill matters: compression, colour count, table entry 0, row padding and clear 1-bit
  // pixels are never written below. A colour count of 0 means the full table of 2 entries for a
  // 1-bit block.
  std::vector<std::uint8_t> block(40 + tableLen + rowLen * static_cast<std::size_t>(h) + 4, 0);
  std::uint8_t* hdr = block.data();
  Put32(hdr + 0, 40);
  Put32(hdr + 4, static_cast<std::uint32_t>(w));
  Put32(hdr + 8, static_cast<std::uint32_t>(h));
  Put16(hdr + 12, 1);
  Put16(hdr + 14, static_cast<std::uint16_t>(bpp));
  if (oneBit) {
    // Entry 0 black, entry 1 white (reserved byte 255 as well).
    std::memset(hdr + 44, 255, 4);
  }
  std::uint8_t* rows = block.data() + 40 + tableLen;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* d = rows + rowLen * static_cast<std::size_t>(h - 1 - y);  // bottom row first
    const std::uint8_t* s = image.ScanLine(y1 + y);
    if (!oneBit) {
      std::memcpy(d, s + 3 * x1, static_cast<std::size_t>(w) * 3);
      continue;
    }
    // The area may start in the middle of a byte, so bits are moved one at a time. With x1 = 3,
    // source bit 3 of byte 0 lands in bit position 0 of the row, counted from the most significant
    // end. Only set bits need a write.
    for (int x = 0; x < w; ++x) {
      const int sx = x1 + x;
      if (s[sx >> 3] & (0x80 >> (sx & 7))) d[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
  }
  return block;
}

namespace {

// What the block's header says.
struct TDIBHeader {
  std::uint32_t size = 0;
  // Held in 64 bits so that negating the lowest 32-bit height, -2147483648, does not overflow.
  std::int64_t width = 0, height = 0;
  int bits = 0;
  std::uint32_t compression = 0, colorsUsed = 0;
  std::size_t entrySize = 4;  // colour table entry: 3 bytes after a core header
  bool topDown = false;
  bool Rle() const { return compression == 1 || compression == 2; }
};

// Compressions each depth may have.
bool CompressionFitsDepth(int bits, std::uint32_t compression, std::string* error) {
  // 1 is run-length coding for 8 bits, 2 is run-length coding for 4 bits and 3 is bit fields.
  // Later code relies on this pairing and picks its decoder from the compression value alone.
  switch (bits) {
    case 1:
    case 24:
      return compression == 0 || Fail(error, "unsupported compression for this depth");
    case 4:
      return compression == 0 || compression == 2 || Fail(error, "unsupported compression for this depth");
    case 8:
      return compression == 0 || compression == 1 || Fail(error, "unsupported compression for this depth");
    case 16:
    case 32:
      return compression == 0 || compression == 3 || Fail(error, "unsupported compression for this depth");
    default:
      return Fail(error, "unsupported bit count");
  }
}

bool ParseDIBHeader(const std::uint8_t* data, std::size_t size, std::uint64_t maxPixels, TDIBHeader& h,
                    std::string* error) {
  // 12 bytes cover the smallest header, so the core fields can be read once this has passed.
  // Longer headers are checked against size separately before their fields are touched.
  if (!data || size < 12) return Fail(error, "bitmap block too short for its header");
  h.size = Get32(data);
  if (h.size == 12) {
    // Core header: 16-bit width and height, 3-byte colour table entries.
    h.width = Get16(data + 4);
    // Read as signed, unlike the width, so a negative height can mark a top-down block here too.
    h.height = static_cast<std::int16_t>(Get16(data + 6));
    h.bits = Get16(data + 10);
    h.entrySize = 3;
  } else {
    if (h.size < 40) return Fail(error, "unknown bitmap header size");
    if (h.size > size) return Fail(error, "truncated bitmap header");
    h.width = static_cast<std::int32_t>(Get32(data + 4));
    h.height = static_cast<std::int32_t>(Get32(data + 8));
    h.bits = Get16(data + 14);
    h.compression = Get32(data + 16);
    h.colorsUsed = Get32(data + 32);
  }
  h.topDown = h.height < 0;
  // From here on height is positive and topDown alone carries the row order.
  if (h.topDown) h.height = -h.height;
  if (h.width <= 0 || h.height <= 0) return Fail(error, "bitmap without pixels");
  // Both factors are positive and fit in 32 bits, so the 64-bit product cannot wrap.
  if (static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height) > maxPixels)
    return Fail(error, "bitmap too large");
  if (!CompressionFitsDepth(h.bits, h.compression, error)) return false;
  if (h.Rle() && h.topDown) return Fail(error, "run-length bitmaps cannot be stored top-down");
  return true;
}

// The bit-field masks and the colour table after the header; pos moves
// past them (or to pixelOffset when one is given).
struct TDIBColours {
  // The 5-5-5 layout in the order red, green, blue, which stays in force for 16-bit blocks without
  // bit fields.
  std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  TColor table[256] = {};
  std::size_t usable = 0;  // table entries read
};

bool ReadDIBColours(const std::uint8_t* data, std::size_t size, const TDIBHeader& h, std::int64_t pixelOffset,
                    TDIBColours& c, std::size_t& pos, std::string* error) {
  pos = h.size;
  // Bit-field masks follow a header too short to hold them (40 bytes);
  // headers of 52 bytes and more hold them at offset 40.
  if (h.compression == 3) {
    if (h.size < 52) {
      if (size < pos + 12) return Fail(error, "truncated bit-field masks");
      for (int i = 0; i < 3; ++i) c.masks[i] = Get32(data + pos + 4 * i);
      pos += 12;
    } else {
      // These 12 bytes are inside the block, because ParseDIBHeader has checked that the whole
      // header fits in size.
      for (int i = 0; i < 3; ++i) c.masks[i] = Get32(data + 40 + 4 * i);
    }
  }
  std::size_t tableCount = h.colorsUsed;
  // A count of 0 stands for a full table: 16 entries at 4 bits, 256 at 8 bits.
  if (h.bits <= 8 && tableCount == 0) tableCount = std::size_t{1} << h.bits;
  if (h.bits <= 8 && tableCount > 256) return Fail(error, "colour table longer than 256 entries");
  // Dividing the remaining bytes avoids a product that could overflow, and the min keeps the
  // unsigned subtraction from wrapping. When this passes, pos plus the table cannot go beyond
  // size.
  if (tableCount > (size - std::min(size, pos)) / h.entrySize) return Fail(error, "truncated colour table");
  c.usable = std::min<std::size_t>(tableCount, 256);
  for (std::size_t i = 0; i < c.usable && h.bits <= 8; ++i) {
    const std::uint8_t* e = data + pos + i * h.entrySize;
    c.table[i] = RGB(e[2], e[1], e[0]);
  }
  // Deeper formats may carry a table as well. Its entries are not read, but they must be skipped
  // to reach the pixels.
  pos += tableCount * h.entrySize;
  if (pixelOffset >= 0) {
    if (static_cast<std::uint64_t>(pixelOffset) > size) return Fail(error, "pixel data outside the block");
    // An explicit offset replaces the computed position, so any gap between table and pixels is
    // skipped.
    pos = static_cast<std::size_t>(pixelOffset);
  }
  return true;
}

// Writes the block's pixels into the image: rows counted in file order,
// indices through the colour table (indices past it show black).
class TDIBPainter {
 public:
  TDIBPainter(TBitmap& out, const TDIBHeader& h, const TDIBColours& c) : m_out(out), m_h(h), m_c(c) {}
  std::uint8_t* Row(int fileRow) const {
    return m_out.ScanLine(m_h.topDown ? fileRow : m_out.Height() - 1 - fileRow);
  }
  // Writes three bytes in blue, green, red order, so the row must belong to a 24-bit image. The
  // usable test also covers short tables: with 3 entries read, index 5 gives black.
  void Index(std::uint8_t* row, int x, unsigned index) const {
    const TColor c = index < m_c.usable ? m_c.table[index] : kBlack;
    row[3 * x] = static_cast<std::uint8_t>(GetBValue(c));
    row[3 * x + 1] = static_cast<std::uint8_t>(GetGValue(c));
    row[3 * x + 2] = static_cast<std::uint8_t>(GetRValue(c));
  }

 private:
  TBitmap& m_out;
  const TDIBHeader& m_h;
  const TDIBColours& m_c;
};

// Run-length data: pairs from the bottom row up, every write clipped to
// the image and every read to the block.
void DecodeDIBRLE(const std::uint8_t* data, std::size_t size, std::size_t pos, const TDIBHeader& h,
                  const TDIBPainter& paint, int w, int ht) {
  const bool rle4 = h.compression == 2;
  int x = 0, y = 0;  // y counts file rows from the bottom
  std::size_t p = pos;
  // Each pass needs a whole pair. Testing y here also covers rows reached by an end-of-line or a
  // jump, so Row(y) below gets a valid row.
  while (p + 1 < size && y < ht) {
    const unsigned n = data[p], v = data[p + 1];
    p += 2;
    if (n > 0) {
      std::uint8_t* row = paint.Row(y);
      // A run past the right edge is cut, not wrapped into the next row. For 4 bits the two halves
      // of v alternate, high half first: n = 3 with v = 0x12 gives 1, 2, 1.
      for (unsigned i = 0; i < n && x < w; ++i, ++x)
        paint.Index(row, x, rle4 ? ((i & 1) ? (v & 0x0F) : (v >> 4)) : v);
      continue;
    }
    if (v == 0) {
      x = 0;
      ++y;
    } else if (v == 1) {
      break;
    } else if (v == 2) {
      if (p + 1 >= size) break;
      // A jump only moves right and up, and the pixels it passes over are not written. x may end
      // beyond the width, which the x < w tests catch.
      x += data[p];
      y += data[p + 1];
      p += 2;
    } else {
      const std::size_t bytes = rle4 ? (v + 1) / 2 : v;
      // Data that ends early stops the decoding without an error: the rows painted so far are kept
      // and DecodeDIB still returns true.
      if (p + bytes > size) break;
      std::uint8_t* row = paint.Row(y);
      for (unsigned i = 0; i < v; ++i) {
        const unsigned index =
            rle4 ? ((i & 1) ? (data[p + i / 2] & 0x0F) : (data[p + i / 2] >> 4)) : data[p + i];
        if (x < w) paint.Index(row, x, index);
        ++x;
      }
      // Literal runs are padded to an even length. Five 4-bit pixels take 3 bytes, so p moves by
      // 4.
      p += bytes + (bytes & 1);
    }
  }
}

// Uncompressed and bit-field rows of rowLen bytes each.
void DecodeDIBRows(const std::uint8_t* pixels, std::uint64_t rowLen, const TDIBHeader& h,
                   const TDIBColours& c, const TDIBPainter& paint, TBitmap& out, bool keepOneBit) {
  const int w = out.Width(), ht = out.Height();
  const Field fr(c.masks[0]), fg(c.masks[1]), fb(c.masks[2]);
  for (int fy = 0; fy < ht; ++fy) {
    const std::uint8_t* s = pixels + rowLen * static_cast<std::uint64_t>(fy);
    std::uint8_t* d = paint.Row(fy);
    switch (h.bits) {
      case 1:
        if (keepOneBit) {
          // Both sides keep the leftmost pixel in the top bit, so the bytes can be copied without
          // going through the table.
          std::memcpy(d, s, static_cast<std::size_t>(out.RowLength()));
        } else {
          for (int x = 0; x < w; ++x) paint.Index(d, x, (s[x >> 3] >> (7 - (x & 7))) & 1);
        }
        break;
      case 4:
        for (int x = 0; x < w; ++x) paint.Index(d, x, (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4));
        break;
      case 8:
        for (int x = 0; x < w; ++x) paint.Index(d, x, s[x]);
        break;
      case 16:
        for (int x = 0; x < w; ++x) {
          const std::uint32_t px = Get16(s + 2 * x);
          d[3 * x] = fb(px);
          d[3 * x + 1] = fg(px);
          d[3 * x + 2] = fr(px);
        }
        break;
      case 24:
        std::memcpy(d, s, static_cast<std::size_t>(w) * 3);
        break;
      case 32:
        for (int x = 0; x < w; ++x) {
          d[3 * x] = s[4 * x];
          d[3 * x + 1] = s[4 * x + 1];
          d[3 * x + 2] = s[4 * x + 2];
        }
        break;
    }
  }
}

}  // namespace

bool DecodeDIB(const std::uint8_t* data, std::size_t size, TBitmap& target, std::string* error,
               std::int64_t pixelOffset, std::uint64_t maxPixels) {
  TDIBHeader h;
  if (!ParseDIBHeader(data, size, maxPixels, h, error)) return false;
  TDIBColours c;
  std::size_t pos = 0;
  if (!ReadDIBColours(data, size, h, pixelOffset, c, pos, error)) return false;
  const std::uint64_t rowLen =
      ((static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.bits) + 31) / 32) * 4;
  // Run-length data has no fixed row size, so its decoder checks bounds as it reads. For the rest
  // this one test covers every row read later. ReadDIBColours leaves pos at or below size, so the
  // subtraction cannot wrap.
  if (!h.Rle() && rowLen * static_cast<std::uint64_t>(h.height) > size - pos)
    return Fail(error, "truncated pixel data");

  const int w = static_cast<int>(h.width), ht = static_cast<int>(h.height);
  // Black-and-white blocks stay 1-bit; a two-entry table of other colours
  // (or inverted) goes through 24 bits so the picture keeps its colours.
  const bool keepOneBit = h.bits == 1 && (c.usable < 2 || (c.table[0] == kBlack && c.table[1] == kWhite));
  TBitmap out;
  out.SetSize(1, 1);
  out.SetPixelFormat(keepOneBit ? TPixelFormat::pf1bit : TPixelFormat::pf24bit);
  out.SetSize(w, ht);
  // The painter keeps references to out, h and c, so all three must outlive it, and out may be
  // moved away only after painting.
  const TDIBPainter paint(out, h, c);
  if (h.Rle())
    DecodeDIBRLE(data, size, pos, h, paint, w, ht);
  else
    DecodeDIBRows(data + pos, rowLen, h, c, paint, out, keepOneBit);
  target = std::move(out);
  return true;
}

}  // namespace snapvane
