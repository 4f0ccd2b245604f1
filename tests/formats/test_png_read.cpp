// SPDX-License-Identifier: GPL-3.0-or-later
// PNG reader: files of independent encoders in every colour type and bit
// depth against ImageMagick's decode (exact after compositing), parameters,
// interlace progress and damaged input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/imageio.h"
#include "formats/limits.h"
#include "formats/pngread.h"
#include "formats/pngwrite.h"
#include "jpegpng_testutil.h"

namespace snapvane {
namespace {

// The compositing of an alpha value with gamma 1.0: the nearest integer of
// (fg x a + bg x (max - a)) / max, at the sample depth libpng composites in.
int Composite8(int fg, int a, int bg) {
  // Divides by 255 with rounding and without a division. For fg 100, alpha 128 and bg 200: t is
  // 12800 + 25400 + 128 = 38328, t >> 8 is 149, and (38328 + 149) >> 8 is 150, the nearest integer
  // to 149.8.
  const int t = fg * a + bg * (255 - a) + 128;
  return (t + (t >> 8)) >> 8;
}
int Composite16(int fg, int a, int bg) {
  // Unsigned on purpose: with all values at 65535 the sum is 4294868993, too large for a signed
  // int but still within 32 bits, also after t >> 16 is added in the next step.
  const std::uint32_t t = static_cast<std::uint32_t>(fg) * static_cast<std::uint32_t>(a) +
                          static_cast<std::uint32_t>(bg) * static_cast<std::uint32_t>(65535 - a) + 32768u;
  return static_cast<int>((t + (t >> 16)) >> 16);
}

// What one read left behind. Image is meaningful after an abort too, since the reader keeps the
// rows it had finished.
struct TReadResult {
  TBitmap Image;
  bool Aborting = false;
  std::string Reason;
};

// Runs the reader on a memory stream with the caller's progress record, or with a local one if
// none is given. State and reason are copied into the result because the local record ends with
// the call. An abort is returned, not checked, so the tests of damaged files can use it as well.
TReadResult ReadPNG(const std::vector<std::uint8_t>& bytes, TIOParams& params, bool paramsOnly = false,
                    TProgressRec* progress = nullptr) {
  TMemoryStream s(bytes);
  TReadResult r;
  TProgressRec own;
  TProgressRec& rec = progress ? *progress : own;
  ReadPNGStream(s, r.Image, params, paramsOnly, rec);
  r.Aborting = rec.IsAborting();
  r.Reason = rec.AbortReason();
  return r;
}

// The name does more than pick the files: the test looks for "bkgd" and "pal" in it to decide
// which background and which pixel format to expect, so a new fixture has to follow that naming.
struct TInteropCase {
  const char* name;
  int bits, samples;
  bool interlaced;
};

class PNGInterop : public ::testing::TestWithParam<TInteropCase> {};

TEST_P(PNGInterop, DecodesLikeImageMagickAfterCompositing) {
  const TInteropCase& c = GetParam();
  const std::string base(c.name);
  const test::TReference ref = test::LoadReference("png", base + ".ref");
  TIOParams p;
  // A colour unlike the blue of the bKGD fixture, so the check further down can tell whether the
  // background came from the caller or from the file.
  const TRGB given = MakeRGB(30, 200, 90);
  p.PNG_Background = given;
  const TReadResult r = ReadPNG(test::FixtureBytes("png", base + ".png"), p);
  ASSERT_FALSE(r.Aborting) << r.Reason;
  EXPECT_EQ(p.BitsPerSample, c.bits);
  EXPECT_EQ(p.SamplesPerPixel, c.samples);
  EXPECT_EQ(p.PNG_Interlaced, c.interlaced);
  ASSERT_EQ(p.Width, ref.Width);
  ASSERT_EQ(p.Height, ref.Height);
  ASSERT_EQ(r.Image.Width(), ref.Width);
  ASSERT_EQ(r.Image.Height(), ref.Height);

  // A background in the file replaces the one in params; without one the caller's colour stays and
  // is used for compositing.
  const bool hasBKGD = base.find("bkgd") != std::string::npos;
  const TRGB bg = hasBKGD ? MakeRGB(0, 0, 255) : given;
  EXPECT_EQ(p.PNG_Background, bg);
  const int bgc[3] = {bg.r, bg.g, bg.b};

  const bool palette = base.find("pal") != std::string::npos;
  if (c.bits == 1 && !palette) {
    // One-bit greyscale files keep their bits: black and white.
    ASSERT_EQ(r.Image.PixelFormat(), TPixelFormat::pf1bit);
    EXPECT_EQ(p.ColorMapCount, 0);
    for (int y = 0; y < ref.Height; ++y)
      for (int x = 0; x < ref.Width; ++x) {
        // The leftmost pixel is the highest bit. For x = 10 that is byte 1, shifted right by 7 - 2
        // = 5.
        const int bit = (r.Image.ScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1;
        const TRGB colour = bit ? MakeRGB(255, 255, 255) : MakeRGB(0, 0, 0);
        // Reference samples have 16 bits; dividing by 257 brings them to 8, as 65535 / 257 = 255.
        ASSERT_EQ(colour, MakeRGB(ref.At(x, y, 0) / 257, ref.At(x, y, 1) / 257, ref.At(x, y, 2) / 257))
            << x << "," << y;
      }
    return;
  }
  // A one-bit palette of two colours other than black, white is read in
  // colour, like every other palette file; ColorMap keeps the file's two.
  if (c.bits == 1) {
    EXPECT_EQ(p.ColorMapCount, 2);
  }
  ASSERT_EQ(r.Image.PixelFormat(), TPixelFormat::pf24bit);
  int mismatches = 0;
  for (int y = 0; y < ref.Height; ++y)
    for (int x = 0; x < ref.Width; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        const int a = ref.At(x, y, 3);
        const int fg = ref.At(x, y, ch);
        // The blend has to happen at the depth of the file. 16-bit samples are blended in 16 bits,
        // with the background widened by 257 (255 becomes 65535), and cut to the high byte
        // afterwards; reducing them first would round differently. All other depths blend in 8
        // bits.
        const int want =
            c.bits == 16 ? Composite16(fg, a, bgc[ch] * 257) >> 8 : Composite8(fg / 257, a / 257, bgc[ch]);
        // Rows are stored blue, green, red while ch counts from red, so red of pixel x is at 3x +
        // 2 and blue at 3x.
        const int ours = r.Image.ScanLine(y)[3 * x + 2 - ch];
        // The counter moves for wrong samples alone, thanks to the order of the two conditions.
        // The first five are printed and the rest just counted, so a broken decoder does not flood
        // the log.
        if (ours != want && ++mismatches <= 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " channel " << ch << ": " << ours << " != " << want
                        << " (fg " << fg << ", alpha " << a << ")";
      }
  EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PNGInterop,
    ::testing::Values(TInteropCase{"pil_gray1", 1, 1, false}, TInteropCase{"im_gray2", 2, 1, false},
                      TInteropCase{"im_gray4", 4, 1, false}, TInteropCase{"pil_gray8", 8, 1, false},
                      TInteropCase{"pil_gray8_trns", 8, 1, false}, TInteropCase{"pil_gray16", 16, 1, false},
                      TInteropCase{"im_gray16", 16, 1, false}, TInteropCase{"pil_graya8", 8, 2, false},
                      TInteropCase{"im_graya16", 16, 2, false}, TInteropCase{"pil_rgb8", 8, 3, false},
                      TInteropCase{"pil_rgb8_trns", 8, 3, false}, TInteropCase{"im_rgb16", 16, 3, false},
                      TInteropCase{"im_rgb8_interlaced", 8, 3, true}, TInteropCase{"pil_rgba8", 8, 4, false},
                      TInteropCase{"pil_rgba8_bkgd", 8, 4, false}, TInteropCase{"im_rgba16", 16, 4, false},
                      TInteropCase{"im_rgba8_interlaced", 8, 4, true}, TInteropCase{"pil_pal1", 1, 1, false},
                      TInteropCase{"pil_pal2", 2, 1, false}, TInteropCase{"pil_pal4", 4, 1, false},
                      TInteropCase{"pil_pal8", 8, 1, false}, TInteropCase{"pil_pal8_trns", 8, 1, false}),
    [](const ::testing::TestParamInfo<TInteropCase>& info) { return std::string(info.param.name); });

// Reads parameters without pixels. A 4-bit palette fills 16 entries; for a file without a palette
// the reader must also clear entries left from an earlier use of the same params, which the three
// preset ones stand for.
TEST(PNGRead, PaletteGoesIntoColorMap) {
  TIOParams p;
  ASSERT_FALSE(ReadPNG(test::FixtureBytes("png", "pil_pal4.png"), p, true).Aborting);
  EXPECT_EQ(p.ColorMapCount, 16);
  EXPECT_EQ(p.ColorMap.size(), 16u);
  TIOParams rgb;
  rgb.ColorMap.resize(3);
  rgb.ColorMapCount = 3;
  ASSERT_FALSE(ReadPNG(test::FixtureBytes("png", "pil_rgb8.png"), rgb, true).Aborting);
  EXPECT_EQ(rgb.ColorMapCount, 0);
  EXPECT_TRUE(rgb.ColorMap.empty());
}

TEST(PNGRead, ResolutionFromPHYsOrTheScreen) {
  TIOParams p;
  ASSERT_FALSE(ReadPNG(test::FixtureBytes("png", "pil_rgb8.png"), p, true).Aborting);  // 3780 px/m
  // 3780 pixels per metre x 0.0254 is 96.01, rounded to 96.
  EXPECT_EQ(p.DpiX, 96);
  EXPECT_EQ(p.DpiY, 96);
  const int saved = DefaultDpiX;
  DefaultDpiX = DefaultDpiY = 120;
  TIOParams q;
  // The result goes into a variable because ASSERT leaves the test on failure. Checking it before
  // the next line would leave the changed screen resolution in place for later tests.
  const bool aborting = ReadPNG(test::FixtureBytes("png", "pil_gray8.png"), q, true).Aborting;  // no pHYs
  DefaultDpiX = DefaultDpiY = saved;
  ASSERT_FALSE(aborting);
  EXPECT_EQ(q.DpiX, 120);
  EXPECT_EQ(q.DpiY, 120);
}

TEST(PNGRead, InterlacedProgressRunsOverSevenPassesOfRows) {
  TIOParams p;
  TProgressRec rec;
  std::vector<int> seen;
  rec.OnProgress = [&](void*, int per) { seen.push_back(per); };
  const TReadResult r = ReadPNG(test::FixtureBytes("png", "im_rgb8_interlaced.png"), p, false, &rec);
  ASSERT_FALSE(r.Aborting) << r.Reason;
  // Each pass reports all 23 rows of the image, also those it adds nothing to, which gives 161
  // calls.
  ASSERT_EQ(seen.size(), 7u * 23u);
  EXPECT_EQ(seen[22], static_cast<int>(23 * 100.0 / (7 * 23)));  // end of the first pass: 14
  // Trunc(161 x (100 / 161)) falls just short of 100 in binary arithmetic.
  EXPECT_EQ(seen.back(), static_cast<int>(161 * (100.0 / 161)));
}

TEST(PNGRead, AbortFromTheHandlerStopsTheRows) {
  TIOParams p;
  bool stop = false;
  TProgressRec rec;
  // The record holds a pointer to the caller's flag, so the handler can stop the read from outside
  // and stop has to live as long as rec is in use.
  rec.Aborting = &stop;
  rec.OnProgress = [&](void*, int) { stop = true; };
  const TReadResult r = ReadPNG(test::FixtureBytes("png", "pil_rgb8.png"), p, false, &rec);
  EXPECT_TRUE(r.Aborting);
  // The handler sets the flag during the first row; a count of 1 shows that no second row was
  // read.
  EXPECT_EQ(rec.Val, 1);
}

// Rewrites the CRC of every chunk, so a test can change a field and still
// reach the code behind libpng's CRC check.
void FixCRCs(std::vector<std::uint8_t>& d) {
  // The usual CRC-32 table for the reflected polynomial, one entry for each byte value.
  std::uint32_t table[256];
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  // Chunks start after the 8-byte signature. Each has 4 bytes of length, 4 of type, the data and 4
  // of CRC, so the step is 12 + len.
  std::size_t i = 8;
  while (i + 12 <= d.size()) {
    const std::uint32_t len = test::BE32(&d[i]);
    // A length that points past the end stops the walk; that chunk and what follows keep their
    // CRCs.
    if (i + 12 + len > d.size()) break;
    std::uint32_t c = 0xFFFFFFFFu;
    // The CRC covers type and data but not the length field, hence the start at i + 4.
    for (std::size_t k = i + 4; k < i + 8 + len; ++k) c = table[(c ^ d[k]) & 0xFF] ^ (c >> 8);
    c ^= 0xFFFFFFFFu;
    for (int k = 0; k < 4; ++k) d[i + 8 + len + k] = static_cast<std::uint8_t>(c >> (24 - 8 * k));
    i += 12 + len;
  }
}

TEST(PNGRead, BadInputFailsCleanly) {
  const std::vector<std::uint8_t> good = test::FixtureBytes("png", "pil_rgb8.png");
  // IHDR is the first chunk: 8 bytes of signature, 4 of length and 4 of type put the width at
  // offset 16 and the height at 20, high byte first. The CRC is renewed so that the sizes
  // themselves are judged.
  auto withIHDR = [&](std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> b = good;
    for (int k = 0; k < 4; ++k) {
      b[16 + k] = static_cast<std::uint8_t>(w >> (24 - 8 * k));
      b[20 + k] = static_cast<std::uint8_t>(h >> (24 - 8 * k));
    }
    FixCRCs(b);
    return b;
  };
  std::vector<std::uint8_t> badCRC = good;
  badCRC[17] ^= 1;  // IHDR width changed, CRC left
  std::vector<std::uint8_t> badDepth = good;
  badDepth[24] = 3;
  FixCRCs(badDepth);
  // The size cases reach different checks. 30000 is a width libpng takes by default, but 900
  // million pixels exceed our own limit; 2000000 x 1 has few pixels and fails on libpng's limit
  // for a side. Cutting the last 12 bytes removes exactly the IEND chunk, which has no data.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;  // start of the reason, or null for any
  } cases[] = {
      {"empty", {}, nullptr},
      {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, nullptr},
      {"signature only", std::vector<std::uint8_t>(good.begin(), good.begin() + 8), nullptr},
      {"cut in IDAT", std::vector<std::uint8_t>(good.begin(), good.end() - 200), nullptr},
      {"no IEND", std::vector<std::uint8_t>(good.begin(), good.end() - 12), nullptr},
      {"IHDR CRC", badCRC, nullptr},
      {"bit depth 3", badDepth, nullptr},
      {"beyond our pixel limit", withIHDR(30000, 30000), "image too large: 30000 x 30000"},
      {"beyond libpng's width limit", withIHDR(2000000, 1), "PNG: "},
      {"zero width", withIHDR(0, 23), "PNG: "},
  };
  for (const Case& c : cases) {
    TIOParams p;
    const TReadResult r = ReadPNG(c.bytes, p);
    EXPECT_TRUE(r.Aborting) << c.name;
    EXPECT_FALSE(r.Reason.empty()) << c.name;
    if (c.reason) {
      EXPECT_EQ(r.Reason.rfind(c.reason, 0), 0u) << c.name << ": " << r.Reason;
    }
  }
}

TEST(PNGRead, TruncatedFileKeepsTheRowsRead) {
  // Stored (level 0) data, so cutting the file in half cuts the rows in half.
  const TBitmap src = test::TestPattern(120, 200);
  TIOParams w;
  w.PNG_Compression = 0;
  TMemoryStream out;
  TProgressRec wrec;
  WritePNGStream(out, src, w, wrec);
  std::vector<std::uint8_t> file = out.Bytes();
  file.resize(file.size() / 2);
  TIOParams p;
  const TReadResult r = ReadPNG(file, p);
  EXPECT_TRUE(r.Aborting);
  EXPECT_EQ(r.Reason, "PNG: unexpected end of data");
  // The bitmap has its full height although half the rows are missing, so the caller gets a
  // complete image object together with the abort.
  ASSERT_EQ(r.Image.Height(), 200);
  // A row takes 1 + 360 bytes in the file, so half of it holds close to 100 of the 200 rows. 80
  // leaves room for headers and for data the decoder had not handed out yet.
  for (int y = 0; y < 80; ++y)
    ASSERT_EQ(std::memcmp(r.Image.ScanLine(y), src.ScanLine(y), 360), 0) << "row " << y;
}

TEST(PNGRead, StreamContinuesAfterTheImage) {
  std::vector<std::uint8_t> bytes = test::FixtureBytes("png", "pil_pal8.png");
  const std::size_t length = bytes.size();
  bytes.insert(bytes.end(), {'M', 'O', 'R', 'E'});
  TMemoryStream s(bytes);
  TBitmap image;
  TIOParams p;
  TProgressRec rec;
  ReadPNGStream(s, image, p, false, rec);
  ASSERT_FALSE(rec.IsAborting()) << rec.AbortReason();
  // The reader must stop right behind the IEND chunk, even if it reads ahead, so that data
  // following the image in the same stream can be read next.
  EXPECT_EQ(s.Position(), static_cast<std::int64_t>(length));
}

TEST(PNGRead, FileComponentTakesTheBackground) {
  TImageIO io;
  TBitmap image;
  io.SetAttachedBitmap(&image);
  io.LoadFromFile(test::FixturePath("png", "pil_rgba8_bkgd.png"));
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  EXPECT_EQ(io.Params().FileType, ftPNG);
  // The background found in the file reaches the component, where a caller can ask for it after
  // loading.
  EXPECT_EQ(io.Background(), RGB(0, 0, 255));
  EXPECT_EQ(image.Pixel(0, 0), RGB(0, 0, 255));  // fully transparent column
}

TEST(PNGStream, SignatureTestLeavesThePosition) {
  std::vector<std::uint8_t> bytes = test::FixtureBytes("png", "pil_gray8.png");
  bytes.insert(bytes.begin(), 'x');
  TMemoryStream s(bytes);
  // The signature is tested at the current position, not at the start of the stream: true behind
  // the extra byte, false in front of it. Either way the position is put back, so several format
  // tests can run one after the other.
  s.SetPosition(1);
  EXPECT_TRUE(IsPNGStream(s));
  EXPECT_EQ(s.Position(), 1);
  s.SetPosition(0);
  EXPECT_FALSE(IsPNGStream(s));
  EXPECT_EQ(s.Position(), 0);
  // Shorter than the 8-byte signature: the answer is no, and the bytes that were read are given
  // back here too.
  TMemoryStream tiny(std::vector<std::uint8_t>{0x89, 'P', 'N'});
  EXPECT_FALSE(IsPNGStream(tiny));
  EXPECT_EQ(tiny.Position(), 0);
}

}  // namespace
}  // namespace snapvane
