// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "capture/captureoptions.h"
#include "capture/linewalker.h"

namespace snapvane {
namespace {

using TPoints = std::vector<std::pair<int, int>>;

// Checks the line walker point by point and the argument parser option by option. Walk gathers
// what WalkLine hands to its callback into a vector, so the line tests can compare a whole
// sequence, or just its length and neighbouring points. The parser tests pass argument lists
// without a program name to ParseCaptureArgs and read the struct it fills. The accepting tests
// reuse one struct over several calls, so they also prove that values from an earlier call do not
// linger.
TPoints Walk(int x1, int y1, int x2, int y2) {
  TPoints p;
  WalkLine(x1, y1, x2, y2, [&](int x, int y) { p.emplace_back(x, y); });
  return p;
}

// A line whose ends coincide yields nothing, since its one point is the excluded end, while (0, 0)
// to (1, 0) yields just its start.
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
    // The start counts and the end does not, so (-3, 10) must give max(3, 10) = 10 points. This
    // has to be an ASSERT because p.back() below needs a non-empty vector.
    ASSERT_EQ(p.size(), static_cast<std::size_t>(std::max(std::abs(x2), std::abs(y2))));
    for (std::size_t i = 1; i < p.size(); ++i) {
      // Together with the size and the last-point check this rules out a stall: 10 points make 9
      // steps, plus one to the end, for a distance of 10 on the longer axis.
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
  // The kind may follow the options. The delay, cursor and hide checks below expect defaults,
  // although the first call set all three to something else.
  ASSERT_TRUE(ParseCaptureArgs({"-o", "b.png", "region"}, o, error));
  EXPECT_EQ(o.kind, "region");
  EXPECT_EQ(o.delay, 0);
  EXPECT_FALSE(o.cursor);
  EXPECT_TRUE(o.hide);
}

TEST(ParseCaptureArgs, ReadsTheWindowFreeFormsAndTheOutputs) {
  TCaptureOptions o;
  std::string error;
  // The checks below expect the format to lose its leading dot and "A=b=c" to split at the first
  // equals sign only.
  ASSERT_TRUE(ParseCaptureArgs({"region", "--geometry", "640x480+12+0", "-o", "-", "--format", ".JPG",
                                "--quality", "80", "--set", "JPEG_Smooth=2", "--set", "A=b=c", "--clipboard"},
                               o, error))
      << error;
  EXPECT_TRUE(o.haveGeometry);
  EXPECT_EQ(std::vector<int>({o.width, o.height, o.x, o.y}), std::vector<int>({640, 480, 12, 0}));
  EXPECT_EQ(o.output, "-");
  EXPECT_EQ(o.format, "JPG");
  EXPECT_EQ(o.quality, 80);
  ASSERT_EQ(o.settings.size(), 2u);
  EXPECT_EQ(o.settings[1], std::make_pair(std::string("A"), std::string("b=c")));
  EXPECT_TRUE(o.clipboard);
  // The clipboard alone is enough of a destination, and the "-" from the call before must be gone
  // from output. Ids are read in hexadecimal and in decimal.
  ASSERT_TRUE(ParseCaptureArgs({"window", "--id", "0x3a00007", "--clipboard"}, o, error)) << error;
  EXPECT_EQ(o.windowId, 0x3a00007u);
  EXPECT_TRUE(o.output.empty());
  ASSERT_TRUE(ParseCaptureArgs({"window", "--id", "1234", "-o", "w.png"}, o, error)) << error;
  EXPECT_EQ(o.windowId, 1234u);
  ASSERT_TRUE(ParseCaptureArgs({"screen", "--monitor", "HDMI-1", "-o", "s.png"}, o, error)) << error;
  EXPECT_EQ(o.monitor, "HDMI-1");
  EXPECT_FALSE(o.haveGeometry);
}

TEST(ParseCaptureArgs, RejectsBadArguments) {
  // Some entries sit just past a limit: 0x100000000 is one more than 32 bits hold, and quality
  // fails at 0 and at 101. A bare "desktop" fails for want of a destination.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"-o", "x.bmp"},
      {"monitor", "-o", "x.bmp"},
      {"region", "--geometry", "10x10", "-o", "x.bmp"},
      {"region", "--geometry", "10x10+1", "-o", "x.bmp"},
      {"region", "--geometry", "0x10+0+0", "-o", "x.bmp"},
      {"region", "--geometry", "10x10+-1+0", "-o", "x.bmp"},
      {"region", "--geometry", "10x10+0+0junk", "-o", "x.bmp"},
      {"region", "--geometry", "99999999x10+0+0", "-o", "x.bmp"},
      {"desktop", "--geometry", "10x10+0+0", "-o", "x.bmp"},
      {"window", "--id", "0", "-o", "x.bmp"},
      {"window", "--id", "-3", "-o", "x.bmp"},
      {"window", "--id", "0x100000000", "-o", "x.bmp"},
      {"desktop", "--id", "5", "-o", "x.bmp"},
      {"desktop", "--monitor", "1", "-o", "x.bmp"},
      {"screen", "--monitor", "", "-o", "x.bmp"},
      {"desktop", "--quality", "0", "-o", "x.jpg"},
      {"desktop", "--quality", "101", "-o", "x.jpg"},
      {"desktop", "--set", "=3", "-o", "x.jpg"},
      {"desktop", "--set", "JPEG_Quality", "-o", "x.jpg"},
      {"desktop", "--format", "", "-o", "-"},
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
    // A refusal must also leave a message, so that a caller has something to show.
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace snapvane
