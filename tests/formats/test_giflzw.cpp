// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/giflzw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gif_test_streams.h"

namespace snapvane {
namespace {

std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& px, int w, int h, bool interlaced,
                                 int bpp) {
  TMemoryStream s;
  EncodeGIFRaster(s, h, w, interlaced, px.data(), bpp);
  return s.Bytes();
}

// Decodes into an exact-size heap buffer (so ASan sees any stray write).
bool Decode(const std::vector<std::uint8_t>& data, int w, int h, bool interlaced,
            std::vector<std::uint8_t>& out, std::uint8_t fill = 0xEE) {
  TMemoryStream s(data);
  const std::size_t n = static_cast<std::size_t>(w) * h;
  std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[n ? n : 1]);
  std::memset(buf.get(), fill, n ? n : 1);
  DecodeGIFRaster(s, h, w, interlaced, buf.get());
  out.assign(buf.get(), buf.get() + n);
  return s.Position() != 0;
}

// Sub-block lengths of encoded data (after the code size byte).
std::vector<int> SubBlocks(const std::vector<std::uint8_t>& d) {
  std::vector<int> sizes;
  std::size_t p = 1;
  while (p < d.size() && d[p] != 0) {
    sizes.push_back(d[p]);
    p += d[p] + 1u;
  }
  return sizes;
}

TEST(GIFLZW, RoundTripsEveryDepthSizeAndOrder) {
  std::mt19937 rng(11);
  const struct {
    int w, h, bpp;
    bool noisy;
  } cases[] = {{1, 1, 1, true},   {7, 3, 1, true},     {16, 16, 2, true},   {33, 5, 4, false},
               {64, 64, 8, true}, {300, 200, 8, true}, {255, 17, 8, false}, {5, 1, 3, true}};
  for (auto c : cases) {
    for (bool interlaced : {false, true}) {
      std::vector<std::uint8_t> px(static_cast<std::size_t>(c.w) * c.h);
      for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<std::uint8_t>((c.noisy ? rng() : (i / 7)) % (1u << c.bpp));
      std::vector<std::uint8_t> back;
      ASSERT_TRUE(Decode(Encode(px, c.w, c.h, interlaced, c.bpp), c.w, c.h, interlaced, back));
      EXPECT_EQ(back, px) << c.w << "x" << c.h << " bpp " << c.bpp << (interlaced ? " interlaced" : "");
    }
  }
}

TEST(GIFLZW, CodeSizesAndFirstCodes) {
  // BitsPerPixel 1 writes code size 2: clear code 4 in 3 bits first.
  std::vector<std::uint8_t> px = {1, 0, 1};
  auto d = Encode(px, 3, 1, false, 1);
  EXPECT_EQ(d[0], 2);
  EXPECT_EQ(d[2] & 7, 4);
  // BitsPerPixel 8: code size 8, clear code 256 in 9 bits.
  px.assign(10, 200);
  d = Encode(px, 10, 1, false, 8);
  EXPECT_EQ(d[0], 8);
  EXPECT_EQ(d[2] | ((d[3] & 1) << 8), 256);
  EXPECT_EQ(d.back(), 0) << "block terminator";
}

TEST(GIFLZW, SubBlocksHoldAtMost254Bytes) {
  std::mt19937 rng(5);
  std::vector<std::uint8_t> px(200 * 100);
  for (auto& v : px) v = static_cast<std::uint8_t>(rng());
  const auto d = Encode(px, 200, 100, false, 8);
  const auto sizes = SubBlocks(d);
  ASSERT_GT(sizes.size(), 2u);
  for (std::size_t i = 0; i + 1 < sizes.size(); ++i) ASSERT_EQ(sizes[i], 254);
  EXPECT_LE(sizes.back(), 254);
}

TEST(GIFLZW, BadMinimumCodeSizeFailsWithPositionUnchanged) {
  for (std::uint8_t m : {0, 1, 10, 12}) {
    std::vector<std::uint8_t> d = {m, 2, 0x44, 0x01, 0};
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(Decode(d, 2, 1, false, out)) << int(m);
  }
}

TEST(GIFLZW, StreamIsLeftAfterTheTerminatorOrWhereTheDataStarted) {
  // The data sits between other bytes, and is longer than the decoder's
  // read-ahead: the stream must end exactly after the bytes the data used.
  std::mt19937 rng(5);
  std::vector<std::uint8_t> px(300 * 200);
  for (auto& v : px) v = static_cast<std::uint8_t>(rng());
  const auto big = Encode(px, 300, 200, false, 8);
  ASSERT_GT(big.size(), 20000u);
  test::CodeWriter endAfterClear;
  endAfterClear.Put(4, 3);
  endAfterClear.Put(5, 3);
  const std::vector<std::uint8_t> cut(big.begin(), big.end() - 1000);
  const struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    bool followed;         // other bytes after the data
    std::ptrdiff_t moved;  // where the stream ends, from the data's start
  } cases[] = {
      {"whole data", big, true, static_cast<std::ptrdiff_t>(big.size())},
      {"only the terminator", {2, 0}, true, 2},
      {"bad code size", {12, 2, 0x44, 0x01, 0}, true, 0},
      {"end code after a clear code", endAfterClear.Finish(2), true, 0},
      {"cut short", cut, false, static_cast<std::ptrdiff_t>(cut.size())},
  };
  const std::vector<std::uint8_t> before(7, 0x21), after(9000, 0x3B);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = before;
    bytes.insert(bytes.end(), c.data.begin(), c.data.end());
    if (c.followed) bytes.insert(bytes.end(), after.begin(), after.end());
    TMemoryStream s(bytes);
    s.SetPosition(static_cast<std::int64_t>(before.size()));
    std::vector<std::uint8_t> out(px.size(), 0);
    DecodeGIFRaster(s, 200, 300, false, out.data());
    EXPECT_EQ(s.Position(), static_cast<std::int64_t>(before.size()) + c.moved) << c.name;
    if (c.data == big) {
      EXPECT_EQ(out, px);
    }
  }
}

TEST(GIFLZW, DeferredClearStreamsDecode) {
  std::mt19937 rng(9);
  std::vector<std::uint8_t> px(120 * 100);
  for (auto& v : px) v = static_cast<std::uint8_t>(rng() % 16);
  const auto d = test::EncodeNeverClearing(px, 4);
  std::vector<std::uint8_t> back;
  ASSERT_TRUE(Decode(d, 120, 100, false, back));
  EXPECT_EQ(back, px);
}

TEST(GIFLZW, StreamWithoutLeadingClearAndFirstCodeOutOfRange) {
  // Codes 3 bits wide, code size 2: no clear code, pixels 1 2, end.
  test::CodeWriter w;
  w.Put(1, 3);
  w.Put(2, 3);
  w.Put(5, 3);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(Decode(w.Finish(2), 2, 1, false, out));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2}));
  // After a clear code, a first code not below the next free code is pixel 0.
  test::CodeWriter v;
  v.Put(4, 3);
  v.Put(7, 3);
  v.Put(5, 3);
  ASSERT_TRUE(Decode(v.Finish(2), 1, 1, false, out));
  EXPECT_EQ(out[0], 0);
  // An end code right after a clear code fails.
  test::CodeWriter e;
  e.Put(4, 3);
  e.Put(5, 3);
  EXPECT_FALSE(Decode(e.Finish(2), 1, 1, false, out));
}

TEST(GIFLZW, CodesInTheLastByteAreNotLost) {
  // Every small two-colour image, in every width: the last codes often share
  // the final byte with the end code.
  for (int n = 1; n <= 40; ++n) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) px[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 7 / 3) & 1);
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(Decode(Encode(px, n, 1, false, 1), n, 1, false, back));
    ASSERT_EQ(back, px) << n;
  }
  // Without an end code at all, the codes of the final byte still count.
  test::CodeWriter w;
  w.Put(4, 3);
  w.Put(1, 3);
  w.Put(2, 3);  // 9 bits: the second byte holds the last code's top bit
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(Decode(w.Finish(2), 2, 1, false, out));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2}));
}

TEST(GIFLZW, InterlacedSmallHeightsStayInsideTheImage) {
  for (int h = 1; h <= 9; ++h) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(3 * h));
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i % 4);
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(Decode(Encode(px, 3, h, true, 2), 3, h, true, back));
    EXPECT_EQ(back, px) << h;
  }
}

TEST(GIFLZW, InterlaceOrderOfRows) {
  // Rows are sent 0, 8, 16 / 4, 12 / 2, 6, 10, 14 / 1, 3, ...: encode a
  // plain image whose pixel values are the sending order, decode it as
  // interlaced and check where each row lands.
  const int h = 17;
  std::vector<std::uint8_t> sent(h);
  for (int i = 0; i < h; ++i) sent[i] = static_cast<std::uint8_t>(i);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(Decode(Encode(sent, 1, h, false, 5), 1, h, true, out));
  const int order[] = {0, 8, 16, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15};
  for (int i = 0; i < h; ++i) EXPECT_EQ(out[order[i]], i) << "row " << order[i];
}

TEST(GIFLZW, SurplusDataIsIgnoredOrOverwritesFromTheTop) {
  std::vector<std::uint8_t> px = {1, 2, 3, 4, 5, 6};  // six pixels for a 2 x 2 image
  const auto d = Encode(px, 6, 1, false, 3);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(Decode(d, 2, 2, false, out));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  ASSERT_TRUE(Decode(d, 2, 2, true, out));
  // Rows 0 then 1 by the interlace passes; pixels 5, 6 land on row 0 again.
  EXPECT_EQ(out, (std::vector<std::uint8_t>{5, 6, 3, 4}));
}

TEST(GIFLZW, ZeroSizesAndHostileDataNeitherHangNorOverrun) {
  std::vector<std::uint8_t> px = {1, 2, 3};
  const auto d = Encode(px, 3, 1, false, 2);
  std::vector<std::uint8_t> out;
  Decode(d, 0, 5, false, out);
  Decode(d, 5, 0, true, out);
  TMemoryStream empty;
  EncodeGIFRaster(empty, 0, 0, true, nullptr, 8);
  EXPECT_GT(empty.Size(), 2);
  std::mt19937 rng(1);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<std::uint8_t> junk = {static_cast<std::uint8_t>(2 + rng() % 8)};
    const int blocks = 1 + static_cast<int>(rng() % 3);
    for (int b = 0; b < blocks; ++b) {
      const int n = static_cast<int>(rng() % 255);
      junk.push_back(static_cast<std::uint8_t>(n));
      for (int i = 0; i < n; ++i) junk.push_back(static_cast<std::uint8_t>(rng()));
    }
    if (rng() % 2) junk.push_back(0);
    Decode(junk, 1 + static_cast<int>(rng() % 20), 1 + static_cast<int>(rng() % 20), rng() % 2, out);
  }
}

}  // namespace
}  // namespace snapvane
