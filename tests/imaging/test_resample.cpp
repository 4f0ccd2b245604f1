// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "imaging/imageproc.h"
#include "testimages.h"

namespace snapvane {
namespace {

using test::Random24;

// Checks image resizing from the bottom up: kernel values, then the lists of weighted source
// pixels, then whole images through ResampleBitmap or, with a document attached,
// TImageProc::ResampleImage. Several image tests compare against ReferenceResample, a slow
// two-pass version. It takes its weights from Contributions, so it checks the passes and their
// rounding, while the weights are checked against hand-worked lists. ResampleBitmap works in
// place, so the source is kept in a separate bitmap wherever it is needed for comparison.
int Channel(const TBitmap& b, int x, int y, int c) { return b.ScanLine(y)[3 * x + c]; }

// Straight transcription of the two passes, one pixel at a time, with the
// clamp and half-to-even rounding of every pass; the fast version must
// match it exactly.
std::uint8_t RefClampRound(double s) {
  // Clamping comes before rounding because the cast to a byte would wrap: 256 would turn into 0.
  if (s > 255) return 255;
  if (s < 0) return 0;
  return static_cast<std::uint8_t>(RoundToInt(s));
}

TBitmap ReferenceResample(const TBitmap& src, int dw, int dh, int filter) {
  const int sw = src.Width(), sh = src.Height();
  const auto hc = Contributions(sw, dw, filter);
  const auto vc = Contributions(sh, dh, filter);
  TBitmap inter(dw, sh), out(dw, dh);
  for (int y = 0; y < sh; ++y)
    for (int i = 0; i < dw; ++i)
      for (int c = 0; c < 3; ++c) {
        double s = 0;
        for (const TContributor& t : hc[i]) s += t.weight * Channel(src, t.pixel, y, c);
        // Storing a rounded byte here is part of the result: 15.5 becomes 16 before the vertical
        // weights see it, so keeping doubles until the end could give other pixels.
        inter.ScanLine(y)[3 * i + c] = RefClampRound(s);
      }
  for (int i = 0; i < dw; ++i)
    for (int j = 0; j < dh; ++j)
      for (int c = 0; c < 3; ++c) {
        double s = 0;
        for (const TContributor& t : vc[j]) s += t.weight * Channel(inter, i, t.pixel, c);
        out.ScanLine(j)[3 * i + c] = RefClampRound(s);
      }
  return out;
}

TEST(FilterKernel, ValuesAtKnownPoints) {
  // Lanczos3 is sinc(x) * sinc(x / 3), so x = 1.5 needs sinc at 1.5 and 0.5; the product is about
  // -0.135, on a negative lobe.
  const double sinc15 = std::sin(M_PI * 1.5) / (M_PI * 1.5), sinc05 = std::sin(M_PI * 0.5) / (M_PI * 0.5);
  struct Case {
    int filter;
    double x, expected;
  } cases[] = {
      {rfTriangle, 0.0, 1.0},
      {rfTriangle, -0.25, 0.75},
      {rfTriangle, 1.0, 0.0},
      {rfHermite, 0.5, 0.5},
      {rfHermite, 1.0, 0.0},
      {rfBell, 0.0, 0.75},
      {rfBell, 1.0, 0.125},
      {rfBell, 1.5, 0.0},
      {rfBSpline, 0.0, 2.0 / 3.0},
      {rfBSpline, 1.0, 1.0 / 6.0},
      {rfBSpline, 2.0, 0.0},
      {rfLanczos3, 0.0, 1.0},
      {rfLanczos3, 1.5, sinc15 * sinc05},
      {rfLanczos3, 3.0, 0.0},
      {rfMitchell, 0.0, 16.0 / 18.0},
      {rfMitchell, 1.0, 1.0 / 18.0},
      {rfMitchell, 2.0, 0.0},
      {rfNone, 0.0, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(FilterKernel(c.filter, c.x), c.expected, 1e-12) << "filter " << c.filter << " at " << c.x;
  EXPECT_EQ(FilterReach(rfBell), 1.5);
  EXPECT_EQ(FilterReach(rfLanczos3), 3.0);
}

// Output i is centred on source 2i, and halving stretches the triangle to reach 2. Output 1 thus
// spans j = 0 to 4, but j = 0 and 4 weigh k(1) = 0 and are not listed.
TEST(Contributions, HalvingWithTriangleUsesReachTwoAndQuarterHalfQuarter) {
  const auto lists = Contributions(8, 4, rfTriangle);
  ASSERT_EQ(lists.size(), 4u);
  // Output 1 is centred on source 2: k((2 - j) / 2) / 2 for j = 1, 2, 3.
  ASSERT_EQ(lists[1].size(), 3u);
  const int expectedPixel[3] = {1, 2, 3};
  const double expectedWeight[3] = {0.25, 0.5, 0.25};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(lists[1][k].pixel, expectedPixel[k]);
    EXPECT_EQ(lists[1][k].weight, expectedWeight[k]);
  }
  // Output 0: j = -1 mirrors to 1.
  ASSERT_EQ(lists[0].size(), 3u);
  // Pixel 1 appears twice, once mirrored and once as itself: entries are not merged, and their
  // order follows j.
  EXPECT_EQ(lists[0][0].pixel, 1);
  EXPECT_EQ(lists[0][1].pixel, 0);
  EXPECT_EQ(lists[0][2].pixel, 1);
  // Output 3 (centre 6): j = 8 mirrors to 7.
  ASSERT_EQ(lists[3].size(), 3u);
  EXPECT_EQ(lists[3][2].pixel, 7);
}

TEST(Contributions, SourceNarrowerThanReachUsesNearestEdgePixel) {
  for (int filter = rfTriangle; filter <= rfMitchell; ++filter)
    for (int src : {1, 2, 3})
      for (int dst : {1, 2, 5, 17}) {
        for (const TContributorList& list : Contributions(src, dst, filter))
          for (const TContributor& c : list) {
            // An index outside 0..src - 1 would make a pass read outside the row or the image, so
            // sources smaller than the kernel are tried both shrinking and enlarging.
            ASSERT_GE(c.pixel, 0);
            ASSERT_LT(c.pixel, src);
          }
      }
  // 2 pixels with Lanczos3 enlarged: j = 3 mirrors to 0 (2 * 2 - 1 - 3),
  // j = -3 to 3, which is still outside and becomes the edge pixel 1.
  const auto lists = Contributions(2, 4, rfLanczos3);
  bool sawEdge = false;
  for (const TContributor& c : lists[0]) sawEdge = sawEdge || c.pixel == 1;
  EXPECT_TRUE(sawEdge);
}

// At equal size the outputs fall on source pixels, where the triangle is 1 at the centre and 0 one
// pixel away, so every byte is copied. The call still counts as an edit: undo is stored and the
// document is marked modified.
TEST(ResampleImage, TriangleAtTheSameSizeIsTheIdentity) {
  const TBitmap src = Random24(23, 17, 7);
  TImageDocument doc(src);
  TImageProc proc;
  proc.SetAttachedView(&doc);
  proc.ResampleImage(23, 17, rfTriangle);
  EXPECT_TRUE(doc.Image() == src);
  EXPECT_TRUE(proc.UndoImage() == src) << "undo holds the image before";
  EXPECT_TRUE(doc.Modified());
}

TEST(ResampleImage, TwoByTwoToFourByFourAveragesNeighboursAndMirrors) {
  // Row values chosen so that averages land on halves: 15.5 -> 16,
  // 16.5 -> 16 (halves to even).
  TBitmap src(2, 2);
  const int v[2][2] = {{10, 21}, {13, 20}};  // [row][column]
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) src.SetPixel(x, y, RGB(v[y][x], v[y][x], 200));
  TBitmap img = src;
  ASSERT_TRUE(ResampleBitmap(img, 4, 4, rfTriangle));
  // Horizontal: columns c0, avg(c0, c1), c1, avg(c1, c1) = c1.
  const int row0[4] = {10, 16, 21, 21}, row1[4] = {13, 16, 20, 20};  // 15.5 -> 16, 16.5 -> 16
  for (int x = 0; x < 4; ++x) {
    // Rows 0 to 3 are centred on 0, 0.5, 1 and 1.5, and row 3 mirrors back to row 1. The averages
    // use the already rounded row values: at x = 2, (21 + 20) / 2 = 20.5 gives 20.
    const int expected[4] = {row0[x], RoundToInt((row0[x] + row1[x]) / 2.0), row1[x], row1[x]};
    for (int y = 0; y < 4; ++y) {
      EXPECT_EQ(GetRValue(img.Pixel(x, y)), expected[y]) << x << "," << y;
      EXPECT_EQ(GetBValue(img.Pixel(x, y)), 200);
    }
  }
  EXPECT_EQ(GetRValue(img.Pixel(1, 0)), 16);
  EXPECT_EQ(GetRValue(img.Pixel(0, 1)), 12) << "11.5 -> 12";
}

TEST(ResampleImage, HalvingARowWithTriangle) {
  TBitmap src(8, 1);
  const int v[8] = {0, 40, 80, 120, 160, 200, 240, 250};
  for (int x = 0; x < 8; ++x) src.SetPixel(x, 0, RGB(v[x], 0, 0));
  TBitmap img = src;
  // One row is enough for the filter path (the width is at least 2).
  ASSERT_TRUE(ResampleBitmap(img, 4, 1, rfTriangle));
  // Output i: 0.25 v[2i - 1] + 0.5 v[2i] + 0.25 v[2i + 1], mirrored at the
  // left edge; the last one is 232.5, which rounds to even. The vertical
  // pass at the same height has the single weight 1.
  const int expected[4] = {
      RoundToInt(0.25 * 40 + 0 + 0.25 * 40), RoundToInt(0.25 * 40 + 0.5 * 80 + 0.25 * 120),
      RoundToInt(0.25 * 120 + 0.5 * 160 + 0.25 * 200), RoundToInt(0.25 * 200 + 0.5 * 240 + 0.25 * 250)};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(GetRValue(img.Pixel(x, 0)), expected[x]) << x;
}

TEST(ResampleImage, LanczosAndMitchellOvershootIsClamped) {
  // A hard black/white step: the negative lobes push sums past both ends.
  TBitmap src(12, 6);
  // FillRect leaves out its right and bottom edge, so columns 0 to 5 are black and 6 to 11 white.
  src.FillRect(0, 0, 6, 6, RGB(0, 0, 0));
  src.FillRect(6, 0, 12, 6, RGB(255, 255, 255));
  for (int filter : {rfLanczos3, rfMitchell}) {
    const int dw = 31;
    // Raw horizontal sums along a row, unclamped.
    bool above = false, below = false;
    for (const TContributorList& list : Contributions(12, dw, filter)) {
      double s = 0;
      for (const TContributor& c : list) s += c.weight * (c.pixel >= 6 ? 255 : 0);
      // The half-unit margin matters: a sum of 255.3 would round to 255 even without a clamp, so
      // it would prove nothing.
      above = above || s > 255.5;
      below = below || s < -0.5;
    }
    if (filter == rfLanczos3) {
      EXPECT_TRUE(above && below) << "the fixture must overshoot";
    } else {
      EXPECT_TRUE(above || below) << "the fixture must overshoot";
    }
    TBitmap img = src;
    ASSERT_TRUE(ResampleBitmap(img, dw, 6, filter));
    EXPECT_TRUE(img == ReferenceResample(src, dw, 6, filter));
  }
}

TEST(ResampleImage, MatchesTheStraightTranscriptionForEveryFilter) {
  // 16 pixels wide: rows without padding, so a read past a row's last pixel
  // would leave the buffer at the last row.
  for (const TBitmap& src : {Random24(19, 13, 99), Random24(16, 12, 98)}) {
    // Besides equal, larger and smaller sizes, there are narrower but taller (3 x 31) and wider
    // but flatter (57 x 4) ones, where the two passes scale in opposite directions.
    struct Size {
      int w, h;
    } sizes[] = {{src.Width(), src.Height()}, {40, 29}, {7, 5}, {3, 31}, {57, 4}, {64, 36}};
    for (int filter = rfTriangle; filter <= rfMitchell; ++filter)
      for (const Size& s : sizes) {
        TBitmap img = src;
        ASSERT_TRUE(ResampleBitmap(img, s.w, s.h, filter, {}, 1));
        EXPECT_TRUE(img == ReferenceResample(src, s.w, s.h, filter))
            << "filter " << filter << " " << s.w << "x" << s.h;
      }
  }
}

TEST(ResampleImage, PortableLoopsGiveTheSameResult) {
  const TBitmap src = Random24(150, 97, 17);
  for (int filter : {rfTriangle, rfLanczos3, rfMitchell}) {
    TBitmap fast = src, portable = src;
    ASSERT_TRUE(ResampleBitmap(fast, 71, 230, filter));
    // The setting stays until it is changed, so it is switched back on after this call; otherwise
    // the next filter's fast run would use the portable loops too.
    AllowResampleAvx2(false);
    ASSERT_TRUE(ResampleBitmap(portable, 71, 230, filter));
    AllowResampleAvx2(true);
    EXPECT_TRUE(fast == portable) << filter;
    // Fast and portable could agree on the same wrong pixels, so one is also held against the
    // reference.
    EXPECT_TRUE(portable == ReferenceResample(src, 71, 230, filter)) << filter;
  }
}

TEST(ResampleImage, ThreadsDoNotChangeTheResultOrTheProgress) {
  const TBitmap src = Random24(301, 203, 5);
  for (int filter : {rfLanczos3, rfBell}) {
    std::vector<int> p1, p4;
    TBitmap a = src, b = src;
    ASSERT_TRUE(ResampleBitmap(
        a, 170, 450, filter, [&](int p) { p1.push_back(p); }, 1));
    // The handler appends without a lock, so this relies on progress calls not overlapping, even
    // with four threads.
    ASSERT_TRUE(ResampleBitmap(
        b, 170, 450, filter, [&](int p) { p4.push_back(p); }, 4));
    EXPECT_TRUE(a == b);
    // Equal lists mean the same values in the same order, however the work was split.
    EXPECT_EQ(p1, p4);
  }
}

TEST(ResampleImage, AnExceptionFromTheProgressHandlerReachesTheCaller) {
  // A handler that gives up (as a dialog's abort might) stops the operation
  // cleanly on every thread.
  for (int threads : {1, 4}) {
    TBitmap img = Random24(200, 120, 2);
    int calls = 0;
    EXPECT_THROW(ResampleBitmap(
                     img, 90, 300, rfLanczos3,
                     [&](int) {
                       if (++calls == 3) throw std::runtime_error("stop");
                     },
                     threads),
                 std::runtime_error);
    // Still 3 at the end means that no thread called the handler again after the throw.
    EXPECT_EQ(calls, 3);
    // The width would be 90 if the unfinished result had already replaced the image.
    EXPECT_EQ(img.Width(), 200) << "the image is left as it was";
  }
}

TEST(ResampleImage, ProgressAfterEachRowThenEachColumn) {
  const TBitmap src = Random24(5, 3, 1);
  std::vector<int> got;
  TBitmap img = src;
  ASSERT_TRUE(ResampleBitmap(img, 4, 6, rfTriangle, [&](int p) { got.push_back(p); }));
  std::vector<int> expected;
  // One call per source row, then one per output column, out of a total of 4 + 3 + 0.5 steps. This
  // gives 13, 26, 40, then 53, 66, 80, 93: the fraction is cut off and 100 is not reported.
  for (int y = 1; y <= 3; ++y) expected.push_back(static_cast<int>(y * 100 / (4 + 3 + 0.5)));
  for (int i = 0; i < 4; ++i) expected.push_back(static_cast<int>((3 + i + 1) * 100 / (4 + 3 + 0.5)));
  EXPECT_EQ(got, expected);
}

TEST(ResampleImage, OneBitImagesAreStretchedWhateverTheFilter) {
  TBitmap src(2, 2, TPixelFormat::pf1bit);
  src.SetPixel(0, 0, kWhite);
  src.SetPixel(1, 0, kBlack);
  src.SetPixel(0, 1, kBlack);
  src.SetPixel(1, 1, kWhite);
  for (int filter = rfNone; filter <= rfMitchell; ++filter) {
    TImageDocument doc(src);
    TImageProc proc;
    proc.SetAttachedView(&doc);
    proc.ResampleImage(4, 6, filter);
    const TBitmap& r = doc.Image();
    // Blending would need shades between black and white, which one bit cannot hold, so pixels are
    // repeated and the format stays.
    ASSERT_EQ(r.PixelFormat(), TPixelFormat::pf1bit);
    ASSERT_EQ(r.Width(), 4);
    ASSERT_EQ(r.Height(), 6);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(r.Pixel(x, y), src.Pixel(x / 2, y / 3)) << filter;
  }
}

TEST(ResampleImage, NoneKeepsHardEdgesWhenEnlarging) {
  const TBitmap src = Random24(3, 2, 42);
  TBitmap img = src;
  ASSERT_TRUE(ResampleBitmap(img, 9, 8, rfNone));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(img.Pixel(x, y), src.Pixel(x / 3, y / 4));
}

TEST(ResampleImage, SizesFollowTheAspectAndBadRequestsChangeNothing) {
  // A negative side is worked out from the other one and the 200 x 100 aspect: height 50 gives
  // width 50 * 200 / 100 = 100. The value need not be -1, as -5 shows.
  struct Case {
    int w, h, expectedW, expectedH;
  } cases[] = {{-1, 50, 100, 50}, {30, -1, 30, 15}, {-5, 1, 2, 1}};
  for (const Case& c : cases) {
    TBitmap img = Random24(200, 100, 3);
    ASSERT_TRUE(ResampleBitmap(img, c.w, c.h, rfTriangle));
    EXPECT_EQ(img.Width(), c.expectedW);
    EXPECT_EQ(img.Height(), c.expectedH);
  }
  const TBitmap src = Random24(200, 100, 3);
  struct Bad {
    int w, h, filter;
  } bad[] = {{-1, -1, 1}, {0, 10, 1},  {10, 0, 0}, {1, -1, 1} /* 1 * 100 div 200 = 0 */,
             {10, 10, 7}, {10, 10, -1}};
  for (const Bad& b : bad) {
    TImageDocument doc(src);
    TImageProc proc;
    proc.SetAttachedView(&doc);
    // The request must be checked before undo is stored, or a refused call would replace an
    // earlier undo image.
    proc.ResampleImage(b.w, b.h, b.filter);
    EXPECT_TRUE(doc.Image() == src) << b.w << "x" << b.h << " filter " << b.filter;
    EXPECT_FALSE(proc.UndoHoldsImage()) << "nothing done, nothing stored";
    EXPECT_FALSE(doc.Modified());
  }
}

TEST(ResampleImage, OnePixelSourcesFillTheResultWithTheirColour) {
  TBitmap one(1, 1);
  one.SetPixel(0, 0, RGB(12, 34, 56));
  for (int filter : {rfTriangle, rfLanczos3}) {
    TBitmap img = one;
    ASSERT_TRUE(ResampleBitmap(img, 5, 3, filter));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(img.Pixel(x, y), RGB(12, 34, 56));
  }
  // One column: the filter path runs and mirrored indices fall back to it.
  TBitmap column(1, 6);
  column.Fill(RGB(100, 100, 100));
  // Output 1 is centred on 1/3: pixel 0 weighs 2/3, and j = 1 falls outside and lands on pixel 0
  // with 1/3. The weights add up to 1, so 100 stays 100.
  ASSERT_TRUE(ResampleBitmap(column, 3, 6, rfTriangle));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(column.Pixel(x, y), RGB(100, 100, 100));
}

TEST(ResampleImage, OtherFormatsAndNoImageAreLeftAlone) {
  TBitmap img(4, 4, TPixelFormat::pf8bit);
  // A refusal returns false and leaves the bitmap's size alone.
  EXPECT_FALSE(ResampleBitmap(img, 8, 8, rfTriangle));
  EXPECT_EQ(img.Width(), 4);
  TImageProc proc;
  proc.ResampleImage(8, 8, rfTriangle);  // no image attached: nothing happens
}

}  // namespace
}  // namespace snapvane
