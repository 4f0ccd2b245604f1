// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/redact.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace snapvane {

// Hides part of a picture in place by filling, pixelating or blurring a rectangle. Each operation
// first clips the rectangle to the picture, so the pixel loops need no bounds checks of their own.
// Pixelation still remembers the unclipped corner to place its blocks, while blur runs a
// one-dimensional averaging pass over rows and then columns, three times, through one shared
// scratch buffer.
TPixelRect ClipRect(TPixelRect r, int width, int height) {
  // The sums are 64-bit because X + W can exceed the int range. X = -5 with W = 20 gives columns 0
  // to 14, so W becomes 15.
  const long long x1 = std::max<long long>(r.X, 0), y1 = std::max<long long>(r.Y, 0);
  const long long x2 = std::min<long long>(static_cast<long long>(r.X) + std::max(r.W, 0), width);
  const long long y2 = std::min<long long>(static_cast<long long>(r.Y) + std::max(r.H, 0), height);
  if (x2 <= x1 || y2 <= y1) return {static_cast<int>(x1), static_cast<int>(y1), 0, 0};
  return {static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 - x1), static_cast<int>(y2 - y1)};
}

void RedactBox(TBitmap& image, TPixelRect r, TColor color) {
  r = ClipRect(r, image.Width(), image.Height());
  // An empty clip sets W and H to 0 together, so testing W alone is enough.
  if (r.W == 0) return;
  image.FillRect(r.X, r.Y, r.X + r.W, r.Y + r.H, color);
}

bool PixelateRect(TBitmap& image, TPixelRect r, int block) {
  if (image.PixelFormat() != TPixelFormat::pf24bit || block < 1) return false;
  const TPixelRect full = r;
  r = ClipRect(r, image.Width(), image.Height());
  if (r.W == 0) return true;
  // Blocks are laid from the unclipped corner, so a box partly outside the
  // picture pixelates the visible part the same way as the whole.
  const long long ox = full.X, oy = full.Y;
  // Steps back to the start of the block holding the first visible pixel. With X = -40 and block
  // 16, 40 / 16 * 16 = 32, so the first block starts at -8 and shows only columns 0 to 7.
  const long long firstX = ox + (r.X - ox) / block * block, firstY = oy + (r.Y - oy) / block * block;
  for (long long by = firstY; by < r.Y + r.H; by += block) {
    const int y1 = static_cast<int>(std::max<long long>(by, r.Y));
    const int y2 = static_cast<int>(std::min<long long>(by + block, r.Y + r.H));
    for (long long bx = firstX; bx < r.X + r.W; bx += block) {
      const int x1 = static_cast<int>(std::max<long long>(bx, r.X));
      const int x2 = static_cast<int>(std::min<long long>(bx + block, r.X + r.W));
      std::uint64_t sum[3] = {0, 0, 0};
      for (int y = y1; y < y2; ++y) {
        const std::uint8_t* p = image.ScanLine(y) + x1 * 3;
        for (int x = x1; x < x2; ++x, p += 3)
          for (int c = 0; c < 3; ++c) sum[c] += p[c];
      }
      // Never zero: every block visited overlaps the clipped rectangle by at least one pixel.
      const std::uint64_t n = static_cast<std::uint64_t>(x2 - x1) * (y2 - y1);
      std::uint8_t mean[3];
      // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3.
      for (int c = 0; c < 3; ++c) mean[c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
      for (int y = y1; y < y2; ++y) {
        std::uint8_t* p = image.ScanLine(y) + x1 * 3;
        for (int x = x1; x < x2; ++x, p += 3) std::copy(mean, mean + 3, p);
      }
    }
  }
  return true;
}

namespace {

// One box pass over n samples of stride `stride` (bytes between samples),
// three channels each, edges repeated; tmp holds n * 3 values.
void BoxPass(std::uint8_t* line, int n, std::ptrdiff_t stride, int radius, std::vector<std::uint8_t>& tmp) {
  tmp.resize(static_cast<std::size_t>(n) * 3);
  // The line is overwritten as the pass goes, so the averages must read from this copy of the
  // original samples.
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) tmp[static_cast<std::size_t>(i) * 3 + c] = line[i * stride + c];
  const int window = 2 * radius + 1;
  auto at = [&](int i, int c) { return tmp[static_cast<std::size_t>(std::clamp(i, 0, n - 1)) * 3 + c]; };
  for (int c = 0; c < 3; ++c) {
    long sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += at(i, c);
    // The sum slides along, dropping one sample and adding one, so the cost per sample does not
    // grow with the radius. For samples 10, 20, 60 and radius 1 the sums are 40, 90 and 140,
    // giving 13, 30 and 47.
    for (int i = 0; i < n; ++i) {
      line[i * stride + c] = static_cast<std::uint8_t>((sum + window / 2) / window);
      sum += at(i + radius + 1, c) - at(i - radius, c);
    }
  }
}

}  // namespace

bool BlurRect(TBitmap& image, TPixelRect r, int radius) {
  if (image.PixelFormat() != TPixelFormat::pf24bit || radius < 1) return false;
  r = ClipRect(r, image.Width(), image.Height());
  if (r.W == 0) return true;
  std::vector<std::uint8_t> tmp;
  const std::ptrdiff_t rowLength = image.RowLength();
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = r.Y; y < r.Y + r.H; ++y) BoxPass(image.ScanLine(y) + r.X * 3, r.W, 3, radius, tmp);
    // A column is walked by stepping RowLength bytes from the top row, which relies on rows lying
    // one after another in memory.
    for (int x = r.X; x < r.X + r.W; ++x) BoxPass(image.ScanLine(r.Y) + x * 3, r.H, rowLength, radius, tmp);
  }
  return true;
}

}  // namespace snapvane
