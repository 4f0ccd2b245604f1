// SPDX-License-Identifier: GPL-3.0-or-later
// BMP reader against files made by ImageMagick and Pillow (and a few header
// forms derived from them, see tests/data/bmp/make_fixtures.sh), compared
// with ImageMagick's decodes; and against damaged input.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "bmpside_testutil.h"
#include "formats/bmp.h"
#include "formats/codecio.h"
#include "formats/limits.h"

namespace snapvane {
namespace {

using namespace test;

TReadResult ReadBytes(const std::vector<std::uint8_t>& bytes, std::int64_t sizeHint,
                      bool paramsOnly = false) {
  TMemoryStream s(bytes);
  return std::move(*RunRead([&](TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
    ReadBMPStream(s, bitmap, sizeHint, paramsOnly, progress, params);
  }));
}

TReadResult ReadFixture(const std::string& name) {
  const std::vector<std::uint8_t> bytes = LoadBytes(DataPath("bmp", name));
  EXPECT_FALSE(bytes.empty()) << name;
  return ReadBytes(bytes, static_cast<std::int64_t>(bytes.size()));
}

struct TFixtureCase {
  const char* Name;
  TBMPVersion Version;
  int BitsPerSample, SamplesPerPixel;
  TBMPCompression Compression;
  TPixelFormat Format;
};

class BMPFixture : public ::testing::TestWithParam<TFixtureCase> {};

TEST_P(BMPFixture, DecodesLikeImageMagick) {
  const TFixtureCase& c = GetParam();
  const TReadResult r = ReadFixture(std::string(c.Name) + ".bmp");
  ASSERT_FALSE(r.Aborted) << r.Reason;
  EXPECT_EQ(r.Params->BMP_Version, c.Version);
  EXPECT_EQ(r.Params->BitsPerSample, c.BitsPerSample);
  EXPECT_EQ(r.Params->SamplesPerPixel, c.SamplesPerPixel);
  EXPECT_EQ(r.Params->BMP_Compression, c.Compression);
  EXPECT_EQ(r.Bitmap.PixelFormat(), c.Format);
  EXPECT_EQ(r.Params->Width, r.Bitmap.Width());
  EXPECT_EQ(r.Params->Height, r.Bitmap.Height());
  const TRefImage ref = LoadRef(DataPath("bmp", std::string(c.Name) + ".ppm"));
  ASSERT_TRUE(ref.Valid());
  EXPECT_EQ(CountDifferences(r.Bitmap, ref, c.Name), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ToolFiles, BMPFixture,
    ::testing::Values(TFixtureCase{"v3_24", bmpWin3, 8, 3, bmpUncompressed, TPixelFormat::pf24bit},
                      TFixtureCase{"v4_24", bmpWin1, 8, 3, bmpUncompressed, TPixelFormat::pf24bit},
                      TFixtureCase{"v5_24", bmpWin1, 8, 3, bmpUncompressed, TPixelFormat::pf24bit},
                      TFixtureCase{"os2v1_24", bmpOS2v1, 8, 3, bmpUncompressed, TPixelFormat::pf24bit},
                      TFixtureCase{"os2v1_pal4", bmpOS2v1, 4, 1, bmpUncompressed, TPixelFormat::pf24bit},
                      TFixtureCase{"os2v2_8", bmpOS2v2, 8, 1, bmpUncompressed, TPixelFormat::pf24bit},
                      TFixtureCase{"pal1", bmpWin3, 1, 1, bmpUncompressed, TPixelFormat::pf1bit},
                      TFixtureCase{"pal1_white_black", bmpWin3, 1, 1, bmpUncompressed, TPixelFormat::pf1bit},
                      TFixtureCase{"pal4", bmpWin3, 4, 1, bmpUncompressed, TPixelFormat::pf24bit},
                      TFixtureCase{"pal8", bmpWin3, 8, 1, bmpUncompressed, TPixelFormat::pf24bit},
                      TFixtureCase{"rle8", bmpWin3, 8, 1, bmpRLE, TPixelFormat::pf24bit},
                      TFixtureCase{"rgb32", bmpWin3, 8, 3, bmpUncompressed, TPixelFormat::pf24bit},
                      TFixtureCase{"topdown_24", bmpWin3, 8, 3, bmpUncompressed, TPixelFormat::pf24bit}),
    [](const auto& info) { return std::string(info.param.Name); });

// 16-bit files decode through their bit-field masks; each field's bits go to
// the top of the byte, so we match ImageMagick's value in those top bits.
TEST(BMPRead, SixteenBitFilesDecodeThroughTheirMasks) {
  for (const char* name : {"rgb565", "rgb555"}) {
    const TReadResult r = ReadFixture(std::string(name) + ".bmp");
    ASSERT_FALSE(r.Aborted) << r.Reason;
    EXPECT_EQ(r.Params->BitsPerSample, 5);
    EXPECT_EQ(r.Params->SamplesPerPixel, 3);
    const TRefImage ref = LoadRef(DataPath("bmp", std::string(name) + ".ppm"));
    ASSERT_TRUE(ref.Valid());
    const int greenBits = std::string(name) == "rgb565" ? 6 : 5;
    int diffs = 0;
    for (int y = 0; y < ref.Height; ++y)
      for (int x = 0; x < ref.Width; ++x) {
        int red, green, blue;
        PixelRGB(r.Bitmap, x, y, red, green, blue);
        const int bits[3] = {5, greenBits, 5};
        const int ours[3] = {red, green, blue};
        for (int k = 0; k < 3; ++k) {
          const int top = ref.At(x, y, k) >> (8 - bits[k]);
          if (ours[k] != top << (8 - bits[k])) ++diffs;
        }
      }
    EXPECT_EQ(diffs, 0) << name;
  }
}

// Pixels the RLE data skips with deltas or leaves at an early end of line
// are not part of the picture: they keep the blank image's colour.
TEST(BMPRead, RunLengthFilesWithDeltasDecodeTheCodedPixels) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Defined;  // rows top-down; 'D' coded, 'U' skipped
  };
  const TCase cases[] = {
      {"rle8_delta", {"DDUDDU", "UUDDUU", "UUUUUU", "DDDDDD"}},
      {"rle4_delta", {"DDDDDDD", "UUUUDDD", "DDDDUUU"}},
  };
  for (const TCase& c : cases) {
    const TReadResult r = ReadFixture(std::string(c.Name) + ".bmp");
    ASSERT_FALSE(r.Aborted) << r.Reason;
    EXPECT_EQ(r.Params->BMP_Compression, bmpRLE);
    const TRefImage ref = LoadRef(DataPath("bmp", std::string(c.Name) + ".ppm"));
    ASSERT_EQ(ref.Height, static_cast<int>(c.Defined.size()));
    ASSERT_EQ(r.Bitmap.Height(), ref.Height);
    for (int y = 0; y < ref.Height; ++y)
      for (int x = 0; x < ref.Width; ++x) {
        int red, green, blue;
        PixelRGB(r.Bitmap, x, y, red, green, blue);
        if (c.Defined[y][x] == 'D') {
          EXPECT_EQ(red, ref.At(x, y, 0)) << c.Name << " " << x << "," << y;
          EXPECT_EQ(green, ref.At(x, y, 1)) << c.Name << " " << x << "," << y;
          EXPECT_EQ(blue, ref.At(x, y, 2)) << c.Name << " " << x << "," << y;
        } else {
          EXPECT_EQ(RGB(red, green, blue), r.Bitmap.FillColor()) << c.Name << " " << x << "," << y;
        }
      }
  }
}

TEST(BMPRead, HeaderFieldsAndPalette) {
  std::vector<std::uint8_t> b = LoadBytes(DataPath("bmp", "v3_24.bmp"));
  PutU32LE(b.data() + 14 + 24, 2835);  // pixels per metre
  PutU32LE(b.data() + 14 + 28, 0);
  const TReadResult v3 = ReadBytes(b, 0);
  EXPECT_EQ(v3.Params->ColorMapCount, 0);  // 24 bits: no colour table
  EXPECT_EQ(v3.Params->DpiX, 72);          // Round(2835 / 100 * 2.54)
  EXPECT_EQ(v3.Params->DpiY, DefaultDpiY);
  const TReadResult pal8 = ReadFixture("pal8.bmp");
  EXPECT_EQ(pal8.Params->ColorMapCount, 256);
  const TReadResult core = ReadFixture("os2v1_24.bmp");
  EXPECT_EQ(core.Params->DpiX, DefaultDpiX);
  // Parameters only: no pixels decoded.
  const std::vector<std::uint8_t> bytes = LoadBytes(DataPath("bmp", "pal4.bmp"));
  const TReadResult p = ReadBytes(bytes, 0, true);
  EXPECT_FALSE(p.Aborted);
  EXPECT_TRUE(p.Bitmap.Empty());
  EXPECT_EQ(p.Params->Width, 13);
  EXPECT_EQ(p.Params->Height, 7);
  EXPECT_EQ(p.Params->BitsPerSample, 4);
  EXPECT_EQ(p.Params->ColorMapCount, 16);
}

// Offsets of a 40-byte header inside a file.
constexpr std::size_t kInfo = 14;
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { PutU32LE(b.data() + at, v); }

TEST(BMPRead, OneBitPaletteDecidesInversion) {
  const std::vector<std::uint8_t> normal = LoadBytes(DataPath("bmp", "pal1.bmp"));
  const TReadResult base = ReadBytes(normal, 0);
  ASSERT_FALSE(base.Aborted);
  ASSERT_EQ(base.Params->ColorMapCount, 2);
  // Two other colours (red, blue): the picture keeps them through 24 bits,
  // bit 0 red and bit 1 blue, and the colour table keeps the file's colours.
  std::vector<std::uint8_t> coloured = normal;
  const std::uint8_t table[8] = {0, 0, 255, 0, 255, 0, 0, 0};
  std::memcpy(coloured.data() + 54, table, 8);
  const TReadResult c = ReadBytes(coloured, 0);
  ASSERT_EQ(c.Bitmap.PixelFormat(), TPixelFormat::pf24bit);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) {
      int r1, g1, b1, r2, g2, b2;
      PixelRGB(c.Bitmap, x, y, r1, g1, b1);
      PixelRGB(base.Bitmap, x, y, r2, g2, b2);
      ASSERT_EQ(std::vector<int>({r1, g1, b1}),
                r2 ? std::vector<int>({0, 0, 255}) : std::vector<int>({255, 0, 0}))
          << x << "," << y;
    }
  EXPECT_EQ(c.Params->ColorMap[0], MakeRGB(255, 0, 0));
  EXPECT_EQ(c.Params->ColorMap[1], MakeRGB(0, 0, 255));
  // White, black: every bit inverted.
  std::vector<std::uint8_t> inverted = normal;
  const std::uint8_t wb[8] = {255, 255, 255, 0, 0, 0, 0, 0};
  std::memcpy(inverted.data() + 54, wb, 8);
  const TReadResult i = ReadBytes(inverted, 0);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) {
      int r1, g1, b1, r2, g2, b2;
      PixelRGB(i.Bitmap, x, y, r1, g1, b1);
      PixelRGB(base.Bitmap, x, y, r2, g2, b2);
      EXPECT_EQ(r1, 255 - r2);
    }
}

TEST(BMPRead, ColoursUsedZeroAtEightBitsReadsTheFullTable) {
  std::vector<std::uint8_t> b = LoadBytes(DataPath("bmp", "pal8.bmp"));
  Put32(b, kInfo + 32, 0);
  const TReadResult r = ReadBytes(b, 0);
  EXPECT_EQ(r.Params->ColorMapCount, 256);
  EXPECT_EQ(CountDifferences(r.Bitmap, LoadRef(DataPath("bmp", "pal8.ppm")), "pal8 clrUsed 0"), 0);
}

TEST(BMPRead, VersionFourHeaderIsFollowedByTheColourTable) {
  // pal8.bmp with its 40-byte header grown to 108 bytes (68 zero bytes of
  // masks, colour space and gamma): the table now starts at 14 + 108.
  const std::vector<std::uint8_t> pal8 = LoadBytes(DataPath("bmp", "pal8.bmp"));
  std::vector<std::uint8_t> b(pal8.begin(), pal8.begin() + 54);
  b.insert(b.end(), 68, 0);
  b.insert(b.end(), pal8.begin() + 54, pal8.end());
  Put32(b, kInfo, 108);
  Put32(b, 10, GetU32LE(pal8.data() + 10) + 68);
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  const TReadResult r = ReadBytes(b, 0);
  ASSERT_FALSE(r.Aborted);
  EXPECT_EQ(r.Params->BMP_Version, bmpWin1);
  EXPECT_EQ(r.Params->ColorMapCount, 256);
  EXPECT_EQ(CountDifferences(r.Bitmap, LoadRef(DataPath("bmp", "pal8.ppm")), "v4 pal8"), 0);
}

TEST(BMPRead, RunLengthBlockLengthComesFromTheSizeHint) {
  const std::vector<std::uint8_t> rle = LoadBytes(DataPath("bmp", "rle8.bmp"));
  const TRefImage ref = LoadRef(DataPath("bmp", "rle8.ppm"));
  // No hint and no image size: the file header's size stands in for the hint.
  std::vector<std::uint8_t> b = rle;
  Put32(b, kInfo + 20, 0);
  EXPECT_EQ(CountDifferences(ReadBytes(b, 0).Bitmap, ref, "file size as hint"), 0);
  // Neither: the block is empty and the image stays blank.
  Put32(b, 2, 0);
  const TReadResult blank = ReadBytes(b, 0);
  EXPECT_FALSE(blank.Aborted);
  EXPECT_EQ(blank.Bitmap.Pixel(0, 0), blank.Bitmap.FillColor());
  // The caller's hint wins over both.
  EXPECT_EQ(CountDifferences(ReadBytes(b, static_cast<std::int64_t>(b.size())).Bitmap, ref, "hint"), 0);
}

TEST(BMPRead, NotABitmapAbortsAndLeavesTheImage) {
  TBitmap keep(3, 2);
  keep.Fill(RGB(1, 2, 3));
  TBitmap target = keep;
  TMemoryStream s(std::vector<std::uint8_t>{'B', 'X', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  TIOParams params;
  TProgressRec progress;
  ReadBMPStream(s, target, 0, false, progress, params);
  EXPECT_TRUE(progress.IsAborting());
  EXPECT_TRUE(target == keep);
}

TEST(BMPRead, HostileHeadersFailCleanly) {
  const std::vector<std::uint8_t> base = LoadBytes(DataPath("bmp", "pal8.bmp"));
  // Absurd size: refused before allocating.
  {
    std::vector<std::uint8_t> b = base;
    Put32(b, kInfo + 4, 100000);
    Put32(b, kInfo + 8, 100000);
    const TReadResult r = ReadBytes(b, 0);
    EXPECT_TRUE(r.Aborted);
    EXPECT_NE(r.Reason.find("too large"), std::string::npos) << r.Reason;
    EXPECT_TRUE(r.Bitmap.Empty());
  }
  // Negative width.
  {
    std::vector<std::uint8_t> b = base;
    Put32(b, kInfo + 4, static_cast<std::uint32_t>(-5));
    EXPECT_TRUE(ReadBytes(b, 0).Aborted);
  }
  // Four billion colours declared: at most 256 are kept.
  {
    std::vector<std::uint8_t> b = base;
    Put32(b, kInfo + 32, 0xFFFFFFFFu);
    const TReadResult r = ReadBytes(b, 0);
    EXPECT_EQ(r.Params->ColorMapCount, 256);
  }
  // A table of 3 colours: the indices beyond it read as black.
  {
    std::vector<std::uint8_t> b = base;
    Put32(b, kInfo + 32, 3);
    const TReadResult r = ReadBytes(b, 0);
    ASSERT_FALSE(r.Aborted);
    EXPECT_EQ(r.Params->ColorMapCount, 3);
    for (int y = 0; y < r.Bitmap.Height(); ++y)
      for (int x = 0; x < r.Bitmap.Width(); ++x) {
        const std::uint8_t idx = b[GetU32LE(b.data() + 10) + static_cast<std::size_t>(6 - y) * 16 + x];
        int red, green, blue;
        PixelRGB(r.Bitmap, x, y, red, green, blue);
        if (idx >= 3) {
          EXPECT_EQ(RGB(red, green, blue), kBlack);
        }
      }
  }
  // RLE with a lying image size and size hint: the block is cut to the data.
  {
    std::vector<std::uint8_t> b = LoadBytes(DataPath("bmp", "rle8.bmp"));
    Put32(b, kInfo + 20, 0x7FFFFFFF);
    Put32(b, 2, 0x7FFFFFFF);
    const TReadResult r = ReadBytes(b, 0);
    EXPECT_FALSE(r.Aborted);
    EXPECT_EQ(CountDifferences(r.Bitmap, LoadRef(DataPath("bmp", "rle8.ppm")), "rle8 lying size"), 0);
  }
  // Header size 0xFFFFFFFF, pixel offset beyond the end, odd depths.
  for (std::uint32_t headerSize : {0u, 4u, 13u, 0xFFFFFFFFu}) {
    std::vector<std::uint8_t> b = base;
    Put32(b, kInfo, headerSize);
    ReadBytes(b, static_cast<std::int64_t>(b.size()));
  }
  for (std::uint32_t bits : {0u, 2u, 7u, 33u, 0xFFFFu}) {
    std::vector<std::uint8_t> b = base;
    b[kInfo + 14] = static_cast<std::uint8_t>(bits);
    b[kInfo + 15] = static_cast<std::uint8_t>(bits >> 8);
    const TReadResult r = ReadBytes(b, 0);
    EXPECT_FALSE(r.Aborted);  // an unknown depth is no error: the image is blank
  }
}

TEST(BMPRead, TruncatedFilesKeepTheRowsRead) {
  for (const char* name :
       {"v3_24.bmp", "pal4.bmp", "rle8.bmp", "rle4_delta.bmp", "pal1.bmp", "os2v1_24.bmp"}) {
    const std::vector<std::uint8_t> full = LoadBytes(DataPath("bmp", name));
    for (std::size_t n = 0; n < full.size(); n += 7) {
      std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
      const TReadResult r = ReadBytes(cut, 0);
      if (n < 2) {
        EXPECT_TRUE(r.Aborted);
      }
      if (!r.Bitmap.Empty()) {
        EXPECT_LE(r.Bitmap.Width(), 13);
      }
    }
  }
  // Half of a 24-bit file: the bottom rows are there.
  const std::vector<std::uint8_t> full = LoadBytes(DataPath("bmp", "v3_24.bmp"));
  std::vector<std::uint8_t> half(full.begin(), full.begin() + 54 + 3 * 40);
  const TReadResult r = ReadBytes(half, 0);
  const TRefImage ref = LoadRef(DataPath("bmp", "v3_24.ppm"));
  for (int y = 4; y < 7; ++y)
    for (int x = 0; x < 13; ++x) {
      int red, green, blue;
      PixelRGB(r.Bitmap, x, y, red, green, blue);
      EXPECT_EQ(red, ref.At(x, y, 0));
    }
}

TEST(BMPRead, ProgressHandlerCanStopTheRead) {
  const std::vector<std::uint8_t> b = LoadBytes(DataPath("bmp", "v3_24.bmp"));
  TMemoryStream s(b);
  TBitmap bmp;
  TIOParams params;
  bool aborting = false;
  std::string reason;
  TProgressRec progress;
  progress.Aborting = &aborting;
  progress.Reason = &reason;
  std::vector<int> seen;
  progress.OnProgress = [&](void*, int per) {
    seen.push_back(per);
    if (seen.size() == 3) aborting = true;
  };
  ReadBMPStream(s, bmp, 0, false, progress, params);
  // Reports before rows 0, 1, 2 of 7: 0, 14, 28; then it stops.
  EXPECT_EQ(seen, (std::vector<int>{0, 14, 28}));
}

}  // namespace
}  // namespace snapvane
