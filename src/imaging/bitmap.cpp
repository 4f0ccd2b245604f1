// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/bitmap.h"

#include "imaging/parallel.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace snapvane {

namespace {

// Holds the pixels of a TBitmap, from 1-bit palette images to 32-bit colour, and copies, scales,
// fills, converts and compares them. Size, format and palette together decide what m_bits means:
// RowLength derives the row layout from width and format, so SetSize and SetPixelFormat build a
// new block and carry the old pixels across. Pixel and SetPixel translate between stored bits and
// a TColor; the other operations use them wherever no whole-byte path fits. The table here is
// indexed by the enum's integer value, so its order has to follow the enum.
constexpr int kBitsPerPixel[] = {0, 1, 4, 8, 15, 16, 24, 32, 0};

// Bytes per pixel used for storage of the byte-aligned formats.
int StorageBits(TPixelFormat f) {
  // Row sizes and byte offsets must use this, not the nominal depth: a 15-bit pixel occupies two
  // bytes, and pfDevice has no depth of its own in the table.
  switch (f) {
    case TPixelFormat::pfDevice:
      return 24;  // stored as 24 bits: the device format of a buffer here
    case TPixelFormat::pf15bit:
      return 16;
    default:
      return kBitsPerPixel[static_cast<int>(f)];
  }
}

std::vector<TColor> DefaultPalette(TPixelFormat f) {
  switch (f) {
    case TPixelFormat::pf1bit:
      return {kBlack, kWhite};
    case TPixelFormat::pf4bit: {
      // The 16 colours of the classic VGA palette.
      static const TColor vga[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                     0x808000, 0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF,
                                     0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
      return std::vector<TColor>(vga, vga + 16);
    }
    case TPixelFormat::pf8bit: {
      std::vector<TColor> p(256);
      // A grey ramp in which index and grey level are the same number.
      for (int i = 0; i < 256; ++i) p[static_cast<std::size_t>(i)] = RGB(i, i, i);
      return p;
    }
    default:
      return {};
  }
}

// Squared distance in RGB, without weights. The strict comparison lets the lowest index win among
// equal or duplicate colours. An empty palette gives 0.
int NearestPaletteIndex(const std::vector<TColor>& palette, TColor c) {
  int best = 0;
  // Negative means no entry has been measured yet, so the first one is taken whatever its
  // distance.
  long bestD = -1;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    long dr = GetRValue(palette[i]) - GetRValue(c);
    long dg = GetGValue(palette[i]) - GetGValue(c);
    long db = GetBValue(palette[i]) - GetBValue(c);
    long d = dr * dr + dg * dg + db * db;
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

}  // namespace

void TBitmap::FillNew(std::size_t bytes, std::uint8_t value) {
  // A large block's first touch costs more than its fill (the kernel clears
  // each fresh page): both are spread over the cores, 1 MiB a piece.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  if (bytes < 4 * kPiece) {
    m_bits.assign(bytes, value);
    return;
  }
  // The old contents are dropped first, so that resize creates every element anew and has nothing
  // to copy over.
  m_bits.clear();
  m_bits.shrink_to_fit();
  m_bits.resize(bytes);  // default-initialised: not yet touched
  std::uint8_t* data = m_bits.data();
  // Rounded up, so a remainder gets a piece of its own: 5.5 MiB makes 6 pieces. The min below then
  // ends the last one at the real size.
  const int pieces = static_cast<int>((bytes + kPiece - 1) / kPiece);
  ParallelFor(0, pieces, 2, [&](int lo, int hi) {
    const std::size_t from = static_cast<std::size_t>(lo) * kPiece;
    const std::size_t to = std::min(bytes, static_cast<std::size_t>(hi) * kPiece);
    std::memset(data + from, value, to - from);
  });
}

// The nominal depth, 15 for pf15bit, where StorageBits gives the 16 bits actually taken up.
int BitsPerPixel(TPixelFormat format) { return kBitsPerPixel[static_cast<int>(format)]; }

int TBitmap::RowLength(int width, TPixelFormat format) {
  if (width <= 0) return 0;
  // Rows are rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 4 words or 16
  // bytes, one of them padding. The product is taken in 64 bits because a large width times 32
  // overflows an int.
  std::int64_t bits = static_cast<std::int64_t>(width) * StorageBits(format);
  return static_cast<int>(((bits + 31) / 32) * 4);
}

TBitmap::TBitmap(int width, int height, TPixelFormat format) {
  // The format comes first so that SetSize allocates once, with the right row length. The other
  // way round, the pixels would be allocated and then converted.
  SetPixelFormat(format);
  SetSize(width, height);
}

// Resizes while keeping the top-left part of the picture. Negative sizes count as 0, and an
// unchanged size returns with the pixels as they are, not refilled. If the size is refused or the
// memory cannot be had, it throws and the bitmap keeps its former state.
void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == m_width && height == m_height) return;
  const std::int64_t newRow = RowLength(width, m_format);
  const std::uint64_t bytes = static_cast<std::uint64_t>(newRow) * static_cast<std::uint64_t>(height);
  // The side limits matter besides the byte limit, because RowLength narrows to int: at 1 << 28
  // pixels of 32 bits a row is 1 << 30 bytes, which still fits.
  if (bytes > kMaxBitmapBytes || width > (1 << 28) || height > (1 << 28))
    throw std::length_error("image too large: " + std::to_string(width) + " x " + std::to_string(height));
  // old takes over the pixel block by swap, without copying it. It needs the former size, format
  // and palette too, so that its own ScanLine and Pixel read the block correctly.
  TBitmap old;
  old.m_width = m_width;
  old.m_height = m_height;
  old.m_format = m_format;
  old.m_palette = m_palette;
  old.m_bits.swap(m_bits);

  m_width = width;
  m_height = height;
  // New area takes the fill colour; then the old pixels go back top-left.
  // In the 24-bit formats a fill colour of three equal bytes (black, white,
  // greys) is the block's initial value, with only the row padding set back
  // to zero: no second pass over the block.
  const bool uniformFill = (m_format == TPixelFormat::pf24bit || m_format == TPixelFormat::pfDevice) &&
                           GetRValue(m_fillColor) == GetGValue(m_fillColor) &&
                           GetRValue(m_fillColor) == GetBValue(m_fillColor);
  const std::uint8_t initial = uniformFill ? static_cast<std::uint8_t>(GetRValue(m_fillColor)) : 0;
  try {
    FillNew(static_cast<std::size_t>(bytes), m_width == 0 || m_height == 0 ? 0 : initial);
  } catch (...) {
    // The block could not be had: the bitmap stays as it was.
    m_width = old.m_width;
    // Format and palette were not changed, so size and block are all there is to put back.
    m_height = old.m_height;
    m_bits.swap(old.m_bits);
    throw;
  }
  // With no area there is nothing to fill or keep: shrinking to zero discards the picture, and a
  // later SetSize does not bring it back.
  if (m_width == 0 || m_height == 0) return;
  if (uniformFill) {
    const std::size_t pixels = static_cast<std::size_t>(width) * 3, row = static_cast<std::size_t>(newRow);
    if (initial != 0 && row > pixels)
      for (int y = 0; y < height; ++y) std::memset(ScanLine(y) + pixels, 0, row - pixels);
  } else {
    Fill(m_fillColor);
  }
  // The overlap of old and new size; when growing from an empty bitmap it is zero and only the
  // fill remains.
  const int keepW = std::min(old.m_width, width);
  const int keepH = std::min(old.m_height, height);
  if (keepW <= 0 || keepH <= 0) return;
  const int bpp = StorageBits(m_format);
  if (bpp >= 8) {
    const std::size_t n = static_cast<std::size_t>(keepW) * static_cast<std::size_t>(bpp / 8);
    for (int y = 0; y < keepH; ++y) std::memcpy(ScanLine(y), old.ScanLine(y), n);
  } else {
    // Whole bytes in one piece, then the pixels of a partial last byte.
    const int whole = keepW * bpp / 8;
    // For 13 pixels of 1 bit, one whole byte is copied and pixels 8 to 12 go one by one. Copying
    // the second byte whole would overwrite the fill in the new pixels beside them.
    const int perByte = 8 / bpp;
    for (int y = 0; y < keepH; ++y) {
      std::memcpy(ScanLine(y), old.ScanLine(y), static_cast<std::size_t>(whole));
      for (int x = whole * perByte; x < keepW; ++x) SetPixel(x, y, old.Pixel(x, y));
    }
  }
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  // pfCustom has no storage depth, so no row layout could be worked out for it.
  if (format == TPixelFormat::pfCustom) throw std::invalid_argument("Invalid pixel format");
  if (format == m_format) {
    // A palette already set is kept; asking for the current format does not reset it.
    if (m_palette.empty()) m_palette = DefaultPalette(format);
    return;
  }
  if (Empty()) {
    m_format = format;
    m_palette = DefaultPalette(format);
    m_bits.assign(static_cast<std::size_t>(RowLength()) * static_cast<std::size_t>(std::max(m_height, 0)), 0);
    return;
  }
  // The conversion is built in a separate bitmap and swapped in at the end, so an exception from
  // the allocation leaves this one unchanged. Draw matches colours against the default palette of
  // the new format; the palette of the source is not carried over.
  TBitmap converted;
  converted.m_format = format;
  converted.m_palette = DefaultPalette(format);
  converted.m_fillColor = m_fillColor;
  converted.SetSize(m_width, m_height);
  converted.Draw(0, 0, *this);
  std::swap(m_format, converted.m_format);
  m_palette.swap(converted.m_palette);
  m_bits.swap(converted.m_bits);
}

// Reads one pixel as a colour, through the palette for the indexed formats. x is not checked here,
// so callers keep it within the row.
TColor TBitmap::Pixel(int x, int y) const {
  const std::uint8_t* row = ScanLine(y);
  switch (m_format) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit: {
      int index;
      // The leftmost pixel sits in the highest bits: at 1 bit, x = 10 is byte 1 shifted right by
      // 5; at 4 bits, an even x is the upper half of the byte.
      if (m_format == TPixelFormat::pf1bit)
        index = (row[x >> 3] >> (7 - (x & 7))) & 1;
      else if (m_format == TPixelFormat::pf4bit)
        index = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
      else
        index = row[x];
      // A 1-bit image without a full palette still reads as black for 0 and white for 1.
      if (m_format == TPixelFormat::pf1bit && m_palette.size() < 2) return index ? kWhite : kBlack;
      // An index beyond the palette reads as black instead of running past its end.
      return static_cast<std::size_t>(index) < m_palette.size() ? m_palette[static_cast<std::size_t>(index)]
                                                                : kBlack;
    }
    case TPixelFormat::pf15bit: {
      int v = row[2 * x] | (row[2 * x + 1] << 8);
      int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      // The top bits are repeated at the bottom so that the ends of the range are reached: 31
      // becomes 248 | 7 = 255, where a plain shift would stop at 248.
      return RGB((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
    }
    case TPixelFormat::pf16bit: {
      int v = row[2 * x] | (row[2 * x + 1] << 8);
      int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
      // Green has six bits here, so it shifts by 2 and repeats its top two: 63 becomes 252 | 3 =
      // 255.
      return RGB((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
    }
    case TPixelFormat::pf32bit: {
      const std::uint8_t* p = row + 4 * x;
      return RGB(p[2], p[1], p[0]);
    }
    default: {
      const std::uint8_t* p = row + 3 * x;
      return RGB(p[2], p[1], p[0]);
    }
  }
}

// Stores a colour as closely as the format allows: the nearest palette entry for the indexed
// formats, dropped low bits for 15 and 16 bits. As with Pixel, x has to lie within the row.
void TBitmap::SetPixel(int x, int y, TColor c) {
  std::uint8_t* row = ScanLine(y);
  switch (m_format) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit: {
      int index;
      if (m_format == TPixelFormat::pf1bit && m_palette.size() == 2 && m_palette[0] == kBlack &&
          m_palette[1] == kWhite) {
        // The usual black-and-white palette: nearer of the two by distance.
        const long r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
        const long toBlack = r * r + g * g + b * b;
        const long toWhite = (255 - r) * (255 - r) + (255 - g) * (255 - g) + (255 - b) * (255 - b);
        // This comes down to r + g + b >= 383, so grey 127 turns black and grey 128 white. It
        // gives the same choice as the palette search without running it.
        index = toWhite < toBlack ? 1 : 0;
      } else if (m_palette.empty()) {
        index = NearestPaletteIndex(DefaultPalette(m_format), c);
      } else {
        index = NearestPaletteIndex(m_palette, c);
      }
      if (m_format == TPixelFormat::pf1bit) {
        // Only this pixel's bit may change, as up to seven neighbours share the byte. The 4-bit
        // branch keeps the other half of its byte for the same reason.
        const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
        if (index)
          row[x >> 3] |= mask;
        else
          row[x >> 3] &= static_cast<std::uint8_t>(~mask);
      } else if (m_format == TPixelFormat::pf4bit) {
        std::uint8_t& b = row[x >> 1];
        b = (x & 1) ? static_cast<std::uint8_t>((b & 0xF0) | index)
                    : static_cast<std::uint8_t>((b & 0x0F) | (index << 4));
      } else {
        row[x] = static_cast<std::uint8_t>(index);
      }
      break;
    }
    case TPixelFormat::pf15bit: {
      // Pixels are stored low byte first, matching how Pixel reads them: white is 0x7FFF, stored
      // as FF 7F.
      int v = ((GetRValue(c) >> 3) << 10) | ((GetGValue(c) >> 3) << 5) | (GetBValue(c) >> 3);
      row[2 * x] = static_cast<std::uint8_t>(v);
      row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      break;
    }
    case TPixelFormat::pf16bit: {
      int v = ((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) | (GetBValue(c) >> 3);
      row[2 * x] = static_cast<std::uint8_t>(v);
      row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      break;
    }
    case TPixelFormat::pf32bit: {
      std::uint8_t* p = row + 4 * x;
      p[0] = static_cast<std::uint8_t>(GetBValue(c));
      p[1] = static_cast<std::uint8_t>(GetGValue(c));
      p[2] = static_cast<std::uint8_t>(GetRValue(c));
      // Pixel ignores the fourth byte; writing 0 gives it a fixed value, which matters because
      // operator== compares whole rows.
      p[3] = 0;
      break;
    }
    default: {
      std::uint8_t* p = row + 3 * x;
      p[0] = static_cast<std::uint8_t>(GetBValue(c));
      p[1] = static_cast<std::uint8_t>(GetGValue(c));
      p[2] = static_cast<std::uint8_t>(GetRValue(c));
    }
  }
}

// Fills columns x1 to x2 - 1 and rows y1 to y2 - 1. The rectangle is clipped first, so it may
// reach outside the bitmap, and an empty or reversed one does nothing.
void TBitmap::FillRect(int x1, int y1, int x2, int y2, TColor c) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, m_width);
  y2 = std::min(y2, m_height);
  if (x1 >= x2 || y1 >= y2) return;
  if (m_format == TPixelFormat::pf24bit || m_format == TPixelFormat::pfDevice) {
    const std::uint8_t px[3] = {static_cast<std::uint8_t>(GetBValue(c)),
                                static_cast<std::uint8_t>(GetGValue(c)),
                                static_cast<std::uint8_t>(GetRValue(c))};
    // The first row is built pixel by pixel, then serves as the pattern that each further row
    // copies in one piece.
    std::uint8_t* first = ScanLine(y1) + 3 * x1;
    for (int x = x1; x < x2; ++x) std::memcpy(ScanLine(y1) + 3 * x, px, 3);
    const std::size_t n = static_cast<std::size_t>(x2 - x1) * 3;
    for (int y = y1 + 1; y < y2; ++y) std::memcpy(ScanLine(y) + 3 * x1, first, n);
    return;
  }
  if (m_format == TPixelFormat::pf1bit) {
    const bool white = (m_palette.size() >= 2 ? NearestPaletteIndex(m_palette, c)
                                              : NearestPaletteIndex(DefaultPalette(m_format), c)) == 1;
    for (int y = y1; y < y2; ++y) {
      std::uint8_t* row = ScanLine(y);
      int x = x1;
      for (; x < x2 && (x & 7); ++x) SetPixel(x, y, white ? kWhite : kBlack);
      // x2 rounded down to a byte boundary. For columns 3 to 28, x2 is 29 and this is 24, so
      // columns 8 to 23 are set as two whole bytes. When the span ends before a boundary, x is
      // already past bytesEnd and memset is left out.
      const int bytesEnd = x2 & ~7;
      if (x < bytesEnd) {
        std::memset(row + (x >> 3), white ? 0xFF : 0x00, static_cast<std::size_t>((bytesEnd - x) >> 3));
        x = bytesEnd;
      }
      for (; x < x2; ++x) SetPixel(x, y, white ? kWhite : kBlack);
    }
    return;
  }
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x) SetPixel(x, y, c);
}

void TBitmap::Draw(int x0, int y0, const TBitmap& src) {
  // Clips in source coordinates against both bitmaps. Drawing a source 20 wide at x0 = -5 into a
  // width of 10 gives columns 5 to 14, which land on 0 to 9.
  const int sx1 = std::max(0, -x0), sy1 = std::max(0, -y0);
  const int sx2 = std::min(src.m_width, m_width - x0), sy2 = std::min(src.m_height, m_height - y0);
  if (sx1 >= sx2 || sy1 >= sy2) return;
  // pfDevice is stored as 24 bits, so the two formats have the same layout and rows can be copied
  // as bytes.
  const bool same24 = (m_format == TPixelFormat::pf24bit || m_format == TPixelFormat::pfDevice) &&
                      (src.m_format == TPixelFormat::pf24bit || src.m_format == TPixelFormat::pfDevice);
  if (same24) {
    for (int y = sy1; y < sy2; ++y)
      std::memcpy(ScanLine(y + y0) + 3 * (sx1 + x0), src.ScanLine(y) + 3 * sx1,
                  static_cast<std::size_t>(sx2 - sx1) * 3);
    return;
  }
  if (m_format == TPixelFormat::pf24bit && src.m_format == TPixelFormat::pf32bit) {
    for (int y = sy1; y < sy2; ++y) {
      const std::uint8_t* s = src.ScanLine(y) + 4 * sx1;
      std::uint8_t* d = ScanLine(y + y0) + 3 * (sx1 + x0);
      for (int x = sx1; x < sx2; ++x, s += 4, d += 3) {
        // Both formats keep blue, green, red in this order, so dropping the fourth byte is the
        // whole conversion.
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      }
    }
    return;
  }
  // Any other pair of formats goes through TColor, including two indexed ones, whose palettes may
  // differ.
  for (int y = sy1; y < sy2; ++y)
    for (int x = sx1; x < sx2; ++x) SetPixel(x + x0, y + y0, src.Pixel(x, y));
}

void TBitmap::StretchDraw(int x1, int y1, int x2, int y2, const TBitmap& src) {
  if (src.Empty() || x2 <= x1 || y2 <= y1) return;
  // The scale comes from the whole target rectangle, not the clipped one, so a partly hidden
  // picture keeps its proportions.
  const std::int64_t dw = x2 - x1, dh = y2 - y1;
  const int cx1 = std::max(x1, 0), cy1 = std::max(y1, 0);
  const int cx2 = std::min(x2, m_width), cy2 = std::min(y2, m_height);
  for (int y = cy1; y < cy2; ++y) {
    const int sy = static_cast<int>((y - y1) * static_cast<std::int64_t>(src.m_height) / dh);
    for (int x = cx1; x < cx2; ++x) {
      // Nearest source column, rounded down: 4 columns stretched over 10 put target column 7 on 28
      // / 10 = 2. As x - x1 is less than dw, the result stays below the source width. The product
      // is taken in 64 bits to avoid overflow.
      const int sx = static_cast<int>((x - x1) * static_cast<std::int64_t>(src.m_width) / dw);
      SetPixel(x, y, src.Pixel(sx, sy));
    }
  }
}

bool operator==(const TBitmap& a, const TBitmap& b) {
  if (a.m_width != b.m_width || a.m_height != b.m_height || a.m_format != b.m_format) return false;
  if (a.Empty()) return true;
  // Compare pixels only, never padding or the bits past the row's end.
  const int bpp = StorageBits(a.m_format);
  if (bpp >= 8) {
    const std::size_t n = static_cast<std::size_t>(a.m_width) * static_cast<std::size_t>(bpp / 8);
    for (int y = 0; y < a.m_height; ++y)
      if (std::memcmp(a.ScanLine(y), b.ScanLine(y), n) != 0) return false;
    // Equal 8-bit indices mean equal colours only under the same palette, so the palettes are
    // compared too. The 1-bit and 4-bit formats compare looked-up colours below, where differing
    // palettes may still match.
    return a.m_format != TPixelFormat::pf8bit || a.m_palette == b.m_palette;
  }
  for (int y = 0; y < a.m_height; ++y)
    for (int x = 0; x < a.m_width; ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

void CopyBitmap(const TBitmap& source, TBitmap& target) {
  // Without this, shrinking the target to 1 x 1 would destroy the source.
  if (&source == &target) return;
  // Shrinking first leaves a single pixel to convert in the format change, not the whole old
  // picture.
  target.SetSize(1, 1);
  target.SetPixelFormat(source.PixelFormat());
  // Set after the format, because a format change installs the default palette.
  target.Palette() = source.Palette();
  // An empty source leaves the target at 1 x 1 with the source's format and palette.
  if (source.Width() <= 0 || source.Height() <= 0) return;
  target.SetSize(source.Width(), source.Height());
  // Size and format now agree, so both blocks have the same row length and can be copied in one
  // piece, padding included.
  std::memcpy(target.Bits(), source.Bits(), source.ByteSize());
}

// Copies a picture so that the page ends up as either 1-bit or 24-bit: those two formats are kept,
// and any other is converted to 24-bit.
void AssignBitmap(const TBitmap& source, TBitmap& page) {
  if (source.PixelFormat() == TPixelFormat::pf24bit || source.PixelFormat() == TPixelFormat::pf1bit) {
    CopyBitmap(source, page);
    return;
  }
  // Source and page being one bitmap, it has to be converted in place; the SetSize(1, 1) below
  // would lose its pixels.
  if (&source == &page) {
    page.SetPixelFormat(TPixelFormat::pf24bit);
    return;
  }
  page.SetSize(1, 1);
  page.SetPixelFormat(TPixelFormat::pf24bit);
  page.SetSize(source.Width(), source.Height());
  page.Draw(0, 0, source);
}

double RoundHalfEven(double v) {
  // nearbyint follows the current rounding mode, which is to-nearest-even
  // unless someone changed it; be explicit rather than trust that.
  const int mode = std::fegetround();
  if (mode != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. The caller's
  // rounding mode is put back afterwards, as it affects other floating-point code on the thread.
  const double r = std::nearbyint(v);
  if (mode != FE_TONEAREST) std::fesetround(mode);
  return r;
}

// The rounded value has to fit an int, since converting a double outside that range is undefined.
// Clamping the result afterwards does not replace this.
int RoundToInt(double v) { return static_cast<int>(RoundHalfEven(v)); }

}  // namespace snapvane
