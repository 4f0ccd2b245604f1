// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/codecio.h"

#include <gtest/gtest.h>

#include <vector>

namespace snapvane {
namespace {

// 100 bytes whose values are their offsets.
std::vector<std::uint8_t> Counting() {
  std::vector<std::uint8_t> bytes(100);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

TEST(StreamReader, SkipsWithinAndBeyondItsBufferAndStopsAtTheEnd) {
  // A 16-byte buffer so that skips leave it; the reader starts at 5.
  const struct {
    std::size_t skip;
    bool ok;
    int next;  // the byte Get() returns after the skip, -1 at the end
    std::int64_t position;
  } steps[] = {
      {3, true, 9, 10},       // inside the buffer
      {40, true, 50, 51},     // beyond it
      {0, true, 51, 52},      // nothing
      {47, true, 99, 100},    // to the last byte
      {0, true, -1, 100},     // at the end
      {1, false, -1, 100},    // past the end
      {1000, false, -1, 100}  // far past it
  };
  TMemoryStream s(Counting());
  s.SetPosition(5);
  TStreamReader in(s, 16);
  ASSERT_EQ(in.Get(), 5);
  for (const auto& step : steps) {
    EXPECT_EQ(in.Skip(step.skip), step.ok) << step.skip;
    EXPECT_EQ(in.Get(), step.next) << step.skip;
    EXPECT_EQ(in.Position(), step.position) << step.skip;
    in.Sync();
    EXPECT_EQ(s.Position(), step.position) << step.skip;
  }
  // A skip past the end from inside the buffer also ends at the end.
  s.SetPosition(10);
  TStreamReader again(s, 16);
  ASSERT_EQ(again.Get(), 10);
  EXPECT_FALSE(again.Skip(95));
  EXPECT_EQ(again.Position(), 100);
  EXPECT_EQ(again.Get(), -1);
}

TEST(StreamReader, HandsTheStreamOnAtItsExactPositionAndGoesOnAfterIt) {
  TMemoryStream s(Counting());
  TStreamReader in(s, 16);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(in.Get(), i);
  EXPECT_EQ(s.Position(), 16);  // the stream runs ahead by the buffer
  in.Sync();
  ASSERT_EQ(s.Position(), 3);
  // Someone else reads the stream directly...
  std::uint8_t direct[10];
  ASSERT_EQ(s.Read(direct, 10), 10u);
  EXPECT_EQ(direct[0], 3);
  // ...and the reader goes on after what they read.
  in.Restart();
  EXPECT_EQ(in.Position(), 13);
  EXPECT_EQ(in.Get(), 13);
  std::uint8_t rest[90];
  EXPECT_EQ(in.Read(rest, 90), 86u);
  EXPECT_EQ(rest[85], 99);
  EXPECT_EQ(in.Get(), -1);
}

}  // namespace
}  // namespace snapvane
