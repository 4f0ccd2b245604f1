// SPDX-License-Identifier: GPL-3.0-or-later
// PBM/PGM/PPM reader against netpbm-made files (text and binary, maxval 255,
// 15 and 65535) compared with netpbm's own decodes, the tokenizer, the
// writer re-read by netpbm, and damaged input.
#include <gtest/gtest.h>

#include <memory>

#include "bmpside_testutil.h"
#include "formats/pxm.h"
#include "imaging/bw.h"

namespace snapvane {
namespace {

using namespace test;
using Bytes = std::vector<std::uint8_t>;

// The abort state and its reason come back in the result instead of being thrown, so callers test
// Aborted before they look at pixels. With paramsOnly the reader stops at the header and the
// bitmap stays empty.
std::unique_ptr<TReadResult> ReadPXM(const Bytes& b, bool paramsOnly = false) {
  TMemoryStream s(b);
  return RunRead([&](TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
    ReadPXMStream(s, bitmap, params, paramsOnly, progress);
  });
}
// Literals passed here become a std::string up to their first zero byte, so binary samples written
// in a test have to be nonzero.
std::unique_ptr<TReadResult> ReadText(const std::string& s) { return ReadPXM(Bytes(s.begin(), s.end())); }

// Our decode must be netpbm's samples scaled by Trunc(v / maxval * 255)
// (PBM: 1 is black).
int CompareWithNetpbm(const TBitmap& bmp, const TRefImage& ref, const std::string& what) {
  // The early return keeps the loops inside both pictures, and -1 also fails callers that expect
  // 0.
  if (bmp.Width() != ref.Width || bmp.Height() != ref.Height) {
    ADD_FAILURE() << what << ": size";
    return -1;
  }
  // A grey reference with maximum 1 would be taken for PBM as well and compared inverted, so grey
  // fixtures need a larger maximum.
  const bool pbm = ref.MaxVal == 1 && ref.Channels == 1;
  int diffs = 0;
  for (int y = 0; y < ref.Height; ++y)
    for (int x = 0; x < ref.Width; ++x) {
      int rgb[3];
      PixelRGB(bmp, x, y, rgb[0], rgb[1], rgb[2]);
      for (int c = 0; c < 3; ++c) {
        const int v = ref.At(x, y, c);
        // The cast cuts, it does not round: 1000 of 65535 gives 3.89, so 3. Dividing first, in
        // double, follows the formula above; an integer v * 255 / maxval can differ by one.
        const int want = pbm ? (v ? 0 : 255) : static_cast<int>(static_cast<double>(v) / ref.MaxVal * 255.0);
        // The counter moves on each mismatch, but only the first is reported, so a wholly wrong
        // picture does not flood the log.
        if (rgb[c] != want && diffs++ == 0)
          ADD_FAILURE() << what << " at " << x << "," << y << " channel " << c << ": " << rgb[c]
                        << " != " << want;
      }
    }
  return diffs;
}

// Name serves twice: as the file to read and, with ".plain" added, as netpbm's decode of it.
struct TFixture {
  const char* Name;
  // What the read parameters must report, not the depth in the file: maxima of 15 and 65535 both
  // expect 8, since samples are scaled to 0..255.
  int BitsPerSample, SamplesPerPixel;
  TPixelFormat Format;
};

class PXMFixture : public ::testing::TestWithParam<TFixture> {};

TEST_P(PXMFixture, DecodesLikeNetpbm) {
  const TFixture& f = GetParam();
  const Bytes b = LoadBytes(DataPath("pxm", f.Name));
  ASSERT_FALSE(b.empty());
  TMemoryStream s(b);
  EXPECT_TRUE(IsPXMStream(s));
  // Detection has to leave the stream where it found it, or a read that follows would miss the
  // magic.
  EXPECT_EQ(s.Position(), 0);
  const auto r = ReadPXM(b);
  ASSERT_FALSE(r->Aborted) << r->Reason;
  EXPECT_EQ(r->Params->BitsPerSample, f.BitsPerSample);
  EXPECT_EQ(r->Params->SamplesPerPixel, f.SamplesPerPixel);
  EXPECT_EQ(r->Bitmap.PixelFormat(), f.Format);
  // 13 is not a multiple of 8, so a P4 row takes two bytes with three unused bits at its end; a
  // reader that ignored the padding would shift every later row.
  EXPECT_EQ(r->Params->Width, 13);
  EXPECT_EQ(r->Params->Height, 7);
  // The format has no field for resolution, so the default has to stand.
  EXPECT_EQ(r->Params->DpiX, DefaultDpiX);
  const TRefImage ref = LoadRef(DataPath("pxm", std::string(f.Name) + ".plain"));
  ASSERT_TRUE(ref.Valid());
  EXPECT_EQ(CompareWithNetpbm(r->Bitmap, ref, f.Name), 0);
}

INSTANTIATE_TEST_SUITE_P(NetpbmFiles, PXMFixture,
                         ::testing::Values(TFixture{"p1.pbm", 1, 1, TPixelFormat::pf1bit},
                                           TFixture{"p4.pbm", 1, 1, TPixelFormat::pf1bit},
                                           TFixture{"p2_255.pgm", 8, 1, TPixelFormat::pf24bit},
                                           TFixture{"p2_15.pgm", 8, 1, TPixelFormat::pf24bit},
                                           TFixture{"p5_255.pgm", 8, 1, TPixelFormat::pf24bit},
                                           TFixture{"p5_15.pgm", 8, 1, TPixelFormat::pf24bit},
                                           TFixture{"p5_65535.pgm", 8, 1, TPixelFormat::pf24bit},
                                           TFixture{"p3_255.ppm", 8, 3, TPixelFormat::pf24bit},
                                           TFixture{"p3_15.ppm", 8, 3, TPixelFormat::pf24bit},
                                           TFixture{"p6_255.ppm", 8, 3, TPixelFormat::pf24bit},
                                           TFixture{"p6_15.ppm", 8, 3, TPixelFormat::pf24bit}),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter's name: "p1.pbm" becomes "p1_pbm".
                           std::string n = info.param.Name;
                           for (char& ch : n)
                             if (ch == '.') ch = '_';
                           return n;
                         });

TEST(PXMRead, MaximumFifteenScalesToTheFullRangeInTextAndBinary) {
  // Both hold three samples at the maximum: 15 / 15 * 255 = 255. Samples left unscaled would give
  // 15, nearly black.
  for (const std::string& s :
       {std::string("P2 3 1 15\n15 15 15\n"), std::string("P5 3 1 15\n\x0f\x0f\x0f")}) {
    const auto r = ReadText(s);
    ASSERT_FALSE(r->Aborted);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(r->Bitmap.Pixel(x, 0), kWhite);
  }
  // A sample above the maximum saturates.
  EXPECT_EQ(ReadText("P2 1 1 15 40")->Bitmap.Pixel(0, 0), kWhite);
}

TEST(PXMTokenizer, TokensCommentsAndSeparators) {
  // The first comment touches the token before it and ends at a carriage return, the second at a
  // line feed.
  const std::string text = "P6#first  \r  #  second comment\n12\t34 # tail\n255 X";
  TMemoryStream s(text.data(), text.size());
  TStreamReader in(s);
  TPXMTokenizer tok(in);
  EXPECT_EQ(tok.Next(), "P6");
  // Comments are handed out as tokens, marked by their '#', with the blanks after the mark and at
  // the end trimmed.
  EXPECT_EQ(tok.Next(), "#first");
  EXPECT_EQ(tok.Next(), "#second comment");
  EXPECT_EQ(tok.Next(), "12");
  EXPECT_EQ(tok.Next(), "34");
  EXPECT_EQ(tok.Next(), "#tail");
  EXPECT_EQ(tok.Next(), "255");
  // In the binary forms the samples start right after one separator. Leaving it unread, or
  // skipping further white space, would shift the pixel data.
  EXPECT_EQ(in.Position(), static_cast<std::int64_t>(text.size()) - 1);  // the separator is consumed
  EXPECT_EQ(tok.Next(), "X");
  // An empty token means the end of the data.
  EXPECT_EQ(tok.Next(), "");
  // Leading zeros do not make the number octal, which would give 34.
  EXPECT_EQ(PXMNumber("0042"), 42);
  EXPECT_EQ(PXMNumber("4x"), -1);
  EXPECT_EQ(PXMNumber("99999999999"), -1);
}

TEST(PXMRead, CommentsAreCollected) {
  const auto r = ReadText("# made by hand\nP2\n# size next\n2 1\n# max\n255\n0 255\n");
  ASSERT_FALSE(r->Aborted);
  EXPECT_EQ(r->Params->PXM_Comments, (std::vector<std::string>{"made by hand", "size next", "max"}));
  EXPECT_EQ(r->Bitmap.Pixel(1, 0), kWhite);
}

TEST(PXMRead, BadHeadersAbortAndShortDataLeavesTheRest) {
  // In order: zero width, no height, an unsupported magic, no data, no magic, a zero maximum (the
  // divisor in scaling), and no maximum.
  for (const char* s : {"P2 0 5 255", "P3 4", "P7 2 2 255 0 0 0 0", "", "hello world 1 2",
                        "P6 2 2 0 abcdefghijkl", "P5 3 2"}) {
    EXPECT_TRUE(ReadText(s)->Aborted) << s;
  }
  // The product is 4,900,000,000; taken in 32 bits it would wrap to 605,032,704 and understate the
  // size.
  auto big = ReadText("P6 70000 70000 255\n");
  EXPECT_TRUE(big->Aborted);
  EXPECT_NE(big->Reason.find("too large"), std::string::npos);
  // Text data ending early: the pixels read stand, the others keep the
  // blank image's colour.
  const auto r = ReadText("P2 3 1 255 10 20");
  ASSERT_FALSE(r->Aborted);
  EXPECT_EQ(r->Bitmap.Pixel(1, 0), RGB(20, 20, 20));
  EXPECT_EQ(r->Bitmap.Pixel(2, 0), r->Bitmap.FillColor());
  // Binary data ending early, P1 ending early.
  EXPECT_FALSE(ReadText("P6 3 3 255\nabc")->Aborted);
  // P1 has no maximum, so the three numbers after the size are already pixels, out of 81.
  EXPECT_FALSE(ReadText("P1 9 9 0 1 0")->Aborted);
  // Parameters only.
  const auto p = ReadPXM(Bytes{'P', '4', ' ', '9', ' ', '2', '\n'}, true);
  EXPECT_FALSE(p->Aborted);
  // The header alone is enough here: the input has no pixel bytes, and no bitmap is allocated.
  EXPECT_TRUE(p->Bitmap.Empty());
  EXPECT_EQ(p->Params->Width, 9);
}

TEST(PXMDetect, ContentTest) {
  auto is = [](const std::string& s) {
    TMemoryStream m(s.data(), s.size());
    const bool r = IsPXMStream(m);
    // Checked for refused content too, so another format's test can start from the same place.
    EXPECT_EQ(m.Position(), 0);
    return r;
  };
  EXPECT_TRUE(is("P5\n3 2\n255\n"));
  EXPECT_TRUE(is("# c\nP1 2 2"));
  EXPECT_TRUE(is("P4 1 1"));
  EXPECT_FALSE(is("P7 1 1 255"));
  EXPECT_FALSE(is("P3 0 1 255"));
  EXPECT_FALSE(is("P3 x 1 255"));
  EXPECT_FALSE(is("GIF89a"));
}

// --- Writer -----------------------------------------------------------------

Bytes Write(const TBitmap& bmp, int bps, int spp, std::vector<std::string> comments = {}) {
  TIOParams params;
  params.BitsPerSample = bps;
  params.SamplesPerPixel = spp;
  params.PXM_Comments = std::move(comments);
  TMemoryStream out;
  TProgressRec progress;
  WritePXMStream(out, bmp, params, progress);
  EXPECT_FALSE(progress.IsAborting());
  return out.Bytes();
}

// A failed conversion gives an empty reference, so callers check Valid(). The name goes into a
// single-quoted shell word and must not contain a quote.
TRefImage NetpbmDecode(const Bytes& b, const std::string& name) {
  const std::string dir = TempDir("pxmwrite");
  SaveBytes(dir + "/" + name, b);
  const std::string cmd =
      "pnmtoplainpnm '" + dir + "/" + name + "' > '" + dir + "/" + name + ".plain' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  return LoadRef(dir + "/" + name + ".plain");
}

bool HaveNetpbm() { return std::system("command -v pnmtoplainpnm >/dev/null 2>&1") == 0; }

TEST(PXMWrite, EachFormRoundTripsThroughOurReaderAndNetpbm) {
  const TBitmap src = TestPicture(21, 5);
  // Rows of 11 pixels need two bytes. The black pixels test both: x = 3 sets 0x10 in the first
  // byte, x = 10 sets 0x20 in the second, the last bit before the padding.
  TBitmap mono(11, 3, TPixelFormat::pf1bit);
  mono.Fill(kWhite);
  mono.SetPixel(3, 1, kBlack);
  mono.SetPixel(10, 2, kBlack);
  TBitmap dithered = src;
  BlackWhiteDither(dithered);
  TBitmap grey = src;
  for (int y = 0; y < grey.Height(); ++y)
    for (int x = 0; x < grey.Width(); ++x) {
      const TColor c = grey.Pixel(x, y);
      const int l = Luminance(GetRValue(c), GetGValue(c), GetBValue(c));
      // Three equal channels make the picture exactly representable as P5.
      grey.SetPixel(x, y, RGB(l, l, l));
    }
  struct TCase {
    const char* Name;
    const TBitmap* Source;
    int Bps, Spp;
    const char* Magic;
    // What our reader must return. It differs from Source where the form changes the pixel format,
    // as when a 24-bit black and white picture comes back as 1-bit.
    const TBitmap* Expected;
  };
  // The dithered picture as a 24-bit image of black and white pixels.
  TBitmap blackWhite(dithered.Width(), dithered.Height());
  for (int y = 0; y < blackWhite.Height(); ++y)
    for (int x = 0; x < blackWhite.Width(); ++x) blackWhite.SetPixel(x, y, dithered.Pixel(x, y));
  TBitmap ramp(256, 2);  // every grey level, white included, stays itself
  // Row 0 rises and row 1 falls: x = 10 holds 10 above 245. A level that shifts by one on the way
  // out or back shows up.
  for (int v = 0; v < 256; ++v) ramp.SetPixel(v, 0, RGB(v, v, v)), ramp.SetPixel(255 - v, 1, RGB(v, v, v));
  // The parameters ask for a form; one that would change the picture gives
  // way to the next one that holds it.
  const TCase cases[] = {
      {"mono.pbm", &mono, 8, 3, "P4", &mono},          // a 1-bit image is always P4
      {"bw.pbm", &blackWhite, 1, 1, "P4", &dithered},  // read back as a 1-bit image
      {"bw_as_grey.pgm", &blackWhite, 8, 1, "P5", &blackWhite},
      {"grey_at_one_bit.pgm", &grey, 1, 1, "P5", &grey},
      {"colour_at_one_bit.ppm", &src, 1, 1, "P6", &src},  // no dither: the colours stay
      {"grey.pgm", &grey, 8, 1, "P5", &grey},
      {"ramp.pgm", &ramp, 8, 1, "P5", &ramp},
      {"colour_as_grey.ppm", &src, 8, 1, "P6", &src},
      {"grey_as_colour.ppm", &grey, 8, 3, "P6", &grey},
      {"colour.ppm", &src, 8, 3, "P6", &src},
      {"colour_other_depth.ppm", &src, 4, 1, "P6", &src},
  };
  for (const TCase& c : cases) {
    const Bytes b = Write(*c.Source, c.Bps, c.Spp);
    ASSERT_GE(b.size(), 3u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 2), c.Magic) << c.Name;
    EXPECT_EQ(b[2], ' ');
    const auto r = ReadPXM(b);
    ASSERT_FALSE(r->Aborted) << c.Name << ": " << r->Reason;
    EXPECT_TRUE(SameFormatAndPixels(r->Bitmap, *c.Expected)) << c.Name;
    // Without netpbm the case has still been checked through our own reader.
    if (!HaveNetpbm()) continue;
    const TRefImage ref = NetpbmDecode(b, c.Name);
    ASSERT_TRUE(ref.Valid()) << c.Name;
    EXPECT_EQ(CompareWithNetpbm(*c.Expected, ref, c.Name), 0);
  }
}

TEST(PXMWrite, CommentLinesAreWrittenAndReadBack) {
  const Bytes b = Write(TestPicture(2, 2), 8, 3, {"first line", "second line"});
  const std::string text(b.begin(), b.end());
  // Each comment is written as a line feed, "# text" and another line feed, hence the blank line
  // between two. The 4 takes in "255\n" itself, leaving out the samples.
  EXPECT_EQ(text.substr(0, text.find("255\n") + 4), "P6 \n# first line\n\n# second line\n2 2 255\n");
  const auto r = ReadPXM(b);
  // The blank line between the comments must not come back as an empty comment.
  EXPECT_EQ(r->Params->PXM_Comments, (std::vector<std::string>{"first line", "second line"}));
  const std::string pbm = [] {
    const Bytes p = Write(TBitmap(3, 1, TPixelFormat::pf1bit), 1, 1);
    return std::string(p.begin(), p.end());
  }();
  // P4 carries no maximum, so the header ends with the height.
  EXPECT_EQ(pbm.substr(0, 7), "P4 3 1\n");
}

TEST(PXMWrite, ShortWriteAborts) {
  // Twenty bytes cannot hold this picture in any form: even at one bit, ten rows of two bytes fill
  // them before the header is counted.
  TLimitedStream out(20);
  TIOParams params;
  TProgressRec progress;
  WritePXMStream(out, TestPicture(10, 10), params, progress);
  EXPECT_TRUE(progress.IsAborting());
}

}  // namespace
}  // namespace snapvane
