// SPDX-License-Identifier: GPL-3.0-or-later
// The region selection window driven by xdotool on the test display: the
// rectangle dragged, the labels, the panel, the arrow keys, the marching
// outline, and what the capture component returns.
#include <gtest/gtest.h>

#include <QLabel>

#include "capture/capturerectform.h"
#include "capture/screencapture.h"
#include "capturetesting.h"
#include "platform/qt/appdesktop.h"

namespace snapvane {
namespace {

using test::Pump;
using test::WaitFor;
using test::Xdo;

class RegionCapture : public test::TDisplayCaptureTest {
 protected:
  void SetUp() override {
    TDisplayCaptureTest::SetUp();
    if (SetUpEnded()) return;
    capture.Minimize = false;
    capture.DrawCursor = true;  // never drawn into a region capture
    Xdo("mousemove 640 512");
  }
  void TearDown() override { Xdo("mouseup 1"); }

  // Runs CaptureRegion; drive gets the form once it covers the screen.
  std::unique_ptr<TBitmap> Run(const std::function<void(TCaptureRectForm&)>& drive) {
    capture.OnWindowShown = [&](void* window) {
      auto& form = *static_cast<TCaptureRectForm*>(window);
      screen = form.ScreenImage();
      EXPECT_TRUE(test::WaitShownAt(form, QPoint(0, 0)));
      Pump(100);
      drive(form);
      // Whatever the test did, the window must not stay up.
      if (form.isVisible() && !WaitFor([&] { return !form.isVisible(); }, 3000)) form.reject();
    };
    return capture.CaptureRegion();
  }

  static QString Text(TCaptureRectForm& form, const char* name) {
    auto* label = form.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
  }

  TBitmap screen;
};

TEST_F(RegionCapture, DragUpAndLeftYieldsTheNormalisedRectangleOfTheFrozenImage) {
  QString w, h;
  std::unique_ptr<TBitmap> shot = Run([&](TCaptureRectForm& form) {
    Xdo("mousemove 300 200 mousedown 1 mousemove 200 120 mousemove 100 50");
    ASSERT_TRUE(WaitFor([&] { return form.EndPoint() == QPoint(100, 50); }));
    Pump(50);
    w = Text(form, "Lab_W");
    h = Text(form, "Lab_H");
    EXPECT_EQ(form.StartPoint(), QPoint(300, 200));
    Xdo("mouseup 1");
  });
  EXPECT_EQ(w, QStringLiteral("W : -200"));
  EXPECT_EQ(h, QStringLiteral("H : -150"));
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->Width(), 200);
  ASSERT_EQ(shot->Height(), 150);
  TBitmap want;
  CopyArea(screen, {100, 50, 300, 200}, want);
  EXPECT_TRUE(*shot == want);
  EXPECT_EQ(shot->Pixel(0, 0), screen.Pixel(100, 50));
  EXPECT_EQ(shot->Pixel(199, 149), screen.Pixel(299, 199));
}

TEST_F(RegionCapture, AClickYieldsAnEmptyImage) {
  bool fired = false;
  capture.OnCapture = [&](TScreenCapture*) { fired = true; };
  std::unique_ptr<TBitmap> shot = Run([&](TCaptureRectForm&) { Xdo("mousemove 400 300 click 1"); });
  ASSERT_TRUE(shot) << "a release always confirms";
  EXPECT_EQ(shot->Width(), 0);
  EXPECT_EQ(shot->Height(), 0);
  EXPECT_TRUE(fired);
}

TEST_F(RegionCapture, OnePixelDragYieldsThatPixel) {
  std::unique_ptr<TBitmap> shot = Run([&](TCaptureRectForm& form) {
    Xdo("mousemove 10 10 mousedown 1 mousemove 11 11");
    ASSERT_TRUE(WaitFor([&] { return form.EndPoint() == QPoint(11, 11); }));
    Xdo("mouseup 1");
  });
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->Width(), 1);
  ASSERT_EQ(shot->Height(), 1);
  EXPECT_EQ(shot->Pixel(0, 0), screen.Pixel(10, 10));
}

TEST_F(RegionCapture, RightArrowWithTheButtonHeldWidensTheRectangleUntilReleased) {
  int held = 0, later = 0;
  std::unique_ptr<TBitmap> shot = Run([&](TCaptureRectForm& form) {
    Xdo("mousemove 100 100 mousedown 1 mousemove 150 120");
    ASSERT_TRUE(WaitFor([&] { return form.EndPoint() == QPoint(150, 120); }));
    Xdo("keydown Right");
    // About one pixel per millisecond tick: wait for a clear widening.
    EXPECT_TRUE(WaitFor([&] { return form.EndPoint().x() >= 170; }));
    Xdo("keyup Right");
    Pump(100);
    held = form.EndPoint().x();
    Pump(200);
    later = form.EndPoint().x();
    EXPECT_EQ(form.EndPoint().y(), 120) << "only the right arrow moved";
    Xdo("mouseup 1");
  });
  EXPECT_GE(held, 170);
  EXPECT_EQ(later, held) << "releasing the key stops the movement";
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->Width(), held - 100);
  EXPECT_EQ(shot->Height(), 20);
}

TEST_F(RegionCapture, PanelMovesAwayFromTheMouseAndSpaceTogglesIt) {
  Run([&](TCaptureRectForm& form) {
    auto* panel = form.findChild<QWidget*>(QStringLiteral("Panel2"));
    ASSERT_TRUE(panel);
    const int W = form.width(), H = form.height();
    // Designed 210 x 174; wider where the font needs it for the help line.
    const int pw = panel->width(), ph = panel->height();
    EXPECT_GE(pw, 210);
    EXPECT_EQ(ph, 174);
    Xdo("mousemove " + std::to_string(W - 100) + " " + std::to_string(H - 100));
    EXPECT_TRUE(WaitFor([&] { return panel->pos() == QPoint(30, 30); }));
    Xdo("mousemove 100 100");
    EXPECT_TRUE(WaitFor([&] { return panel->pos() == QPoint(W - pw - 30, H - ph - 30); }));
    Xdo("mousemove " + std::to_string(W - 100) + " 100");
    EXPECT_TRUE(WaitFor([&] { return panel->pos() == QPoint(30, H - ph - 30); }));
    Xdo("mousemove 100 " + std::to_string(H - 100));
    EXPECT_TRUE(WaitFor([&] { return panel->pos() == QPoint(W - pw - 30, 30); }));
    EXPECT_EQ(Text(form, "Lab_X"), QStringLiteral("X : 100"));
    EXPECT_EQ(Text(form, "Lab_Y"), QStringLiteral("Y : %1").arg(H - 100));
    ASSERT_TRUE(panel->isVisible());
    Xdo("key space");
    EXPECT_TRUE(WaitFor([&] { return !panel->isVisible(); }));
    Xdo("key space");
    EXPECT_TRUE(WaitFor([&] { return panel->isVisible(); }));
    // The magnifier follows the mouse while the panel shows.
    Xdo("mousemove 500 400");
    EXPECT_TRUE(WaitFor([&] { return Text(form, "Lab_X") == QStringLiteral("X : 500"); }));
    auto* magnifier = form.findChild<QLabel*>(QStringLiteral("Image1"));
    ASSERT_TRUE(magnifier);
    EXPECT_EQ(magnifier->pixmap().size(), QSize(130, 130));
    Xdo("key Escape");
  });
}

// The test display's desktop reporting monitors of its own making: the
// window still covers the one screen, the panel follows the monitors.
class TMonitorsDesktop : public TDesktop {
 public:
  TMonitorsDesktop(TDesktop& real, std::vector<TMonitor> monitors)
      : m_real(real), m_monitors(std::move(monitors)) {}
  std::string Name() const override { return m_real.Name(); }
  TDesktopRect DesktopRect() override { return m_real.DesktopRect(); }
  std::vector<TMonitor> Monitors() override { return m_monitors; }
  bool GrabRect(const TDesktopRect& r, TBitmap& target) override { return m_real.GrabRect(r, target); }
  TDesktopRect ActiveWindowRect() override { return m_real.ActiveWindowRect(); }
  TWindowId WindowAtPoint(int x, int y, TDesktopRect* rect) override {
    return m_real.WindowAtPoint(x, y, rect);
  }
  void SetIgnoredWindow(TWindowId window) override { m_real.SetIgnoredWindow(window); }
  void CursorPos(int& x, int& y) override { m_real.CursorPos(x, y); }
  void SetCursorPos(int x, int y) override { m_real.SetCursorPos(x, y); }
  bool CursorImage(TCursorImage& cursor) override { return m_real.CursorImage(cursor); }
  bool WaitUntilUnmapped(const std::vector<TWindowId>& w, int ms) override {
    return m_real.WaitUntilUnmapped(w, ms);
  }
  bool WaitUntilMapped(const std::vector<TWindowId>& w, int ms) override {
    return m_real.WaitUntilMapped(w, ms);
  }
  std::unique_ptr<TPointerLatch> CreatePointerLatch() override { return m_real.CreatePointerLatch(); }

 private:
  TDesktop& m_real;
  std::vector<TMonitor> m_monitors;
};

TEST_F(RegionCapture, PanelStaysOnTheMonitorUnderTheMouseInTheCornerAwayFromIt) {
  const TDesktopRect all = desktop->DesktopRect();
  ASSERT_GE(all.Width(), 1000);
  ASSERT_GE(all.Height(), 800);
  // A tall monitor on the left, two stacked on the right of different sizes.
  const int split = all.Width() / 2 + 40, row = all.Height() / 2 - 60;
  TMonitorsDesktop monitors(*desktop, {{"L", {0, 0, split, all.bottom}, true},
                                       {"RT", {split, 0, all.right, row}, false},
                                       {"RB", {split, row, all.right, all.bottom}, false}});
  capture.SetDesktop(&monitors);
  Run([&](TCaptureRectForm& form) {
    auto* panel = form.findChild<QWidget*>(QStringLiteral("Panel2"));
    ASSERT_TRUE(panel);
    struct TCase {
      int x, y;          // the mouse
      TDesktopRect on;   // the monitor it is on
      bool right, down;  // the panel's corner of that monitor
    };
    const TDesktopRect l{0, 0, split, all.bottom}, rt{split, 0, all.right, row},
        rb{split, row, all.right, all.bottom};
    const TCase cases[] = {
        {split - 60, 40, l, false, true},                // top right of L: panel bottom left of L
        {split + 30, row - 20, rt, true, false},         // bottom left of RT: top right of RT
        {all.right - 30, row + 30, rb, false, true},     // top right of RB: bottom left of RB
        {split + 20, all.bottom - 20, rb, true, false},  // bottom left of RB: top right of RB
        {40, all.bottom - 40, l, true, false},           // bottom left of L: top right of L
    };
    for (const TCase& c : cases) {
      SCOPED_TRACE(::testing::Message() << "mouse at " << c.x << "," << c.y);
      Xdo("mousemove " + std::to_string(c.x) + " " + std::to_string(c.y));
      const QPoint want(c.right ? c.on.right - 30 - panel->width() : c.on.left + 30,
                        c.down ? c.on.bottom - 30 - panel->height() : c.on.top + 30);
      EXPECT_TRUE(WaitFor([&] { return panel->pos() == want; }))
          << "panel at " << panel->x() << "," << panel->y();
      const QRect inside(c.on.left, c.on.top, c.on.Width(), c.on.Height());
      EXPECT_TRUE(inside.contains(panel->geometry()));
    }
    Xdo("key Escape");
  });
}

TEST_F(RegionCapture, ThePanelShowsItsWholeHelpLineInTheFontAtHand) {
  Run([&](TCaptureRectForm& form) {
    auto* panel = form.findChild<QFrame*>(QStringLiteral("Panel2"));
    auto* help = form.findChild<QLabel*>(QStringLiteral("Label5"));
    ASSERT_TRUE(panel && help);
    EXPECT_EQ(help->text(), QStringLiteral("Arrow: move         Space: show/hide me"));
    const int textRight = help->x() + help->fontMetrics().horizontalAdvance(help->text());
    EXPECT_LE(textRight, panel->contentsRect().right()) << "panel " << panel->width() << " wide";
    Xdo("key Escape");
  });
}

TEST_F(RegionCapture, EscapeCancels) {
  bool fired = false;
  capture.OnCapture = [&](TScreenCapture*) { fired = true; };
  std::unique_ptr<TBitmap> shot =
      Run([&](TCaptureRectForm&) { Xdo("mousemove 100 100 mousedown 1 mousemove 200 200 key Escape"); });
  EXPECT_FALSE(shot);
  EXPECT_FALSE(fired);
}

// Colours of the outline along its first edge as the dash pattern makes
// them from a phase: five white, three red, period 8.
std::vector<bool> RedDashes(std::uint8_t phase, int n) {
  std::vector<bool> red;
  std::uint8_t bit = phase;
  for (int i = 0; i < n; ++i) {
    bit = static_cast<std::uint8_t>(bit << 1);
    if (!bit) bit = 1;
    red.push_back(bit & 0xE0);
  }
  return red;
}

TEST_F(RegionCapture, OutlineIsRedAndWhiteDashesThatMarchWhileTheMouseRests) {
  Run([&](TCaptureRectForm& form) {
    Xdo("mousemove 100 100 mousedown 1 mousemove 200 150");
    ASSERT_TRUE(WaitFor([&] { return form.EndPoint() == QPoint(200, 150); }));
    auto topEdge = [&] {
      std::vector<bool> red;
      for (int x = 100; x < 200; ++x) {
        const QRgb c = form.Surface().pixel(x, 100);
        EXPECT_TRUE(c == qRgb(255, 0, 0) || c == qRgb(255, 255, 255)) << x;
        red.push_back(c == qRgb(255, 0, 0));
      }
      return red;
    };
    const std::uint8_t phase = form.BandPhase();
    EXPECT_TRUE(phase == 128 || phase == 32 || phase == 8 || phase == 2);
    EXPECT_EQ(topEdge(), RedDashes(phase, 100));
    // The left edge (walked last) is part of the same dashed ring.
    const QRgb left = form.Surface().pixel(100, 125);
    EXPECT_TRUE(left == qRgb(255, 0, 0) || left == qRgb(255, 255, 255));
    Pump(250);
    EXPECT_NE(form.BandPhase(), phase) << "Timer1 moves the phase on";
    EXPECT_EQ(topEdge(), RedDashes(form.BandPhase(), 100));
    Xdo("key Escape");
  });
}

TEST_F(RegionCapture, EraseRingRestoresTheFrozenScreen) {
  Run([&](TCaptureRectForm& form) {
    Xdo("mousemove 100 100 mousedown 1 mousemove 200 150");
    ASSERT_TRUE(WaitFor([&] { return form.EndPoint() == QPoint(200, 150); }));
    Xdo("mousemove 150 120");
    ASSERT_TRUE(WaitFor([&] { return form.EndPoint() == QPoint(150, 120); }));
    Pump(50);
    const QImage frozen = BitmapToImage(form.ScreenImage());
    // The old outline's right and bottom edges are gone.
    for (int y = 125; y <= 150; ++y) EXPECT_EQ(form.Surface().pixel(200, y), frozen.pixel(200, y)) << y;
    for (int x = 155; x <= 200; ++x) EXPECT_EQ(form.Surface().pixel(x, 150), frozen.pixel(x, 150)) << x;
    Xdo("key Escape");
  });
}

}  // namespace
}  // namespace snapvane
