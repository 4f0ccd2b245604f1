// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>

#include "imaging/colorhash.h"

namespace snapvane {
namespace {

// Exercises the colour hash set and the colour counting built for bitmaps. The set tests use keys
// chosen to collide in their low 13 bits and follow a bucket through its states, then compare a
// long run of inserts with std::set. The counting tests cover area clipping, the fixed answers by
// pixel format and a picture with 65536 colours.
TEST(ColorHash, BucketsGoFromEmptyToSingleToChainInInsertOrder) {
  THash1 set(13);
  EXPECT_EQ(set.BucketCount(), 8192);
  const std::uint32_t a = 0x000123, b = 0x012123, c = 0xFF0123;  // same low 13 bits
  EXPECT_EQ(set.State(0x123), THash1::kEmpty);
  EXPECT_TRUE(set.Insert(a));
  EXPECT_EQ(set.State(0x123), THash1::kSingle);
  EXPECT_FALSE(set.Insert(a));
  EXPECT_TRUE(set.Insert(b));
  EXPECT_EQ(set.State(0x123), THash1::kChain);
  EXPECT_TRUE(set.Insert(c));
  EXPECT_FALSE(set.Insert(b));
  EXPECT_FALSE(set.Insert(c));
  EXPECT_EQ(set.BucketKeys(0x123), (std::vector<std::uint32_t>{a, b, c}));
  EXPECT_EQ(set.Count(), 3);
  EXPECT_TRUE(set.Contains(b));
  // 0x002123 shares the bucket but was never inserted, so a lookup must compare whole keys.
  EXPECT_FALSE(set.Contains(0x002123));
}

TEST(ColorHash, InsertNewAppendsLikeInsert) {
  THash1 a(13), b(13);
  // All five keys are distinct; four fall in bucket 0x123 and one in 0x124.
  const std::uint32_t keys[] = {0x000123, 0x012123, 0x000124, 0xFF0123, 0x7F0123};
  for (std::uint32_t k : keys) {
    a.Insert(k);
    b.InsertNew(k);
  }
  EXPECT_EQ(b.Count(), 5);
  EXPECT_EQ(b.BucketKeys(0x123), a.BucketKeys(0x123));
  EXPECT_EQ(b.State(0x124), THash1::kSingle);
}

TEST(ColorHash, CountsDistinctKeysLikeAReferenceSet) {
  THash1 set(13);
  std::set<std::uint32_t> ref;
  std::uint32_t x = 12345;
  for (int i = 0; i < 60000; ++i) {
    // Unsigned wraparound makes the sequence repeatable on every run.
    x = x * 1103515245u + 12345u;
    // 18-bit keys leave up to 32 different keys for each bucket.
    const std::uint32_t key = (x >> 8) & 0x3FFFF;  // many collisions in 8192 buckets
    EXPECT_EQ(set.Insert(key), ref.insert(key).second);
  }
  EXPECT_EQ(set.Count(), static_cast<int>(ref.size()));
}

TEST(CountColors, CountsTheAreaOnly) {
  TBitmap b(10, 10);
  b.Fill(kWhite);
  b.SetPixel(0, 0, RGB(1, 2, 3));
  b.SetPixel(9, 9, RGB(4, 5, 6));
  b.SetPixel(5, 5, RGB(1, 2, 3));
  EXPECT_EQ(CountColorsBitmap(b), 3);
  // The right and bottom edges are exclusive, so the pixel at (9,9) is not counted.
  EXPECT_EQ(CountColorsInArea(b, 1, 1, 9, 9), 2);  // white and (1,2,3) at (5,5)
  EXPECT_EQ(CountColorsInArea(b, 6, 6, 9, 9), 1);
  EXPECT_EQ(CountColorsInArea(b, -5, -5, 50, 50), 3);  // clipped to the image
  EXPECT_EQ(CountColorsInArea(b, 4, 4, 4, 9), 0);      // empty area
}

TEST(CountColors, OneBitIsAlwaysTwoOtherFormatsZero) {
  TBitmap mono(8, 8, TPixelFormat::pf1bit);  // all black
  EXPECT_EQ(CountColorsBitmap(mono), 2);
  TBitmap pal(4, 4, TPixelFormat::pf8bit);
  EXPECT_EQ(CountColorsBitmap(pal), 0);
}

TEST(CountColors, EveryColourOfAFullCubeSlice) {
  // 65536 distinct colours, eight of them on every bucket.
  TBitmap b(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) b.SetPixel(x, y, RGB(y, x, (x * 7 + y) & 0xFF));
  // Red and green alone encode y and x, so no two pixels share a colour.
  EXPECT_EQ(CountColorsBitmap(b), 65536);
}

}  // namespace
}  // namespace snapvane
