// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/captureobjectform.h"

#include <QDialog>
#include <QEventLoop>

namespace snapvane {

// Lets the user pick a window by polling: a timer started here moves the highlight frame and reads
// the pointer latch, while exec() blocks in a local event loop. Finish stores the outcome and ends
// that loop. An object serves one pick, since later exec() calls return the stored result.
TCaptureObjectForm::TCaptureObjectForm(TDesktop* desktop)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), m_desktop(desktop) {
  setObjectName(QStringLiteral("CaptureObjectForm"));
  setWindowTitle(QStringLiteral("Capture Object"));
  setFixedSize(100, 80);
  setCursor(Qt::UpArrowCursor);
  m_frame = std::make_unique<TObjSelectRectForm>();
  // winId() creates the native window if needed, so the id exists before the frame is first shown.
  m_desktop->SetIgnoredWindow(static_cast<TWindowId>(m_frame->winId()));
  m_latch = m_desktop->CreatePointerLatch();
  m_latch->EnableMouseHook();
  m_timer1.setInterval(200);
  connect(&m_timer1, &QTimer::timeout, this, &TCaptureObjectForm::Timer1Tick);
  m_timer1.start();
}

TCaptureObjectForm::~TCaptureObjectForm() {
  m_timer1.stop();
  if (m_latch) m_latch->DisableMouseHook();
  m_desktop->SetIgnoredWindow(0);
}

int TCaptureObjectForm::exec() {
  // A tick called directly may already have finished the pick; a loop entered now would have
  // nothing left to end it.
  if (m_done) return m_result;
  QEventLoop loop;
  m_loop = &loop;
  // Queued, so it runs inside the loop below, where Finish can already reach m_loop.
  if (OnShown) QTimer::singleShot(0, this, [this] { OnShown(); });
  loop.exec(QEventLoop::DialogExec);
  // The loop is a local, so the pointer must not outlive this call.
  m_loop = nullptr;
  return m_result;
}

void TCaptureObjectForm::MoveFrame() {
  int x = 0, y = 0;
  m_desktop->CursorPos(x, y);
  TDesktopRect r;
  m_desktop->WindowAtPoint(x, y, &r);
  m_frame->FrameRect(r, m_desktop);
}

void TCaptureObjectForm::Timer1Tick() {
  if (m_done) return;
  MoveFrame();
  // Tested before the press: if both fall within one 200 ms interval, the cancel wins.
  if (m_latch->CancelRequested()) {
    m_latch->DisableMouseHook();
    Finish(QDialog::Rejected);
    return;
  }
  if (!m_latch->GetMouseDown()) return;
  m_latch->SetMouseDown(false);
  m_latch->DisableMouseHook();
  Finish(QDialog::Accepted);
}

void TCaptureObjectForm::Finish(int result) {
  m_timer1.stop();
  m_frame->hide();
  m_result = result;
  m_done = true;
  // Null when the tick came from outside exec(); the stored result then waits for it.
  if (m_loop) m_loop->exit(result);
}

}  // namespace snapvane
