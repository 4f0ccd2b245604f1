// SPDX-License-Identifier: GPL-3.0-or-later
// The window pick on the test display: the highlight ring's geometry, and a
// pick ended by another program's click (xdotool) or by Escape.
#include <gtest/gtest.h>

#include <QDialog>

#include "capture/captureobjectform.h"
#include "capture/screencapture.h"
#include "capturetesting.h"
#include "platform/nulldesktop.h"
#include "platform/qt/appdesktop.h"

namespace snapvane {
namespace {

using test::Pump;
using test::TXClient;
using test::WaitFor;
using test::Xdo;

// Checks the window pick: a highlight frame goes round the window under the pointer until a press
// accepts it or Escape cancels. On the real display xdotool acts from OnWindowShown, so its input
// arrives while the pick is up, and grabbed pixels show what was drawn. The tick test further down
// runs the form on the null desktop and calls Timer1Tick by hand, which lets it choose when the
// pointer and the press are looked at.
class ObjectPick : public test::TDisplayCaptureTest {
 protected:
  void SetUp() override {
    TDisplayCaptureTest::SetUp();
    capture.Minimize = false;
  }
};

TEST_F(ObjectPick, RingLiesThreePixelsWideJustOutsideTheWindow) {
  TXClient client;
  const xcb_window_t w = client.Window(100, 100, 300, 200, client.Alloc(0, 80, 160).pixel, true);
  ASSERT_TRUE(client.WaitReady(w, false));
  desktop->SetCursorPos(250, 200);
  TCaptureObjectForm form(desktop.get());
  form.MoveFrame();
  TObjSelectRectForm* frame = form.HighlightFrame();
  // The frame reaches 5 pixels past the window on each side: 100 - 5 = 95, and 300 + 10 by 200 +
  // 10 gives 310x210.
  EXPECT_EQ(frame->geometry(), QRect(95, 95, 310, 210));
  EXPECT_EQ(frame->mask(), TObjSelectRectForm::RingRegion(310, 210));
  ASSERT_TRUE(test::WaitShownAt(*frame, QPoint(95, 95)));
  Pump(200);
  TBitmap shot;
  ASSERT_TRUE(desktop->GrabRect({90, 90, 410, 310}, shot));
  TBitmap page;
  AssignBitmap(shot, page);
  const TColor ring = RGB(250, 12, 250), blue = RGB(0, 80, 160);
  auto at = [&](int x, int y) { return page.Pixel(x - 90, y - 90); };
  // The window fills columns 100 to 399, so the ring takes 97 to 99 and 400 to 402. Columns 96 and
  // 403 are still inside the frame's rectangle but cut away by its mask.
  for (int x : {97, 98, 99, 400, 401, 402}) EXPECT_EQ(at(x, 200), ring) << x;
  for (int y : {97, 98, 99, 300, 301, 302}) EXPECT_EQ(at(250, y), ring) << y;
  for (int x : {96, 403}) EXPECT_NE(at(x, 200), ring) << x;
  for (int y : {96, 303}) EXPECT_NE(at(250, y), ring) << y;
  for (int x : {100, 399}) EXPECT_EQ(at(x, 200), blue) << x;
  EXPECT_EQ(at(98, 98), ring) << "corners are part of the ring";
  // On the ring itself the query looks through the frame.
  desktop->SetCursorPos(98, 200);
  form.MoveFrame();
  // Had the frame itself been picked, it would have grown by 5 on each side again: 95 - 5 = 90,
  // and 310 + 10 by 210 + 10, the rectangle ruled out here.
  EXPECT_NE(frame->geometry(), QRect(90, 90, 320, 220));
}

TEST_F(ObjectPick, AnotherProgramsClickEndsThePickAndCapturesTheWindowUnderThePointer) {
  TXClient client;
  const xcb_window_t w = client.Window(500, 400, 200, 150, client.Alloc(230, 120, 10).pixel, true, 0,
                                       XCB_EVENT_MASK_BUTTON_PRESS);
  ASSERT_TRUE(client.WaitReady(w, false));
  capture.OnWindowShown = [&](void* window) {
    auto* form = static_cast<TCaptureObjectForm*>(window);
    Xdo("mousemove 600 475");
    // The frame follows the mouse on the next tick.
    EXPECT_TRUE(WaitFor([&] { return form->HighlightFrame()->geometry() == QRect(495, 395, 210, 160); }));
    Xdo("click 1");
  };
  std::unique_ptr<TBitmap> shot = capture.CaptureObject();
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->Width(), 200);
  ASSERT_EQ(shot->Height(), 150);
  TBitmap page;
  AssignBitmap(*shot, page);
  int other = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) other += page.Pixel(x, y) != RGB(230, 120, 10);
  EXPECT_EQ(other, 0) << "the frame is gone before the grab";
  client.Sync();
  EXPECT_EQ(client.CountEvents(XCB_BUTTON_PRESS), 0) << "the press is latched, not delivered";
}

TEST_F(ObjectPick, EscapeCancelsThePick) {
  capture.OnWindowShown = [&](void*) { Xdo("key Escape"); };
  EXPECT_FALSE(capture.CaptureObject());
  // The pointer is free again: a click reaches windows.
  TXClient client;
  const xcb_window_t w =
      client.Window(10, 10, 50, 50, client.Alloc(1, 1, 1).pixel, true, 0, XCB_EVENT_MASK_BUTTON_PRESS);
  ASSERT_TRUE(client.WaitReady(w, false));
  Xdo("mousemove 30 30 click 1");
  Pump(100);
  client.Sync();
  EXPECT_EQ(client.CountEvents(XCB_BUTTON_PRESS), 1);
}

}  // namespace
}  // namespace snapvane

namespace snapvane {
namespace {

TEST(ObjectPickTicks, FrameMovesOnlyOnATick) {
  TNullDesktop desktop;
  desktop.SetWindow(5, {100, 100, 200, 150});
  desktop.SetCursorPos(150, 120);
  // Started before the form exists, so it has run at least as long as the form's timer: below 190
  // ms here, a 200 ms timer cannot have fired.
  QElapsedTimer sinceStart;
  sinceStart.start();
  TCaptureObjectForm form(&desktop);
  form.Timer1Tick();
  EXPECT_EQ(form.HighlightFrame()->geometry(), QRect(95, 95, 110, 60));
  desktop.SetCursorPos(10, 10);  // over the bare desktop now
  test::Pump(30);
  // Only meaningful while the form's own 200 ms timer cannot have ticked.
  if (sinceStart.elapsed() < 190) {
    EXPECT_EQ(form.HighlightFrame()->geometry(), QRect(95, 95, 110, 60));
  }
  form.Timer1Tick();
  // No window is under 10,10, so the frame goes round the whole 640x480 screen and starts outside
  // it, at -5,-5.
  EXPECT_EQ(form.HighlightFrame()->geometry(), QRect(-5, -5, 650, 490));
  // The latch started cleared: no press, no end.
  EXPECT_TRUE(form.HighlightFrame()->isVisible());
  desktop.PressMouse();
  form.Timer1Tick();
  EXPECT_FALSE(form.HighlightFrame()->isVisible()) << "a press ends the pick and hides the frame";
  // exec() is entered after the pick has ended and must still report the acceptance, without a
  // second press.
  EXPECT_EQ(form.exec(), QDialog::Accepted);
}

}  // namespace
}  // namespace snapvane
