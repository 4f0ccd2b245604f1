// SPDX-License-Identifier: GPL-3.0-or-later
// Mapping between the desktop's device pixels (what the grab delivers and
// what X11 positions are in) and Qt's device-independent coordinates, which
// differ when Qt scales (QT_SCALE_FACTOR, a high-density screen).
#pragma once

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QScreen>
#include <cmath>

class QWidget;

namespace snapvane {

// Device pixels per Qt coordinate unit on this display (1 without scaling).
inline qreal DesktopPixelRatio() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
  return ratio > 0 ? ratio : 1.0;
}

// The Qt rectangle covering every pixel of a device rectangle.
inline QRect ToLogical(const QRect& r, qreal ratio) {
  if (ratio == 1.0) return r;
  const int l = static_cast<int>(std::floor(r.left() / ratio)),
            t = static_cast<int>(std::floor(r.top() / ratio));
  const int rr = static_cast<int>(std::ceil((r.right() + 1) / ratio)),
            b = static_cast<int>(std::ceil((r.bottom() + 1) / ratio));
  return QRect(QPoint(l, t), QPoint(rr - 1, b - 1));
}

inline QRegion ToLogical(const QRegion& region, qreal ratio) {
  if (ratio == 1.0) return region;
  QRegion out;
  for (const QRect& r : region) out += ToLogical(r, ratio);
  return out;
}

// Exact mouse positions under scaling. Qt 6.4 hands a widget its mouse
// event's position rounded to whole Qt units, so with a ratio of 2 every
// odd device pixel is lost; the top-level window's own event, delivered
// just before the widget's, still holds the exact fraction. An
// application-wide filter keeps the last such window event.
// Starts the filter (once per application; later calls do nothing).
void TrackExactPointer();
// The position of a mouse event in the widget's Qt coordinates, exact
// (fractional under scaling) when the window's event was seen, else the
// event's own position.
QPointF ExactPosition(const QWidget* widget, const QMouseEvent* event);
// The same in the widget's device pixels: the pixel the pointer is on.
QPoint DevicePosition(const QWidget* widget, const QMouseEvent* event, qreal ratio);

}  // namespace snapvane
