// SPDX-License-Identifier: GPL-3.0-or-later
// The WMF viewport, palettes and palette-index colours, the old WMF
// pattern brush, and the EMF bitmap records beyond the plain copies
// (MaskBlt, PlgBlt, AlphaBlend, TransparentBlt), gradient fills and
// PolyTextOut, probed pixel by pixel on small hand-made metafiles.
#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstring>
#include <functional>

#include "../metafile_builder.h"
#include "render_testutil.h"

namespace snapvane {
namespace {

using namespace test;

constexpr TColor kRed = RGB(255, 0, 0);
constexpr TColor kGreen = RGB(0, 255, 0);
constexpr TColor kBlue = RGB(0, 0, 255);
constexpr std::int32_t kNullPen = std::int32_t(0x80000008u);

struct TProbe {
  int x, y;
  TColor colour;
};

void ExpectProbes(const TBitmap& img, const std::vector<TProbe>& probes, const char* what,
                  int tolerance = 8) {
  for (const TProbe& p : probes)
    EXPECT_TRUE(Near(img.Pixel(p.x, p.y), p.colour, tolerance))
        << what << " at (" << p.x << ", " << p.y << "): " << std::hex << img.Pixel(p.x, p.y) << " not "
        << p.colour;
}

void Put32s(std::vector<std::uint8_t>& v, std::initializer_list<std::int32_t> xs) {
  for (std::int32_t x : xs) Put32(v, static_cast<std::uint32_t>(x));
}

// A bottom-up DIB (header, then rows) of w x h pixels from top-down rows of
// colours; bits 1 (mono, colour table black and white: a light pixel is a
// set bit), 24 or 32 (the colour's top byte is the alpha then).
struct TDib {
  std::vector<std::uint8_t> header, bits;
};
TDib MakeDib(int w, int h, int bitCount, const std::vector<std::uint32_t>& topDown) {
  TDib d;
  Put32s(d.header, {40, w, h});
  Put16(d.header, 1);
  Put16(d.header, static_cast<std::uint32_t>(bitCount));
  Put32s(d.header, {0, 0, 0, 0, bitCount == 1 ? 2 : 0, 0});
  if (bitCount == 1) Put32s(d.header, {0x000000, 0xFFFFFF});
  const int stride = ((w * bitCount + 31) / 32) * 4;
  for (int y = h - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(stride), 0);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = topDown[static_cast<std::size_t>(y * w + x)];
      if (bitCount == 1) {
        if (c & 0xFFFFFF) row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      } else {
        // RGB() keeps red in the low byte; a DIB stores blue first.
        const std::size_t o = static_cast<std::size_t>(x * bitCount / 8);
        row[o] = static_cast<std::uint8_t>(c >> 16);
        row[o + 1] = static_cast<std::uint8_t>(c >> 8);
        row[o + 2] = static_cast<std::uint8_t>(c);
        if (bitCount == 32) row[o + 3] = static_cast<std::uint8_t>(c >> 24);
      }
    }
    d.bits.insert(d.bits.end(), row.begin(), row.end());
  }
  return d;
}

// Appends the DIBs after a record's fixed part, filling the (offBmi,
// cbBmi, offBits, cbBits) fields at the given parameter offsets.
void AppendDibs(std::vector<std::uint8_t>& v, const std::vector<std::pair<std::size_t, const TDib*>>& dibs) {
  auto set32 = [&](std::size_t at, std::size_t value) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  for (const auto& [field, dib] : dibs) {
    set32(field, 8 + v.size());  // offsets count from the record's start (8-byte head)
    set32(field + 4, dib->header.size());
    v.insert(v.end(), dib->header.begin(), dib->header.end());
    set32(field + 8, 8 + v.size());
    set32(field + 12, dib->bits.size());
    v.insert(v.end(), dib->bits.begin(), dib->bits.end());
  }
}

// The bitmap records of the StretchBlt shape: bounds, destination, the
// raster operation (or what stands in its place), source origin, an
// identity transform, background colour, usage, the source bitmap; then
// the source size (StretchBlt, AlphaBlend, TransparentBlt) or the mask
// origin, usage and bitmap (MaskBlt).
std::vector<std::uint8_t> BltRecord(std::uint32_t type, QRect dest, std::uint32_t rop, QSize src,
                                    const TDib& dib, const TDib* mask = nullptr) {
  std::vector<std::uint8_t> v;
  Put32s(v, {0, 0, 99, 99, dest.x(), dest.y(), dest.width(), dest.height(), static_cast<std::int32_t>(rop), 0,
             0});
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  for (float f : identity) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    Put32(v, u);
  }
  Put32s(v, {0, 0, 0, 0, 0, 0});  // background colour, usage, the bitmap's fields
  if (type == 78)
    Put32s(v, {0, 0, 0, 0, 0, 0, 0});  // mask origin, usage, the mask's fields
  else
    Put32s(v, {src.width(), src.height()});
  std::vector<std::pair<std::size_t, const TDib*>> dibs = {{76, &dib}};
  if (mask) dibs.push_back({104, mask});
  AppendDibs(v, dibs);
  return v;
}

TBitmap Draw(TEmfBuilder& b) {
  std::string reason;
  TBitmap img = Render(b.BuildPixels(100, 100), 101, 101, &reason);
  EXPECT_EQ(img.Width(), 100) << reason;
  return img;
}

TEST(MetafilePlayer, EmfBitmapRecordsBeyondPlainCopies) {
  const TDib redBlue = MakeDib(2, 1, 24, {kRed, kBlue});
  const TDib fourRed = MakeDib(4, 1, 24, {kRed, kRed, kRed, kRed});
  const TDib maskOnOff = MakeDib(4, 1, 1, {0xFFFFFF, 0, 0xFFFFFF, 0});
  const struct {
    const char* what;
    std::function<void(TEmfBuilder&)> records;
    std::vector<TProbe> probes;
  } kCases[] = {
      {"MaskBlt copies where the mask is set and keeps the page elsewhere",
       [&](TEmfBuilder& b) {
         b.Raw(78, BltRecord(78, QRect(10, 10, 4, 1), 0xAACC0020u, {}, fourRed, &maskOnOff));
       },
       {{10, 10, kRed}, {11, 10, kWhite}, {12, 10, kRed}, {13, 10, kWhite}}},
      {"MaskBlt without a mask is a plain copy",
       [&](TEmfBuilder& b) { b.Raw(78, BltRecord(78, QRect(10, 10, 4, 1), 0xAACC0020u, {}, fourRed)); },
       {{10, 10, kRed}, {11, 10, kRed}, {13, 10, kRed}, {14, 10, kWhite}}},
      {"MaskBlt with BLACKNESS where the mask is clear",
       [&](TEmfBuilder& b) {
         b.Raw(78, BltRecord(78, QRect(10, 10, 4, 1), 0x00CC0020u, {}, fourRed, &maskOnOff));
       },
       {{10, 10, kRed}, {11, 10, kBlack}, {12, 10, kRed}, {13, 10, kBlack}}},
      {"TransparentBlt leaves out the transparent colour",
       [&](TEmfBuilder& b) {
         b.Raw(116, BltRecord(116, QRect(10, 10, 40, 20), kBlue, {2, 1}, redBlue));
       },
       {{15, 15, kRed}, {45, 25, kWhite}, {29, 20, kRed}, {31, 20, kWhite}}},
      {"AlphaBlend with a constant alpha of a quarter",
       [&](TEmfBuilder& b) {
         // BlendOp 0, flags 0, constant 64, no source alpha.
         b.Raw(114, BltRecord(114, QRect(10, 10, 40, 20), 64u << 16, {2, 1}, redBlue));
       },
       {{15, 15, RGB(255, 191, 191)}, {45, 25, RGB(191, 191, 255)}, {55, 15, kWhite}}},
      {"AlphaBlend with the source's own (premultiplied) alpha",
       [&](TEmfBuilder& b) {
         // A half-transparent red (128, 0, 0 at alpha 128) and an opaque blue.
         const TDib alpha = MakeDib(2, 1, 32, {0x80000080u, 0xFFFF0000u});
         b.Raw(114, BltRecord(114, QRect(10, 10, 40, 20), (255u << 16) | (1u << 24), {2, 1}, alpha));
       },
       {{15, 15, RGB(255, 127, 127)}, {45, 25, kBlue}}},
  };
  for (const auto& c : kCases) {
    TEmfBuilder b;
    c.records(b);
    ExpectProbes(Draw(b), c.probes, c.what, 4);
  }
}

TEST(MetafilePlayer, PlgBltMapsTheSourceOntoAParallelogram) {
  const TDib redBlue = MakeDib(2, 1, 24, {kRed, kBlue});
  // Upper left corner at the right: the copy is mirrored.
  std::vector<std::uint8_t> v;
  Put32s(v, {0, 0, 99, 99, 60, 10, 20, 10, 60, 40, 0, 0, 2, 1});  // bounds, 3 corners, source
  for (int i = 0; i < 6 + 2 + 4 + 3 + 4; ++i) Put32(v, 0);        // transform, colour, usage, bitmap, mask
  AppendDibs(v, {{88, &redBlue}});
  TEmfBuilder b;
  b.Raw(79, v);
  ExpectProbes(Draw(b), {{55, 20, kRed}, {25, 20, kBlue}, {40, 45, kWhite}, {65, 20, kWhite}}, "mirrored");
}

// GradientFill: bounds, vertex count, mesh count, mode, vertices (x, y,
// 16-bit red, green, blue, alpha), meshes.
std::vector<std::uint8_t> Gradient(std::uint32_t mode, const std::vector<std::pair<QPoint, TColor>>& vertices,
                                   const std::vector<std::uint32_t>& meshes) {
  std::vector<std::uint8_t> v;
  const std::size_t perMesh = mode == 2 ? 3 : 2;
  Put32s(v, {0, 0, 99, 99, static_cast<std::int32_t>(vertices.size()),
             static_cast<std::int32_t>(meshes.size() / perMesh), static_cast<std::int32_t>(mode)});
  for (const auto& [at, c] : vertices) {
    Put32s(v, {at.x(), at.y()});
    Put16(v, GetRValue(c) << 8);
    Put16(v, GetGValue(c) << 8);
    Put16(v, GetBValue(c) << 8);
    Put16(v, 0);
  }
  for (std::uint32_t m : meshes) Put32(v, m);
  return v;
}

TEST(MetafilePlayer, GradientFillsRunBetweenTheirVertexColours) {
  {
    TEmfBuilder b;
    b.Raw(118, Gradient(0, {{{10, 10}, kRed}, {{90, 30}, kBlue}}, {0, 1}));
    const TBitmap img = Draw(b);
    ExpectProbes(img, {{10, 20, kRed}, {89, 20, kBlue}, {50, 20, RGB(127, 0, 127)}, {50, 35, kWhite}},
                 "horizontal", 8);
    // Along the gradient the red falls and the blue rises.
    EXPECT_GT(GetRValue(img.Pixel(30, 20)), GetRValue(img.Pixel(70, 20)));
    EXPECT_LT(GetBValue(img.Pixel(30, 20)), GetBValue(img.Pixel(70, 20)));
  }
  {
    TEmfBuilder b;
    b.Raw(118, Gradient(1, {{{10, 10}, kRed}, {{30, 90}, kGreen}}, {0, 1}));
    ExpectProbes(Draw(b), {{20, 10, kRed}, {20, 89, kGreen}, {20, 50, RGB(127, 127, 0)}}, "vertical", 8);
  }
  {
    TEmfBuilder b;
    b.Raw(118, Gradient(2, {{{10, 10}, kRed}, {{90, 10}, kGreen}, {{10, 90}, kBlue}}, {0, 1, 2}));
    ExpectProbes(Draw(b), {{11, 11, kRed}, {87, 11, kGreen}, {11, 87, kBlue}, {80, 80, kWhite}}, "triangle",
                 12);
  }
  {
    // A mesh naming a vertex that does not exist is left out.
    TEmfBuilder b;
    b.Raw(118, Gradient(0, {{{10, 10}, kRed}, {{90, 30}, kBlue}}, {0, 7}));
    ExpectProbes(Draw(b), {{50, 20, kWhite}}, "bad vertex index");
  }
}

TEST(MetafilePlayer, PolyTextOutDrawsEachOfItsTexts) {
  TEmfBuilder b;
  std::vector<std::uint8_t> font;
  Put32s(font, {2, -30, 0, 0, 0, 700, 0, 0});
  for (int i = 0; i < 32; ++i) Put16(font, i < 11 ? "DejaVu Sans"[i] : 0);
  b.Raw(82, font).Rec(37, {2}).Rec(18, {1}).Rec(24, {std::int32_t(kBlue)});
  // bounds, graphics mode, scales, 2 texts of 40 bytes, then their strings.
  std::vector<std::uint8_t> v;
  const std::int32_t one = 0x3F800000;  // 1.0f
  Put32s(v, {0, 0, 99, 99, 1, one, one, 2});
  const std::int32_t stringsAt = 8 + 32 + 2 * 40;
  Put32s(v, {10, 10, 1, stringsAt, 0, 0, 0, 0, 0, 0});
  Put32s(v, {60, 55, 1, stringsAt + 4, 0, 0, 0, 0, 0, 0});
  Put32s(v, {'H', 'H'});  // one UTF-16 character each, padded
  b.Raw(97, v);
  const TBitmap img = Draw(b);
  int first = 0, second = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (Near(img.Pixel(x, y), kBlue, 60)) {
        if (x < 50 && y < 50) ++first;
        if (x >= 55 && y >= 50) ++second;
      }
  EXPECT_GT(first, 60);
  EXPECT_GT(second, 60);
}

// CreatePalette (index 1: red, green, blue), SelectPalette, then a brush of
// a palette-index colour and a rectangle.
TEST(MetafilePlayer, PaletteIndexColoursComeFromTheSelectedPalette) {
  auto palette = [](TEmfBuilder& b) {
    std::vector<std::uint8_t> v;
    Put32(v, 1);
    Put16(v, 0x300);
    Put16(v, 3);
    Put32s(v, {0x0000FF, 0x00FF00, 0xFF0000});  // red, green, blue, flags 0
    b.Raw(49, v);
  };
  auto box = [](TEmfBuilder& b, std::uint32_t colour) {
    b.Rec(39, {2, 0, static_cast<std::int32_t>(colour), 0}).Rec(37, {2}).Rec(37, {kNullPen});
    b.Rec(43, {10, 10, 30, 30});
  };
  const struct {
    const char* what;
    std::function<void(TEmfBuilder&)> records;
    TColor expected;
  } kCases[] = {
      {"index 2 of the selected palette",
       [&](TEmfBuilder& b) {
         palette(b);
         b.Rec(48, {1});
         box(b, 0x01000002);
       },
       kBlue},
      {"entries changed by SetPaletteEntries",
       [&](TEmfBuilder& b) {
         palette(b);
         b.Rec(48, {1}).Rec(50, {1, 2, 1, 0x00FF00});
         box(b, 0x01000002);
       },
       kGreen},
      {"an index beyond the palette takes its first entry",
       [&](TEmfBuilder& b) {
         palette(b);
         b.Rec(48, {1});
         box(b, 0x01000009);
       },
       kRed},
      {"without a selected palette the default one (13 is red)", [&](TEmfBuilder& b) { box(b, 0x0100000D); },
       kRed},
      {"a palette RGB colour is the colour itself",
       [&](TEmfBuilder& b) {
         palette(b);
         b.Rec(48, {1});
         box(b, 0x0200FF00);
       },
       kGreen},
  };
  for (const auto& c : kCases) {
    TEmfBuilder b;
    c.records(b);
    ExpectProbes(Draw(b), {{20, 20, c.expected}}, c.what);
  }
  // The same in a WMF: CreatePalette (start, count, entries), SelectPalette.
  TWmfBuilder w;
  w.Rec(0x00F7, {0x300, 2, 0x00FF, 0, 0, 0x00FF});  // red, blue
  w.Rec(0x0234, {0});
  w.Rec(0x02FC, {0, 1, 0x0100, 0}).Rec(0x012D, {1});  // brush of palette index 1
  w.Rec(0x02FA, {5, 0, 0, 0, 0}).Rec(0x012D, {2});    // null pen
  w.Rec(0x041B, {60, 60, 20, 20});
  const TBitmap img = Render(w.Build(true, 0, 0, 96, 96, 96), 97, 97);
  ExpectProbes(img, {{40, 40, kBlue}, {70, 70, kWhite}}, "WMF palette");
}

// A placeable WMF of 96 x 96 units at 96 per inch (96 x 96 pixels): a
// window of 100 x 100 units, the viewport records, a red rectangle over the
// whole window.
TEST(MetafilePlayer, WmfViewportRecordsPlaceTheDrawing) {
  const struct {
    const char* what;
    std::function<void(TWmfBuilder&)> viewport;
    int scale;  // the image's size over the own size
    QRect red;  // where the rectangle lands, in pixels
  } kCases[] = {
      {"origin and extent",
       [](TWmfBuilder& b) {
         b.Rec(0x020D, {20, 10}).Rec(0x020E, {50, 50});
       },
       1, QRect(10, 20, 50, 50)},
      {"at twice the size the viewport grows with the image",
       [](TWmfBuilder& b) {
         b.Rec(0x020D, {20, 10}).Rec(0x020E, {50, 50});
       },
       2, QRect(20, 40, 100, 100)},
      {"offset origin and scaled extent",
       [](TWmfBuilder& b) {
         b.Rec(0x020D, {10, 10}).Rec(0x020E, {40, 80}).Rec(0x0211, {10, 0});
         b.Rec(0x0412, {4, 2, 2, 1});  // yDenom, yNum, xDenom, xNum: x / 2, y / 2
       },
       1, QRect(10, 20, 40, 20)},
      {"a zero denominator leaves the extent alone",
       [](TWmfBuilder& b) {
         b.Rec(0x020E, {50, 50}).Rec(0x0412, {0, 1, 0, 1});
       },
       1, QRect(0, 0, 50, 50)},
  };
  for (const auto& c : kCases) {
    TWmfBuilder b;
    b.Rec(0x0103, {8}).Rec(0x020B, {0, 0}).Rec(0x020C, {100, 100});
    c.viewport(b);
    b.Rec(0x02FC, {0, 0x00FF, 0, 0}).Rec(0x012D, {0});
    b.Rec(0x02FA, {5, 0, 0, 0, 0}).Rec(0x012D, {1});
    b.Rec(0x041B, {100, 100, 0, 0});
    const int side = 96 * c.scale + 1;
    const TBitmap img = Render(b.Build(true, 0, 0, 96, 96, 96), side, side);
    ASSERT_EQ(img.Width(), side - 1) << c.what;
    const QRect r = c.red;
    ExpectProbes(img,
                 {{r.left() + 1, r.top() + 1, kRed},
                  {r.right() - 1, r.bottom() - 1, kRed},
                  {r.left() - 2 < 0 ? r.right() + 3 : r.left() - 2, r.top() + 1, kWhite},
                  {r.left() + 1, r.bottom() + 3, kWhite}},
                 c.what);
  }
}

TEST(MetafilePlayer, WmfOldPatternBrushPaintsItsBitmap) {
  // CreatePatternBrush: the 14 bytes of a device bitmap (type, width,
  // height, bytes per row, planes and bits per pixel, an unused pointer), 18
  // reserved bytes, then rows of 2 bytes: 8 x 8 pixels, columns 0-3 clear,
  // 4-7 set. Clear bits take the text colour, set ones the background's.
  std::vector<std::int16_t> brush = {0, 8, 8, 2, 0x0101};
  brush.resize(16, 0);
  for (int y = 0; y < 8; ++y) brush.push_back(0x0F);
  TWmfBuilder b;
  b.Rec(0x0209, {0, 0x00FF});  // text colour blue (the colour's low word first)
  b.Rec(0x0201, {-256, 0});    // background colour green
  b.Rec(0x01F9, brush).Rec(0x012D, {0});
  b.Rec(0x02FA, {5, 0, 0, 0, 0}).Rec(0x012D, {1});
  b.Rec(0x041B, {40, 40, 0, 0});
  const TBitmap img = Render(b.Build(true, 0, 0, 96, 96, 96), 97, 97);
  ExpectProbes(img, {{1, 5, kBlue}, {5, 5, kGreen}, {9, 30, kBlue}, {13, 30, kGreen}, {50, 50, kWhite}},
               "mono pattern");
  // A bitmap that does not fit its record: a grey stand-in, no failure.
  TWmfBuilder cut;
  cut.Rec(0x01F9, std::vector<std::int16_t>{0, 64, 64, 8, 0x0101}).Rec(0x012D, {0});
  cut.Rec(0x02FA, {5, 0, 0, 0, 0}).Rec(0x012D, {1}).Rec(0x041B, {40, 40, 0, 0});
  ExpectProbes(Render(cut.Build(true, 0, 0, 96, 96, 96), 97, 97), {{20, 20, RGB(128, 128, 128)}}, "cut");
}

}  // namespace
}  // namespace snapvane
