// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/screencapture.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "capture/appwindows.h"
#include "capture/captureobjectform.h"
#include "capture/capturerectform.h"
#include "imaging/dib.h"
#include "platform/qt/appdesktop.h"

namespace snapvane {

TScreenCapture::TScreenCapture() = default;
TScreenCapture::~TScreenCapture() = default;

TDesktop* TScreenCapture::Desktop() {
  if (m_desktop) return m_desktop;
  if (!m_ownDesktop) m_ownDesktop = CreateAppDesktop();
  return m_ownDesktop.get();
}

void TScreenCapture::Sleep(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::unique_ptr<TBitmap> TScreenCapture::CaptureDesktop() { return Capture(TKind::Desktop); }
std::unique_ptr<TBitmap> TScreenCapture::CaptureActiveWindow() { return Capture(TKind::Window); }
std::unique_ptr<TBitmap> TScreenCapture::CaptureScreen() { return Capture(TKind::Screen); }
std::unique_ptr<TBitmap> TScreenCapture::CaptureRegion() { return Capture(TKind::Region); }
std::unique_ptr<TBitmap> TScreenCapture::CaptureObject() { return Capture(TKind::Object); }

std::unique_ptr<TBitmap> TScreenCapture::Capture(TKind kind) {
  TDesktop* desktop = Desktop();
  if (!desktop) throw std::runtime_error("cannot open the display");
  TAppWindows windows;
  // Whatever happens from here on, hidden windows come back.
  struct TRestore {
    TAppWindows& windows;
    ~TRestore() { windows.Restore(); }
  } restore{windows};
  if (Minimize) windows.Hide(desktop);
  Sleep(Delay);
  // The active window is read once the window manager has given the focus
  // to another window: until then it still names ours, hidden.
  if (kind == TKind::Window) windows.WaitUntilInactive(desktop);
  int originX = 0, originY = 0;
  if (!Grab(kind, originX, originY)) return nullptr;
  if (DrawCursor && kind != TKind::Region) DrawCursorInto(originX, originY);
  auto result = std::make_unique<TBitmap>();
  CopyBitmap(m_lastCapture, *result);
  if (m_lastCapture.Empty()) result->SetSize(0, 0);  // an empty capture stays empty
  if (Auto) CopyToClipboard();
  if (OnCapture) OnCapture(this);
  return result;
}

bool TScreenCapture::Grab(TKind kind, int& originX, int& originY) {
  TDesktop* desktop = Desktop();
  auto grab = [&](const TDesktopRect& r) {
    originX = r.left;
    originY = r.top;
    if (!desktop->GrabRect(r, m_lastCapture)) throw std::runtime_error("the display refused the screen grab");
  };
  switch (kind) {
    case TKind::Desktop:
      grab(desktop->DesktopRect());
      return true;
    case TKind::Window:
      grab(desktop->ActiveWindowRect());
      return true;
    case TKind::Screen: {
      int x = 0, y = 0;
      desktop->CursorPos(x, y);
      const std::vector<TMonitor> monitors = desktop->Monitors();
      const TMonitor* m = MonitorAt(monitors, x, y);
      grab(m ? m->rect : desktop->DesktopRect());
      return true;
    }
    case TKind::Region: {
      TCaptureRectForm form(desktop);
      if (OnWindowShown) form.OnShown = [this, &form] { OnWindowShown(&form); };
      if (form.exec() != QDialog::Accepted) return false;
      Sleep(Delay);
      CopyBitmap(form.ResultImage(), m_lastCapture);
      if (form.ResultImage().Empty()) m_lastCapture.SetSize(0, 0);
      return true;
    }
    case TKind::Object: {
      TCaptureObjectForm form(desktop);
      if (OnWindowShown) form.OnShown = [this, &form] { OnWindowShown(&form); };
      if (form.exec() != QDialog::Accepted) return false;
      Sleep(Delay);
      int x = 0, y = 0;
      desktop->CursorPos(x, y);
      TDesktopRect r;
      desktop->WindowAtPoint(x, y, &r);
      grab(r);
      return true;
    }
  }
  return false;
}

void TScreenCapture::DrawCursorInto(int originX, int originY) {
  TCursorImage cursor;
  if (Desktop()->CursorImage(cursor)) DrawCursorImage(cursor, originX, originY, m_lastCapture);
}

void TScreenCapture::CopyToClipboard() {
  if (!m_clipboard || m_lastCapture.Empty()) return;
  TBitmap page;
  AssignBitmap(m_lastCapture, page);
  m_clipboard->PutDIB(EncodeDIB(page));
}

}  // namespace snapvane
