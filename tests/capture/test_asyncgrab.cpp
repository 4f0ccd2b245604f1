// SPDX-License-Identifier: GPL-3.0-or-later
// Captures on a desktop that answers later (as a portal does): completion
// on the event loop, cancel, the time limit, the desktop's error text, the
// captures a desktop cannot make, and the region window over a picture
// frozen before it is shown.
#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "capture/capturerectform.h"
#include "capture/screencapture.h"
#include "capturetesting.h"
#include "platform/nulldesktop.h"

namespace snapvane {
namespace {

using test::WaitFor;

// The null screen, handed over afterMs after the request from the event
// loop (never when afterMs < 0), or a failure with error. No window pick,
// no active window, no pointer position.
class TLateDesktop : public TNullDesktop {
 public:
  struct TState {
    int started = 0;
    int cancelled = 0;
    int delivered = 0;
  };

  int afterMs = 20;
  std::string error;  // not empty: the grab fails with it
  std::shared_ptr<TState> state = std::make_shared<TState>();

  std::string Name() const override { return "late"; }
  bool GrabsAtOnce() const override { return false; }
  bool Supports(TDesktopFeature f) const override {
    return f == TDesktopFeature::Desktop || f == TDesktopFeature::FrozenRegion;
  }
  std::string Unsupported(TDesktopFeature f) const override {
    return Supports(f) ? "" : "not here: " + std::to_string(static_cast<int>(f));
  }
  std::string GrabTimeoutText(int seconds) const override {
    return "no answer in " + std::to_string(seconds) + " s";
  }

  std::unique_ptr<TGrabRequest> StartGrab(const TDesktopRect& r, TGrabDone done) override {
    ++state->started;
    auto request = std::make_unique<TRequest>(state);
    if (afterMs >= 0) {
      TBitmap image;
      TNullDesktop::GrabRect(r, image);
      QTimer::singleShot(afterMs, request->context.get(),
                         [state = state, done, image, r, error = error]() mutable {
                           ++state->delivered;
                           TGrabResult result;
                           if (error.empty()) {
                             result.status = TGrabResult::TStatus::Done;
                             result.image = std::move(image);
                             result.area = r;
                           } else {
                             result.error = error;
                           }
                           done(std::move(result));
                         });
    }
    return request;
  }

 private:
  class TRequest : public TGrabRequest {
   public:
    explicit TRequest(std::shared_ptr<TState> s) : state(std::move(s)) {}
    void Cancel() override {
      if (!context) return;
      ++state->cancelled;
      context.reset();  // the pending answer dies with it
    }
    std::shared_ptr<TState> state;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
  };
};

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), static_cast<std::size_t>(a.Width()) * 3) != 0) return false;
  return true;
}

TEST(AsyncGrab, DesktopCaptureCompletesOnTheEventLoop) {
  TLateDesktop desktop;
  TScreenCapture capture;
  capture.SetDesktop(&desktop);
  capture.Delay = 0;
  capture.DrawCursor = false;
  // The event loop runs while the answer is awaited: a timer of the
  // application fires meanwhile.
  bool loopRan = false;
  QTimer::singleShot(1, [&] { loopRan = true; });
  std::unique_ptr<TBitmap> shot = capture.CaptureDesktop();
  ASSERT_TRUE(shot);
  EXPECT_TRUE(loopRan);
  EXPECT_EQ(desktop.state->started, 1);
  EXPECT_TRUE(SamePixels(*shot, desktop.Screen()));
  EXPECT_TRUE(SamePixels(capture.LastCapture(), desktop.Screen()));
}

TEST(AsyncGrab, CancelEndsTheWaitAndDropsTheLateAnswer) {
  TLateDesktop desktop;
  desktop.afterMs = 300;
  TScreenCapture capture;
  capture.SetDesktop(&desktop);
  capture.Delay = 0;
  bool fired = false;
  capture.OnCapture = [&](TScreenCapture*) { fired = true; };
  QTimer::singleShot(20, [&] { capture.CancelGrab(); });
  EXPECT_FALSE(capture.CaptureDesktop());
  EXPECT_FALSE(fired);
  EXPECT_EQ(desktop.state->cancelled, 1);
  test::Pump(400);
  EXPECT_EQ(desktop.state->delivered, 0);
  // Nothing is waited for now: a cancel does nothing, the next capture works.
  capture.CancelGrab();
  desktop.afterMs = 5;
  EXPECT_TRUE(capture.CaptureDesktop());
}

TEST(AsyncGrab, TimeLimitAndErrorsFailWithTheDesktopsText) {
  struct TCase {
    int afterMs;
    std::string error;
    int timeoutMs;
    std::string want;
  };
  const TCase cases[] = {
      {-1, "", 150, "no answer in 1 s"},     // never answers
      {5000, "", 1200, "no answer in 2 s"},  // too late; seconds rounded up
      {5, "the portal said no", 3000, "the portal said no"},
      {5, "", 3000, ""},  // in time
  };
  for (const TCase& c : cases) {
    TLateDesktop desktop;
    desktop.afterMs = c.afterMs;
    desktop.error = c.error;
    QWidget window;
    window.show();
    ASSERT_TRUE(WaitFor([&] { return window.isVisible(); }));
    TScreenCapture capture;
    capture.SetDesktop(&desktop);
    capture.Delay = 0;
    capture.GrabTimeoutMs = c.timeoutMs;
    if (c.want.empty()) {
      EXPECT_TRUE(capture.CaptureDesktop());
      continue;
    }
    try {
      capture.CaptureDesktop();
      ADD_FAILURE() << "no failure for " << c.want;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.want);
    }
    // The application comes back after a failed grab; a timed-out request
    // is cancelled.
    EXPECT_TRUE(window.isVisible()) << c.want;
    EXPECT_TRUE(capture.LastCapture().Empty());
    EXPECT_EQ(desktop.state->cancelled, c.error.empty() ? 1 : 0);
  }
}

TEST(AsyncGrab, CapturesTheDesktopCannotMakeFailWithItsReason) {
  TLateDesktop desktop;
  TScreenCapture capture;
  capture.SetDesktop(&desktop);
  capture.Delay = 0;
  using K = TScreenCapture::TKind;
  EXPECT_TRUE(capture.CanCapture(K::Desktop));
  EXPECT_TRUE(capture.CanCapture(K::Region));
  const std::pair<K, std::string> refused[] = {
      {K::Window, "not here: 1"}, {K::Object, "not here: 3"}, {K::Screen, "not here: 4"}};
  for (const auto& [kind, why] : refused) {
    EXPECT_FALSE(capture.CanCapture(kind));
    EXPECT_EQ(capture.WhyNot(kind), why);
  }
  for (auto run :
       {&TScreenCapture::CaptureActiveWindow, &TScreenCapture::CaptureObject, &TScreenCapture::CaptureScreen})
    EXPECT_THROW((capture.*run)(), std::runtime_error);
  // Nothing was asked of the desktop.
  EXPECT_EQ(desktop.state->started, 0);
  // X11 and the null backend can make every capture.
  TNullDesktop null;
  capture.SetDesktop(&null);
  for (K kind : {K::Desktop, K::Window, K::Screen, K::Region, K::Object})
    EXPECT_TRUE(capture.CanCapture(kind));
}

// The region window over a desktop that answers later shows the picture
// grabbed before it, and a drag cuts the area out of that picture.
TEST(AsyncGrab, RegionWindowWorksOnTheFrozenPicture) {
  TLateDesktop desktop;
  TBitmap screen(200, 120);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 200; ++x) {
      std::uint8_t* p = screen.ScanLine(y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = 77;
    }
  desktop.SetScreen(screen);
  TScreenCapture capture;
  capture.SetDesktop(&desktop);
  capture.Delay = 0;
  bool shown = false;
  capture.OnWindowShown = [&](void* w) {
    shown = true;
    auto& form = *static_cast<TCaptureRectForm*>(w);
    EXPECT_TRUE(SamePixels(form.ScreenImage(), screen));
    EXPECT_TRUE(test::WaitShownAt(form, QPoint(0, 0)));
    test::Pump(100);
    test::Xdo("mousemove 10 20 mousedown 1 mousemove 40 40 mousemove 60 50");
    EXPECT_TRUE(WaitFor([&] { return form.EndPoint() == QPoint(60, 50); }));
    test::Xdo("mouseup 1");
    if (form.isVisible() && !WaitFor([&] { return !form.isVisible(); }, 3000)) form.reject();
  };
  std::unique_ptr<TBitmap> shot = capture.CaptureRegion();
  ASSERT_TRUE(shown);
  ASSERT_TRUE(shot);
  EXPECT_EQ(desktop.state->started, 1);
  EXPECT_EQ(desktop.GrabCount(), 1);  // only the request grabbed, never the window
  ASSERT_EQ(shot->Width(), 50);
  ASSERT_EQ(shot->Height(), 30);
  const std::uint8_t* corner = shot->ScanLine(0);
  EXPECT_EQ(corner[0], 10);
  EXPECT_EQ(corner[1], 20);
  EXPECT_EQ(corner[2], 77);
}

}  // namespace
}  // namespace snapvane
