// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "imaging/boxquant.h"
#include "imaging/colorhash.h"
#include "imaging/neuquant.h"
#include "imaging/quantizer.h"

namespace snapvane {
namespace {

// Smooth gradients with some noise: many colours, like a photograph.
TBitmap PhotoLike(int w, int h) {
  TBitmap b(w, h);
  std::uint32_t s = 7;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      s = s * 1664525u + 1013904223u;
      const int n = static_cast<int>(s >> 28) - 8;
      b.SetPixel(x, y,
                 RGB(std::clamp(x * 255 / w + n, 0, 255), std::clamp(y * 255 / h - n, 0, 255),
                     std::clamp((x + y) * 127 / (w + h) + 64 + n, 0, 255)));
    }
  return b;
}

int Distance(const TRGB24& p, int b, int g, int r) {
  return std::abs(p.b - b) + std::abs(p.g - g) + std::abs(p.r - r);
}

TEST(NeuQuantSampleFactor, AutomaticAndQualityRules) {
  struct Case {
    int w, h, quality, factor;
  } cases[] = {
      {1024, 768, -1, 30},  {200, 200, -1, 5},  {44, 45, -1, 1},                        // 1980 pixels
      {50, 40, -1, 2},                                                                  // 2000: Round(2) = 2
      {100, 100, -1, 3},                                                                // 8000: Round(2.527)
      {1920, 1080, -1, 30}, {640, 480, 100, 1}, {640, 480, 0, 30}, {640, 480, 50, 15},  // Trunc(14.5) + 1
      {640, 480, 75, 8},                                                                // Trunc(7.25) + 1
  };
  for (const Case& c : cases)
    EXPECT_EQ(NeuQuantSampleFactor(c.w, c.h, c.quality), c.factor) << c.w << "x" << c.h << " q" << c.quality;
}

TEST(NeuQuantPixelStep, FirstPrimeNotDividingTheByteLength) {
  EXPECT_EQ(NeuQuantPixelStep(640, 480), 499);
  EXPECT_EQ(NeuQuantPixelStep(499, 1), 491);          // 1497 = 3 * 499
  EXPECT_EQ(NeuQuantPixelStep(499, 491), 487);        // divisible by 499 and 491
  EXPECT_EQ(NeuQuantPixelStep(499 * 491, 487), 503);  // divisible by all three
}

TEST(NeuQuant, SamplesEveryPixelOfSmallImages) {
  const TBitmap small = PhotoLike(40, 40);  // 1600 pixels, factor 1
  TNeuQuant nq(256, NeuQuantSampleFactor(40, 40, -1));
  nq.Run(small);
  EXPECT_EQ(nq.SampleFactor(), 1);
  EXPECT_EQ(nq.SamplesTaken(), 1600);
  TNeuQuant nq5(256, NeuQuantSampleFactor(200, 200, -1));
  nq5.Run(PhotoLike(200, 200));
  EXPECT_EQ(nq5.SamplesTaken(), 8000);
}

TEST(NeuQuant, FourAtATimeContestLearnsExactlyLikeThePlainLoop) {
  struct Case {
    int w, h, n;
  } cases[] = {{120, 90, 256}, {61, 37, 128}, {200, 150, 131}, {10, 10, 255}};
  for (const Case& c : cases) {
    const TBitmap img = PhotoLike(c.w, c.h);
    TNeuQuant fast(c.n, 1), plain(c.n, 1);
    plain.SetReferenceContest(true);
    fast.Run(img);
    plain.Run(img);
    for (int i = 0; i < c.n; ++i) {
      const TRGB24 a = fast.Palette()[static_cast<std::size_t>(i)],
                   b = plain.Palette()[static_cast<std::size_t>(i)];
      ASSERT_TRUE(a.b == b.b && a.g == b.g && a.r == b.r)
          << c.w << "x" << c.h << " n=" << c.n << " entry " << i;
    }
  }
}

TEST(NeuQuant, OneSampleMovesWinnerAndNeighboursByTheirRadiusPower) {
  // One pixel (160, 160, 160): x16 = 2560, exactly neuron 80 of 128 (i * 32).
  // rad = 16; radpower[d] = 1024 * (256 - d^2); a neighbour moves by
  // radpower[d] * diff / 262144, cut towards zero.
  TBitmap b(1, 1);
  b.SetPixel(0, 0, RGB(160, 160, 160));
  TNeuQuant nq(128, 1);
  nq.Run(b);
  EXPECT_EQ(nq.SamplesTaken(), 1);
  struct Case {
    int neuron, value;
  } cases[] = {
      {80, 160},  // the winner, moved all the way
      {81, 160},  // 2592 - Trunc(261120 * 32 / 262144 = 31.9) = 2561
      {95, 186},  // 3040 - Trunc(31744 * 480 / 262144 = 58.1) = 2982
      {65, 133},  // 2080 + 58 (cut towards zero on the negative side) = 2138
      {96, 192},  // beyond the radius: untouched
      {64, 128},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nq.Palette()[static_cast<std::size_t>(c.neuron)].g, c.value) << c.neuron;
}

TEST(NeuQuant, UniformImageIsReproducedExactly) {
  // The first winner moves all the way (alpha 1024 / 1024) onto the colour.
  TBitmap b(30, 30);
  b.Fill(RGB(201, 99, 17));
  TRGB24 palette[256];
  const TQuantizer q(b, palette, 0, 256);
  ASSERT_EQ(q.Method(), 0);
  const TRGB24 got = palette[q.Lookup(b.ScanLine(3) + 9)];
  EXPECT_EQ(got.r, 201);
  EXPECT_EQ(got.g, 99);
  EXPECT_EQ(got.b, 17);
}

TEST(NeuQuant, UntrainedNetworkIsAGrayRamp) {
  // Neuron i starts at i * 4096 div n (x16): unbiased, i * 256 div n.
  TNeuQuant nq(128, 1);
  nq.Run(TBitmap());
  for (int i : {0, 1, 77, 127}) {
    const TRGB24 p = nq.Palette()[static_cast<std::size_t>(i)];
    EXPECT_EQ(p.g, i * 4096 / 128 / 16);
    EXPECT_EQ(p.r, p.g);
    EXPECT_EQ(p.b, p.g);
  }
}

TEST(NeuQuant, LookupFindsANearestNeuron) {
  const TBitmap img = PhotoLike(120, 90);
  TNeuQuant nq(256, 1);
  nq.Run(img);
  std::uint32_t s = 99;
  for (int k = 0; k < 3000; ++k) {
    s = s * 1664525u + 1013904223u;
    const int b = (s >> 8) & 255, g = (s >> 16) & 255, r = (s >> 24) & 255;
    int best = 1000;
    for (const TRGB24& p : nq.Palette()) best = std::min(best, Distance(p, b, g, r));
    const int got = nq.Lookup(b, g, r);
    ASSERT_EQ(Distance(nq.Palette()[static_cast<std::size_t>(got)], b, g, r), best)
        << b << "," << g << "," << r;
  }
}

TEST(Quantizer, CachedLookupAgreesWithTheSearch) {
  const TBitmap img = PhotoLike(160, 120);
  const TQuantizer q(img, nullptr, 0, 256);
  TNeuQuant nq(256, NeuQuantSampleFactor(160, 120, -1));
  nq.Run(img);
  ASSERT_EQ(nq.Palette().size(), q.Palette().size());
  for (std::size_t i = 0; i < nq.Palette().size(); ++i) ASSERT_EQ(nq.Palette()[i].g, q.Palette()[i].g);
  // Twice over the same colours so the second pass comes from the cache;
  // the colour walk forces collisions in the cache too.
  for (int pass = 0; pass < 2; ++pass)
    for (std::uint32_t key = 0; key < (1u << 24); key += 977u)
      ASSERT_EQ(q.LookupKey(key), nq.Lookup(key & 255, (key >> 8) & 255, key >> 16)) << key;
}

TEST(Quantizer, MethodDependsOnTheColourCountOnly) {
  const TBitmap img = PhotoLike(20, 20);
  EXPECT_EQ(TQuantizer(img, nullptr, 0, 128, -1, 1).Method(), 0);
  EXPECT_EQ(TQuantizer(img, nullptr, 0, 256, -1, 1).Method(), 0);
  EXPECT_EQ(TQuantizer(img, nullptr, 0, 127, -1, 0).Method(), 1);
  EXPECT_EQ(TQuantizer(img, nullptr, 0, 16, -1, 0).Method(), 1);
}

TEST(Quantizer, NeuralPaletteRepresentsAPhotoWell) {
  const TBitmap img = PhotoLike(200, 150);
  const TQuantizer q(img, nullptr, 0, 256);
  std::int64_t err = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) {
      const std::uint8_t* p = img.ScanLine(y) + 3 * x;
      err += Distance(q.Palette()[static_cast<std::size_t>(q.Lookup(p))], p[0], p[1], p[2]);
    }
  // Mean of |dr| + |dg| + |db| per pixel; the noise alone is about 4 per channel.
  EXPECT_LT(static_cast<double>(err) / (200 * 150), 18.0);
}

TEST(BoxQuant, WhiteImageIsOneBoxOf248) {
  TBitmap b(10, 10);
  b.Fill(kWhite);
  const TBoxQuant bq(b, 16);
  EXPECT_EQ(bq.BoxCount(), 1);
  EXPECT_EQ(bq.Palette()[0].r, 248);
  EXPECT_EQ(bq.Palette()[0].g, 248);
  EXPECT_EQ(bq.Palette()[0].b, 248);
  EXPECT_EQ(bq.Lookup(255, 255, 255), 0);
}

TEST(BoxQuant, RedAndBlueSplitOnRedFirst) {
  // Red and blue carry the same variance; the tie goes to red, so box 0
  // keeps the low-red half (the blue pixels) and box 1 takes the red ones.
  TBitmap b(8, 4);
  b.Fill(RGB(0, 0, 255));
  b.FillRect(0, 0, 8, 2, RGB(255, 0, 0));
  const TBoxQuant bq(b, 16);
  ASSERT_EQ(bq.BoxCount(), 2);
  EXPECT_DOUBLE_EQ(bq.Box(0).mean[2], 31.0);
  EXPECT_EQ(bq.Box(0).lo[0], 0);
  EXPECT_EQ(bq.Box(0).hi[0], 1);
  EXPECT_EQ(bq.Box(1).lo[0], 31);
  EXPECT_EQ(bq.Palette()[0].b, 248);
  EXPECT_EQ(bq.Palette()[0].r, 0);
  EXPECT_EQ(bq.Palette()[1].r, 248);
  EXPECT_EQ(bq.Palette()[1].b, 0);
  EXPECT_EQ(bq.Lookup(255, 0, 0), 0);  // (b, g, r): pure blue
  EXPECT_EQ(bq.Lookup(0, 0, 255), 1);
}

TEST(BoxQuant, CutFollowsTheRunningWeightedSum) {
  // Red cells 0, 0, 10, 20 (mean 7.5): the cut search runs e from 4 to 20.
  // Up to e = 9 the value is 2 / 2 * 7.5^2 = 56.25; at e = 10 the running
  // sum t is 10 / 4 = 2.5 and the value 3 / 1 * (7.5 - 2.5)^2 = 75, which
  // wins, so cells 0 and 10 stay together (mean 10 / 3, Round 3 -> 24).
  TBitmap b(4, 1);
  b.Fill(kBlack);
  b.SetPixel(2, 0, RGB(80, 0, 0));
  b.SetPixel(3, 0, RGB(160, 0, 0));
  const TBoxQuant two(b, 2);
  ASSERT_EQ(two.BoxCount(), 2);
  EXPECT_EQ(two.Box(0).count, 3);
  EXPECT_EQ(two.Box(0).lo[0], 0);
  EXPECT_EQ(two.Box(0).hi[0], 11);
  EXPECT_EQ(two.Box(1).lo[0], 20);
  EXPECT_EQ(two.Palette()[0].r, 24);
  EXPECT_EQ(two.Palette()[1].r, 160);
  // With room for more, the first box splits again, at its first value.
  const TBoxQuant three(b, 16);
  ASSERT_EQ(three.BoxCount(), 3);
  EXPECT_EQ(three.Palette()[0].r, 0);
  EXPECT_EQ(three.Palette()[1].r, 160);
  EXPECT_EQ(three.Palette()[2].r, 80);
}

TEST(BoxQuant, ScoreIsTheVarianceSumOverThePixelCount) {
  // Gray levels 0 and 16 (5-bit cells 0 and 2), 3 and 1 pixels: per channel
  // s2 = 4, mean 0.5, s2 - 0.25 * 4 = 3; three channels, over 4 pixels.
  TBitmap b(4, 1);
  b.Fill(kBlack);
  b.SetPixel(3, 0, RGB(16, 16, 16));
  const TBoxQuant one(b, 1);
  EXPECT_DOUBLE_EQ(one.Box(0).score, 9.0 / 4);
  EXPECT_DOUBLE_EQ(one.Box(0).mean[1], 0.5);
  EXPECT_EQ(one.Palette()[0].g, 0);  // Round(0.5) = 0, halves to even
}

TEST(BoxQuant, EveryPixelMapsToTheBoxHoldingItsCell) {
  const TBitmap img = PhotoLike(64, 48);
  for (int n : {2, 8, 16, 127}) {
    const TBoxQuant bq(img, n);
    ASSERT_LE(bq.BoxCount(), n);
    std::int64_t total = 0;
    for (int i = 0; i < bq.BoxCount(); ++i) total += bq.Box(i).count;
    EXPECT_EQ(total, 64 * 48) << "boxes partition the pixels";
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const std::uint8_t* p = img.ScanLine(y) + 3 * x;
        const TBoxQuant::TBox& box = bq.Box(bq.Lookup(p[0], p[1], p[2]));
        const int cell[3] = {p[2] >> 3, p[1] >> 3, p[0] >> 3};
        for (int c = 0; c < 3; ++c) {
          ASSERT_GE(cell[c], box.lo[c]);
          ASSERT_LT(cell[c], box.hi[c]);
        }
      }
  }
}

TEST(BoxQuant, MoreBoxesLowerTheError) {
  const TBitmap img = PhotoLike(96, 64);
  double last = 1e9;
  for (int n : {2, 4, 16, 64}) {
    const TQuantizer q(img, nullptr, 0, n);
    double err = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 96; ++x) {
        const std::uint8_t* p = img.ScanLine(y) + 3 * x;
        err += Distance(q.Palette()[static_cast<std::size_t>(q.Lookup(p))], p[0], p[1], p[2]);
      }
    EXPECT_LT(err, last) << n;
    last = err;
  }
}

TEST(Quantizer, FillsTheCallersPalette) {
  TBitmap b(4, 4);
  b.Fill(RGB(10, 20, 30));
  TRGB24 palette[16];
  std::fill(std::begin(palette), std::end(palette), TRGB24{1, 1, 1});
  const TQuantizer q(b, palette, 0, 16);
  EXPECT_EQ(palette[0].r, 8);   // cell 1
  EXPECT_EQ(palette[0].g, 16);  // cell 2
  EXPECT_EQ(palette[0].b, 24);  // cell 3
  EXPECT_EQ(palette[15].r, 0) << "entries beyond the boxes are set to black";
}

}  // namespace
}  // namespace snapvane
