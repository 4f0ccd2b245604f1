// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/tifflzw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ppm_reference.h"

namespace snapvane {
namespace {

const std::string kDir = std::string(SNAPVANE_TESTDATA_DIR) + "/tifflzw/";

// Compresses rows of rowBytes each, one call per row (or all at once).
std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& data, int rowBytes) {
  TMemoryStream s;
  void* state = nullptr;
  for (std::size_t p = 0; p < data.size(); p += static_cast<std::size_t>(rowBytes))
    EncodeTIFFLZWStrip(data.data() + p, static_cast<int>(std::min<std::size_t>(rowBytes, data.size() - p)), s,
                       state);
  EncodeTIFFLZWStrip(nullptr, 0, s, state);
  EXPECT_EQ(state, nullptr);
  return s.Bytes();
}

// Decodes rows of rowBytes from an exact-size heap copy of the strip.
std::vector<std::uint8_t> Decode(const std::vector<std::uint8_t>& strip, int rowBytes, int rows,
                                 bool* failed = nullptr) {
  std::unique_ptr<std::uint8_t[]> heap(new std::uint8_t[strip.size() + 1]);
  if (!strip.empty()) std::memcpy(heap.get(), strip.data(), strip.size());
  void* state = nullptr;
  std::vector<std::uint8_t> out;
  if (failed) *failed = false;
  for (int r = 0; r < rows; ++r) {
    const std::uint8_t* row = DecodeTIFFLZWStrip(heap.get(), strip.size(), rowBytes, state);
    if (!row) {
      if (failed) *failed = true;
      break;
    }
    out.insert(out.end(), row, row + rowBytes);
  }
  DecodeTIFFLZWStrip(nullptr, 0, 0, state);
  EXPECT_EQ(state, nullptr);
  return out;
}

// MSB-first codes of a given width.
std::vector<int> Codes(const std::vector<std::uint8_t>& b, int width, int n) {
  std::vector<int> codes;
  std::size_t bit = 0;
  for (int i = 0; i < n; ++i) {
    int c = 0;
    for (int k = 0; k < width; ++k, ++bit) c = (c << 1) | ((b[bit / 8] >> (7 - bit % 8)) & 1);
    codes.push_back(c);
  }
  return codes;
}

TEST(TIFFLZW, FourZerosGiveTheDocumentedCodes) {
  const auto b = Encode({0, 0, 0, 0}, 4);
  EXPECT_EQ(b.size(), 6u);  // 5 codes of 9 bits, padded
  EXPECT_EQ(Codes(b, 9, 5), (std::vector<int>{256, 0, 258, 0, 257}));
}

TEST(TIFFLZW, StripsMadeByLibtiffDecode) {
  const struct {
    const char* name;
    int rowBytes;
  } cases[] = {{"blocks", 200}, {"noise", 120}, {"rgb", 150}};
  for (auto c : cases) {
    const auto raw = test::ReadBytes(kDir + c.name + ".raw");
    const auto strip = test::ReadBytes(kDir + c.name + ".lzw");
    ASSERT_FALSE(raw.empty()) << c.name;
    const int rows = static_cast<int>(raw.size()) / c.rowBytes;
    EXPECT_EQ(Decode(strip, c.rowBytes, rows), raw) << c.name;
    // Our encoding of the same data decodes back too.
    EXPECT_EQ(Decode(Encode(raw, c.rowBytes), c.rowBytes, rows), raw) << c.name;
  }
}

TEST(TIFFLZW, OneCallOrOneCallPerRowGiveTheSameBytes) {
  std::mt19937 rng(2);
  std::vector<std::uint8_t> data(64 * 500);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(rng() % 7 + (i / 900) * 3);
  EXPECT_EQ(Encode(data, 64), Encode(data, static_cast<int>(data.size())));
}

TEST(TIFFLZW, LongStripsDecodeRowByRowAcrossManyTables) {
  // Long runs of one byte (strings that repeat their own first byte, up
  // to thousands of bytes), noise (a clear code every few kilobytes) and
  // short patterns, over far more than one table's worth of data; rows of
  // sizes that do not divide the strip, and all of it in one call.
  std::mt19937 rng(5);
  std::vector<std::uint8_t> data;
  while (data.size() < 600000) {
    const int kind = static_cast<int>(rng() % 3), n = 1 + static_cast<int>(rng() % 40000);
    for (int i = 0; i < n; ++i)
      data.push_back(kind == 0   ? 0
                     : kind == 1 ? static_cast<std::uint8_t>(rng())
                                 : static_cast<std::uint8_t>(i % 5 * 40));
  }
  const auto strip = Encode(data, 5760);
  for (int rowBytes : {1, 977, 5760, static_cast<int>(data.size())}) {
    const int rows = static_cast<int>(data.size() / static_cast<std::size_t>(rowBytes));
    const auto got = Decode(strip, rowBytes, rows);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(rows) * static_cast<std::size_t>(rowBytes)) << rowBytes;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin())) << rowBytes;
  }
}

TEST(TIFFLZW, LargestAssignedCodeIs4093) {
  // Noise fills the table; after entry 4093 the encoder sends a clear code.
  std::mt19937 rng(8);
  std::vector<std::uint8_t> data(20000);
  for (auto& v : data) v = static_cast<std::uint8_t>(rng());
  const auto b = Encode(data, static_cast<int>(data.size()));
  // Walk the codes with the decoder's widths and look for the first clear.
  std::size_t bit = 9;  // the leading clear code
  int next = 258, width = 9, clears = 0, maxNext = 0;
  bool first = true;
  while (bit + static_cast<std::size_t>(width) <= b.size() * 8) {
    int c = 0;
    for (int k = 0; k < width; ++k, ++bit) c = (c << 1) | ((b[bit / 8] >> (7 - bit % 8)) & 1);
    if (c == 257) break;
    if (c == 256) {
      ++clears;
      maxNext = std::max(maxNext, next);
      next = 258;
      width = 9;
      first = true;
      continue;
    }
    if (!first) ++next;
    first = false;
    if (next == 511) width = 10;
    if (next == 1023) width = 11;
    if (next == 2047) width = 12;
  }
  EXPECT_GE(clears, 1);
  EXPECT_EQ(maxNext, 4094) << "entries up to 4093, then a clear code";
  EXPECT_EQ(Decode(b, 20000, 1), data);
}

TEST(TIFFLZW, BitsPastTheEndAreTheEndOfData) {
  const std::vector<std::uint8_t> data(100, 9);
  const auto b = Encode(data, 100);
  // Ask for more rows than the strip holds: no read past it, no failure.
  bool failed = false;
  const auto out = Decode(b, 100, 3, &failed);
  EXPECT_FALSE(failed);
  ASSERT_GE(out.size(), 100u);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 100), data);
  // A strip cut short decodes what it holds.
  const std::vector<std::uint8_t> cut(b.begin(), b.begin() + 3);
  Decode(cut, 100, 1, &failed);
  EXPECT_FALSE(failed);
}

TEST(TIFFLZW, CorruptCodesGiveNothing) {
  // Clear, 'A', then code 400: far above the next code.
  std::vector<std::uint8_t> b(4, 0);
  auto put = [&](std::size_t at, int code) {
    for (int k = 0; k < 9; ++k)
      if (code >> (8 - k) & 1)
        b[(at + static_cast<std::size_t>(k)) / 8] |=
            static_cast<std::uint8_t>(0x80 >> ((at + static_cast<std::size_t>(k)) % 8));
  };
  put(0, 256);
  put(9, 65);
  put(18, 400);
  bool failed = false;
  Decode(b, 10, 1, &failed);
  EXPECT_TRUE(failed);
  std::mt19937 rng(6);
  for (int trial = 0; trial < 300; ++trial) {  // no crash, no overrun
    std::vector<std::uint8_t> junk(static_cast<std::size_t>(rng() % 200));
    for (auto& v : junk) v = static_cast<std::uint8_t>(rng());
    Decode(junk, 1 + static_cast<int>(rng() % 50), 1 + static_cast<int>(rng() % 5));
  }
}

TEST(TIFFLZW, EmptyFirstCallAndEmptyStrip) {
  TMemoryStream s;
  void* state = nullptr;
  const std::uint8_t none = 0;
  EncodeTIFFLZWStrip(&none, 0, s, state);
  EncodeTIFFLZWStrip(nullptr, 0, s, state);
  EXPECT_EQ(Codes(s.Bytes(), 9, 2), (std::vector<int>{256, 257}));
}

}  // namespace
}  // namespace snapvane
