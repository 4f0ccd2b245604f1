// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/effects.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "imaging/adjust.h"
#include "imaging/imageproc.h"
#include "testimages.h"

namespace snapvane {
namespace {

using test::Random24;

// Expected result of a pure brightness step: d is added to each channel and capped, so 230 + 40 =
// 270 becomes 255. There is no lower bound, so d must not be negative.
TColor Brighter(TColor c, int d) {
  auto ch = [d](int v) { return std::min(v + d, 255); };
  return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}

TEST(ApplyEffect, BrightnessThroughAnEllipseChangesOnlyTheInside) {
  const TBitmap src = Random24(60, 40, 21);
  TImageDocument doc(src);
  ASSERT_TRUE(doc.Selection().AddEllipse(30, 20, 20, 12, 60, 40));
  // The selection was edited in place through the document's reference, so the document is told of
  // it separately, before the effect runs.
  doc.SelectionChanged();
  TImageProc proc;
  proc.SetAttachedView(&doc);
  // Contrast stays at 0, so the second argument alone shifts the channels and Brighter can predict
  // each pixel.
  ASSERT_TRUE(proc.AdjustContrast(0, 40));
  const TSelection& sel = doc.Selection();
  // Inside is decided by the selection's own polygon, not by the ellipse formula, so edge pixels
  // are judged by the outline actually stored.
  const TPolygonRegion region(sel.Polygons()[0], 60, 40);
  int inside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      const TColor before = src.Pixel(x, y), after = doc.Image().Pixel(x, y);
      if (region.Contains(x, y)) {
        ++inside;
        ASSERT_EQ(after, Brighter(before, 40)) << x << "," << y;
      } else {
        ASSERT_EQ(after, before) << x << "," << y;
      }
    }
  // Semi-axes 20 and 12 give an area of about 754 pixels; the floor of 500 stops the loop from
  // passing on an empty or tiny region.
  EXPECT_GT(inside, 500);
  // The corners of the bounding box keep their colours.
  for (int x : {sel.X1(), sel.X2() - 1})
    for (int y : {sel.Y1(), sel.Y2() - 1}) EXPECT_EQ(doc.Image().Pixel(x, y), src.Pixel(x, y));
  EXPECT_TRUE(proc.UndoImage() == src);
}

TEST(ApplyEffect, TheEffectSeesTheBoundingBoxAndARectangleChangesOnlyIt) {
  const TBitmap src = Random24(30, 20, 4);
  TImageDocument doc(src);
  // The far corner passed in is inclusive: 5 to 14 is 10 columns and 3 to 9 is 7 rows, the size
  // checked below.
  ASSERT_TRUE(doc.Selection().AddRectangle(5, 3, 14, 9, 30, 20));  // (5, 3)-(15, 10)
  doc.SelectionChanged();
  TImageProc proc;
  proc.SetAttachedView(&doc);
  int w = 0, h = 0;
  TColor corner = 0;
  ASSERT_TRUE(proc.ApplyEffect([&](TBitmap& area, const TProgressFn&) {
    w = area.Width();
    h = area.Height();
    // Read before the fill, which would overwrite it; it shows that the area's origin is image
    // pixel (5, 3).
    corner = area.Pixel(0, 0);
    area.Fill(RGB(1, 2, 3));
  }));
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 7);
  EXPECT_EQ(corner, src.Pixel(5, 3));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      const bool in = x >= 5 && x < 15 && y >= 3 && y < 10;
      ASSERT_EQ(doc.Image().Pixel(x, y), in ? RGB(1, 2, 3) : src.Pixel(x, y)) << x << "," << y;
    }
}

TEST(ApplyEffect, WithoutSelectionTheImageTakesTheResultSize) {
  TImageDocument doc(Random24(8, 6, 2));
  TImageProc proc;
  proc.SetAttachedView(&doc);
  ASSERT_TRUE(proc.ApplyEffect([](TBitmap& area, const TProgressFn&) {
    // Width and height are swapped, 8 x 6 to 6 x 8, so pixel (5, 7) checked below exists only if
    // the image took the new size.
    TBitmap turned(area.Height(), area.Width());
    turned.Fill(RGB(9, 9, 9));
    area = turned;
  }));
  EXPECT_EQ(doc.Image().Width(), 6);
  EXPECT_EQ(doc.Image().Height(), 8);
  EXPECT_EQ(doc.Image().Pixel(5, 7), RGB(9, 9, 9));
}

TEST(ApplyEffect, RefusalsAndCancelChangeNothingAndStoreNoUndo) {
  TImageProc detached;
  EXPECT_FALSE(detached.AdjustContrast(10, 10)) << "no image";

  // Two pixels in either direction are enough, a single one is not, and a 1-bit image is refused
  // whatever its size.
  struct Case {
    int w, h;
    TPixelFormat format;
    bool accepted;
  } cases[] = {
      {1, 1, TPixelFormat::pf24bit, false},
      {2, 1, TPixelFormat::pf24bit, true},
      {1, 2, TPixelFormat::pf24bit, true},
      {5, 5, TPixelFormat::pf1bit, false},
  };
  for (const Case& c : cases) {
    TImageDocument doc(TBitmap(c.w, c.h, c.format));
    TImageProc proc;
    proc.SetAttachedView(&doc);
    EXPECT_EQ(proc.AdjustRGB(10, 0, 0), c.accepted) << c.w << "x" << c.h;
    // Undo must follow acceptance exactly: a refused call may not leave a stored image behind.
    EXPECT_EQ(proc.UndoHoldsImage(), c.accepted);
  }

  const TBitmap src = Random24(4, 4, 8);
  TImageDocument doc(src);
  TImageProc proc;
  proc.SetAttachedView(&doc);
  bool ran = false;
  // The final false makes the call return without running the effect; had it run, both the flag
  // and the black fill would show.
  EXPECT_FALSE(proc.ApplyEffect([&](TBitmap& a, const TProgressFn&) { ran = true, a.Fill(0); }, false));
  EXPECT_FALSE(ran);
  EXPECT_TRUE(doc.Image() == src);
  EXPECT_FALSE(proc.UndoHoldsImage());
  EXPECT_FALSE(doc.Modified());
}

TEST(ApplyEffect, OneBitImageWorksOnceConvertedToTrueColour) {
  TBitmap mono(4, 3, TPixelFormat::pf1bit);
  mono.Fill(kBlack);
  mono.SetPixel(1, 1, kWhite);
  TImageDocument doc(mono);
  TImageProc proc;
  proc.SetAttachedView(&doc);
  EXPECT_FALSE(proc.AdjustContrast(0, -10));
  proc.MakeTrueColor();
  ASSERT_TRUE(proc.AdjustContrast(0, -10));
  // 255 - 10 = 245, while black stays at 0 instead of wrapping below it.
  EXPECT_EQ(doc.Image().Pixel(1, 1), RGB(245, 245, 245));
  EXPECT_EQ(doc.Image().Pixel(0, 0), kBlack);
}

TEST(ApplyEffect, SessionGivesTheDialogItsSourceAndWritesBackOnCommit) {
  const TBitmap src = Random24(10, 10, 6);
  TImageDocument doc(src);
  TImageProc proc;
  proc.SetAttachedView(&doc);
  std::vector<int> progress;
  proc.OnProgress = [&](void*, int p) { progress.push_back(p); };
  TEffectsSession session;
  ASSERT_TRUE(session.Open(proc));
  EXPECT_TRUE(session.Source() == src);
  // A preview changes the session's copy only.
  session.Apply(
      [](TBitmap& a, const TProgressFn& p) { ThresholdChannels(a, RGB(128, 128, 128), kWhite, p); });
  EXPECT_TRUE(doc.Image() == src);
  // The reports reach the processor's OnProgress through the callback the session hands to the
  // effect.
  EXPECT_EQ(progress.size(), 10u);
  session.Commit();
  EXPECT_TRUE(doc.Image() == session.Source());
  // Undo holds the picture from before the session, although the preview had already run by the
  // time of Commit.
  EXPECT_TRUE(proc.UndoImage() == src);
  EXPECT_TRUE(doc.Modified());
}

TEST(ApplyEffect, EqualizationPageRunsThresholdLevelsThenEqualize) {
  TBitmap a = Random24(20, 20, 13);
  // Copied before the page runs, so both paths start from the same pixels; each step works on the
  // previous one's output, so their order matters.
  TBitmap b = a;
  EqualizationPage(a, RGB(30, 30, 30), RGB(220, 220, 220), RGB(10, 10, 10), RGB(240, 240, 240), true);
  ThresholdChannels(b, RGB(30, 30, 30), RGB(220, 220, 220));
  StretchLevels(b, RGB(10, 10, 10), RGB(240, 240, 240));
  EqualizeImage(b);
  EXPECT_TRUE(a == b);
}

}  // namespace
}  // namespace snapvane
