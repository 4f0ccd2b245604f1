// SPDX-License-Identifier: GPL-3.0-or-later
// New area of a resized buffer: the fill colour in every format, whether or
// not the fill colour's bytes are zero (black in 24 bits needs no fill pass).
#include <gtest/gtest.h>

#include "../threads_testutil.h"
#include "imaging/bitmap.h"

namespace snapvane {
namespace {

TEST(BitmapFill, NewAreaTakesTheFillColourInEveryFormat) {
  const TPixelFormat formats[] = {TPixelFormat::pf24bit, TPixelFormat::pfDevice, TPixelFormat::pf1bit,
                                  TPixelFormat::pf8bit, TPixelFormat::pf16bit};
  const TColor fills[] = {kBlack, kWhite, RGB(1, 2, 3), RGB(0, 0, 1), RGB(200, 0, 0)};
  for (TPixelFormat f : formats)
    for (TColor fill : fills) {
      // What a fill of this colour stores in this format.
      TBitmap probe(1, 1, f);
      probe.Fill(fill);
      const TColor want = probe.Pixel(0, 0);
      TBitmap probeOld(1, 1, f);
      probeOld.Fill(kWhite);
      const TColor old = probeOld.Pixel(0, 0);

      TBitmap b(3, 3, f);
      b.Fill(kWhite);
      b.SetFillColor(fill);
      b.SetSize(6, 5);
      const std::string what =
          "format " + std::to_string(static_cast<int>(f)) + " fill " + std::to_string(fill);
      EXPECT_EQ(b.Pixel(2, 2), old) << what;
      EXPECT_EQ(b.Pixel(3, 0), want) << what;
      EXPECT_EQ(b.Pixel(0, 3), want) << what;
      EXPECT_EQ(b.Pixel(5, 4), want) << what;
      // Shrunk and grown again: the regrown area is fill, not the old pixels.
      b.SetSize(1, 1);
      b.SetSize(3, 3);
      EXPECT_EQ(b.Pixel(0, 0), old) << what;
      EXPECT_EQ(b.Pixel(2, 2), want) << what;
      // From empty: every pixel is fill.
      TBitmap e;
      e.SetPixelFormat(f);
      e.SetFillColor(fill);
      e.SetSize(4, 2);
      EXPECT_EQ(e.Pixel(0, 0), want) << what;
      EXPECT_EQ(e.Pixel(3, 1), want) << what;
    }
}

TEST(BitmapFill, LargeBlocksFilledOnEveryCoreHoldTheFillAndZeroPadding) {
  // 1001 x 1500 in 24 bits: 4.5 MB, rows of 3003 bytes and one byte of
  // padding; grown from a small picture whose pixels must come back.
  for (const int threads : {1, 8})
    for (const TColor fill : {kBlack, RGB(7, 7, 7), RGB(10, 20, 30)}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + " fill " + std::to_string(fill));
      test::TScopedThreads scoped(threads);
      TBitmap b(2, 2, TPixelFormat::pf24bit);
      b.Fill(kWhite);
      b.SetFillColor(fill);
      b.SetSize(1001, 1500);
      ASSERT_EQ(b.RowLength(), 3004);
      int wrong = 0;
      for (int y = 0; y < b.Height(); ++y) {
        const std::uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < b.Width(); ++x) {
          const TColor want = x < 2 && y < 2 ? kWhite : fill;
          wrong += row[3 * x] != GetBValue(want) || row[3 * x + 1] != GetGValue(want) ||
                   row[3 * x + 2] != GetRValue(want);
        }
        wrong += row[3003] != 0;
      }
      EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
}  // namespace snapvane
