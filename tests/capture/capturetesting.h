// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the capture tests: waiting on the event loop, xdotool as the
// user, a clipboard port that keeps what it was given, and the fixture of
// the tests that capture the test display.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../platform/xtestclient.h"
#include "../qt_wait.h"
#include "capture/screencapture.h"
#include "imaging/imageproc.h"
#include "platform/qt/appdesktop.h"

namespace snapvane::test {

// xdotool with the given arguments on the test display, run to its end.
inline int Xdo(const std::string& args) {
  return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str());
}

// A window shown, exposed, placed with its inside corner at the screen
// position asked for, and painted.
inline bool WaitShownAt(QWidget& w, QPoint at, int timeoutMs = 3000) {
  return WaitFor(
      [&] { return w.windowHandle() && w.windowHandle()->isExposed() && w.mapToGlobal(QPoint(0, 0)) == at; },
      timeoutMs);
}

class TRecordingClipboard : public TClipboardPort {
 public:
  void PutDIB(const std::vector<std::uint8_t>& block) override {
    blocks.push_back(block);
    if (onPut) onPut();
  }
  bool GetDIB(std::vector<std::uint8_t>& block) override {
    if (blocks.empty()) return false;
    block = blocks.back();
    return true;
  }
  std::vector<std::vector<std::uint8_t>> blocks;
  std::function<void()> onPut;
};

// A capture component on the application's desktop of the test display:
// no delay, no automatic capture, no cursor (tests change what they need
// after SetUp). Skipped without an X server.
class TDisplayCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay() || QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "no X server";
    desktop = CreateAppDesktop();
    ASSERT_TRUE(desktop);
    capture.SetDesktop(desktop.get());
    capture.Delay = 0;
    capture.Auto = false;
    capture.DrawCursor = false;
  }
  // True when SetUp ended the test (skipped or failed).
  bool SetUpEnded() const { return IsSkipped() || HasFatalFailure(); }

  std::unique_ptr<TDesktop> desktop;
  TScreenCapture capture;
};

}  // namespace snapvane::test
