// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "imaging/colorhash.h"
#include "imaging/imagepalette.h"
#include "imaging/palette.h"
#include "imaging/quantizer.h"

namespace snapvane {
namespace {

// Checks the reduction of bitmaps to palettes: two-colour images to 1-bit ones, images with few
// enough colours to a palette of exactly those colours, and richer ones to the quantizer's
// palette. The tests build small images with known colours, run one function or construct a
// TImagePalette, and read the result back pixel by pixel. Lookup turns a pixel's bytes into an
// index, and Palette() turns that index back into a colour to compare with the source.
// Nearest-colour search, byte-order swapping and bitmap copying are covered on their own at the
// end.
bool Bit(const TBitmap& b, int x, int y) { return (b.ScanLine(y)[x >> 3] & (0x80 >> (x & 7))) != 0; }

// "Text" of one colour on a ground of another: a bar and a dot.
TBitmap Text(TColor ink, TColor ground, bool inkFirst) {
  // 13 pixels fill one byte and 5 bits of a second, so the 1-bit result is also checked on a
  // partly used byte.
  TBitmap b(13, 6);
  b.Fill(ground);
  b.FillRect(3, 2, 10, 3, ink);
  b.SetPixel(6, 4, ink);
  // Pixel (0, 0) is the first one scanned, so setting it to ink swaps the order in which the two
  // colours are met.
  if (inkFirst) b.SetPixel(0, 0, ink);
  return b;
}

bool Same(const TRGB24& a, TColor c) {
  return a.r == GetRValue(c) && a.g == GetGValue(c) && a.b == GetBValue(c);
}

TEST(DetectTwoColors, DarkerColourIsIndexZeroWhicheverComesFirst) {
  struct Case {
    TColor ink, ground;
    bool inkFirst;
    TColor dark, light;
  } cases[] = {
      {kBlack, kWhite, false, kBlack, kWhite},  // white met first: bits inverted
      {kBlack, kWhite, true, kBlack, kWhite},
      {kWhite, kBlack, false, kBlack, kWhite},
      {RGB(0, 0, 255), RGB(255, 0, 0), true, RGB(0, 0, 255), RGB(255, 0, 0)},  // luminance 18 vs 54
      {RGB(255, 0, 0), RGB(0, 0, 255), true, RGB(0, 0, 255), RGB(255, 0, 0)},
  };
  for (const Case& c : cases) {
    const TBitmap image = Text(c.ink, c.ground, c.inkFirst);
    const auto result = DetectTwoColors(image);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(Same(result->colors[0], c.dark));
    EXPECT_TRUE(Same(result->colors[1], c.light));
    // Bit reads packed rows, so format and size must be right before the pixel loop. For x = 10 it
    // tests byte 1 with mask 0x80 >> 2 = 0x20.
    ASSERT_EQ(result->image.PixelFormat(), TPixelFormat::pf1bit);
    ASSERT_EQ(result->image.Width(), 13);
    ASSERT_EQ(result->image.Height(), 6);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 13; ++x) {
        const bool light = image.Pixel(x, y) == c.light;
        ASSERT_EQ(Bit(result->image, x, y), light)
            << x << "," << y << " ink " << std::hex << c.ink << " first " << c.inkFirst;
      }
  }
}

TEST(DetectTwoColors, EqualLuminanceKeepsTheFirstColourAtZero) {
  // Luminance 0 both: (0, 0, 1) gives 0.07, rounded 0.
  const TBitmap image = Text(RGB(0, 0, 1), kBlack, false);
  const auto result = DetectTwoColors(image);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(Same(result->colors[0], kBlack));
  // (0, 0) is ground, met first and kept at index 0; (3, 2) is the bar's corner in ink, so its bit
  // is set.
  EXPECT_FALSE(Bit(result->image, 0, 0));
  EXPECT_TRUE(Bit(result->image, 3, 2));
}

TEST(DetectTwoColors, NoResultUnlessExactlyTwoColours) {
  TBitmap single(20, 20);
  single.Fill(RGB(7, 8, 9));
  EXPECT_FALSE(DetectTwoColors(single).has_value());

  TBitmap three = Text(kBlack, kWhite, false);
  three.SetPixel(12, 5, RGB(128, 0, 0));  // third colour in the last row
  EXPECT_FALSE(DetectTwoColors(three).has_value());

  // An empty bitmap and a 1-bit source give no result either.
  EXPECT_FALSE(DetectTwoColors(TBitmap()).has_value());
  EXPECT_FALSE(DetectTwoColors(TBitmap(8, 8, TPixelFormat::pf1bit)).has_value());
}

TEST(DetectTwoColors, ManyColoursStopEarly) {
  // A third colour in the first row ends the scan; the rest never counts.
  TBitmap b(300, 300);
  // Row 0 starts (0, 0, 0), (1, 0, 0), (2, 0, 0), so the third colour comes at x = 2.
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) b.SetPixel(x, y, RGB(x, y, 0));
  EXPECT_FALSE(DetectTwoColors(b).has_value());
}

// An image of n distinct colours (n up to 65536) in three equal rows.
TBitmap Distinct(int n) {
  TBitmap b(n, 3);
  // 37 is odd, so red takes 256 different values before it repeats, and green then changes with x
  // / 256. For example x = 0 gives (0, 13, 7) and x = 256 gives (0, 104, 7), which differ in green
  // alone.
  for (int x = 0; x < n; ++x)
    for (int y = 0; y < 3; ++y)
      b.SetPixel(x, y, RGB((x * 37) % 256, (x / 256) * 91 + 13, (x * 53 + 7) % 256));
  return b;
}

TEST(ImagePalette, UpToTheEntriesTheImagesOwnColoursMapExactly) {
  struct Case {
    int colours, entries;
  } cases[] = {{2, 2}, {2, 16}, {16, 16}, {200, 256}, {256, 256}};
  for (const Case& c : cases) {
    const TBitmap image = Distinct(c.colours);
    const TImagePalette palette(image, c.entries, c.entries - 1);
    ASSERT_TRUE(palette.Exact()) << c.colours;
    EXPECT_EQ(palette.Used(), c.colours);
    ASSERT_EQ(palette.Palette().size(), static_cast<std::size_t>(c.entries));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < c.colours; ++x) {
        // Rows hold 3 bytes per pixel, so 3 * x is the offset of pixel x that Lookup reads from.
        const TRGB24 e =
            palette.Palette()[static_cast<std::size_t>(palette.Lookup(image.ScanLine(y) + 3 * x))];
        ASSERT_TRUE(Same(e, image.Pixel(x, y))) << c.colours << ": " << x << "," << y;
      }
    // Entries after the used ones are black; the used ones ascend.
    for (int i = c.colours; i < c.entries; ++i) EXPECT_TRUE(Same(palette.Palette()[i], kBlack));
    for (int i = 1; i < c.colours; ++i) {
      const TRGB24 a = palette.Palette()[i - 1], b = palette.Palette()[i];
      // The strict comparison also rules out duplicate entries. PixelKey is given the address of
      // b, so this relies on the three channels lying next to each other from b onwards.
      EXPECT_LT(PixelKey(&a.b), PixelKey(&b.b));
    }
  }
}

TEST(ImagePalette, GreyRampEntriesFollowTheLevels) {
  TBitmap ramp(256, 1);
  // Written from bright to dark, with 255 at x = 0, so entry v can equal level v only if the
  // palette is sorted rather than kept in order of appearance.
  for (int v = 255; v >= 0; --v) ramp.SetPixel(255 - v, 0, RGB(v, v, v));
  const TImagePalette palette(ramp, 256, 255);
  ASSERT_TRUE(palette.Exact());
  for (int v = 0; v < 256; ++v) ASSERT_TRUE(Same(palette.Palette()[v], RGB(v, v, v))) << v;
}

TEST(ImagePalette, MoreColoursThanEntriesGoThroughTheQuantizerUnchanged) {
  // One colour too many: the palette and every index are the quantizer's.
  for (int entries : {16, 256}) {
    const TBitmap image = Distinct(entries + 1);
    const TImagePalette palette(image, entries, entries - 1);
    EXPECT_FALSE(palette.Exact());
    // 16 and 256 entries reach different quantizer methods: colour counts below 128 use method 1,
    // 128 and above method 0.
    const TQuantizer quantizer(image, nullptr, entries - 1, entries, -1, 0);
    ASSERT_EQ(palette.Palette().size(), quantizer.Palette().size());
    for (std::size_t i = 0; i < quantizer.Palette().size(); ++i)
      ASSERT_TRUE(palette.Palette()[i] == quantizer.Palette()[i]) << entries << ": " << i;
    for (int x = 0; x <= entries; ++x)
      ASSERT_EQ(palette.Lookup(image.ScanLine(1) + 3 * x), quantizer.Lookup(image.ScanLine(1) + 3 * x));
  }
}

TEST(ImagePalette, ColourNotInTheImageGetsTheNearestUsedEntry) {
  TBitmap image(2, 1);
  image.SetPixel(0, 0, RGB(10, 10, 10));
  image.SetPixel(1, 0, RGB(200, 0, 0));
  const TImagePalette palette(image, 256, 255);
  // The channels are passed as b, g, r. Red 190 is 10 away from (200, 0, 0) but 10 + 10 + 180 =
  // 200 from the grey.
  EXPECT_TRUE(Same(palette.Palette()[palette.Lookup(0, 0, 190)], RGB(200, 0, 0)));
  EXPECT_TRUE(Same(palette.Palette()[palette.Lookup(40, 40, 40)], RGB(10, 10, 10)));
  EXPECT_LT(palette.Lookup(255, 255, 255), 2);  // never an unused black entry
  // Black equals the unused entries 2 to 255 exactly, so a search over the whole palette could
  // return one of them; only the two used entries may be candidates.
  EXPECT_LT(palette.Lookup(0, 0, 0), 2);
}

TEST(DistinctColors, StopsOnceTheLimitIsPassed) {
  // The limit is inclusive: five colours pass a limit of 5, and a sixth leaves no list at all.
  EXPECT_EQ(DistinctColors(Distinct(5), 5)->size(), 5u);
  EXPECT_FALSE(DistinctColors(Distinct(6), 5).has_value());
  TBitmap one(4, 4);
  one.Fill(RGB(1, 2, 3));
  // Sixteen equal pixels give one key, with red in bits 16-23 and blue in the low byte.
  EXPECT_EQ(*DistinctColors(one, 1), (std::vector<std::uint32_t>{0x010203u}));
}

TEST(NearestPaletteColor, SmallestSumOfChannelDistancesFirstWins) {
  const TRGB24 palette[] = {
      {0, 0, 0},      // black (b, g, r)
      {0, 0, 200},    // red 200
      {10, 10, 190},  // distance from red 200: 10 + 10 + 10 = 30
      {0, 0, 200},    // duplicate of entry 1, never chosen
  };
  EXPECT_EQ(NearestPaletteColor(0x000000, palette, 4), 0);
  EXPECT_EQ(NearestPaletteColor(0xC80000, palette, 4), 1);  // red in bits 16-23
  EXPECT_EQ(NearestPaletteColor(0xBE0A0A, palette, 4), 2);
  // Entry 2 is further off, at 10 + 10 + 90 = 110.
  EXPECT_EQ(NearestPaletteColor(0x640000, palette, 4), 0);  // 100 from entries 0 and 1: the first wins
  // With no entries the answer is still 0, so a caller must check the count before using it as an
  // index.
  EXPECT_EQ(NearestPaletteColor(0x123456, palette, 0), 0);
}

TEST(SwapPaletteByteOrder, SwapsFirstAndThirdByteAndBack) {
  TRGB24 palette[] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  SwapPaletteByteOrder(palette, 2);
  EXPECT_EQ(palette[0].b, 3);
  EXPECT_EQ(palette[0].r, 1);
  EXPECT_EQ(palette[1].b, 6);
  EXPECT_EQ(palette[2].b, 7) << "only count entries";
  // The swap is its own inverse, so a second call restores the entries.
  SwapPaletteByteOrder(palette, 2);
  EXPECT_EQ(palette[0].b, 1);
  EXPECT_EQ(palette[1].r, 6);
}

TEST(DuplicateBitmap, IsAnIndependentExactCopy) {
  TBitmap b = Text(kBlack, kWhite, true);
  TBitmap d = DuplicateBitmap(b);
  EXPECT_TRUE(d == b);
  // The copy must own its pixels: a write to it may not show in b.
  d.SetPixel(0, 0, RGB(1, 2, 3));
  EXPECT_FALSE(d == b);
  // An empty source yields a 1 x 1 bitmap, so the copy's size differs from the source's here.
  const TBitmap empty = DuplicateBitmap(TBitmap());
  EXPECT_EQ(empty.Width(), 1);
  EXPECT_EQ(empty.Height(), 1);
}

}  // namespace
}  // namespace snapvane
