// SPDX-License-Identifier: GPL-3.0-or-later
// TGA reader against Pillow-made files of every image type and origin,
// writer round trips (our reader and Pillow), the extension area and footer,
// and damaged input.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "bmpside_testutil.h"
#include "formats/codecio.h"
#include "formats/tga.h"
#include "imaging/bw.h"
#include "imaging/imagepalette.h"
#include "imaging/palette.h"

namespace snapvane {
namespace {

using namespace test;
using Bytes = std::vector<std::uint8_t>;

// Exercises the TGA reader and writer on in-memory streams, checking results against stored
// reference pictures, hand-built byte arrays and Pillow. Both ReadTGA forms end in ReadTGAStream,
// run by RunRead, whose result carries the bitmap, the parameters and the abort state that tests
// look at first. Header supplies small files byte by byte, while FixtureNames feeds both the
// decoding test and the truncation test. The writer tests call WriteTGAStream, look at raw header
// or footer bytes, and read the same bytes back; ExpectedPicture works out which pixels must
// survive the chosen depth.
std::unique_ptr<TReadResult> ReadTGA(TStream& s, bool paramsOnly = false) {
  return RunRead([&](TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
    ReadTGAStream(s, bitmap, params, paramsOnly, progress);
  });
}
// Wraps the bytes in a stream of its own, so parsing starts at the first byte; a test that needs
// another start position uses the stream form.
std::unique_ptr<TReadResult> ReadTGA(const Bytes& b, bool paramsOnly = false) {
  TMemoryStream s(b);
  return ReadTGA(s, paramsOnly);
}

// The parameter is a base name without folder or extension; the test derives both the .tga path
// and the .ppm reference path from it.
class TGAFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(TGAFixture, DecodesLikePillow) {
  const std::string name = GetParam();
  const Bytes b = LoadBytes(DataPath("tga", name + ".tga"));
  // Bytes 2, 5 and 16 are indexed below, so an empty load has to stop the test here.
  ASSERT_FALSE(b.empty());
  TMemoryStream s(b);
  EXPECT_TRUE(IsTGAStream(s));
  // Detection must put the stream back where it was, so that a caller can go on to read the image
  // from the same place.
  EXPECT_EQ(s.Position(), 0);
  const auto r = ReadTGA(b);
  ASSERT_FALSE(r->Aborted) << r->Reason;
  // Byte 2 is the image type. The run-length types 9 to 11 lie 8 above the plain types 1 to 3, so
  // masking with 7 gives the kind for both: 10 & 7 is 2, true colour.
  const int type = b[2];
  EXPECT_EQ(r->Params->TGA_Compressed, type >= 9);
  if ((type & 7) == 2) {
    // Byte 16 is the depth in bits per pixel; 32 means a fourth sample beside the three colours.
    EXPECT_EQ(r->Params->SamplesPerPixel, b[16] == 32 ? 4 : 3);
  } else {
    EXPECT_EQ(r->Params->BitsPerSample, 8);
    EXPECT_EQ(r->Params->SamplesPerPixel, 1);
    EXPECT_EQ(r->Params->TGA_GrayLevel, (type & 7) == 3);
    // Bytes 5 and 6 hold the colour map length, low byte first; true-colour files skip this branch
    // and grey files must report 0.
    EXPECT_EQ(r->Params->ColorMapCount, (type & 7) == 1 ? GetU16LE(b.data() + 5) : 0);
  }
  EXPECT_EQ(CountDifferences(r->Bitmap, LoadRef(DataPath("tga", name + ".ppm")), name), 0);
}

std::vector<std::string> FixtureNames() {
  std::vector<std::string> names{"rgba32"};
  for (int t : {1, 2, 3, 9, 10, 11})
    for (const char* o : {"bl", "br", "tl", "tr"}) names.push_back("t" + std::to_string(t) + "_" + o);
  return names;
}

// The file name becomes the test's suffix, where gtest takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(PillowFiles, TGAFixture, ::testing::ValuesIn(FixtureNames()),
                         [](const auto& info) { return info.param; });

TEST(TGARead, IdentificationAndDefaultsWithoutExtensionArea) {
  const auto r = ReadTGA(LoadBytes(DataPath("tga", "rgba32.tga")));
  EXPECT_EQ(r->Params->TGA_Descriptor, "Snapvane id");
  EXPECT_EQ(r->Params->BitsPerSample, 8);
  EXPECT_EQ(r->Params->SamplesPerPixel, 4);
  EXPECT_EQ(r->Params->TGA_Gamma, 2.2);
  EXPECT_EQ(r->Params->TGA_AspectRatio, 1.0);
  EXPECT_EQ(r->Params->TGA_Date, CurrentDate());
  EXPECT_EQ(r->Params->DpiX, DefaultDpiX);
}

// 18-byte header of a w x h image.
Bytes Header(int type, int depth, int w, int h, int descriptor, int mapType = 0, int mapLength = 0,
             int mapBits = 0, int mapFirst = 0) {
  // Bytes not set below stay 0. A zero byte 0 means no identification field, so the colour map or
  // the pixels follow directly after byte 17.
  Bytes b(18, 0);
  b[1] = static_cast<std::uint8_t>(mapType);
  b[2] = static_cast<std::uint8_t>(type);
  PutU16LE(b.data() + 3, static_cast<std::uint32_t>(mapFirst));
  PutU16LE(b.data() + 5, static_cast<std::uint32_t>(mapLength));
  b[7] = static_cast<std::uint8_t>(mapBits);
  PutU16LE(b.data() + 12, static_cast<std::uint32_t>(w));
  PutU16LE(b.data() + 14, static_cast<std::uint32_t>(h));
  b[16] = static_cast<std::uint8_t>(depth);
  // The tests pass 0x20 here for rows stored top-down and add 0x10 for pixels stored right to
  // left; 0 means bottom-up.
  b[17] = static_cast<std::uint8_t>(descriptor);
  return b;
}

TEST(TGARead, SixteenBitPixelsAndColourMapsAreFiveFiveFive) {
  Bytes b = Header(2, 16, 2, 1, 0x20);
  // Read low byte first these are 0x7C00, bits 10 to 14, and 0x03FF, bits 0 to 9.
  b.insert(b.end(), {0x00, 0x7C, 0xFF, 0x03});  // red 31; green 31 + blue 31
  auto r = ReadTGA(b);
  ASSERT_FALSE(r->Aborted);
  EXPECT_EQ(r->Params->BitsPerSample, 5);
  // Five-bit levels are multiplied by 8 and not stretched to the full range, so 31 gives 248, not
  // 255.
  EXPECT_EQ(r->Bitmap.Pixel(0, 0), RGB(248, 0, 0));
  EXPECT_EQ(r->Bitmap.Pixel(1, 0), RGB(0, 248, 248));
  // A 16-bit colour map starting at index 2; index 0 keeps the default
  // palette entry (red 28, green 28, blue 60).
  Bytes m = Header(1, 8, 3, 1, 0x20, 1, 2, 16, 2);
  m.insert(m.end(), {0x1F, 0x00, 0xE0, 0x03});  // entry 2 blue, entry 3 green
  // Pixel values are absolute palette indices, not counted from the map's first entry: 2 picks the
  // first stored colour.
  m.insert(m.end(), {2, 3, 0});
  r = ReadTGA(m);
  ASSERT_FALSE(r->Aborted);
  EXPECT_EQ(r->Bitmap.Pixel(0, 0), RGB(0, 0, 248));
  EXPECT_EQ(r->Bitmap.Pixel(1, 0), RGB(0, 248, 0));
  EXPECT_EQ(r->Bitmap.Pixel(2, 0), RGB(28, 28, 60));
  // The count is the number of stored entries, not the highest index plus one, which would be 4.
  EXPECT_EQ(r->Params->ColorMapCount, 2);
}

TEST(TGARead, OneBitImagesIncludingRunLengthPackets) {
  // 10 x 2, rows of 2 packed bytes, top-down. Row 0 raw, row 1 as one run.
  Bytes b = Header(3, 1, 10, 2, 0x20);
  b.insert(b.end(), {0xA5, 0xC0, 0xFF, 0xFF});
  auto r = ReadTGA(b);
  ASSERT_FALSE(r->Aborted);
  EXPECT_EQ(r->Bitmap.PixelFormat(), TPixelFormat::pf1bit);
  EXPECT_EQ(r->Bitmap.ScanLine(0)[0], 0xA5);
  // Ten pixels fill one byte and the top two bits of the next; the other six bits are padding and
  // are masked out.
  EXPECT_EQ(r->Bitmap.ScanLine(0)[1] & 0xC0, 0xC0);
  EXPECT_EQ(r->Params->BitsPerSample, 1);
  // Run-length form: packets count bytes of packed pixels; bottom-up.
  Bytes c = Header(11, 1, 10, 2, 0x00);
  // The high bit of 0x83 marks a run and the low bits give the count less one, 3 + 1 = 4. With
  // rows of two bytes the run has to carry on across a row end.
  c.insert(c.end(), {0x83, 0x0F});  // 4 bytes of 0x0F: both rows
  r = ReadTGA(c);
  ASSERT_FALSE(r->Aborted);
  EXPECT_EQ(r->Bitmap.ScanLine(1)[0], 0x0F);
  EXPECT_EQ(r->Bitmap.ScanLine(0)[0], 0x0F);
  // Right to left mirrors the bits.
  Bytes d = Header(3, 1, 10, 1, 0x30);
  d.insert(d.end(), {0x80, 0x00});  // leftmost stored pixel is the rightmost
  r = ReadTGA(d);
  // A set bit without a colour map is white; stored first, it must land at x = 9 of the ten
  // pixels.
  EXPECT_TRUE(r->Bitmap.Pixel(9, 0) == kWhite);
  EXPECT_TRUE(r->Bitmap.Pixel(0, 0) == kBlack);
}

TEST(TGARead, OneBitImageWithAColourMapKeepsItsColours) {
  // 10 x 1, colour-mapped, two 24-bit entries (blue, green, red bytes):
  // green at 0, magenta at 1; pixels 0xA5 0xC0, top-down.
  Bytes b = Header(1, 1, 10, 1, 0x20, 1, 2, 24);
  b.insert(b.end(), {0, 200, 0, 255, 0, 255});
  b.insert(b.end(), {0xA5, 0xC0});
  auto r = ReadTGA(b);
  ASSERT_FALSE(r->Aborted);
  // Green and magenta cannot be held as black and white, so the reader has to widen the bitmap to
  // 24 bits.
  ASSERT_EQ(r->Bitmap.PixelFormat(), TPixelFormat::pf24bit);
  // 0xA5 is 10100101 and the top two bits of 0xC0 are 11, which gives these ten map indices.
  const int bits[10] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1};
  for (int x = 0; x < 10; ++x)
    EXPECT_EQ(r->Bitmap.Pixel(x, 0), bits[x] ? RGB(255, 0, 255) : RGB(0, 200, 0)) << x;
  // A map of black, white is a 1-bit image as before.
  Bytes m = Header(1, 1, 10, 1, 0x20, 1, 2, 24);
  // Entry 0 is black and entry 1 white, the meaning the bits have without a map, so the packed
  // bytes can stay as they are.
  m.insert(m.end(), {0, 0, 0, 255, 255, 255, 0xA5, 0xC0});
  r = ReadTGA(m);
  ASSERT_EQ(r->Bitmap.PixelFormat(), TPixelFormat::pf1bit);
  EXPECT_EQ(r->Bitmap.ScanLine(0)[0], 0xA5);
}

TEST(TGARead, DamagedFilesFailCleanly) {
  // Unknown image type and depth.
  EXPECT_TRUE(ReadTGA(Header(4, 24, 2, 2, 0))->Aborted);
  EXPECT_TRUE(ReadTGA(Header(2, 12, 2, 2, 0))->Aborted);
  // Three bytes end inside the 18-byte header.
  EXPECT_TRUE(ReadTGA(Bytes{1, 2, 3})->Aborted);
  // Beyond the pixel limit: refused before allocating.
  auto big = ReadTGA(Header(2, 24, 65535, 65535, 0));
  EXPECT_TRUE(big->Aborted);
  // The text is checked because this input has no pixel data either, and an abort for that would
  // otherwise pass for the size check.
  EXPECT_NE(big->Reason.find("too large"), std::string::npos);
  // A colour map reaching past 256 entries and data that ends early.
  Bytes m = Header(9, 8, 4, 4, 0x20, 1, 300, 24, 100);
  // The map starts at index 100 and claims 300 entries, so it would run to index 399.
  m.resize(m.size() + 300 * 3, 7);
  m.insert(m.end(), {0xFF, 1});  // a run of 128 for a 16-pixel image, then nothing
  auto r = ReadTGA(m);
  EXPECT_FALSE(r->Aborted);
  // The stored length of 300 is capped at 256; it is not cut to the 156 entries that fit from
  // index 100 on.
  EXPECT_EQ(r->Params->ColorMapCount, 256);
  // Every truncation of every fixture reads without harm.
  for (const std::string& name : FixtureNames()) {
    const Bytes full = LoadBytes(DataPath("tga", name + ".tga"));
    // Lengths go 0, 11, 22 and so on; the first two end inside the header, the later ones behind
    // it.
    for (std::size_t n = 0; n < full.size(); n += 11) {
      const auto t = ReadTGA(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
      // A cut file may abort with no bitmap or give a partly filled one, but a bitmap that exists
      // must have the full width.
      if (!t->Bitmap.Empty()) {
        EXPECT_EQ(t->Bitmap.Width(), 13);
      }
    }
  }
}

TEST(TGADetect, ContentTestAndThePgmLookAlike) {
  TMemoryStream pgm(Bytes{'P', '5', '\n', '3', ' ', '2', '\n', '2', '5', '5', '\n', 0, 0, 0, 0, 0, 0, 24, 0});
  EXPECT_FALSE(IsTGAStream(pgm));  // "P5\n": byte 2 is 10, a TGA image type
  Bytes tga = Header(10, 24, 1, 1, 0);
  // One raw packet: header byte 0 announces a single pixel, whose three bytes follow.
  tga.insert(tga.end(), {0, 1, 2, 3});
  TMemoryStream s(tga);
  s.SetPosition(0);
  EXPECT_TRUE(IsTGAStream(s));
  // One byte short of a header, although byte 2 would be a valid image type.
  TMemoryStream shortStream(Bytes(17, 2));
  EXPECT_FALSE(IsTGAStream(shortStream));
}

// --- Writer -------------------------------------------------------------------

struct TWriteCase {
  // Serves as test name and as file name, so it must be unique and keep to letters, digits and
  // underscores.
  const char* Name;
  // These two and the flags below are what the caller asks for; the writer may settle on something
  // else.
  int BitsPerSample, SamplesPerPixel;
  bool Compressed, Grey;
  // What the writer must then put into header bytes 2, 16 and 1.
  int Type, Depth, MapType;
  // False ends the test after our own reader's round trip, without asking Pillow.
  bool PillowReads;
};

void MakeGrey(TBitmap& image) {
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const TColor c = image.Pixel(x, y);
      const int l = Luminance(GetRValue(c), GetGValue(c), GetBValue(c));
      image.SetPixel(x, y, RGB(l, l, l));
    }
}

// Up to 256 colours (16 at 4 bits) a palette file holds the picture
// exactly; the test picture has 207 colours.
TBitmap ExpectedPicture(const TBitmap& src, const TWriteCase& c) {
  if (c.Depth == 24) return src;
  if (c.Depth == 1) {
    TBitmap d = DuplicateBitmap(src);
    // The 1-bit file holds dithered dots, so the expectation runs the same dither; a plain
    // threshold would give other pixels.
    BlackWhiteDither(d);
    return d;
  }
  const TImagePalette q(src, c.BitsPerSample == 4 ? 16 : 256, 0);
  TBitmap out = DuplicateBitmap(src);
  for (int y = 0; y < out.Height(); ++y) {
    std::uint8_t* p = out.ScanLine(y);
    for (int x = 0; x < out.Width(); ++x, p += 3) {
      // The lookup reads the source pixel at p, so it must come before the lines that overwrite
      // those three bytes.
      const TRGB24 e = q.Palette()[static_cast<std::size_t>(q.Lookup(p))];
      // Grey may be asked for and still give a colour map, type 1; the palette colours then stay
      // as they are.
      if (c.Grey && c.Type != 1) {
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(Luminance(e.r, e.g, e.b));
      } else {
        p[0] = e.b, p[1] = e.g, p[2] = e.r;
      }
    }
  }
  return out;
}

class TGAWrite : public ::testing::TestWithParam<TWriteCase> {};

TEST_P(TGAWrite, RoundTripsThroughOurReaderAndPillow) {
  const TWriteCase& c = GetParam();
  // A grey file is written only for a grey picture.
  TBitmap src = TestPicture(23, 9);
  // The case that expects type 1 keeps its coloured picture, which is what makes the writer turn
  // the grey request down.
  if (c.Grey && c.Type != 1) MakeGrey(src);
  TIOParams params;
  params.BitsPerSample = c.BitsPerSample;
  params.SamplesPerPixel = c.SamplesPerPixel;
  params.TGA_Compressed = c.Compressed;
  params.TGA_GrayLevel = c.Grey;
  params.TGA_Descriptor = "written by snapvane";
  TMemoryStream out;
  TProgressRec progress;
  WriteTGAStream(out, src, params, progress);
  ASSERT_FALSE(progress.IsAborting()) << progress.AbortReason();
  const Bytes& b = out.Bytes();
  // The stored length is one more than the text, here 20 for 19 characters; the reader has to drop
  // the extra byte again.
  EXPECT_EQ(b[0], params.TGA_Descriptor.size() + 1);
  EXPECT_EQ(b[1], c.MapType);
  EXPECT_EQ(b[2], c.Type);
  EXPECT_EQ(b[16], c.Depth);
  EXPECT_EQ(b[17], 32);
  // The footer is 26 bytes long; this check also keeps the subtraction in the next line from
  // wrapping below zero.
  ASSERT_GE(b.size(), 26u);
  // The last 18 bytes are 17 characters and a zero, which ends the string built here.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + b.size() - 18)), "TRUEVISION-XFILE.");
  const TBitmap expected = ExpectedPicture(src, c);
  const auto r = ReadTGA(b);
  ASSERT_FALSE(r->Aborted) << r->Reason;
  EXPECT_EQ(r->Params->TGA_Descriptor, "written by snapvane");
  EXPECT_TRUE(SameFormatAndPixels(r->Bitmap, expected)) << c.Name;
  // Returning before the Pillow check makes such a case pass and not count as skipped.
  if (!c.PillowReads) return;
  if (!HavePillow()) GTEST_SKIP();
  const std::string path = TempDir("tgawrite") + "/" + c.Name + ".tga";
  SaveBytes(path, b);
  const TRefImage ref = DecodeWithPillow(path);
  ASSERT_TRUE(ref.Valid());
  // Pillow is held to the expected picture and not to the source, since 16 colours or dithering
  // change pixels.
  EXPECT_EQ(CountDifferences(expected, ref, c.Name), 0);
  std::filesystem::remove(path);
}

// Each row lists the request first, then the expected type, depth and map type. For example,
// c16_never_rle asks for 4 bits with compression and must get type 1, uncompressed, at depth 8.
INSTANTIATE_TEST_SUITE_P(
    Depths, TGAWrite,
    ::testing::Values(TWriteCase{"true", 8, 3, false, false, 2, 24, 0, true},
                      TWriteCase{"true_rle", 8, 3, true, false, 10, 24, 0, true},
                      TWriteCase{"c256", 8, 1, false, false, 1, 8, 1, true},
                      TWriteCase{"c256_rle", 8, 1, true, false, 9, 8, 1, true},
                      TWriteCase{"grey", 8, 1, false, true, 3, 8, 0, true},
                      TWriteCase{"grey_rle", 8, 1, true, true, 11, 8, 0, true},
                      // A coloured picture keeps its colour map.
                      TWriteCase{"grey_asked_colour_kept", 8, 1, false, true, 1, 8, 1, true},
                      // 16 colours, stored 8 bits a pixel (what readers take)
                      TWriteCase{"c16_never_rle", 4, 1, true, false, 1, 8, 1, true},
                      TWriteCase{"bw_never_rle", 1, 1, true, false, 3, 1, 0, true},
                      TWriteCase{"odd_depth_as_true", 5, 1, false, false, 2, 24, 0, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(TGAWrite, ExtensionAreaRoundTripsAtAnyStreamPosition) {
  TIOParams params;
  params.TGA_Author = "A. Author";
  params.TGA_ImageName = std::string(60, 'j');  // cut to 40
  TDateTimeFields when{2024, 2, 29, 13, 45, 30};
  ASSERT_TRUE(EncodeDateTime(when, params.TGA_Date));
  params.TGA_Background = MakeRGB(10, 20, 30);
  params.TGA_Gamma = 2.2;
  params.TGA_AspectRatio = 0.5;
  TMemoryStream out;
  // Ten foreign bytes in front of the image show whether file offsets are counted from the image's
  // start or the stream's.
  out.Write("0123456789", 10);
  TProgressRec progress;
  WriteTGAStream(out, TestPicture(4, 3), params, progress);
  const Bytes& b = out.Bytes();
  // The footer's first four bytes, 26 from the end, give the offset of the extension area.
  const std::uint32_t extOffset = GetU32LE(b.data() + b.size() - 26);
  // The offset counts from the image's start, so the 10 leading bytes are added. Gamma 2.2 is
  // stored as the ratio 22000 / 10000.
  EXPECT_EQ(GetU16LE(b.data() + 10 + extOffset + 478), 22000);  // gamma numerator
  EXPECT_EQ(GetU16LE(b.data() + 10 + extOffset + 480), 10000);
  out.SetPosition(10);
  const auto r = ReadTGA(out);
  ASSERT_FALSE(r->Aborted) << r->Reason;
  EXPECT_EQ(r->Params->TGA_Author, "A. Author");
  EXPECT_EQ(r->Params->TGA_ImageName, std::string(40, 'j'));
  EXPECT_DOUBLE_EQ(r->Params->TGA_Gamma, 2.2);
  EXPECT_DOUBLE_EQ(r->Params->TGA_AspectRatio, 0.5);
  EXPECT_EQ(r->Params->TGA_Background, MakeRGB(10, 20, 30));
  const TDateTimeFields got = DecodeDateTime(r->Params->TGA_Date);
  EXPECT_EQ(got.Year, 2024);
  EXPECT_EQ(got.Month, 2);
  EXPECT_EQ(got.Day, 29);
  EXPECT_EQ(got.Hour, 13);
  EXPECT_EQ(got.Minute, 45);
  EXPECT_EQ(got.Second, 30);
  EXPECT_TRUE(SameFormatAndPixels(r->Bitmap, TestPicture(4, 3)));
}

TEST(TGAWrite, DescriptorDoesNotGrowOverRepeatedSaves) {
  TIOParams params;
  params.TGA_Descriptor = "id";
  TBitmap img = TestPicture(3, 3);
  for (int i = 0; i < 3; ++i) {
    TMemoryStream out;
    TProgressRec progress;
    WriteTGAStream(out, img, params, progress);
    const auto r = ReadTGA(out.Bytes());
    EXPECT_EQ(r->Params->TGA_Descriptor, "id");
    // Each save takes the text just read. Were the extra stored byte kept as text, the descriptor
    // would get one longer in every round.
    params.TGA_Descriptor = r->Params->TGA_Descriptor;
  }
}

TEST(TGAWrite, OtherPixelFormatsWriteNothingAndShortWritesAbort) {
  TBitmap four(3, 3, TPixelFormat::pf4bit);
  TIOParams params;
  TMemoryStream out;
  TProgressRec progress;
  WriteTGAStream(out, four, params, progress);
  // A 4-bit bitmap is passed over without output, and that does not count as an abort.
  EXPECT_EQ(out.Size(), 0);
  EXPECT_FALSE(progress.IsAborting());
  // Fifty bytes cannot hold the 30 x 30 picture written next, so the write must fail and say so
  // through the progress record.
  TLimitedStream limited(50);
  TProgressRec p2;
  WriteTGAStream(limited, TestPicture(30, 30), params, p2);
  EXPECT_TRUE(p2.IsAborting());
}

TEST(TGAWrite, TwoColourImageAtOneBitIsExact) {
  TBitmap src(12, 3);
  src.Fill(RGB(200, 10, 10));
  src.SetPixel(5, 1, RGB(0, 0, 90));
  TIOParams params;
  params.BitsPerSample = 1;
  params.SamplesPerPixel = 1;
  TMemoryStream out;
  TProgressRec progress;
  WriteTGAStream(out, src, params, progress);
  EXPECT_FALSE(params.TGA_Compressed);
  const Bytes& b = out.Bytes();
  // Two colours other than black and white: a colour map of the two,
  // darker first, and a byte a pixel.
  EXPECT_EQ(b[1], 1);
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(b[5] | (b[6] << 8), 2);
  EXPECT_EQ(b[16], 8);
  const auto r = ReadTGA(b);
  EXPECT_TRUE(SameFormatAndPixels(r->Bitmap, src));
  if (HavePillow()) {
    const std::string path = TempDir("tgawrite") + "/two.tga";
    SaveBytes(path, b);
    EXPECT_EQ(CountDifferences(src, DecodeWithPillow(path), "two colours"), 0);
    std::filesystem::remove(path);
  }
  // Black and white stay a 1-bit file.
  src.Fill(kWhite);
  src.SetPixel(5, 1, kBlack);
  TMemoryStream bw;
  WriteTGAStream(bw, src, params, progress);
  EXPECT_EQ(bw.Bytes()[2], 3);
  EXPECT_EQ(bw.Bytes()[16], 1);
  // The reader returns a 1-bit bitmap for such a file, and the comparison includes the format, so
  // the 24-bit source would not match.
  TBitmap mono(12, 3, TPixelFormat::pf1bit);
  mono.Fill(kWhite);
  mono.SetPixel(5, 1, kBlack);
  EXPECT_TRUE(SameFormatAndPixels(ReadTGA(bw.Bytes())->Bitmap, mono));
}

TEST(TGADate, CalendarConversions) {
  double d = 0;
  // The date number counts days from 30 December 1899, with the time of day as the fraction.
  EXPECT_TRUE(EncodeDateTime({1899, 12, 30, 0, 0, 0}, d));
  EXPECT_EQ(d, 0);
  EXPECT_TRUE(EncodeDateTime({2000, 1, 1, 12, 0, 0}, d));
  EXPECT_DOUBLE_EQ(d, 36526.5);
  // 2023 is no leap year; the same day in 2024 is accepted in the extension area test.
  EXPECT_FALSE(EncodeDateTime({2023, 2, 29, 0, 0, 0}, d));
  EXPECT_FALSE(EncodeDateTime({2023, 13, 1, 0, 0, 0}, d));
  EXPECT_FALSE(EncodeDateTime({2023, 1, 1, 24, 0, 0}, d));
}

}  // namespace
}  // namespace snapvane
