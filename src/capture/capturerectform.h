// SPDX-License-Identifier: GPL-3.0-or-later
// The region selection window: the screen frozen into an image and shown
// full-screen; the user drags a rectangle with a marching dashed outline
// while a panel shows the position, the size and a magnified view around
// the mouse. Releasing the left button ends with OK; Escape cancels.
#pragma once

#include <QDialog>
#include <QImage>
#include <QMouseEvent>
#include <QPoint>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/bitmap.h"
#include "platform/desktop.h"

class QFrame;
class QLabel;

namespace snapvane {

class TCaptureRectForm : public QDialog {
  Q_OBJECT

 public:
  // Freezes the whole desktop (not owned) at once, every monitor of it.
  // Positions (StartPoint, DragRect, ...) are device pixels of the desktop.
  explicit TCaptureRectForm(TDesktop* desktop, QWidget* parent = nullptr);
  // Shows frozen, the whole desktop grabbed before (a desktop that hands
  // its pictures over later), instead of grabbing.
  TCaptureRectForm(TDesktop* desktop, TBitmap frozen, QWidget* parent = nullptr);
  ~TCaptureRectForm() override;

  const TBitmap& ScreenImage() const { return m_screenImage; }
  const TBitmap& ResultImage() const { return m_resultImage; }
  QPoint StartPoint() const { return m_startPoint; }
  QPoint EndPoint() const { return m_endPoint; }
  // left, top, right, bottom
  TDesktopRect DragRect() const { return m_dragRect; }
  std::uint8_t BandPhase() const { return m_bandPhase; }
  // What the window shows now: the frozen screen with the outline.
  const QImage& Surface() const { return m_surface; }

  // Called once the window has been shown (tests drive it from here).
  std::function<void()> OnShown;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  TCaptureRectForm(TDesktop* desktop, TBitmap* frozen, QWidget* parent);
  // The device pixel of the window the mouse event is at.
  QPoint DevicePos(const QMouseEvent* event);
  void BuildPanel();
  void DrawOutline();
  void EraseOutline();
  void MovePanel(int x, int y);
  void Magnify(int x, int y);
  void Timer1Tick();
  void Timer2Tick();

  TDesktop* m_desktop;
  // Where the window's device pixel (0, 0) lies on the desktop, the
  // monitors (desktop coordinates) and device pixels per Qt unit.
  QPoint m_origin{0, 0};
  std::vector<TMonitor> m_monitors;
  qreal m_ratio = 1.0;
  TDesktopRect m_spanning;      // the desktop, when the window spans several screens
  QPoint m_windowOrigin{0, 0};  // the window's device pixel (0, 0) on the root window
  TBitmap m_screenImage;
  TBitmap m_resultImage;
  QImage m_frozen;   // the frozen screen as the window paints it
  QImage m_surface;  // m_frozen with the outline drawn on it
  QPoint m_startPoint{0, 0};
  QPoint m_endPoint{0, 0};
  TDesktopRect m_dragRect;
  std::uint8_t m_bandPhase = 128;
  std::uint8_t m_bandBit = 0;
  bool m_moveLeft = false, m_moveRight = false, m_moveUp = false, m_moveDown = false;
  QPoint m_lastMouse;
  QTimer m_timer1;
  QTimer m_timer2;
  QFrame* m_panel2 = nullptr;
  QLabel* m_labX = nullptr;
  QLabel* m_labY = nullptr;
  QLabel* m_labW = nullptr;
  QLabel* m_labH = nullptr;
  QLabel* m_image1 = nullptr;
  QFrame* m_shape1 = nullptr;
  QFrame* m_shape2 = nullptr;
};

// The area [r.left, r.right) x [r.top, r.bottom) of source as its own image
// in source's format and palette (clipped to source).
void CopyArea(const TBitmap& source, const TDesktopRect& r, TBitmap& target);

// A buffer of any format as a 32-bit Qt image (for painting).
QImage BitmapToImage(const TBitmap& bitmap);

}  // namespace snapvane
