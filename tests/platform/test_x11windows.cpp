// SPDX-License-Identifier: GPL-3.0-or-later
// Window, pointer and cursor queries of the X11 backend against windows of
// a client of our own, managed by the window manager of the test display.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstring>

#include "platform/x11/x11desktop.h"
#include "xtestclient.h"

namespace snapvane {
namespace {

using test::RunWithDisplay;
using test::SleepMs;
using test::TXClient;

// The desktop under test and each TXClient talk to the server over separate connections, whose
// requests have no fixed order between them. The tests therefore sync or wait on the client side
// before they query the desktop.
class X11Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveDisplay()) GTEST_SKIP() << "no X server";
    display = std::getenv("DISPLAY");
    desktop = TX11Desktop::Open();
    ASSERT_TRUE(desktop);
  }
  // Whether a window manager runs on the display (it sets this property).
  bool HaveWindowManager() {
    xcb_connection_t* c = desktop->Connection();
    const xcb_atom_t check = desktop->Atom("_NET_SUPPORTING_WM_CHECK");
    // Asks for a single 32-bit item. A missing property comes back with length 0, so 4 bytes or
    // more mean that a window id is stored there.
    xcb_get_property_reply_t* p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, desktop->Root(), check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool have = p && xcb_get_property_value_length(p) >= 4;
    std::free(p);
    return have;
  }
  // Raises and focuses a managed window from outside, as a user would. xdotool's --sync waits for
  // the activation; the pause gives the window manager time to finish restacking.
  void Activate(xcb_window_t w) {
    RunWithDisplay(display, "xdotool windowactivate --sync " + std::to_string(w) + " >/dev/null 2>&1");
    SleepMs(100);
  }
  std::string display;
  std::unique_ptr<TX11Desktop> desktop;
};

TEST_F(X11Windows, ActiveWindowRect_IncludesTheWindowManagerFrame) {
  if (!HaveWindowManager()) GTEST_SKIP() << "needs a window manager";
  TXClient client;
  const xcb_window_t w = client.Window(200, 150, 300, 200, client.Alloc(40, 90, 160).pixel, false);
  ASSERT_TRUE(client.WaitReady(w, true));
  Activate(w);
  int cx = 0, cy = 0;
  client.Origin(w, cx, cy);
  const TDesktopRect active = desktop->ActiveWindowRect();
  // The frame holds the client and its title bar above it.
  EXPECT_LE(active.left, cx);
  // Strictly above, because the title bar takes up room there. The other sides allow equality,
  // since a frame may have no border on them.
  EXPECT_LT(active.top, cy);
  EXPECT_GE(active.right, cx + 300);
  EXPECT_GE(active.bottom, cy + 200);
  TDesktopRect frame;
  ASSERT_TRUE(desktop->WindowRect(desktop->TopLevelOf(w), frame));
  EXPECT_EQ(active, frame);
}

TEST_F(X11Windows, WindowAtPoint_FindsTheChildInsideAndTheFrameOnTheTitleBar) {
  if (!HaveWindowManager()) GTEST_SKIP() << "needs a window manager";
  TXClient client;
  const xcb_window_t w = client.Window(300, 200, 320, 240, client.Alloc(200, 200, 200).pixel, false);
  const xcb_window_t child = client.Window(20, 30, 100, 50, client.Alloc(10, 120, 10).pixel, false, w);
  ASSERT_TRUE(client.WaitReady(w, true));
  Activate(w);  // on top of whatever else is on the shared display
  int cx = 0, cy = 0;
  client.Origin(w, cx, cy);

  TDesktopRect r;
  // (60, 50) from the client's corner lies inside the child, which spans 20 to 120 across and 30
  // to 80 down; (200, 200) below misses it but is still inside the 320 x 240 parent.
  EXPECT_EQ(desktop->WindowAtPoint(cx + 60, cy + 50, &r), child);
  EXPECT_EQ(r, (TDesktopRect{cx + 20, cy + 30, cx + 120, cy + 80}));

  EXPECT_EQ(desktop->WindowAtPoint(cx + 200, cy + 200, &r), w);
  EXPECT_EQ(r, (TDesktopRect{cx, cy, cx + 320, cy + 240}));

  const xcb_window_t frame = desktop->TopLevelOf(w);
  ASSERT_NE(frame, w);
  TDesktopRect frameRect;
  ASSERT_TRUE(desktop->WindowRect(frame, frameRect));
  // Makes sure that there is a strip above the client, so that the point halfway between the two
  // tops really belongs to the frame alone.
  ASSERT_LT(frameRect.top, cy);
  EXPECT_EQ(desktop->WindowAtPoint(cx + 160, (frameRect.top + cy) / 2, &r), frame);
  EXPECT_EQ(r, frameRect);
}

TEST_F(X11Windows, WindowAtPoint_LooksThroughTheIgnoredWindow) {
  TXClient client;
  const xcb_window_t below = client.Window(50, 50, 100, 100, client.Alloc(1, 2, 3).pixel, true);
  const xcb_window_t above = client.Window(60, 60, 50, 50, client.Alloc(3, 2, 1).pixel, true);
  ASSERT_TRUE(client.WaitReady(above, false));
  // (70, 70) lies in both windows, so the upper one must win first; only then does the same point
  // show that ignoring it uncovers the one below.
  EXPECT_EQ(desktop->WindowAtPoint(70, 70, nullptr), above);
  desktop->SetIgnoredWindow(above);
  TDesktopRect r;
  EXPECT_EQ(desktop->WindowAtPoint(70, 70, &r), below);
  EXPECT_EQ(r, (TDesktopRect{50, 50, 150, 150}));
}

TEST_F(X11Windows, CursorImage_HotSpotSitsAtThePointer) {
  TXClient client;
  xcb_connection_t* c = client.Conn();
  // A 16 x 16 solid red cursor with its hot spot at (5, 7).
  const xcb_pixmap_t bits = xcb_generate_id(c);
  xcb_create_pixmap(c, 1, bits, client.Root(), 16, 16);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  const std::uint32_t one = 1;
  xcb_create_gc(c, gc, bits, XCB_GC_FOREGROUND, &one);
  const xcb_rectangle_t all{0, 0, 16, 16};
  // A new pixmap has undefined contents, so every bit is set before use.
  xcb_poly_fill_rectangle(c, bits, gc, 1, &all);
  const xcb_cursor_t cursor = xcb_generate_id(c);
  // The same bitmap serves as source and mask: the mask shows all 256 pixels and the source gives
  // each the foreground colour, full red. The background colour is never seen.
  xcb_create_cursor(c, cursor, bits, bits, 0xFFFF, 0, 0, 0, 0, 0, 5, 7);
  const xcb_window_t w = client.Window(100, 100, 300, 300, client.Alloc(0, 0, 255).pixel, true);
  xcb_change_window_attributes(c, w, XCB_CW_CURSOR, &cursor);
  client.Sync();
  ASSERT_TRUE(client.WaitReady(w, false));
  // The server shows a window's cursor only while the pointer is inside it, so the pointer is
  // moved into the blue window before the image is read.
  desktop->SetCursorPos(200, 200);
  SleepMs(50);

  int x = 0, y = 0;
  desktop->CursorPos(x, y);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 200);
  TCursorImage image;
  ASSERT_TRUE(desktop->CursorImage(image));
  EXPECT_EQ(image.width, 16);
  EXPECT_EQ(image.height, 16);
  EXPECT_EQ(image.xhot, 5);
  EXPECT_EQ(image.yhot, 7);
  // The position is that of the pointer, not of the image's corner; the hot spot has to be
  // subtracted when drawing. In the shot this gives 200 - 5 - 100 = 95 and 200 - 7 - 100 = 93.
  EXPECT_EQ(image.x, 200);
  EXPECT_EQ(image.y, 200);

  // Drawn into a capture of (100, 100)-(400, 400) it covers (195, 193) to
  // (210, 208) on the screen.
  TBitmap shot;
  ASSERT_TRUE(desktop->GrabRect({100, 100, 400, 400}, shot));
  EXPECT_EQ(shot.Pixel(95, 93), RGB(0, 0, 255)) << "the server leaves the cursor out of grabs";
  DrawCursorImage(image, 100, 100, shot);
  EXPECT_EQ(shot.Pixel(95, 93), RGB(255, 0, 0));
  EXPECT_EQ(shot.Pixel(110, 108), RGB(255, 0, 0));
  // One pixel beyond each of the four edges must still be blue, which pins down both the place and
  // the size of the drawn image.
  EXPECT_EQ(shot.Pixel(94, 93), RGB(0, 0, 255));
  EXPECT_EQ(shot.Pixel(95, 92), RGB(0, 0, 255));
  EXPECT_EQ(shot.Pixel(111, 108), RGB(0, 0, 255));
  EXPECT_EQ(shot.Pixel(110, 109), RGB(0, 0, 255));
  // The window still uses the cursor, but the server keeps it until nothing refers to it any more,
  // so the ids can be released here.
  xcb_free_cursor(c, cursor);
  xcb_free_gc(c, gc);
  xcb_free_pixmap(c, bits);
}

TEST_F(X11Windows, WaitUntilUnmapped_ReturnsOnceTheFrameIsGone) {
  TXClient client;
  const xcb_window_t w = client.Window(100, 100, 200, 100, client.Alloc(250, 1, 1).pixel, false);
  // The test works with and without a window manager; only with one does it wait for a frame.
  const bool managed = HaveWindowManager();
  ASSERT_TRUE(client.WaitReady(w, managed));
  EXPECT_TRUE(desktop->WaitUntilMapped({w}, 1000));
  EXPECT_FALSE(desktop->WaitUntilUnmapped({w}, 50)) << "still mapped: the wait runs out";
  xcb_unmap_window(client.Conn(), w);
  // The round trip makes sure the server has handled the unmap before the desktop's own connection
  // starts waiting for it.
  client.Sync();
  EXPECT_TRUE(desktop->WaitUntilUnmapped({w}, 2000));
  int cx = 0, cy = 0;
  client.Origin(w, cx, cy);
  TBitmap shot;
  ASSERT_TRUE(desktop->GrabRect({100, 100, 300, 200}, shot));
  int red = 0;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) red += shot.Pixel(x, y) == RGB(250, 1, 1);
  EXPECT_EQ(red, 0);
  // A window that no longer exists counts as gone.
  client.Destroy(w);
  EXPECT_TRUE(desktop->WaitUntilUnmapped({w}, 100));
}

TEST_F(X11Windows, PointerLatch_NotesAPressThatNeverReachesTheWindow) {
  TXClient client;
  // Selects button events, so a click that got past the latch would be queued at this client and
  // counted below.
  const xcb_window_t w = client.Window(100, 100, 200, 200, client.Alloc(9, 9, 9).pixel, true, 0,
                                       XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE);
  ASSERT_TRUE(client.WaitReady(w, false));
  desktop->SetCursorPos(150, 150);
  auto latch = desktop->CreatePointerLatch();
  latch->EnableMouseHook();
  EXPECT_FALSE(latch->GetMouseDown()) << "starts cleared";
  RunWithDisplay(display, "xdotool click 1");
  bool down = false;
  // xdotool's input reaches the latch asynchronously, so it is polled for up to about a second
  // instead of being read once.
  for (int i = 0; i < 100 && !down; ++i, SleepMs(10)) down = latch->GetMouseDown();
  EXPECT_TRUE(down);
  EXPECT_TRUE(latch->GetMouseDown()) << "stays set until cleared";
  latch->SetMouseDown(false);
  EXPECT_FALSE(latch->GetMouseDown());
  // The click must not count as a cancel; that flag is set by Escape alone in this test.
  EXPECT_FALSE(latch->CancelRequested());
  RunWithDisplay(display, "xdotool key Escape");
  bool cancel = false;
  for (int i = 0; i < 100 && !cancel; ++i, SleepMs(10)) cancel = latch->CancelRequested();
  EXPECT_TRUE(cancel);
  latch->DisableMouseHook();
  // After this round trip, events the server had already sent are in the queue, so a count of 0
  // means that the press was really withheld.
  client.Sync();
  EXPECT_EQ(client.CountEvents(XCB_BUTTON_PRESS), 0);
  // Released: the next click reaches the window again.
  RunWithDisplay(display, "xdotool click 1");
  SleepMs(100);
  client.Sync();
  // CountEvents emptied the queue before, so this is the second click only.
  EXPECT_EQ(client.CountEvents(XCB_BUTTON_PRESS), 1);
}

}  // namespace
}  // namespace snapvane
