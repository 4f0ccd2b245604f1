// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/devicepixels.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <cmath>

namespace snapvane {
namespace {

class TExactPointerFilter : public QObject {
 public:
  using QObject::QObject;

  // The last mouse event a top-level window received.
  QPointer<QWindow> window;
  quint64 timestamp = 0;
  QPointF position;

  bool eventFilter(QObject* receiver, QEvent* event) override {
    const QEvent::Type t = event->type();
    if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseMove ||
         t == QEvent::MouseButtonDblClick) &&
        receiver->isWindowType()) {
      const auto* mouse = static_cast<const QMouseEvent*>(event);
      window = static_cast<QWindow*>(receiver);
      timestamp = mouse->timestamp();
      position = mouse->position();
    }
    return false;
  }
};

TExactPointerFilter* g_filter = nullptr;

}  // namespace

void TrackExactPointer() {
  if (g_filter || !QCoreApplication::instance()) return;
  g_filter = new TExactPointerFilter(QCoreApplication::instance());
  QObject::connect(g_filter, &QObject::destroyed, [] { g_filter = nullptr; });
  QCoreApplication::instance()->installEventFilter(g_filter);
}

QPointF ExactPosition(const QWidget* widget, const QMouseEvent* event) {
  const QPointF rounded = event->position();
  if (!g_filter || !g_filter->window || g_filter->timestamp != event->timestamp()) return rounded;
  const QWidget* top = widget->window();
  if (top->windowHandle() != g_filter->window) return rounded;
  const QPointF exact = g_filter->position - QPointF(widget->mapTo(top, QPoint(0, 0)));
  // The widget's event is the window's, rounded: anything further away is
  // some other event (a synthesised one, a grab elsewhere).
  if (std::abs(exact.x() - rounded.x()) > 1.0 || std::abs(exact.y() - rounded.y()) > 1.0) return rounded;
  return exact;
}

QPoint DevicePosition(const QWidget* widget, const QMouseEvent* event, qreal ratio) {
  const QPointF p = ExactPosition(widget, event);
  if (ratio == 1.0) return p.toPoint();
  // A device pixel's position divided by the ratio, multiplied back: an
  // integer up to rounding error (the event's own rounded position, when
  // that is all there is, lands within one Qt unit).
  return QPoint(static_cast<int>(std::floor(p.x() * ratio + 0.5)),
                static_cast<int>(std::floor(p.y() * ratio + 0.5)));
}

}  // namespace snapvane
