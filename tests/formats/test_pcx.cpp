// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/pcx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ppm_reference.h"

namespace snapvane {
namespace {

using test::ReadReferencePPM;
using test::SamePixels;

// Checks the PCX line encoder and decoder on hand-made bytes first, then the stream reader and
// writer on whole files. The PCX fixture works through memory streams: Write turns a bitmap into
// bytes, and Read turns bytes, often with patched header fields, back into a bitmap. Both share
// params and progress. Each call starts a fresh progress record, but params carry over, so the
// depth found by one Read is what the next Write uses unless the test sets it again. Expected
// pixels come from the source bitmap, from reference PPM files or from ImageMagick.
const std::string kDir = std::string(SNAPVANE_TESTDATA_DIR) + "/pcx/";

// Encodes into a buffer sized for the worst case, where each source byte becomes a pair of count
// and value, and then cuts it to the length EncodePCXLine returns.
std::vector<std::uint8_t> EncodeLine(std::vector<std::uint8_t> src, int stride = 1, int offset = 0) {
  std::vector<std::uint8_t> out(src.size() * 2 + 8);
  // Rounds up, so a last sample without a full stride behind it still counts: six bytes with
  // stride 3 and offset 2 give (6 - 2 + 2) / 3 = 2 samples.
  const int count = static_cast<int>((src.size() - offset + stride - 1) / stride);
  out.resize(static_cast<std::size_t>(EncodePCXLine(out.data(), src.data(), count, stride, offset)));
  return out;
}

TEST(PCXLine, RunLengthCodes) {
  using V = std::vector<std::uint8_t>;
  // A code byte is 0xC0 plus the run length in the low six bits, so 63 sevens give 0xFF, 7 and a
  // longer run must be split. The closing 0 depends on the number of source bytes, not of encoded
  // bytes: 64 sevens encode to three bytes and get none, the single 0xC0 encodes to two and gets
  // one.
  const struct {
    V in;
    V out;
  } cases[] = {
      {V(63, 7), {0xFF, 7, 0}},   // a run of 63; odd count gets a 0
      {V(64, 7), {0xFF, 7, 7}},   // 63 + a single value
      {{0xC0}, {0xC1, 0xC0, 0}},  // a single high value is coded
      {{0xBF, 1}, {0xBF, 1}},     // plain values stand for themselves
      {{5, 5, 6, 6}, {0xC2, 5, 0xC2, 6}},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeLine(c.in), c.out);
  // Stride and offset pick one plane of interleaved pixels: the red bytes.
  EXPECT_EQ(EncodeLine({1, 2, 9, 1, 2, 9}, 3, 2), (V{0xC2, 9}));
}

TEST(PCXLine, RunsCrossLinesAndTheEndOfDataStops) {
  // Expands to nine bytes, five of 3, one 0x11 and three of 4: two full lines of four and one byte
  // over. The decoder has to keep the rest of a run between calls of Next.
  const std::uint8_t data[] = {0xC5, 3, 0x11, 0xC3, 4};
  TPCXLineDecoder d(data, sizeof data, true);
  std::uint8_t line[4];
  ASSERT_TRUE(d.Next(line, 4));
  EXPECT_EQ(std::vector<std::uint8_t>(line, line + 4), (std::vector<std::uint8_t>{3, 3, 3, 3}));
  ASSERT_TRUE(d.Next(line, 4));  // the run's fifth byte opens the next line
  EXPECT_EQ(std::vector<std::uint8_t>(line, line + 4), (std::vector<std::uint8_t>{3, 0x11, 4, 4}));
  EXPECT_FALSE(d.Next(line, 4)) << "one byte of the run left, then the data ends";
  EXPECT_EQ(line[0], 4);
  // This byte held 0x11 after the second line, so the 0 shows that a failed call clears it instead
  // of leaving old data.
  EXPECT_EQ(line[1], 0);
}

struct PCX : ::testing::Test {
  void SetUp() override { params.SetDefaultParams(); }
  // The new progress record drops an abort left by an earlier call, so a test can read a damaged
  // file and go on with the next one. params is not reset; the reader stores the file's depth and
  // resolution there.
  void Read(const std::vector<std::uint8_t>& bytes, TBitmap& out, bool paramsOnly = false) {
    TMemoryStream s(bytes);
    progress = TProgressRec{};
    ReadPCXStream(s, out, params, paramsOnly, progress, static_cast<std::int64_t>(bytes.size()));
  }
  std::vector<std::uint8_t> Write(const TBitmap& image) {
    TMemoryStream s;
    progress = TProgressRec{};
    WritePCXStream(s, image, params, progress);
    return s.Bytes();
  }
  TIOParams params;
  TProgressRec progress;
};

TEST_F(PCX, FilesOfIndependentEncodersDecodeLikeImageMagick) {
  const struct {
    const char* file;
    int bits, samples;
  } cases[] = {{"im_24", 8, 3}, {"im_8", 8, 1},        {"pbm_1", 1, 1},
               {"pbm_4", 4, 1}, {"pbm_planes4", 4, 1}, {"pil_24", 8, 3},
               {"pil_8", 8, 1}, {"pil_1", 1, 1},       {"hand_planes4", 4, 1}};
  for (auto c : cases) {
    TBitmap ref, got;
    ASSERT_TRUE(ReadReferencePPM(kDir + c.file + ".ppm", ref)) << c.file;
    Read(test::ReadBytes(kDir + c.file + ".pcx"), got);
    ASSERT_FALSE(progress.IsAborting()) << c.file << ": " << progress.AbortReason();
    // The depth reported is that of the file, while the bitmap is 24-bit for the 4-bit and 8-bit
    // files as well; a caller learns the original depth from params.
    EXPECT_EQ(params.BitsPerSample, c.bits) << c.file;
    EXPECT_EQ(params.SamplesPerPixel, c.samples) << c.file;
    EXPECT_EQ(got.PixelFormat(), c.bits == 1 ? TPixelFormat::pf1bit : TPixelFormat::pf24bit) << c.file;
    EXPECT_TRUE(SamePixels(got, ref)) << c.file;
  }
}

TEST_F(PCX, WriterLayoutsAndRoundTrips) {
  TBitmap img(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) img.SetPixel(x, y, RGB(x * 60, y * 100, 30));  // 15 colours
  // Bytes per line are rounded up to an even number. Five pixels need 5 bytes at 8 bits, stored as
  // 6, and 1 byte at 1 bit, stored as 2; for true colour the number is that of one of the three
  // planes.
  const struct {
    int bits, samples;
    int hdrBits, planes, bytesPerLine, paletteInfo;
    bool exact;
  } cases[] = {
      {8, 3, 8, 3, 6, 0, true},   // default: true colour
      {8, 1, 8, 1, 6, 1, true},   // 256 colours
      {4, 1, 4, 1, 4, 1, true},   // 16 colours: 3 data bytes, rounded to 4
      {1, 1, 1, 1, 2, 1, false},  // black and white (dithered)
  };
  for (auto c : cases) {
    for (int compression : {0, 1}) {
      // Needed in each round, because the Read at the end of the previous one has overwritten
      // params with what it found in the file.
      params.SetDefaultParams();
      params.BitsPerSample = c.bits;
      params.SamplesPerPixel = c.samples;
      params.PCX_Compression = static_cast<TPCXCompression>(compression);
      const auto b = Write(img);
      ASSERT_FALSE(progress.IsAborting());
      EXPECT_EQ(b[0], 10);
      EXPECT_EQ(b[1], 5);
      EXPECT_EQ(b[2], compression);
      EXPECT_EQ(b[3], c.hdrBits);
      EXPECT_EQ(b[65], c.planes);
      EXPECT_EQ(b[66] | (b[67] << 8), c.bytesPerLine);
      EXPECT_EQ(b[68], c.paletteInfo);
      // The 256-colour palette follows the pixel data: 256 x 3 = 768 bytes with a marker byte in
      // front, hence 769 from the end.
      if (c.bits * c.samples == 8) {
        EXPECT_EQ(b[b.size() - 769], 0x0C);
      }
      TBitmap back;
      Read(b, back);
      ASSERT_FALSE(progress.IsAborting()) << progress.AbortReason();
      if (c.exact) {
        // 15 colours: every palette layout holds them exactly.
        EXPECT_TRUE(SamePixels(back, img)) << c.bits << "x" << c.samples << " compression " << compression;
      }
    }
  }
  params.BitsPerSample = 5;
  params.SamplesPerPixel = 3;
  Write(img);
  // A depth without a layout is reported through the progress record, not by an exception.
  EXPECT_TRUE(progress.IsAborting()) << "no layout for 15 bits";
}

TEST_F(PCX, TwoColourImagesKeepTheirColoursInTheHeaderMap) {
  TBitmap img(10, 2);
  img.Fill(RGB(0, 0, 200));
  img.SetPixel(9, 1, RGB(250, 250, 0));
  params.BitsPerSample = 1;
  params.SamplesPerPixel = 1;
  const auto b = Write(img);
  EXPECT_EQ(b[66], 2) << "10 pixels: 2 bytes per line";
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 16, b.begin() + 22),
            (std::vector<std::uint8_t>{0, 0, 200, 250, 250, 0}))
      << "darker colour first";
  // Read back in colour; a header map of black, white or of two equal
  // entries (often all zero) keeps the file black and white.
  TBitmap back;
  Read(b, back);
  ASSERT_FALSE(progress.IsAborting()) << progress.AbortReason();
  EXPECT_TRUE(SamePixels(back, img));
  const std::uint8_t maps[2][6] = {{0, 0, 0, 255, 255, 255}, {0, 0, 0, 0, 0, 0}};
  for (const auto& map : maps) {
    std::vector<std::uint8_t> bw = b;
    // Replaces just the six map bytes; the pixel bits stay those of the written file. The set bit
    // at (9, 1) therefore has to come out white because of the map alone.
    std::copy(map, map + 6, bw.begin() + 16);
    TBitmap mono;
    Read(bw, mono);
    ASSERT_EQ(mono.PixelFormat(), TPixelFormat::pf1bit);
    EXPECT_EQ(mono.Pixel(9, 1), kWhite);  // the set bit: the lighter colour
    EXPECT_EQ(mono.Pixel(0, 0), kBlack);
  }
}

TEST_F(PCX, WrittenFilesReadBackInImageMagick) {
  if (std::system("/usr/bin/convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick missing";
  TBitmap img(33, 7);
  // Nine steps of red by seven of green make 63 colours. That is too many for 16, so the 4-bit
  // file cannot equal the source, and the loop compares our decode with ImageMagick's decode of
  // the same file instead of with img.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 33; ++x) img.SetPixel(x, y, RGB((x / 4) * 30, y * 36, 77));
  const test::TScratchFolder scratch;
  const std::string& dir = scratch.path;
  for (int bits : {24, 8, 4}) {
    params.SetDefaultParams();
    params.BitsPerSample = bits == 24 ? 8 : bits;
    params.SamplesPerPixel = bits == 24 ? 3 : 1;
    const auto b = Write(img);
    const std::string pcx = dir + "/snapvane_written.pcx";
    FILE* f = std::fopen(pcx.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    TBitmap ours, im;
    Read(b, ours);
    ASSERT_EQ(std::system(("/usr/bin/convert " + pcx + " -depth 8 ppm:" + dir + "/snapvane_pcx.ppm").c_str()),
              0);
    ASSERT_TRUE(ReadReferencePPM(dir + "/snapvane_pcx.ppm", im));
    EXPECT_TRUE(SamePixels(ours, im)) << bits << " bits";
  }
}

TEST_F(PCX, HeaderChecksAndResolution) {
  std::vector<std::uint8_t> b = test::ReadBytes(kDir + "im_24.pcx");
  auto bad = b;
  bad[2] = 2;  // encoding 2
  TBitmap out(3, 3);
  Read(bad, out);
  EXPECT_TRUE(progress.IsAborting());
  // The reader refuses the header before it touches the bitmap, so a caller keeps its old image
  // when the load fails.
  EXPECT_EQ(out.Width(), 3) << "buffer unchanged";
  bad = b;
  bad[0] = 11;
  Read(bad, out);
  EXPECT_TRUE(progress.IsAborting());
  // Both values fall back to the defaults, although the vertical one is usable: the pair is taken
  // together or not at all. 300 is 0x012C, stored low byte first as 0x2C, 0x01.
  bad = b;
  bad[12] = bad[13] = 0;  // horizontal resolution 0, vertical 300
  bad[14] = 300 & 0xFF;
  bad[15] = 300 >> 8;
  Read(bad, out, true);
  EXPECT_EQ(params.DpiX, DefaultDpiX);
  EXPECT_EQ(params.DpiY, DefaultDpiY);
  bad = b;
  bad[3] = 2;  // one plane of 2 bits per pixel
  bad[65] = 1;
  Read(bad, out);
  EXPECT_TRUE(progress.IsAborting()) << "an undecodable layout is refused, not loaded blank";
}

TEST_F(PCX, TruncatedAndHostileFilesStopCleanly) {
  const std::vector<std::uint8_t> b = test::ReadBytes(kDir + "pil_8.pcx");
  // Cuts of 0, 37, 74 and 111 bytes end inside the 128-byte header and must abort. Longer cuts
  // leave a full header and part of the data; for those the loop asks just that the read returns.
  for (std::size_t cut = 0; cut < b.size(); cut += 37) {
    TBitmap out;
    Read(std::vector<std::uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(cut)), out);
    if (cut < 128) {
      EXPECT_TRUE(progress.IsAborting()) << cut;
    }
  }
  auto huge = test::ReadBytes(kDir + "im_24.pcx");
  huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;  // 65536 x 65536
  huge[66] = huge[67] = 0xFF;
  TBitmap out;
  // 65536 x 65536 is about 4.3 thousand million pixels against a limit of 16.8 million. The limit
  // is set by a free function and outlasts this test, so the call with 0 follows directly after
  // the read.
  SetMaxImagePixels(1u << 24);
  Read(huge, out);
  SetMaxImagePixels(0);
  EXPECT_TRUE(progress.IsAborting());
  auto narrow = test::ReadBytes(kDir + "im_24.pcx");
  narrow[66] = 1;  // lines shorter than the image is wide
  narrow[67] = 0;
  Read(narrow, out);
  EXPECT_TRUE(progress.IsAborting());
}

}  // namespace
}  // namespace snapvane
