// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/screencapture.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "capture/appwindows.h"
#include "capture/captureobjectform.h"
#include "capture/capturerectform.h"
#include "imaging/dib.h"
#include "platform/qt/appdesktop.h"

namespace snapvane {

// Takes a picture of the desktop, a window, a monitor or a dragged region and hands the caller its
// own copy. The public capture calls go through Capture, which checks that the desktop can do it,
// hides the application, waits, has Grab fill m_lastCapture, then adds the cursor, fills the
// clipboard and fires the callback. Grab works out the rectangle, or runs a selection window
// first, and AwaitGrab turns the desktop's answer into true, false for a cancel, or an exception.
// m_lastCapture and m_cursorIn carry the result between these steps.
TScreenCapture::TScreenCapture() {
  // A test desktop whose portal never answers need not wait the default.
  if (const char* limit = std::getenv("SNAPVANE_PORTAL_TIMEOUT_MS")) {
    char* end = nullptr;
    const long ms = std::strtol(limit, &end, 10);
    // Text that is not wholly a number, such as "12x", and values outside 0 to one hour leave the
    // default in place; "0" is accepted and means no limit.
    if (end != limit && *end == '\0' && ms >= 0 && ms <= 3600000) GrabTimeoutMs = static_cast<int>(ms);
  }
}
TScreenCapture::~TScreenCapture() = default;

TDesktop* TScreenCapture::Desktop() {
  // A desktop that was set wins; the own one is created on first need and kept, so setting null
  // later returns to that same instance.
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

namespace {

// The features a capture needs.
std::vector<TDesktopFeature> Needs(TScreenCapture::TKind kind) {
  using K = TScreenCapture::TKind;
  switch (kind) {
    case K::Desktop:
      return {TDesktopFeature::Desktop};
    case K::Window:
      return {TDesktopFeature::ActiveWindow};
    case K::Screen:
      return {TDesktopFeature::PointerPosition};
    case K::Region:
      return {TDesktopFeature::FrozenRegion};
    case K::Object:
      return {TDesktopFeature::WindowPick};
  }
  return {};
}

}  // namespace

bool TScreenCapture::CanCapture(TKind kind) { return WhyNot(kind).empty(); }

std::string TScreenCapture::WhyNot(TKind kind) {
  TDesktop* desktop = Desktop();
  if (!desktop) return "cannot open the display";
  for (TDesktopFeature f : Needs(kind))
    if (!desktop->Supports(f)) {
      const std::string why = desktop->Unsupported(f);
      // An empty string means the capture is possible, so a missing reason must be replaced by
      // some text.
      return why.empty() ? "this desktop cannot make this capture" : why;
    }
  return {};
}

void TScreenCapture::CancelGrab() {
  // m_wait is set only while AwaitGrab is running, so this has to be called from code the event
  // loop runs during the wait.
  if (m_wait) m_wait->Cancel();
}

bool TScreenCapture::AwaitGrab(const TDesktopRect& r, TBitmap& target, bool* cursorIn) {
  TGrabWait wait;
  m_wait = &wait;
  TGrabResult result = wait.Run(*Desktop(), r, GrabTimeoutMs);
  // The wait object lives in this stack frame, so the pointer is cleared before the outcomes below
  // return or throw.
  m_wait = nullptr;
  switch (result.status) {
    case TGrabResult::TStatus::Done:
      // The pixels are moved, not copied: a whole desktop is large.
      target = std::move(result.image);
      if (cursorIn) *cursorIn = result.cursorIn;
      return true;
    case TGrabResult::TStatus::Cancelled:
      // The target is left untouched, so a cancelled capture keeps the previous picture in
      // LastCapture.
      return false;
    case TGrabResult::TStatus::Failed:
      target = TBitmap();  // as a refused grab leaves it
      break;
  }
  throw std::runtime_error(result.error.empty() ? "the display refused the screen grab" : result.error);
}

std::unique_ptr<TBitmap> TScreenCapture::Capture(TKind kind) {
  TDesktop* desktop = Desktop();
  if (!desktop) throw std::runtime_error("cannot open the display");
  // Checked before any window is hidden, so an unsupported kind throws without the application
  // disappearing or Delay being spent.
  if (const std::string why = WhyNot(kind); !why.empty()) throw std::runtime_error(why);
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
  m_cursorIn = false;
  if (!Grab(kind, originX, originY)) return nullptr;
  // A desktop that already delivered the cursor in its picture sets m_cursorIn, which prevents
  // drawing it twice.
  if (DrawCursor && kind != TKind::Region && !m_cursorIn) DrawCursorInto(originX, originY);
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
    // The origin is passed back because the cursor is placed relative to the grabbed area: a
    // monitor starting at x = 1920 gives originX 1920. The region branch leaves both at 0, as it
    // gets no cursor.
    originX = r.left;
    originY = r.top;
    return AwaitGrab(r, m_lastCapture, &m_cursorIn);
  };
  switch (kind) {
    case TKind::Desktop:
      return grab(desktop->DesktopRect());
    case TKind::Window:
      return grab(desktop->ActiveWindowRect());
    case TKind::Screen: {
      int x = 0, y = 0;
      desktop->CursorPos(x, y);
      const std::vector<TMonitor> monitors = desktop->Monitors();
      const TMonitor* m = MonitorAt(monitors, x, y);
      return grab(m ? m->rect : desktop->DesktopRect());
    }
    case TKind::Region: {
      // A desktop that answers later is frozen first, then shown.
      std::unique_ptr<TCaptureRectForm> made;
      if (desktop->GrabsAtOnce()) {
        made = std::make_unique<TCaptureRectForm>(desktop);
      } else {
        // Frozen into a local buffer, so cancelling either this wait or the selection leaves
        // m_lastCapture as it was.
        TBitmap frozen;
        if (!AwaitGrab(desktop->DesktopRect(), frozen)) return false;
        made = std::make_unique<TCaptureRectForm>(desktop, std::move(frozen));
      }
      TCaptureRectForm& form = *made;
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
      // Delay is waited a second time here, after the pick: with 500 ms the whole capture waits at
      // least 1000 ms. The pointer is read only afterwards, so the window under it at that moment
      // is the one grabbed.
      Sleep(Delay);
      int x = 0, y = 0;
      desktop->CursorPos(x, y);
      TDesktopRect r;
      desktop->WindowAtPoint(x, y, &r);
      return grab(r);
    }
  }
  return false;
}

void TScreenCapture::DrawCursorInto(int originX, int originY) {
  TCursorImage cursor;
  // If the desktop gives no cursor image, the capture simply goes on without one.
  if (Desktop()->CursorImage(cursor)) DrawCursorImage(cursor, originX, originY, m_lastCapture);
}

void TScreenCapture::CopyToClipboard() {
  if (!m_clipboard || m_lastCapture.Empty()) return;
  TBitmap page;
  // The conversion goes into a separate page, so m_lastCapture keeps the depth it was grabbed in.
  AssignBitmap(m_lastCapture, page);
  m_clipboard->PutDIB(EncodeDIB(page));
}

}  // namespace snapvane
