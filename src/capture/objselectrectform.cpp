// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/objselectrectform.h"

#include <QPalette>
#include <QRegion>
#include <algorithm>
#include <cmath>

#include "capture/devicepixels.h"

namespace snapvane {

TObjSelectRectForm::TObjSelectRectForm()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput) {
  setObjectName(QStringLiteral("ObjSelectRectForm"));
  setWindowTitle(QStringLiteral("ObjSelectRectForm"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(250, 12, 250));  // colour 16387322
  setPalette(p);
  setAutoFillBackground(true);
  winId();  // the native window exists from now on, so queries can skip it
}

QRegion TObjSelectRectForm::RingRegion(int w, int h) {
  const QRegion outer(QRect(QPoint(2, 2), QPoint(w - 3, h - 3)));
  const QRegion inner(QRect(QPoint(5, 5), QPoint(w - 6, h - 6)));
  return outer.xored(inner);
}

void TObjSelectRectForm::FrameRect(const TDesktopRect& r, TDesktop* desktop) {
  // r is in device pixels; Qt places windows in its own units, which
  // differ when it scales. The ring keeps its width in Qt units.
  const qreal ratio = DesktopPixelRatio();
  QRect area = ratio == 1.0
                   ? QRect(r.left, r.top, r.Width(), r.Height())
                   : ToLogical(QRect(r.left, r.top, std::max(1, r.Width()), std::max(1, r.Height())), ratio);
  // Placed in device pixels below: the size follows r's size alone, not
  // where r falls between Qt's units.
  const bool device = ratio != 1.0 && desktop;
  if (device)
    area.setSize(QSize(static_cast<int>(std::ceil(std::max(1, r.Width()) / ratio - 1e-9)),
                       static_cast<int>(std::ceil(std::max(1, r.Height()) / ratio - 1e-9))));
  const int w = area.width() + 10, h = area.height() + 10;
  setGeometry(area.left() - 5, area.top() - 5, w, h);
  setMask(RingRegion(w, h));
  show();
  if (device) {
    // Qt keeps each screen's origin unscaled, so its coordinates are not
    // device pixels over the ratio beyond the first screen: the frame is
    // put in place in device pixels, the ring's inner edge on r's.
    const int inset = static_cast<int>(std::lround(5 * ratio));
    desktop->PlaceWindow(
        static_cast<TWindowId>(winId()),
        {r.left - inset, r.top - inset, r.left - inset + static_cast<int>(std::lround(w * ratio)),
         r.top - inset + static_cast<int>(std::lround(h * ratio))});
  }
}

}  // namespace snapvane
