// SPDX-License-Identifier: GPL-3.0-or-later
// The in-memory image buffer every part of Snapvane works on.
//
// A buffer is width x height pixels in one pixel format, with one contiguous
// block of rows padded to four bytes. Rows are stored top-down so a view can
// wrap them without copying; code only ever asks for the start of row y.
// Pages hold only 24-bit (bytes blue, green, red) or 1-bit (MSB leftmost,
// index 0 black, 1 white) images; the other formats exist only on the way in
// and are converted to 24 bits by AssignBitmap().
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/pixelalloc.h"

namespace snapvane {

enum class TPixelFormat : std::uint8_t {
  pfDevice,
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,
  pf16bit,
  pf24bit,
  pf32bit,
  pfCustom,
};

// Bits per pixel of each format, indexed by the enumeration value.
int BitsPerPixel(TPixelFormat format);

// Colour value: red in bits 0-7, green in bits 8-15, blue in bits 16-23.
using TColor = std::uint32_t;

constexpr TColor RGB(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(TColor c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(TColor c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(TColor c) { return static_cast<int>((c >> 16) & 0xFF); }

constexpr TColor kBlack = 0x000000;
constexpr TColor kWhite = 0xFFFFFF;

// Luminance weights of red, green and blue. They sum to 100, so a grey
// pixel (v, v, v) has luminance v and grey stays grey.
constexpr int kLumaR = 21, kLumaG = 72, kLumaB = 7;
static_assert(kLumaR + kLumaG + kLumaB == 100);

// Luminance of a pixel, 0..255.
constexpr int Luminance(int r, int g, int b) { return (r * kLumaR + g * kLumaG + b * kLumaB) / 100; }

// The three bytes of a 24-bit pixel, blue first.
struct TRGB24 {
  std::uint8_t b, g, r;
  friend bool operator==(const TRGB24& x, const TRGB24& y) = default;
};
static_assert(sizeof(TRGB24) == 3);

// Progress handler of processing operations: sender and a whole per cent.
using TProgressEvent = std::function<void(void* sender, int percent)>;
// The same without the sender, as the free operation functions take it.
using TProgressFn = std::function<void(int percent)>;

// Largest pixel block a buffer will allocate (bytes); protects against
// absurd sizes reaching the allocator. 4 GiB covers 32768 x 32768 x 32 bits.
constexpr std::uint64_t kMaxBitmapBytes = 4ull << 30;

class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int width, int height, TPixelFormat format = TPixelFormat::pf24bit);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  TPixelFormat PixelFormat() const { return m_format; }
  bool Empty() const { return m_width <= 0 || m_height <= 0; }

  // Row length in bytes: ((width * bpp + 31) div 32) * 4.
  static int RowLength(int width, TPixelFormat format);
  int RowLength() const { return RowLength(m_width, m_format); }

  // Start of row y (0 = top row), 0 <= y < Height().
  std::uint8_t* ScanLine(int y) { return m_bits.data() + static_cast<std::size_t>(y) * RowLength(); }
  const std::uint8_t* ScanLine(int y) const {
    return m_bits.data() + static_cast<std::size_t>(y) * RowLength();
  }
  // Start of the whole block (row 0) and its size in bytes.
  std::uint8_t* Bits() { return m_bits.data(); }
  const std::uint8_t* Bits() const { return m_bits.data(); }
  std::size_t ByteSize() const { return m_bits.size(); }

  // Palette of formats of 8 bits or fewer (colour values). The 1-bit format
  // always has black, white.
  std::vector<TColor>& Palette() { return m_palette; }
  const std::vector<TColor>& Palette() const { return m_palette; }

  // Colour that fills new area when the buffer grows.
  TColor FillColor() const { return m_fillColor; }
  void SetFillColor(TColor c) { m_fillColor = c; }

  // Size changes keep the pixels at the top-left corner; what no longer fits
  // is cut off and new columns and rows take the fill colour.
  void SetWidth(int width) { SetSize(width, m_height); }
  void SetHeight(int height) { SetSize(m_width, height); }
  void SetSize(int width, int height);

  // Changes the format, converting the pixels of a non-empty buffer.
  // Throws std::invalid_argument for pfCustom.
  void SetPixelFormat(TPixelFormat format);

  // Pixel access for conversions, tests and slow paths (any format).
  TColor Pixel(int x, int y) const;
  void SetPixel(int x, int y, TColor c);

  // Fills the rectangle [x1, x2) x [y1, y2), clipped, with a colour.
  void FillRect(int x1, int y1, int x2, int y2, TColor c);
  void Fill(TColor c) { FillRect(0, 0, m_width, m_height, c); }

  // Draws src with its top-left corner at (x, y), clipped, converting depths.
  void Draw(int x, int y, const TBitmap& src);
  // Draws src scaled (nearest pixel) into [x1, x2) x [y1, y2), clipped.
  void StretchDraw(int x1, int y1, int x2, int y2, const TBitmap& src);

  friend bool operator==(const TBitmap& a, const TBitmap& b);

 private:
  // Replaces the block by `bytes` bytes of `value`.
  void FillNew(std::size_t bytes, std::uint8_t value);

  int m_width = 0;
  int m_height = 0;
  TPixelFormat m_format = TPixelFormat::pf24bit;
  TColor m_fillColor = kWhite;
  std::vector<TColor> m_palette;
  std::vector<std::uint8_t, TPixelAllocator<std::uint8_t>> m_bits;
};

// Makes target an exact duplicate of source. An empty source leaves the
// target 1 x 1 in the source's format.
void CopyBitmap(const TBitmap& source, TBitmap& target);

// A picture becoming a page's image: 24-bit and 1-bit sources are copied,
// every other format is converted into a 24-bit image of the same size.
void AssignBitmap(const TBitmap& source, TBitmap& page);

// Rounding used throughout processing: to nearest, halves to even.
double RoundHalfEven(double v);
int RoundToInt(double v);

// Nearest integer of n / 4096 with halves to even (n may be negative).
constexpr int RoundDiv4096(std::int64_t n) {
  std::int64_t q = n >> 12;  // floor
  std::int64_t r = n - (q << 12);
  if (r > 2048 || (r == 2048 && (q & 1))) ++q;
  return static_cast<int>(q);
}

// Trunc(rows done * factor) as a progress per cent.
inline int ProgressPercent(int done, double factor) { return static_cast<int>(done * factor); }

}  // namespace snapvane
