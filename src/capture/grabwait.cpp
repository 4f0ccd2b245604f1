// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/grabwait.h"

#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <optional>

namespace snapvane {

TGrabResult TGrabWait::Run(TDesktop& desktop, const TDesktopRect& r, int timeoutMs) {
  // The completion may come after this frame is gone (a request that
  // ignores Cancel): it writes through a shared slot, never into the stack.
  auto slot = std::make_shared<std::optional<TGrabResult>>();
  QPointer<TGrabWait> self(this);
  m_cancelled = false;
  std::unique_ptr<TGrabRequest> request = desktop.StartGrab(r, [slot, self](TGrabResult&& result) {
    if (slot->has_value()) return;
    *slot = std::move(result);
    if (self) emit self->Finished();
  });
  if (slot->has_value()) return std::move(**slot);

  m_running = true;
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  bool timedOut = false;
  connect(this, &TGrabWait::Finished, &loop, &QEventLoop::quit);
  connect(&timer, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    loop.quit();
  });
  if (timeoutMs > 0) timer.start(timeoutMs);
  // A late answer to an earlier request also says Finished: the loop runs
  // on until this one's answer, a cancel or the time limit.
  while (!slot->has_value() && !m_cancelled && !timedOut) loop.exec();
  m_running = false;
  if (slot->has_value()) return std::move(**slot);
  request->Cancel();
  TGrabResult result;
  if (m_cancelled) {
    result.status = TGrabResult::TStatus::Cancelled;
  } else {
    result.status = TGrabResult::TStatus::Failed;
    result.error = timedOut ? desktop.GrabTimeoutText((timeoutMs + 999) / 1000) : "the grab ended unanswered";
  }
  return result;
}

void TGrabWait::Cancel() {
  if (!m_running) return;
  m_cancelled = true;
  emit Finished();
}

}  // namespace snapvane
