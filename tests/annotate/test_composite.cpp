// SPDX-License-Identifier: GPL-3.0-or-later
// The composite of picture and layer: each kind paints inside its stated
// bounds, redactions hide what is under them whatever it was (including
// objects below them), the highlighter keeps dark text dark, the spotlight
// dims only outside its boxes, and on-screen painting at a zoom matches.
#include <gtest/gtest.h>

#include <set>

#include "annotate/render.h"

namespace snapvane {
namespace {

TBitmap Noise(int w, int h, unsigned seed) {
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < 3 * w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      p[x] = static_cast<std::uint8_t>(seed >> 24);
    }
  }
  return b;
}

TAnnotation Make(TAnnotKind kind, QPointF p1, QPointF p2 = {}) {
  TAnnotation a;
  a.Kind = kind;
  a.P1 = p1;
  a.P2 = p2;
  return a;
}

TEST(Composite, EveryKindPaintsSomethingAndOnlyInsideItsBounds) {
  TAnnotation pen = Make(TAnnotKind::Pen, {});
  pen.Points = {{10, 10}, {30, 40}, {50, 15}};
  TAnnotation high = Make(TAnnotKind::Highlighter, {});
  high.Points = {{10, 50}, {70, 50}};
  high.Style.Width = 12;
  TAnnotation text = Make(TAnnotKind::Text, {12, 14});
  text.Text = "Two\nlines";
  text.Style.TextBox = true;
  TAnnotation step = Make(TAnnotKind::Step, {40, 30});
  step.Number = 12;
  TAnnotation both = Make(TAnnotKind::Ellipse, {8, 8}, {70, 44});
  both.Style.Fill = TFillMode::Both;
  TAnnotation turned = Make(TAnnotKind::Rectangle, {20, 20}, {60, 30});
  turned.Rotation = 30;
  const TAnnotation objects[] = {
      Make(TAnnotKind::Arrow, {5, 50}, {70, 12}),
      Make(TAnnotKind::Line, {5, 5}, {60, 55}),
      Make(TAnnotKind::Rectangle, {10.5, 10.25}, {50, 40}),
      both,
      turned,
      pen,
      high,
      text,
      step,
  };
  const TBitmap white = [] {
    TBitmap b(80, 60);
    b.Fill(RGB(255, 255, 255));
    return b;
  }();
  for (const TAnnotation& a : objects) {
    TAnnotationLayer layer;
    layer.Add(a);
    const TBitmap out = Composite(white, layer);
    const QRectF bounds = PaintedBounds(*layer.Objects().begin()).adjusted(-1, -1, 1, 1);
    int changed = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 80; ++x) {
        if (out.Pixel(x, y) == kWhite) continue;
        ++changed;
        ASSERT_TRUE(bounds.contains(QPointF(x + 0.5, y + 0.5)))
            << KindName(a.Kind) << " painted " << x << "," << y << " outside its bounds";
      }
    EXPECT_GT(changed, 20) << KindName(a.Kind);
  }
}

TEST(Composite, RedactionsGiveTheSameResultWhateverWasUnderThem) {
  const TBitmap a = Noise(64, 48, 1), b = Noise(64, 48, 2);
  TAnnotation box = Make(TAnnotKind::RedactBox, {4.6, 3.2}, {30.4, 20});
  box.Style.Color = QColor(10, 20, 30);
  TAnnotationLayer layer;
  // An arrow under the box is hidden by it; one above stays on top.
  layer.Add(Make(TAnnotKind::Arrow, {0, 0}, {20, 15}));
  layer.Add(box);
  const TBitmap ca = Composite(a, layer), cb = Composite(b, layer);
  // Every pixel the box touches (4..30 x 3..19) is the box colour.
  for (int y = 3; y < 20; ++y)
    for (int x = 4; x < 31; ++x) {
      ASSERT_EQ(ca.Pixel(x, y), RGB(10, 20, 30)) << x << "," << y;
      ASSERT_EQ(cb.Pixel(x, y), RGB(10, 20, 30)) << x << "," << y;
    }
  EXPECT_NE(ca.Pixel(3, 3), RGB(10, 20, 30));

  // Pixelate: every block of 8 from the box's pixel corner is one colour;
  // the same picture under a different arrow below gives the same blocks.
  TAnnotation pix = Make(TAnnotKind::Pixelate, {16, 8}, {48, 40});
  pix.Style.Strength = 8;
  TAnnotationLayer only;
  only.Add(pix);
  const TBitmap p = Composite(a, only);
  for (int by = 8; by < 40; by += 8)
    for (int bx = 16; bx < 48; bx += 8) {
      std::set<TColor> colours;
      for (int y = by; y < by + 8; ++y)
        for (int x = bx; x < bx + 8; ++x) colours.insert(p.Pixel(x, y));
      ASSERT_EQ(colours.size(), 1u) << bx << "," << by;
    }
  TAnnotationLayer under;
  under.Add(Make(TAnnotKind::Line, {20, 10}, {40, 30}));
  under.Add(pix);
  EXPECT_EQ(Composite(a, under), p);

  // A 1-bit page: the composite is 24-bit with the box in it.
  TBitmap mono(16, 16, TPixelFormat::pf1bit);
  mono.Fill(kWhite);
  TAnnotationLayer monoLayer;
  monoLayer.Add(Make(TAnnotKind::Blur, {0, 0}, {16, 16}));
  monoLayer.Add(Make(TAnnotKind::RedactBox, {2, 2}, {4, 4}));
  const TBitmap m = Composite(mono, monoLayer);
  EXPECT_EQ(m.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(m.Pixel(3, 3), RGB(230, 0, 0));
  EXPECT_EQ(m.Pixel(10, 10), kWhite);
}

TEST(Composite, HighlighterKeepsDarkTextDarkAndTintsWhite) {
  TBitmap page(40, 20);
  page.Fill(kWhite);
  page.FillRect(10, 5, 30, 15, RGB(0, 0, 0));
  TAnnotation h = Make(TAnnotKind::Highlighter, {});
  h.Points = {{0, 10}, {40, 10}};
  h.Style.Width = 16;
  h.Style.Color = QColor(255, 230, 0);
  TAnnotationLayer layer;
  layer.Add(h);
  const TBitmap out = Composite(page, layer);
  EXPECT_EQ(out.Pixel(20, 10), kBlack);
  EXPECT_EQ(out.Pixel(5, 10), RGB(255, 230, 0));
  EXPECT_EQ(out.Pixel(5, 0), kWhite);
}

TEST(Composite, SpotlightDimsOnlyOutsideEverySpotlight) {
  TBitmap page(60, 20);
  page.Fill(RGB(200, 200, 200));
  TAnnotation s1 = Make(TAnnotKind::Spotlight, {0, 0}, {20, 20});
  s1.Style.Strength = 50;
  TAnnotation s2 = Make(TAnnotKind::Spotlight, {40, 0}, {60, 20});
  TAnnotationLayer layer;
  layer.Add(s1);
  layer.Add(s2);
  const TBitmap out = Composite(page, layer);
  EXPECT_EQ(out.Pixel(10, 10), RGB(200, 200, 200));
  EXPECT_EQ(out.Pixel(50, 10), RGB(200, 200, 200));
  const int dimmed = GetRValue(out.Pixel(30, 10));
  EXPECT_GE(dimmed, 98);
  EXPECT_LE(dimmed, 102);
}

TEST(Composite, PaintingAtAZoomMatchesTheCompositeScaled) {
  // Whole-pixel shapes without smoothing: the screen painting at 300 % is
  // the composite with every pixel a 3 x 3 block.
  TBitmap page = Noise(30, 20, 3);
  TAnnotationLayer layer;
  TAnnotation r = Make(TAnnotKind::Rectangle, {3, 3}, {17, 12});
  r.Style.Fill = TFillMode::Filled;
  r.Style.FillColor = QColor(0, 0, 255);
  layer.Add(r);
  TAnnotation pix = Make(TAnnotKind::Pixelate, {10, 5}, {30, 20});
  pix.Style.Strength = 5;
  layer.Add(pix);
  const TBitmap composite = Composite(page, layer);
  QImage screen(90, 60, QImage::Format_RGB32);
  {
    QPainter p(&screen);
    p.scale(3, 3);
    p.drawImage(QPointF(0, 0), PictureToQImage(page));
    TPatchCache cache;
    PaintLayer(p, layer, {.Picture = &page, .Serial = 1, .Cache = &cache, .Smooth = false});
  }
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 90; ++x) {
      const QRgb c = screen.pixel(x, y);
      ASSERT_EQ(RGB(qRed(c), qGreen(c), qBlue(c)), composite.Pixel(x / 3, y / 3)) << x << "," << y;
    }
}

}  // namespace
}  // namespace snapvane
