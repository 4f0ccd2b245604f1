// SPDX-License-Identifier: GPL-3.0-or-later
// Screen grabs of the X11 backend against windows of known colours, at the
// root depths the backend converts from, through MIT-SHM and get_image.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "platform/x11/x11desktop.h"
#include "xtestclient.h"

namespace snapvane {
namespace {

using test::TXClient;
using test::TXvfb;

// One row of the table that drives both DesktopGrabAtDepth tests: which server to grab from, by
// which of the two transports, and the bitmap format GrabRect has to deliver there.
struct TDepthCase {
  int depth;  // 0: the test display ($DISPLAY, 24 bits)
  bool shm;
  TPixelFormat format;  // what a grab comes back in
};

// Depth 0 is printed as 24, so {0, true} becomes "Depth24Shm" and {30, false} becomes
// "Depth30GetImage". gtest needs unique names within a suite, so a row with an explicit depth of
// 24 would clash with the depth 0 row of the same transport.
std::string CaseName(const ::testing::TestParamInfo<TDepthCase>& info) {
  return "Depth" + std::to_string(info.param.depth ? info.param.depth : 24) +
         (info.param.shm ? "Shm" : "GetImage");
}

class DesktopGrabAtDepth : public ::testing::TestWithParam<TDepthCase> {
 protected:
  // One server per depth for the whole suite.
  static std::map<int, std::unique_ptr<TXvfb>>& Servers() {
    static std::map<int, std::unique_ptr<TXvfb>> servers;
    return servers;
  }
  // The map outlives the single tests, so the servers are stopped here: clearing it runs each
  // TXvfb destructor, which terminates its process and waits for it.
  static void TearDownTestSuite() { Servers().clear(); }

  // Returns an empty string when there is no server to test against, which the tests turn into a
  // skip.
  std::string Display() {
    const int depth = GetParam().depth;
    if (depth == 0) return test::HaveDisplay() ? std::getenv("DISPLAY") : "";
    // The slot is filled once per depth. A server that failed to start stays in the map as not
    // running, so later cases of that depth skip at once instead of waiting for another start.
    auto& s = Servers()[depth];
    if (!s) s = std::make_unique<TXvfb>(640, 480, depth);
    return s->Running() ? s->Name() : "";
  }
};

TEST_P(DesktopGrabAtDepth, DesktopCaptureEqualsKnownScreenContent) {
  const std::string display = Display();
  if (display.empty()) GTEST_SKIP() << "no X server";
  TXClient client(display.c_str());
  ASSERT_TRUE(client.Ok());
  struct TBox {
    int x, y, w, h, r, g, b;
  };
  // Bottom to top; the last one reaches the 400 x 300 area's corner pixel.
  const TBox boxes[] = {{0, 0, 400, 300, 18, 52, 86},      {10, 10, 50, 40, 255, 0, 0},
                        {100, 20, 30, 30, 0, 255, 0},      {120, 40, 80, 60, 0, 0, 255},
                        {200, 100, 80, 60, 255, 255, 255}, {250, 150, 60, 40, 132, 130, 132},
                        {399, 299, 1, 1, 255, 255, 0}};
  // Runs parallel to boxes and keeps what the server really allocated. Below 24 bits the requested
  // values get rounded, so the expected pixels must come from here and not from the table.
  std::vector<test::TAllocated> colours;
  xcb_window_t last = 0;
  for (const TBox& b : boxes) {
    colours.push_back(client.Alloc(b.r, b.g, b.b));
    last = client.Window(b.x, b.y, b.w, b.h, colours.back().pixel, true);
  }
  // Waiting for the last window is enough: the windows are created in order on one connection, and
  // override-redirect ones are mapped without a window manager in between.
  ASSERT_TRUE(client.WaitReady(last, false));

  auto desktop = TX11Desktop::Open(display.c_str());
  ASSERT_TRUE(desktop);
  desktop->SetUseShm(GetParam().shm);
  // Without this check a Shm case could run on a server that offers no shared memory and say
  // nothing about that path.
  if (GetParam().shm) {
    ASSERT_TRUE(desktop->ShmAvailable());
  }
  TBitmap shot;
  ASSERT_TRUE(desktop->GrabRect(desktop->DesktopRect(), shot));
  EXPECT_EQ(shot.PixelFormat(), GetParam().format);
  EXPECT_EQ(shot.Width(), desktop->DesktopRect().Width());
  EXPECT_EQ(shot.Height(), desktop->DesktopRect().Height());
  TBitmap page;
  AssignBitmap(shot, page);
  int wrong = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      // The last box that contains the pixel wins, as later windows are stacked above earlier
      // ones. Pixel (125, 45) lies in boxes 0, 2 and 3, so top ends as 3 and blue is expected.
      // Starting at 0 is right because box 0 covers the whole area compared.
      std::size_t top = 0;
      for (std::size_t i = 0; i < std::size(boxes); ++i)
        if (x >= boxes[i].x && x < boxes[i].x + boxes[i].w && y >= boxes[i].y && y < boxes[i].y + boxes[i].h)
          top = i;
      const TColor want = RGB(colours[top].r, colours[top].g, colours[top].b);
      // The counter moves only on a mismatch and counts them all, but just the first five are
      // printed, so a wholly wrong grab does not flood the log with 120000 messages.
      if (page.Pixel(x, y) != want && wrong++ < 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << page.Pixel(x, y) << " not "
                      << want;
      }
    }
  EXPECT_EQ(wrong, 0);
}

// The banded test further down belongs to the same fixture and runs with these rows too, since
// gtest combines tests and parameters only when the run starts.
INSTANTIATE_TEST_SUITE_P(RootDepths, DesktopGrabAtDepth,
                         ::testing::Values(TDepthCase{0, true, TPixelFormat::pf24bit},
                                           TDepthCase{0, false, TPixelFormat::pf24bit},
                                           TDepthCase{16, true, TPixelFormat::pf16bit},
                                           TDepthCase{16, false, TPixelFormat::pf16bit},
                                           TDepthCase{15, false, TPixelFormat::pf15bit},
                                           TDepthCase{8, true, TPixelFormat::pf8bit},
                                           TDepthCase{8, false, TPixelFormat::pf8bit},
                                           TDepthCase{30, false, TPixelFormat::pf24bit}),
                         CaseName);

class X11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed assertion in SetUp keeps the test body from running, so the bodies can
    // use desktop without checking it.
    if (!test::HaveDisplay()) GTEST_SKIP() << "no X server";
    desktop = TX11Desktop::Open();
    ASSERT_TRUE(desktop);
  }
  std::unique_ptr<TX11Desktop> desktop;
};

TEST_F(X11Test, GrabRect_PartsOffTheDesktopAreBlack) {
  TXClient client;
  const xcb_window_t w = client.Window(0, 0, 40, 30, client.Alloc(0, 200, 0).pixel, true);
  ASSERT_TRUE(client.WaitReady(w, false));
  TBitmap shot;
  // Right and bottom are exclusive, so this is 30 x 20 pixels, and the screen's (0, 0) lands at
  // (10, 5) of the bitmap. Column 9 is still off the desktop; (29, 19) is screen pixel (19, 14),
  // inside the green window.
  ASSERT_TRUE(desktop->GrabRect({-10, -5, 20, 15}, shot));
  ASSERT_EQ(shot.Width(), 30);
  ASSERT_EQ(shot.Height(), 20);
  EXPECT_EQ(shot.Pixel(0, 0), kBlack);
  EXPECT_EQ(shot.Pixel(9, 19), kBlack);
  EXPECT_EQ(shot.Pixel(10, 5), RGB(0, 200, 0));
  EXPECT_EQ(shot.Pixel(29, 19), RGB(0, 200, 0));
  // Wholly outside: black, not a failure.
  const TDesktopRect d = desktop->DesktopRect();
  ASSERT_TRUE(desktop->GrabRect({d.right + 5, 0, d.right + 9, 3}, shot));
  EXPECT_EQ(shot.Width(), 4);
  EXPECT_EQ(shot.Pixel(3, 2), kBlack);
  // Empty rectangles give an empty image.
  ASSERT_TRUE(desktop->GrabRect({10, 10, 10, 20}, shot));
  // shot still held the 4 x 3 image of the grab before, so this also shows that an empty rectangle
  // replaces old content.
  EXPECT_TRUE(shot.Empty());
}

TEST_F(X11Test, GrabRect_ShmSegmentIsReusedAcrossSizes) {
  TXClient client;
  const xcb_window_t w = client.Window(0, 0, 64, 64, client.Alloc(9, 8, 7).pixel, true);
  ASSERT_TRUE(client.WaitReady(w, false));
  TBitmap a, b, c;
  ASSERT_TRUE(desktop->GrabRect({0, 0, 64, 64}, a));
  // The small grab sits between two large ones, so the third must fill the full size again after a
  // smaller one has used the segment.
  ASSERT_TRUE(desktop->GrabRect({0, 0, 8, 8}, b));
  ASSERT_TRUE(desktop->GrabRect({0, 0, 64, 64}, c));
  EXPECT_TRUE(a == c);
  EXPECT_EQ(b.Pixel(7, 7), RGB(9, 8, 7));
}

TEST_F(X11Test, GrabRect_EveryWidthAndOffsetIsPixelExact) {
  // Columns of distinct colours; grabs of every width from 1 to 7 pixels
  // at two offsets, through shared memory and get_image, catch pixels
  // that land in the wrong place or lose a byte at a row's end.
  TXClient client;
  constexpr int kColumns = 9;
  std::vector<test::TAllocated> colours;
  xcb_window_t last = 0;
  for (int i = 0; i < kColumns; ++i) {
    colours.push_back(client.Alloc(20 + 25 * i, 250 - 20 * i, (i * 97) % 256));
    // One-pixel columns at x = 30 to 38, four rows high, so the grabbed rows 1 and 2 lie inside
    // them.
    last = client.Window(30 + i, 0, 1, 4, colours.back().pixel, true);
  }
  ASSERT_TRUE(client.WaitReady(last, false));
  for (bool shm : {true, false}) {
    desktop->SetUseShm(shm);
    // The bound gives widths up to 8 at offset 0 and up to 7 at offset 1. Column 8 is never
    // grabbed, so the pixel just right of a grab always has a colour of its own that would show up
    // if it slipped in.
    for (int offset : {0, 1})
      for (int w = 1; w + offset <= kColumns - 1; ++w) {
        TBitmap shot;
        shot.SetFillColor(RGB(1, 2, 3));
        ASSERT_TRUE(desktop->GrabRect({30 + offset, 1, 30 + offset + w, 3}, shot));
        ASSERT_EQ(shot.Width(), w);
        ASSERT_EQ(shot.Height(), 2);
        EXPECT_EQ(shot.FillColor(), RGB(1, 2, 3)) << "the caller's fill colour stays";
        for (int y = 0; y < 2; ++y)
          for (int x = 0; x < w; ++x) {
            const test::TAllocated& c = colours[static_cast<std::size_t>(offset + x)];
            EXPECT_EQ(shot.Pixel(x, y), RGB(c.r, c.g, c.b))
                << (shm ? "shm" : "get_image") << " width " << w << " offset " << offset << " at " << x;
          }
        // Row padding is zero, so a saved file does not depend on the grab.
        const std::size_t used = static_cast<std::size_t>(w) * 3;
        for (std::size_t i = used; i < static_cast<std::size_t>(shot.RowLength()); ++i)
          EXPECT_EQ(shot.ScanLine(1)[i], 0) << "padding byte " << i << " width " << w;
      }
  }
}

TEST(Pack32To24, BothFormsGiveBlueGreenRedAndWriteNothingBeyond) {
  // Widths around the four-pixel steps of the fast form and a screen's
  // width, with guard bytes after the output.
  for (int width : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 17, 31, 1920, 3841}) {
    std::vector<std::uint8_t> in(4 * static_cast<std::size_t>(width));
    // i * 31 alone repeats every 256 bytes; the shifted term changes the pattern from block to
    // block. Byte 0 is 1 and byte 256 is 3, so data copied from the wrong block is noticed.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 31 + (i >> 7) + 1);
    // Output and expectation both start as 0xA5, so comparing the whole vectors also checks the 16
    // guard bytes. At width 0 only the guard remains.
    std::vector<std::uint8_t> want(3 * static_cast<std::size_t>(width) + 16, 0xA5);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        want[3 * static_cast<std::size_t>(x) + c] = in[4 * static_cast<std::size_t>(x) + c];
    for (bool plain : {false, true}) {
      std::vector<std::uint8_t> out(want.size(), 0xA5);
      (plain ? Pack32To24Plain : Pack32To24)(in.data(), out.data(), width);
      EXPECT_TRUE(out == want) << (plain ? "plain" : "fast") << " width " << width;
    }
  }
}

// The bands a banded grab hands over, put together (rows checked to come
// top to bottom, each once).
struct TBandCollector {
  TBitmap picture;
  int nextRow = 0;
  int bands = 0;
  int stopAfter = -1;  // the sink refuses band number stopAfter
  bool inOrder = true;
  // The sink holds a pointer to this collector, which must stay in place until the grab ends. Only
  // picture is set up here, not the counters, so each grab needs a fresh collector.
  TDesktop::TBandSink Sink(int width, int height) {
    picture = TBitmap(width, height);
    return [this](int y0, int rows, const TBitmap& band) {
      // The refused band is counted as well: with stopAfter = 2, bands 0 and 1 are taken and bands
      // ends at 3. The default of -1 never matches.
      if (bands++ == stopAfter) return false;
      // Once false, inOrder stays false and every later band is refused. A band may be taller than
      // its valid rows, hence the separate row count.
      inOrder = inOrder && y0 == nextRow && rows > 0 && rows <= band.Height() &&
                band.PixelFormat() == TPixelFormat::pf24bit && band.Width() == picture.Width();
      if (!inOrder) return false;
      for (int i = 0; i < rows; ++i)
        std::memcpy(picture.ScanLine(y0 + i), band.ScanLine(i),
                    static_cast<std::size_t>(picture.RowLength()));
      nextRow = y0 + rows;
      return true;
    };
  }
};

TEST_P(DesktopGrabAtDepth, BandedGrabEqualsTheWholeGrabIn24Bits) {
  const std::string display = Display();
  if (display.empty()) GTEST_SKIP() << "no X server";
  TXClient client(display.c_str());
  ASSERT_TRUE(client.Ok());
  std::vector<test::TAllocated> colours;
  xcb_window_t last = 0;
  // The windows step down by 37 rows and are 41 high, so every row from 0 to 447 crosses at least
  // one, wherever a band begins or ends.
  for (int i = 0; i < 12; ++i) {
    colours.push_back(client.Alloc(20 * i, 255 - 20 * i, (70 * i) % 256));
    last = client.Window(13 * i, 37 * i, 50, 41, colours.back().pixel, true);
  }
  ASSERT_TRUE(client.WaitReady(last, false));
  auto desktop = TX11Desktop::Open(display.c_str());
  ASSERT_TRUE(desktop);
  desktop->SetUseShm(GetParam().shm);
  const TDesktopRect d = desktop->DesktopRect();
  // The whole desktop, a part of it, and one reaching off its corner.
  for (const TDesktopRect r : {d, TDesktopRect{5, 7, 301, 333},
                               TDesktopRect{d.right - 30, d.bottom - 20, d.right + 9, d.bottom + 4}}) {
    TBitmap whole;
    ASSERT_TRUE(desktop->GrabRect(r, whole));
    // Bands arrive in 24 bits at every root depth, while a whole grab keeps the format of the
    // root, so it is converted before the comparison.
    whole.SetPixelFormat(TPixelFormat::pf24bit);
    TBandCollector got;
    ASSERT_TRUE(desktop->GrabRectBands(r, got.Sink(r.Width(), r.Height())));
    EXPECT_TRUE(got.inOrder);
    // Rows off the desktop count too: the corner rectangle is 39 x 24 with only 30 x 20 on the
    // screen, and all 24 rows must arrive.
    EXPECT_EQ(got.nextRow, r.Height()) << "every row handed over";
    EXPECT_TRUE(got.picture == whole) << r.left << "," << r.top << " " << r.Width() << "x" << r.Height();
  }
}

TEST_F(X11Test, BandedGrabStopsWhenTheSinkRefusesAndTheConnectionStaysUsable) {
  TXClient client;
  const xcb_window_t w = client.Window(0, 0, 80, 60, client.Alloc(40, 80, 120).pixel, true);
  ASSERT_TRUE(client.WaitReady(w, false));
  const TDesktopRect d = desktop->DesktopRect();
  for (bool shm : {true, false}) {
    desktop->SetUseShm(shm);
    TBandCollector got;
    got.stopAfter = shm ? 2 : 0;  // a band in the middle of the ring, or the only one
    // A refusal by the sink makes the grab return false, just as the empty rectangle below must
    // return true without calling it.
    EXPECT_FALSE(desktop->GrabRectBands(d, got.Sink(d.Width(), d.Height())));
    EXPECT_EQ(got.bands, got.stopAfter + 1) << "no band after the refusal";
    // Replies still in flight were collected: the next grab is right.
    TBitmap shot;
    ASSERT_TRUE(desktop->GrabRect({0, 0, 80, 60}, shot));
    EXPECT_EQ(shot.Pixel(79, 59), RGB(40, 80, 120));
    TBandCollector again;
    ASSERT_TRUE(desktop->GrabRectBands({0, 0, 80, 60}, again.Sink(80, 60)));
    EXPECT_EQ(again.picture.Pixel(0, 0), RGB(40, 80, 120));
  }
  // An empty rectangle hands over nothing and is no failure.
  TBandCollector none;
  EXPECT_TRUE(desktop->GrabRectBands({10, 10, 10, 30}, none.Sink(0, 0)));
  EXPECT_EQ(none.bands, 0);
}

}  // namespace
}  // namespace snapvane
