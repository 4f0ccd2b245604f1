// SPDX-License-Identifier: GPL-3.0-or-later
// The null backend and the factory's choice of backend, and cursor
// compositing (pure pixel arithmetic, no display needed).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/desktop.h"
#include "platform/nulldesktop.h"
#include "platform/qt/appdesktop.h"

namespace snapvane {
namespace {

class ScopedPlatform {
 public:
  explicit ScopedPlatform(const char* value) {
    if (const char* old = std::getenv("SNAPVANE_PLATFORM")) m_old = old, m_had = true;
    setenv("SNAPVANE_PLATFORM", value, 1);
  }
  ~ScopedPlatform() {
    if (m_had)
      setenv("SNAPVANE_PLATFORM", m_old.c_str(), 1);
    else
      unsetenv("SNAPVANE_PLATFORM");
  }

 private:
  std::string m_old;
  bool m_had = false;
};

TEST(DesktopFactory, EnvironmentChoosesTheNullBackend) {
  ScopedPlatform null("null");
  EXPECT_EQ(CreateDesktop()->Name(), "null");
  EXPECT_EQ(CreateAppDesktop()->Name(), "null");
}

TEST(DesktopFactory, DisplayGivesTheX11Backend) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
  auto d = CreateAppDesktop();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Name(), "x11");
  EXPECT_GT(d->DesktopRect().Width(), 0);
}

TEST(NullDesktop, GrabsTheKnownPatternWithBlackOutside) {
  TNullDesktop d;
  TBitmap shot;
  ASSERT_TRUE(d.GrabRect({630, 470, 650, 490}, shot));
  ASSERT_EQ(shot.Width(), 20);
  ASSERT_EQ(shot.Height(), 20);
  EXPECT_EQ(shot.Pixel(0, 0), RGB(630 % 256, 470 % 256, (630 + 470) % 256));
  EXPECT_EQ(shot.Pixel(9, 9), RGB(639 % 256, 479 % 256, (639 + 479) % 256));
  EXPECT_EQ(shot.Pixel(10, 9), kBlack);
  EXPECT_EQ(shot.Pixel(9, 10), kBlack);
}

TEST(NullDesktop, LatchSeesOnlyPressesWhileEnabled) {
  TNullDesktop d;
  auto latch = d.CreatePointerLatch();
  d.PressMouse();
  latch->EnableMouseHook();
  EXPECT_FALSE(latch->GetMouseDown()) << "enabling clears the latch";
  d.PressMouse();
  EXPECT_TRUE(latch->GetMouseDown());
  latch->SetMouseDown(false);
  EXPECT_FALSE(latch->GetMouseDown());
  d.PressEscape();
  EXPECT_TRUE(latch->CancelRequested());
  latch->DisableMouseHook();
  d.PressMouse();
  EXPECT_FALSE(latch->GetMouseDown());
}

TCursorImage TwoByTwo() {
  TCursorImage c;
  c.width = 2;
  c.height = 2;
  c.xhot = 1;
  c.yhot = 1;
  // opaque red, transparent, half-transparent premultiplied white, opaque blue
  c.pixels = {0xFFFF0000u, 0x00000000u, 0x80808080u, 0xFF0000FFu};
  return c;
}

struct TCursorCase {
  TPixelFormat format;
  TColor half;  // white at half alpha over black, in that format
};

class DrawCursorImageIn : public ::testing::TestWithParam<TCursorCase> {};

TEST_P(DrawCursorImageIn, PlacesTheHotSpotOnThePointerAndBlendsAlpha) {
  TBitmap target(10, 10, GetParam().format);
  target.Fill(kBlack);
  TCursorImage c = TwoByTwo();
  c.x = 15;  // screen position; the capture starts at (10, 20)
  c.y = 25;
  DrawCursorImage(c, 10, 20, target);
  // Top-left of the cursor at (15 - 1 - 10, 25 - 1 - 20) = (4, 4).
  EXPECT_EQ(target.Pixel(4, 4), RGB(255, 0, 0));
  EXPECT_EQ(target.Pixel(5, 4), kBlack);
  EXPECT_EQ(target.Pixel(4, 5), GetParam().half);
  EXPECT_EQ(target.Pixel(5, 5), RGB(0, 0, 255));
  EXPECT_EQ(target.Pixel(3, 3), kBlack);
  EXPECT_EQ(target.Pixel(6, 6), kBlack);
}

INSTANTIATE_TEST_SUITE_P(Formats, DrawCursorImageIn,
                         ::testing::Values(TCursorCase{TPixelFormat::pf32bit, RGB(128, 128, 128)},
                                           TCursorCase{TPixelFormat::pf24bit, RGB(128, 128, 128)},
                                           TCursorCase{TPixelFormat::pf16bit, RGB(132, 130, 132)}));

TEST(DrawCursorImage, ClipsAtEveryEdge) {
  TBitmap target(3, 3, TPixelFormat::pf24bit);
  target.Fill(kWhite);
  TCursorImage c = TwoByTwo();
  c.x = 0;  // cursor corner at (-1, -1): only its opaque blue pixel lands
  c.y = 0;
  DrawCursorImage(c, 0, 0, target);
  EXPECT_EQ(target.Pixel(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(target.Pixel(1, 0), kWhite);
  c.x = 3;  // corner at (2, 2): only the opaque red pixel lands
  c.y = 3;
  DrawCursorImage(c, 0, 0, target);
  EXPECT_EQ(target.Pixel(2, 2), RGB(255, 0, 0));
  c.x = 100;
  DrawCursorImage(c, 0, 0, target);  // wholly outside: nothing, no crash
  c.pixels.resize(1);                // fewer pixels than the size says
  c.x = 1;
  DrawCursorImage(c, 0, 0, target);
  EXPECT_EQ(target.Pixel(0, 0), RGB(0, 0, 255));
}

}  // namespace
}  // namespace snapvane
