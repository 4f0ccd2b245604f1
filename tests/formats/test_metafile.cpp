// SPDX-License-Identifier: GPL-3.0-or-later
// The metafile parse and the metafile load of the file component, without
// a renderer of pixels: sizes, parameters, refusals with their reasons, and
// the independent sample files (which must parse or be refused cleanly).
#include "formats/metafile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../metafile_builder.h"
#include "formats/imageio.h"

namespace snapvane {
namespace {

namespace fs = std::filesystem;
using test::Put16;
using test::Put32;
using test::TEmfBuilder;
using test::TWmfBuilder;

bool Parse(const std::vector<std::uint8_t>& bytes, TMetafileDoc& doc, std::string& reason) {
  return ParseMetafile(bytes, doc, reason);
}

std::vector<std::uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// --- Own size ------------------------------------------------------------------------

TEST(ParseMetafile, OwnSizeFromTheHeaders) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int w, h;
    bool enhanced;
  } kCases[] = {
      // Frame 0.01 mm at 96 dpi: 4000 x 1000 pixels.
      {"EMF frame", TEmfBuilder().BuildPixels(4000, 1000), 4000, 1000, true},
      // 2899 hundredths of a millimetre = 109.6 pixels at 96 dpi.
      {"EMF frame rounds",
       TEmfBuilder().Build(-256, -256, 1369, 1369, 0, 0, 2899, 2899, 10205, 13181, 216, 279), 110, 110, true},
      // No frame: the bounds (inclusive) on a 96-dpi device.
      {"EMF without frame", TEmfBuilder().Build(0, 0, 199, 99, 0, 0, 0, 0, 960, 960, 254, 254), 200, 100,
       true},
      {"EMF empty", TEmfBuilder().Build(0, 0, -1, -1, 0, 0, 0, 0), 0, 0, true},
      // Placeable: 2880 x 1440 units at 1440 per inch = 2 x 1 inches.
      {"WMF placeable", TWmfBuilder().Build(true, 0, 0, 2880, 1440, 1440), 192, 96, false},
      {"WMF placeable, offset box", TWmfBuilder().Build(true, -100, -50, 620, 310, 720), 96, 48, false},
      // A wrong checksum: the window extent gives the size (one unit a pixel).
      {"WMF bad checksum", TWmfBuilder().Rec(0x020C, {70, 300}).Build(true, 0, 0, 2880, 1440, 1440, true),
       300, 70, false},
      {"WMF without placeable header", TWmfBuilder().Rec(0x020B, {5, 5}).Rec(0x020C, {40, 50}).Build(false),
       50, 40, false},
      // No size at all: from (0, 0) to the furthest point drawn.
      {"WMF without window", TWmfBuilder().Rec(0x0213, {30, 120}).Build(false), 120, 30, false},
      {"WMF zero box", TWmfBuilder().Build(true, 10, 10, 10, 400), 0, 26, false},
      // Extreme header values: capped, no overflow (a fuzzer found these).
      {"EMF huge bounds, no frame",
       TEmfBuilder().Build(0, 0, 0x7FFFFFFE, 0x7FFFFFFE, 0, 0, 0, 0, 1, 1, 0x7FFFFFFF, 0x7FFFFFFF), 1 << 30,
       1 << 30, true},
      {"EMF frame over the 32-bit range",
       TEmfBuilder().Build(0, 0, 9, 9, std::int32_t(0x80000000), 0, 0x7FFFFFFF, 0), 10, 10, true},
  };
  for (const auto& c : kCases) {
    TMetafileDoc doc;
    std::string reason;
    ASSERT_TRUE(Parse(c.bytes, doc, reason)) << c.what << ": " << reason;
    EXPECT_EQ(doc.OwnWidth, c.w) << c.what;
    EXPECT_EQ(doc.OwnHeight, c.h) << c.what;
    EXPECT_EQ(doc.Kind == TMetafileKind::EMF, c.enhanced) << c.what;
  }
}

TEST(ParseMetafile, PlaceableChecksumDecidesWhetherItsBoxIsUsed) {
  TMetafileDoc doc;
  std::string reason;
  ASSERT_TRUE(Parse(TWmfBuilder().Rec(0x020C, {10, 10}).Build(true, 0, 0, 1440, 1440), doc, reason));
  EXPECT_TRUE(doc.Placeable);
  EXPECT_FALSE(doc.BadChecksum);
  ASSERT_TRUE(
      Parse(TWmfBuilder().Rec(0x020C, {10, 10}).Build(true, 0, 0, 1440, 1440, 1440, true), doc, reason));
  EXPECT_FALSE(doc.Placeable);
  EXPECT_TRUE(doc.BadChecksum);
  EXPECT_EQ(doc.OwnWidth, 10);
}

TEST(ParseMetafile, EmfPlusCommentsAreSkippedAndTheirFallbackKept) {
  std::vector<std::uint8_t> plus;
  Put32(plus, 8);           // comment size
  Put32(plus, 0x2B464D45);  // "EMF+"
  Put32(plus, 0);           // an EMF+ record header would follow
  TMetafileDoc doc;
  std::string reason;
  ASSERT_TRUE(Parse(TEmfBuilder().Raw(70, plus).Rec(43, {1, 2, 30, 40}).BuildPixels(50, 50), doc, reason))
      << reason;
  EXPECT_EQ(doc.EmfPlusComments, 1u);
  ASSERT_EQ(doc.Records.size(), 1u);
  EXPECT_EQ(doc.Records[0].Type, 43u);  // the rectangle drawn for players without EMF+
  const TMetaParams p(doc, doc.Records[0]);
  EXPECT_EQ(p.I32(8), 30);
  EXPECT_EQ(p.I32(16), 0) << "reads past the record give 0";
}

// --- Refusals ------------------------------------------------------------------------

TEST(ParseMetafile, DamagedFilesAreRefusedWithAReason) {
  std::vector<std::uint8_t> emfText(68, 0);     // ExtTextOutW with its text outside the record
  emfText[36] = 5;                              // 5 characters
  emfText[40] = 200;                            // at offset 200
  std::vector<std::uint8_t> emfBits(72, 0);     // StretchDIBits whose header lies outside
  emfBits[40] = 0xF0;                           // offBmiSrc
  emfBits[44] = 40;                             // cbBmiSrc
  std::vector<std::uint8_t> region(8 + 32, 0);  // ExtSelectClipRgn: size, mode, 32-byte header
  region[0] = 32;
  region[4] = 5;
  region[8 + 8] = 9;  // 9 rectangles in 32 bytes
  std::vector<std::uint8_t> fullEmf = TEmfBuilder().Rec(43, {0, 0, 5, 5}).BuildPixels(10, 10);
  std::vector<std::uint8_t> cut(fullEmf.begin(), fullEmf.end() - 30);
  std::vector<std::uint8_t> wmfCut = TWmfBuilder().Rec(0x0324, {2, 0, 0, 5, 5}).Build(true, 0, 0, 10, 10);
  wmfCut.resize(wmfCut.size() - 12);
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  } kCases[] = {
      {"empty", {}, "too short"},
      {"text",
       {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', ' ', 'x', 'x', 'x', 'x', 'x', 'x', 'x'},
       "not a WMF or EMF"},
      {"placeable header only", {0xD7, 0xCD, 0xC6, 0x9A, 0, 0}, "truncated placeable"},
      {"WMF record past the end", TWmfBuilder().RawSize(4000, 0x0213).Build(false), "past the end"},
      {"WMF record below its header", TWmfBuilder().RawSize(2, 0x0213).Build(false), "less than its header"},
      {"WMF polygon of more points than held", TWmfBuilder().Rec(0x0324, {50, 0, 0, 5, 5}).Build(false),
       "declares 50 points"},
      {"WMF polypolygon counts beyond the record",
       TWmfBuilder().Rec(0x0538, {2, 3, 40, 0, 0, 1, 1, 2, 2}).Build(false), "add up to 43 points"},
      {"WMF text longer than the record", TWmfBuilder().Rec(0x0521, {90, 0x4141}).Build(false), "text of 90"},
      {"WMF cut short", wmfCut, "past the end"},
      {"EMF polyline of more points than held",
       TEmfBuilder().Rec(4, {0, 0, 9, 9, 1000, 1, 1}).BuildPixels(10, 10), "declares 1000 points"},
      {"EMF polypolygon counts beyond the points",
       TEmfBuilder().Rec(8, {0, 0, 9, 9, 1, 2, 7, 1, 1, 2, 2}).BuildPixels(10, 10), "add up to 7 points"},
      {"EMF text outside the record", TEmfBuilder().Raw(84, emfText).BuildPixels(10, 10), "text of 5"},
      {"EMF PolyTextOut of more texts than held",
       TEmfBuilder().Rec(97, {0, 0, 9, 9, 1, 0, 0, 3}).BuildPixels(10, 10), "declares 3 texts"},
      {"EMF PolyTextOut whose text lies outside",
       TEmfBuilder().Rec(97, {0, 0, 9, 9, 1, 0, 0, 1, 0, 0, 5, 200, 0, 0, 0, 0, 0, 0}).BuildPixels(10, 10),
       "text of 5"},
      {"EMF gradient of more vertices than held",
       TEmfBuilder().Rec(118, {0, 0, 9, 9, 4, 1, 0, 0, 0, 0, 0}).BuildPixels(10, 10), "declares 4 vertices"},
      {"EMF gradient of more meshes than held",
       TEmfBuilder().Rec(118, {0, 0, 9, 9, 1, 6, 2, 0, 0, 0, 0, 0, 0, 0}).BuildPixels(10, 10),
       "6 gradient meshes"},
      {"EMF palette of more entries than held", TEmfBuilder().Rec(49, {1, 0x00400300}).BuildPixels(10, 10),
       "64 palette entries"},
      {"EMF MaskBlt whose mask lies outside",
       [] {
         std::vector<std::int32_t> f(30, 0);
         f[26] = 500;  // offBmiMask
         f[27] = 40;   // cbBmiMask
         std::vector<std::uint8_t> v;
         for (std::int32_t x : f) Put32(v, static_cast<std::uint32_t>(x));
         return TEmfBuilder().Raw(78, v).BuildPixels(10, 10);
       }(),
       "mask lies outside"},
      {"WMF palette of more entries than held", TWmfBuilder().Rec(0x00F7, {0x300, 9, 0, 0}).Build(false),
       "9 palette entries"},
      {"EMF bitmap outside the record", TEmfBuilder().Raw(81, emfBits).BuildPixels(10, 10), "bitmap"},
      {"EMF region of more rectangles than held", TEmfBuilder().Raw(75, region).BuildPixels(10, 10),
       "9 rectangles"},
      {"EMF more records declared than held",
       TEmfBuilder().Rec(43, {0, 0, 5, 5}).Build(0, 0, 9, 9, 0, 0, 0, 0, 1024, 768, 271, 203, 40, false),
       "declares 40 records"},
      {"EMF cut short", cut, "truncated EMF"},
      {"EMF record of size 4", TEmfBuilder().Raw(43, {}).BuildPixels(10, 10), ""},
  };
  for (const auto& c : kCases) {
    std::vector<std::uint8_t> bytes = c.bytes;
    if (std::string(c.what) == "EMF record of size 4") bytes[88 + 4] = 4;  // the rectangle's size field
    TMetafileDoc doc;
    std::string reason;
    EXPECT_FALSE(Parse(bytes, doc, reason)) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
  }
}

TEST(ParseMetafile, TooManyRecordsDeclaredIsRefusedBeforeReading) {
  TMetafileDoc doc;
  std::string reason;
  EXPECT_FALSE(
      Parse(TEmfBuilder().Build(0, 0, 9, 9, 0, 0, 0, 0, 1024, 768, 271, 203, 0x7FFFFFFF), doc, reason));
  EXPECT_NE(reason.find("limit"), std::string::npos) << reason;
}

// Every independent sample: the good ones parse, the damaged ones either
// parse into records inside the file or are refused with a reason.
TEST(ParseMetafile, IndependentSamples) {
  const fs::path root = fs::path(SNAPVANE_TESTDATA_DIR) / "metafile";
  int good = 0, damaged = 0, refused = 0;
  for (const char* folder : {"wmf", "emf", "pillow", "damaged"}) {
    for (const auto& e : fs::directory_iterator(root / folder)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".wmf" && ext != ".emf") continue;
      TMetafileDoc doc;
      std::string reason;
      const bool ok = Parse(ReadAll(e.path()), doc, reason);
      if (std::string(folder) != "damaged") {
        EXPECT_TRUE(ok) << e.path() << ": " << reason;
        EXPECT_GT(doc.OwnWidth, 0) << e.path();
        EXPECT_GT(doc.Records.size(), 0u) << e.path();
        ++good;
        continue;
      }
      ++damaged;
      if (!ok) {
        EXPECT_FALSE(reason.empty()) << e.path();
        ++refused;
      }
      for (const TMetaRecord& r : doc.Records) ASSERT_LE(std::uint64_t{r.Begin} + r.Size, doc.Data.size());
    }
  }
  EXPECT_GE(good, 30);
  EXPECT_GE(damaged, 10);
  EXPECT_GT(refused, 0);
}

// --- The file component's metafile load ---------------------------------------------------

struct TDrawn {
  int calls = 0, width = 0, height = 0, records = 0;
};
TDrawn g_drawn;
void FakeRender(const TMetafileDoc& doc, TBitmap& image, int width, int height) {
  ++g_drawn.calls;
  g_drawn.width = width;
  g_drawn.height = height;
  g_drawn.records = static_cast<int>(doc.Records.size());
  if (!image.Empty()) image.SetPixel(0, 0, RGB(1, 2, 3));
}
TMetafileRenderer FakeSource(std::string&) { return &FakeRender; }
TMetafileRenderer MissingSource(std::string& reason) {
  reason = "cannot load the metafile renderer /x/libsnapvane_metafile.so";
  return nullptr;
}

class MetafileLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("snapvane_metafile_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    io.SetAttachedView(&doc);
    InstallMetafilePlayer(&FakeSource);
    g_drawn = {};
  }
  void TearDown() override {
    InstallMetafilePlayer(nullptr);
    io.SetAttachedView(nullptr);
    fs::remove_all(dir);
  }
  std::string Write(const char* name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  fs::path dir;
  TImageDocument doc;
  TImageIO io;
};

TEST_F(MetafileLoad, LargeEmfIsCappedAt2800AndDrawnOnePixelSmaller) {
  const std::string name = Write("wide.emf", TEmfBuilder().Rec(43, {0, 0, 10, 10}).BuildPixels(4000, 1000));
  doc.SetHostBackground(RGB(9, 8, 7));
  io.Params().SetColorMap({MakeRGB(1, 1, 1)});
  io.LoadFromFile(name);
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  EXPECT_EQ(doc.Image().Width(), 2799);
  EXPECT_EQ(doc.Image().Height(), 699);
  EXPECT_EQ(doc.Image().PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(g_drawn.width, 2800);
  EXPECT_EQ(g_drawn.height, 700);
  EXPECT_EQ(g_drawn.records, 1);
  EXPECT_EQ(doc.Image().Pixel(5, 5), RGB(9, 8, 7)) << "filled with the background before drawing";
  EXPECT_EQ(doc.Image().Pixel(0, 0), RGB(1, 2, 3));
  const TIOParams& p = io.Params();
  EXPECT_EQ(p.FileType, ftEMF);
  EXPECT_EQ(p.FileName, name);
  EXPECT_EQ(p.BitsPerSample, 8);
  EXPECT_EQ(p.SamplesPerPixel, 3);
  EXPECT_EQ(p.Width, 2799);
  EXPECT_EQ(p.Height, 699);
  EXPECT_EQ(p.DpiX, DefaultDpiX);
  EXPECT_EQ(p.DpiY, DefaultDpiY);
  EXPECT_EQ(p.ColorMapCount, 0);
  EXPECT_EQ(p.FileTypeDescription(), "Enhanced Windows Metafile (EMF)");
}

TEST_F(MetafileLoad, ExplicitSizesAndProportions) {
  // Own size 300 x 100 (placeable, 1440 units per inch at 96 dpi).
  const std::string name = Write("p.wmf", TWmfBuilder().Build(true, 0, 0, 4500, 1500, 1440));
  const struct {
    int w, h;    // arguments
    int iw, ih;  // image
  } kCases[] = {
      {-1, -1, 299, 99},      // own size
      {60, -1, 59, 19},       // width only: height in proportion (60 * 100 / 300)
      {-1, 50, 149, 49},      // height only: width in proportion
      {31, 77, 30, 76},       // both
      {5600, -1, 2799, 932},  // the cap after the proportion: 5600 x 1866 -> 2800 x 933
  };
  for (const auto& c : kCases) {
    io.LoadFromFileMetafile(name, c.w, c.h);
    ASSERT_FALSE(io.Aborting) << c.w << "," << c.h << ": " << io.AbortReason;
    EXPECT_EQ(doc.Image().Width(), c.iw) << c.w << "," << c.h;
    EXPECT_EQ(doc.Image().Height(), c.ih) << c.w << "," << c.h;
    EXPECT_EQ(io.Params().FileType, ftWMF);
  }
}

TEST_F(MetafileLoad, ZeroSizes) {
  doc.Image() = TBitmap(4, 4);
  // A zero argument does nothing at all.
  const std::string good = Write("g.emf", TEmfBuilder().BuildPixels(40, 40));
  io.LoadFromFileMetafile(good, 0, 10);
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(doc.Image().Width(), 4);
  EXPECT_EQ(g_drawn.calls, 0);
  // A metafile of zero width or height sets Aborting.
  for (const auto& bytes :
       {TEmfBuilder().Build(0, 0, -1, -1, 0, 0, 0, 0), TWmfBuilder().Build(true, 0, 0, 0, 500)}) {
    const std::string name = Write(bytes[0] == 1 ? "z.emf" : "z.wmf", bytes);
    io.LoadFromFile(name);
    EXPECT_TRUE(io.Aborting) << name;
    EXPECT_NE(io.AbortReason.find("zero size"), std::string::npos) << io.AbortReason;
    EXPECT_EQ(g_drawn.calls, 0);
  }
  // So does a proportion that comes out at zero.
  io.LoadFromFileMetafile(good, 1, -1);
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(doc.Image().Width(), 0);
  io.LoadFromFileMetafile(Write("tall.emf", TEmfBuilder().BuildPixels(10, 100)), 5, -1);
  EXPECT_FALSE(io.Aborting);
  io.LoadFromFileMetafile(Write("wide2.emf", TEmfBuilder().BuildPixels(100, 10)), 5, -1);
  EXPECT_TRUE(io.Aborting) << "5 x 0";
}

TEST_F(MetafileLoad, FailuresSayWhy) {
  const std::string bad = Write("bad.emf", TEmfBuilder().Rec(4, {0, 0, 9, 9, 1000}).BuildPixels(10, 10));
  io.LoadFromFile(bad);
  EXPECT_TRUE(io.Aborting);
  EXPECT_NE(io.AbortReason.find("declares 1000 points"), std::string::npos) << io.AbortReason;
  EXPECT_EQ(g_drawn.calls, 0);

  InstallMetafilePlayer(&MissingSource);
  io.LoadFromFile(Write("g.wmf", TWmfBuilder().Build(true, 0, 0, 100, 100)));
  EXPECT_TRUE(io.Aborting);
  EXPECT_NE(io.AbortReason.find("renderer"), std::string::npos) << io.AbortReason;

  // Metafiles are not read from streams, and are never written.
  InstallMetafilePlayer(&FakeSource);
  const std::vector<std::uint8_t> bytes = TEmfBuilder().BuildPixels(10, 10);
  TMemoryStream s(bytes);
  io.LoadFromStreamFormat(s, ftEMF);
  EXPECT_TRUE(io.Aborting);
  doc.Image() = TBitmap(3, 3);
  const std::string out = (dir / "out.wmf").string();
  io.SaveToFile(out);
  EXPECT_TRUE(io.Aborting);
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace snapvane
