// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/tiff.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "formats/tiffccitt.h"
#include "formats/tifflzw.h"
#include "ppm_reference.h"

namespace snapvane {
namespace {

using test::ReadReferencePPM;
using test::SamePixels;

// Checks the TIFF reader and writer against files and decoders of libtiff, ImageMagick and Pillow,
// by round trips of generated bitmaps, and by looking at raw tags and bytes. The fixture's Read
// and Write share one params and one progress object: params carries the request in and the file's
// values out, so tests that go through several steps reset it in between. Tags parses the first
// IFD without the reader's help, which lets written entries be checked on their own. The last two
// tests run the PackBits and CCITT coders directly, with no TIFF file around the data.
const std::string kDir = std::string(SNAPVANE_TESTDATA_DIR) + "/tiff/";

struct TIFF : ::testing::Test {
  void SetUp() override {
    // LZW is hooked in by registration, and tests using tcLZW rely on it. This runs before each
    // test of the fixture, so registering again in the same process must be tolerated.
    RegisterTIFFLZWCodec();
    params.SetDefaultParams();
  }
  // Returns the reader's result, the number of pages in the file. Progress is renewed so that an
  // abort belongs to this call, while params is left alone so that a test can choose the page
  // beforehand.
  int Read(const std::vector<std::uint8_t>& bytes, TBitmap& out, bool paramsOnly = false) {
    TMemoryStream s(bytes);
    progress = TProgressRec{};
    return ReadTIFFStream(s, out, params, paramsOnly, progress);
  }
  // An abort is reported but the bytes are still returned: gtest's ASSERT macros work only in
  // functions returning void, so EXPECT is used.
  std::vector<std::uint8_t> Write(const TBitmap& image) {
    TMemoryStream s;
    progress = TProgressRec{};
    WriteTIFFStream(s, image, params, progress);
    EXPECT_FALSE(progress.IsAborting()) << progress.AbortReason();
    return s.Bytes();
  }
  TIOParams params;
  TProgressRec progress;
};

// Entries of the first IFD of a little-endian file: tag -> (type, count, value field).
struct Tag {
  int type;
  // The value field holds the data itself when it fits in four bytes; otherwise it is the file
  // offset of the data.
  std::uint32_t count, value;
};
// Expects an intact little-endian file, as it follows the offsets as they stand. The result is
// keyed by tag number.
std::map<int, Tag> Tags(const std::vector<std::uint8_t>& b) {
  auto u16 = [&](std::size_t p) { return b[p] | (b[p + 1] << 8); };
  auto u32 = [&](std::size_t p) { return static_cast<std::uint32_t>(u16(p) | (u16(p + 2) << 16)); };
  std::map<int, Tag> tags;
  const std::size_t ifd = u32(4);
  const int n = u16(ifd);
  for (int i = 0; i < n; ++i) {
    // A two-byte count comes first and entries are 12 bytes each, so entry 2 starts at ifd + 26.
    const std::size_t e = ifd + 2 + 12 * static_cast<std::size_t>(i);
    // A single 16-bit value fills the low half of the field, so in little-endian order the 32-bit
    // read gives the same number if the rest is zero.
    tags[u16(e)] = {u16(e + 2), u32(e + 4), u32(e + 8)};
  }
  return tags;
}

// Files written by libtiff's tools, against ImageMagick's decode of each,
// and files written by Pillow (pil_*), against libtiff's (tiff2rgba).
TEST_F(TIFF, FilesOfLibtiffAndPillowDecodeLikeTheReferenceDecoders) {
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kDir)) {
    const std::string name = entry.path().stem().string();
    // Multi-page files have one reference per page under numbered names and are handled in
    // PagesByIndex.
    if (entry.path().extension() != ".tif" || name == "multi" || name == "pil_multi") continue;
    TBitmap ref, got;
    ASSERT_TRUE(ReadReferencePPM(kDir + name + ".ppm", ref)) << name;
    // The previous file's read has left its values in params.
    params.SetDefaultParams();
    Read(test::ReadBytes(entry.path().string()), got);
    ASSERT_FALSE(progress.IsAborting()) << name << ": " << progress.AbortReason();
    // ImageMagick rounds 16-bit palette and grey values and CMYK products
    // where these pages take the high byte or cut down: one level apart.
    auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
    // Only references made by ImageMagick get the one level of slack: a name with palette gets 1,
    // pil_palette gets 0.
    const int tolerance = !has("pil_") && (has("palette") || has("grey16") || has("cmyk")) ? 1 : 0;
    EXPECT_LE(test::MaxDifference(got, ref), tolerance) << name;
    ++checked;
  }
  // With no files found the loop would pass without testing anything, so a minimum is required.
  EXPECT_GT(checked, 20);
}

TEST_F(TIFF, PagesByIndex) {
  // tiffcp's pages (RGB, grey, bilevel) against ImageMagick's decode and
  // Pillow's (RGB, grey, palette, bilevel) against libtiff's, page by page.
  const struct {
    const char* file;
    int pages;
  } files[] = {{"multi", 3}, {"pil_multi", 4}};
  for (const auto& f : files) {
    const auto pages = test::ReadBytes(kDir + f.file + ".tif");
    for (int page = 0; page < f.pages; ++page) {
      TBitmap ref, got;
      ASSERT_TRUE(ReadReferencePPM(kDir + f.file + "." + std::to_string(page) + ".ppm", ref));
      params.SetDefaultParams();
      // Page indices start at 0, while the value returned by Read is the total: page 2 of
      // multi.tif still gives 3.
      params.TIFF_ImageIndex = page;
      EXPECT_EQ(Read(pages, got), f.pages) << f.file;
      EXPECT_EQ(params.TIFF_ImageCount, f.pages) << f.file;
      EXPECT_FALSE(progress.IsAborting()) << f.file << " " << page;
      EXPECT_TRUE(SamePixels(got, ref)) << f.file << " page " << page;
    }
    EXPECT_EQ(CountTIFFPages(kDir + f.file + ".tif"), f.pages);
  }
  const auto bytes = test::ReadBytes(kDir + "multi.tif");
  // Past the last page the reader still returns the count, does not abort and leaves the target
  // bitmap as it was.
  params.TIFF_ImageIndex = 5;
  TBitmap untouched(2, 2);
  EXPECT_EQ(Read(bytes, untouched), 3);
  EXPECT_FALSE(progress.IsAborting());
  EXPECT_EQ(untouched.Width(), 2);
  EXPECT_EQ(CountTIFFPages(kDir + "multi.tif"), 3);
  // A file that is no TIFF counts as zero pages.
  EXPECT_EQ(CountTIFFPages(kDir + "multi.0.ppm"), 0);
}

TEST_F(TIFF, CompressionAndPhotometricReported) {
  const struct {
    const char* file;
    TTIFFCompression compression;
    TTIFFPhotometric photometric;
    int bits, samples;
  } cases[] = {{"rgb_lzw_2", tcLZW, tpRGB, 8, 3},
               {"bw_g3", tcG3Fax1D, tpBlackIsZero, 1, 1},
               {"bw_g3_2d", tcG3Fax2D, tpBlackIsZero, 1, 1},
               {"bw_g4", tcG4Fax, tpBlackIsZero, 1, 1},
               {"palette_packbits", tcPackBits, tpRGBPalette, 4, 1},
               {"cmyk", tcUncompressed, tpCMYK, 8, 4},
               {"grey16", tcUncompressed, tpBlackIsZero, 16, 1},
               {"pil_palette", tcLZW, tpRGBPalette, 8, 1},
               {"pil_cmyk", tcUncompressed, tpCMYK, 8, 4},
               {"pil_grey16", tcUncompressed, tpBlackIsZero, 16, 1}};
  for (auto c : cases) {
    TBitmap got;
    params.SetDefaultParams();
    // Parameters only: the values must come from the file's tags without the pixels being asked
    // for.
    Read(test::ReadBytes(kDir + c.file + ".tif"), got, true);
    EXPECT_EQ(params.TIFF_Compression, c.compression) << c.file;
    EXPECT_EQ(params.TIFF_PhotometInterpret, c.photometric) << c.file;
    EXPECT_EQ(params.BitsPerSample, c.bits) << c.file;
    EXPECT_EQ(params.SamplesPerPixel, c.samples) << c.file;
  }
}

TEST_F(TIFF, DefaultSaveTags) {
  TBitmap img(7, 5);
  img.Fill(RGB(10, 20, 30));
  const auto b = Write(img);
  EXPECT_EQ(b[0], 'I');
  EXPECT_EQ(b[2], 42);
  auto tags = Tags(b);
  // Three 16-bit values take 6 bytes, too many for the value field, so the entry holds an offset
  // and the next check follows it.
  EXPECT_EQ(tags[258].count, 3u);
  EXPECT_EQ(b[tags[258].value], 8) << "BitsPerSample 8, 8, 8 outside the entry";
  EXPECT_EQ(tags[259].value, 1u);
  EXPECT_EQ(tags[262].value, 2u);
  EXPECT_EQ(tags[277].value, 3u);
  // Rows per strip equals the height, so the whole picture is one strip.
  EXPECT_EQ(tags[278].value, 5u);
  EXPECT_EQ(tags[296].value, 2u);
  // Uses count because indexing the map with a missing tag would insert it.
  EXPECT_EQ(tags.count(317), 0u) << "no predictor";
  // Ascending tag order.
  int last = 0;
  for (auto& [tag, t] : tags) {
    EXPECT_GT(tag, last);
    last = tag;
  }
  // Indexing inserts missing tags, so equal sizes show that the tags looked up above were really
  // in the file.
  EXPECT_EQ(Tags(b).size(), tags.size());
  EXPECT_EQ(b.size() % 2, 0u);
}

TEST_F(TIFF, PredictedRGBRowsOfEveryWidthRoundTrip) {
  // The predictor is undone several pixels at a time with the rest of a
  // row one by one: every split of a row, sums wrapping past 255, and a
  // last row that ends the buffer.
  std::uint32_t seed = 1;
  for (int w = 1; w <= 41; ++w) {
    TBitmap src(w, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < w; ++x) {
        // A generator with a fixed seed and wrapping unsigned arithmetic gives the same pixels in
        // every run.
        seed = seed * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after short cycles, so they are shifted out
        // before 24 bits are kept.
        src.SetPixel(x, y, static_cast<TColor>(seed >> 8) & 0xFFFFFF);
      }
    params.SetDefaultParams();
    // LZW brings the predictor into play; the default uncompressed save has none, as
    // DefaultSaveTags checks.
    params.TIFF_Compression = tcLZW;
    const auto b = Write(src);
    TBitmap back;
    // After the reset the reader must learn the compression from the file and not from what the
    // write left behind.
    params.SetDefaultParams();
    Read(b, back);
    ASSERT_FALSE(progress.IsAborting()) << w;
    EXPECT_TRUE(SamePixels(back, src)) << "width " << w;
  }
}

TEST_F(TIFF, EveryWriterChoiceRoundTrips) {
  TBitmap colour(45, 13);
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 45; ++x) colour.SetPixel(x, y, RGB(x * 5, y * 19, (x * y) & 0xFF));
  // 77 pixels are nine whole bytes and five bits, so each row ends in a partly used byte.
  TBitmap bw(77, 21, TPixelFormat::pf1bit);
  bw.Fill(kWhite);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 77; ++x)
      if ((x / 3 + y) % 5 == 0 || x == y * 3) bw.SetPixel(x, y, kBlack);
  // The fax codings are tried on the colour picture too; the writer then has to fall back to a
  // coding that keeps the colours.
  const TTIFFCompression all[] = {tcUncompressed, tcCCITT1D, tcG3Fax1D, tcG3Fax2D,
                                  tcG4Fax,        tcLZW,     tcPackBits};
  for (TTIFFCompression c : all) {
    for (bool bilevel : {false, true}) {
      for (TTIFFPhotometric ph : {tpRGB, tpCMYK, tpBlackIsZero, tpWhiteIsZero}) {
        params.SetDefaultParams();
        params.TIFF_Compression = c;
        // A request that does not suit the picture, such as a grey kind for colours, must give way
        // and still return the same pixels.
        params.TIFF_PhotometInterpret = ph;
        params.BitsPerSample = bilevel ? 1 : 8;
        params.SamplesPerPixel = bilevel ? 1 : 3;
        const TBitmap& src = bilevel ? bw : colour;
        const auto b = Write(src);
        TBitmap back;
        params.SetDefaultParams();
        Read(b, back);
        ASSERT_FALSE(progress.IsAborting()) << progress.AbortReason();
        // Only colour pictures saved as CMYK are let off the pixel check; reading them must still
        // succeed, and bilevel ones must match exactly.
        const bool cmykLoss = !bilevel && ph == tpCMYK;  // integer CMYK loses a little
        if (!cmykLoss) {
          EXPECT_TRUE(SamePixels(back, src))
              << "compression " << int(c) << " photometric " << int(ph) << " bilevel " << bilevel;
        }
      }
    }
  }
}

TEST_F(TIFF, TwoColoursAtOneBitAreAPalettePageOfTheTwo) {
  // Red and blue at one bit: photometric palette, the two colours darker
  // first in the ColorMap (16-bit values, all red, then green, then blue),
  // the indices as bits. Fax compressions are for black and white: such a
  // page goes uncompressed, as a colour page would.
  TBitmap src(21, 6);
  src.Fill(RGB(255, 0, 0));
  // Blue goes to every second column, eleven pixels in rows 0, 2 and 4; the other rows stay plain
  // red.
  for (int x = 0; x < 21; x += 2) src.SetPixel(x, x % 6, RGB(0, 0, 255));
  const struct {
    TTIFFCompression asked;
    // The expected Compression tag: 1 is uncompressed, 5 is LZW and 32773 is PackBits.
    unsigned written;
  } cases[] = {{tcUncompressed, 1}, {tcLZW, 5}, {tcPackBits, 32773}, {tcG4Fax, 1}, {tcG3Fax2D, 1}};
  const std::string dir = ::testing::TempDir();
  for (const auto& c : cases) {
    params.SetDefaultParams();
    params.BitsPerSample = 1;
    params.SamplesPerPixel = 1;
    params.TIFF_Compression = c.asked;
    const auto b = Write(src);
    auto tags = Tags(b);
    EXPECT_EQ(tags[259].value, c.written);
    EXPECT_EQ(tags[262].value, 3u);
    // Two palette entries times three channels make six values.
    ASSERT_EQ(tags[320].count, 6u);
    auto u16 = [&](std::size_t p) { return b[p] | (b[p + 1] << 8); };
    std::vector<int> map;
    for (std::size_t i = 0; i < 6; ++i) map.push_back(u16(tags[320].value + 2 * i));
    // Blue is darker and becomes entry 0: red is 0, 65535, green 0, 0 and blue 65535, 0.
    EXPECT_EQ(map, (std::vector<int>{0, 65535, 0, 0, 65535, 0}));
    TBitmap back;
    params.SetDefaultParams();
    Read(b, back);
    ASSERT_FALSE(progress.IsAborting()) << progress.AbortReason();
    EXPECT_TRUE(SamePixels(back, src)) << int(c.asked);
    // Pillow reads the page with its colours.
    const std::string f = dir + "/snapvane_two.tif", ppm = dir + "/snapvane_two.ppm";
    FILE* fp = std::fopen(f.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), fp);
    std::fclose(fp);
    // There is no skip here: without Python and Pillow the command returns non-zero and the test
    // fails.
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                           "Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2])\" " +
                           f + " " + ppm)
                              .c_str()),
              0);
    const auto ref = test::ReadBytes(ppm);
    const std::string header = "P6\n21 6\n255\n";
    // The exact size, header plus 378 pixel bytes, is checked first because the loop below indexes
    // without further tests.
    ASSERT_EQ(ref.size(), header.size() + 21 * 6 * 3);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 21; ++x) {
        const std::uint8_t* p = ref.data() + header.size() + 3 * (21 * y + x);
        ASSERT_EQ(RGB(p[0], p[1], p[2]), src.Pixel(x, y)) << int(c.asked) << " at " << x << "," << y;
      }
  }
}

TEST_F(TIFF, WrittenFilesPassLibtiff) {
  // The semicolon drops the first command's status, so only the lookup by command -v decides
  // whether to skip.
  if (std::system("tiffinfo -h >/dev/null 2>&1; command -v tiffinfo >/dev/null") != 0)
    GTEST_SKIP() << "libtiff tools missing";
  TBitmap colour(40, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) colour.SetPixel(x, y, RGB(x * 6, y * 8, 128));
  TBitmap bw(50, 20, TPixelFormat::pf1bit);
  bw.Fill(kWhite);
  for (int x = 0; x < 50; ++x) bw.SetPixel(x, x % 20, kBlack);
  const test::TScratchFolder scratch;
  // This is a reference into scratch, so the scratch object has to live as long as the path is
  // used.
  const std::string& dir = scratch.path;
  const TTIFFCompression all[] = {tcUncompressed, tcCCITT1D, tcG3Fax1D, tcG3Fax2D,
                                  tcG4Fax,        tcLZW,     tcPackBits};
  for (TTIFFCompression c : all) {
    for (bool bilevel : {false, true}) {
      params.SetDefaultParams();
      params.TIFF_Compression = c;
      params.TIFF_DocumentName = "doc";
      params.TIFF_PageNumber = 2;
      params.TIFF_PageCount = 5;
      params.BitsPerSample = bilevel ? 1 : 8;
      params.SamplesPerPixel = bilevel ? 1 : 3;
      const TBitmap& src = bilevel ? bw : colour;
      const auto b = Write(src);
      const std::string f = dir + "/snapvane_w.tif";
      FILE* fp = std::fopen(f.c_str(), "wb");
      std::fwrite(b.data(), 1, b.size(), fp);
      std::fclose(fp);
      const std::string err = dir + "/snapvane_w.err";
      // With -D tiffinfo also decodes the image data. Warnings leave the exit status at 0, so the
      // error output is captured and must be empty.
      ASSERT_EQ(std::system(("tiffinfo -D " + f + " >/dev/null 2>" + err).c_str()), 0) << int(c);
      const auto complaint = test::ReadBytes(err);
      EXPECT_TRUE(complaint.empty()) << "libtiff complains, compression " << int(c) << " bilevel " << bilevel
                                     << ": " << std::string(complaint.begin(), complaint.end());
      // Forcing 8-bit true colour makes bilevel pages come out as the same kind of PPM as colour
      // ones.
      ASSERT_EQ(std::system(("/usr/bin/convert " + f + " -depth 8 -type TrueColor ppm:" + dir +
                             "/snapvane_w.ppm 2>/dev/null")
                                .c_str()),
                0);
      TBitmap ref;
      ASSERT_TRUE(ReadReferencePPM(dir + "/snapvane_w.ppm", ref));
      // A foreign decoder judges the file here, so an error that our writer and reader share
      // cannot cancel itself out.
      EXPECT_TRUE(SamePixels(ref, src))
          << "libtiff decodes other pixels, compression " << int(c) << " bilevel " << bilevel;
      TBitmap back;
      params.SetDefaultParams();
      // Pixels have been compared already, so only the parameters are read back.
      Read(b, back, true);
      EXPECT_EQ(params.TIFF_DocumentName, "doc");
      EXPECT_EQ(params.TIFF_PageNumber, 2);
      EXPECT_EQ(params.TIFF_PageCount, 5);
    }
  }
}

TEST_F(TIFF, CMYKOfBlackAndG4Ending) {
  TBitmap black(1, 1);
  black.Fill(kBlack);
  params.TIFF_PhotometInterpret = tpCMYK;
  auto b = Write(black);
  auto tags = Tags(b);
  // Tag 273 is the strip offset; with a single strip the field holds the position of the pixel
  // data itself.
  const std::uint32_t at = tags[273].value;
  // Pins the ink values of black: full cyan, magenta and yellow, and a black ink of 254, one below
  // full. A change in the conversion formula shows up here.
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + at, b.begin() + at + 4),
            (std::vector<std::uint8_t>{255, 255, 255, 254}));

  TBitmap bw(16, 2, TPixelFormat::pf1bit);
  bw.Fill(kWhite);
  params.SetDefaultParams();
  params.BitsPerSample = 1;
  params.SamplesPerPixel = 1;
  params.TIFF_Compression = tcG4Fax;
  b = Write(bw);
  tags = Tags(b);
  EXPECT_EQ(tags[262].value, 0u) << "WhiteIsZero";
  // Two all-white rows: V0 V0 each, then two end-of-line codes, padded:
  // 1 1 000000000001 000000000001 -> 26 bits, 4 bytes.
  EXPECT_EQ(tags[279].value, 4u);
  const std::uint32_t d = tags[273].value;
  // Counting bits from 0, the rows take bits 0 and 1, and the two end codes finish with a 1 at
  // bits 13 and 25. That makes 0x04 in the second byte and 0x40 in the fourth.
  EXPECT_EQ(b[d], 0xC0);
  EXPECT_EQ(b[d + 1], 0x04);
  EXPECT_EQ(b[d + 2], 0x00);
  EXPECT_EQ(b[d + 3], 0x40);
}

TEST_F(TIFF, ResolutionUnitCentimetre) {
  // A hand-made 1 x 1 page: ResolutionUnit 3, XResolution 118/1; bilevel
  // without PhotometricInterpretation, so a 0 bit is white.
  std::vector<std::uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](int v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto u32 = [&](std::uint32_t v) {
    u16(static_cast<int>(v & 0xFFFF));
    u16(static_cast<int>(v >> 16));
  };
  // Writes one 12-byte entry. A short value may be passed as 32 bits, since its low half comes
  // first in little-endian order.
  auto entry = [&](int tag, int type, std::uint32_t count, std::uint32_t value) {
    u16(tag);
    u16(type);
    u32(count);
    u32(value);
  };
  // Must equal the number of entry calls below; the 7 in both offset sums depends on it too.
  u16(7);                                    // entries
  entry(256, 3, 1, 1);                       // width
  entry(257, 3, 1, 1);                       // height
  entry(258, 3, 1, 1);                       // 1 bit
  // Header 8, count 2, entries 84 and next-IFD field 4 put the rational at 98; its 8 bytes put the
  // strip at 106.
  entry(273, 4, 1, 8 + 2 + 7 * 12 + 4 + 8);  // strip after the rational
  entry(279, 4, 1, 1);
  entry(282, 5, 1, 8 + 2 + 7 * 12 + 4);  // XResolution
  entry(296, 3, 1, 3);                   // centimetre
  u32(0);                                // no next IFD
  u32(118);                              // 118 / 1
  u32(1);
  b.push_back(0x00);  // one pixel, bit 0
  TBitmap got;
  Read(b, got);
  ASSERT_FALSE(progress.IsAborting()) << progress.AbortReason();
  // 118 dots per centimetre times 2.54 is 299.72, which is cut down to 299 and not rounded to 300.
  EXPECT_EQ(params.DpiX, 299);
  // Tag 262 is not among the entries, so this is the reader's assumption for a bilevel page.
  EXPECT_EQ(params.TIFF_PhotometInterpret, tpWhiteIsZero);
  ASSERT_EQ(got.PixelFormat(), TPixelFormat::pf1bit);
  EXPECT_EQ(got.Pixel(0, 0), kWhite);
}

TEST_F(TIFF, HostileFilesFailCleanly) {
  const auto good = test::ReadBytes(kDir + "rgb_lzw_2.tif");
  TBitmap whole;
  Read(good, whole);
  // The undamaged file has to read first, or failures of its damaged copies would prove nothing.
  ASSERT_FALSE(progress.IsAborting()) << progress.AbortReason();
  // Every damaged file either fails with a reason, leaving the target as it
  // was, or gives a picture of the size its header states.
  const TBitmap sentinel = [] {
    TBitmap b(3, 2);
    b.Fill(RGB(1, 2, 3));
    return b;
  }();
  // Accepts either outcome as long as it is consistent, and returns whether the read failed so
  // that callers can count refusals.
  auto check = [&](const std::vector<std::uint8_t>& bytes, const std::string& what) {
    // Each damaged file gets a fresh copy, so a change made by one read cannot show up in the next
    // check.
    TBitmap out = sentinel;
    params.SetDefaultParams();
    Read(bytes, out);
    if (progress.IsAborting()) {
      EXPECT_FALSE(progress.AbortReason().empty()) << what;
      EXPECT_TRUE(out == sentinel) << what << ": a failed read changed the target";
    } else {
      EXPECT_GT(out.Width(), 0) << what;
      EXPECT_GT(out.Height(), 0) << what;
      EXPECT_EQ(out.Width(), params.Width) << what;
      EXPECT_EQ(out.Height(), params.Height) << what;
    }
    return progress.IsAborting();
  };
  for (std::size_t cut = 0; cut < good.size(); cut += 97) {
    const bool failed =
        check(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)),
              "cut at " + std::to_string(cut));
    if (cut < 8) {
      EXPECT_TRUE(failed) << "a file shorter than its header was read; cut at " << cut;
    }
  }
  // An IFD chain that loops back to an earlier IFD ends.
  auto loop = test::ReadBytes(kDir + "multi.tif");
  TBitmap out;
  params.TIFF_ImageIndex = 99;
  const int pages = Read(loop, out);
  EXPECT_EQ(pages, 3);
  // Corrupt every byte of the IFD area in turn.
  auto tags = Tags(good);
  // Takes the low two bytes of the offset, enough while the IFD lies within the first 64 KB.
  const std::size_t ifd = good[4] | (good[5] << 8);
  int failures = 0;
  // Covers the two-byte count and the 12 bytes of each entry, stopping at the file's end if that
  // comes first.
  for (std::size_t p = ifd; p < std::min(good.size(), ifd + 2 + 12 * tags.size()); ++p) {
    auto bad = good;
    // Flipping all eight bits guarantees that the byte really changes.
    bad[p] = static_cast<std::uint8_t>(bad[p] ^ 0xFF);
    failures += check(bad, "byte " + std::to_string(p) + " flipped") ? 1 : 0;
  }
  EXPECT_GT(failures, 0) << "no corrupted IFD was refused";
}

TEST(PackBits, RunsAndLiterals) {
  const std::vector<std::uint8_t> in = {1, 2, 2, 2, 7, 7, 7, 7, 7, 3};
  std::vector<std::uint8_t> out;
  // In the expected bytes, 3 announces the four literals 1 2 2 2, -4 repeats the 7 five times, and
  // 0 announces the single literal 3.
  EncodePackBits(in.data(), static_cast<int>(in.size()), out);
  // Runs of 2 or 3 stay literal; 5 sevens are a run.
  EXPECT_EQ(out, (std::vector<std::uint8_t>{3, 1, 2, 2, 2, static_cast<std::uint8_t>(-4), 7, 0, 3}));
  std::vector<std::uint8_t> back(in.size());
  // The decoder returns how many packed bytes it used, not how many it produced, so a caller can
  // find where the next row begins.
  EXPECT_EQ(DecodePackBits(out.data(), out.size(), back.data(), static_cast<int>(back.size())), out.size());
  EXPECT_EQ(back, in);
  std::vector<std::uint8_t> big(300, 9);
  out.clear();
  // A packet repeats at most 128 bytes, stored as one minus the length: 300 splits into 128, 128
  // and 44, giving -127, -127 and -43.
  EncodePackBits(big.data(), 300, out);
  EXPECT_EQ(out,
            (std::vector<std::uint8_t>{static_cast<std::uint8_t>(-127), 9, static_cast<std::uint8_t>(-127), 9,
                                       static_cast<std::uint8_t>(-43), 9}));
}

TEST(CCITT, LinesRoundTripThroughEveryCoding) {
  // Encoder input and decoder output use opposite bit values for the same colour. So ref with 0
  // bits and refWhite with 1 bits stand for the same white line, and the pixel checks below ask
  // for unequal bits.
  std::vector<std::uint8_t> line(40), ref(40, 0), out(40), refWhite(40, 0xFF);
  for (int trial = 0; trial < 50; ++trial) {
    // Widths run from 1 to at most 310, which needs 39 bytes and so fits the 40-byte buffers.
    // Trial 1 gives 62 and trial 6 gives 57.
    const int width = 1 + trial * 61 % 310;
    // Fills just the bytes the width covers, mixing short runs from the shifted 0xF0 with solid
    // bytes whose value changes with each trial.
    for (int i = 0; i < (width + 7) / 8; ++i)
      line[static_cast<std::size_t>(i)] =
          static_cast<std::uint8_t>((trial * 37 + i * 11) % 3 == 0 ? 0xF0 >> (i % 3) : (trial & 1) * 0xFF);
    // MH
    TCCITTEncoder e;
    // Both codings of the line go into one bit stream with no padding between them, so the MH
    // decoder must stop at the exact bit where the MR code begins.
    e.EncodeMHLine(line.data(), width);
    e.EncodeMRLine(line.data(), ref.data(), width);
    // Fills up the last byte before the bytes are handed to the decoder.
    e.Align();
    TCCITTDecoder d(e.Bytes().data(), e.Bytes().size(), false);
    d.DecodeMHLine(out.data(), width);
    // Pixel x is bit 7 - (x & 7) of byte x >> 3, leftmost pixel highest: x = 10 is bit 5 of byte
    // 1. Padding bits beyond the width are not compared.
    for (int x = 0; x < width; ++x)
      ASSERT_NE((out[x >> 3] >> (7 - (x & 7))) & 1, (line[x >> 3] >> (7 - (x & 7))) & 1)
          << "MH width " << width << " x " << x;
    // Must follow DecodeMHLine on the same decoder, since it carries on from the bit position
    // reached there.
    d.DecodeMRLine(out.data(), refWhite.data(), width);
    for (int x = 0; x < width; ++x)
      ASSERT_NE((out[x >> 3] >> (7 - (x & 7))) & 1, (line[x >> 3] >> (7 - (x & 7))) & 1)
          << "MR width " << width << " x " << x;
  }
}

}  // namespace
}  // namespace snapvane
