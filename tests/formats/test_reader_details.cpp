// SPDX-License-Identifier: GPL-3.0-or-later
// Reader details that fixtures with convenient values hide: 16-bit PGM and
// PPM samples whose two bytes differ (so their order matters), made by
// netpbm's own converters; WhiteIsZero grey TIFF pages of 8 and 4 bits made
// by libtiff (through netpbm's pnmtotiff).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "formats/pxm.h"
#include "formats/tiff.h"
#include "formats/tifflzw.h"
#include "ppm_reference.h"

namespace snapvane {
namespace {

// Samples around the steps of Trunc(v / 65535 * 255) (257 a step), with
// high and low bytes that differ.
const int kSamples[] = {0x0000, 0x00FF, 0x0100, 0x0101, 0x12AB, 0x7F7E,
                        0x8081, 0xAB12, 0xFEFE, 0xFEFF, 0xFF00, 0xFFFF};
constexpr int kCount = static_cast<int>(sizeof kSamples / sizeof kSamples[0]);

int Expected(int v) { return static_cast<int>(static_cast<long long>(v) * 255 / 65535); }

TEST(PXM16, SamplesOfTwoBytesReadMostSignificantFirstAndScaled) {
  const test::TScratchFolder scratch;
  struct Case {
    const char* magic;  // the plain form written here
    const char* tool;   // netpbm's converter to the binary form
    int samples;
  };
  const Case cases[] = {{"P2", "pgmtopgm", 1}, {"P3", "ppmtoppm", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    // Width kCount: pixel x holds sample x (grey) or samples x, x+1, x+2.
    std::string plain = std::string(c.magic) + "\n" + std::to_string(kCount) + " 1\n65535\n";
    for (int x = 0; x < kCount; ++x)
      for (int k = 0; k < c.samples; ++k) plain += std::to_string(kSamples[(x + k) % kCount]) + " ";
    const std::string in = scratch.path + "/plain.pnm", out = scratch.path + "/raw.pnm";
    std::ofstream(in) << plain << "\n";
    ASSERT_EQ(std::system((std::string(c.tool) + " < " + in + " > " + out).c_str()), 0);
    const auto raw = test::ReadBytes(out);
    ASSERT_EQ(raw[1], c.samples == 1 ? '5' : '6') << "netpbm did not write the binary form";
    TMemoryStream s(raw);
    TBitmap got;
    TIOParams params;
    TProgressRec progress;
    ReadPXMStream(s, got, params, false, progress);
    ASSERT_FALSE(progress.IsAborting()) << progress.AbortReason();
    ASSERT_EQ(got.Width(), kCount);
    for (int x = 0; x < kCount; ++x) {
      const TColor p = got.Pixel(x, 0);
      const int r = Expected(kSamples[x % kCount]);
      const int g = Expected(kSamples[(x + (c.samples == 3 ? 1 : 0)) % kCount]);
      const int b = Expected(kSamples[(x + (c.samples == 3 ? 2 : 0)) % kCount]);
      EXPECT_EQ(GetRValue(p), r) << "pixel " << x;
      EXPECT_EQ(GetGValue(p), g) << "pixel " << x;
      EXPECT_EQ(GetBValue(p), b) << "pixel " << x;
    }
  }
}

TEST(TIFFGrey, WhiteIsZeroPagesOfEightAndFourBitsFromLibtiff) {
  RegisterTIFFLZWCodec();
  const test::TScratchFolder scratch;
  struct Case {
    int maxval;  // 255: 8-bit samples, 15: 4-bit samples
    const char* compression;
  };
  const Case cases[] = {{255, "-none"}, {255, "-lzw"}, {255, "-packbits"},
                        {15, "-none"},  {15, "-lzw"},  {15, "-packbits"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.maxval) + " " + c.compression);
    // Grey levels 0 .. maxval along the rows, odd widths.
    const int w = c.maxval == 255 ? 37 : 17, h = c.maxval == 255 ? 7 : 3;
    std::vector<int> level(static_cast<std::size_t>(w * h));
    for (std::size_t i = 0; i < level.size(); ++i) level[i] = static_cast<int>(i * 7 % (c.maxval + 1));
    std::string pgm =
        "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n" + std::to_string(c.maxval) + "\n";
    for (const int v : level) pgm += static_cast<char>(v);
    const std::string in = scratch.path + "/grey.pgm", out = scratch.path + "/grey.tif";
    std::ofstream(in, std::ios::binary) << pgm;
    ASSERT_EQ(std::system(("pnmtotiff -miniswhite " + std::string(c.compression) + " " + in + " > " + out +
                           " 2>/dev/null")
                              .c_str()),
              0);
    TMemoryStream s(test::ReadBytes(out));
    TBitmap got;
    TIOParams params;
    TProgressRec progress;
    ReadTIFFStream(s, got, params, false, progress);
    ASSERT_FALSE(progress.IsAborting()) << progress.AbortReason();
    ASSERT_EQ(params.TIFF_PhotometInterpret, tpWhiteIsZero) << "pnmtotiff did not write WhiteIsZero";
    ASSERT_EQ(params.BitsPerSample, c.maxval == 255 ? 8 : 4);
    ASSERT_EQ(got.Width(), w);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The file holds maxval - level; the page reads as 255 - sample,
        // 4-bit samples taken times 16 first.
        const int v = level[static_cast<std::size_t>(y * w + x)];
        const int want = c.maxval == 255 ? v : 255 - 16 * (15 - v);
        const TColor p = got.Pixel(x, y);
        ASSERT_EQ(GetRValue(p), want) << "pixel " << x << "," << y << " level " << v;
        ASSERT_EQ(GetGValue(p), want);
        ASSERT_EQ(GetBValue(p), want);
      }
  }
}

}  // namespace
}  // namespace snapvane
