// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/bw.h"

#include <cstdint>
#include <cstring>

#include "imaging/imageproc.h"

namespace snapvane {

// Reduces 24-bit images to one bit per pixel, either against a fixed luminance or against this
// repeating matrix of thresholds. Both public conversions check the format and hand ToOneBit a
// small decision function; it computes each pixel's luminance, packs the answers into a separate
// 1-bit buffer and copies that over the image at the end. The TImageProc methods wrap the same
// conversions between BeginOperation and EndOperation.
const int kDitherMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

TMeanColor MeanColor(const TBitmap& image) {
  // The empty test also keeps the pixel count used as divisor below from being zero.
  if (image.Empty() || image.PixelFormat() != TPixelFormat::pf24bit) return {128, 128, 128};
  std::uint64_t sb = 0, sg = 0, sr = 0;
  const int w = image.Width();
  for (int y = 0; y < image.Height(); ++y) {
    const std::uint8_t* p = image.ScanLine(y);
    // A row may be up to 2^28 pixels wide, so even row sums are 64-bit.
    std::uint64_t rb = 0, rg = 0, rr = 0;
    for (int x = 0; x < w; ++x, p += 3) {
      rb += p[0];
      rg += p[1];
      rr += p[2];
    }
    sb += rb;
    sg += rg;
    sr += rr;
  }
  const std::uint64_t n = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(image.Height());
  return {static_cast<int>(sr / n), static_cast<int>(sg / n), static_cast<int>(sb / n)};
}

int AutomaticThreshold(const TBitmap& image) {
  const TMeanColor m = MeanColor(image);
  // A mean of red 100, green 150, blue 200 gives (2100 + 10800 + 1400) / 100 = 143.
  return Luminance(m.r, m.g, m.b);
}

namespace {

// Luminance of every (b, g, r) triple is the weighted sum div 100; the
// three products are tabled so the inner loops only add.
struct TLumaTables {
  int r[256], g[256], b[256];
  TLumaTables() {
    for (int i = 0; i < 256; ++i) {
      r[i] = i * kLumaR;
      g[i] = i * kLumaG;
      b[i] = i * kLumaB;
    }
  }
};
const TLumaTables& Luma() {
  // Built once, on the first call, and shared by later conversions.
  static const TLumaTables t;
  return t;
}

// Reads three bytes per pixel, so callers must have checked for 24-bit format. The source stays
// intact until the final copy, because its rows are still being read while the result is written.
template <class Decide>
void ToOneBit(TBitmap& image, const TProgressFn& progress, Decide whiteAt) {
  const int w = image.Width(), h = image.Height();
  TBitmap result(w, h, TPixelFormat::pf1bit);
  // The extra half row keeps the last report below 100: with 100 rows it is 99.
  const double factor = 100.0 / (h + 0.5);
  const TLumaTables& t = Luma();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = image.ScanLine(y);
    std::uint8_t* d = result.ScanLine(y);
    // Whole bytes are written (a new buffer is not blank: it takes the fill
    // colour), bits beyond the width left clear.
    std::memset(d, 0, static_cast<std::size_t>(result.RowLength()));
    unsigned acc = 0;
    for (int x = 0; x < w; ++x, s += 3) {
      const int lum = (t.r[s[2]] + t.g[s[1]] + t.b[s[0]]) / 100;
      // Shifting left puts the leftmost pixel of each group of eight in the highest bit, as the
      // 1-bit format requires.
      acc = (acc << 1) | (whiteAt(lum, x, y) ? 1u : 0u);
      if ((x & 7) == 7) {
        d[x >> 3] = static_cast<std::uint8_t>(acc);
        acc = 0;
      }
    }
    // A partial last byte is moved up to the high bits: width 10 leaves two pixels, shifted by 6
    // into bits 7 and 6.
    if (w & 7) d[w >> 3] = static_cast<std::uint8_t>(acc << (8 - (w & 7)));
    if (progress) progress(ProgressPercent(y + 1, factor));
  }
  CopyBitmap(result, image);
}

}  // namespace

void BlackWhiteThreshold(TBitmap& image, int threshold, const TProgressFn& progress) {
  if (image.PixelFormat() != TPixelFormat::pf24bit) return;
  // Must be settled before the conversion starts, since the decision function captures the value.
  // Otherwise a threshold of 0 turns everything white and one above 255 everything black.
  if (threshold == -1) threshold = AutomaticThreshold(image);
  ToOneBit(image, progress, [threshold](int lum, int, int) { return lum >= threshold; });
}

void BlackWhiteDither(TBitmap& image, const TProgressFn& progress) {
  if (image.PixelFormat() != TPixelFormat::pf24bit) return;
  // The shift brings luminance to 0..63, the range of the matrix. Luminance 130 becomes 32, so the
  // 32 entries below it, half of each tile, turn white.
  ToOneBit(image, progress, [](int lum, int x, int y) { return (lum >> 2) > kDitherMatrix[x & 7][y & 7]; });
}

void TImageProc::MakeBlackWhiteThreshold(int threshold) {
  TBitmap* image = BeginOperation({TPixelFormat::pf24bit});
  // A null result means nothing was begun, so EndOperation is not called either.
  if (!image) return;
  BlackWhiteThreshold(*image, threshold, ProgressFn());
  EndOperation();
}

void TImageProc::MakeBlackWhiteDither() {
  TBitmap* image = BeginOperation({TPixelFormat::pf24bit});
  if (!image) return;
  BlackWhiteDither(*image, ProgressFn());
  EndOperation();
}

}  // namespace snapvane
