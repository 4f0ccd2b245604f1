// SPDX-License-Identifier: GPL-3.0-or-later
// The capture component's common frame: properties, cursor, clipboard,
// OnCapture, hiding and restoring the application, the guard on failure,
// and the desktop and window captures on the test display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QWidget>
#include <stdexcept>

#include "capture/screencapture.h"
#include "capturetesting.h"
#include "imaging/dib.h"
#include "platform/nulldesktop.h"
#include "platform/qt/appdesktop.h"
#include "platform/x11/x11desktop.h"

namespace snapvane {
namespace {

using test::TRecordingClipboard;
using test::WaitFor;

// Drives TScreenCapture against fake displays, whose pointer, windows, monitors and input the
// tests set themselves, and against a real X11 display through a fixture. On the fake, the
// background colours checked follow RGB(x, y, x + y), so a pixel tells which screen point it came
// from. A test hands the capture plain pointers to a desktop and sometimes a clipboard, both
// declared before it so that they outlive it, then sets the properties and captures. Results are
// judged by size, by single pixels, or by counting one colour inside a rectangle.
TEST(TScreenCapture, DefaultsAndVersion) {
  TScreenCapture capture;
  EXPECT_TRUE(capture.Auto);
  EXPECT_EQ(capture.Delay, 500);
  EXPECT_TRUE(capture.Minimize);
  EXPECT_TRUE(capture.DrawCursor);
  EXPECT_FALSE(capture.OnCapture);
  EXPECT_TRUE(capture.LastCapture().Empty());
  EXPECT_EQ(capture.Version(), "TScreenCapture v1.0");
  // Setting the version is accepted but has no effect, so the same text must come back.
  capture.SetVersion("something else");
  EXPECT_EQ(capture.Version(), "TScreenCapture v1.0");
}

// Makes a cursor of one flat colour. The top byte of argb is the opacity, so 0xFF00FF00 is solid
// green. The image's top left corner lands at the pointer position minus the hot spot.
TCursorImage Block(int w, int h, int xhot, int yhot, std::uint32_t argb) {
  TCursorImage c;
  c.width = w;
  c.height = h;
  c.xhot = xhot;
  c.yhot = yhot;
  c.pixels.assign(static_cast<std::size_t>(w * h), argb);
  return c;
}

TEST(TScreenCapture, DesktopCaptureDrawsTheCursorCopiesToClipboardThenFiresOnCapture) {
  TNullDesktop desktop;
  desktop.SetCursor(Block(4, 4, 1, 2, 0xFF00FF00u));
  desktop.SetCursorPos(50, 60);
  TRecordingClipboard clipboard;
  TScreenCapture capture;
  capture.SetDesktop(&desktop);
  capture.SetClipboard(&clipboard);
  capture.Delay = 0;
  std::vector<std::string> order;
  // Both callbacks append to the same list, so its order shows that the clipboard is already
  // filled when an OnCapture handler runs.
  clipboard.onPut = [&] { order.push_back("clipboard"); };
  capture.OnCapture = [&](TScreenCapture* sender) {
    EXPECT_EQ(sender, &capture);
    order.push_back("OnCapture");
  };
  std::unique_ptr<TBitmap> shot = capture.CaptureDesktop();
  ASSERT_TRUE(shot);
  EXPECT_EQ((std::vector<std::string>{"clipboard", "OnCapture"}), order);
  ASSERT_EQ(shot->Width(), 640);
  ASSERT_EQ(shot->Height(), 480);
  // Hot spot (1, 2) on the pointer: the cursor covers (49, 58)-(52, 61).
  EXPECT_EQ(shot->Pixel(49, 58), RGB(0, 255, 0));
  EXPECT_EQ(shot->Pixel(52, 61), RGB(0, 255, 0));
  // One column to either side of the cursor the background must be untouched: 48 + 58 = 106 and 53
  // + 61 = 114.
  EXPECT_EQ(shot->Pixel(48, 58), RGB(48, 58, 106));
  EXPECT_EQ(shot->Pixel(53, 61), RGB(53, 61, 114));
  EXPECT_TRUE(*shot == capture.LastCapture());
  // The clipboard holds the same pixels as the result, cursor included.
  ASSERT_EQ(clipboard.blocks.size(), 1u);
  TBitmap pasted;
  ASSERT_TRUE(DecodeDIB(clipboard.blocks[0], pasted));
  TBitmap page;
  AssignBitmap(*shot, page);
  EXPECT_TRUE(pasted == page);
  // The result is the caller's: a later capture leaves it alone.
  desktop.SetCursorPos(0, 0);
  // With the pointer now at (0, 0), a bitmap shared between captures would show plain background
  // at (49, 58) instead of green.
  capture.CaptureDesktop();
  EXPECT_EQ(shot->Pixel(49, 58), RGB(0, 255, 0));
}

TEST(TScreenCapture, WithoutAutoOrDrawCursorNothingExtraHappens) {
  TNullDesktop desktop;
  desktop.SetCursor(Block(4, 4, 0, 0, 0xFFFFFFFFu));
  desktop.SetCursorPos(10, 10);
  TRecordingClipboard clipboard;
  TScreenCapture capture;
  capture.SetDesktop(&desktop);
  capture.SetClipboard(&clipboard);
  capture.Delay = 0;
  capture.Auto = false;
  capture.DrawCursor = false;
  std::unique_ptr<TBitmap> shot = capture.CaptureDesktop();
  ASSERT_TRUE(shot);
  EXPECT_TRUE(clipboard.blocks.empty());
  // A cursor drawn by mistake would make this pixel white, as the pointer is exactly here.
  EXPECT_EQ(shot->Pixel(10, 10), RGB(10, 10, 20));
}

TEST(TScreenCapture, ActiveWindowCaptureUsesTheWindowRectangleAsCursorOrigin) {
  TNullDesktop desktop;
  desktop.SetWindow(7, {100, 50, 200, 130});
  desktop.SetCursor(Block(1, 1, 0, 0, 0xFFFFFFFFu));
  // In the window's own coordinates the pointer is at (110 - 100, 60 - 50) = (10, 10), where the
  // white pixel is expected. Drawn at its screen position, x = 110 would fall outside the image,
  // which is only 100 wide.
  desktop.SetCursorPos(110, 60);
  TScreenCapture capture;
  capture.SetDesktop(&desktop);
  capture.Delay = 0;
  capture.Auto = false;
  std::unique_ptr<TBitmap> shot = capture.CaptureActiveWindow();
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->Width(), 100);
  EXPECT_EQ(shot->Height(), 80);
  EXPECT_EQ(shot->Pixel(0, 0), RGB(100, 50, 150));
  EXPECT_EQ(shot->Pixel(10, 10), kWhite);
}

TEST(TScreenCapture, ScreenCaptureIsTheMonitorUnderThePointerOrTheNearestOne) {
  TNullDesktop desktop;
  desktop.SetMonitors(
      {{"A", {0, 0, 100, 80}, true}, {"B", {100, 0, 260, 120}, false}, {"C", {100, 120, 220, 170}, false}});
  TScreenCapture capture;
  capture.SetDesktop(&desktop);
  capture.Delay = 0;
  capture.Auto = false;
  capture.DrawCursor = false;
  // Right and bottom edges are exclusive, so x = 100 belongs to B and not to A, and y = 120
  // belongs to C. The point (30, 100) is on no monitor: it lies about 20 below A but 70 to the
  // left of B and C.
  const struct {
    int x, y;
    TDesktopRect want;
  } cases[] = {
      {5, 5, {0, 0, 100, 80}},          {100, 0, {100, 0, 260, 120}}, {259, 119, {100, 0, 260, 120}},
      {150, 120, {100, 120, 220, 170}}, {30, 100, {0, 0, 100, 80}},  // below A, nearest A
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pointer at " << c.x << "," << c.y);
    desktop.SetCursorPos(c.x, c.y);
    std::unique_ptr<TBitmap> shot = capture.CaptureScreen();
    ASSERT_TRUE(shot);
    TBitmap want;
    // The expected picture is grabbed straight from the fake. It can match exactly only because
    // DrawCursor is off.
    ASSERT_TRUE(desktop.GrabRect(c.want, want));
    EXPECT_EQ(shot->Width(), c.want.Width());
    EXPECT_EQ(shot->Height(), c.want.Height());
    EXPECT_TRUE(*shot == want);
  }
}

TEST(TScreenCapture, ObjectPickCapturesTheWindowUnderThePointerAfterThePress) {
  TNullDesktop desktop;
  desktop.SetWindow(9, {20, 30, 60, 50});
  desktop.SetCursorPos(25, 35);
  TScreenCapture capture;
  capture.SetDesktop(&desktop);
  capture.Delay = 0;
  capture.Auto = false;
  capture.DrawCursor = false;
  // CaptureObject does not return until the pick is over, so the press has to be sent from inside
  // this callback.
  capture.OnWindowShown = [&](void*) { desktop.PressMouse(); };
  std::unique_ptr<TBitmap> shot = capture.CaptureObject();
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->Width(), 40);
  EXPECT_EQ(shot->Height(), 20);
  // The corner shows screen point (20, 30), the window's own top left, so the picture was not cut
  // around the pointer at (25, 35).
  EXPECT_EQ(shot->Pixel(0, 0), RGB(20, 30, 50));
}

TEST(TScreenCapture, ObjectPickCancelledByEscapeReturnsNothingAndFiresNothing) {
  TNullDesktop desktop;
  TScreenCapture capture;
  capture.SetDesktop(&desktop);
  capture.Delay = 0;
  bool fired = false;
  capture.OnCapture = [&](TScreenCapture*) { fired = true; };
  capture.OnWindowShown = [&](void*) { desktop.PressEscape(); };
  // Cancelling is not an error: the result is a null pointer, whereas a failed grab throws.
  EXPECT_FALSE(capture.CaptureObject());
  EXPECT_FALSE(fired);
}

// A display that refuses every grab, noting whether the application's
// window was out of the way when it was asked.
class TRefusingDesktop : public TNullDesktop {
 public:
  bool GrabRect(const TDesktopRect&, TBitmap&) override {
    // Visibility has to be sampled during the grab, because by the time the caller sees the
    // failure the window has been shown again.
    sawWindowVisible = watched && watched->isVisible();
    return false;
  }
  QWidget* watched = nullptr;
  // Starts as true so that the test fails if GrabRect is never reached.
  bool sawWindowVisible = true;
};

TEST(TScreenCapture, GuardRestoresTheApplicationWhenTheGrabFails) {
  QWidget window;
  window.resize(120, 80);
  window.show();
  ASSERT_TRUE(WaitFor([&] { return window.isVisible(); }));
  TRefusingDesktop desktop;
  desktop.watched = &window;
  TScreenCapture capture;
  capture.SetDesktop(&desktop);
  capture.Delay = 0;
  // Minimize is still true by default, so the window is hidden first. The false from GrabRect
  // turns into the exception, and the window must be back before that reaches the caller.
  EXPECT_THROW(capture.CaptureDesktop(), std::runtime_error);
  EXPECT_FALSE(desktop.sawWindowVisible) << "hidden during the grab";
  EXPECT_TRUE(window.isVisible()) << "restored after the failure";
}

using X11Capture = test::TDisplayCaptureTest;

// Counts pixels of exactly colour c inside r, with right and bottom exclusive. The rectangle is
// clipped to the picture first, so parts outside lower the count instead of being read.
int CountColour(const TBitmap& shot, TColor c, const TDesktopRect& r) {
  TBitmap page;
  AssignBitmap(shot, page);
  int n = 0;
  for (int y = std::max(0, r.top); y < std::min(r.bottom, page.Height()); ++y)
    for (int x = std::max(0, r.left); x < std::min(r.right, page.Width()); ++x) n += page.Pixel(x, y) == c;
  return n;
}

TEST_F(X11Capture, OwnWindowsAreAbsentWithMinimizeAndPresentWithoutIt) {
  QWidget window;
  window.setWindowTitle(QStringLiteral("Snapvane capture test"));
  QPalette p = window.palette();
  p.setColor(QPalette::Window, QColor(13, 200, 77));
  window.setPalette(p);
  window.setAutoFillBackground(true);
  window.setGeometry(200, 200, 300, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  test::Pump(300);
  // A window manager may shift the window from the requested (200, 200), so the area is taken from
  // where the contents really are.
  const QPoint at = window.mapToGlobal(QPoint(0, 0));
  const TDesktopRect area{at.x(), at.y(), at.x() + 300, at.y() + 200};
  const TColor green = RGB(13, 200, 77);

  // The visible case comes first on purpose: finding all 60000 pixels proves the colour can be
  // detected, so the later count of 0 means hidden and not unpainted.
  capture.Minimize = false;
  std::unique_ptr<TBitmap> with = capture.CaptureDesktop();
  ASSERT_TRUE(with);
  EXPECT_EQ(CountColour(*with, green, area), 300 * 200);

  capture.Minimize = true;
  std::unique_ptr<TBitmap> without = capture.CaptureDesktop();
  ASSERT_TRUE(without);
  EXPECT_EQ(CountColour(*without, green, area), 0);
  EXPECT_TRUE(window.isVisible()) << "restored afterwards";
}

TEST_F(X11Capture, ActiveWindowCaptureWithoutDelayTakesTheWindowThatGetsTheFocusNotOurs) {
  // Another program's window, active before ours.
  test::TXClient client;
  const xcb_window_t other = client.Window(60, 60, 320, 200, client.Alloc(30, 30, 220).pixel, false);
  ASSERT_TRUE(client.WaitReady(other, true));
  // A window manager that adds frames gives the client window a new parent. If that is still the
  // root there is no frame to measure.
  if (client.Parent(other) == client.Root()) GTEST_SKIP() << "needs a reparenting window manager";
  auto* x11 = static_cast<TX11Desktop*>(desktop.get());
  QWidget ours;
  ours.setWindowTitle(QStringLiteral("Snapvane active capture test"));
  ours.setGeometry(500, 300, 600, 400);
  capture.Minimize = true;
  // The hand-over of focus depends on timing, so one success could be luck; the whole sequence is
  // repeated.
  for (int press = 0; press < 6; ++press) {
    SCOPED_TRACE("press " + std::to_string(press));
    // Making the other window active just before ours leaves it as the natural one to receive the
    // focus when ours is hidden.
    test::Xdo("windowactivate --sync " + std::to_string(other));
    ours.show();
    ours.activateWindow();
    // Qt and the X11 desktop may notice the change at different moments, so both are awaited. A
    // width of at least 600 identifies ours, since the other window's contents are only 320 wide.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ours));
    // Ours is active when the capture starts, as after a press of F6.
    ASSERT_TRUE(WaitFor([&] { return x11->ActiveWindowRect().Width() >= 600; }));
    std::unique_ptr<TBitmap> shot = capture.CaptureActiveWindow();
    ASSERT_TRUE(shot);
    TDesktopRect frame;
    ASSERT_TRUE(x11->WindowRect(x11->TopLevelOf(other), frame));
    EXPECT_EQ(shot->Width(), frame.Width());
    EXPECT_EQ(shot->Height(), frame.Height());
    // Puts ours out of the way so that the next round can start from the other window again.
    ours.hide();
  }
}

TEST_F(X11Capture, ActiveWindowCaptureIncludesTheFrame) {
  test::TXClient client;
  const xcb_window_t w = client.Window(150, 120, 320, 200, client.Alloc(220, 30, 30).pixel, false);
  ASSERT_TRUE(client.WaitReady(w, true));
  if (client.Parent(w) == client.Root()) GTEST_SKIP() << "needs a reparenting window manager";
  test::Xdo("windowactivate --sync " + std::to_string(w));
  test::Pump(200);
  int cx = 0, cy = 0;
  client.Origin(w, cx, cy);
  std::unique_ptr<TBitmap> shot = capture.CaptureActiveWindow();
  ASSERT_TRUE(shot);
  // Frame rectangle as the window manager has it.
  auto* x11 = static_cast<TX11Desktop*>(desktop.get());
  TDesktopRect frame;
  ASSERT_TRUE(x11->WindowRect(x11->TopLevelOf(w), frame));
  ASSERT_EQ(shot->Width(), frame.Width());
  ASSERT_EQ(shot->Height(), frame.Height());
  // The client area alone is 200 high, so anything more must come from the frame.
  ASSERT_GT(frame.Height(), 200) << "the title bar is part of it";
  const TColor red = RGB(220, 30, 30);
  // Moves the client area from screen to picture coordinates. With a frame at (145, 100) and the
  // client at (150, 125), it would start at (5, 25).
  const TDesktopRect inside{cx - frame.left, cy - frame.top, cx - frame.left + 320, cy - frame.top + 200};
  EXPECT_EQ(CountColour(*shot, red, inside), 320 * 200);
  // The strip above the client must hold no red at all, which would show up if the contents were
  // placed too high.
  EXPECT_EQ(CountColour(*shot, red, {0, 0, shot->Width(), inside.top}), 0) << "title bar above the client";
}

}  // namespace
}  // namespace snapvane
