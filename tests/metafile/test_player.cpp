// SPDX-License-Identifier: GPL-3.0-or-later
// What the player draws for small hand-made metafiles: mapping modes,
// world transform, device-context stack, raster operations, clipping, fill
// modes, bitmaps, hatches, text and paths, probed pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "../metafile_builder.h"
#include "render_testutil.h"

namespace snapvane {
namespace {

using namespace test;

constexpr TColor kRed = RGB(255, 0, 0);
constexpr TColor kBlue = RGB(0, 0, 255);

std::int32_t F(float f) {
  std::int32_t i;
  std::memcpy(&i, &f, 4);
  return i;
}

// EMF record types used below.
enum : std::uint32_t {
  kSetWindowExt = 9,
  kSetViewportExt = 11,
  kSetMapMode = 17,
  kSetBkMode = 18,
  kSetPolyFillMode = 19,
  kSetRop2 = 20,
  kSetTextColor = 24,
  kIntersectClip = 30,
  kSaveDC = 33,
  kRestoreDC = 34,
  kSetWorldTransform = 35,
  kSelectObject = 37,
  kCreateBrush = 39,
  kEllipse = 42,
  kRectangle = 43,
  kPie = 47,
  kBeginPath = 59,
  kEndPath = 60,
  kFillPath = 62,
  kComment = 70,
  kStretchDIBits = 81,
  kCreateFont = 82,
  kExtTextOutW = 84,
  kPolygon = 3
};
constexpr std::int32_t kNullPen = std::int32_t(0x80000008u), kNullBrush = std::int32_t(0x80000005u);

TEmfBuilder& RedBrushNoPen(TEmfBuilder& b) {
  return b.Rec(kCreateBrush, {1, 0, std::int32_t(kRed), 0})
      .Rec(kSelectObject, {1})
      .Rec(kSelectObject, {kNullPen});
}

// A five-pointed star drawn in one stroke: its centre is inside for the
// winding rule and outside for the alternate rule.
TEmfBuilder& Star(TEmfBuilder& b) {
  std::vector<std::int32_t> p = {0, 0, 99, 99, 5};
  for (int k = 0; k < 5; ++k) {
    const double a = (-90 + 144 * k) * 3.14159265358979 / 180;
    p.push_back(static_cast<std::int32_t>(std::lround(50 + 45 * std::cos(a))));
    p.push_back(static_cast<std::int32_t>(std::lround(50 + 45 * std::sin(a))));
  }
  std::vector<std::uint8_t> bytes;
  for (std::int32_t v : p) Put32(bytes, static_cast<std::uint32_t>(v));
  return b.Raw(kPolygon, bytes);
}

// StretchDIBits of a 2 x 1 bitmap (red, blue) onto (10, 10, 40 x 20).
TEmfBuilder& TwoPixelBitmap(TEmfBuilder& b) {
  std::vector<std::uint8_t> v;
  for (std::int32_t x : {0, 0, 99, 99,    // bounds
                         10, 10, 0, 0,    // xDest, yDest, xSrc, ySrc
                         2, 1,            // cxSrc, cySrc
                         80, 40, 120, 8,  // offBmi, cbBmi, offBits, cbBits (from the record start)
                         0, 0x00CC0020,   // DIB_RGB_COLORS, SRCCOPY
                         40, 20})         // cxDest, cyDest
    Put32(v, static_cast<std::uint32_t>(x));
  for (std::int32_t x : {40, 2, 1}) Put32(v, static_cast<std::uint32_t>(x));  // header size, width, height
  Put16(v, 1);                                                                // planes
  Put16(v, 24);                                                               // bits per pixel
  for (int i = 0; i < 6; ++i) Put32(v, 0);  // compression .. important colours
  for (int x : {0, 0, 255, 255, 0, 0, 0, 0}) v.push_back(static_cast<std::uint8_t>(x));  // B G R, B G R, pad
  return b.Raw(kStretchDIBits, v);
}

TEmfBuilder& Font(TEmfBuilder& b, int height) {
  std::vector<std::uint8_t> v;
  for (std::int32_t x : {2, height, 0, 0, 0, 400}) Put32(v, static_cast<std::uint32_t>(x));
  Put32(v, 0);  // italic, underline, strike-out, charset
  Put32(v, 0);  // precisions, quality, pitch
  const char* face = "DejaVu Sans";
  for (int i = 0; i < 32; ++i) Put16(v, i < int(std::strlen(face)) ? face[i] : 0);
  return b.Raw(kCreateFont, v).Rec(kSelectObject, {2});
}

TEmfBuilder& TextH(TEmfBuilder& b) {
  std::vector<std::uint8_t> v;
  for (std::int32_t x : {0, 0, 99, 99, 1, F(1), F(1),  // bounds, graphics mode, scales
                         10, 10, 1, 76, 0,             // reference, 1 character at offset 76, options
                         0, 0, 0, 0, 0})               // rectangle, no spacing array
    Put32(v, static_cast<std::uint32_t>(x));
  Put16(v, 'H');
  return b.Raw(kExtTextOutW, v);
}

int CountColour(const TBitmap& img, int x0, int y0, int x1, int y1, TColor c) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += Near(img.Pixel(x, y), c, 60) ? 1 : 0;
  return n;
}

struct TProbe {
  int x, y;
  TColor colour;
};

TEST(MetafilePlayer, EmfRecordsDrawWhereTheyShould) {
  const struct {
    const char* what;
    std::function<void(TEmfBuilder&)> records;
    std::vector<TProbe> probes;
  } kCases[] = {
      {"rectangle leaves out its right and bottom edge",
       [](TEmfBuilder& b) {
         RedBrushNoPen(b).Rec(kRectangle, {10, 10, 30, 30});
       },
       {{10, 10, kRed}, {29, 29, kRed}, {30, 30, kWhite}, {9, 9, kWhite}}},
      {"pen outline runs inside the box",
       [](TEmfBuilder& b) {
         b.Rec(kSelectObject, {kNullBrush}).Rec(kRectangle, {10, 10, 30, 30});
       },
       {{10, 20, kBlack}, {29, 20, kBlack}, {30, 20, kWhite}, {20, 20, kWhite}, {20, 29, kBlack}}},
      {"metric mapping: 0.1 mm units, y up",
       [](TEmfBuilder& b) {
         RedBrushNoPen(b).Rec(kSetMapMode, {2}).Rec(kRectangle, {0, 0, 100, -100});
       },
       // 10 mm on the 96-dpi reference device: 37.8 pixels.
       {{5, 5, kRed}, {36, 36, kRed}, {40, 40, kWhite}}},
      {"anisotropic window onto viewport",
       [](TEmfBuilder& b) {
         RedBrushNoPen(b).Rec(kSetMapMode, {8}).Rec(kSetWindowExt, {10, 10}).Rec(kSetViewportExt, {100, 100});
         b.Rec(kRectangle, {1, 1, 3, 3});
       },
       {{15, 15, kRed}, {29, 29, kRed}, {35, 35, kWhite}, {5, 5, kWhite}}},
      {"world transform moves the drawing",
       [](TEmfBuilder& b) {
         RedBrushNoPen(b)
             .Rec(kSetWorldTransform, {F(1), 0, 0, F(1), F(50), 0})
             .Rec(kRectangle, {0, 0, 10, 10});
       },
       {{55, 5, kRed}, {5, 5, kWhite}}},
      {"RestoreDC brings back the saved brush",
       [](TEmfBuilder& b) {
         RedBrushNoPen(b)
             .Rec(kSaveDC, {})
             .Rec(kCreateBrush, {3, 0, std::int32_t(kBlue), 0})
             .Rec(kSelectObject, {3});
         b.Rec(kRestoreDC, {-1}).Rec(kRectangle, {10, 10, 30, 30});
       },
       {{20, 20, kRed}}},
      {"xor once inverts against the brush, twice restores",
       [](TEmfBuilder& b) {
         RedBrushNoPen(b).Rec(kSetRop2, {7}).Rec(kRectangle, {0, 0, 20, 20}).Rec(kRectangle, {40, 0, 60, 20});
         b.Rec(kRectangle, {40, 0, 60, 20});
       },
       {{10, 10, RGB(0, 255, 255)}, {50, 10, kWhite}}},
      {"R2_NOT inverts the page",
       [](TEmfBuilder& b) {
         RedBrushNoPen(b).Rec(kSetRop2, {6}).Rec(kRectangle, {0, 0, 20, 20});
       },
       {{10, 10, kBlack}, {30, 30, kWhite}}},
      {"clip rectangle limits the fill",
       [](TEmfBuilder& b) {
         RedBrushNoPen(b).Rec(kIntersectClip, {0, 0, 20, 100}).Rec(kRectangle, {0, 0, 100, 100});
       },
       {{10, 50, kRed}, {50, 50, kWhite}}},
      {"alternate fill leaves the star's centre empty",
       [](TEmfBuilder& b) { Star(RedBrushNoPen(b).Rec(kSetPolyFillMode, {1})); },
       {{50, 52, kWhite}, {50, 12, kRed}}},
      {"winding fill fills the star's centre",
       [](TEmfBuilder& b) { Star(RedBrushNoPen(b).Rec(kSetPolyFillMode, {2})); },
       {{50, 52, kRed}, {50, 12, kRed}}},
      {"stretched bitmap",
       [](TEmfBuilder& b) { TwoPixelBitmap(b); },
       {{15, 15, kRed}, {45, 25, kBlue}, {55, 15, kWhite}, {15, 35, kWhite}}},
      {"ellipse fills its middle, not its corners",
       [](TEmfBuilder& b) {
         RedBrushNoPen(b).Rec(kEllipse, {10, 10, 90, 90});
       },
       {{50, 50, kRed}, {12, 12, kWhite}}},
      {"pie: the quarter between its radials",
       // From (90, 50) counter-clockwise to (50, 10): the upper right quarter.
       [](TEmfBuilder& b) {
         RedBrushNoPen(b).Rec(kPie, {10, 10, 90, 90, 90, 50, 50, 10});
       },
       {{65, 35, kRed}, {35, 65, kWhite}, {35, 35, kWhite}}},
      {"path filled at its end",
       [](TEmfBuilder& b) {
         RedBrushNoPen(b).Rec(kBeginPath, {}).Rec(kRectangle, {10, 10, 30, 30}).Rec(kEndPath, {});
         b.Rec(kFillPath, {0, 0, 99, 99});
       },
       {{20, 20, kRed}, {40, 40, kWhite}}},
      {"EMF+ comment skipped, its fallback drawn",
       [](TEmfBuilder& b) {
         b.Rec(kComment, {12, 0x2B464D45, 0x4001, 12}) /* EMF+ header record */;
         RedBrushNoPen(b).Rec(kRectangle, {10, 10, 30, 30});
       },
       {{20, 20, kRed}}},
  };
  for (const auto& c : kCases) {
    TEmfBuilder b;
    c.records(b);
    std::string reason;
    const TBitmap img = Render(b.BuildPixels(100, 100), 101, 101, &reason);
    ASSERT_EQ(img.Width(), 100) << c.what << ": " << reason;
    for (const TProbe& p : c.probes)
      EXPECT_TRUE(Near(img.Pixel(p.x, p.y), p.colour, 8))
          << c.what << " at (" << p.x << ", " << p.y << "): " << std::hex << img.Pixel(p.x, p.y);
  }
}

TEST(MetafilePlayer, HatchAndText) {
  {
    TEmfBuilder b;
    b.Rec(kSetBkMode, {1})
        .Rec(kCreateBrush, {1, 2, 0, 0})
        .Rec(kSelectObject, {1})
        .Rec(kSelectObject, {kNullPen});
    b.Rec(kRectangle, {10, 10, 50, 50});
    const TBitmap img = Render(b.BuildPixels(100, 100), 101, 101);
    // Horizontal hatch lines: some rows black, the rows between stay white.
    EXPECT_GT(CountColour(img, 10, 10, 50, 50, kBlack), 100);
    EXPECT_GT(CountColour(img, 10, 10, 50, 50, kWhite), 800);
    EXPECT_EQ(CountColour(img, 60, 60, 99, 99, kBlack), 0);
  }
  {
    TEmfBuilder b;
    Font(b, -30).Rec(kSetBkMode, {1}).Rec(kSetTextColor, {std::int32_t(kBlue)});
    TextH(b);
    const TBitmap img = Render(b.BuildPixels(100, 100), 101, 101);
    // A 30-pixel "H" from its top-left corner at (10, 10).
    EXPECT_GT(CountColour(img, 10, 10, 40, 45, kBlue), 60);
    EXPECT_EQ(CountColour(img, 0, 50, 99, 99, kBlue), 0);
    EXPECT_EQ(CountColour(img, 45, 0, 99, 99, kBlue), 0);
    // Drawn aliased: only the text colour and the page, nothing between.
    EXPECT_EQ(CountColour(img, 0, 0, 99, 99, kBlue) + CountColour(img, 0, 0, 99, 99, kWhite), 99 * 99);
  }
}

TEST(MetafilePlayer, WmfMapsItsWindowOntoTheImage) {
  auto draw = [](TWmfBuilder& b) {
    b.Rec(0x02FC, {0, 0x00FF, 0, 0}).Rec(0x012D, {0});  // red solid brush, selected
    b.Rec(0x02FA, {5, 0, 0, 0, 0}).Rec(0x012D, {1});    // null pen, selected
    b.Rec(0x041B, {300, 300, 100, 100});                // Rectangle: bottom, right, top, left
  };
  const struct {
    const char* what;
    bool window;
  } kCases[] = {{"placeable box", false}, {"window record", true}};
  for (const auto& c : kCases) {
    TWmfBuilder b;
    if (c.window) b.Rec(0x020B, {0, 0}).Rec(0x020C, {1000, 1000});  // window origin and extent: y, x
    draw(b);
    // A box of 2000 units at 2000 per inch: 96 pixels (a window record of
    // 1000 units then spans the same 96 pixels).
    const auto bytes =
        b.Build(true, 0, 0, c.window ? 1000 : 2000, c.window ? 1000 : 2000, c.window ? 1000 : 2000);
    const TBitmap img = Render(bytes, 101, 101);
    ASSERT_EQ(img.Width(), 100);
    const int lo = c.window ? 10 : 5, hi = c.window ? 30 : 15;
    EXPECT_EQ(img.Pixel(lo + 1, lo + 1), kRed) << c.what;
    EXPECT_EQ(img.Pixel(hi - 1, hi - 1), kRed) << c.what;
    EXPECT_EQ(img.Pixel(hi + 1, hi + 1), kWhite) << c.what;
    EXPECT_EQ(img.Pixel(lo - 1, lo - 1), kWhite) << c.what;
  }
}

}  // namespace
}  // namespace snapvane
