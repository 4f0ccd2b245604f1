// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting for a grab on the Qt event loop: a backend that answers later (a
// portal request) completes while the loop runs; a synchronous one has
// completed before the wait begins, and no loop runs at all.
#pragma once

#include <QObject>
#include <QPointer>

#include "platform/desktop.h"

namespace snapvane {

class TGrabWait : public QObject {
  Q_OBJECT
 public:
  // Starts grabbing r on desktop and returns once the grab completed,
  // Cancel() was called, or timeoutMs passed (a Failed result with the
  // desktop's timeout text; the request is cancelled, so a late answer is
  // dropped). timeoutMs <= 0 waits without a limit.
  TGrabResult Run(TDesktop& desktop, const TDesktopRect& r, int timeoutMs);
  // Ends a Run under way with a Cancelled result; nothing otherwise.
  void Cancel();
  bool Running() const { return m_running; }

 signals:
  void Finished();

 private:
  bool m_running = false;
  bool m_cancelled = false;
};

}  // namespace snapvane
