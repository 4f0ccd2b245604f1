// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG files of independent encoders (cjpeg, ImageMagick, Pillow) decode to
// the pixels ImageMagick decodes, within the DCT's rounding.
#include <gtest/gtest.h>

#include "formats/jpeg.h"
#include "jpegpng_testutil.h"

namespace snapvane {
namespace {

struct TInteropCase {
  const char* name;
  TJPEGColorSpace colorSpace;
  bool progressive;
  int tolerance;  // largest channel difference to ImageMagick's decode
};

class JPEGInterop : public ::testing::TestWithParam<TInteropCase> {};

TEST_P(JPEGInterop, DecodesLikeImageMagick) {
  const TInteropCase& c = GetParam();
  const std::string base(c.name);
  TMemoryStream s(test::FixtureBytes("jpeg", base + ".jpg"));
  const test::TReference ref = test::LoadReference("jpeg", base + ".ref");
  TBitmap image;
  TIOParams p;
  TProgressRec rec;
  ReadJPEGStream(s, image, p, false, rec);
  ASSERT_FALSE(rec.IsAborting()) << rec.AbortReason();
  EXPECT_EQ(p.JPEG_ColorSpace, c.colorSpace);
  EXPECT_EQ(p.JPEG_Progressive, c.progressive);
  ASSERT_EQ(image.Width(), ref.Width);
  ASSERT_EQ(image.Height(), ref.Height);
  int worst = 0;
  for (int y = 0; y < ref.Height; ++y)
    for (int x = 0; x < ref.Width; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        const int ours = image.ScanLine(y)[3 * x + 2 - ch];  // blue, green, red
        worst = std::max(worst, std::abs(ours - (ref.At(x, y, ch) + 128) / 257));
      }
  EXPECT_LE(worst, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, JPEGInterop,
    ::testing::Values(
        TInteropCase{"cjpeg_q90", jcYCbCr, false, 1}, TInteropCase{"cjpeg_progressive", jcYCbCr, true, 1},
        TInteropCase{"cjpeg_gray", jcGrayScale, false, 1}, TInteropCase{"cjpeg_rgb", jcRGB, false, 1},
        TInteropCase{"im_comment", jcYCbCr, false, 1}, TInteropCase{"im_dpcm", jcYCbCr, false, 1},
        TInteropCase{"im_ycck", jcYCbCrK, false, 2}, TInteropCase{"pil_444", jcYCbCr, false, 1},
        TInteropCase{"pil_420", jcYCbCr, false, 1}, TInteropCase{"pil_gray", jcGrayScale, false, 1},
        TInteropCase{"pil_cmyk", jcCMYK, false, 2}, TInteropCase{"pil_exif_comment", jcYCbCr, false, 1}),
    [](const ::testing::TestParamInfo<TInteropCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace snapvane
