// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/bitmap.h"

#include <gtest/gtest.h>

namespace snapvane {
namespace {

// Pins down how the pixel buffer lays out its memory and how it behaves when resized, copied or
// converted, along with the rounding, progress and luminance arithmetic. The bitmap tests write
// through SetPixel or Fill, then read back raw bytes with ScanLine or colours with Pixel, so a
// mistake shared by both accessors still shows in the bytes. The arithmetic tests call free
// functions on hand-computed values. Tests share no objects, so their order does not matter.
struct RowCase {
  int width;
  TPixelFormat format;
  int rowLength;
};

TEST(Bitmap, RowLengthIsPaddedToFourBytes) {
  const RowCase cases[] = {
      {1, TPixelFormat::pf24bit, 4},  {5, TPixelFormat::pf24bit, 16}, {4, TPixelFormat::pf24bit, 12},
      {9, TPixelFormat::pf1bit, 4},   {32, TPixelFormat::pf1bit, 4},  {33, TPixelFormat::pf1bit, 8},
      {5, TPixelFormat::pf4bit, 4},   {3, TPixelFormat::pf8bit, 4},   {3, TPixelFormat::pf16bit, 8},
      {3, TPixelFormat::pf32bit, 12}, {0, TPixelFormat::pf24bit, 0},
  };
  // Each case checks the static calculation and a real two-row buffer. Five 24-bit pixels need 15
  // bytes and pad to 16; 33 one-bit pixels need 5 bytes and pad to 8. Width 0 must give zero bytes
  // even though the height is 2.
  for (const RowCase& c : cases) {
    EXPECT_EQ(TBitmap::RowLength(c.width, c.format), c.rowLength) << c.width << " px";
    TBitmap b(c.width, 2, c.format);
    EXPECT_EQ(b.RowLength(), c.rowLength);
    EXPECT_EQ(b.ByteSize(), static_cast<std::size_t>(c.rowLength) * (c.width ? 2 : 0));
  }
}

TEST(Bitmap, OneBitPixelEightIsTheMostSignificantBitOfTheSecondByte) {
  // Nine pixels is the smallest width that spills into a second byte, so pixel 8 lands on mask
  // 0x80 of byte 1.
  TBitmap b(9, 1, TPixelFormat::pf1bit);
  b.Fill(kBlack);
  b.SetPixel(8, 0, kWhite);
  EXPECT_EQ(b.ScanLine(0)[0], 0x00);
  EXPECT_EQ(b.ScanLine(0)[1], 0x80);
  b.SetPixel(0, 0, kWhite);
  EXPECT_EQ(b.ScanLine(0)[0], 0x80);
  EXPECT_EQ(b.Pixel(8, 0), kWhite);
  EXPECT_EQ(b.Pixel(1, 0), kBlack);
  // The size must be asserted before the entries are read, since indexing a shorter palette would
  // be undefined.
  ASSERT_EQ(b.Palette().size(), 2u);
  EXPECT_EQ(b.Palette()[0], kBlack);
  EXPECT_EQ(b.Palette()[1], kWhite);
}

TEST(Bitmap, TwentyFourBitPixelIsBlueGreenRed) {
  TBitmap b(2, 2);
  b.SetPixel(1, 1, RGB(10, 20, 30));
  // Pixel 1 of a 24-bit row starts 3 bytes in, after the three channels of pixel 0.
  const std::uint8_t* p = b.ScanLine(1) + 3;
  EXPECT_EQ(p[0], 30);
  EXPECT_EQ(p[1], 20);
  EXPECT_EQ(p[2], 10);
  // Rows are stored top-down: row 1 follows row 0.
  EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), b.RowLength());
}

TEST(Bitmap, CopyOfEmptySourceLeavesTargetOneByOneInSourceFormat) {
  TBitmap source;
  source.SetPixelFormat(TPixelFormat::pf1bit);
  // The target starts larger than the expected result, so leftover dimensions would be noticed.
  TBitmap target(30, 40);
  CopyBitmap(source, target);
  EXPECT_EQ(target.Width(), 1);
  EXPECT_EQ(target.Height(), 1);
  EXPECT_EQ(target.PixelFormat(), TPixelFormat::pf1bit);
}

TEST(Bitmap, CopyDuplicatesPixelsAndFormat) {
  TBitmap source(7, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) source.SetPixel(x, y, RGB(x * 30, y * 80, x + y));
  // The target differs from the source in both size and format, so equality holds only if the copy
  // replaces both.
  TBitmap target(1, 1, TPixelFormat::pf1bit);
  CopyBitmap(source, target);
  EXPECT_TRUE(target == source);
}

TEST(Bitmap, AssigningTransientDepthsGivesTwentyFourBitsWithTheSameColours) {
  // Colours every depth represents exactly.
  const TColor colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), kWhite, kBlack};
  for (TPixelFormat f : {TPixelFormat::pf32bit, TPixelFormat::pf16bit, TPixelFormat::pf15bit,
                         TPixelFormat::pf8bit, TPixelFormat::pf4bit}) {
    TBitmap capture(5, 2, f);
    if (f == TPixelFormat::pf8bit || f == TPixelFormat::pf4bit) {
      capture.Palette().assign(std::begin(colours), std::end(colours));
      // A 4-bit index can reach 16 entries, so the five test colours are topped up with black.
      if (f == TPixelFormat::pf4bit) capture.Palette().resize(16, kBlack);
    }
    for (int x = 0; x < 5; ++x) {
      capture.SetPixel(x, 0, colours[x]);
      // The second row is mirrored, so mixing up rows or reversing columns changes the result.
      capture.SetPixel(x, 1, colours[4 - x]);
    }
    TBitmap page;
    AssignBitmap(capture, page);
    // These are fatal checks because the pixel reads below are only in range for a 5 x 2 page.
    ASSERT_EQ(page.PixelFormat(), TPixelFormat::pf24bit) << BitsPerPixel(f);
    ASSERT_EQ(page.Width(), 5);
    ASSERT_EQ(page.Height(), 2);
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(page.Pixel(x, 0), colours[x]) << BitsPerPixel(f) << " bit, x " << x;
      EXPECT_EQ(page.Pixel(x, 1), colours[4 - x]);
    }
  }
}

TEST(Bitmap, GrowingKeepsPixelsTopLeftAndFillsTheNewArea) {
  for (TPixelFormat f : {TPixelFormat::pf24bit, TPixelFormat::pf1bit}) {
    TBitmap b(10, 10, f);
    b.Fill(kBlack);
    b.SetPixel(9, 9, kWhite);
    // The fill colour must be set before SetSize, which paints the new area with it.
    b.SetFillColor(kWhite);
    // In one-bit format the old row ends inside byte 1: pixel 9 is mask 0x40 and new pixel 10 is
    // mask 0x20. Filling whole bytes would therefore destroy old pixels 8 and 9.
    b.SetSize(21, 12);
    EXPECT_EQ(b.Pixel(9, 9), kWhite);
    EXPECT_EQ(b.Pixel(0, 0), kBlack);
    EXPECT_EQ(b.Pixel(8, 9), kBlack);
    EXPECT_EQ(b.Pixel(10, 0), kWhite);
    EXPECT_EQ(b.Pixel(20, 11), kWhite);
    EXPECT_EQ(b.Pixel(3, 10), kWhite);
  }
}

TEST(Bitmap, AbsurdSizesAreRefusedBeforeAllocating) {
  TBitmap b;
  // The request is for 2^40 pixels, a product that also overflows 32-bit arithmetic. The width
  // must still be 0 afterwards, so a refused resize leaves the bitmap as it was.
  EXPECT_THROW(b.SetSize(1 << 20, 1 << 20), std::length_error);
  EXPECT_EQ(b.Width(), 0);
  EXPECT_THROW(b.SetPixelFormat(TPixelFormat::pfCustom), std::invalid_argument);
}

TEST(Progress, CommonFactorFigures) {
  // One row reports Trunc(1 * 100 / 1.5) = 66; the last of 200 rows 99; a
  // rectangle of 10 rows with 100 / (k - 1 + 0.5) reports 105 at its end.
  EXPECT_EQ(ProgressPercent(1, 100.0 / (1 + 0.5)), 66);
  EXPECT_EQ(ProgressPercent(200, 100.0 / (200 + 0.5)), 99);
  // 1000 / 9.5 is 105.26, cut to 105. Values above 100 are expected from this factor and must not
  // be clamped.
  EXPECT_EQ(ProgressPercent(10, 100.0 / (10 - 1 + 0.5)), 105);
}

TEST(Rounding, HalvesGoToEven) {
  const struct {
    double v;
    int r;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3}};
  for (auto c : cases) EXPECT_EQ(RoundToInt(c.v), c.r) << c.v;
  // n / 4096 with halves to even, also for negative n.
  EXPECT_EQ(RoundDiv4096(2048), 0);
  // 1.5 goes to 2 while 0.5 above goes to 0, which adding a half and flooring would not give.
  EXPECT_EQ(RoundDiv4096(4096 + 2048), 2);
  EXPECT_EQ(RoundDiv4096(-2048), 0);
  // -1.5 goes to -2; adding a half and flooring would give -1.
  EXPECT_EQ(RoundDiv4096(-4096 - 2048), -2);
  // A plain arithmetic right shift would return -1 here.
  EXPECT_EQ(RoundDiv4096(-1), 0);
  // Just past the half, so this goes to the nearer integer, -1.
  EXPECT_EQ(RoundDiv4096(-2049), -1);
}

TEST(ColourValue, LuminanceAndLayout) {
  // The weights 21, 72, 7 add up to 100: every grey level is its own
  // luminance, white included.
  for (int v = 0; v < 256; ++v) ASSERT_EQ(Luminance(v, v, v), v) << v;
  EXPECT_EQ(Luminance(100, 0, 0), 21);
  EXPECT_EQ(Luminance(0, 100, 0), 72);
  EXPECT_EQ(Luminance(100, 200, 50), 168);  // (2100 + 14400 + 350) div 100
  EXPECT_EQ(Luminance(1, 1, 0), 0);         // 93 div 100: truncated
  // Red sits in the lowest byte and blue in the third, the reverse of the byte order of a 24-bit
  // row in memory.
  EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
  EXPECT_EQ(GetRValue(0x030201), 1);
  EXPECT_EQ(GetBValue(0x030201), 3);
}

}  // namespace
}  // namespace snapvane
