// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "imaging/bw.h"
#include "imaging/colorhash.h"
#include "imaging/colour.h"
#include "imaging/imageproc.h"

namespace snapvane {
namespace {

// Tests the colour operations of the image processor: grey conversion, one-bit to 24-bit
// expansion, colour reduction and colour counting. Most tests use one fixture, under several alias
// names, that attaches a patterned document and records progress. A typical test copies the image,
// optionally sets a selection, runs the operation and compares every pixel with a value computed
// from the copy. Several also check the undo image and the change count, since an operation that
// does nothing must leave both untouched.
TBitmap Pattern(int w, int h) {
  TBitmap b(w, h);
  // At 40 x 30 the channels peak at 198, 204 and 200, so nothing wraps. Red fixes x and green
  // fixes y, so all 1200 pixels differ and a misplaced pixel is caught.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, RGB(x * 5 + 3, y * 7 + 1, 200 - x));
  return b;
}

bool IsGray(TColor c) { return GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c); }
// Reference value for one pixel: the truncated weighted luminance repeated in all three channels.
TColor GrayOf(TColor c) {
  const int y = Luminance(GetRValue(c), GetGValue(c), GetBValue(c));
  return RGB(y, y, y);
}

// doc is declared before proc because proc holds its address and must be destroyed first. The
// image parameter has a default, so the fixture can be built without arguments.
struct ColourProc : ::testing::Test {
  explicit ColourProc(TBitmap image = Pattern(40, 30)) : doc(std::move(image)) {
    proc.SetAttachedView(&doc);
    proc.OnProgress = [this](void*, int p) { progress.push_back(p); };
  }
  // Takes a plain function pointer, so the lambdas passed in cannot capture anything. The
  // selection is edited in place, and SelectionChanged has to follow so that the document learns
  // of the edit.
  void Select(void (*make)(TSelection&)) {
    make(doc.Selection());
    doc.SelectionChanged();
  }
  TImageDocument doc;
  TImageProc proc;
  std::vector<int> progress;
};

using MakeGray = ColourProc;

TEST_F(MakeGray, WholeImageBecomesLuminanceGray) {
  const TBitmap before = doc.Image();
  proc.MakeGray();
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(doc.Image().Pixel(x, y), GrayOf(before.Pixel(x, y))) << x << "," << y;
  EXPECT_TRUE(proc.UndoImage() == before);
  ASSERT_EQ(progress.size(), 30u);
  // 3000 / 29.5 is 101.69, so the last report goes past 100.
  EXPECT_EQ(progress.back(), 101);  // Trunc(30 * 100 / 29.5)
}

TEST(MakeGrayLevels, GreyStaysGreyAndColoursTakeTheirWeightedSum) {
  // Row 0 every grey level, white last; row 1 a few colours.
  TBitmap image(256, 2);
  for (int v = 0; v < 256; ++v) image.SetPixel(v, 0, RGB(v, v, v));
  const TColor colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(100, 200, 50)};
  const int grey[] = {53, 183, 17, 168};  // 255 x 21, 72, 7 div 100; 16850 div 100
  for (int i = 0; i < 4; ++i) image.SetPixel(i, 1, colours[i]);
  // The picture is moved into the document, so from here on it is read through doc.Image().
  TImageDocument doc(std::move(image));
  TImageProc proc;
  proc.SetAttachedView(&doc);
  proc.MakeGray();
  for (int v = 0; v < 256; ++v) ASSERT_EQ(doc.Image().Pixel(v, 0), RGB(v, v, v)) << v;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(doc.Image().Pixel(i, 1), RGB(grey[i], grey[i], grey[i])) << i;
}

TEST_F(MakeGray, RectangleSelectionConvertsOnlyItsBoxWithRectangleProgress) {
  Select([](TSelection& s) { s.AddRectangle(5, 10, 14, 19, 40, 30); });  // (5,10)-(15,20)
  const TBitmap before = doc.Image();
  proc.MakeGray();
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= 5 && x < 15 && y >= 10 && y < 20;
      ASSERT_EQ(doc.Image().Pixel(x, y), inside ? GrayOf(before.Pixel(x, y)) : before.Pixel(x, y))
          << x << "," << y;
    }
  // 10 rows: Trunc(j * 100 / 9.5), 105 after the last.
  ASSERT_EQ(progress.size(), 10u);
  // 100 / 9.5 is 10.53, cut to 10. Reports cover only the 10 selected rows, not the 30 of the
  // picture.
  EXPECT_EQ(progress.front(), 10);
  EXPECT_EQ(progress.back(), 105);
}

TEST_F(MakeGray, EllipseSelectionKeepsTheCornersInColour) {
  Select([](TSelection& s) { s.AddEllipse(20, 15, 12, 9, 40, 30); });
  const TSelection& sel = doc.Selection();
  // Guards the premise: if the selection counted as a rectangle, this test would not exercise the
  // polygon case.
  ASSERT_FALSE(sel.IsRectangle());
  const TBitmap before = doc.Image();
  proc.MakeGray();
  // Membership comes from the selection's own polygon, not from an ellipse formula, so pixels on
  // the edge are judged by the polygon's rule.
  const TPolygonRegion region(sel.Polygons()[0], 40, 30);
  int grayed = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const TColor want = region.Contains(x, y) ? GrayOf(before.Pixel(x, y)) : before.Pixel(x, y);
      ASSERT_EQ(doc.Image().Pixel(x, y), want) << x << "," << y;
      grayed += region.Contains(x, y);
    }
  // The ellipse covers roughly 339 pixels (pi x 12 x 9). Without this bound an empty region would
  // let the loop pass with nothing converted.
  EXPECT_GT(grayed, 200);
  EXPECT_FALSE(IsGray(doc.Image().Pixel(sel.X1(), sel.Y1())));
  // X2 and Y2 are exclusive, so the last pixel of the box is one less in each direction.
  EXPECT_FALSE(IsGray(doc.Image().Pixel(sel.X2() - 1, sel.Y2() - 1)));
  EXPECT_TRUE(IsGray(doc.Image().Pixel(20, 15)));
}

TEST_F(MakeGray, TwoOverlappingPolygonsGrayTheirUnion) {
  Select([](TSelection& s) {
    s.AddEllipse(12, 12, 8, 8, 40, 30);
    // The break starts a second polygon; the size check below relies on getting two.
    s.AddBreak();
    s.AddEllipse(22, 14, 8, 8, 40, 30);
  });
  const TBitmap before = doc.Image();
  proc.MakeGray();
  const auto polygons = doc.Selection().Polygons();
  ASSERT_EQ(polygons.size(), 2u);
  const TPolygonRegion a(polygons[0], 40, 30), b(polygons[1], 40, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      // Pixels in both ellipses must be grey just like those in one. Converting them twice would
      // not show, because a grey level is its own luminance.
      const bool in = a.Contains(x, y) || b.Contains(x, y);
      ASSERT_EQ(doc.Image().Pixel(x, y), in ? GrayOf(before.Pixel(x, y)) : before.Pixel(x, y))
          << x << "," << y;
    }
}

TEST_F(MakeGray, OneBitImageIsLeftAloneWithoutUndo) {
  doc.Image() = TBitmap(9, 4, TPixelFormat::pf1bit);
  proc.ClearUndo();
  proc.MakeGray();
  EXPECT_FALSE(proc.UndoHoldsImage());
  // Replacing the image directly through doc.Image() does not count as a change, so the count is
  // still 0 unless MakeGray adds to it.
  EXPECT_EQ(doc.Changes(), 0);
}

using MakeTrueColor = ColourProc;

TEST_F(MakeTrueColor, ExpandsBitsMostSignificantFirstIgnoringPadding) {
  TBitmap mono(11, 2, TPixelFormat::pf1bit);  // 11 px: the second byte expands 3 pixels
  mono.ScanLine(0)[0] = 0xA5;                 // 1010 0101
  mono.ScanLine(0)[1] = 0xDF;                 // 110 then padding bits
  mono.ScanLine(1)[0] = 0x01;
  mono.ScanLine(1)[1] = 0x20;
  // The palette is not consulted: bit 1 is white whatever it says.
  mono.Palette() = {kWhite, kBlack};
  doc.Image() = mono;
  proc.MakeTrueColor();
  const TBitmap& out = doc.Image();
  ASSERT_EQ(out.PixelFormat(), TPixelFormat::pf24bit);
  ASSERT_EQ(out.Width(), 11);
  // Expected bits written out by hand: 0xA5 followed by the top three bits of 0xDF, then 0x01
  // followed by the top three bits of 0x20.
  const char* rows[2] = {"10100101110", "00000001001"};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 11; ++x)
      EXPECT_EQ(out.Pixel(x, y), rows[y][x] == '1' ? kWhite : kBlack) << x << "," << y;
  // Padding bytes after pixel 10 stay zero.
  EXPECT_EQ(out.ScanLine(0)[33], 0);
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(progress.back(), 80);  // Trunc(200 / 2.5)
}

TEST_F(MakeTrueColor, TwentyFourBitImageUnchangedAndNoUndo) {
  proc.ClearUndo();
  const TBitmap before = doc.Image();
  proc.MakeTrueColor();
  EXPECT_TRUE(doc.Image() == before);
  EXPECT_FALSE(proc.UndoHoldsImage());
  EXPECT_EQ(doc.Changes(), 0);
}

using ReduceColors = ColourProc;

// 248 is 255 with its low three bits cleared, so white comes back slightly darker and not as 255.
TEST_F(ReduceColors, PureWhiteToSixteenColoursGives248) {
  doc.Image().Fill(kWhite);
  proc.ReduceColors(16);
  ASSERT_EQ(doc.Image().PixelFormat(), TPixelFormat::pf24bit);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(doc.Image().Pixel(x, y), RGB(248, 248, 248));
}

TEST_F(ReduceColors, ImageStaysTwentyFourBitWithAtMostNColours) {
  for (int n : {4, 16, 127, 128, 256}) {
    // The previous pass overwrote the image, so each count starts again from the full pattern.
    doc.Image() = Pattern(40, 30);
    proc.ReduceColors(n);
    ASSERT_EQ(doc.Image().PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_LE(CountColorsBitmap(doc.Image()), n) << n;
    // The lower bound catches a reduction that collapses the picture: 256 must leave more than 64
    // colours, and 4 more than one.
    EXPECT_GT(CountColorsBitmap(doc.Image()), n / 4) << n;
  }
}

TEST_F(ReduceColors, TwoOrFewerColoursIsTheOrderedDither) {
  for (int n : {2, 1, 0}) {
    doc.Image() = Pattern(40, 30);
    TBitmap expected = doc.Image();
    // Dithering a copy gives the reference. Equality also requires the result to be one-bit,
    // unlike the larger counts, which stay 24-bit.
    BlackWhiteDither(expected);
    proc.ReduceColors(n);
    EXPECT_TRUE(doc.Image() == expected) << n;
  }
}

TEST_F(ReduceColors, ProgressAfterEveryRow) {
  proc.ReduceColors(256);
  ASSERT_EQ(progress.size(), 30u);
  // 3000 / 30.5 is 98.36, cut to 98.
  EXPECT_EQ(progress.back(), 98);  // Trunc(3000 / 30.5)
  progress.clear();
  // Reducing to 16 is measured on the original pattern again, and must report once per row as
  // well.
  doc.Image() = Pattern(40, 30);
  proc.ReduceColors(16);
  ASSERT_EQ(progress.size(), 30u);
  EXPECT_EQ(progress.back(), 98);
}

TEST_F(ReduceColors, EmptyImageIsHarmless) {
  // With no rows or columns, each operation must simply return; the count of 0 shows the image is
  // still empty.
  doc.Image() = TBitmap();
  proc.ReduceColors(256);
  proc.ReduceColors(16);
  proc.MakeGray();
  EXPECT_EQ(proc.CountColors(), 0);
}

using CountColorsProc = ColourProc;

TEST_F(CountColorsProc, UsesTheSelectionsBoundingBoxEvenForAnEllipse) {
  doc.Image().Fill(kWhite);
  doc.Image().SetPixel(10, 7, RGB(1, 0, 0));   // corner of the ellipse's box, outside the ellipse
  doc.Image().SetPixel(20, 15, RGB(2, 0, 0));  // centre
  doc.Image().SetPixel(0, 0, RGB(3, 0, 0));    // outside the box
  Select([](TSelection& s) { s.AddEllipse(20, 15, 10, 8, 40, 30); });
  // Confirms that (10,7) really is the top left corner of the box; otherwise the count below would
  // prove nothing about it.
  ASSERT_EQ(doc.Selection().X1(), 10);
  ASSERT_EQ(doc.Selection().Y1(), 7);
  proc.ClearUndo();
  // White, the corner colour and the centre colour. Counting inside the ellipse alone would give
  // 2.
  EXPECT_EQ(proc.CountColors(), 3);
  EXPECT_FALSE(proc.UndoHoldsImage());
  EXPECT_EQ(doc.Changes(), 0);
  doc.RemoveSelection();
  // Without a selection the whole image is counted, which adds the colour at (0,0).
  EXPECT_EQ(proc.CountColors(), 4);
}

TEST_F(CountColorsProc, OneBitIsTwoEvenWhenAllBlack) {
  doc.Image() = TBitmap(16, 16, TPixelFormat::pf1bit);
  EXPECT_EQ(proc.CountColors(), 2);
}

}  // namespace
}  // namespace snapvane
