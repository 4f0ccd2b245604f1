// SPDX-License-Identifier: GPL-3.0-or-later
// Right and bottom edges, where pixels of the next row or past the end are
// one index away: the filter resampling against a plain computation of
// its definition (contributions mirrored at the edges, two passes,
// clamped, rounded half to even), and a crop through a polygon that
// reaches past the right edge of an image that has shrunk since the
// selection was made.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <random>
#include <vector>

#include "imaging/geometry.h"
#include "imaging/resample.h"
#include "imaging/selection.h"

namespace snapvane {
namespace {

// The filter kernels as the definition writes them.
double Kernel(int filter, double x) {
  const double t = std::fabs(x);
  auto sinc = [](double u) { return u == 0 ? 1.0 : std::sin(M_PI * u) / (M_PI * u); };
  switch (filter) {
    case 1:
      return t < 1 ? 1 - t : 0;
    case 2:
      return t < 1 ? (2 * t - 3) * t * t + 1 : 0;
    case 3:
      return t < 0.5 ? 0.75 - t * t : t < 1.5 ? 0.5 * (t - 1.5) * (t - 1.5) : 0;
    case 4:
      return t < 1 ? t * t * t / 2 - t * t + 2.0 / 3 : t < 2 ? (2 - t) * (2 - t) * (2 - t) / 6 : 0;
    case 5:
      return t < 3 ? sinc(t) * sinc(t / 3) : 0;
    case 6:
      return t < 1   ? (7 * t * t * t - 12 * t * t + 16.0 / 3) / 6
             : t < 2 ? (-7.0 / 3 * t * t * t + 12 * t * t - 20 * t + 32.0 / 3) / 6
                     : 0;
  }
  return 0;
}
const double kReach[] = {0, 1.0, 1.0, 1.5, 2.0, 3.0, 2.0};

struct TWeight {
  int index;
  double w;
};

std::vector<std::vector<TWeight>> Weights(int src, int dst, int filter) {
  std::vector<std::vector<TWeight>> lists(static_cast<std::size_t>(dst));
  const double scale = static_cast<double>(dst) / src;
  for (int i = 0; i < dst; ++i) {
    const double centre = i / scale;
    const double r = scale >= 1 ? kReach[filter] : kReach[filter] / scale;
    for (int j = static_cast<int>(std::floor(centre - r)); j <= static_cast<int>(std::ceil(centre + r));
         ++j) {
      const double w = scale >= 1 ? Kernel(filter, centre - j) : Kernel(filter, (centre - j) * scale) * scale;
      if (w == 0) continue;
      // Mirrored at the left edge, then at the right; a source narrower
      // than the reach may still fall outside: the nearest edge pixel.
      int k = j < 0 ? -j : j;
      if (k >= src) k = 2 * src - 1 - k;
      k = std::clamp(k, 0, src - 1);
      lists[static_cast<std::size_t>(i)].push_back({k, w});
    }
  }
  return lists;
}

std::uint8_t Level(double sum) {
  if (sum > 255) return 255;
  if (sum < 0) return 0;
  return static_cast<std::uint8_t>(std::nearbyint(sum));  // halves to even
}

// BGR bytes of a w x h picture, row after row.
using TPlane = std::vector<std::uint8_t>;

TPlane Reference(const TPlane& src, int sw, int sh, int dw, int dh, int filter) {
  const auto cols = Weights(sw, dw, filter), rows = Weights(sh, dh, filter);
  TPlane mid(static_cast<std::size_t>(dw) * sh * 3), out(static_cast<std::size_t>(dw) * dh * 3);
  for (int y = 0; y < sh; ++y)
    for (int i = 0; i < dw; ++i)
      for (int ch = 0; ch < 3; ++ch) {
        double sum = 0;
        for (const TWeight& t : cols[static_cast<std::size_t>(i)])
          sum += t.w * src[(static_cast<std::size_t>(y) * sw + t.index) * 3 + ch];
        mid[(static_cast<std::size_t>(y) * dw + i) * 3 + ch] = Level(sum);
      }
  for (int i = 0; i < dw; ++i)
    for (int j = 0; j < dh; ++j)
      for (int ch = 0; ch < 3; ++ch) {
        double sum = 0;
        for (const TWeight& t : rows[static_cast<std::size_t>(j)])
          sum += t.w * mid[(static_cast<std::size_t>(t.index) * dw + i) * 3 + ch];
        out[(static_cast<std::size_t>(j) * dw + i) * 3 + ch] = Level(sum);
      }
  return out;
}

TEST(ResampleEdges, EveryFilterMatchesItsDefinitionUpToTheLastColumnAndRow) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  struct Size {
    int sw, sh, dw, dh;
  };
  // Enlarging, reducing and both at once; odd sizes so rows are padded.
  const Size sizes[] = {{7, 5, 11, 9}, {13, 11, 5, 3}, {9, 4, 4, 13}, {2, 3, 7, 2}};
  std::mt19937 rng(23);
  for (const Size& s : sizes) {
    TPlane src(static_cast<std::size_t>(s.sw) * s.sh * 3);
    for (auto& v : src) v = static_cast<std::uint8_t>(rng() % 256);
    TBitmap image(s.sw, s.sh);
    for (int y = 0; y < s.sh; ++y)
      for (int x = 0; x < s.sw; ++x) {
        const std::uint8_t* p = &src[(static_cast<std::size_t>(y) * s.sw + x) * 3];
        image.SetPixel(x, y, RGB(p[2], p[1], p[0]));
      }
    for (int filter = 1; filter <= 6; ++filter) {
      SCOPED_TRACE(std::to_string(s.sw) + "x" + std::to_string(s.sh) + " to " + std::to_string(s.dw) + "x" +
                   std::to_string(s.dh) + ", filter " + std::to_string(filter));
      TBitmap got = image;
      ASSERT_TRUE(ResampleBitmap(got, s.dw, s.dh, filter, {}, 1));
      ASSERT_EQ(got.Width(), s.dw);
      ASSERT_EQ(got.Height(), s.dh);
      const TPlane want = Reference(src, s.sw, s.sh, s.dw, s.dh, filter);
      for (int y = 0; y < s.dh; ++y)
        for (int x = 0; x < s.dw; ++x) {
          const TColor c = got.Pixel(x, y);
          const std::uint8_t* w = &want[(static_cast<std::size_t>(y) * s.dw + x) * 3];
          // One level for sums that land within rounding of a half.
          ASSERT_NEAR(GetBValue(c), w[0], 1) << "pixel " << x << "," << y;
          ASSERT_NEAR(GetGValue(c), w[1], 1) << "pixel " << x << "," << y;
          ASSERT_NEAR(GetRValue(c), w[2], 1) << "pixel " << x << "," << y;
        }
    }
  }
}

TEST(CropEdges, APolygonPastTheRightEdgeOfAShrunkImageCropsToWhiteThere) {
  // The selection was made on a picture 20 wide; the picture is now 10
  // wide. Every row has its own colour, so a span that ran on into the
  // next row shows.
  for (const TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf1bit}) {
    SCOPED_TRACE(format == TPixelFormat::pf24bit ? "24-bit" : "1-bit");
    TBitmap image(10, 6, format);
    auto colour = [&](int y) {
      return format == TPixelFormat::pf24bit ? RGB(20 * y + 10, 200 - 20 * y, 7 * y) : kBlack;
    };
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10; ++x) image.SetPixel(x, y, colour(y));
    TSelection sel;
    for (const TPoint p : {TPoint{4, 1}, TPoint{17, 1}, TPoint{19, 3}, TPoint{17, 5}, TPoint{4, 5}})
      sel.AddPoint(p);
    sel.SetMade(true);
    TBitmap out;
    CropToSelection(image, sel, out);
    ASSERT_EQ(out.Width(), 15);
    ASSERT_EQ(out.Height(), 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 15; ++x) {
        const int ix = x + 4, iy = y + 1;
        if (ix >= 10) {
          EXPECT_EQ(out.Pixel(x, y), kWhite) << "column " << ix << " lies outside the image; row " << iy;
        } else if (x > 0 && x < 9) {  // well inside the polygon
          EXPECT_EQ(out.Pixel(x, y), colour(iy)) << "pixel " << ix << "," << iy;
        }
      }
  }
}

}  // namespace
}  // namespace snapvane
