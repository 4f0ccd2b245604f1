// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop of a Wayland session, through the desktop portal: the whole
// desktop from org.freedesktop.portal.Screenshot (asked without a dialog
// first, with one when the portal insists), which answers later, on the
// event loop. A Wayland compositor shows a program neither the other
// windows nor the pointer outside its own windows, so the active window,
// the window pick and the monitor under the mouse are not available; the
// region window works on the picture the portal handed over.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include "platform/desktop.h"
#include "platform/desktophints.h"

namespace snapvane {

class TPortalDesktop : public TDesktop {
 public:
  // Works on bus (the session bus by default). Needs a QGuiApplication.
  explicit TPortalDesktop(QDBusConnection bus = QDBusConnection::sessionBus());
  ~TPortalDesktop() override;

  std::string Name() const override { return "portal"; }
  bool Supports(TDesktopFeature f) const override;
  std::string Unsupported(TDesktopFeature f) const override;
  bool GrabsAtOnce() const override { return false; }
  std::unique_ptr<TGrabRequest> StartGrab(const TDesktopRect& r, TGrabDone done) override;
  std::string GrabTimeoutText(int seconds) const override;

  // The desktop as large as the last picture the portal gave (before the
  // first: the screens as Qt knows them, in device pixels).
  TDesktopRect DesktopRect() override;
  std::vector<TMonitor> Monitors() override;
  // No pixels without asking the portal: always false.
  bool GrabRect(const TDesktopRect& r, TBitmap& target) override;
  TDesktopRect ActiveWindowRect() override { return DesktopRect(); }
  TWindowId WindowAtPoint(int, int, TDesktopRect* rect) override;
  void SetIgnoredWindow(TWindowId) override {}
  // Only where the pointer was last seen over a window of ours.
  void CursorPos(int& x, int& y) override;
  void SetCursorPos(int, int) override {}
  bool CursorImage(TCursorImage&) override { return false; }
  // The compositor is not asked: the event loop runs a moment so the
  // hidden windows reach it and it draws the desktop without them.
  bool WaitUntilUnmapped(const std::vector<TWindowId>& windows, int timeoutMs) override;
  bool WaitUntilMapped(const std::vector<TWindowId>& windows, int timeoutMs) override;
  std::unique_ptr<TPointerLatch> CreatePointerLatch() override;

 private:
  QDBusConnection m_bus;
  TDesktopRect m_lastPicture;  // empty before the first picture
};

}  // namespace snapvane
