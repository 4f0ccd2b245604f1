// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/geometry.h"

#include <gtest/gtest.h>

#include <vector>

#include "imaging/imageproc.h"

namespace snapvane {
namespace {

// Builds an image whose colours encode the position, so a misplaced pixel is noticed. The colours
// repeat after 256 pixels in either direction, and up to 256 x 256 no two pixels are alike.
TBitmap Pattern(int w, int h) {
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, RGB(x & 0xFF, y & 0xFF, (x * 7 + y * 13) & 0xFF));
  return b;
}

TEST(RotateImage, QuarterTurnIsPixelExact) {
  const TBitmap src = Pattern(300, 200);
  // Quarter turns just move pixels, so the antialiasing flag must make no difference to the
  // result.
  for (bool aa : {false, true}) {
    TImageDocument doc(src);
    TImageProc proc;
    proc.SetAttachedView(&doc);
    proc.RotateImage(90, aa);
    const TBitmap& r = doc.Image();
    ASSERT_EQ(r.Width(), 200);
    ASSERT_EQ(r.Height(), 300);
    EXPECT_EQ(r.Pixel(0, 0), src.Pixel(299, 0)) << "top-left is the source's top-right";
    // A positive angle turns counter-clockwise: target (x, y) comes from source (299 - y, x). The
    // strides 7 and 5 check a sample of the pixels to keep the test quick.
    for (int y = 0; y < 300; y += 7)
      for (int x = 0; x < 200; x += 5) ASSERT_EQ(r.Pixel(x, y), src.Pixel(300 - 1 - y, x));

    TImageDocument doc2(src);
    proc.SetAttachedView(&doc2);
    proc.RotateImage(-90, aa);
    const TBitmap& l = doc2.Image();
    ASSERT_EQ(l.Width(), 200);
    EXPECT_EQ(l.Pixel(0, 0), src.Pixel(0, 199)) << "top-left is the source's bottom-left";
    for (int y = 0; y < 300; y += 7)
      for (int x = 0; x < 200; x += 5) ASSERT_EQ(l.Pixel(x, y), src.Pixel(y, 200 - 1 - x));
  }
}

TEST(RotateImage, WholeTurnsAreExactAndStoreUndo) {
  // Both sides are odd, so a half turn maps the middle pixel onto itself and an error of one in
  // the mirrored index would show.
  const TBitmap src = Pattern(31, 17);
  struct {
    int angle;
    bool identity;
  } cases[] = {{360, true}, {-360, true}, {720, true}, {180, false}, {-180, false}, {540, false}};
  for (auto c : cases) {
    TImageDocument doc(src);
    TImageProc proc;
    proc.SetAttachedView(&doc);
    proc.RotateImage(c.angle, true);
    ASSERT_EQ(doc.Image().Width(), 31) << c.angle;
    if (c.identity) {
      EXPECT_TRUE(doc.Image() == src) << c.angle;
    } else {
      for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 31; ++x) ASSERT_EQ(doc.Image().Pixel(x, y), src.Pixel(30 - x, 16 - y)) << c.angle;
    }
    // A full turn leaves the picture as it was but still counts as an operation, so it stores an
    // undo image like the others.
    EXPECT_TRUE(proc.UndoHoldsImage());
    EXPECT_TRUE(proc.UndoImage() == src);
  }
}

TEST(RotateImage, ShearSizesOfTheExample) {
  const TShearSizes z30 = ShearSizes(100, 100, 30);
  EXPECT_EQ(z30.W1, 128);
  EXPECT_EQ(z30.D, 14);
  EXPECT_EQ(z30.H2a, 165);
  EXPECT_EQ(z30.E, 14);
  // The height after the second shear is the raw height less a margin at both ends: 165 - 2 * 14 =
  // 137. The finished bitmap measures W3 x H2, the 138 x 137 expected for 30 degrees below.
  EXPECT_EQ(z30.H2, 137);
  EXPECT_EQ(z30.W3, 138);
  const struct {
    // The sign of the angle changes the direction of the shears but not the size of the result.
    int angle, w, h;
  } cases[] = {{30, 138, 137}, {45, 143, 141}, {-30, 138, 137}, {-45, 143, 141}};
  for (auto c : cases) {
    for (bool aa : {false, true}) {
      TBitmap b = Pattern(100, 100);
      RotateBitmap24(b, c.angle, aa, kBlack);
      EXPECT_EQ(b.Width(), c.w) << c.angle;
      EXPECT_EQ(b.Height(), c.h) << c.angle;
    }
  }
}

TEST(RotateImage, UniformImageKeepsItsColourInsideAndBackgroundInCorners) {
  // The blend of two equal values v is Round(v + 0.5): odd values come out
  // one higher, even ones unchanged.
  const struct { int v, inside; } cases[] = {{128, 128}, {127, 128}};
  // Round takes halves to the even neighbour: 128 + 0.5 = 128.5 goes to 128, and 127 + 0.5 = 127.5
  // goes to 128 as well.
  for (auto c : cases) {
    TBitmap b(80, 60);
    b.Fill(RGB(c.v, c.v, c.v));
    const TColor bg = RGB(0, 0, 255);
    RotateBitmap24(b, 30, true, bg);
    EXPECT_EQ(b.Pixel(b.Width() / 2, b.Height() / 2), RGB(c.inside, c.inside, c.inside));
    EXPECT_EQ(b.Pixel(0, 0), bg);
    EXPECT_EQ(b.Pixel(b.Width() - 1, b.Height() - 1), bg);
    // Along the edge of the rotated area the pixels are blends of both.
    bool sawBlend = false;
    for (int x = 0; x < b.Width(); ++x) {
      // The middle row crosses the slanted left and right edges of the rotated area, where a pixel
      // is partly picture and partly background.
      const TColor p = b.Pixel(x, b.Height() / 2);
      if (p != bg && p != RGB(c.inside, c.inside, c.inside)) sawBlend = true;
    }
    EXPECT_TRUE(sawBlend);
  }
}

TEST(RotateImage, WithoutAntialiasingOnlySourceAndBackgroundColoursAppear) {
  TBitmap b = Pattern(40, 30);
  std::vector<TColor> colours;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) colours.push_back(b.Pixel(x, y));
  const TColor bg = RGB(1, 2, 3);
  RotateBitmap24(b, 17, false, bg);
  // The binary search below needs a sorted list. Duplicates in it do no harm.
  std::sort(colours.begin(), colours.end());
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const TColor p = b.Pixel(x, y);
      ASSERT_TRUE(p == bg || std::binary_search(colours.begin(), colours.end(), p));
    }
}

TEST(RotateImage, ProgressCountsEveryRowAndColumnOfThePasses) {
  TImageDocument doc(Pattern(100, 100));
  TImageProc proc;
  proc.SetAttachedView(&doc);
  std::vector<int> reports;
  // The component passes itself as the sender, so one handler could serve several of them.
  proc.OnProgress = [&](void* sender, int p) {
    EXPECT_EQ(sender, &proc);
    reports.push_back(p);
  };
  proc.RotateImage(30, true);
  // H + W1 + H2 = 100 + 128 + 137 reports, from 0 up to Trunc(364 * 100 / 365.5).
  ASSERT_EQ(reports.size(), 365u);
  // Rotation counts its steps from 0, so the first report is 0 and the last stays below 100: 364 *
  // 100 / 365.5 = 99.59, truncated to 99.
  EXPECT_EQ(reports.front(), 0);
  EXPECT_EQ(reports.back(), 99);
  // The three passes share one running count. If a pass started again at 0, the reports would no
  // longer be in order.
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
}

TEST(RotateImage, OneBitRotationFillsWithTheOwnBackground) {
  TBitmap src(20, 10, TPixelFormat::pf1bit);
  src.Fill(kBlack);
  src.SetPixel(0, 0, kWhite);
  // The second colour is almost black but not zero, and it still gives white corners. The fill bit
  // depends on the colour being non-zero, not on its brightness.
  for (TColor own : {kBlack, RGB(5, 0, 0)}) {
    TImageDocument doc(src);
    doc.SetHostBackground(kWhite);  // the view's colour is not used for 1-bit images
    TImageProc proc;
    proc.SetAttachedView(&doc);
    // The component's colour is set while no view is attached, and the view is attached again
    // afterwards. The host's white would make the corners white in both rounds, so the black case
    // shows which of the two colours is used.
    proc.SetAttachedView(nullptr);
    proc.SetBackground(own);
    proc.SetAttachedView(&doc);
    proc.RotateImage(30, false);
    const TBitmap& r = doc.Image();
    ASSERT_EQ(r.PixelFormat(), TPixelFormat::pf1bit);
    // sizes: ca = 0.866, sa = -0.5 -> Trunc(17.32 + 5) x Trunc(10 + 8.66)
    EXPECT_EQ(r.Width(), 22);
    EXPECT_EQ(r.Height(), 18);
    EXPECT_EQ(r.Pixel(0, 0), own ? kWhite : kBlack) << "corner takes the fill bit";
    EXPECT_EQ(r.Pixel(r.Width() - 1, r.Height() - 1), own ? kWhite : kBlack);
    EXPECT_EQ(r.Pixel(11, 9), kBlack) << "centre keeps the source";
  }
}

TEST(RotateImage, OneBitQuarterTurnMapsPixels) {
  TBitmap src(12, 6, TPixelFormat::pf1bit);
  src.Fill(kBlack);
  src.SetPixel(11, 0, kWhite);  // top-right
  TImageDocument doc(src);
  TImageProc proc;
  proc.SetAttachedView(&doc);
  proc.RotateImage(90, true);
  ASSERT_EQ(doc.Image().Width(), 6);
  ASSERT_EQ(doc.Image().Height(), 12);
  // The source's top-right pixel becomes the top-left one, the same counter-clockwise direction as
  // for 24-bit images.
  EXPECT_EQ(doc.Image().Pixel(0, 0), kWhite);
}

TEST(MirrorImage, OneBitHorizontalMovesEdgesAndTwiceRestores) {
  // A width of 10 is not a multiple of 8, so each row uses 2 bits of its second byte and leaves 6
  // unused. Reversing whole bytes would put pixels in the wrong place.
  TBitmap src(10, 3, TPixelFormat::pf1bit);
  src.Fill(kBlack);
  src.SetPixel(0, 0, kWhite);
  src.SetPixel(3, 2, kWhite);
  TImageDocument doc(src);
  TImageProc proc;
  proc.SetAttachedView(&doc);
  proc.MirrorImage(0);
  EXPECT_EQ(doc.Image().Pixel(9, 0), kWhite);
  EXPECT_EQ(doc.Image().Pixel(0, 0), kBlack);
  // Column 3 moves to 10 - 1 - 3 = 6, and the row stays the same.
  EXPECT_EQ(doc.Image().Pixel(6, 2), kWhite);
  // Unused bits past the width stay clear.
  EXPECT_EQ(doc.Image().ScanLine(0)[1] & 0x3F, 0);
  proc.MirrorImage(0);
  EXPECT_TRUE(doc.Image() == src);
}

TEST(MirrorImage, BothDirectionsOnTwentyFourBits) {
  const TBitmap src = Pattern(9, 5);
  TImageDocument doc(src);
  TImageProc proc;
  proc.SetAttachedView(&doc);
  proc.MirrorImage(0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(doc.Image().Pixel(x, y), src.Pixel(8 - x, y));
  // The second horizontal mirror undoes the first, so the vertical one is then checked against the
  // untouched source.
  proc.MirrorImage(0);
  proc.MirrorImage(1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(doc.Image().Pixel(x, y), src.Pixel(x, 4 - y));
}

TEST(ResizeCanvas, KeepsTopLeftAndFillsWithBackground) {
  const TBitmap src = Pattern(100, 100);
  TImageDocument doc(src);
  doc.SetHostBackground(RGB(9, 8, 7));
  TImageProc proc;
  proc.SetAttachedView(&doc);
  // One side grows and the other shrinks in the same call, so filling and cutting off are both
  // tested.
  proc.ResizeCanvas(150, 80);
  const TBitmap& r = doc.Image();
  ASSERT_EQ(r.Width(), 150);
  ASSERT_EQ(r.Height(), 80);
  for (int y = 0; y < 80; y += 3) {
    for (int x = 0; x < 100; x += 3) ASSERT_EQ(r.Pixel(x, y), src.Pixel(x, y));
    // The added columns take the attached view's background, here (9, 8, 7), unlike a 1-bit
    // rotation, which uses the component's own colour.
    for (int x = 100; x < 150; ++x) ASSERT_EQ(r.Pixel(x, y), RGB(9, 8, 7));
  }
  proc.ResizeCanvas(0, 10);
  EXPECT_EQ(doc.Image().Width(), 150) << "a zero size changes nothing";
}

TEST(ResizeCanvas, OneBitImagesFillWithTheNearerOfBlackAndWhite) {
  TBitmap src(8, 8, TPixelFormat::pf1bit);
  src.Fill(kBlack);
  // A 1-bit image can't hold the grey (200, 200, 200). It is nearer to white than to black, so the
  // new area becomes white while the old pixels stay black.
  ResizeCanvasBitmap(src, 20, 9, RGB(200, 200, 200));
  EXPECT_EQ(src.Pixel(19, 8), kWhite);
  EXPECT_EQ(src.Pixel(7, 7), kBlack);
}

TEST(CropToSelection, RectangleGivesTheBox) {
  const TBitmap src = Pattern(50, 40);
  TSelection sel;
  ASSERT_TRUE(sel.AddRectangle(10, 10, 19, 29, 50, 40));  // drag end is inclusive
  TBitmap out;
  CropToSelection(src, sel, out);
  // Both drag ends belong to the selection: columns 10 to 19 make 10 and rows 10 to 29 make 20.
  ASSERT_EQ(out.Width(), 10);
  ASSERT_EQ(out.Height(), 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(out.Pixel(x, y), src.Pixel(x + 10, y + 10));
}

TEST(CropToSelection, EllipseKeepsItsInsideAndWhiteCorners) {
  TBitmap src(60, 60);
  src.Fill(RGB(10, 20, 30));
  TSelection sel;
  sel.AddEllipse(30, 30, 20, 12, 60, 60);
  TBitmap out;
  CropToSelection(src, sel, out);
  // X2 and Y2 lie one past the last selected pixel, so the plain differences give the size of the
  // box.
  EXPECT_EQ(out.Width(), sel.X2() - sel.X1());
  EXPECT_EQ(out.Height(), sel.Y2() - sel.Y1());
  // The source has no white at all, so white corners prove that pixels inside the box but outside
  // the ellipse are filled in and not copied.
  EXPECT_EQ(out.Pixel(0, 0), kWhite);
  EXPECT_EQ(out.Pixel(out.Width() - 1, out.Height() - 1), kWhite);
  EXPECT_EQ(out.Pixel(out.Width() / 2, out.Height() / 2), RGB(10, 20, 30));
}

TEST(ImageProc, FrameDoesNothingWithoutImageOrInAWrongFormat) {
  TImageProc proc;
  proc.RotateImage(90, true);  // no view attached: nothing happens
  TBitmap eight(4, 4, TPixelFormat::pf8bit);
  TImageDocument doc(eight);
  proc.SetAttachedView(&doc);
  proc.RotateImage(90, true);
  proc.MirrorImage(0);
  EXPECT_EQ(doc.Image().Width(), 4);
  // The format is checked before anything is changed or stored, so a refused call leaves neither a
  // change count nor an undo image.
  EXPECT_EQ(doc.Changes(), 0);
  EXPECT_FALSE(proc.UndoHoldsImage()) << "a refused operation stores no undo image";
}

TEST(ImageProc, DestroyedHostDropsTheAttachment) {
  TImageProc proc;
  {
    // The document lives in an inner scope and is destroyed before the component. Its end has to
    // clear the attachment, or the component would keep a dangling pointer.
    TImageDocument doc(Pattern(3, 3));
    proc.SetAttachedView(&doc);
    EXPECT_NE(proc.CurrentImage(), nullptr);
  }
  EXPECT_EQ(proc.AttachedView(), nullptr);
  EXPECT_EQ(proc.CurrentImage(), nullptr);
  // A call after the host has gone must behave as if no view had ever been attached and return
  // without touching the destroyed document.
  proc.MirrorImage(0);
}

}  // namespace
}  // namespace snapvane
