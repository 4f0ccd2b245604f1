// SPDX-License-Identifier: GPL-3.0-or-later
// Hiding the application's own windows around a capture, so none of them
// shows in it, and bringing them back afterwards.
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/desktop.h"

namespace snapvane {

class TAppWindows {
 public:
  // Hides every visible top-level window of the application and waits (at
  // most timeoutMs) until the display has really unmapped them.
  void Hide(TDesktop* desktop, int timeoutMs = 1000);
  // After Hide: waits (at most timeoutMs) until the window manager has
  // moved the focus away from the hidden windows, which it does a moment
  // after they are unmapped.
  void WaitUntilInactive(TDesktop* desktop, int timeoutMs = 500);
  // Shows again what Hide hid, in the same order. Safe to call twice.
  void Restore();
  bool Hidden() const { return !m_hidden.empty(); }

 private:
  std::vector<QPointer<QWidget>> m_hidden;
  std::vector<TWindowId> m_ids;
};

}  // namespace snapvane
