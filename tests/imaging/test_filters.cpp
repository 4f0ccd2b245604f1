// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/filters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "imaging/geometry.h"
#include "imaging/imageproc.h"
#include "testimages.h"

namespace snapvane {
namespace {

using test::RandomPixels;
using test::Solid;

namespace fs = std::filesystem;

// Looks up a preset for the tests below. It returns a value, so it can't use the ASSERT macros,
// which need a void function. An unknown name marks the test as failed and the test then carries
// on with whatever r holds.
TFilterRecord Preset(const char* name) {
  TFilterRecord r;
  EXPECT_TRUE(FindFilterPreset(name, r)) << name;
  return r;
}

// --- User filter ---------------------------------------------------------

TEST(ApplyUserFilter, NonePresetLeavesImageUnchanged) {
  const TBitmap src = RandomPixels(17, 9, 1);
  TBitmap b = src;
  ApplyUserFilter(b, Preset("None"));  // divisor 0 counts as 1
  EXPECT_EQ(b, src);
}

TEST(ApplyUserFilter, BlurOfOnePixelLineGives170OnLineAndNeighbours) {
  TBitmap b = Solid(9, 6, kWhite);
  for (int y = 0; y < 6; ++y) b.SetPixel(4, y, kBlack);
  ApplyUserFilter(b, Preset("Blur"));
  // The top and bottom rows are checked as well. Their windows repeat the border row, which also
  // crosses the line, so three of the nine samples stay black there too.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) {
      const int expected = (x >= 3 && x <= 5) ? 170 : 255;  // 6 * 255 div 9
      ASSERT_EQ(b.Pixel(x, y), RGB(expected, expected, expected)) << x << "," << y;
    }
}

TEST(ApplyUserFilter, EdgesOnUniformImageIsBlackIncludingBorders) {
  TBitmap b = Solid(7, 5, RGB(200, 90, 13));
  ApplyUserFilter(b, Preset("Edges"));
  // On equal pixels the kernel sums to 0. The borders give black as well only because missing
  // neighbours are replaced by the nearest pixel. Treating them as 0 would leave a bright or
  // clamped frame in other kernels and break the zero sum here.
  EXPECT_EQ(b, Solid(7, 5, kBlack));
}

TEST(ApplyUserFilter, BordersRepeatNearestPixelsAndSumsClamp) {
  // Corner pixel 0 in a white 3 x 3 image: the blur window of the corner
  // holds the corner 4 times (row and column repeated): 5 * 255 div 9 = 141.
  TBitmap b = Solid(3, 3, kWhite);
  b.SetPixel(0, 0, kBlack);
  ApplyUserFilter(b, Preset("Blur"));
  EXPECT_EQ(GetRValue(b.Pixel(0, 0)), 141);
  // Beside it the corner is 2 of the 9 samples: 7 * 255 div 9 = 198.
  EXPECT_EQ(GetRValue(b.Pixel(1, 0)), 198);
  // The window of (2, 2) reaches back only to column 1 and row 1, so the black corner has no
  // influence on it.
  EXPECT_EQ(GetRValue(b.Pixel(2, 2)), 255);

  // Beside a dark spot "Edges" sums negative -> 0; on the spot +8 * 100 -> 255.
  TBitmap e = Solid(5, 5, RGB(100, 100, 100));
  e.SetPixel(2, 2, kBlack);
  ApplyUserFilter(e, Preset("Edges"));
  // On a flat area the sum is 0, and replacing one neighbour of 100 by 0 leaves -100, which clamps
  // to black. On the spot itself the eight neighbours add up to 800, which clamps to white.
  EXPECT_EQ(e.Pixel(1, 2), kBlack);
  EXPECT_EQ(e.Pixel(2, 2), kWhite);
}

TEST(ApplyUserFilter, ChannelsAreFilteredSeparatelyAndDivisionTruncates) {
  // The kernel passes the centre pixel alone and the divisor halves it, so the truncation is
  // visible per channel: 255 / 2 = 127, 3 / 2 = 1 and 1 / 2 = 0.
  TFilterRecord half{{0, 0, 0, 0, 1, 0, 0, 0, 0}, 2};
  TBitmap b = Solid(2, 2, RGB(255, 3, 1));
  ApplyUserFilter(b, half);
  EXPECT_EQ(b.Pixel(1, 1), RGB(127, 1, 0));
  // Large coefficients from a file do not overflow: 255 * 2^30 / 2^30.
  TFilterRecord big{{0, 0, 0, 0, 1 << 30, 0, 0, 0, 0}, 1 << 30};
  TBitmap c = Solid(2, 2, RGB(255, 7, 0));
  // The product 255 * 2^30 is about 2.7 * 10^11, far beyond 32 bits, so the filter has to
  // accumulate in a wider type before it divides.
  ApplyUserFilter(c, big);
  EXPECT_EQ(c.Pixel(0, 0), RGB(255, 7, 0));
}

TEST(ApplyUserFilter, MatchesTheConvolutionSumOnAnySize) {
  // The sum exactly as described, for every pixel and channel.
  auto reference = [](const TBitmap& src, const TFilterRecord& f) {
    const int w = src.Width(), h = src.Height();
    const std::int64_t div = f.divisor == 0 ? 1 : f.divisor;
    // The result goes to a separate bitmap, so each window reads unfiltered neighbours. Filtering
    // in place would feed finished pixels into the next sums.
    TBitmap out = src;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int channel[3];
        for (int c = 0; c < 3; ++c) {
          std::int64_t sum = 0;
          for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
              // i walks the rows and j the columns, matching the row-by-row order of k. Clamping
              // the position repeats the border pixels outwards.
              const TColor p = src.Pixel(std::clamp(x - 1 + j, 0, w - 1), std::clamp(y - 1 + i, 0, h - 1));
              const int v = c == 0 ? GetRValue(p) : c == 1 ? GetGValue(p) : GetBValue(p);
              sum += std::int64_t{f.k[static_cast<std::size_t>(3 * i + j)]} * v;
            }
          // The division truncates towards zero and comes before the clamp. With a negative
          // divisor a negative sum turns positive, so clamping the sum first would give a
          // different result.
          channel[c] = static_cast<int>(std::clamp<std::int64_t>(sum / div, 0, 255));
        }
        out.SetPixel(x, y, RGB(channel[0], channel[1], channel[2]));
      }
    return out;
  };
  std::mt19937 rng(9);
  // In images one pixel wide or high, the clamped positions of a whole window row or column fall
  // on the same pixel, which tests the border handling hardest.
  const int sizes[][2] = {{1, 1}, {1, 5}, {6, 1}, {2, 2}, {13, 7}};
  for (const auto& size : sizes)
    for (int trial = 0; trial < 4; ++trial) {
      TFilterRecord f;
      for (auto& k : f.k) k = static_cast<std::int32_t>(rng() % 41) - 20;
      // The divisor ranges from -10 to 10, so negative values and 0, which counts as 1, can both
      // occur. The weights above range from -20 to 20.
      f.divisor = static_cast<std::int32_t>(rng() % 21) - 10;
      // The last trial puts the smallest 32-bit integer in the centre. It is written as a
      // difference because 2147483648 does not fit an int literal.
      if (trial == 3) f.k[4] = -2147483647 - 1;
      const TBitmap src = RandomPixels(size[0], size[1], rng());
      TBitmap b = src;
      ApplyUserFilter(b, f);
      ASSERT_EQ(b, reference(src, f)) << size[0] << "x" << size[1] << " trial " << trial;
    }
}

TEST(ApplyUserFilter, ProcessingComponentReportsRowsAndSkipsOneBitImages) {
  TImageDocument doc(RandomPixels(4, 4, 2));
  TImageProc proc;
  proc.SetAttachedView(&doc);
  std::vector<int> seen;
  proc.OnProgress = [&](void*, int p) { seen.push_back(p); };
  proc.ApplyUserFilter(Preset("Emboss"));
  // Rows are counted from 1 and divided by the height less a half: 1 * 100 / 3.5 = 28.57 and 4 *
  // 100 / 3.5 = 114.28. The last report passes 100, so a progress display has to cope with that.
  EXPECT_EQ(seen, (std::vector<int>{28, 57, 85, 114}));  // Trunc(r * 100 / 3.5)

  TBitmap mono(9, 3, TPixelFormat::pf1bit);
  mono.SetPixel(3, 1, kWhite);
  TImageDocument monoDoc(mono);
  proc.SetAttachedView(&monoDoc);
  proc.ApplyUserFilter(Preset("Blur"));
  EXPECT_EQ(monoDoc.Image(), mono);
  // A refused format must leave the document unmarked too, not just its pixels unchanged.
  EXPECT_FALSE(monoDoc.Modified());
}

TEST(FindFilterPreset, AcceptsListNamesAndCommandLineSpellings) {
  ASSERT_EQ(FilterPresets().size(), 9u);
  EXPECT_STREQ(FilterPresets()[0].name, "None");
  EXPECT_STREQ(FilterPresets()[8].name, "Low Pass 2");
  TFilterRecord r;
  // The list name is also found in lower case with hyphens for spaces. The weights add up to 1
  // with divisor 1, so this preset keeps flat areas at their level.
  ASSERT_TRUE(FindFilterPreset("high-pass-2", r));
  EXPECT_EQ(r, (TFilterRecord{{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1}));
  EXPECT_FALSE(FindFilterPreset("Sharpen", r));
}

// --- Morph filters -------------------------------------------------------

// The window search exactly as described: candidate the centre pixel with
// best 0 (maximum) or 255 (minimum), rows top to bottom, columns left to
// right, outside positions replaced by the nearest inside, replaced only on
// a strictly better luminance.
TBitmap ReferencePass(const TBitmap& src, int r, bool maximum) {
  const int w = src.Width(), h = src.Height();
  TBitmap out = src;
  auto lum = [&](int x, int y) {
    const TColor c = src.Pixel(x, y);
    return Luminance(GetRValue(c), GetGValue(c), GetBValue(c));
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Starting from the extreme value, together with the strict comparison below, makes the
      // centre win when nothing beats it. For the maximum, a window with luminance 0 throughout
      // keeps its own centre colour and does not take the first pixel.
      int bx = x, by = y, best = maximum ? 0 : 255;
      for (int wy = y - r; wy <= y + r; ++wy)
        for (int wx = x - r; wx <= x + r; ++wx) {
          const int cx = std::clamp(wx, 0, w - 1), cy = std::clamp(wy, 0, h - 1);
          const int l = lum(cx, cy);
          if (maximum ? l > best : l < best) best = l, bx = cx, by = cy;
        }
      out.SetPixel(x, y, src.Pixel(bx, by));
    }
  return out;
}

// The reference for the four list positions. Opening runs the minimum first and then the maximum,
// closing the other way round, and the second pass reads the finished result of the first. Other
// positions return the source.
TBitmap Reference(const TBitmap& src, int r, int position) {
  switch (position) {
    case 0:
      return ReferencePass(src, r, true);
    case 1:
      return ReferencePass(src, r, false);
    case 2:
      return ReferencePass(ReferencePass(src, r, false), r, true);
    case 3:
      return ReferencePass(ReferencePass(src, r, true), r, false);
  }
  return src;
}

// Few colours with many equal luminances, so ties decide most windows:
// (255,0,0) and (0,75,0) both have luminance 53; (0,0,14), (4,0,0) and black
// have luminance 0.
TBitmap TieImage(int w, int h, unsigned seed) {
  const TColor palette[] = {RGB(255, 0, 0), RGB(0, 75, 0), RGB(0, 0, 14), RGB(4, 0, 0),
                            kBlack,         kWhite,        RGB(9, 9, 9),  RGB(0, 0, 255)};
  std::mt19937 rng(seed);
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, palette[rng() % 8]);
  return b;
}

TEST(ApplyMorphFilter, MatchesWindowSearchWithItsTieRule) {
  // The sizes include single pixels, single rows and columns, and a radius of 64 on a 6 x 4 image,
  // where the window covers the whole picture from any centre and most positions are clamped.
  struct Case {
    int w, h, r;
  } cases[] = {{1, 1, 1},   {1, 9, 2},   {11, 1, 3}, {7, 5, 1},
               {20, 13, 2}, {13, 20, 5}, {6, 4, 64}, {33, 17, 7}};
  unsigned seed = 10;
  for (const Case& c : cases)
    for (int position = 0; position < 4; ++position) {
      // Sparse bright pixels on black test the "keep the centre" rule too.
      for (bool sparse : {false, true}) {
        TBitmap src = TieImage(c.w, c.h, seed++);
        // The sparse variant overwrites about ten of eleven pixels with two different colours that
        // share luminance 0. Picking the wrong one of two equal pixels then shows up as a wrong
        // colour, although the luminance is right.
        if (sparse)
          for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
              if ((x * 7 + y * 3) % 11 != 0) src.SetPixel(x, y, (x + y) % 2 ? RGB(0, 0, 14) : RGB(4, 0, 0));
        TBitmap b = src;
        ApplyMorphFilter(b, c.r, position);
        ASSERT_EQ(b, Reference(src, c.r, position))
            << c.w << "x" << c.h << " r=" << c.r << " position " << position << " sparse " << sparse;
      }
    }
}

TEST(ApplyMorphFilter, SinglePixels) {
  TBitmap dot = Solid(9, 9, kWhite);
  dot.SetPixel(4, 4, kBlack);

  TBitmap b = dot;
  ApplyMorphFilter(b, 1, mfMaximum);
  EXPECT_EQ(b, Solid(9, 9, kWhite)) << "maximum removes a black pixel";

  b = dot;
  // The minimum spreads the black dot over the 3 x 3 windows that contain it, so a radius of 1
  // turns one pixel into a 3 x 3 block.
  ApplyMorphFilter(b, 1, mfMinimum);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      ASSERT_EQ(b.Pixel(x, y), (std::abs(x - 4) <= 1 && std::abs(y - 4) <= 1) ? kBlack : kWhite);

  // Opening: a bright 2 x 2 spot goes, a bright 3 x 3 square stays.
  TBitmap bright = Solid(16, 10, kBlack);
  bright.FillRect(2, 2, 4, 4, kWhite);
  // This square covers columns 9 to 11 and rows 3 to 5. The minimum shrinks it to the single pixel
  // (10, 4) and the maximum grows it back to full size. The 2 x 2 spot has no pixel whose 3 x 3
  // window is fully white, so nothing of it is left to grow.
  bright.FillRect(9, 3, 12, 6, kWhite);
  b = bright;
  ApplyMorphFilter(b, 1, mfOpening);
  TBitmap expected = Solid(16, 10, kBlack);
  expected.FillRect(9, 3, 12, 6, kWhite);
  EXPECT_EQ(b, expected);

  // Closing does the same for dark areas.
  TBitmap dark = Solid(16, 10, kWhite);
  dark.SetPixel(3, 3, kBlack);
  dark.FillRect(9, 3, 12, 6, kBlack);
  b = dark;
  ApplyMorphFilter(b, 1, mfClosing);
  expected = Solid(16, 10, kWhite);
  expected.FillRect(9, 3, 12, 6, kBlack);
  EXPECT_EQ(b, expected);
}

TEST(ApplyMorphFilter, EqualLuminanceGoesToFirstPixelInReadingOrder) {
  const TColor red = RGB(255, 0, 0), green = RGB(0, 74, 0);  // both luminance 53
  TBitmap b = Solid(5, 5, kBlack);
  // Both pixels lie in the window of (2, 2) and have equal luminance. Red is met first, and
  // because only a strictly better value replaces the candidate, green can't take over.
  b.SetPixel(1, 2, red);    // the centre's own row, left
  b.SetPixel(3, 2, green);  // the centre's own row, right
  TBitmap m = b;
  ApplyMorphFilter(m, 1, mfMaximum);
  EXPECT_EQ(m.Pixel(2, 2), red);
  b.SetPixel(3, 1, green);  // now also in the row above: it comes first
  // The filter starts again from the unfiltered image. Running it on the earlier result would test
  // an already spread red.
  m = b;
  ApplyMorphFilter(m, 1, mfMaximum);
  EXPECT_EQ(m.Pixel(2, 2), green);
  // A window that is all luminance 0 keeps its centre under the maximum.
  TBitmap z = Solid(3, 3, RGB(4, 0, 0));
  z.SetPixel(1, 1, RGB(0, 0, 14));
  ApplyMorphFilter(z, 1, mfMaximum);
  EXPECT_EQ(z.Pixel(1, 1), RGB(0, 0, 14));
  EXPECT_EQ(z.Pixel(0, 0), RGB(4, 0, 0));
}

TEST(ApplyMorphFilter, OtherPositionsAndFormatsChangeNothing) {
  const TBitmap src = RandomPixels(8, 8, 3);
  // These values lie just below, just above and far outside the valid positions 0 to 3, and are
  // ignored without an error.
  for (int position : {-1, 4, 100}) {
    TBitmap b = src;
    ApplyMorphFilter(b, 2, position);
    EXPECT_EQ(b, src);
  }
  TBitmap mono(8, 8, TPixelFormat::pf1bit);
  mono.SetPixel(2, 2, kWhite);
  TBitmap m = mono;
  ApplyMorphFilter(m, 1, mfMaximum);
  EXPECT_EQ(m, mono);
}

TEST(ApplyMorphFilter, TwoPassProgressRunsOnThroughTheSecondPass) {
  TBitmap b = RandomPixels(3, 4, 4);
  std::vector<int> seen;
  // Two passes over 4 rows share one scale, half of it each. Row 4 of the first pass gives 57 and
  // row 1 of the second continues with 71, so the display does not jump back between passes.
  ApplyMorphFilter(b, 1, mfOpening, [&](int p) { seen.push_back(p); });
  // Trunc((pass * 4 + r) * 50 / 3.5)
  EXPECT_EQ(seen, (std::vector<int>{14, 28, 42, 57, 71, 85, 100, 114}));
}

TEST(ApplyMorphFilter, ThroughTheProcessingComponentChangesOnlyTheSelection) {
  // Black dots everywhere; the maximum removes those inside the rectangle.
  TBitmap src = Solid(20, 12, kWhite);
  for (int y = 1; y < 12; y += 3)
    for (int x = 1; x < 20; x += 3) src.SetPixel(x, y, kBlack);
  TImageDocument doc(src);
  // The end corner is inclusive, and the last two arguments are the image size. The dots stand
  // three pixels apart, so each has white neighbours and a maximum of radius 1 removes it.
  ASSERT_TRUE(doc.Selection().AddRectangle(5, 2, 14, 9, 20, 12));  // columns 5..14, rows 2..9
  doc.SelectionChanged();
  TImageProc proc;
  proc.SetAttachedView(&doc);
  ASSERT_TRUE(proc.ApplyMorphFilter(1, mfMaximum));
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 5 && x <= 14 && y >= 2 && y <= 9;
      ASSERT_EQ(doc.Image().Pixel(x, y), inside ? kWhite : src.Pixel(x, y)) << x << "," << y;
    }
  // The undo image holds the whole picture, not just the selected part.
  EXPECT_EQ(proc.UndoImage(), src);
  // Refused: a 1-bit image, a 1 x 1 image.
  TImageDocument mono(TBitmap(5, 5, TPixelFormat::pf1bit));
  proc.SetAttachedView(&mono);
  // A refusal is reported through the return value, so callers can tell it apart from a filter
  // that ran.
  EXPECT_FALSE(proc.ApplyMorphFilter(1, mfMaximum));
  TImageDocument tiny(Solid(1, 1, kBlack));
  proc.SetAttachedView(&tiny);
  EXPECT_FALSE(proc.ApplyUserFilter(Preset("Blur")));
  EXPECT_EQ(tiny.Changes(), 0);
}

// --- Filter files --------------------------------------------------------

class FilterFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name contains the test's own name, so tests of this fixture do not touch one
    // another's files when they run side by side.
    dir_ = fs::temp_directory_path() /
           ("snapvane_flt_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers of an earlier run that was broken off are removed first. The tests count folder
    // entries, so a stale file would make them fail.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Reads the whole file in binary mode. A file that can't be opened gives an empty vector, not an
  // error, so callers compare the size or content.
  std::vector<unsigned char> Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Opening the stream drops any previous content, and its destructor closes the file on return,
  // so a load that follows sees the complete bytes.
  void Write(const fs::path& p, const std::vector<unsigned char>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  fs::path dir_;
};

TEST_F(FilterFile, RoundTripAndLayout) {
  // The record includes both ends of the 32-bit range and negative values, so a narrowing or an
  // unsigned step in saving or loading would show.
  const TFilterRecord rec{{1, -8, 3, 100, -100, 0, 7, 2147483647, -2147483647 - 1}, -3};
  const fs::path p = dir_ / "edge.flt";
  SaveFilterFile(p.string(), rec);
  const auto bytes = Bytes(p);
  // 3 header bytes, nine weights of 4 bytes and a divisor of 4 bytes make 3 + 36 + 4 = 43. The
  // weights therefore start at offset 3 and the divisor at 39.
  ASSERT_EQ(bytes.size(), 43u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 3);
  EXPECT_EQ(bytes[2], 3);
  // k1 = -8 little-endian at offset 7; divisor -3 at offset 39.
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 7, bytes.begin() + 11),
            (std::vector<unsigned char>{0xF8, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 39, bytes.end()),
            (std::vector<unsigned char>{0xFD, 0xFF, 0xFF, 0xFF}));
  TFilterRecord back;
  EXPECT_TRUE(LoadFilterFile(p.string(), back));
  EXPECT_EQ(back, rec);
  // Nothing but the file is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // Bytes after the record are not read.
  auto longer = bytes;
  longer.insert(longer.end(), {'x', 'y', 'z'});
  Write(p, longer);
  TFilterRecord again;
  EXPECT_TRUE(LoadFilterFile(p.string(), again));
  EXPECT_EQ(again, rec);
}

TEST_F(FilterFile, ForeignShortOrMissingFilesLeaveRecordAlone) {
  const TFilterRecord original = Preset("Low Pass 2");
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"bitmap header", {'B', 'M', 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"5 x 5 kernel", std::vector<unsigned char>(43, 5)},
      {"empty", {}},
      {"header only", {1, 3, 3}},
      {"short record", {1, 3, 3, 9, 0, 0, 0, 9, 0, 0, 0}},
  };
  // The 5 x 5 case has the full 43 bytes, so its header alone must rule it out. The last two cases
  // have a valid header but end early, so the length has to be checked as well.
  for (const Case& c : cases) {
    const fs::path p = dir_ / "other.flt";
    Write(p, c.bytes);
    TFilterRecord rec = original;
    EXPECT_FALSE(LoadFilterFile(p.string(), rec)) << c.what;
    // The caller's record must stay whole on failure. Loading may fill it only after the complete
    // file has been read and accepted, not weight by weight.
    EXPECT_EQ(rec, original) << c.what;
    EXPECT_EQ(Bytes(p), c.bytes) << c.what << ": loading never writes";
  }
  TFilterRecord rec = original;
  // A missing file throws, while a file with the wrong content returns false, so callers have to
  // handle both outcomes.
  EXPECT_THROW(LoadFilterFile((dir_ / "missing.flt").string(), rec), std::runtime_error);
  EXPECT_EQ(rec, original);
}

TEST_F(FilterFile, SaveReplacesOnlyWithACompleteFile) {
  const fs::path p = dir_ / "f.flt";
  // The old file is longer than a record. If saving merely wrote over its start, the size would
  // stay 100 instead of becoming 43.
  Write(p, std::vector<unsigned char>(100, 0xAA));
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  SaveFilterFile(p.string(), Preset("Blur"));
  EXPECT_EQ(Bytes(p).size(), 43u);
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
      << "a replaced file keeps its permissions";

  // A target that cannot be replaced (a non-empty folder) is left as it was,
  // and no temporary file stays behind.
  const fs::path busy = dir_ / "busy.flt";
  fs::create_directories(busy / "inside");
  EXPECT_THROW(SaveFilterFile(busy.string(), Preset("Blur")), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(busy / "inside"));
  // Missing parent folders are not created; saving fails with the same exception type as for the
  // busy target.
  EXPECT_THROW(SaveFilterFile((dir_ / "no" / "such" / "f.flt").string(), Preset("Blur")), std::runtime_error);
  // The iterator does not descend, so the two entries are f.flt and busy.flt. A third would be a
  // leftover of the failed saves.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

// --- Rotate page ---------------------------------------------------------

TEST(ApplyRotatePage, MirrorsThenRotatesWithOneUndoImage) {
  const TBitmap src = RandomPixels(30, 20, 5);
  TImageDocument doc(src);
  doc.SetHostBackground(RGB(1, 2, 3));
  TImageProc proc;
  proc.SetAttachedView(&doc);
  proc.ApplyRotatePage(true, true, 90);

  TBitmap expected = src;
  // Direction 0 mirrors left to right and 1 top to bottom. The mirrors come before the rotation,
  // and the expected image is built in that same order.
  MirrorBitmap(expected, 0);
  MirrorBitmap(expected, 1);
  RotateBitmap24(expected, 90, true, RGB(1, 2, 3));
  EXPECT_EQ(doc.Image(), expected);
  EXPECT_EQ(proc.UndoImage(), src) << "undo holds the image before the whole sequence";
  // The page combines several operations under a single undo image, and automatic undo has to be
  // on again afterwards so that later operations store their own.
  EXPECT_TRUE(proc.AutoUndo);

  // The free form, on the dialog's source image: both mirrors are a half
  // turn; a shear angle fills with the given background.
  TBitmap b = src;
  ApplyRotatePage(b, true, true, 0, kBlack);
  // A pixel (x, y) mirrored both ways lands at (w - 1 - x, h - 1 - y), the same place a turn by
  // 180 degrees puts it.
  TBitmap half = src;
  RotateBitmap24(half, 180, true, kBlack);
  EXPECT_EQ(b, half);
  TBitmap s = src;
  ApplyRotatePage(s, false, true, 30, RGB(9, 8, 7));
  TBitmap ref = src;
  // With one mirror and a slanted angle the order matters: rotating first and mirroring afterwards
  // would tilt the picture the other way.
  MirrorBitmap(ref, 1);
  RotateBitmap24(ref, 30, true, RGB(9, 8, 7));
  EXPECT_EQ(s, ref);
}

}  // namespace
}  // namespace snapvane
