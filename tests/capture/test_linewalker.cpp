// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "capture/captureoptions.h"
#include "capture/linewalker.h"

namespace snapvane {
namespace {

using TPoints = std::vector<std::pair<int, int>>;

TPoints Walk(int x1, int y1, int x2, int y2) {
  TPoints p;
  WalkLine(x1, y1, x2, y2, [&](int x, int y) { p.emplace_back(x, y); });
  return p;
}

TEST(WalkLine, YieldsEveryPointFromTheStartUpToNotIncludingTheEnd) {
  struct TCase {
    int x1, y1, x2, y2;
    TPoints want;
  } cases[] = {
      {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
      {3, 5, 0, 5, {{3, 5}, {2, 5}, {1, 5}}},
      {2, 0, 2, 3, {{2, 0}, {2, 1}, {2, 2}}},
      {2, 3, 2, 0, {{2, 3}, {2, 2}, {2, 1}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
      {7, 7, 7, 7, {}},
      {0, 0, 1, 0, {{0, 0}}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Walk(c.x1, c.y1, c.x2, c.y2), c.want) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
}

TEST(WalkLine, SteepAndShallowLinesStepOnceAlongTheLongerAxis) {
  for (auto [x2, y2] : {std::pair{10, 3}, std::pair{-3, 10}, std::pair{-10, -7}}) {
    const TPoints p = Walk(0, 0, x2, y2);
    ASSERT_EQ(p.size(), static_cast<std::size_t>(std::max(std::abs(x2), std::abs(y2))));
    for (std::size_t i = 1; i < p.size(); ++i) {
      EXPECT_LE(std::abs(p[i].first - p[i - 1].first), 1);
      EXPECT_LE(std::abs(p[i].second - p[i - 1].second), 1);
    }
    // The next step would land on the end point.
    EXPECT_LE(std::abs(p.back().first - x2), 1);
    EXPECT_LE(std::abs(p.back().second - y2), 1);
  }
}

TEST(ParseCaptureArgs, AcceptsTheFourKindsWithOptions) {
  TCaptureOptions o;
  std::string error;
  ASSERT_TRUE(
      ParseCaptureArgs({"window", "--delay", "250", "--cursor", "--no-hide", "-o", "a.bmp"}, o, error))
      << error;
  EXPECT_EQ(o.kind, "window");
  EXPECT_EQ(o.delay, 250);
  EXPECT_TRUE(o.cursor);
  EXPECT_FALSE(o.hide);
  EXPECT_EQ(o.output, "a.bmp");
  ASSERT_TRUE(ParseCaptureArgs({"-o", "b.png", "region"}, o, error));
  EXPECT_EQ(o.kind, "region");
  EXPECT_EQ(o.delay, 0);
  EXPECT_FALSE(o.cursor);
  EXPECT_TRUE(o.hide);
}

TEST(ParseCaptureArgs, RejectsBadArguments) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"-o", "x.bmp"},
      {"screen", "-o", "x.bmp"},
      {"desktop"},
      {"desktop", "-o"},
      {"desktop", "--delay", "-5", "-o", "x.bmp"},
      {"desktop", "--delay", "12abc", "-o", "x.bmp"},
      {"desktop", "--delay", "99999999999999", "-o", "x.bmp"},
      {"desktop", "--delay", "", "-o", "x.bmp"},
      {"desktop", "--frobnicate", "-o", "x.bmp"},
      {"desktop", "window", "-o", "x.bmp"},
  };
  for (const auto& args : bad) {
    TCaptureOptions o;
    std::string error;
    EXPECT_FALSE(ParseCaptureArgs(args, o, error)) << ::testing::PrintToString(args);
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace snapvane
