// SPDX-License-Identifier: GPL-3.0-or-later
// The window pick: an invisible modal window that every 200 ms moves the
// highlight frame to the window under the mouse and polls the press latch.
// A press ends the pick with OK; Escape cancels it.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "capture/objselectrectform.h"
#include "platform/desktop.h"

class QEventLoop;

namespace snapvane {

class TCaptureObjectForm : public QWidget {
  Q_OBJECT

 public:
  // Creates the highlight frame and starts the latch (cleared).
  explicit TCaptureObjectForm(TDesktop* desktop);
  ~TCaptureObjectForm() override;

  // Runs the pick: QDialog::Accepted once a press was seen, Rejected when
  // Escape cancelled it. The window itself is never shown.
  int exec();

  TObjSelectRectForm* HighlightFrame() const { return m_frame.get(); }
  // One move of the frame to the window under the mouse.
  void MoveFrame();
  // One tick of the 200 ms timer.
  void Timer1Tick();

  // Called once the pick runs (tests drive it from here).
  std::function<void()> OnShown;

 private:
  void Finish(int result);

  TDesktop* m_desktop;
  std::unique_ptr<TObjSelectRectForm> m_frame;
  std::unique_ptr<TPointerLatch> m_latch;
  QTimer m_timer1;
  QEventLoop* m_loop = nullptr;
  int m_result = 0;
  bool m_done = false;
};

}  // namespace snapvane
