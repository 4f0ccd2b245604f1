// SPDX-License-Identifier: GPL-3.0-or-later
// Redaction of a rectangle: what is left depends only on the redaction
// (box), each block is one colour, the mean of its pixels (pixelate), and
// nothing outside the rectangle changes or leaks in (all three).
#include <gtest/gtest.h>

#include <set>

#include "imaging/draw.h"
#include "imaging/redact.h"
#include "testimages.h"

namespace snapvane {
namespace {

using test::Random24;
using test::Solid;

// Every pixel outside r is the same in a and b.
void ExpectSameOutside(const TBitmap& a, const TBitmap& b, TPixelRect r) {
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const bool inside = x >= r.X && x < r.X + r.W && y >= r.Y && y < r.Y + r.H;
      if (!inside) {
        ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y)) << x << "," << y;
      }
    }
}

TEST(Redact, ClipRectKeepsThePartInsideTheImage) {
  const struct {
    TPixelRect in, want;
  } cases[] = {
      {{2, 3, 4, 5}, {2, 3, 4, 5}},
      {{-2, -3, 4, 5}, {0, 0, 2, 2}},
      {{8, 8, 10, 10}, {8, 8, 2, 2}},
      {{12, 0, 4, 4}, {10, 0, 0, 0}},
      {{0, 0, -3, 4}, {0, 0, 0, 0}},
      {{-2147483647, 0, 2147483647, 5}, {0, 0, 0, 0}},
      {{5, 5, 2147483647, 2147483647}, {5, 5, 5, 5}},
  };
  for (const auto& c : cases) {
    const TPixelRect got = ClipRect(c.in, 10, 10);
    EXPECT_EQ(got.W, c.want.W) << c.in.X << "," << c.in.Y;
    EXPECT_EQ(got.H, c.want.H) << c.in.X << "," << c.in.Y;
    if (c.want.W) {
      EXPECT_EQ(got, c.want);
    }
  }
}

TEST(Redact, BoxLeavesTheSamePixelsWhateverWasUnderIt) {
  const TPixelRect r{3, 2, 9, 5};
  TBitmap a = Random24(16, 10, 1), b = Random24(16, 10, 2);
  TBitmap before = a;
  RedactBox(a, r, RGB(10, 20, 30));
  RedactBox(b, r, RGB(10, 20, 30));
  ExpectSameOutside(a, before, r);
  for (int y = r.Y; y < r.Y + r.H; ++y)
    for (int x = r.X; x < r.X + r.W; ++x) {
      ASSERT_EQ(a.Pixel(x, y), RGB(10, 20, 30));
      ASSERT_EQ(b.Pixel(x, y), RGB(10, 20, 30));
    }
  // Partly outside: clipped, no write outside the buffer.
  RedactBox(a, {-5, -5, 7, 7}, kBlack);
  EXPECT_EQ(a.Pixel(0, 0), kBlack);
  EXPECT_EQ(a.Pixel(1, 1), kBlack);
  EXPECT_EQ(a.Pixel(2, 1), before.Pixel(2, 1));
}

TEST(Redact, PixelateMakesEachBlockTheMeanOfItsPixels) {
  // Blocks counted from the rectangle's corner; the last row and column
  // are cut by the rectangle (10 = 4 + 4 + 2, 7 = 4 + 3).
  const TPixelRect r{3, 1, 10, 7};
  const TBitmap source = Random24(16, 10, 7);
  TBitmap image = source;
  ASSERT_TRUE(PixelateRect(image, r, 4));
  ExpectSameOutside(image, source, r);
  for (int by = r.Y; by < r.Y + r.H; by += 4)
    for (int bx = r.X; bx < r.X + r.W; bx += 4) {
      const int x2 = std::min(bx + 4, r.X + r.W), y2 = std::min(by + 4, r.Y + r.H);
      long sum[3] = {0, 0, 0};
      for (int y = by; y < y2; ++y)
        for (int x = bx; x < x2; ++x) {
          const TColor c = source.Pixel(x, y);
          sum[0] += GetRValue(c), sum[1] += GetGValue(c), sum[2] += GetBValue(c);
        }
      const long n = static_cast<long>(x2 - bx) * (y2 - by);
      const TColor mean = RGB((sum[0] + n / 2) / n, (sum[1] + n / 2) / n, (sum[2] + n / 2) / n);
      for (int y = by; y < y2; ++y)
        for (int x = bx; x < x2; ++x) ASSERT_EQ(image.Pixel(x, y), mean) << x << "," << y;
    }
}

TEST(Redact, PixelateOfABoxPartlyOffThePictureKeepsTheBlockGrid) {
  // Blocks start at -3: the first visible column of blocks is 1 pixel wide.
  TBitmap image = Random24(12, 4, 3);
  const TBitmap source = image;
  ASSERT_TRUE(PixelateRect(image, {-3, 0, 12, 4}, 4));
  EXPECT_EQ(image.Pixel(0, 0), image.Pixel(0, 3));
  EXPECT_EQ(image.Pixel(1, 0), image.Pixel(4, 3));
  // Column 0 alone is its block's pixels: the mean of source column 0.
  long r = 0;
  for (int y = 0; y < 4; ++y) r += GetRValue(source.Pixel(0, y));
  EXPECT_EQ(GetRValue(image.Pixel(0, 0)), (r + 2) / 4);
  ExpectSameOutside(image, source, {0, 0, 9, 4});
}

TEST(Redact, BlurSmoothsInsideOnlyAndIgnoresThePixelsAround) {
  const TPixelRect r{4, 4, 8, 6};
  // Two pictures differing only outside the rectangle blur alike inside it.
  TBitmap a = Random24(20, 16, 11);
  TBitmap b = a;
  for (int x = 0; x < 20; ++x) b.SetPixel(x, 3, kWhite), b.SetPixel(x, 10, kBlack);
  for (int y = 0; y < 16; ++y) b.SetPixel(3, y, kWhite), b.SetPixel(12, y, kBlack);
  const TBitmap source = a;
  ASSERT_TRUE(BlurRect(a, r, 3));
  ASSERT_TRUE(BlurRect(b, r, 3));
  ExpectSameOutside(a, source, r);
  for (int y = r.Y; y < r.Y + r.H; ++y)
    for (int x = r.X; x < r.X + r.W; ++x) ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y));
  // The spread of values inside shrinks a great deal.
  auto spread = [&](const TBitmap& img) {
    int lo = 255, hi = 0;
    for (int y = r.Y; y < r.Y + r.H; ++y)
      for (int x = r.X; x < r.X + r.W; ++x)
        lo = std::min(lo, GetRValue(img.Pixel(x, y))), hi = std::max(hi, GetRValue(img.Pixel(x, y)));
    return hi - lo;
  };
  EXPECT_LT(spread(a), spread(source) / 3);
  // A flat area stays flat (the rounding keeps the level).
  TBitmap flat = Solid(10, 10, RGB(200, 100, 7));
  ASSERT_TRUE(BlurRect(flat, {0, 0, 10, 10}, 5));
  EXPECT_EQ(flat, Solid(10, 10, RGB(200, 100, 7)));
}

TEST(Redact, PixelRedactionsRefuseOtherFormatsAndBadStrength) {
  TBitmap mono(8, 8, TPixelFormat::pf1bit);
  EXPECT_FALSE(PixelateRect(mono, {0, 0, 8, 8}, 4));
  EXPECT_FALSE(BlurRect(mono, {0, 0, 8, 8}, 2));
  TBitmap image = Random24(8, 8, 5);
  EXPECT_FALSE(PixelateRect(image, {0, 0, 8, 8}, 0));
  EXPECT_FALSE(BlurRect(image, {0, 0, 8, 8}, 0));
  EXPECT_EQ(image, Random24(8, 8, 5));
  // A box on a 1-bit page takes the nearest of black and white.
  mono.Fill(kWhite);
  RedactBox(mono, {1, 1, 2, 2}, RGB(10, 10, 10));
  EXPECT_EQ(mono.Pixel(1, 1), kBlack);
  // Empty rectangles change nothing.
  EXPECT_TRUE(PixelateRect(image, {3, 3, 0, 5}, 4));
  EXPECT_TRUE(BlurRect(image, {20, 20, 5, 5}, 4));
  EXPECT_EQ(image, Random24(8, 8, 5));
}

TEST(Draw, ShapesCoverThePixelsTheyShould) {
  TBitmap image = Solid(40, 30, kWhite);
  DrawRectangle(image, {5, 5, 20, 10}, 2, kBlack, false);
  EXPECT_EQ(image.Pixel(5, 5), kBlack);
  EXPECT_EQ(image.Pixel(6, 10), kBlack);
  EXPECT_EQ(image.Pixel(24, 14), kBlack);
  EXPECT_EQ(image.Pixel(7, 7), kWhite);
  EXPECT_EQ(image.Pixel(25, 5), kWhite);

  image = Solid(40, 30, kWhite);
  DrawArrow(image, 2, 15, 38, 15, 2, RGB(255, 0, 0));
  EXPECT_EQ(image.Pixel(10, 15), RGB(255, 0, 0));
  EXPECT_EQ(image.Pixel(10, 18), kWhite);
  // The head is wider than the shaft near its base, pointed at the tip.
  const double head = ArrowHeadLength(2);
  EXPECT_EQ(image.Pixel(static_cast<int>(38 - head + 2), 18), RGB(255, 0, 0));
  EXPECT_EQ(image.Pixel(36, 15), RGB(255, 0, 0));
  EXPECT_EQ(image.Pixel(37, 18), kWhite);
  // Shapes off the picture are clipped.
  DrawThickLine(image, -100, -100, 1000, 1000, 5, kBlack);
  EXPECT_EQ(image.Pixel(20, 20), kBlack);
}

}  // namespace
}  // namespace snapvane
