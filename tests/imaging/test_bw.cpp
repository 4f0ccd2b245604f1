// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "imaging/bw.h"
#include "imaging/colorhash.h"
#include "imaging/imageproc.h"
#include "testimages.h"

namespace snapvane {
namespace {

using test::Solid;

// Checks conversion of 24-bit pictures to one bit by threshold and by ordered dither, first on
// bare bitmaps and then through the image processor with its undo and progress reporting. White
// and WhiteCount read the packed bits straight from the scan lines, so the results do not depend
// on the palette or on the Pixel accessor. The processor tests share a fixture that attaches a
// small document and records the percentages reported.
bool White(const TBitmap& b, int x, int y) { return (b.ScanLine(y)[x >> 3] & (0x80 >> (x & 7))) != 0; }

// Counts by pixel coordinates up to the width, so padding bits at the end of a row are left out.
int WhiteCount(const TBitmap& b) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) n += White(b, x, y);
  return n;
}

TEST(MeanColor, AveragesEachChannelCutDown) {
  TBitmap b(2, 1);
  b.SetPixel(0, 0, RGB(10, 20, 31));
  b.SetPixel(1, 0, RGB(11, 21, 30));
  const TMeanColor m = MeanColor(b);
  // The sum is 21 over two pixels; the other channels have halves too, 20.5 and 30.5, and all must
  // be truncated, not rounded.
  EXPECT_EQ(m.r, 10);  // 10.5 cut down
  EXPECT_EQ(m.g, 20);
  EXPECT_EQ(m.b, 30);
}

TEST(MeanColor, EmptyImageGives128) {
  const TMeanColor m = MeanColor(TBitmap());
  EXPECT_EQ(m.r, 128);
  EXPECT_EQ(m.g, 128);
  EXPECT_EQ(m.b, 128);
}

TEST(MeanColor, LargeWhiteImageDoesNotOverflow) {
  // 4160 x 4100 x 255 = 4.35e9 exceeds 32 bits.
  const TMeanColor m = MeanColor(Solid(4160, 4100, kWhite));
  EXPECT_EQ(m.r, 255);
  EXPECT_EQ(m.b, 255);
}

TEST(BlackWhiteThreshold, AutomaticOnHalfBlackImageKeepsBothHalves) {
  TBitmap b = Solid(16, 8, kWhite);
  b.FillRect(0, 0, 8, 8, kBlack);
  const TMeanColor m = MeanColor(b);
  // Half the pixels are 255 and half 0, so the mean is 127.5, cut down to 127.
  EXPECT_EQ(m.r, 127);
  EXPECT_EQ(m.g, 127);
  EXPECT_EQ(m.b, 127);
  EXPECT_EQ(AutomaticThreshold(b), 127);  // the luminance of the mean grey
  // Passing -1 asks for the automatic threshold. Used literally as a threshold it would turn the
  // whole picture white, and the black half would be lost.
  BlackWhiteThreshold(b, -1);
  ASSERT_EQ(b.PixelFormat(), TPixelFormat::pf1bit);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(White(b, x, y), x >= 8) << x << "," << y;
}

TEST(BlackWhiteThreshold, LuminanceAtThresholdIsWhiteBelowIsBlack) {
  struct Case {
    TColor colour;  // luminance in the comment
    int threshold;
    bool white;
  } cases[] = {
      {RGB(100, 100, 100), 100, true},  // 100
      {RGB(100, 100, 100), 101, false},
      {RGB(255, 0, 0), 53, true},  // 53
      {RGB(255, 0, 0), 54, false},
      {kBlack, 0, true},  // threshold 0 or less: all white
      {kBlack, -5, true},
      {kWhite, 256, false},  // above 255: all black
  };
  for (const Case& c : cases) {
    TBitmap b = Solid(3, 2, c.colour);
    BlackWhiteThreshold(b, c.threshold);
    // A solid colour must convert uniformly, so the 3 x 2 picture has either all 6 pixels white or
    // none.
    EXPECT_EQ(WhiteCount(b), c.white ? 6 : 0) << std::hex << c.colour << std::dec << " t=" << c.threshold;
  }
}

TEST(BlackWhiteDither, BlackWhiteAndMidGrayFollowTheMatrix) {
  // Pure black: nothing is below 0. Pure white (v = 63): white except where
  // M = 63, at x mod 8 = 7, y mod 8 = 0. Luminance 128 (v = 32): white
  // wherever M < 32, half of every block.
  TBitmap black = Solid(16, 16, kBlack);
  BlackWhiteDither(black);
  EXPECT_EQ(WhiteCount(black), 0);

  TBitmap white = Solid(16, 16, kWhite);
  BlackWhiteDither(white);
  // The 16 x 16 picture holds four 8 x 8 matrix blocks, each with one black pixel.
  EXPECT_EQ(WhiteCount(white), 256 - 4);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(White(white, x, y), !(x % 8 == 7 && y % 8 == 0)) << x << "," << y;

  TBitmap gray = Solid(16, 16, RGB(130, 130, 130));  // luminance 128
  BlackWhiteDither(gray);
  // In each of the four blocks 32 of the 64 thresholds lie below 32, giving 128 white pixels.
  EXPECT_EQ(WhiteCount(gray), 128);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(White(gray, x, y), kDitherMatrix[x % 8][y % 8] < 32);
}

TEST(BlackWhiteDither, MatrixIsIndexedByColumnThenRow) {
  // A horizontal luminance ramp tells the indices apart: M[1][0] = 48 but
  // M[0][1] = 32.
  TBitmap b = Solid(2, 2, RGB(160, 160, 160));  // luminance 158, v = 39
  // With the indices swapped, the pixels at (1,0) and (0,1) would trade results. Any v from 33 to
  // 48 produces the pattern checked here.
  BlackWhiteDither(b);
  EXPECT_TRUE(White(b, 0, 0));   // 39 > M[0][0] = 0
  EXPECT_FALSE(White(b, 1, 0));  // 39 > M[1][0] = 48 fails
  EXPECT_TRUE(White(b, 0, 1));   // 39 > M[0][1] = 32
  EXPECT_TRUE(White(b, 1, 1));   // 39 > M[1][1] = 16
}

TEST(BlackWhite, OnlyTwentyFourBitImagesAreConverted) {
  TBitmap mono(9, 3, TPixelFormat::pf1bit);
  // A mixed bit pattern makes an accidental conversion or inversion visible in the comparison.
  mono.ScanLine(1)[0] = 0xA5;
  const TBitmap before = mono;
  BlackWhiteThreshold(mono, -1);
  BlackWhiteDither(mono);
  EXPECT_TRUE(mono == before);
}

// The processor keeps the address of doc, so doc is declared before proc: members are destroyed in
// reverse order and the document outlives the processor. The callback captures this and appends
// each percentage to progress in the order reported.
struct BlackWhiteProc : ::testing::Test {
  BlackWhiteProc() : doc(Solid(12, 10, RGB(90, 140, 200))) {
    proc.SetAttachedView(&doc);
    proc.OnProgress = [this](void*, int p) { progress.push_back(p); };
  }
  TImageDocument doc;
  TImageProc proc;
  std::vector<int> progress;
};

TEST_F(BlackWhiteProc, EitherConversionLeavesTwoColoursAndStoresUndo) {
  doc.Image().FillRect(0, 0, 6, 10, RGB(10, 10, 10));
  const TBitmap before = doc.Image();
  proc.MakeBlackWhiteThreshold(-1);
  EXPECT_EQ(doc.Image().PixelFormat(), TPixelFormat::pf1bit);
  // A one-bit image counts as two colours whatever its bits hold, so this confirms the format, not
  // that both colours occur.
  EXPECT_EQ(proc.CountColors(), 2);
  EXPECT_TRUE(proc.UndoImage() == before);
  // Brings back the 24-bit picture. Without it the dither would meet a one-bit image and do
  // nothing, and the undo check below would not test it.
  proc.RestoreUndoImage();
  proc.MakeBlackWhiteDither();
  EXPECT_EQ(doc.Image().PixelFormat(), TPixelFormat::pf1bit);
  EXPECT_EQ(proc.CountColors(), 2);
  EXPECT_TRUE(proc.UndoImage() == before);
}

TEST_F(BlackWhiteProc, ProgressAfterEveryRow) {
  proc.MakeBlackWhiteDither();
  ASSERT_EQ(progress.size(), 10u);
  EXPECT_EQ(progress.front(), 9);  // Trunc(100 / 10.5)
  EXPECT_EQ(progress.back(), 95);  // Trunc(1000 / 10.5)
}

TEST_F(BlackWhiteProc, ThresholdOnOneBitImageDoesNothing) {
  proc.MakeBlackWhiteThreshold(128);
  const int changes = doc.Changes();
  const TBitmap before = doc.Image();
  // The first conversion stored an undo image. It has to be dropped so that the final check
  // reflects the second call alone.
  proc.ClearUndo();
  proc.MakeBlackWhiteThreshold(128);
  EXPECT_TRUE(doc.Image() == before);
  EXPECT_EQ(doc.Changes(), changes);
  EXPECT_FALSE(proc.UndoHoldsImage());
}

}  // namespace
}  // namespace snapvane
