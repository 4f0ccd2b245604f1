// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/nulldesktop.h"

#include <cstring>

namespace snapvane {

namespace {

class TNullLatch : public TPointerLatch {
 public:
  explicit TNullLatch(TNullDesktop& desktop) : m_desktop(desktop) {}
  void EnableMouseHook() override {
    m_enabled = true;
    // The flags live in the desktop, so enabling one latch also clears presses that other latches
    // have not read yet.
    m_desktop.ClearPress();
    m_desktop.ClearEscape();
  }
  bool GetMouseDown() override { return m_enabled && m_desktop.Pressed(); }
  void SetMouseDown(bool down) override {
    // Passing true does nothing; a press comes only from the desktop's PressMouse.
    if (!down) m_desktop.ClearPress();
  }
  void DisableMouseHook() override { m_enabled = false; }
  bool CancelRequested() override { return m_enabled && m_desktop.EscapePressed(); }

 private:
  // Held by reference, so the desktop must outlive its latches.
  TNullDesktop& m_desktop;
  bool m_enabled = false;
};

}  // namespace

TNullDesktop::TNullDesktop() {
  m_screen.SetSize(640, 480);
  for (int y = 0; y < m_screen.Height(); ++y) {
    std::uint8_t* p = m_screen.ScanLine(y);
    for (int x = 0; x < m_screen.Width(); ++x, p += 3) {
      // The casts wrap at 256: x = 300, y = 10 stores blue 54, green 10, red 44.
      p[0] = static_cast<std::uint8_t>(x + y);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(x);
    }
  }
}

void TNullDesktop::SetScreen(const TBitmap& screen) {
  m_screen = TBitmap();
  AssignBitmap(screen, m_screen);
}

bool TNullDesktop::GrabRect(const TDesktopRect& r, TBitmap& target) {
  // Counts every call, empty rectangles included.
  ++m_grabs;
  target.SetSize(0, 0);
  target.SetPixelFormat(TPixelFormat::pf24bit);
  if (r.Width() <= 0 || r.Height() <= 0) return true;
  target.SetFillColor(kBlack);
  target.SetSize(r.Width(), r.Height());
  target.Fill(kBlack);
  // The negative offset brings screen column r.left to target column 0; parts of r beyond the
  // screen keep the black fill.
  target.Draw(-r.left, -r.top, m_screen);
  return true;
}

TDesktopRect TNullDesktop::ActiveWindowRect() { return m_windowId ? m_windowRect : DesktopRect(); }

TWindowId TNullDesktop::WindowAtPoint(int x, int y, TDesktopRect* rect) {
  if (m_windowId && m_windowRect.Contains(x, y)) {
    if (rect) *rect = m_windowRect;
    return m_windowId;
  }
  // Points outside the window, or any point when none is set, report the whole desktop.
  if (rect) *rect = DesktopRect();
  return 1;  // the desktop itself
}

bool TNullDesktop::CursorImage(TCursorImage& cursor) {
  // Until SetCursor supplies an image with a size, there is no cursor to report.
  if (m_cursor.width <= 0 || m_cursor.height <= 0) return false;
  cursor = m_cursor;
  // The live pointer position replaces whatever position came with the image given to SetCursor.
  cursor.x = m_x;
  cursor.y = m_y;
  return true;
}

std::unique_ptr<TPointerLatch> TNullDesktop::CreatePointerLatch() {
  return std::make_unique<TNullLatch>(*this);
}

}  // namespace snapvane
