// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the capture tests: waiting on the event loop, xdotool as the
// user, a clipboard port that keeps what it was given.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../platform/xtestclient.h"
#include "../qt_wait.h"
#include "imaging/imageproc.h"

namespace snapvane::testing {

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

}  // namespace snapvane::testing
