// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/adjust.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/imageproc.h"
#include "testimages.h"

namespace snapvane {
namespace {

using test::Random24;
using test::Solid;

// Small bitmaps go through the colour adjustments and are compared with results worked out by hand
// or computed a second way. The first test enters through TImageProc attached to a document, which
// also covers the undo picture; the others call the image functions directly. Those change the
// bitmap in place, so a test that needs the original copies it first or draws it again from the
// same seed. Expected values depend on exact rounding, truncation and clamping, so a change of
// arithmetic in a function can fail here by a single level.
TEST(AdjustContrast, MinusHundredGivesTheMeanEverywhere) {
  const TBitmap src = Random24(37, 21, 11);
  // Taken from the untouched source. By the rule for negative contrast the factor at -100 is 1 -
  // sqrt(100) / 10 = 0, which leaves nothing but the mean.
  const TMeanColor m = MeanColor(src);
  TImageDocument doc(src);
  TImageProc proc;
  proc.SetAttachedView(&doc);
  ASSERT_TRUE(proc.AdjustContrast(-100, 0));
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 37; ++x) ASSERT_EQ(doc.Image().Pixel(x, y), RGB(m.r, m.g, m.b));
  EXPECT_TRUE(proc.UndoImage() == src);
}

TEST(AdjustContrast, ZeroChangesNothingAndHundredMultipliesTheDistanceByEleven) {
  TBitmap img = Random24(9, 9, 3);
  const TBitmap src = img;
  ContrastBrightness(img, 0, 0);
  EXPECT_TRUE(img == src);

  TBitmap b = Solid(3, 1, RGB(100, 100, 100));
  b.SetPixel(1, 0, RGB(110, 95, 100));
  b.SetPixel(2, 0, RGB(90, 105, 100));
  // The last argument is the pivot, the level that stays put. At contrast 100 a channel of 110
  // becomes 100 + 10 * 11 = 210 and one of 95 becomes 100 - 5 * 11 = 45.
  ContrastImage(b, 100, {100, 100, 100});
  EXPECT_EQ(b.Pixel(0, 0), RGB(100, 100, 100));
  EXPECT_EQ(b.Pixel(1, 0), RGB(210, 45, 100));
  EXPECT_EQ(b.Pixel(2, 0), RGB(0, 155, 100)) << "100 - 110 clamps to 0";
  // Negative contrast truncates towards the pivot: f = 1 - sqrt(50) / 10.
  TBitmap c = Solid(1, 1, RGB(200, 0, 100));
  ContrastImage(c, -50, {100, 100, 100});
  // f is about 0.2929, so the result is (129, 71, 100). Truncation takes -29.29 to -29; rounding
  // down would give 70 for green.
  const double f = 1 - std::sqrt(50.0) / 10;
  EXPECT_EQ(c.Pixel(0, 0), RGB(100 + static_cast<int>(100 * f), 100 + static_cast<int>(-100 * f), 100));
}

TEST(AdjustContrast, BrightnessAndOffsetsClamp) {
  TBitmap b = Solid(2, 1, RGB(250, 5, 128));
  BrightnessImage(b, 10);
  EXPECT_EQ(b.Pixel(0, 0), RGB(255, 15, 138));
  // Clamping loses what was cut: red went from 250 to 255 rather than 260, so taking 100 away
  // gives 155, not 160.
  OffsetRGB(b, -100, -100, 100);
  EXPECT_EQ(b.Pixel(1, 0), RGB(155, 0, 238));
  // Absurd offsets only saturate.
  OffsetRGB(b, 1 << 30, -(1 << 30), 0);
  EXPECT_EQ(b.Pixel(1, 0), RGB(255, 0, 238));
}

TEST(AdjustContrast, ProgressOverRowsMinusAHalf) {
  TBitmap b = Random24(3, 4, 1);
  std::vector<int> got;
  BrightnessImage(b, 5, [&](int p) { got.push_back(p); });
  // The divisor is the four rows less a half: 100 / 3.5 = 28.57 is reported as 28, and the last
  // row gives 400 / 3.5 = 114. A progress handler must therefore accept values above 100.
  EXPECT_EQ(got, (std::vector<int>{28, 57, 85, 114}));  // Trunc(r * 100 / 3.5)
}

TEST(AdjustHSL, HueIsClampedNotWrapped) {
  // Hue runs from 0 to 1 here, so a shift of 180 degrees adds a half. With wrapping, blue would go
  // from 7/6 to 1/6, which is yellow.
  struct Case {
    TColor in;
    int hue;
    TColor expected;
  } cases[] = {
      {RGB(255, 0, 0), -180, RGB(255, 0, 0)},   // hue 0 cannot go below 0
      {RGB(255, 0, 255), 180, RGB(255, 0, 0)},  // 5/6 + 1/2 stops at 1 (red), wrapping would give green
      {RGB(0, 0, 255), 180, RGB(255, 0, 0)},    // 2/3 + 1/2 stops at 1 as well
  };
  for (const Case& c : cases) {
    TBitmap b = Solid(1, 1, c.in);
    AdjustHSL(b, c.hue, 0, 0);
    EXPECT_EQ(b.Pixel(0, 0), c.expected) << std::hex << c.in << " hue " << std::dec << c.hue;
  }
}

TEST(AdjustHSL, ZeroShiftsKeepColoursWithinOne) {
  TBitmap b = Random24(16, 16, 77);
  const TBitmap src = b;
  AdjustHSL(b, 0, 0, 0);
  // The loop walks bytes, three to a pixel. The trip to HSL and back may round a channel by one,
  // so exact equality would be too strict.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 3 * 16; ++x) ASSERT_LE(std::abs(b.ScanLine(y)[x] - src.ScanLine(y)[x]), 1);
  TBitmap g = Solid(1, 1, RGB(10, 10, 10));
  AdjustHSL(g, 0, 0, 100);
  EXPECT_EQ(g.Pixel(0, 0), RGB(255, 255, 255));
  // This starts from the white left by the call before, so lightness covers its full range in one
  // step.
  AdjustHSL(g, 0, 0, -100);
  EXPECT_EQ(g.Pixel(0, 0), RGB(0, 0, 0));
}

TEST(AdjustHSV, HueIsClampedAndValueOrSaturationMinusHundred) {
  TBitmap red = Solid(1, 1, RGB(255, 0, 0));
  AdjustHSV(red, -180, 0, 0);
  EXPECT_EQ(red.Pixel(0, 0), RGB(255, 0, 0));
  // Magenta, hue 300: +180 stops at 359 (k = 5, f = 59: q = 99 - 59 * 9801
  // div 5940 = 2, which comes back as Round(2 / 99 * 255) = 5).
  TBitmap magenta = Solid(1, 1, RGB(255, 0, 255));
  AdjustHSV(magenta, 180, 0, 0);
  EXPECT_EQ(magenta.Pixel(0, 0), RGB(255, 0, 5));

  TBitmap b = Random24(8, 8, 5);
  TBitmap grey = b;
  // b and grey began as the same picture; one loses its value and the other its saturation.
  AdjustHSV(b, 0, 0, -100);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(b.Pixel(x, y), kBlack);
  AdjustHSV(grey, 0, -100, 0);
  // Both copies have been changed by now, so the original is drawn again from the same size and
  // seed.
  const TBitmap src = Random24(8, 8, 5);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const TColor c = src.Pixel(x, y);
      const int v = std::max({GetRValue(c), GetGValue(c), GetBValue(c)});
      // Value is held in 0 to 99, so the way back is not exact: 128 becomes 49.69, rounded to 50,
      // and returns as 128.79, rounded to 129. Without saturation all three channels take that
      // value.
      const int v99 = RoundToInt(v / 255.0 * 99), back = RoundToInt(v99 / 99.0 * 255);
      ASSERT_EQ(grey.Pixel(x, y), RGB(back, back, back));
    }
}

TEST(ThresholdChannels, LowToZeroHighTo255) {
  TBitmap b = Solid(1, 1, RGB(50, 150, 250));
  // The three channels take the three paths: 50 is below low and drops to 0, 150 lies between and
  // stays, 250 is above high and becomes 255.
  ThresholdChannels(b, RGB(100, 100, 100), RGB(200, 200, 200));
  EXPECT_EQ(b.Pixel(0, 0), RGB(0, 150, 255));
  // Exactly at low is cut; exactly at high is kept.
  TBitmap e = Solid(1, 1, RGB(100, 200, 101));
  ThresholdChannels(e, RGB(100, 100, 100), RGB(200, 200, 200));
  EXPECT_EQ(e.Pixel(0, 0), RGB(0, 200, 101));
  // The defaults do nothing at all, not even progress.
  int reports = 0;
  TBitmap d = Solid(2, 2, RGB(0, 128, 255));
  ThresholdChannels(d, RGB(0, 0, 0), RGB(255, 255, 255), [&](int) { ++reports; });
  EXPECT_EQ(d.Pixel(0, 0), RGB(0, 128, 255));
  EXPECT_EQ(reports, 0);
}

TEST(StretchLevels, HighOf128Doubles) {
  TBitmap b(256, 1);
  for (int x = 0; x < 256; ++x) b.SetPixel(x, 0, RGB(x, x, x));
  TBitmap same = b;
  StretchLevels(same, RGB(0, 0, 0), RGB(255, 255, 255));
  EXPECT_TRUE(same == b);
  StretchLevels(b, RGB(0, 0, 0), RGB(128, 128, 128));
  EXPECT_EQ(b.Pixel(64, 0), RGB(128, 128, 128)) << "127.5 rounds to even";
  // Level 128 lands exactly on 255; anything higher would pass it, as 255 / 128 * 255 is about
  // 508, and is clamped.
  for (int x = 128; x < 256; ++x) ASSERT_EQ(b.Pixel(x, 0), kWhite) << x;
  // Low 100: (v - 100) / 155 * 255, values below low go to 0.
  TBitmap l = Solid(1, 1, RGB(50, 100, 255));
  StretchLevels(l, RGB(100, 100, 100), RGB(255, 255, 255));
  EXPECT_EQ(l.Pixel(0, 0), RGB(0, 0, 255));
  // Equal low and high: nothing; a high of 0 counts as 1.
  TBitmap n = Solid(1, 1, RGB(7, 8, 9));
  StretchLevels(n, RGB(5, 5, 5), RGB(5, 5, 5));
  EXPECT_EQ(n.Pixel(0, 0), RGB(7, 8, 9));
  StretchLevels(n, RGB(1, 1, 1), RGB(0, 0, 0));
  EXPECT_EQ(n.Pixel(0, 0), RGB(7, 8, 9)) << "high 0 -> 1 equals low 1";
}

// The table loop as written for images of 256 pixels or more.
TEqualizeTables LiteralTables(const std::uint64_t (&hist)[256], std::uint64_t pixels) {
  TEqualizeTables t;
  // Needs at least 256 pixels: with fewer, avg is 0, the subtraction below takes nothing away and
  // the while loop would not end.
  const std::uint64_t avg = pixels / 256;
  std::uint64_t i = 0, s = 0;
  for (int v = 0; v < 256; ++v) {
    // The cap is needed because avg is rounded down. With 300 pixels avg is 1 and i climbs to 299.
    t.left[v] = static_cast<int>(std::min<std::uint64_t>(i, 255));
    s += hist[v];
    // What is left in s carries over to the next luminance. The comparison is strict: with avg
    // 256, a first bin of 1024 moves i up by three and leaves 256 behind.
    while (s > avg) {
      s -= avg;
      ++i;
    }
    t.right[v] = static_cast<int>(std::min<std::uint64_t>(i, 255));
  }
  return t;
}

TEST(EqualizeImage, TablesMatchTheLevelLoopFrom256Pixels) {
  std::uint32_t seed = 9;
  for (std::uint64_t pixels : {256u, 300u, 1000u, 65536u}) {
    std::uint64_t hist[256] = {};
    for (std::uint64_t k = 0; k < pixels; ++k) {
      seed = seed * 1664525u + 1013904223u;
      // The top byte of the generator picks one of the bins 100 to 163, so the tables are also
      // compared over long empty stretches at both ends.
      ++hist[(seed >> 24) % 64 + 100];
    }
    const TEqualizeTables a = EqualizeTables(hist, pixels), b = LiteralTables(hist, pixels);
    for (int v = 0; v < 256; ++v) {
      ASSERT_EQ(a.left[v], b.left[v]) << pixels << " " << v;
      ASSERT_EQ(a.right[v], b.right[v]) << pixels << " " << v;
    }
  }
}

TEST(EqualizeImage, TinyImagesFinishAndSpreadTheirLevels) {
  // 4 pixels of 4 luminances: each stands for 64 levels.
  std::uint64_t hist[256] = {};
  hist[10] = hist[20] = hist[30] = hist[40] = 1;
  const TEqualizeTables t = EqualizeTables(hist, 4);
  EXPECT_EQ(t.left[10], 0);
  EXPECT_EQ(t.right[10], 63);
  EXPECT_EQ(t.right[20], 127);
  EXPECT_EQ(t.right[40], 255);
  // A brighter luminance must not start at a lower level than a darker one, or the order of tones
  // would turn round.
  for (int v = 1; v < 256; ++v) ASSERT_GE(t.left[v], t.left[v - 1]);

  // These sides give 1, 4, 25 and 225 pixels, all under 256, where a plain pixels / 256 would be
  // 0.
  for (int side : {1, 2, 5, 15}) {
    TBitmap b = Random24(side, side, static_cast<std::uint32_t>(side));
    EqualizeImage(b);  // must return
    EXPECT_EQ(b.Width(), side);
  }
  TBitmap u = Solid(3, 3, RGB(90, 90, 90));
  EqualizeImage(u);
  // The level itself is left open; the test asks just that equal pixels stay equal.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(u.Pixel(x, y), u.Pixel(0, 0));
}

TEST(EqualizeImage, UniformStaysUniformAndEdgesUseTheNeighbourhoodRule) {
  TBitmap u = Solid(20, 20, RGB(30, 60, 90));
  EqualizeImage(u);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(u.Pixel(x, y), u.Pixel(0, 0));

  // Columns 0-9 grey 20, columns 10-19 grey 200 (a grey level is its own
  // luminance); 400 pixels, so one level per pixel: 20 -> left 0, right
  // 199; 200 -> left 199, right 255, and every level above 200 -> 255.
  TBitmap b(20, 20);
  // The right and bottom edges are exclusive, so the two fills meet between columns 9 and 10
  // without overlapping.
  b.FillRect(0, 0, 10, 20, RGB(20, 20, 20));
  b.FillRect(10, 0, 20, 20, RGB(200, 200, 200));
  std::uint64_t hist[256] = {};
  hist[20] = 200;
  hist[200] = 200;
  // With avg 1, the 200 dark pixels move the level up 199 times and leave one over. The light ones
  // make that 201, which would carry the level to 399, so it is capped at 255.
  const TEqualizeTables t = EqualizeTables(hist, 400);
  ASSERT_EQ(t.right[20], 199);
  ASSERT_EQ(t.left[200], 199);
  ASSERT_EQ(t.right[200], 255);
  ASSERT_EQ(t.left[201], 255);
  EqualizeImage(b);
  // The mean is over 3 x 3 pixels. Columns 2 and 17 have all nine in one half, while 9 and 10
  // reach across the border; for column 10 that is (3 x 20 + 6 x 200) div 9 = 140.
  struct Case {
    int x;
    TColor expected;
  } cases[] = {
      {2, RGB(20, 20, 20)},      // flat: J = 20 lies in [0, 199] -> the mean, itself
      {9, RGB(80, 80, 80)},      // mean (6 x 20 + 3 x 200) div 9 = 80, J = 80 in [0, 199]
      {17, RGB(200, 200, 200)},  // flat: J = 200 lies in [199, 255] -> the mean, itself
      // The light side's edge: J = 140 is below left[200] = 199, so each
      // channel goes through the left table by its own value 200.
      {10, RGB(199, 199, 199)},
  };
  // Row 5 is clear of the top and bottom, so all nine neighbours exist.
  for (const Case& c : cases) EXPECT_EQ(b.Pixel(c.x, 5), c.expected) << c.x;
}

TEST(Adjust, OtherFormatsAreLeftAlone) {
  TBitmap b(4, 4, TPixelFormat::pf1bit);
  const TBitmap src = b;
  // A 24-bit loop would take 12 bytes for a row of four pixels, far more than four bits fill, so
  // each function must check the format before it touches a row. The calls share one bitmap and a
  // single comparison, so a failure does not tell which of them wrote.
  ContrastBrightness(b, 50, 50);
  AdjustHSL(b, 10, 10, 10);
  AdjustHSV(b, 10, 10, 10);
  ThresholdChannels(b, RGB(1, 1, 1), RGB(2, 2, 2));
  StretchLevels(b, RGB(1, 1, 1), RGB(2, 2, 2));
  EqualizeImage(b);
  EXPECT_TRUE(b == src);
}

}  // namespace
}  // namespace snapvane
