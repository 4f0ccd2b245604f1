// SPDX-License-Identifier: GPL-3.0-or-later
// BMP writer: every depth, compression and header, re-read by our reader and
// decoded by ImageMagick (Pillow for the 64-byte header, whose colour table
// ImageMagick 6 misplaces), all compared with the pixels the writer meant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "bmpside_testutil.h"
#include "formats/bmp.h"
#include "formats/codecio.h"
#include "imaging/bw.h"
#include "imaging/palette.h"
#include "imaging/quantizer.h"

namespace snapvane {
namespace {

using namespace test;

// One row of the write matrix: the first group of fields is what the writer is asked for, the last
// three what the file must then contain. They differ where the writer settles on another depth or
// drops the compression, so Depth is not simply BitsPerSample times SamplesPerPixel.
struct TWriteCase {
  const char* Name;
  int BitsPerSample, SamplesPerPixel;
  TBMPVersion Version;
  TBMPCompression Compression;
  // 4 bits with 3 samples gives 4, 5 bits with 3 samples gives 24.
  int Depth;  // bits per pixel expected in the file
  // Value of the header's compression field: 0 uncompressed, 1 RLE8, 2 RLE4. It is not compared
  // for the 12-byte header, which has no such field.
  std::uint32_t FileCompression;
  std::uint32_t HeaderSize;
};

// The picture the writer means to store: the source through the quantizer's
// palette (the test pictures have more colours than any palette holds), the
// ordered dither for 1 bit, the source for 24 bits.
TBitmap Expected(const TBitmap& src, int depth) {
  if (depth == 24) return src;
  if (depth == 1) {
    TBitmap d = DuplicateBitmap(src);
    BlackWhiteDither(d);
    return d;
  }
  // The colour limit is the full table of the depth: 1 << 4 = 16 or 1 << 8 = 256.
  TQuantizer q(src, nullptr, 0, 1 << depth);
  TBitmap out = DuplicateBitmap(src);
  for (int y = 0; y < out.Height(); ++y) {
    std::uint8_t* p = out.ScanLine(y);
    for (int x = 0; x < out.Width(); ++x, p += 3) {
      // Lookup reads the source pixel through p before the next line overwrites it in place; the
      // colour is held in c, so the order of the three stores does not matter.
      const TRGB24 c = q.Palette()[static_cast<std::size_t>(q.Lookup(p))];
      p[0] = c.b, p[1] = c.g, p[2] = c.r;
    }
  }
  return out;
}

// Turns a bitmap into the decoders' result type, so that CountDifferences can also compare two of
// our own bitmaps. Samples are appended row by row from the top, three to a pixel, which must
// match Channels = 3.
TRefImage ToRef(const TBitmap& bmp) {
  TRefImage r;
  r.Width = bmp.Width(), r.Height = bmp.Height(), r.Channels = 3, r.MaxVal = 255;
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x) {
      int red, green, blue;
      PixelRGB(bmp, x, y, red, green, blue);
      r.Samples.insert(r.Samples.end(), {red, green, blue});
    }
  return r;
}

class BMPWrite : public ::testing::TestWithParam<TWriteCase> {};

TEST_P(BMPWrite, RoundTripsThroughOurReaderAndAnIndependentDecoder) {
  const TWriteCase& c = GetParam();
  // An odd width makes row padding count: 29 pixels take 87 bytes padded to 88 at 24 bits, 29
  // padded to 32 at 8 bits and 15 padded to 16 at 4 bits.
  const TBitmap src = TestPicture(29, 11);
  TIOParams params;
  params.BitsPerSample = c.BitsPerSample;
  params.SamplesPerPixel = c.SamplesPerPixel;
  params.BMP_Version = c.Version;
  params.BMP_Compression = c.Compression;
  params.DpiX = 300;
  params.DpiY = 150;
  TMemoryStream out;
  TProgressRec progress;
  WriteBMPStream(out, src, params, progress);
  ASSERT_FALSE(progress.IsAborting()) << progress.AbortReason();
  const std::vector<std::uint8_t>& b = out.Bytes();
  // Fatal, because the header checks below read as far as byte 53.
  ASSERT_GT(b.size(), 54u);
  // Header fix-up: sizes, offset, depth, compression.
  EXPECT_EQ(GetU32LE(b.data() + 2), b.size());
  EXPECT_EQ(GetU32LE(b.data() + 14), c.HeaderSize);
  const std::uint32_t offset = GetU32LE(b.data() + 10);
  // The 12-byte header goes with 3-byte table entries, the longer ones with 4-byte entries. At 8
  // bits and a 40-byte header the table takes 256 * 4 = 1024 bytes and the pixels start at 1078;
  // at 1 bit and a 12-byte header it takes 6 and they start at 32.
  const std::uint32_t tableBytes = c.Depth <= 8 ? (1u << c.Depth) * (c.HeaderSize == 12 ? 3 : 4) : 0;
  EXPECT_EQ(offset, 14 + c.HeaderSize + tableBytes);
  // The 12-byte header stores width and height in 16 bits each instead of 32, which puts the depth
  // at byte 24 rather than 28, and it ends there, so the later fields do not exist.
  if (c.HeaderSize == 12) {
    EXPECT_EQ(GetU16LE(b.data() + 24), c.Depth);
  } else {
    EXPECT_EQ(GetU16LE(b.data() + 28), c.Depth);
    EXPECT_EQ(GetU32LE(b.data() + 30), c.FileCompression);
    // Taken from the real file length, so it holds for run-length data too, where the size cannot
    // be worked out from width and height.
    EXPECT_EQ(GetU32LE(b.data() + 34), b.size() - offset);  // image size
    EXPECT_EQ(GetU32LE(b.data() + 38), 11811u);             // Round(300 / 2.54 * 100)
    // Holds for 24 bits as well, where the field is 1 << 24 although there is no colour table.
    EXPECT_EQ(GetU32LE(b.data() + 54 - 4), 1u << c.Depth);  // important colours
  }
  // The writer hands the palette it used back through params; the comparison with the re-read
  // table further down depends on that.
  if (c.Depth <= 8) {
    EXPECT_EQ(params.ColorMapCount, 1 << c.Depth);
  }

  const TBitmap expected = Expected(src, c.Depth);
  // Our reader.
  TMemoryStream in(b);
  TBitmap back;
  TIOParams readParams;
  TProgressRec readProgress;
  ReadBMPStream(in, back, 0, false, readProgress, readParams);
  ASSERT_FALSE(readProgress.IsAborting()) << readProgress.AbortReason();
  EXPECT_EQ(CountDifferences(back, ToRef(expected), std::string(c.Name) + " re-read"), 0);
  if (c.Depth <= 8) {
    // Equal pixels alone would not show a reordered table, since the indices could be reordered
    // with it.
    EXPECT_EQ(readParams.ColorMap, params.ColorMap);
  }

  // An independent decoder.
  const bool pillow = c.HeaderSize == 64 && c.Depth <= 8;
  // The skip comes after the header and re-read checks, so these still count on a machine without
  // the decoder.
  if (pillow ? !HavePillow() : !HaveImageMagick()) GTEST_SKIP() << "decoder missing";
  const std::string path = TempDir("bmpwrite") + "/" + c.Name + ".bmp";
  SaveBytes(path, b);
  const TRefImage ref = pillow ? DecodeWithPillow(path) : DecodeWithImageMagick(path);
  ASSERT_TRUE(ref.Valid()) << path;
  EXPECT_EQ(CountDifferences(expected, ref, std::string(c.Name) + " independent"), 0);
  // Not reached when the decoder returns no valid picture, because the ASSERT above leaves the
  // test first; the file then stays on disk.
  std::filesystem::remove(path);
}

// The last three numbers of a row are Depth, FileCompression and HeaderSize. Asking for RLE at 24
// bits still expects compression 0, and bmpWin1 still expects the 40-byte header. The names become
// both test names and file names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Depths, BMPWrite,
    ::testing::Values(TWriteCase{"bw", 1, 1, bmpWin3, bmpUncompressed, 1, 0, 40},
                      TWriteCase{"c16", 4, 1, bmpWin3, bmpUncompressed, 4, 0, 40},
                      TWriteCase{"c16_rle4", 4, 1, bmpWin3, bmpRLE, 4, 2, 40},
                      TWriteCase{"c16_from_colour_depth", 4, 3, bmpWin3, bmpUncompressed, 4, 0, 40},
                      TWriteCase{"c256", 8, 1, bmpWin3, bmpUncompressed, 8, 0, 40},
                      TWriteCase{"c256_rle8", 8, 1, bmpWin3, bmpRLE, 8, 1, 40},
                      TWriteCase{"true", 8, 3, bmpWin3, bmpUncompressed, 24, 0, 40},
                      TWriteCase{"true_rle_ignored", 8, 3, bmpWin3, bmpRLE, 24, 0, 40},
                      TWriteCase{"c65536_is_24", 5, 3, bmpWin3, bmpUncompressed, 24, 0, 40},
                      TWriteCase{"win1_header", 8, 1, bmpWin1, bmpUncompressed, 8, 0, 40},
                      TWriteCase{"os2v2_c256_rle8", 8, 1, bmpOS2v2, bmpRLE, 8, 1, 64},
                      TWriteCase{"os2v2_c16", 4, 1, bmpOS2v2, bmpUncompressed, 4, 0, 64},
                      TWriteCase{"os2v2_true", 8, 3, bmpOS2v2, bmpUncompressed, 24, 0, 64},
                      TWriteCase{"os2v1_bw", 1, 1, bmpOS2v1, bmpUncompressed, 1, 0, 12},
                      TWriteCase{"os2v1_c16", 4, 1, bmpOS2v1, bmpRLE, 4, 0, 12},
                      TWriteCase{"os2v1_c256_rle_ignored", 8, 1, bmpOS2v1, bmpRLE, 8, 0, 12},
                      TWriteCase{"os2v1_true", 8, 3, bmpOS2v1, bmpUncompressed, 24, 0, 12}),
    [](const auto& info) { return std::string(info.param.Name); });

// At 1 bit a source of exactly two colours is stored with those colours instead of being dithered
// to black and white, so the file can be compared with src itself.
TEST(BMPWrite, TwoColourImageKeepsItsColoursDarkerFirst) {
  TBitmap src(19, 5);
  src.Fill(RGB(255, 0, 0));
  // Sets seven blue pixels, at x = 0, 3 .. 18 in rows 0, 3, 1, 4, 2, 0, 3, so each of the five
  // rows mixes both colours.
  for (int x = 0; x < 19; x += 3) src.SetPixel(x, x % 5, RGB(0, 0, 255));
  TIOParams params;
  params.BitsPerSample = 1;
  params.SamplesPerPixel = 1;
  TMemoryStream out;
  TProgressRec progress;
  WriteBMPStream(out, src, params, progress);
  // Fatal, because the next lines index two entries.
  ASSERT_EQ(params.ColorMapCount, 2);
  EXPECT_EQ(params.ColorMap[0], MakeRGB(0, 0, 255));  // blue is darker than red
  EXPECT_EQ(params.ColorMap[1], MakeRGB(255, 0, 0));
  EXPECT_EQ(GetU16LE(out.Bytes().data() + 28), 1);
  if (!HaveImageMagick()) GTEST_SKIP();
  const std::string path = TempDir("bmpwrite") + "/two.bmp";
  SaveBytes(path, out.Bytes());
  EXPECT_EQ(CountDifferences(src, DecodeWithImageMagick(path), "two colours"), 0);
}

TEST(BMPWrite, PaletteHoldsTheImagesOwnColoursUpToItsSizeElseTheQuantizers) {
  // 15 dark colours and white at 4 bits: every colour is stored exactly,
  // white included.
  TBitmap src(16, 4);
  // Each column has its own red value, 0 to 70 in steps of 5, so the 15 columns give 15 distinct
  // colours, none of them white.
  for (int x = 0; x < 15; ++x)
    for (int y = 0; y < 4; ++y) src.SetPixel(x, y, RGB(x * 5, 40 + x, 100 - x * 3));
  src.FillRect(15, 0, 16, 4, kWhite);
  // Writes at 4 bits and reads the result back. Both steps share one progress record, so the
  // single check at the end covers either failing; params is taken by reference so that the caller
  // can inspect the ColorMap the writer filled in.
  auto write = [](const TBitmap& image, TIOParams& params) {
    params.BitsPerSample = 4;
    params.SamplesPerPixel = 1;
    TMemoryStream out;
    TProgressRec progress;
    WriteBMPStream(out, image, params, progress);
    TMemoryStream in(out.Bytes());
    TBitmap back;
    TIOParams readParams;
    ReadBMPStream(in, back, 0, false, progress, readParams);
    EXPECT_FALSE(progress.IsAborting());
    return back;
  };
  TIOParams exact;
  EXPECT_EQ(CountDifferences(write(src, exact), ToRef(src), "16 colours"), 0);

  // One colour more: the box-splitting quantizer as ever, whose palette
  // entries are multiples of 8 (white becomes 248, 248, 248).
  src.SetPixel(0, 3, RGB(90, 0, 0));
  TIOParams reduced;
  const TBitmap back = write(src, reduced);
  EXPECT_EQ(CountDifferences(back, ToRef(Expected(src, 4)), "17 colours"), 0);
  EXPECT_EQ(back.Pixel(15, 0), RGB(248, 248, 248));
  // OR-ing the components tests them together: the low three bits of the result are clear just
  // when r, g and b are all multiples of 8. A 255 anywhere would leave 7.
  for (const TRGB& c : reduced.ColorMap) EXPECT_EQ((c.r | c.g | c.b) & 7, 0);
}

// One params object serves three writes in turn, so each step also shows what the writer does with
// a ColorMap left from before.
TEST(BMPWrite, OneBitImagesAndPaletteBookkeeping) {
  TBitmap mono(10, 3, TPixelFormat::pf1bit);
  mono.Fill(kWhite);
  mono.SetPixel(1, 1, kBlack);
  TIOParams params;
  // A one-entry map serves as a marker: a count still at 1 after the 24-bit write shows that the
  // writer did not replace it.
  params.SetColorMap({MakeRGB(1, 2, 3)});
  // 24 bits: the 1-bit image is expanded; ColorMap is left alone.
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 3;
  TMemoryStream out24;
  TProgressRec p1;
  WriteBMPStream(out24, mono, params, p1);
  EXPECT_EQ(params.ColorMapCount, 1);
  TMemoryStream in24(out24.Bytes());
  TBitmap back;
  TIOParams rp;
  TProgressRec p2;
  ReadBMPStream(in24, back, 0, false, p2, rp);
  EXPECT_EQ(back.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(back.Pixel(1, 1), kBlack);
  EXPECT_EQ(back.Pixel(0, 0), kWhite);
  // 1 bit: written unchanged with palette black, white; reads back 1-bit.
  params.BitsPerSample = 1;
  params.SamplesPerPixel = 1;
  TMemoryStream out1;
  TProgressRec p3;
  WriteBMPStream(out1, mono, params, p3);
  EXPECT_EQ(params.ColorMap, (std::vector<TRGB>{MakeRGB(0, 0, 0), MakeRGB(255, 255, 255)}));
  TMemoryStream in1(out1.Bytes());
  TBitmap back1;
  TProgressRec p4;
  ReadBMPStream(in1, back1, 0, false, p4, rp);
  // Compares the pixel format too, so a 1-bit file that came back as 24 bits would fail even with
  // equal colours.
  EXPECT_TRUE(SameFormatAndPixels(back1, mono));
  // 8 bits: ColorMap holds the 256 entries written.
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 1;
  TMemoryStream out8;
  TProgressRec p5;
  // 81 pixels cannot hold more than 81 colours, yet the table keeps its full 256 entries.
  WriteBMPStream(out8, TestPicture(9, 9), params, p5);
  EXPECT_EQ(params.ColorMapCount, 256);
  EXPECT_EQ(params.ColorMap.size(), 256u);
}

// The stream's limit of 300 bytes lies beyond the headers and tables but short of the pixel data.
// Even the smallest file, 1 bit uncompressed with a 40-byte header, needs 14 + 40 + 8 + 40 * 8 =
// 382 bytes.
TEST(BMPWrite, ShortWriteAbortsAndLeavesHeaderSizesZero) {
  for (int bps : {8, 4, 1}) {
    TLimitedStream out(300);
    TIOParams params;
    params.BitsPerSample = bps;
    params.SamplesPerPixel = bps == 8 ? 3 : 1;
    TProgressRec progress;
    WriteBMPStream(out, TestPicture(40, 40), params, progress);
    EXPECT_TRUE(progress.IsAborting()) << bps;
    EXPECT_NE(progress.AbortReason().find("short write"), std::string::npos);
    ASSERT_GE(out.Bytes().size(), 14u);
    // File size and pixel offset are filled in after the pixels, so an aborted write leaves zeros
    // in both.
    EXPECT_EQ(GetU32LE(out.Bytes().data() + 2), 0u);
    EXPECT_EQ(GetU32LE(out.Bytes().data() + 10), 0u);
  }
}

// A bitmap may start in the middle of a stream. The sizes and offsets in its header count from its
// own first byte, here byte 6, and not from the start of the stream.
TEST(BMPWrite, WritesAtTheStreamPosition) {
  TMemoryStream out;
  out.Write("prefix", 6);
  TIOParams params;
  TProgressRec progress;
  WriteBMPStream(out, TestPicture(5, 4), params, progress);
  const std::vector<std::uint8_t>& b = out.Bytes();
  EXPECT_EQ(GetU32LE(b.data() + 6 + 2), b.size() - 6);
  EXPECT_EQ(GetU32LE(b.data() + 6 + 10), 54u);
  // Filling in the header means going back in the stream; the writer has to return to the end
  // afterwards, or whatever the caller writes next would overwrite the pixels.
  EXPECT_EQ(out.Position(), static_cast<std::int64_t>(b.size()));
  out.SetPosition(6);
  TBitmap back;
  TIOParams rp;
  TProgressRec rprog;
  ReadBMPStream(out, back, 0, false, rprog, rp);
  EXPECT_TRUE(SameFormatAndPixels(back, TestPicture(5, 4)));
}

TEST(BMPWrite, ProgressIsReportedBeforeEachRow) {
  TMemoryStream out;
  TIOParams params;
  TProgressRec progress;
  std::vector<int> seen;
  progress.OnProgress = [&](void*, int per) { seen.push_back(per); };
  WriteBMPStream(out, TestPicture(3, 4), params, progress);
  // With 4 rows the reports are 0, 100 / 4, 200 / 4 and 300 / 4; there is no closing 100.
  EXPECT_EQ(seen, (std::vector<int>{0, 25, 50, 75}));
}

TEST(BMPWrite, TallPicturesGiveTheSameBytesThroughAFileAsThroughMemory) {
  // 24-bit rows go to a file many at a time: more rows than one call
  // takes, rows with padding, and a save stopped part way all end as the
  // row-by-row memory stream has them.
  const std::string dir = TempDir("bmptall");
  struct TCase {
    int w, h;
    int stopAt;  // per cent at which the progress handler aborts (-1: never)
  };
  // Widths 7, 5 and 1 need padding (21 to 24, 15 to 16 and 3 to 4 bytes a row), while 640 gives
  // 1920 bytes and none. The third case stops before row 1800 of 3000.
  for (const TCase c : {TCase{7, 2100, -1}, TCase{640, 1025, -1}, TCase{5, 3000, 60}, TCase{1, 1, -1}}) {
    const TBitmap picture = TestPicture(c.w, c.h);
    auto save = [&](TStream& out) {
      TIOParams params;
      TProgressRec progress;
      progress.OnProgress = [&](void*, int per) {
        if (c.stopAt >= 0 && per >= c.stopAt) progress.Abort("stopped");
      };
      WriteBMPStream(out, picture, params, progress);
      return progress.IsAborting();
    };
    TMemoryStream memory;
    const bool memoryStopped = save(memory);
    const std::string path = dir + "/tall.bmp";
    // The inner block destroys the file stream before the file is read back, so that nothing is
    // still held in it.
    bool fileStopped = false;
    {
      TFileStream file(path, TFileMode::fmCreate);
      fileStopped = save(file);
    }
    EXPECT_EQ(fileStopped, c.stopAt >= 0) << c.w << "x" << c.h;
    EXPECT_EQ(memoryStopped, fileStopped);
    EXPECT_TRUE(ReadFileBytes(path) == memory.Bytes()) << c.w << "x" << c.h;
    if (c.stopAt >= 0) {
      // Stopped at 60 %: the rows before it, no more, and zero header sizes.
      const std::size_t row = static_cast<std::size_t>(TBitmap::RowLength(c.w, TPixelFormat::pf24bit));
      // 54 + 16 * 1800 = 28854 bytes for the stopped case: the handler runs before a row is
      // written, so the row at which it aborts is not in the file.
      EXPECT_EQ(memory.Bytes().size(), 54 + row * static_cast<std::size_t>(c.h * 60 / 100));
      EXPECT_EQ(GetU32LE(memory.Bytes().data() + 2), 0u);
    }
  }
  std::filesystem::remove_all(dir);
}

// Rows y0 .. y0 + rows - 1 of a picture as a band of its own.
TBitmap BandOf(const TBitmap& picture, int y0, int rows) {
  TBitmap band(picture.Width(), rows + 2);  // a band may hold more rows than it passes on
  for (int i = 0; i < rows; ++i)
    std::memcpy(band.ScanLine(i), picture.ScanLine(y0 + i), static_cast<std::size_t>(picture.RowLength()));
  return band;
}

TEST(BMPBandWriter, BandsInAnyOrderGiveTheBytesOfTheWholePictureWriter) {
  struct TCase {
    int w, h, bandRows;
    int dpi;
    bool bottomUp;
  };
  // Covers a short last band (10 rows by 3 leaves 1, 33 by 8 leaves 1, 2100 by 1100 leaves 1000)
  // and a single band holding the whole picture. Where bottomUp is set, the short band comes
  // first.
  for (const TCase c : {TCase{7, 10, 3, 96, false}, TCase{1, 1, 1, 72, false}, TCase{640, 33, 8, 300, true},
                        TCase{5, 2100, 1100, 96, true}, TCase{6, 9, 9, 150, false}}) {
    const TBitmap picture = TestPicture(c.w, c.h);
    TIOParams params;
    params.DpiX = c.dpi;
    // Differs from DpiX so that swapped resolutions would change the bytes.
    params.DpiY = c.dpi + 1;
    TMemoryStream whole;
    // Three bytes in front make both writers work from the stream's current position rather than
    // from 0.
    whole.Write("pre", 3);
    TProgressRec progress;
    WriteBMPStream(whole, picture, params, progress);
    ASSERT_FALSE(progress.IsAborting());

    TMemoryStream banded;
    banded.Write("pre", 3);
    TBMP24BandWriter writer(banded, c.w, c.h, params);
    ASSERT_TRUE(writer.WriteHeaders());
    std::vector<int> starts;
    for (int y = 0; y < c.h; y += c.bandRows) starts.push_back(y);
    if (c.bottomUp) std::reverse(starts.begin(), starts.end());
    for (int y0 : starts) {
      const int rows = std::min(c.bandRows, c.h - y0);
      ASSERT_TRUE(writer.WriteBand(y0, rows, BandOf(picture, y0, rows)));
    }
    writer.Finish();
    // A BMP stores its bottom row first, so bands passed from the top down end with the one
    // nearest the start of the file. Finish must therefore bring the position to the end itself.
    EXPECT_EQ(banded.Position(), whole.Position());
    EXPECT_TRUE(banded.Bytes() == whole.Bytes()) << c.w << "x" << c.h;
  }
}

// The picture has rows 0 to 5. A refused band must write nothing, which the size check after the
// refusals confirms for the whole group.
TEST(BMPBandWriter, RefusesBandsThatDoNotFitAndReportsShortWrites) {
  const TBitmap picture = TestPicture(4, 6);
  TMemoryStream out;
  TBMP24BandWriter writer(out, 4, 6, TIOParams{});
  ASSERT_TRUE(writer.WriteHeaders());
  EXPECT_FALSE(writer.WriteBand(5, 2, BandOf(picture, 4, 2))) << "past the last row";
  EXPECT_FALSE(writer.WriteBand(-1, 1, BandOf(picture, 0, 1)));
  EXPECT_FALSE(writer.WriteBand(0, 2, TBitmap(5, 2))) << "wrong width";
  // BandOf adds two spare rows, so this band really has 4 rows, still fewer than the 5 claimed.
  EXPECT_FALSE(writer.WriteBand(0, 5, BandOf(picture, 0, 2))) << "more rows than the band has";
  EXPECT_FALSE(writer.WriteBand(0, 1, TBitmap(4, 1, TPixelFormat::pf8bit))) << "not 24-bit";
  EXPECT_EQ(out.Bytes().size(), 54u) << "nothing but the headers written";
  // A stream that takes only part of the data.
  TLimitedStream small(54 + 16 + 5);
  TBMP24BandWriter cut(small, 4, 6, TIOParams{});
  ASSERT_TRUE(cut.WriteHeaders());
  EXPECT_TRUE(cut.WriteBand(5, 1, BandOf(picture, 5, 1)));
  // The stream takes 75 bytes. Headers and one 12-byte row use 66, leaving 9 for the 24 bytes of
  // these two rows.
  EXPECT_FALSE(cut.WriteBand(3, 2, BandOf(picture, 3, 2)));
  TLimitedStream tiny(20);
  EXPECT_FALSE(TBMP24BandWriter(tiny, 4, 6, TIOParams{}).WriteHeaders());
}

}  // namespace
}  // namespace snapvane
