// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "imaging/imageproc.h"
#include "testimages.h"

namespace snapvane {
namespace {

using test::RandomPixels;
using test::Solid;

// --- Transforms ----------------------------------------------------------

TEST(Transform1D, MatchesTheScaledDiscreteFourierSum) {
  // The seed is fixed, so a failure repeats with the same samples. The expected values come from a
  // plain double-precision sum over all n inputs for each output, which shares no code with the
  // tables under test.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-1, 1);
  // Size 1 is the degenerate case, where the transform must return its input. The other sizes
  // include both even powers of two (4, 256) and odd ones (2, 8, 32).
  for (int n : {1, 2, 4, 8, 32, 256}) {
    const TFftTables tables(n);
    for (bool inverse : {false, true}) {
      std::vector<std::complex<float>> x(static_cast<std::size_t>(n));
      for (auto& v : x) v = {dist(rng), dist(rng)};
      std::vector<std::complex<float>> got = x;
      Transform1D(got.data(), tables, inverse);
      // Forward uses the negative exponent and inverse the positive one. Swapping them would still
      // pass a round-trip test, so this comparison is what pins the convention.
      const double s = inverse ? 1 : -1;
      for (int k = 0; k < n; ++k) {
        std::complex<double> sum;
        for (int j = 0; j < n; ++j)
          sum += std::complex<double>(x[static_cast<std::size_t>(j)]) *
                 std::polar(1.0, s * 2 * std::numbers::pi * j * k / n);
        // Both directions are scaled by 1/sqrt(n), not one of them by 1/n. Forward followed by
        // inverse therefore gives the input back with no further factor.
        sum /= std::sqrt(static_cast<double>(n));
        ASSERT_NEAR(got[static_cast<std::size_t>(k)].real(), sum.real(), 1e-4) << n << " k=" << k;
        ASSERT_NEAR(got[static_cast<std::size_t>(k)].imag(), sum.imag(), 1e-4) << n << " k=" << k;
      }
    }
  }
  // 12 is not a power of two, and the constructor has to refuse it by throwing.
  EXPECT_THROW(TFftTables(12), std::invalid_argument);
}

TEST(Transform2D, ForwardThenInverseRecoversAndThreadsDoNotChangeTheResult) {
  const int n = 256;
  const TFftTables tables(n);
  std::mt19937 rng(8);
  std::uniform_real_distribution<float> dist(0, 1);
  std::vector<std::complex<float>> x(static_cast<std::size_t>(n) * n);
  for (auto& v : x) v = {dist(rng), 0};
  auto a = x, b = x;
  // The last argument switches threading on or off. The comparison below is exact, so splitting
  // the work must not change the order of the floating-point operations behind any value.
  Transform2D(a.data(), tables, false, true);
  Transform2D(b.data(), tables, false, false);
  ASSERT_EQ(a, b) << "parallel and serial runs agree bit for bit";
  // The mean lands in coefficient (0, 0): sum / N.
  double mean = 0;
  // Despite its name this is the plain sum of the samples. Two passes scaled by 1/sqrt(N) give 1/N
  // together, so coefficient (0, 0) is sum / 256. With samples averaging about 0.5 that is roughly
  // 65536 * 0.5 / 256 = 128.
  for (auto& v : x) mean += v.real();
  EXPECT_NEAR(a[0].real(), mean / n, 1e-3);
  Transform2D(a.data(), tables, true);
  for (std::size_t i = 0; i < x.size(); ++i) {
    ASSERT_NEAR(a[i].real(), x[i].real(), 2e-5) << i;
    ASSERT_NEAR(a[i].imag(), 0, 2e-5) << i;
  }
}

// --- TFtImage ------------------------------------------------------------

TEST(BuildTransform, SizesAndOffsets) {
  // n is the smallest power of two that holds the longer side, and the picture sits centred in the
  // square with the offset rounded down. For 129 x 3 that is n = 256, ox = 127 / 2 = 63 and oy =
  // 253 / 2 = 126. An empty picture gives size 0 and no channels.
  struct Case {
    int w, h, n, ox, oy;
  } cases[] = {{100, 60, 128, 14, 34}, {128, 128, 128, 0, 0}, {129, 3, 256, 63, 126},
               {1, 1, 1, 0, 0},        {2, 1, 2, 0, 0},       {0, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(FftSize(c.w, c.h), c.n) << c.w << "x" << c.h;
    TFtImage ft;
    ft.BuildTransform(Solid(c.w, c.h, RGB(10, 20, 30)), TFtImage::ftColor);
    EXPECT_EQ(ft.N(), c.n);
    EXPECT_EQ(ft.OffsetX(), c.ox);
    EXPECT_EQ(ft.OffsetY(), c.oy);
    EXPECT_EQ(ft.Channels(), c.n ? 3 : 0);
    EXPECT_EQ(ft.PictureWidth(), c.w);
  }
}

TEST(SpectrumPicture, UniformImagePeaksAtTheCentre) {
  for (int mode : {TFtImage::ftGray, TFtImage::ftColor}) {
    TFtImage ft;
    // 128 x 128 fills the transform square exactly. With padding, the border between picture and
    // zeros would add other frequencies and the off-centre checks below would no longer hold.
    ft.BuildTransform(Solid(128, 128, RGB(200, 100, 50)), mode);
    TBitmap s;
    ft.SpectrumPicture(s);
    ASSERT_EQ(s.Width(), 128);
    ASSERT_EQ(s.Height(), 128);
    // The spectrum is drawn with the zero frequency at (N/2, N/2), here (64, 64), not in the
    // corner where Transform2D leaves it.
    EXPECT_EQ(s.Pixel(64, 64), kWhite) << "zero frequency, brightest in every channel";
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x)
        if (x != 64 || y != 64) {
          ASSERT_LT(GetRValue(s.Pixel(x, y)), 255) << x << "," << y;
        }
  }
  // Colour mode keeps the channels apart: a pure red picture has a green and
  // blue spectrum of zeros (all black), red peaking in the centre.
  TFtImage red;
  red.BuildTransform(Solid(64, 64, RGB(255, 0, 0)), TFtImage::ftColor);
  TBitmap s;
  red.SpectrumPicture(s);
  EXPECT_EQ(s.Pixel(32, 32), RGB(255, 0, 0));
  EXPECT_EQ(GetGValue(s.Pixel(5, 9)), 0);
}

TEST(InverseToPicture, RecoversThePictureUpToTheRescaling) {
  // Padding keeps the smallest value 0; each channel's largest becomes 255.
  TBitmap src = RandomPixels(100, 60, 3);
  // A white pixel gives each colour channel a largest value of 255, so in colour mode the
  // rescaling factor is 1 and the result can be compared with the source directly.
  src.SetPixel(0, 0, kWhite);
  for (int mode : {TFtImage::ftColor, TFtImage::ftGray}) {
    TFtImage ft;
    ft.BuildTransform(src, mode);
    TBitmap back;
    ft.InverseToPicture(back);
    ASSERT_EQ(back.Width(), 100);
    ASSERT_EQ(back.Height(), 60);
    ASSERT_EQ(back.PixelFormat(), TPixelFormat::pf24bit);
    // In grey mode the stretch depends on the largest luminance in the picture, so it is measured
    // here and used to scale the expected values further down.
    int largestLum = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 100; ++x) {
        const TColor c = src.Pixel(x, y);
        largestLum = std::max(largestLum, Luminance(GetRValue(c), GetGValue(c), GetBValue(c)));
      }
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 100; ++x) {
        const TColor c = src.Pixel(x, y), r = back.Pixel(x, y);
        if (mode == TFtImage::ftColor) {
          ASSERT_NEAR(GetRValue(r), GetRValue(c), 1) << x << "," << y;
          ASSERT_NEAR(GetGValue(r), GetGValue(c), 1) << x << "," << y;
          ASSERT_NEAR(GetBValue(r), GetBValue(c), 1) << x << "," << y;
        } else {
          const double lum = Luminance(GetRValue(c), GetGValue(c), GetBValue(c)) * 255.0 / largestLum;
          // The tolerance of one level absorbs float error and rounding on the way through the
          // transform. The three channels of a grey result must still be exactly equal to one
          // another.
          ASSERT_NEAR(GetRValue(r), lum, 1) << x << "," << y;
          ASSERT_EQ(GetRValue(r), GetGValue(r));
          ASSERT_EQ(GetRValue(r), GetBValue(r));
        }
      }
  }
}

TEST(InverseToPicture, StretchesEachChannelToItsLargestValue) {
  // No rectangle cleared still rescales: 100 becomes 255 and 50 half that.
  TBitmap src = Solid(20, 10, RGB(100, 40, 0));
  // One darker pixel shows that the stretch is linear and keeps proportions: 50 * 255 / 100 =
  // 127.5, so 127 or 128 is accepted below.
  src.SetPixel(3, 3, RGB(50, 20, 0));
  TFtImage ft;
  ft.BuildTransform(src, TFtImage::ftColor);
  TBitmap back;
  ft.InverseToPicture(back);
  EXPECT_NEAR(GetRValue(back.Pixel(0, 0)), 255, 1);
  EXPECT_NEAR(GetRValue(back.Pixel(3, 3)), 127, 1);
  // Green peaks at 40 and still reaches 255, because the channels are stretched separately and not
  // by a common factor. Blue has a largest value of 0 and must stay 0 instead of being divided by
  // it.
  EXPECT_NEAR(GetGValue(back.Pixel(0, 0)), 255, 1);
  EXPECT_EQ(GetBValue(back.Pixel(0, 0)), 0);
}

TEST(InverseToPicture, FlatSquaresAndOnePixelPictures) {
  // All values equal: they are all the largest, so 255 (0 when black). A 1 x 1
  // picture is the transform of size 1, its own coefficient.
  struct Case {
    int w, h;
    TColor c;
    int mode;
    TColor expected;
  } cases[] = {
      {1, 1, RGB(10, 20, 30), TFtImage::ftColor, kWhite},
      {1, 1, RGB(10, 20, 30), TFtImage::ftGray, kWhite},
      {1, 1, kBlack, TFtImage::ftGray, kBlack},
      {1, 1, RGB(0, 7, 0), TFtImage::ftColor, RGB(0, 255, 0)},
      {128, 128, RGB(90, 90, 90), TFtImage::ftGray, kWhite},
      {64, 64, RGB(3, 0, 200), TFtImage::ftColor, RGB(255, 0, 255)},
  };
  for (const Case& c : cases) {
    TFtImage ft;
    ft.BuildTransform(Solid(c.w, c.h, c.c), c.mode);
    TBitmap s, back;
    ft.SpectrumPicture(s);
    // The spectrum has the size of the transform square, while the inverse picture has the size of
    // the source. For the cases here the two agree, down to 1 x 1.
    EXPECT_EQ(s.Width(), ft.N());
    ft.InverseToPicture(back);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) ASSERT_EQ(back.Pixel(x, y), c.expected) << c.w << " " << x << "," << y;
  }
  // Empty pictures give empty results.
  TFtImage empty;
  empty.BuildTransform(TBitmap(), TFtImage::ftGray);
  TBitmap s, back;
  empty.SpectrumPicture(s);
  empty.InverseToPicture(back);
  // With no coefficients stored, clearing a rectangle must be a harmless no-op and must not index
  // into empty storage.
  empty.ClearCoefficients(0, 0, 5, 5);
  EXPECT_TRUE(s.Empty());
  EXPECT_TRUE(back.Empty());
}

TEST(ClearCoefficients, ClearsTheInclusiveRectangleCutToTheSquare) {
  TFtImage ft;
  ft.BuildTransform(RandomPixels(16, 16, 4), TFtImage::ftColor);
  // The copy has to own its coefficients. If it shared them with ft, clearing ft would change the
  // baseline as well and the comparison below would prove nothing.
  const TFtImage before = ft;
  ft.ClearCoefficients(14, 3, 40, 5);  // columns 14, 15; rows 3, 4, 5
  ft.ClearCoefficients(7, 7, 6, 9);    // x1 > x2: nothing
  // This rectangle ends at column -1, left of the square. Clamping both ends to 0 instead of
  // cutting the range would wrongly wipe column 0.
  ft.ClearCoefficients(-100, -100, -1, 40);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool cleared = x >= 14 && y >= 3 && y <= 5;
        // Coefficients are stored row by row in the same coordinates that ClearCoefficients takes,
        // so (x, y) is at y * 16 + x for this 16 x 16 square.
        const auto v = ft.Coefficients(c)[static_cast<std::size_t>(y * 16 + x)];
        if (cleared)
          ASSERT_EQ(v, std::complex<float>{}) << x << "," << y;
        else
          ASSERT_EQ(v, before.Coefficients(c)[static_cast<std::size_t>(y * 16 + x)]) << x << "," << y;
      }
}

TEST(ClearCoefficients, ClearingTheCentreKeepsMainlyTheEdges) {
  // Left half dark, right half bright. Without the low frequencies the flat
  // areas fall to about the same level and the step stands out.
  TBitmap src = Solid(64, 64, RGB(40, 40, 40));
  // The right and bottom ends are exclusive, so the bright half covers columns 32 to 63 and the
  // step lies between columns 31 and 32.
  src.FillRect(32, 0, 64, 64, RGB(220, 220, 220));
  TFtImage ft;
  ft.BuildTransform(src, TFtImage::ftGray);
  // The centre of a 64-wide square is 32, so 29 to 35 inclusive removes a 7 x 7 block of the
  // lowest frequencies, the mean among them.
  ft.ClearCoefficients(29, 29, 35, 35);
  TBitmap back;
  ft.InverseToPicture(back);
  const int flatLeft = GetRValue(back.Pixel(16, 32)), flatRight = GetRValue(back.Pixel(48, 32));
  // The brighter of the two pixels beside the step is taken, so the test does not depend on which
  // side of it comes out stronger.
  const int edge = std::max(GetRValue(back.Pixel(31, 32)), GetRValue(back.Pixel(32, 32)));
  EXPECT_GT(edge, flatLeft + 60);
  EXPECT_GT(edge, flatRight + 60);
}

// --- The FFT page --------------------------------------------------------

TEST(MakeFftThumbnail, LongerSideIs128AndColoursAreAveraged) {
  // The shorter side is scaled by the same factor and truncated, but kept at 1 or more: 50 x 30
  // gives 30 * 128 / 50 = 76.8, so 76, and 1000 x 1 gives 0.128, raised to 1. Small pictures are
  // enlarged.
  struct Case {
    int w, h, tw, th;
  } cases[] = {
      {1000, 500, 128, 64}, {500, 1000, 64, 128}, {50, 30, 128, 76}, {1000, 1, 128, 1}, {128, 128, 128, 128}};
  for (const Case& c : cases) {
    TBitmap t;
    MakeFftThumbnail(Solid(c.w, c.h, RGB(1, 2, 3)), t);
    EXPECT_EQ(t.Width(), c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(t.Height(), c.th) << c.w << "x" << c.h;
    EXPECT_EQ(t.Pixel(t.Width() - 1, t.Height() - 1), RGB(1, 2, 3));
  }
  // A one-pixel checkerboard halved averages to the middle grey.
  TBitmap checker(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) checker.SetPixel(x, y, (x + y) % 2 ? kWhite : kBlack);
  TBitmap t;
  MakeFftThumbnail(checker, t);
  // Each target pixel covers two black and two white source pixels, an average of 127.5 that
  // rounds up to 128. Picking a single sample would give pure black or white.
  EXPECT_EQ(t.Pixel(17, 90), RGB(128, 128, 128));
}

TEST(FftPreview, ClearsOnlyTheCurrentRectangleOnACopy) {
  TBitmap thumb;
  MakeFftThumbnail(RandomPixels(200, 120, 5), thumb);
  TFtImage ft;
  ft.BuildTransform(thumb, TFtImage::ftGray);
  const TFtImage original = ft;
  const TFftRect first{0, 0, 63, 63}, second{70, 70, 80, 80};
  TBitmap spectrum, result, spectrum2, result2;
  FftPreview(ft, &first, spectrum, result);
  // The same transform is previewed again with another rectangle. Had the first call cleared ft
  // itself, this result would lack the first rectangle's frequencies too and would differ from the
  // expected picture below.
  FftPreview(ft, &second, spectrum2, result2);
  EXPECT_EQ(ft.Coefficients(0), original.Coefficients(0)) << "the thumbnail's transform is untouched";
  // The second preview matches a fresh copy cleared with the second rectangle only.
  TFtImage only = original;
  only.ClearCoefficients(70, 70, 80, 80);
  TBitmap expected;
  only.InverseToPicture(expected);
  EXPECT_EQ(result2, expected);
  EXPECT_EQ(spectrum2.Width(), 128);
  EXPECT_EQ(result.Width(), 128);
  EXPECT_EQ(result.Height(), 76);
  TBitmap plain, plainSpectrum;
  // A null rectangle means nothing is cleared, so the result is the plain inverse of the
  // transform.
  FftPreview(ft, nullptr, plainSpectrum, plain);
  original.InverseToPicture(expected);
  EXPECT_EQ(plain, expected);
}

TEST(FftApply, ScalesTheThumbnailSelectionToTheImageTransform) {
  // 300 x 200: N = 512; its thumbnail 128 x 85 has N = 128: factor 4.
  const TBitmap src = RandomPixels(300, 200, 6);
  const TFftRect sel{60, 61, 70, 67};
  TBitmap applied = src;
  // The 128 is the size of the transform the selection was made on. Both corners are multiplied by
  // 512 / 128 = 4, which turns (60, 61, 70, 67) into (240, 244, 280, 268), the rectangle cleared
  // by hand below.
  FftApply(applied, false, &sel, 128);
  TFtImage ft;
  ft.BuildTransform(src, TFtImage::ftColor);
  ASSERT_EQ(ft.N(), 512);
  ft.ClearCoefficients(240, 244, 280, 268);
  TBitmap expected;
  ft.InverseToPicture(expected);
  EXPECT_EQ(applied, expected);

  // Through the processing component: grey, one undo image, 1-bit untouched.
  TImageDocument doc(src);
  TImageProc proc;
  proc.SetAttachedView(&doc);
  std::vector<int> seen;
  proc.OnProgress = [&](void*, int p) { seen.push_back(p); };
  proc.FftImage(true);
  // The component reports progress twice, once half way and once at the end, and not per row as
  // the convolution filters do.
  EXPECT_EQ(seen, (std::vector<int>{50, 100}));
  EXPECT_EQ(proc.UndoImage(), src);
  EXPECT_EQ(doc.Image().Width(), 300);
  EXPECT_EQ(GetRValue(doc.Image().Pixel(7, 7)), GetBValue(doc.Image().Pixel(7, 7)));
  TBitmap mono(8, 8, TPixelFormat::pf1bit);
  TImageDocument monoDoc(mono);
  proc.SetAttachedView(&monoDoc);
  proc.FftImage(false);
  EXPECT_EQ(monoDoc.Image(), mono);
}

}  // namespace
}  // namespace snapvane
