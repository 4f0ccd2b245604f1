// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace snapvane {
namespace {

TEST(Selection, RectangleFromADragIsClampedOrderedAndOnePastTheEnd) {
  const struct {
    int xs, ys, xe, ye;
    int x1, y1, x2, y2;
    bool added;
  } cases[] = {
      {10, 10, 19, 29, 10, 10, 20, 30, true},   // plain drag
      {19, 29, 10, 10, 11, 11, 19, 29, true},   // dragged up-left: end + 1, then ordered
      {-5, -5, 500, 500, 0, 0, 100, 50, true},  // clamped to the image
      {10, 10, 9, 20, 0, 0, 0, 0, false},       // zero width (end + 1 == start)
      {3, 4, 3, 4, 3, 4, 4, 5, true},           // a click selects one pixel
  };
  for (auto c : cases) {
    TSelection s;
    EXPECT_EQ(s.AddRectangle(c.xs, c.ys, c.xe, c.ye, 100, 50), c.added);
    if (!c.added) {
      EXPECT_EQ(s.Count(), 0);
      continue;
    }
    EXPECT_EQ(s.X1(), c.x1);
    EXPECT_EQ(s.Y1(), c.y1);
    EXPECT_EQ(s.X2(), c.x2);
    EXPECT_EQ(s.Y2(), c.y2);
    EXPECT_EQ(s.Count(), 4);
    EXPECT_TRUE(s.IsRectangle());
  }
}

TEST(Selection, BreaksSeparatePolygonsAndNeverRepeat) {
  TSelection s;
  s.AddBreak();
  EXPECT_EQ(s.Count(), 0) << "no marker on an empty list";
  s.AddRectangle(0, 0, 4, 4, 50, 50);
  s.AddBreak();
  s.AddBreak();
  s.AddRectangle(20, 30, 24, 39, 50, 50);
  EXPECT_EQ(s.Count(), 9);
  EXPECT_FALSE(s.IsRectangle());
  const auto polys = s.Polygons();
  ASSERT_EQ(polys.size(), 2u);
  EXPECT_EQ(polys[1][0], (TPoint{20, 30}));
  // The box spans both shapes; markers do not take part.
  EXPECT_EQ(s.X1(), 0);
  EXPECT_EQ(s.X2(), 25);
  EXPECT_EQ(s.Y2(), 40);
}

TEST(Selection, RectangleTestNeedsStrictlyAlternatingEdges) {
  const struct {
    std::vector<TPoint> pts;
    bool rect;
  } cases[] = {
      {{{0, 0}, {5, 0}, {5, 5}, {0, 5}}, true},
      {{{0, 0}, {0, 5}, {5, 5}, {5, 0}}, true},
      {{{0, 0}, {5, 0}, {5, 5}, {1, 5}}, false},          // slanted closing edge
      {{{0, 0}, {5, 0}, {5, 5}}, false},                  // three points
      {{{0, 0}, {5, 0}, {5, 0}, {0, 5}}, false},          // degenerate edge
      {{{0, 0}, {5, 0}, {5, 5}, {0, 5}, {0, 0}}, false},  // five points
  };
  for (const auto& c : cases) {
    TSelection s;
    for (TPoint p : c.pts) s.AddPoint(p);
    EXPECT_EQ(s.IsRectangle(), c.rect);
  }
}

TEST(Selection, EllipseVertexCountAndClamping) {
  // N = Trunc(min(rx, ry) * 2 pi) div 4, at least 3.
  EXPECT_EQ(EllipseVertices(0, 0, 20, 12).size(), 18u);
  EXPECT_EQ(EllipseVertices(0, 0, 1, 1).size(), 3u);
  TSelection s;
  s.AddEllipse(5, 5, 30, 30, 40, 40);
  for (TPoint p : s.Points()) {
    EXPECT_GE(p.x, 0);
    EXPECT_LE(p.x, 40);
    EXPECT_GE(p.y, 0);
    EXPECT_LE(p.y, 40);
  }
}

// Reference for the even-odd mask: for every pixel, count the edges active
// on its row whose x (from the upper end, rounded half towards zero) lies at
// or left of it. Computed directly per row, with no edge table or stepping.
bool ReferenceInside(const std::vector<TPoint>& poly, int x, int y) {
  int count = 0;
  const std::size_t n = poly.size();
  for (std::size_t i = 0; i < n; ++i) {
    TPoint a = poly[i], b = poly[(i + 1) % n];
    if (a.y == b.y) continue;
    if (a.y > b.y) std::swap(a, b);
    if (y < a.y || y >= b.y) continue;
    const long num = static_cast<long>(y - a.y) * (b.x - a.x);
    const long den = b.y - a.y;
    long q = num / den, r = num % den;  // truncated
    if (2 * r > den)
      ++q;
    else if (2 * r < -den)
      --q;
    const long ex = a.x + q;
    if (ex <= x) ++count;
  }
  return count % 2 == 1;
}

TEST(SelectionMask, FillMatchesABruteForceEvenOddReference) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 3 + static_cast<int>(rng() % 8);
    std::vector<TPoint> poly;
    for (int i = 0; i < n; ++i)
      poly.push_back({static_cast<int>(rng() % 40), static_cast<int>(rng() % 30)});  // self-crossing allowed
    TSelectionMask mask(40, 30);
    mask.FillPolygon(poly);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        ASSERT_EQ(mask.IsSet(x, y), ReferenceInside(poly, x, y))
            << "trial " << trial << " at " << x << "," << y;
  }
}

TEST(SelectionMask, RectangleFillsItsBoxAndGrowsForOutsideVertices) {
  TSelection s;
  s.AddRectangle(2, 3, 5, 7, 10, 10);  // (2,3)-(6,8)
  TSelectionMask mask(10, 10);
  mask.Rebuild(s);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(mask.IsSet(x, y), x >= 2 && x < 6 && y >= 3 && y < 8);
  EXPECT_EQ(mask.MinX(), 2);
  EXPECT_EQ(mask.MaxX(), 6);
  EXPECT_EQ(mask.MaxY(), 8);
  mask.FillPolygon({{8, 8}, {14, 8}, {14, 12}, {8, 12}});
  EXPECT_EQ(mask.Width(), 15);
  EXPECT_EQ(mask.Height(), 13);
  EXPECT_TRUE(mask.IsSet(2, 3)) << "bits kept when growing";
  EXPECT_TRUE(mask.IsSet(13, 11));
  // Bottom row first, like a device-independent bitmap.
  EXPECT_EQ(mask.Bits()[0] & 0x80, 0);
}

TEST(PolygonRegion, PixelCentresUnderTheAlternateRule) {
  // A rectangle covers exactly the pixels of its half-open box.
  TPolygonRegion rect({{2, 3}, {6, 3}, {6, 8}, {2, 8}}, 10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(rect.Contains(x, y), x >= 2 && x < 6 && y >= 3 && y < 8);
  // A pentagram drawn in one stroke: its centre is covered twice, so it is
  // outside under the alternate rule, while a point is inside.
  TPolygonRegion star({{50, 0}, {79, 90}, {2, 35}, {97, 35}, {21, 90}}, 100, 100);
  EXPECT_FALSE(star.Contains(50, 50));
  EXPECT_TRUE(star.Contains(50, 10));
  // Clipped to the image.
  TPolygonRegion big({{-5, -5}, {50, -5}, {50, 50}, {-5, 50}}, 8, 4);
  EXPECT_TRUE(big.Contains(0, 0));
  EXPECT_TRUE(big.Contains(7, 3));
  EXPECT_FALSE(big.Contains(8, 3));
  EXPECT_TRUE(TPolygonRegion({{0, 0}, {1, 1}}, 5, 5).IsEmpty());
}

}  // namespace
}  // namespace snapvane
