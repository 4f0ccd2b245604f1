// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/dib.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <random>

namespace snapvane {
namespace {

// Little-endian block builder for hand-made bitmap blocks.
struct Block {
  std::vector<std::uint8_t> b;
  Block& u8(int v) {
    b.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Block& u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  Block& u32(std::int64_t v) {
    return u16(static_cast<int>(v & 0xFFFF)).u16(static_cast<int>((v >> 16) & 0xFFFF));
  }
  // 40-byte information header.
  Block& header(int w, int h, int bits, int compression = 0, int colorsUsed = 0) {
    return u32(40)         // header size
        .u32(w)            // width
        .u32(h)            // height (negative: top-down)
        .u16(1)            // planes
        .u16(bits)         // bits per pixel
        .u32(compression)  // compression
        .u32(0)            // image size
        .u32(0)            // x pixels per metre
        .u32(0)            // y pixels per metre
        .u32(colorsUsed)   // colours used
        .u32(0);           // colours important
  }
  Block& entry(int r, int g, int bl) { return u8(bl).u8(g).u8(r).u8(0); }
};

TBitmap Pattern(int w, int h) {
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, RGB(x * 10, y * 10, x ^ y));
  return b;
}

TEST(DIB, TenByTwentyAreaOfATwentyFourBitImageIs684Bytes) {
  const TBitmap img = Pattern(50, 40);
  const auto block = EncodeDIB(img, 10, 10, 20, 30);
  EXPECT_EQ(block.size(), 684u);  // 40 + 20 rows * 32 bytes + 4
  EXPECT_EQ(block[0], 40);
  EXPECT_EQ(block[4], 10);   // width
  EXPECT_EQ(block[8], 20);   // height, positive: bottom-up
  EXPECT_EQ(block[14], 24);  // bits
  // The first stored row is the area's bottom row, from its left column.
  const std::uint8_t* first = block.data() + 40;
  EXPECT_EQ(first[0], GetBValue(img.Pixel(10, 29)));
  EXPECT_EQ(first[2], GetRValue(img.Pixel(10, 29)));
  EXPECT_EQ(first[30], 0) << "padding is zero";
  TBitmap back;
  ASSERT_TRUE(DecodeDIB(block, back));
  ASSERT_EQ(back.Width(), 10);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(back.Pixel(x, y), img.Pixel(x + 10, y + 10));
}

TEST(DIB, OneBitAreaIsShiftedToTheFirstBitAndRoundTrips) {
  TBitmap img(20, 3, TPixelFormat::pf1bit);
  img.Fill(kBlack);
  img.SetPixel(5, 0, kWhite);
  img.SetPixel(12, 2, kWhite);
  const auto block = EncodeDIB(img, 5, 0, 13, 3);
  ASSERT_EQ(block.size(), 40u + 8u + 3u * 4u + 4u);
  EXPECT_EQ(block[44 + 0], 255) << "entry 1 is white";
  const std::uint8_t* top = block.data() + 48 + 2 * 4;  // top row stored last
  EXPECT_EQ(top[0], 0x80) << "column 5 becomes bit 7";
  TBitmap back;
  ASSERT_TRUE(DecodeDIB(block, back));
  EXPECT_EQ(back.PixelFormat(), TPixelFormat::pf1bit);
  EXPECT_EQ(back.Pixel(0, 0), kWhite);
  EXPECT_EQ(back.Pixel(7, 2), kWhite);
  EXPECT_EQ(back.Pixel(1, 0), kBlack);
}

TEST(DIB, FourBitOddWidthDecodesEveryPixel) {
  Block blk;
  blk.header(5, 1, 4, 0, 6);
  for (int i = 0; i < 6; ++i) blk.entry(i * 40, 255 - i * 40, i);
  blk.u8(0x01).u8(0x23).u8(0x45).u8(0x00);  // indices 0 1 2 3 4, low nibble of byte 3 unused, padded to 4
  TBitmap out;
  ASSERT_TRUE(DecodeDIB(blk.b, out));
  ASSERT_EQ(out.Width(), 5);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(out.Pixel(x, 0), RGB(x * 40, 255 - x * 40, x)) << x;
}

TEST(DIB, EightBitIndicesBeyondTheTableAreBlack) {
  Block blk;
  blk.header(3, 1, 8, 0, 2).entry(255, 0, 0).entry(0, 255, 0);
  blk.u8(1).u8(0).u8(200).u8(0);  // 200 is past the 2-entry table
  TBitmap out;
  ASSERT_TRUE(DecodeDIB(blk.b, out));
  EXPECT_EQ(out.Pixel(0, 0), RGB(0, 255, 0));
  EXPECT_EQ(out.Pixel(1, 0), RGB(255, 0, 0));
  EXPECT_EQ(out.Pixel(2, 0), kBlack);
}

TEST(DIB, SixteenBitMasks) {
  // 5-5-5 without compression; 5-6-5 and 5-5-5 as bit fields. Lowest bits stay 0.
  const struct {
    int compression;
    std::uint32_t r, g, b;
    std::uint16_t pixel;
    TColor expected;
  } cases[] = {
      {0, 0, 0, 0, 0x7FFF, RGB(248, 248, 248)},
      {0, 0, 0, 0, 0x7C00, RGB(248, 0, 0)},
      {3, 0xF800, 0x07E0, 0x001F, 0xFFFF, RGB(248, 252, 248)},
      {3, 0xF800, 0x07E0, 0x001F, 0x07E0, RGB(0, 252, 0)},
      {3, 0xF800, 0x07E0, 0x001F, 0x0801, RGB(8, 0, 8)},
      {3, 0x7C00, 0x03E0, 0x001F, 0x03E0, RGB(0, 248, 0)},
  };
  for (auto c : cases) {
    Block blk;
    blk.header(2, 1, 16, c.compression);
    if (c.compression == 3) blk.u32(c.r).u32(c.g).u32(c.b);
    blk.u16(c.pixel).u16(0);
    TBitmap out;
    ASSERT_TRUE(DecodeDIB(blk.b, out));
    EXPECT_EQ(out.Pixel(0, 0), c.expected) << std::hex << c.pixel;
    EXPECT_EQ(out.Pixel(1, 0), kBlack);
  }
}

TEST(DIB, ThirtyTwoBitsIgnoreTheFourthByteAndTopDownIsHonoured) {
  Block blk;
  blk.header(1, -2, 32);         // top-down
  blk.u8(1).u8(2).u8(3).u8(99);  // top row: blue 1, green 2, red 3
  blk.u8(4).u8(5).u8(6).u8(99);  // bottom row
  TBitmap out;
  ASSERT_TRUE(DecodeDIB(blk.b, out));
  EXPECT_EQ(out.Pixel(0, 0), RGB(3, 2, 1));
  EXPECT_EQ(out.Pixel(0, 1), RGB(6, 5, 4));
}

TEST(DIB, RunLengthBlocksDecode) {
  Block rle8;
  rle8.header(6, 2, 8, 1, 3).entry(0, 0, 0).entry(255, 0, 0).entry(0, 0, 255);
  rle8.u8(3)
      .u8(1)  // three of colour 1
      .u8(0)
      .u8(3)
      .u8(2)
      .u8(0)
      .u8(2)
      .u8(0)  // literal 2 0 2, padded to even
      .u8(0)
      .u8(0)  // end of line
      .u8(0)
      .u8(2)
      .u8(2)
      .u8(0)  // delta: right 2
      .u8(2)
      .u8(2)  // two of colour 2
      .u8(0)
      .u8(1);  // end of bitmap
  TBitmap out;
  ASSERT_TRUE(DecodeDIB(rle8.b, out));
  // Bottom row (y = 1): 1 1 1 2 0 2
  EXPECT_EQ(out.Pixel(0, 1), RGB(255, 0, 0));
  EXPECT_EQ(out.Pixel(3, 1), RGB(0, 0, 255));
  EXPECT_EQ(out.Pixel(4, 1), kBlack);
  // Top row: skipped 2, then 2 2
  EXPECT_EQ(out.Pixel(2, 0), RGB(0, 0, 255));
  EXPECT_EQ(out.Pixel(3, 0), RGB(0, 0, 255));

  Block rle4;
  rle4.header(5, 1, 4, 2, 2).entry(0, 0, 0).entry(255, 255, 255);
  rle4.u8(5).u8(0x10).u8(0).u8(1);  // 1 0 1 0 1
  ASSERT_TRUE(DecodeDIB(rle4.b, out));
  EXPECT_EQ(out.Pixel(0, 0), kWhite);
  EXPECT_EQ(out.Pixel(1, 0), kBlack);
  EXPECT_EQ(out.Pixel(4, 0), kWhite);
}

TEST(DIB, HostileBlocksFailClearlyAndLeaveTheTargetAlone) {
  Block ok;
  ok.header(4, 4, 24);
  for (int i = 0; i < 4 * 12; ++i) ok.u8(i);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"truncated header", std::vector<std::uint8_t>(ok.b.begin(), ok.b.begin() + 20)});
  cases.push_back({"truncated pixels", std::vector<std::uint8_t>(ok.b.begin(), ok.b.end() - 1)});
  {
    Block b;
    b.header(1 << 30, 1 << 30, 24);
    cases.push_back({"absurd size", b.b});
  }
  {
    Block b;
    b.header(0x7FFFFFFF, -0x7FFFFFFF, 32);
    cases.push_back({"overflowing row length", b.b});
  }
  {
    Block b;
    b.header(2, 2, 8, 0, 100000);
    cases.push_back({"colour count beyond 256", b.b});
  }
  {
    Block b;
    b.header(2, 2, 8, 0, 200);  // table claims 200 entries, block ends
    cases.push_back({"truncated colour table", b.b});
  }
  {
    Block b;
    b.header(2, 2, 7);
    cases.push_back({"odd bit count", b.b});
  }
  {
    Block b;
    b.header(2, 2, 24, 1);
    cases.push_back({"run-length 24-bit", b.b});
  }
  {
    Block b;
    b.header(2, 2, 16, 3);  // masks missing
    cases.push_back({"missing bit fields", b.b});
  }
  {
    Block b;
    b.header(0, 2, 24);
    cases.push_back({"zero width", b.b});
  }
  {
    // A 44-byte header with bit fields: the masks follow it and are missing.
    Block b;
    b.header(2, 1, 16, 3);
    b.b[0] = 44;
    b.u32(0);
    cases.push_back({"short header without room for masks", b.b});
  }
  for (const Case& c : cases) {
    // Exact-size heap copy so any read past the end is caught by ASan.
    std::unique_ptr<std::uint8_t[]> heap(new std::uint8_t[c.bytes.size() + 1]);
    if (!c.bytes.empty()) std::memcpy(heap.get(), c.bytes.data(), c.bytes.size());
    TBitmap target(3, 3);
    target.Fill(RGB(1, 2, 3));
    std::string why;
    EXPECT_FALSE(DecodeDIB(heap.get(), c.bytes.size(), target, &why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
    EXPECT_EQ(target.Width(), 3) << c.name;
    EXPECT_EQ(target.Pixel(0, 0), RGB(1, 2, 3)) << c.name;
  }
}

TEST(DIB, RunLengthDataNeverWritesOutsideTheImage) {
  // Palette colours that are neither 0 nor 255: the row padding of the
  // decoded image (zero when allocated) is the guard that a run past the
  // end of a row would overwrite, and every pixel is a palette colour, the
  // white of pixels no code reached or the black of indices past the table.
  const std::uint8_t palette[4] = {40, 80, 120, 160};
  std::mt19937 rng(3);
  int decoded = 0, refused = 0;
  for (int trial = 0; trial < 300; ++trial) {
    Block b;
    const int bits = trial % 2 ? 8 : 4;
    const int w = 1 + static_cast<int>(rng() % 9), h = 1 + static_cast<int>(rng() % 9);
    b.header(w, h, bits, bits == 8 ? 1 : 2, 4);
    for (const std::uint8_t v : palette) b.entry(v, v, v);
    const int n = static_cast<int>(rng() % 64);
    for (int i = 0; i < n; ++i) b.u8(static_cast<int>(rng() % 6 == 0 ? 0 : rng() % 256));
    std::unique_ptr<std::uint8_t[]> heap(new std::uint8_t[b.b.size()]);
    std::memcpy(heap.get(), b.b.data(), b.b.size());
    TBitmap out(2, 2);
    out.Fill(RGB(7, 7, 7));
    const TBitmap before = out;
    std::string error;
    const std::string what = "trial " + std::to_string(trial);
    if (!DecodeDIB(heap.get(), b.b.size(), out, &error)) {
      EXPECT_FALSE(error.empty()) << what;
      EXPECT_TRUE(out == before) << what << ": a refused block changed the target";
      ++refused;
      continue;
    }
    ++decoded;
    ASSERT_EQ(out.Width(), w) << what;
    ASSERT_EQ(out.Height(), h) << what;
    ASSERT_EQ(out.PixelFormat(), TPixelFormat::pf24bit) << what;
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* row = out.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        const std::uint8_t v = row[3 * x];
        EXPECT_TRUE(v == 0 || v == 255 ||
                    std::find(std::begin(palette), std::end(palette), v) != std::end(palette))
            << what << ": pixel " << x << "," << y << " is " << int(v);
      }
      for (int p = 3 * w; p < out.RowLength(); ++p)
        EXPECT_EQ(row[p], 0) << what << ": row " << y << " padding byte " << p << " written";
    }
  }
  // Damaged run-length data decodes as far as it goes; the checks above
  // ran on real pictures.
  EXPECT_GT(decoded, 250) << refused << " refused";
}

}  // namespace
}  // namespace snapvane
