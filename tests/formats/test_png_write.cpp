// SPDX-License-Identifier: GPL-3.0-or-later
// PNG writer: the three kinds of file, palette, one-bit choice, chunks,
// filters, compression, interlace progress and failures.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../threads_testutil.h"
#include "formats/imageio.h"
#include "formats/pngread.h"
#include "formats/pngwrite.h"
#include "imaging/bw.h"
#include "jpegpng_testutil.h"

namespace snapvane {
namespace {

using test::FindChunk;
using test::PNGChunks;

// Writes bitmaps as PNG and checks them on two levels: the raw chunks and filtered rows, taken
// apart without the PNG reader, and the pixels ReadPNGStream gives back. WritePNG produces the
// bytes and marks the test failed if the writer aborts, so the tests of short writes and library
// errors call WritePNGStream directly. Header and InflatedRows inspect the bytes, ReadBack decodes
// them. Reading uses a parameter object of its own, so the values it reports come from the file or
// from that object's starting values, not from those used for writing.
std::vector<std::uint8_t> WritePNG(const TBitmap& image, TIOParams& params,
                                   TProgressRec* progress = nullptr) {
  TMemoryStream s;
  TProgressRec own;
  WritePNGStream(s, image, params, progress ? *progress : own);
  EXPECT_FALSE((progress ? *progress : own).IsAborting());
  return s.Bytes();
}

// Decodes with the project's own reader. An abort marks the test as failed but the image is still
// returned, so the caller's comparisons run and add their messages. params receives depth, palette
// and background of the file.
TBitmap ReadBack(const std::vector<std::uint8_t>& file, TIOParams& params) {
  TMemoryStream s(file);
  TBitmap image;
  TProgressRec rec;
  ReadPNGStream(s, image, params, false, rec);
  EXPECT_FALSE(rec.IsAborting()) << rec.AbortReason();
  return image;
}

struct THeader {
  std::uint32_t width, height;
  int depth, colorType, interlace;
};
// Picks the fields from the 13 data bytes of IHDR: width at 0, height at 4, then depth, colour
// type and, after two bytes not used here, interlace at 12. Without an IHDR the result is all
// zero, as a helper that returns a value cannot use ASSERT.
THeader Header(const std::vector<std::uint8_t>& file) {
  const auto chunks = PNGChunks(file);
  const test::TChunk* h = FindChunk(chunks, "IHDR");
  EXPECT_NE(h, nullptr);
  if (!h) return {};
  return {test::BE32(&h->Data[0]), test::BE32(&h->Data[4]), h->Data[8], h->Data[9], h->Data[12]};
}

// The filtered rows of a non-interlaced file: the IDAT data inflated.
std::vector<std::uint8_t> InflatedRows(const std::vector<std::uint8_t>& file, std::size_t expected) {
  // The IDAT chunks together form one zlib stream, and its cuts mean nothing, so the data has to
  // be joined before it is inflated.
  std::vector<std::uint8_t> z;
  for (const auto& c : PNGChunks(file))
    if (c.Type == "IDAT") z.insert(z.end(), c.Data.begin(), c.Data.end());
  std::vector<std::uint8_t> out(expected);
  uLongf n = static_cast<uLongf>(out.size());
  // Checks the size from both sides: uncompress fails if the data is longer than expected, and n
  // stays below expected if it is shorter.
  EXPECT_EQ(uncompress(out.data(), &n, z.data(), static_cast<uLong>(z.size())), Z_OK);
  EXPECT_EQ(n, expected);
  return out;
}

TEST(PNGWrite, TrueColourIs8BitRGBAndExact) {
  const TBitmap src = test::TestPattern(41, 19);
  TIOParams p;  // SamplesPerPixel 3
  const auto file = WritePNG(src, p);
  const THeader h = Header(file);
  EXPECT_EQ(h.width, 41u);
  EXPECT_EQ(h.height, 19u);
  EXPECT_EQ(h.colorType, 2);
  EXPECT_EQ(h.depth, 8);
  EXPECT_EQ(h.interlace, 0);
  TIOParams back;
  EXPECT_EQ(ReadBack(file, back), src);
  EXPECT_EQ(back.SamplesPerPixel, 3);
}

TEST(PNGWrite, PaletteHasAll256EntriesEvenForFewColours) {
  TBitmap src(30, 10);
  src.Fill(RGB(250, 10, 10));
  src.FillRect(10, 0, 20, 10, RGB(10, 250, 10));
  src.FillRect(20, 0, 30, 10, RGB(10, 10, 250));
  TIOParams p;
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 1;
  const auto file = WritePNG(src, p);
  const THeader h = Header(file);
  EXPECT_EQ(h.colorType, 3);
  EXPECT_EQ(h.depth, 8);
  const auto chunks = PNGChunks(file);
  ASSERT_NE(FindChunk(chunks, "PLTE"), nullptr);
  EXPECT_EQ(FindChunk(chunks, "PLTE")->Data.size(), 768u);
  TIOParams back;
  const TBitmap img = ReadBack(file, back);
  EXPECT_EQ(back.ColorMapCount, 256);
  // Three colours: the palette holds them exactly, in ascending order of
  // the pixel read as one number (red the high byte).
  EXPECT_EQ(img, src);
  const std::vector<std::uint8_t>& plte = FindChunk(chunks, "PLTE")->Data;
  // As numbers the three are 0x0A0AFA, 0x0AFA0A and 0xFA0A0A, so blue comes first and red last,
  // whatever their order in the image.
  EXPECT_EQ(std::vector<std::uint8_t>(plte.begin(), plte.begin() + 9),
            (std::vector<std::uint8_t>{10, 10, 250, 10, 250, 10, 250, 10, 10}));
}

TEST(PNGWrite, BlackAndWhiteChoosesTwoColoursOrDither) {
  TIOParams p;
  p.BitsPerSample = 1;
  p.SamplesPerPixel = 1;
  // Exactly two colours other than black and white: a two-entry palette at
  // one bit per pixel, the darker colour first.
  TBitmap two(16, 4);
  // Yellow covers more pixels and is filled first, yet red has to be entry 0: brightness decides
  // the order, not frequency or position.
  two.Fill(RGB(255, 255, 0));
  two.FillRect(0, 0, 5, 4, RGB(200, 0, 0));
  const auto file = WritePNG(two, p);
  EXPECT_EQ(Header(file).colorType, 3);
  EXPECT_EQ(Header(file).depth, 1);
  const auto chunks = PNGChunks(file);
  ASSERT_NE(FindChunk(chunks, "PLTE"), nullptr);
  EXPECT_EQ(FindChunk(chunks, "PLTE")->Data, (std::vector<std::uint8_t>{200, 0, 0, 255, 255, 0}));
  TIOParams back;
  EXPECT_EQ(ReadBack(file, back), two);

  // Black and white in a 24-bit image: a 1-bit greyscale file.
  TBitmap bw = two;
  bw.Fill(kWhite);
  bw.FillRect(0, 0, 5, 4, kBlack);
  const auto bwFile = WritePNG(bw, p);
  EXPECT_EQ(Header(bwFile).colorType, 0);
  EXPECT_EQ(Header(bwFile).depth, 1);
  TIOParams backBW;
  const TBitmap bits = ReadBack(bwFile, backBW);
  ASSERT_EQ(bits.PixelFormat(), TPixelFormat::pf1bit);
  EXPECT_EQ(bits.Pixel(0, 0), kBlack);
  EXPECT_EQ(bits.Pixel(10, 0), kWhite);

  // A photograph: the ordered dither of the black-and-white conversion.
  const TBitmap photo = test::TestPattern(24, 16);
  // The expected image is made with the same dither the writer should apply, on a copy, because
  // the dither works in place.
  TBitmap dithered;
  CopyBitmap(photo, dithered);
  BlackWhiteDither(dithered);
  TIOParams back2;
  EXPECT_EQ(ReadBack(WritePNG(photo, p), back2), dithered);

  // A 1-bit image goes out unchanged.
  TBitmap mono(13, 3, TPixelFormat::pf1bit);
  // 13 pixels leave the second byte of each row partly unused. The black pixels sit in the last
  // and the first column, where a wrong bit order or a shift would show.
  mono.Fill(kWhite);
  mono.SetPixel(12, 1, kBlack);
  mono.SetPixel(0, 2, kBlack);
  TIOParams back3;
  EXPECT_EQ(ReadBack(WritePNG(mono, p), back3), mono);
}

TEST(PNGWrite, OneBitImageAsTrueColourIsExpanded) {
  TBitmap mono(9, 2, TPixelFormat::pf1bit);
  mono.Fill(kBlack);
  // Pixel 8 is the first bit of the second byte and pixel 7 the last of the first, so the two
  // checks at the end straddle the byte boundary.
  mono.SetPixel(8, 1, kWhite);
  TIOParams p;
  const auto file = WritePNG(mono, p);
  EXPECT_EQ(Header(file).colorType, 2);
  TIOParams back;
  const TBitmap img = ReadBack(file, back);
  EXPECT_EQ(img.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(img.Pixel(8, 1), kWhite);
  EXPECT_EQ(img.Pixel(7, 1), kBlack);
}

TEST(PNGWrite, ResolutionGoesIntoPHYs) {
  TIOParams p;
  // The two values differ so that an exchange of the axes would be noticed.
  p.DpiX = 96;
  p.DpiY = 300;
  const auto file = WritePNG(test::TestPattern(4, 4), p);
  const auto chunks = PNGChunks(file);
  const test::TChunk* phys = FindChunk(chunks, "pHYs");
  ASSERT_NE(phys, nullptr);
  EXPECT_EQ(test::BE32(&phys->Data[0]), 3780u);   // Round(96 x 100 / 2.54)
  EXPECT_EQ(test::BE32(&phys->Data[4]), 11811u);  // Round(300 x 100 / 2.54)
  EXPECT_EQ(phys->Data[8], 1);                    // metre
}

TEST(PNGWrite, BackgroundRoundTrips) {
  struct Case {
    int samples, bits;
  } cases[] = {{3, 8}, {1, 8}, {1, 1}};
  for (const Case& c : cases) {
    TIOParams p;
    p.SamplesPerPixel = c.samples;
    p.BitsPerSample = c.bits;
    p.PNG_Background = MakeRGB(255, 0, 0);
    // The pattern has too many colours for an exact two-colour file, so the 1-bit case is dithered
    // to greyscale. The red patch gives the palette case a colour close to the background.
    TBitmap src = test::TestPattern(20, 10);
    src.FillRect(0, 0, 4, 4, RGB(255, 0, 0));
    const auto file = WritePNG(src, p);
    const auto chunks = PNGChunks(file);
    // The shape of bKGD follows the colour type: three 16-bit samples for true colour, one index
    // byte for a palette, one 16-bit grey value for greyscale. The background therefore returns
    // exactly in the first case and as the nearest available colour in the others.
    const test::TChunk* bkgd = FindChunk(chunks, "bKGD");
    ASSERT_NE(bkgd, nullptr);
    TIOParams back;
    // A value the file cannot contain by chance, so a reader that ignored the chunk would be
    // noticed.
    back.PNG_Background = MakeRGB(1, 2, 3);
    ReadBack(file, back);
    if (c.samples == 3) {
      // Red in the 8-bit range of the file's samples: 255, 0, 0.
      EXPECT_EQ(bkgd->Data, (std::vector<std::uint8_t>{0, 255, 0, 0, 0, 0}));
      EXPECT_EQ(back.PNG_Background, MakeRGB(255, 0, 0));
    } else if (c.bits == 8) {
      ASSERT_EQ(bkgd->Data.size(), 1u);  // palette index of the nearest colour
      const TRGB entry = back.ColorMap.at(bkgd->Data[0]);
      EXPECT_EQ(back.PNG_Background, entry);
      EXPECT_GT(entry.r, 200);
      EXPECT_LT(entry.g, 60);
    } else {
      EXPECT_EQ(bkgd->Data, (std::vector<std::uint8_t>{0, 0}));  // red is nearer black
      EXPECT_EQ(back.PNG_Background, MakeRGB(0, 0, 0));
    }
  }
}

TEST(PNGWrite, FilterFlagsChooseTheRowFilter) {
  const TBitmap src = test::TestPattern(32, 12);
  struct Case {
    TPNGFilter filter;
    int rowFilter;  // PNG filter type byte in front of every row
  } cases[] = {{pngFilterNone, 0}, {pngFilterSub, 1}, {pngFilterPaeth, 4}};
  for (const Case& c : cases) {
    TIOParams p;
    p.PNG_Filter = c.filter;
    // Twelve rows of one filter byte and 32 x 3 colour bytes, 1164 in all.
    const auto rows = InflatedRows(WritePNG(src, p), 12 * (1 + 32 * 3));
    std::set<int> kinds;
    // The filter byte opens each row, so it sits at multiples of 97. Collecting the values in a
    // set shows that no row uses another filter.
    for (int y = 0; y < 12; ++y) kinds.insert(rows[static_cast<std::size_t>(y) * (1 + 96)]);
    EXPECT_EQ(kinds, std::set<int>{c.rowFilter}) << int(c.filter);
  }
}

TEST(PNGWrite, CompressionLevelIsTheZlibLevel) {
  const TBitmap src = test::TestPattern(64, 64);
  TIOParams stored, best;
  stored.PNG_Compression = 0;
  best.PNG_Compression = 9;
  const auto a = WritePNG(src, stored);
  const auto b = WritePNG(src, best);
  // 64 x 64 x 3 = 12288 bytes of pixels; stored rows take at least that, plus filter bytes and
  // chunk headers.
  EXPECT_GT(a.size(), 64u * 64 * 3);  // level 0 stores the rows
  EXPECT_LT(b.size(), a.size());
  TIOParams back;
  EXPECT_EQ(ReadBack(a, back), src);
}

TEST(PNGWrite, InterlacedSaveReportsSevenPassesOfRows) {
  const TBitmap src = test::TestPattern(17, 30);
  for (const bool palette : {false, true}) {
    TIOParams p;
    p.PNG_Interlaced = true;
    if (palette) p.SamplesPerPixel = 1;
    TProgressRec rec;
    std::vector<int> seen;
    rec.OnProgress = [&](void*, int per) { seen.push_back(per); };
    const auto file = WritePNG(src, p, &rec);
    EXPECT_EQ(Header(file).interlace, 1);
    // The progress counts all 30 rows in each of the seven passes, 210 calls, for palette and
    // true-colour files alike.
    ASSERT_EQ(seen.size(), 7u * 30u);
    EXPECT_EQ(seen[29], 14);  // Trunc(30 x 100 / 210)
    EXPECT_EQ(seen.back(), 100);
    TIOParams back;
    const TBitmap img = ReadBack(file, back);
    EXPECT_TRUE(back.PNG_Interlaced);
    // The palette version may merge colours of the pattern, so equal pixels are asked of true
    // colour alone.
    if (!palette) {
      EXPECT_EQ(img, src);
    }
  }
}

TEST(PNGWrite, ShortWriteSetsAbortingAndLeavesOutTheEnd) {
  const TBitmap src = test::TestPattern(300, 300);
  TIOParams p;
  p.PNG_Compression = 0;
  // The stream takes 2000 bytes, while the stored rows need 300 x 901 = 270300, so the limit is
  // hit early in the image data.
  test::TLimitedStream s(2000);
  TProgressRec rec;
  WritePNGStream(s, src, p, rec);
  EXPECT_TRUE(rec.IsAborting());
  EXPECT_EQ(rec.AbortReason(), "short write");
  EXPECT_EQ(s.Size(), 2000);
  EXPECT_LT(rec.Val, 300);  // the rows stopped
  const auto written = PNGChunks(s.Bytes());
  // Without IEND the cut file cannot pass for a complete one.
  EXPECT_EQ(FindChunk(written, "IEND"), nullptr);
}

// Large images: the image data is compressed in segments on several cores.
// The file decodes to the same pixels, the rows carry the chosen filter,
// the bytes do not depend on the number of threads, and the size stays
// within 1 % of one zlib stream of the same rows.
TEST(PNGWrite, LargeImagesInSegmentsDecodeExactlyWhateverTheThreads) {
  const TBitmap rgb = test::TestPattern(1100, 700);  // 2.3 MB of rows: three segments
  TBitmap bits = test::TestPattern(9000, 500, true);
  bits.SetPixelFormat(TPixelFormat::pf1bit);  // 1.1 MB of rows: two segments
  struct Case {
    const TBitmap* image;
    bool oneBit;
    TPNGFilter filter;
    int level;
  } cases[] = {{&rgb, false, pngFilterNone, 5},  {&rgb, false, pngFilterSub, 1},
               {&rgb, false, pngFilterPaeth, 3}, {&rgb, false, pngFilterNone, 0},
               {&bits, true, pngFilterPaeth, 6}, {&bits, true, pngFilterNone, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "1-bit " << c.oneBit << " filter " << int(c.filter) << " level "
                                    << c.level);
    TIOParams p;
    p.PNG_Filter = c.filter;
    p.PNG_Compression = c.level;
    if (c.oneBit) p.BitsPerSample = 1, p.SamplesPerPixel = 1;
    std::vector<std::uint8_t> many, one;
    {
      // The thread count holds for the block, so the second write starts after the first setting
      // has ended.
      test::TScopedThreads t(8);
      many = WritePNG(*c.image, p);
    }
    {
      test::TScopedThreads t(1);
      one = WritePNG(*c.image, p);
    }
    // Where the data is split must follow from the image and not from the number of threads, or
    // the same image would give different files on different machines.
    EXPECT_EQ(many, one);
    const auto chunks = PNGChunks(many);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.back().Type, "IEND");
    // Two or more IDAT chunks are expected of an image this large, with IEND still the last chunk.
    EXPECT_GE(std::count_if(chunks.begin(), chunks.end(), [](const auto& k) { return k.Type == "IDAT"; }), 2);
    TIOParams back;
    const TBitmap img = ReadBack(many, back);
    if (c.oneBit) {
      ASSERT_EQ(img.PixelFormat(), TPixelFormat::pf1bit);
      // Checks whole rows but just each 37th one, as Pixel is called for 9000 pixels a row.
      for (int y = 0; y < img.Height(); y += 37)
        for (int x = 0; x < img.Width(); ++x)
          ASSERT_EQ(img.Pixel(x, y), c.image->Pixel(x, y)) << x << "," << y;
    } else {
      EXPECT_EQ(img, *c.image);
    }
    // One filter byte plus the packed pixels: 1125 + 1 = 1126 bytes for the 1-bit image, 1 + 3300
    // = 3301 for the colour one.
    const std::size_t stride = c.oneBit ? (9000 + 7) / 8 + 1 : 1 + 1100 * 3;
    const auto rows = InflatedRows(many, static_cast<std::size_t>(c.image->Height()) * stride);
    const int want = c.filter == pngFilterNone ? 0 : c.filter == pngFilterSub ? 1 : 4;
    // Covers the rows on both sides of each segment border, where a segment starting afresh could
    // pick another filter.
    for (int y = 0; y < c.image->Height(); ++y)
      ASSERT_EQ(rows[static_cast<std::size_t>(y) * stride], want) << y;
    // Met by the first case alone. Without a filter and with real compression, the size shows what
    // cutting the data into segments costs.
    if (c.filter == pngFilterNone && !c.oneBit && c.level > 0) {
      // One stream of the same rows at the same level.
      z_stream zs{};
      ASSERT_EQ(deflateInit2(&zs, c.level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
      // deflateBound gives room for the worst case, so the single call with Z_FINISH can reach the
      // end of the stream.
      std::vector<std::uint8_t> z(deflateBound(&zs, static_cast<uLong>(rows.size())));
      zs.next_in = const_cast<Bytef*>(rows.data());
      zs.avail_in = static_cast<uInt>(rows.size());
      zs.next_out = z.data();
      zs.avail_out = static_cast<uInt>(z.size());
      ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
      const std::size_t single = z.size() - zs.avail_out;
      deflateEnd(&zs);
      // Counts the data of the IDAT chunks without their 12 bytes of framing, as the single stream
      // has none either.
      std::size_t ours = 0;
      for (const auto& k : chunks)
        if (k.Type == "IDAT") ours += k.Data.size();
      EXPECT_LE(static_cast<double>(ours), 1.01 * static_cast<double>(single));
    }
  }
}

TEST(PNGWrite, LargeImageShortWriteAbortsWithoutTheEnd) {
  const TBitmap src = test::TestPattern(1500, 700);
  TIOParams p;
  p.PNG_Compression = 0;  // stored: the file is larger than the limit for sure
  // 1048576 bytes against 700 x 4501 = 3150700 bytes of stored rows: the limit falls inside the
  // image data, so an error from the stream has to stop the segmented writer as well.
  test::TLimitedStream s(1 << 20);
  TProgressRec rec;
  WritePNGStream(s, src, p, rec);
  EXPECT_TRUE(rec.IsAborting());
  EXPECT_EQ(rec.AbortReason(), "short write");
  EXPECT_LT(rec.Val, 700);  // the rows stopped
  EXPECT_EQ(FindChunk(PNGChunks(s.Bytes()), "IEND"), nullptr);
}

TEST(PNGWrite, LibraryErrorRaisesErrorOnCreatingPNG) {
  TBitmap empty;  // a zero-width header is refused by libpng
  TIOParams p;
  TMemoryStream s;
  TProgressRec rec;
  // Written out instead of EXPECT_THROW because the text of the exception is checked too. A
  // library error is thrown, unlike a short write, which sets the abort state.
  try {
    WritePNGStream(s, empty, p, rec);
    FAIL() << "no exception";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Error on creating PNG");
  }

  // Through the file component: the error reaches the caller and the
  // existing file stays as it was.
  const std::string path = std::string(SNAPVANE_BINARY_DIR) + "/png_error_test.png";
  {
    // The inner block closes the file before SaveToFile works with the same path.
    TFileStream f(path, TFileMode::fmCreate);
    f.WriteBytes({'o', 'l', 'd'});
  }
  TImageIO io;
  TBitmap image(0, 0);
  io.SetAttachedBitmap(&image);
  EXPECT_THROW(io.SaveToFile(path), EInvalidGraphic);
  EXPECT_EQ(ReadFileBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  std::remove(path.c_str());
}

TEST(PNGWrite, FileComponentSavesAndLoads) {
  const std::string path = std::string(SNAPVANE_BINARY_DIR) + "/png_io_test.png";
  TBitmap image = test::TestPattern(33, 7);
  // A copy taken before saving, so a save that altered the attached bitmap would show up in the
  // comparison.
  const TBitmap original = image;
  TImageIO io;
  io.SetAttachedBitmap(&image);
  io.SaveToFile(path);
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  TBitmap loaded;
  // A second component, so type and pixels can come from the file alone and not from what the
  // first one remembers.
  TImageIO in;
  in.SetAttachedBitmap(&loaded);
  in.LoadFromFile(path);
  ASSERT_FALSE(in.Aborting) << in.AbortReason;
  EXPECT_EQ(loaded, original);
  EXPECT_EQ(in.Params().FileType, ftPNG);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace snapvane
