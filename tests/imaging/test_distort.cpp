// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/distort.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "imaging/imageproc.h"
#include "testimages.h"

namespace snapvane {
namespace {

using test::RandomPixels;
using test::Solid;

// Every pixel a different colour, so a moved pixel can be traced.
TBitmap Unique(int w, int h) {
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, RGB(x & 0xFF, y & 0xFF, ((x >> 8) | (y >> 8) << 4) & 0xFF));
  return b;
}

// --- Wave ----------------------------------------------------------------

TEST(WaveImage, ZeroAmplitudeOrWaveLengthChangesNothing) {
  const TBitmap src = RandomPixels(21, 13, 1);
  struct Case {
    int a, l;
  } cases[] = {{0, 10}, {10, 0}, {0, 0}};
  for (const Case& c : cases) {
    TBitmap b = src;
    WaveImage(b, c.a, c.l, 45, false);
    EXPECT_EQ(b, src) << c.a << "," << c.l;
    WaveImage(b, c.a, c.l, 45, true);
    EXPECT_EQ(b, src) << c.a << "," << c.l;
  }
}

TEST(WaveImage, CentrePixelOfOddImage) {
  const TBitmap src = Unique(21, 15);
  const int cx = 10, cy = 7;
  // Not reflective, phase 0: sin(0) = 0, the centre stays.
  TBitmap b = src;
  WaveImage(b, 10, 10, 0, false);
  EXPECT_EQ(b.Pixel(cx, cy), src.Pixel(cx, cy));
  // Reflective: D is multiplied by dx = dy = 0 at any phase.
  for (int phase : {0, 45, 90, 200}) {
    b = src;
    WaveImage(b, 7, 9, phase, true);
    EXPECT_EQ(b.Pixel(cx, cy), src.Pixel(cx, cy)) << phase;
  }
  // Phase 90: the centre comes from (cx + A / sx, cy + A / sy) with rows
  // counted from the bottom, that is A rows higher on screen. Here W > H, so
  // sx = 1 and sy = hw / hh = 10.5 / 7.5 = 1.4: (cx + 3, cy + 3 / 1.4) in
  // bottom-up rows; the fraction 0.142857 blends two rows.
  b = src;
  WaveImage(b, 3, 10, 90, false);
  const double py = cy + 3 / 1.4, fy = py - 9;  // bottom-up row 9 = screen row 5
  const int screenRow = 15 - 1 - 9;
  const TColor lo = src.Pixel(cx + 3, screenRow), hi = src.Pixel(cx + 3, screenRow - 1);
  auto blend = [&](int a, int c) { return static_cast<int>((1 - fy) * a + fy * c); };
  EXPECT_EQ(GetRValue(lo), cx + 3);
  EXPECT_EQ(GetGValue(lo), 5);
  EXPECT_EQ(GetRValue(b.Pixel(cx, cy)), blend(GetRValue(lo), GetRValue(hi)));
  EXPECT_EQ(GetGValue(b.Pixel(cx, cy)), blend(GetGValue(lo), GetGValue(hi)));
  EXPECT_EQ(GetGValue(b.Pixel(cx, cy)), 4) << "4.857 truncated";
}

TEST(WaveImage, OnePixelWideImagesAndProgress) {
  // Neighbours outside the image count as 0; nothing reads outside.
  TBitmap b = Solid(1, 5, RGB(200, 200, 200));
  std::vector<int> seen;
  WaveImage(b, 3, 2, 30, false, [&](int p) { seen.push_back(p); });
  EXPECT_EQ(seen, (std::vector<int>{0, 20, 40, 60, 80}));  // Trunc(y * 100 / H), y from 0
  TBitmap one = Solid(1, 1, kWhite);
  WaveImage(one, 5, 5, 90, true);
  EXPECT_EQ(one.Width(), 1);
}

// --- Lens ----------------------------------------------------------------

TEST(LensImage, IndexOneLeavesEveryPixelInPlace) {
  const TBitmap src = Unique(40, 30);
  struct Case {
    int x, y, w, h;
  } cases[] = {{20, 15, 20, 20}, {0, 0, 30, 16}, {39, 29, 25, 25}, {10, 20, 7, 41}};
  for (const Case& c : cases)
    for (double index : {1.0, 0.5}) {  // below 1 counts as 1
      TBitmap b = src;
      LensImage(b, c.x, c.y, c.w, c.h, index);
      EXPECT_EQ(b, src) << c.x << "," << c.y << " " << c.w << "x" << c.h << " n=" << index;
    }
}

TEST(LensImage, RefractsOnlyInsideItsRectangleAndKeepsTheCentre) {
  const TBitmap src = Unique(40, 30);
  // Centre (2, 3) with size 10 x 12 is cut to x 0..7, y 0..9: 7 x 9 block,
  // odd both ways, so its pixel (3, 4) is the centre X = Y = 0.
  for (double index : {1.7, 3.0}) {
    TBitmap b = src;
    LensImage(b, 2, 3, 10, 12, index);
    EXPECT_EQ(b.Pixel(3, 4), src.Pixel(3, 4)) << index;
    int changed = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        if (x >= 7 || y >= 9) {
          ASSERT_EQ(b.Pixel(x, y), src.Pixel(x, y)) << x << "," << y;
        }
        changed += b.Pixel(x, y) != src.Pixel(x, y);
      }
    EXPECT_GT(changed, 0);
  }
  // Size 0 changes nothing.
  TBitmap b = src;
  LensImage(b, 20, 15, 0, 10, 1.7);
  LensImage(b, 20, 15, 10, 0, 1.7);
  LensImage(b, 20, 15, -10, -10, 1.7);
  EXPECT_EQ(b, src);
}

TEST(LensImage, SourcePositionsStayInsideTheImage) {
  // A lens in the bottom-right corner: the clamped column and row plus the
  // rectangle's offset would pass the image; every result pixel must still
  // be a pixel of the image (and nothing reads outside, under ASan).
  const TBitmap src = Unique(50, 40);
  std::set<TColor> colours;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x) colours.insert(src.Pixel(x, y));
  for (double index : {1.2, 1.7, 5.0, 100.0}) {
    TBitmap b = src;
    LensImage(b, 48, 38, 200, 200, index);
    LensImage(b, 0, 0, 1000000, 7, index);
    LensImage(b, 2147483647, 2147483647, 2147483647, 2147483647, index);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 50; ++x) ASSERT_TRUE(colours.count(b.Pixel(x, y))) << x << "," << y;
  }
}

TEST(LensImage, ReportsProgressPerColumnUpTo100) {
  TBitmap b = Unique(20, 20);
  std::vector<int> seen;
  LensImage(b, 10, 10, 8, 8, 1.7, [&](int p) { seen.push_back(p); });
  EXPECT_EQ(seen, (std::vector<int>{12, 25, 37, 50, 62, 75, 87, 100}));
}

// --- Bump map ------------------------------------------------------------

TEST(BumpLightTable, PeakInTheCentreFadingToZero) {
  const auto& t = BumpLightTable();
  EXPECT_EQ(t[128 * 256 + 128], 255);  // 256 becomes 255
  EXPECT_EQ(t[192 * 256 + 128], 128);  // half way: Trunc(0.5 * 256)
  EXPECT_EQ(t[0 * 256 + 128], 0);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[128 * 256 + 127], 254);  // Trunc((1 - 1/128) * 256)
}

TEST(BumpMapImage, FullSourceQuantityOrEmptyLightChangesNothing) {
  const TBitmap src = RandomPixels(23, 17, 2);
  struct Case {
    int w, h, q;
  } cases[] = {{10, 10, 100}, {0, 10, 0}, {10, 0, 30}};
  for (const Case& c : cases) {
    TBitmap b = src;
    BumpMapImage(b, 11, 8, c.w, c.h, RGB(255, 128, 0), c.q);
    EXPECT_EQ(b, src) << c.w << "x" << c.h << " Q=" << c.q;
  }
}

TEST(BumpMapImage, UniformImageIsLitBrightestUnderTheLight) {
  TBitmap b = Solid(41, 31, RGB(77, 77, 77));
  BumpMapImage(b, 20, 15, 10, 10, kWhite, 0);
  EXPECT_EQ(b.Pixel(20, 15), kWhite);  // T[128][128] = 255
  EXPECT_EQ(b.Pixel(30, 15), kBlack);  // one light width away
  EXPECT_EQ(b.Pixel(20, 25), kBlack);  // one light height away
  // Above, the index 256 is cut to 255, just inside the table's disc.
  EXPECT_EQ(b.Pixel(20, 5), RGB(2, 2, 2));
  EXPECT_EQ(GetRValue(b.Pixel(25, 15)), 128);  // half way
  EXPECT_EQ(GetRValue(b.Pixel(15, 15)), 128);
  EXPECT_EQ(b.Pixel(0, 0), kBlack);
}

TEST(BumpMapImage, MixRoundsHalvesToEvenAndHonoursLightColour) {
  // Q = 50: 98 * 0.5 + 255 * 0.5 = 176.5 -> 176 (even).
  TBitmap b = Solid(5, 5, RGB(98, 98, 98));
  BumpMapImage(b, 2, 2, 4, 4, kWhite, 50);
  EXPECT_EQ(b.Pixel(2, 2), RGB(176, 176, 176));
  // A red light at Q = 0 lights only the red channel.
  TBitmap r = Solid(5, 5, RGB(98, 98, 98));
  BumpMapImage(r, 2, 2, 4, 4, RGB(255, 0, 0), 0);
  EXPECT_EQ(r.Pixel(2, 2), RGB(255, 0, 0));
  // The relief: a white column (luminance 252) on black. On the column the
  // gradient is 0 (index 128, full light); left of it gx = +252 pushes the
  // index to 255 (T = 2), right of it gx = -252 to 0 (T = 0).
  TBitmap g = Solid(9, 9, kBlack);
  for (int y = 0; y < 9; ++y) g.SetPixel(4, y, kWhite);
  BumpMapImage(g, 4, 4, 100, 100, kWhite, 0);
  EXPECT_EQ(g.Pixel(4, 4), kWhite);
  EXPECT_EQ(g.Pixel(3, 4), RGB(2, 2, 2));
  EXPECT_EQ(g.Pixel(5, 4), kBlack);
}

TEST(BumpMapImage, ProgressAndOtherFormats) {
  TImageDocument doc(Solid(3, 2, kWhite));
  TImageProc proc;
  proc.SetAttachedView(&doc);
  std::vector<int> seen;
  proc.OnProgress = [&](void*, int p) { seen.push_back(p); };
  proc.BumpMapImage(1, 1, 2, 2, kWhite, 0);
  EXPECT_EQ(seen, (std::vector<int>{66, 133}));  // Trunc(y * 100 / 1.5)

  TBitmap mono(8, 8, TPixelFormat::pf1bit);
  TImageDocument monoDoc(mono);
  proc.SetAttachedView(&monoDoc);
  proc.BumpMapImage(1, 1, 2, 2, kWhite, 0);
  proc.WaveImage(5, 5, 10, false);
  proc.LensImage(4, 4, 4, 4, 1.7);
  EXPECT_EQ(monoDoc.Image(), mono);
  EXPECT_EQ(monoDoc.Changes(), 0);
}

}  // namespace
}  // namespace snapvane
