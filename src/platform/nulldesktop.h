// SPDX-License-Identifier: GPL-3.0-or-later
// The null backend: a synthetic screen held in memory, a pointer that only
// moves when told, no windows but the desktop. Chosen by
// SNAPVANE_PLATFORM=null so the capture logic can be tested without a
// display; tests reach it through CreateDesktop() and a downcast.
#pragma once

#include "platform/desktop.h"

namespace snapvane {

class TNullDesktop : public TDesktop {
 public:
  // A 640 x 480 screen: a pattern whose every pixel is known (red = x mod
  // 256, green = y mod 256, blue = (x + y) mod 256), pointer at (0, 0).
  TNullDesktop();

  // The screen content (any size, 24-bit).
  void SetScreen(const TBitmap& screen);
  const TBitmap& Screen() const { return m_screen; }
  // A window the point query and active-window query report.
  void SetWindow(TWindowId id, const TDesktopRect& rect) {
    m_windowId = id;
    m_windowRect = rect;
  }
  void SetCursor(const TCursorImage& cursor) { m_cursor = cursor; }
  // The monitors reported (none set: one covering the screen).
  void SetMonitors(std::vector<TMonitor> monitors) { m_monitors = std::move(monitors); }
  // A press seen by every enabled latch of this desktop.
  void PressMouse() { m_pressed = true; }
  bool Pressed() const { return m_pressed; }
  void ClearPress() { m_pressed = false; }
  // An Escape press seen by every enabled latch.
  void PressEscape() { m_escape = true; }
  bool EscapePressed() const { return m_escape; }
  void ClearEscape() { m_escape = false; }
  int GrabCount() const { return m_grabs; }

  std::string Name() const override { return "null"; }
  TDesktopRect DesktopRect() override { return {0, 0, m_screen.Width(), m_screen.Height()}; }
  std::vector<TMonitor> Monitors() override { return m_monitors.empty() ? TDesktop::Monitors() : m_monitors; }
  bool GrabRect(const TDesktopRect& r, TBitmap& target) override;
  TDesktopRect ActiveWindowRect() override;
  TWindowId WindowAtPoint(int x, int y, TDesktopRect* rect) override;
  void SetIgnoredWindow(TWindowId) override {}
  void CursorPos(int& x, int& y) override {
    x = m_x;
    y = m_y;
  }
  void SetCursorPos(int x, int y) override {
    m_x = x;
    m_y = y;
  }
  bool CursorImage(TCursorImage& cursor) override;
  bool WaitUntilUnmapped(const std::vector<TWindowId>&, int) override { return true; }
  bool WaitUntilMapped(const std::vector<TWindowId>&, int) override { return true; }
  std::unique_ptr<TPointerLatch> CreatePointerLatch() override;

 private:
  TBitmap m_screen;
  TWindowId m_windowId = 0;
  TDesktopRect m_windowRect;
  TCursorImage m_cursor;
  std::vector<TMonitor> m_monitors;
  int m_x = 0;
  int m_y = 0;
  bool m_pressed = false;
  bool m_escape = false;
  int m_grabs = 0;
};

}  // namespace snapvane
