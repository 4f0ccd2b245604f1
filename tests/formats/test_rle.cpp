// SPDX-License-Identifier: GPL-3.0-or-later
// BMP RLE8/RLE4 and TGA run-length codes on raw bytes.
#include <gtest/gtest.h>

#include <vector>

#include "formats/rle.h"

namespace snapvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Rle8(const Bytes& row) {
  Bytes out;
  EncodeBMPRLE8Row(row.data(), static_cast<int>(row.size()), out);
  return out;
}
Bytes Rle4(const Bytes& row) {
  Bytes out;
  EncodeBMPRLE4Row(row.data(), static_cast<int>(row.size()), out);
  return out;
}

TEST(BMPRLEEncode, Rle8RowsEncodeAsDocumented) {
  EXPECT_EQ(Rle8(Bytes(300, 7)), (Bytes{255, 7, 45, 7, 0, 0}));
  EXPECT_EQ(Rle8({1, 2, 3}), (Bytes{0, 3, 1, 2, 3, 0, 0, 0}));
  EXPECT_EQ(Rle8({1, 2}), (Bytes{1, 1, 1, 2, 0, 0}));
  EXPECT_EQ(Rle8({5}), (Bytes{1, 5, 0, 0}));
  EXPECT_EQ(Rle8({1, 2, 3, 4, 4, 4}), (Bytes{0, 3, 1, 2, 3, 0, 3, 4, 0, 0}));
  EXPECT_EQ(Rle8({}), (Bytes{0, 0}));
}

TEST(BMPRLEEncode, Rle8LongLiteralSplitsAt255) {
  Bytes row(300);
  for (int i = 0; i < 300; ++i) row[i] = static_cast<std::uint8_t>(i % 2 ? i % 251 : 250 - i % 200);
  // No two neighbours equal in this row.
  for (int i = 1; i < 300; ++i) ASSERT_NE(row[i], row[i - 1]);
  const Bytes code = Rle8(row);
  // The stretch is flushed when it reaches 256 indices: a piece of 255 (odd:
  // one padding byte) and a piece of one, (1, p); then the other 44.
  ASSERT_EQ(code.size(), 2u + 255 + 1 + 2 + 2 + 44 + 2);
  EXPECT_EQ(code[0], 0);
  EXPECT_EQ(code[1], 255);
  EXPECT_EQ(code[2 + 255], 0);  // padding
  EXPECT_EQ(code[258], 1);
  EXPECT_EQ(code[259], row[255]);
  EXPECT_EQ(code[260], 0);
  EXPECT_EQ(code[261], 44);
  EXPECT_EQ(code[262], row[256]);
}

TEST(BMPRLEEncode, Rle4RowsEncodeAsDocumented) {
  EXPECT_EQ(Rle4({1, 2, 3, 4, 5}), (Bytes{0, 5, 0x12, 0x34, 0x50, 0, 0, 0}));
  EXPECT_EQ(Rle4({9}), (Bytes{1, 0x90, 0, 0}));
  EXPECT_EQ(Rle4({9, 3}), (Bytes{2, 0x93, 0, 0}));
  EXPECT_EQ(Rle4(Bytes(4, 6)), (Bytes{4, 0x66, 0, 0}));
  // 4 literal indices pack into 2 bytes: no padding byte.
  EXPECT_EQ(Rle4({1, 2, 3, 4, 7, 7}), (Bytes{0, 4, 0x12, 0x34, 2, 0x77, 0, 0}));
}

// Collects decoded indices into a plane (255 = never written).
class TPlane : public TBMPRLESink {
 public:
  TPlane(int w, int h) : W(w), H(h), Idx(static_cast<std::size_t>(w) * h, 255) {}
  void Pixels(int row, int x, const std::uint8_t* indices, int count) override {
    ASSERT_GE(row, 0);
    ASSERT_LT(row, H);
    ASSERT_GE(x, 0);
    ASSERT_LE(x + count, W);
    for (int i = 0; i < count; ++i) Idx[static_cast<std::size_t>(row) * W + x + i] = indices[i];
  }
  bool EndOfLine(int rowsDone) override {
    Lines.push_back(rowsDone);
    return rowsDone < StopAfter;
  }
  int At(int x, int row) const { return Idx[static_cast<std::size_t>(row) * W + x]; }
  int W, H;
  Bytes Idx;
  std::vector<int> Lines;
  int StopAfter = 1 << 30;
};

TEST(BMPRLEDecode, EncodedRowsDecodeBack) {
  const int w = 37, h = 5;
  for (TBMPRLEKind kind : {TBMPRLEKind::RLE8, TBMPRLEKind::RLE4}) {
    Bytes plane(static_cast<std::size_t>(w) * h), code;
    for (std::size_t i = 0; i < plane.size(); ++i)
      plane[i] = static_cast<std::uint8_t>((i / 3 + (i % 7 == 0)) % (kind == TBMPRLEKind::RLE4 ? 16 : 256));
    for (int row = 0; row < h; ++row)
      (kind == TBMPRLEKind::RLE8 ? EncodeBMPRLE8Row : EncodeBMPRLE4Row)(plane.data() + row * w, w, code);
    code.insert(code.end(), {0, 1});
    TPlane out(w, h);
    DecodeBMPRLE(code.data(), code.size(), w, h, kind, out);
    EXPECT_EQ(out.Idx, plane);
    // Progress after each end of line but the last (which ends the image).
    EXPECT_EQ(out.Lines, (std::vector<int>{1, 2, 3, 4}));
  }
}

TEST(BMPRLEDecode, RunsLiteralsAndDeltasAreClippedToTheImage) {
  TPlane out(4, 2);
  const Bytes code = {
      9, 1,                      // run of 9 in a row of 4: cut at the edge
      0, 2, 200, 0,              // delta far right: stays at the edge
      3, 2,                      // nothing more fits in this row
      0, 0,                      // next row
      0, 5, 1,   2, 3, 4, 5, 0,  // literal of 5 in a row of 4 (plus padding)
      0, 2, 0,   9,              // delta up 9: leaves the image, decoding ends
      1, 7,                      // never reached
  };
  DecodeBMPRLE(code.data(), code.size(), 4, 2, TBMPRLEKind::RLE8, out);
  EXPECT_EQ(out.Idx, (Bytes{1, 1, 1, 1, 1, 2, 3, 4}));
}

TEST(BMPRLEDecode, TruncatedLiteralAndEarlyStopAreSafe) {
  {
    TPlane out(8, 1);
    const Bytes code = {0, 6, 1, 2};  // literal of 6 with only 2 bytes left
    DecodeBMPRLE(code.data(), code.size(), 8, 1, TBMPRLEKind::RLE8, out);
    EXPECT_EQ(out.At(0, 0), 1);
    EXPECT_EQ(out.At(1, 0), 2);
    EXPECT_EQ(out.At(2, 0), 255);
  }
  {
    TPlane out(2, 3);
    out.StopAfter = 1;  // the sink asks to stop after the first line
    const Bytes code = {2, 1, 0, 0, 2, 2, 0, 0, 2, 3};
    DecodeBMPRLE(code.data(), code.size(), 2, 3, TBMPRLEKind::RLE8, out);
    EXPECT_EQ(out.Lines, std::vector<int>{1});
    EXPECT_EQ(out.At(0, 1), 255);
  }
  {
    // RLE4 literal of 5 needs 3 bytes; only 1 is there.
    TPlane out(8, 1);
    const Bytes code = {0, 5, 0xAB};
    DecodeBMPRLE(code.data(), code.size(), 8, 1, TBMPRLEKind::RLE4, out);
    EXPECT_EQ(out.At(0, 0), 0xA);
    EXPECT_EQ(out.At(1, 0), 0xB);
    EXPECT_EQ(out.At(2, 0), 255);
  }
}

Bytes Tga(const Bytes& px, int bpp) {
  Bytes out;
  EncodeTGARLERow(px.data(), static_cast<int>(px.size()) / bpp, bpp, out);
  return out;
}

TEST(TGARLEEncode, RunsAndRawPacketsSplitAt128) {
  EXPECT_EQ(Tga(Bytes(200, 9), 1), (Bytes{255, 9, 128 + 71, 9}));
  Bytes distinct(130);
  for (int i = 0; i < 130; ++i) distinct[i] = static_cast<std::uint8_t>(i);
  const Bytes code = Tga(distinct, 1);
  ASSERT_EQ(code.size(), 1u + 128 + 1 + 2);
  EXPECT_EQ(code[0], 127);
  EXPECT_EQ(code[129], 1);
  EXPECT_EQ(code[130], 128);
  EXPECT_EQ(code[131], 129);
  // A raw stretch stops before a run; the last pixel joins a stretch.
  EXPECT_EQ(Tga({1, 2, 2, 3}, 1), (Bytes{0, 1, 129, 2, 0, 3}));
  EXPECT_EQ(Tga({1, 2, 3}, 1), (Bytes{2, 1, 2, 3}));
  EXPECT_EQ(Tga({4, 4, 5, 6}, 1), (Bytes{129, 4, 1, 5, 6}));
  // 3-byte pixels compare all three bytes.
  EXPECT_EQ(Tga({1, 2, 3, 1, 2, 3, 1, 2, 4}, 3), (Bytes{129, 1, 2, 3, 0, 1, 2, 4}));
}

TEST(TGARLEDecode, PacketsCrossingARowCarryIntoTheNextRow) {
  // A run of 5 over rows of 3, then raw 2.
  TMemoryStream s(Bytes{128 + 4, 7, 1, 8, 9});
  TStreamReader in(s);
  TTGARLEDecoder dec(1);
  std::uint8_t row[3] = {};
  ASSERT_EQ(dec.DecodeRow(in, row, 3), 3);
  EXPECT_EQ((Bytes{row, row + 3}), (Bytes{7, 7, 7}));
  ASSERT_EQ(dec.DecodeRow(in, row, 3), 3);
  EXPECT_EQ((Bytes{row, row + 3}), (Bytes{7, 7, 8}));
  ASSERT_EQ(dec.DecodeRow(in, row, 3), 1);  // data ends: one pixel more
  EXPECT_EQ(row[0], 9);
}

TEST(TGARLEDecode, EncodedRowsDecodeBack) {
  Bytes px;
  for (int i = 0; i < 500; ++i)
    px.insert(px.end(), {static_cast<std::uint8_t>(i / 9), 3, static_cast<std::uint8_t>(i % 5 == 0)});
  Bytes code;
  EncodeTGARLERow(px.data(), 500, 3, code);
  TMemoryStream s(code);
  TStreamReader in(s);
  TTGARLEDecoder dec(3);
  Bytes back(px.size());
  ASSERT_EQ(dec.DecodeRow(in, back.data(), 500), 500);
  EXPECT_EQ(back, px);
}

}  // namespace
}  // namespace snapvane
