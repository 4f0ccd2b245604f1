// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG reader and writer: parameters, markers, density, scaling, colour
// spaces, damaged input and short writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/imageio.h"
#include "formats/jpeg.h"
#include "formats/limits.h"
#include "jpegpng_testutil.h"

namespace snapvane {
namespace {

using test::FixtureBytes;
using test::JPEGSegments;

// Drives the JPEG reader and writer over memory streams and checks pixels, parameters, markers and
// failure reports. ReadJPEG and WriteJPEG give each call a progress record of its own, so an abort
// does not carry over to the next call, and TReadResult returns the image with the outcome. The
// TIOParams record works both ways: it steers scale, colour space and quality, and a read fills it
// with what the file held, which a later write can use. Tests of position, progress and short
// writes call the stream functions directly.
struct TReadResult {
  TBitmap Image;
  bool Aborting = false;
  std::string Reason;
};

// params is input as well as output. With jsAuto its Width and Height choose the scale, and the
// read then overwrites them, so a record used twice can affect the second read. With paramsOnly
// the returned Image stays empty.
TReadResult ReadJPEG(const std::vector<std::uint8_t>& bytes, TIOParams& params, bool paramsOnly = false) {
  TMemoryStream s(bytes);
  TReadResult r;
  TProgressRec rec;
  ReadJPEGStream(s, r.Image, params, paramsOnly, rec);
  r.Aborting = rec.IsAborting();
  r.Reason = rec.AbortReason();
  return r;
}

std::vector<std::uint8_t> WriteJPEG(const TBitmap& image, TIOParams& params, bool* aborting = nullptr) {
  TMemoryStream s;
  TProgressRec rec;
  WriteJPEGStream(s, image, params, rec);
  if (aborting) *aborting = rec.IsAborting();
  // A caller that passes no pointer for the flag expects success, so an abort fails the test here
  // and shows its reason. With a pointer, the caller has to judge.
  EXPECT_TRUE(aborting || !rec.IsAborting()) << rec.AbortReason();
  return s.Bytes();
}

// Codes 0xC0 to 0xC2 are the baseline, extended and progressive frame headers. Their data holds
// the precision (1 byte), height (2), width (2) and then the component count, hence index 5. The
// result is -1 when there is no such header or it is too short.
int ComponentCount(const std::vector<std::uint8_t>& jpeg) {
  for (const auto& seg : JPEGSegments(jpeg))
    if (seg.Code >= 0xC0 && seg.Code <= 0xC2) return seg.Data.size() > 5 ? seg.Data[5] : -1;
  return -1;
}

TEST(JPEGRead, GreyscaleFileIs24BitWithColorSpace1) {
  TIOParams p;
  // The record starts with a wrong colour space and a palette of four entries, so the checks below
  // show that the read replaces old values and does not merely leave good defaults alone.
  p.JPEG_ColorSpace = jcCMYK;
  p.ColorMap.resize(4);
  p.ColorMapCount = 4;
  const TReadResult r = ReadJPEG(FixtureBytes("jpeg", "cjpeg_gray.jpg"), p);
  ASSERT_FALSE(r.Aborting) << r.Reason;
  EXPECT_EQ(r.Image.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(p.JPEG_ColorSpace, jcGrayScale);
  EXPECT_EQ(p.BitsPerSample, 8);
  EXPECT_EQ(p.SamplesPerPixel, 3);
  EXPECT_EQ(p.ColorMapCount, 0);
  EXPECT_TRUE(p.ColorMap.empty());
  // The library repeats the grey value in all three bytes.
  for (int x = 0; x < r.Image.Width(); ++x) {
    const std::uint8_t* px = r.Image.ScanLine(11) + 3 * x;
    EXPECT_TRUE(px[0] == px[1] && px[1] == px[2]);
  }
}

TEST(JPEGRead, DensityUnitsGiveDotsPerInch) {
  struct Case {
    const char* file;
    int dpi;
  } cases[] = {
      {"im_dpcm.jpg", 299},  // unit 2, 118 per cm: Trunc(118 x 2.54)
      {"cjpeg_q90.jpg", 1},  // unit 0, 1:1
      {"pil_444.jpg", 300},  // unit 1
      {"cjpeg_rgb.jpg", 1},  // no JFIF header: the library's 1:1 default
  };
  for (const Case& c : cases) {
    TIOParams p;
    // 77 is none of the expected results, so a read that left the density untouched would fail,
    // also for the files that give 1.
    p.DpiX = p.DpiY = 77;
    ASSERT_FALSE(ReadJPEG(FixtureBytes("jpeg", c.file), p, true).Aborting) << c.file;
    EXPECT_EQ(p.DpiX, c.dpi) << c.file;
    EXPECT_EQ(p.DpiY, c.dpi) << c.file;
  }
}

TEST(JPEGRead, ParamsOnlyFillsTheRecordWithoutPixels) {
  TIOParams p;
  // The 3 x 3 size differs from the file's 37 x 23, so any resize of the bitmap would show.
  TBitmap untouched(3, 3);
  TMemoryStream s(FixtureBytes("jpeg", "cjpeg_progressive.jpg"));
  TProgressRec rec;
  ReadJPEGStream(s, untouched, p, true, rec);
  EXPECT_FALSE(rec.IsAborting());
  EXPECT_EQ(untouched.Width(), 3);
  EXPECT_EQ(p.Width, 37);
  EXPECT_EQ(p.Height, 23);
  EXPECT_TRUE(p.JPEG_Progressive);
  EXPECT_EQ(p.JPEG_ColorSpace, jcYCbCr);
}

// A 1600 x 1200 file made by our writer (flat blocks encode quickly).
const std::vector<std::uint8_t>& LargeJPEG() {
  // Encoded once, on the first call, and then handed out by reference, because several tests read
  // it.
  static const std::vector<std::uint8_t> bytes = [] {
    TBitmap big(1600, 1200);
    big.Fill(RGB(40, 90, 200));
    big.FillRect(100, 100, 900, 700, RGB(250, 250, 250));
    TIOParams p;
    return WriteJPEG(big, p);
  }();
  return bytes;
}

TEST(JPEGRead, ScaleChoosesTheDenominator) {
  // With jsAuto the wanted pixel count picks the nearest scaled size. 400 x 300 is 120000, exactly
  // what denominator 4 gives; 1500 x 1100 is 1650000, nearer to the full 1920000 than to the
  // 480000 of denominator 2; 10 x 10 is below every choice and gets the largest denominator, 8.
  // jsFullSize takes no notice of the wanted size.
  struct Case {
    TJPEGScale scale;
    int wantW, wantH;  // Width x Height in the record before the read
    int outW, outH;
  } cases[] = {
      {jsAuto, 400, 300, 400, 300},  // denominator 4
      {jsAuto, 0, 0, 1600, 1200},    // nothing wanted: full size
      {jsAuto, 1500, 1100, 1600, 1200}, {jsAuto, 10, 10, 200, 150},  {jsFullSize, 400, 300, 1600, 1200},
      {jsHalf, 0, 0, 800, 600},         {jsQuarter, 0, 0, 400, 300}, {jsEighth, 0, 0, 200, 150},
  };
  for (const Case& c : cases) {
    // Each case needs a new record, because the read replaces the wanted Width and Height with the
    // resulting ones.
    TIOParams p;
    p.JPEG_Scale = c.scale;
    p.Width = c.wantW;
    p.Height = c.wantH;
    const TReadResult r = ReadJPEG(LargeJPEG(), p);
    ASSERT_FALSE(r.Aborting) << r.Reason;
    EXPECT_EQ(p.Width, c.outW) << int(c.scale) << " " << c.wantW;
    EXPECT_EQ(p.Height, c.outH);
    EXPECT_EQ(r.Image.Width(), c.outW);
    EXPECT_EQ(r.Image.Height(), c.outH);
  }
}

TEST(JPEGRead, AutoScaleTieGoesToTheSmallerDenominator) {
  // 1600 x 1200: d=1 gives 1920000 pixels, d=2 gives 480000; halfway is 1200000.
  EXPECT_EQ(JPEGAutoScaleDenominator(1600, 1200, 1200000), 1);
  // One pixel below halfway tips the choice: 1199999 is 719999 away from 480000 but 720001 away
  // from 1920000.
  EXPECT_EQ(JPEGAutoScaleDenominator(1600, 1200, 1199999), 2);
  // Zero means that no size is wanted and gives full size, while a count of 1 is a real request
  // and gets the smallest image.
  EXPECT_EQ(JPEGAutoScaleDenominator(1600, 1200, 0), 1);
  EXPECT_EQ(JPEGAutoScaleDenominator(1600, 1200, 1), 8);
  // Integer division of the sides: 15 x 15 at d=8 is 1 x 1.
  EXPECT_EQ(JPEGAutoScaleDenominator(15, 15, 1), 8);
}

TEST(JPEGMarkers, JFIFAndCommentKeepOneEntryAndResaveOnce) {
  const std::vector<std::uint8_t> file = FixtureBytes("jpeg", "im_comment.jpg");
  TIOParams p;
  const TReadResult r = ReadJPEG(file, p);
  ASSERT_FALSE(r.Aborting) << r.Reason;
  ASSERT_EQ(p.JPEG_MarkerList.Count(), 1);
  EXPECT_EQ(p.JPEG_MarkerList.MarkerType(0), 254);
  const std::string comment = "Snapvane test comment";
  EXPECT_EQ(std::string(p.JPEG_MarkerList.MarkerData(0).begin(), p.JPEG_MarkerList.MarkerData(0).end()),
            comment);

  const std::vector<std::uint8_t> saved = WriteJPEG(r.Image, p);
  int jfif = 0, comments = 0;
  for (const auto& seg : JPEGSegments(saved)) {
    // A JFIF header kept in the marker list would be written next to the writer's own and make
    // this count 2.
    if (seg.Code == 0xE0 && seg.Data.size() >= 5 && std::memcmp(seg.Data.data(), "JFIF", 5) == 0) ++jfif;
    if (seg.Code == 0xFE) {
      ++comments;
      EXPECT_EQ(std::string(seg.Data.begin(), seg.Data.end()), comment);
    }
  }
  EXPECT_EQ(jfif, 1);
  EXPECT_EQ(comments, 1);
}

TEST(JPEGMarkers, MarkersAreKeptAndWrittenInFileOrder) {
  TIOParams p;
  const TReadResult r = ReadJPEG(FixtureBytes("jpeg", "pil_exif_comment.jpg"), p);
  ASSERT_FALSE(r.Aborting) << r.Reason;
  ASSERT_EQ(p.JPEG_MarkerList.Count(), 2);
  EXPECT_EQ(p.JPEG_MarkerList.MarkerType(0), 225);  // Exif
  EXPECT_EQ(p.JPEG_MarkerList.MarkerType(1), 254);
  const std::vector<std::uint8_t> exif = p.JPEG_MarkerList.MarkerData(0);

  std::vector<int> order;
  for (const auto& seg : JPEGSegments(WriteJPEG(r.Image, p)))
    if (seg.Code >= 0xE0 || seg.Code == 0xFE) {
      order.push_back(seg.Code);
      if (seg.Code == 0xE1) {
        EXPECT_EQ(seg.Data, exif);
      }
    }
  // The writer's JFIF header comes first, and the kept markers follow in the order of the list.
  EXPECT_EQ(order, (std::vector<int>{0xE0, 0xE1, 0xFE}));
}

TEST(JPEGMarkers, IPTCSurvivesLoadAndSaveThroughTheFileComponent) {
  TIPTCInfoList iptc;
  iptc.AddStringItem(2, 120, "Caption of the capture");
  iptc.AddStringItem(2, 25, "keyword");
  const std::vector<std::uint8_t> app13 = iptc.SaveToAPP13();
  TIOParams p;
  // 237 is 0xED, the APP13 marker, in which JPEG files carry IPTC data.
  p.JPEG_MarkerList.AddMarker(237, app13.data(), app13.size());
  const std::vector<std::uint8_t> file = WriteJPEG(test::TestPattern(16, 16, false), p);

  TImageIO io;
  TBitmap image;
  io.SetAttachedBitmap(&image);
  TMemoryStream in(file);
  io.LoadFromStream(in);
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  ASSERT_EQ(io.Params().IPTC_Info.Count(), 2);
  EXPECT_EQ(io.Params().IPTC_Info.StringItem(0), "Caption of the capture");

  TMemoryStream out;
  io.SaveToStream(out, ftJPEG);
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  int found = 0;
  for (const auto& seg : JPEGSegments(out.Bytes()))
    if (seg.Code == 0xED) {
      ++found;
      // The record has two places for this data, JPEG_MarkerList and IPTC_Info, yet one segment
      // must come out, equal to the first byte for byte.
      EXPECT_EQ(seg.Data, app13);
    }
  EXPECT_EQ(found, 1);
}

TEST(JPEGRead, TruncatedFileLoadsWithoutAnError) {
  std::vector<std::uint8_t> file = FixtureBytes("jpeg", "cjpeg_q90.jpg");
  // The reference holds 16-bit samples with red as channel 0. Dividing by 257 brings 65535 to 255,
  // and the red byte of a pixel is at offset 2 because rows are stored blue, green, red. The
  // tolerance of 2 leaves room for rounding in the decoder.
  const test::TReference ref = test::LoadReference("jpeg", "cjpeg_q90.ref");
  file.erase(file.end() - 100, file.end());  // cuts into the last row of blocks

  TImageIO io;
  TBitmap image;
  io.SetAttachedBitmap(&image);
  TMemoryStream in(file);
  io.LoadFromStreamFormat(in, ftJPEG);
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(io.AbortReason, "");
  ASSERT_EQ(image.Width(), 37);
  ASSERT_EQ(image.Height(), 23);
  // The rows that were in the file are decoded as usual.
  for (int x = 0; x < 37; ++x) EXPECT_NEAR(image.ScanLine(0)[3 * x + 2], ref.At(x, 0, 0) / 257, 2) << x;
}

TEST(JPEGRead, BadInputFailsCleanly) {
  const std::vector<std::uint8_t> good = FixtureBytes("jpeg", "cjpeg_q90.jpg");
  // Works on a copy of the good file, so each case has just its own damage.
  auto corrupt = [&](std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> b = good;
    b[at] = value;
    return b;
  };
  std::size_t sof = 0;
  // Finds the frame header, whose fields the cases below patch. Counted from its FF byte, the
  // marker and length take 4 bytes, the precision is at 4, the height at 5 and 6, the width at 7
  // and 8, and the component count at 9.
  for (std::size_t i = 2; i + 1 < good.size(); ++i)
    if (good[i] == 0xFF && good[i + 1] == 0xC0) {
      sof = i;
      break;
    }
  // Zero means that no header was found; the patches would then land on unrelated bytes near the
  // start of the file.
  ASSERT_GT(sof, 0u);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
      {"signature only", {0xFF, 0xD8, 0xFF}},
      {"header cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 40)},
      {"zero height",
       [&] {
         auto b = corrupt(sof + 5, 0);
         b[sof + 6] = 0;
         return b;
       }()},
      {"bad precision", corrupt(sof + 4, 12)},
      {"bad component count", corrupt(sof + 9, 7)},
  };
  for (const Case& c : cases) {
    TIOParams p;
    const TReadResult r = ReadJPEG(c.bytes, p);
    EXPECT_TRUE(r.Aborting) << c.name;
    EXPECT_FALSE(r.Reason.empty()) << c.name;
  }
}

TEST(JPEGRead, EndlessProgressiveScansAreRefused) {
  // The last scan of a progressive file repeated: the library only warns
  // about the odd progression and would walk the whole image per scan.
  const std::vector<std::uint8_t> file = FixtureBytes("jpeg", "cjpeg_progressive.jpg");
  std::size_t lastSOS = 0;
  // There is no break, so the last match stays. Inside scan data an FF byte is followed by 00 or a
  // restart code, so FF DA there cannot be mistaken for a scan.
  for (std::size_t i = 2; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xDA) lastSOS = i;
  ASSERT_GT(lastSOS, 0u);
  // The file must finish with the two-byte end marker FF D9; the bytes from lastSOS up to it are
  // then one whole scan that can be repeated.
  const std::size_t eoi = file.size() - 2;
  ASSERT_EQ(file[eoi + 1], 0xD9);
  std::vector<std::uint8_t> bytes(file.begin(), file.begin() + eoi);
  // The copies go in front of the end marker, since decoding stops there. The 100 extra scans put
  // the total well over the limit, whatever number the file has itself.
  for (int n = 0; n < kMaxJPEGScans + 100; ++n)
    bytes.insert(bytes.end(), file.begin() + lastSOS, file.begin() + eoi);
  bytes.insert(bytes.end(), {0xFF, 0xD9});
  TIOParams p;
  const TReadResult r = ReadJPEG(bytes, p);
  EXPECT_TRUE(r.Aborting);
  EXPECT_EQ(r.Reason, "JPEG: too many progressive scans");

  // A few extra scans are only warnings: the file still loads.
  std::vector<std::uint8_t> some(file.begin(), file.begin() + eoi);
  for (int n = 0; n < 5; ++n) some.insert(some.end(), file.begin() + lastSOS, file.begin() + eoi);
  some.insert(some.end(), {0xFF, 0xD9});
  TIOParams q;
  const TReadResult ok = ReadJPEG(some, q);
  EXPECT_FALSE(ok.Aborting) << ok.Reason;
}

TEST(JPEGRead, PixelLimitRefusesBeforeAllocating) {
  SetMaxImagePixels(1000);
  TIOParams p;
  const TReadResult r = ReadJPEG(FixtureBytes("jpeg", "cjpeg_q90.jpg"), p);  // 37 x 23 = 851: fits
  const TReadResult big = ReadJPEG(LargeJPEG(), p);
  // The limit is global, so it is reset before the checks. An ASSERT between the two calls could
  // leave the test early and keep 1000 pixels in force for the tests that follow.
  SetMaxImagePixels(0);
  EXPECT_FALSE(r.Aborting) << r.Reason;
  EXPECT_TRUE(big.Aborting);
  // The message names the size of the file's image, so the user can see why it was refused.
  EXPECT_EQ(big.Reason, "image too large: 1600 x 1200");
}

TEST(JPEGRead, StreamEndsJustAfterTheImage) {
  std::vector<std::uint8_t> bytes = FixtureBytes("jpeg", "cjpeg_q90.jpg");
  const std::size_t length = bytes.size();
  const std::string tail = "NEXT IMAGE";
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  TMemoryStream s(bytes);
  TBitmap image;
  TIOParams p;
  TProgressRec rec;
  ReadJPEGStream(s, image, p, false, rec);
  ASSERT_FALSE(rec.IsAborting());
  // The position must be on the first byte of the tail, even if the decoder has fetched more input
  // than it used. Otherwise a caller could not read on from the same stream.
  EXPECT_EQ(s.Position(), static_cast<std::int64_t>(length));
}

TEST(JPEGRead, ProgressReachesHundredAndAbortStopsTheRead) {
  TIOParams p;
  std::vector<int> seen;
  TProgressRec rec;
  rec.OnProgress = [&](void*, int per) { seen.push_back(per); };
  TMemoryStream s(LargeJPEG());
  TBitmap image;
  ReadJPEGStream(s, image, p, false, rec);
  ASSERT_FALSE(rec.IsAborting());
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  // Equal values in a row are allowed; the percentage must just never go back.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

  // A handler that asks to stop halfway (as a Cancel button does).
  bool stop = false;
  TProgressRec cancel;
  // The record holds a pointer to the flag, so the handler can set stop during the read, and the
  // flag has to outlive the call.
  cancel.Aborting = &stop;
  int calls = 0;
  cancel.OnProgress = [&](void*, int per) {
    ++calls;
    if (per >= 50) stop = true;
  };
  TMemoryStream s2(LargeJPEG());
  TIOParams p2;
  ReadJPEGStream(s2, image, p2, false, cancel);
  EXPECT_TRUE(stop);
  // Val counts rows here: 50 per cent of 1200 is row 600, so a read that stops at the request ends
  // between there and the last row.
  EXPECT_LT(cancel.Val, 1200);
  EXPECT_GE(cancel.Val, 600);
  // The record is filled before the pixels are decoded, so it holds the size even after a
  // cancelled read.
  EXPECT_EQ(p2.Width, 1600);
}

TEST(JPEGWrite, DensityIsWrittenInDotsPerInchLow16Bits) {
  // The density fields of the JFIF header have 16 bits. 70000 is 65536 + 4464, so 4464 is what
  // gets stored.
  struct Case {
    int dpi, stored;
  } cases[] = {{300, 300}, {96, 96}, {70000, 70000 & 0xFFFF}};
  for (const Case& c : cases) {
    TIOParams p;
    p.DpiX = c.dpi;
    p.DpiY = 72;
    const auto segs = JPEGSegments(WriteJPEG(test::TestPattern(8, 8, false), p));
    ASSERT_FALSE(segs.empty());
    ASSERT_EQ(segs[0].Code, 0xE0);
    const auto& d = segs[0].Data;  // "JFIF\0", version, unit, X, Y
    // Unit 1 stands for dots per inch. The differing X and Y values would reveal a swap of the two
    // fields.
    EXPECT_EQ(d[7], 1);
    EXPECT_EQ(d[8] << 8 | d[9], c.stored);
    EXPECT_EQ(d[10] << 8 | d[11], 72);
  }
}

TEST(JPEGWrite, EveryColorSpaceRoundTrips) {
  const TBitmap src = test::TestPattern(40, 24, false);
  struct Case {
    TJPEGColorSpace cs;
    int components;
  } cases[] = {{jcRGB, 3}, {jcGrayScale, 1}, {jcYCbCr, 3}, {jcCMYK, 4}, {jcYCbCrK, 4}};
  for (const Case& c : cases) {
    TIOParams p;
    p.JPEG_ColorSpace = c.cs;
    p.JPEG_Quality = 95;
    const std::vector<std::uint8_t> file = WriteJPEG(src, p);
    EXPECT_EQ(ComponentCount(file), c.components) << int(c.cs);
    TIOParams back;
    const TReadResult r = ReadJPEG(file, back);
    ASSERT_FALSE(r.Aborting) << r.Reason;
    // The colour space must be recognised from the file alone, as back is a new record. The
    // component count cannot settle it, because RGB and YCbCr both have three and CMYK and YCbCrK
    // both have four.
    EXPECT_EQ(back.JPEG_ColorSpace, c.cs);
    if (c.cs == jcGrayScale) {
      // Colour is lost in a grey file, so the result is compared with a grey copy of the source.
      // Adding 500 rounds to nearest: pure red gives (255 x 299 + 500) / 1000 = 76.
      TBitmap grey = src;
      for (int y = 0; y < grey.Height(); ++y)
        for (int x = 0; x < grey.Width(); ++x) {
          std::uint8_t* px = grey.ScanLine(y) + 3 * x;
          // The library's luminance weights (0.299, 0.587, 0.114).
          const int l = (px[2] * 299 + px[1] * 587 + px[0] * 114 + 500) / 1000;
          px[0] = px[1] = px[2] = static_cast<std::uint8_t>(l);
        }
      EXPECT_LT(test::MeanDifference(grey, r.Image), 4.0);
    } else {
      EXPECT_LT(test::MeanDifference(src, r.Image), 6.0) << int(c.cs);
    }
  }
}

TEST(JPEGWrite, CMYKFormulasBothWays) {
  // The black component is the largest of the three colour bytes, and the others are scaled by 255
  // / black. For a black pixel it is 1 rather than 0, which keeps that division defined.
  struct Case {
    std::uint8_t bgr[3];
    std::uint8_t cmyk[4];
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0, 1}},  // black: black component 1
      {{255, 255, 255}, {255, 255, 255, 255}},
      {{0, 0, 255}, {255, 0, 0, 255}},        // red
      {{10, 100, 200}, {255, 127, 12, 200}},  // 100*255/200 = 127, 10*255/200 = 12
  };
  for (const Case& c : cases) {
    std::uint8_t cmyk[4];
    JPEGBGRToCMYK(c.bgr, cmyk, 1);
    EXPECT_EQ(std::vector<int>(cmyk, cmyk + 4), std::vector<int>(c.cmyk, c.cmyk + 4));
  }
  const std::uint8_t in[8] = {255, 128, 0, 200, 10, 20, 30, 0};
  std::uint8_t out[6];
  // First pixel: red is 255 x 200 / 255 = 200, green is 128 x 200 / 255 = 100 and blue is 0,
  // stored in the order blue, green, red. In the second pixel the black component is 0, which
  // makes all three 0.
  JPEGCMYKToBGR(in, out, 2);
  // red = cyan x black div 255 ...
  EXPECT_EQ(std::vector<int>(out, out + 6), (std::vector<int>{0, 100, 200, 0, 0, 0}));
}

TEST(JPEGWrite, CMYKFileResavedKeepsFourComponents) {
  for (const char* name : {"pil_cmyk.jpg", "im_ycck.jpg"}) {
    TIOParams p;
    const TReadResult r = ReadJPEG(FixtureBytes("jpeg", name), p);
    ASSERT_FALSE(r.Aborting) << r.Reason;
    // Re-saved as CMYK whatever it was; the file's own Adobe marker (a YCCK
    // transform for the second) must not override the new one.
    p.JPEG_ColorSpace = jcCMYK;
    p.JPEG_Quality = 95;
    const std::vector<std::uint8_t> file = WriteJPEG(r.Image, p);
    EXPECT_EQ(ComponentCount(file), 4) << name;
    TIOParams back;
    const TReadResult again = ReadJPEG(file, back);
    ASSERT_FALSE(again.Aborting) << again.Reason;
    EXPECT_EQ(back.JPEG_ColorSpace, jcCMYK) << name;
    EXPECT_LT(test::MeanDifference(r.Image, again.Image), 4.0) << name;
  }
}

TEST(JPEGWrite, OptionsChangeTheFile) {
  const TBitmap src = test::TestPattern(64, 48, false);
  TIOParams base;
  // The records compared with this one use the same quality, except the one that tests quality
  // itself, so a difference in the output comes from the option under test.
  base.JPEG_Quality = 75;
  const auto plain = WriteJPEG(src, base);

  TIOParams q;
  q.JPEG_Quality = 20;
  EXPECT_LT(WriteJPEG(src, q).size(), plain.size());

  TIOParams huff;
  huff.JPEG_Quality = 75;
  huff.JPEG_OptimalHuffman = true;
  EXPECT_LT(WriteJPEG(src, huff).size(), plain.size());

  TIOParams prog;
  prog.JPEG_Quality = 75;
  prog.JPEG_Progressive = true;
  const auto progressive = WriteJPEG(src, prog);
  TIOParams back;
  ASSERT_FALSE(ReadJPEG(progressive, back).Aborting);
  EXPECT_TRUE(back.JPEG_Progressive);

  TIOParams smooth;
  smooth.JPEG_Quality = 75;
  smooth.JPEG_Smooth = 60;
  // Smoothing alters the pixels before they are encoded, so the test asks for different bytes and
  // says nothing about the size.
  EXPECT_NE(WriteJPEG(src, smooth), plain);

  for (const TJPEGDCTMethod m : {jdIntegerFast, jdFloat}) {
    TIOParams dct;
    dct.JPEG_Quality = 75;
    dct.JPEG_DCTMethod = m;
    const auto file = WriteJPEG(src, dct);
    TIOParams r;
    // The method is set for decoding as well, so both directions of the transform are covered.
    r.JPEG_DCTMethod = m;
    const TReadResult img = ReadJPEG(file, r);
    ASSERT_FALSE(img.Aborting);
    EXPECT_LT(test::MeanDifference(src, img.Image), 8.0);
  }
}

TEST(JPEGWrite, OneBitImageIsExpanded) {
  TBitmap bw(20, 10, TPixelFormat::pf1bit);
  bw.Fill(kBlack);
  bw.FillRect(10, 0, 20, 10, kWhite);
  TIOParams p;
  p.JPEG_Quality = 95;
  const TReadResult r = ReadJPEG(WriteJPEG(bw, p), p);
  ASSERT_FALSE(r.Aborting);
  // Columns 2 and 17 lie in blocks of 8 that the edge at x = 10 does not cross, so ringing around
  // the edge cannot disturb them.
  EXPECT_LT(r.Image.ScanLine(5)[3 * 2], 10);
  EXPECT_GT(r.Image.ScanLine(5)[3 * 17], 245);
}

TEST(JPEGWrite, ShortWriteSetsAborting) {
  const TBitmap src = test::TestPattern(200, 200);
  TIOParams p;
  // The stream takes at most 1000 bytes, less than the encoded 200 x 200 image needs, so the
  // writer runs into the end in the middle of its output.
  test::TLimitedStream s(1000);
  TProgressRec rec;
  WriteJPEGStream(s, src, p, rec);
  EXPECT_TRUE(rec.IsAborting());
  EXPECT_EQ(rec.AbortReason(), "short write");
  EXPECT_LE(s.Size(), 1000);
}

TEST(JPEGWrite, EmptyImageFailsCleanly) {
  // A default bitmap has no pixels; the writer must report this through the progress record.
  TBitmap empty;
  TIOParams p;
  TMemoryStream s;
  TProgressRec rec;
  WriteJPEGStream(s, empty, p, rec);
  EXPECT_TRUE(rec.IsAborting());
}

TEST(JPEGStream, SignatureTestLeavesThePosition) {
  // The leading 0 puts the signature FF D8 FF at position 1, which shows that the test looks at
  // the current position and not at the start of the stream.
  TMemoryStream s(std::vector<std::uint8_t>{0, 0xFF, 0xD8, 0xFF, 0xE0});
  s.SetPosition(1);
  EXPECT_TRUE(IsJPEGStream(s));
  EXPECT_EQ(s.Position(), 1);
  s.SetPosition(0);
  EXPECT_FALSE(IsJPEGStream(s));
  s.SetPosition(3);
  EXPECT_FALSE(IsJPEGStream(s));  // two bytes left
  EXPECT_EQ(s.Position(), 3);
}

}  // namespace
}  // namespace snapvane
