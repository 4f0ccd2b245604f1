// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/capturerectform.h"

#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "capture/devicepixels.h"
#include "capture/linewalker.h"

namespace snapvane {

void CopyArea(const TBitmap& source, const TDesktopRect& r, TBitmap& target) {
  target.SetSize(0, 0);
  target.SetPixelFormat(source.PixelFormat());
  target.Palette() = source.Palette();
  const int x1 = std::max(r.left, 0), y1 = std::max(r.top, 0);
  const int x2 = std::min(r.right, source.Width()), y2 = std::min(r.bottom, source.Height());
  if (x1 >= x2 || y1 >= y2) return;
  target.SetSize(x2 - x1, y2 - y1);
  const int bpp = BitsPerPixel(source.PixelFormat()) == 15 ? 16 : BitsPerPixel(source.PixelFormat());
  if (bpp >= 8) {
    const std::size_t bytes = static_cast<std::size_t>(bpp / 8);
    for (int y = y1; y < y2; ++y)
      std::memcpy(target.ScanLine(y - y1), source.ScanLine(y) + bytes * static_cast<std::size_t>(x1),
                  bytes * static_cast<std::size_t>(x2 - x1));
  } else {
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) target.SetPixel(x - x1, y - y1, source.Pixel(x, y));
  }
}

QImage BitmapToImage(const TBitmap& bitmap) {
  if (bitmap.Empty()) return QImage();
  if (bitmap.PixelFormat() == TPixelFormat::pf32bit) {
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap.Height(); ++y) {
      const std::uint32_t* src = reinterpret_cast<const std::uint32_t*>(bitmap.ScanLine(y));
      std::uint32_t* dst = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
      for (int x = 0; x < bitmap.Width(); ++x) dst[x] = src[x] | 0xFF000000u;
    }
    return image;
  }
  TBitmap page;
  AssignBitmap(bitmap, page);
  if (page.PixelFormat() == TPixelFormat::pf1bit) page.SetPixelFormat(TPixelFormat::pf24bit);
  return QImage(page.Bits(), page.Width(), page.Height(), page.RowLength(), QImage::Format_BGR888)
      .convertToFormat(QImage::Format_RGB32);
}

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(10);
  label->setFont(font);
  label->move(x, y);
  label->adjustSize();
  label->setMinimumWidth(label->width() + 40);  // room for the numbers to come
  label->resize(label->minimumWidth(), label->height());
  return label;
}

}  // namespace

TCaptureRectForm::TCaptureRectForm(TDesktop* desktop, QWidget* parent)
    : TCaptureRectForm(desktop, static_cast<TBitmap*>(nullptr), parent) {}

TCaptureRectForm::TCaptureRectForm(TDesktop* desktop, TBitmap frozen, QWidget* parent)
    : TCaptureRectForm(desktop, &frozen, parent) {}

TCaptureRectForm::TCaptureRectForm(TDesktop* desktop, TBitmap* frozen, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_desktop(desktop) {
  setObjectName(QStringLiteral("CaptureRectForm"));
  setCursor(Qt::CrossCursor);
  // The frozen image covers every pixel: no background erase.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  TrackExactPointer();

  // The window covers the whole desktop, every monitor of it. The frozen
  // picture and every position the window keeps are device pixels of the
  // desktop; Qt places and paints the window in its own coordinates, which
  // are device pixels divided by the ratio when Qt scales.
  TDesktopRect screen = m_desktop->DesktopRect();
  // A picture grabbed before is the desktop as it was then, whatever size
  // the desktop reports now.
  if (frozen && !frozen->Empty())
    screen = {screen.left, screen.top, screen.left + frozen->Width(), screen.top + frozen->Height()};
  m_origin = {screen.left, screen.top};
  m_monitors = m_desktop->Monitors();
  const bool real = m_desktop->Name() == "x11";
  m_ratio = real || m_desktop->Name() == "portal" ? DesktopPixelRatio() : 1.0;
  if (frozen)
    m_screenImage = std::move(*frozen);
  else
    m_desktop->GrabRect(screen, m_screenImage);
  m_frozen = BitmapToImage(m_screenImage);
  if (m_frozen.isNull()) {
    m_frozen = QImage(std::max(1, screen.Width()), std::max(1, screen.Height()), QImage::Format_RGB32);
    m_frozen.fill(Qt::black);
  }
  m_surface = m_frozen;
  BuildPanel();

  const QRect area = ToLogical(QRect(screen.left, screen.top, screen.Width(), screen.Height()), m_ratio);
  // One screen: the window manager's full-screen state covers it. Several:
  // no window manager state spans them all, so the window places itself
  // over the whole desktop, past the window manager.
  if (real && QGuiApplication::screens().size() > 1) {
    setWindowFlag(Qt::X11BypassWindowManagerHint);
    setGeometry(area);
    // Qt keeps each screen's origin unscaled, so with scaling on its
    // coordinates of a window spanning screens are not device pixels over
    // the ratio: the window is put in place in device pixels.
    m_spanning = screen;
    m_desktop->PlaceWindow(static_cast<TWindowId>(winId()), screen);
  } else {
    setGeometry(area);
    setWindowState(Qt::WindowFullScreen);
  }
  m_startPoint = m_endPoint = QPoint(0, 0);
  m_bandPhase = 128;
  m_timer1.setInterval(100);
  connect(&m_timer1, &QTimer::timeout, this, &TCaptureRectForm::Timer1Tick);
  m_timer1.start();
  m_timer2.setInterval(1);
  m_timer2.setTimerType(Qt::PreciseTimer);
  connect(&m_timer2, &QTimer::timeout, this, &TCaptureRectForm::Timer2Tick);
}

TCaptureRectForm::~TCaptureRectForm() = default;

void TCaptureRectForm::BuildPanel() {
  m_panel2 = new QFrame(this);
  m_panel2->setObjectName(QStringLiteral("Panel2"));
  m_panel2->setFrameShape(QFrame::Panel);
  m_panel2->setFrameShadow(QFrame::Raised);
  m_panel2->setAutoFillBackground(true);
  m_panel2->setGeometry(8, 152, 210, 174);
  // The panel only informs: the mouse over it still drags the rectangle and
  // moves the panel away.
  m_panel2->setAttribute(Qt::WA_TransparentForMouseEvents);
  QLabel* help =
      MakeLabel(m_panel2, "Label5", QStringLiteral("Arrow: move         Space: show/hide me"), 11, 6);
  // The designed width is the least: a font with wider letters widens the
  // panel so that the line of help is never cut off at its edge.
  const int helpRight = help->x() + help->fontMetrics().horizontalAdvance(help->text()) + 8;
  if (helpRight > m_panel2->width()) m_panel2->resize(helpRight, m_panel2->height());
  auto* bevel = new QFrame(m_panel2);
  bevel->setObjectName(QStringLiteral("Bevel1"));
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  bevel->setGeometry(1, 25, 208, 2);
  MakeLabel(m_panel2, "Label1", QStringLiteral("Position :"), 10, 35);
  m_labX = MakeLabel(m_panel2, "Lab_X", QStringLiteral("X :"), 15, 56);
  m_labY = MakeLabel(m_panel2, "Lab_Y", QStringLiteral("Y :"), 15, 75);
  MakeLabel(m_panel2, "Label4", QStringLiteral("Size :"), 9, 107);
  m_labW = MakeLabel(m_panel2, "Lab_W", QStringLiteral("W :"), 12, 127);
  m_labH = MakeLabel(m_panel2, "Lab_H", QStringLiteral("H :"), 15, 148);
  auto* panel1 = new QFrame(m_panel2);
  panel1->setObjectName(QStringLiteral("Panel1"));
  panel1->setFrameShape(QFrame::Panel);
  panel1->setFrameShadow(QFrame::Sunken);
  panel1->setGeometry(70, 34, 132, 132);
  m_image1 = new QLabel(panel1);
  m_image1->setObjectName(QStringLiteral("Image1"));
  m_image1->setGeometry(1, 1, 130, 130);
  auto line = [&](const char* name, int x, int y, int w, int h) {
    auto* f = new QFrame(panel1);
    f->setObjectName(QLatin1String(name));
    f->setGeometry(x, y, w, h);
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, Qt::black);
    f->setPalette(p);
    return f;
  };
  m_shape1 = line("Shape1", 64, 2, 2, 128);
  m_shape2 = line("Shape2", 2, 64, 128, 2);
}

void TCaptureRectForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_spanning.Width() > 0) m_desktop->PlaceWindow(static_cast<TWindowId>(winId()), m_spanning);
  QTimer::singleShot(0, this, [this] {
    activateWindow();
    grabKeyboard();
    if (OnShown) OnShown();
  });
}

void TCaptureRectForm::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (m_ratio == 1.0) {
    for (const QRect& r : event->region()) painter.drawImage(r.topLeft(), m_surface, r);
    return;
  }
  // The surface is in device pixels: each of them lands on one pixel of
  // the scaled window.
  for (const QRect& r : event->region())
    painter.drawImage(QRectF(r), m_surface,
                      QRectF(r.x() * m_ratio, r.y() * m_ratio, r.width() * m_ratio, r.height() * m_ratio));
}

void TCaptureRectForm::DrawOutline() {
  m_bandBit = m_bandPhase;
  const int w = m_surface.width(), h = m_surface.height();
  auto plot = [&](int x, int y) {
    m_bandBit = static_cast<std::uint8_t>(m_bandBit << 1);
    if (m_bandBit == 0) m_bandBit = 1;
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    const QRgb colour = (m_bandBit & 0xE0) ? qRgb(255, 0, 0) : qRgb(255, 255, 255);
    reinterpret_cast<QRgb*>(m_surface.scanLine(y))[x] = colour;
  };
  const int sx = m_startPoint.x(), sy = m_startPoint.y(), ex = m_endPoint.x(), ey = m_endPoint.y();
  WalkLine(sx, sy, ex, sy, plot);
  WalkLine(ex, sy, ex, ey, plot);
  WalkLine(ex, ey, sx, ey, plot);
  WalkLine(sx, ey, sx, sy, plot);
  const QRect box =
      QRect(QPoint(std::min(sx, ex), std::min(sy, ey)), QPoint(std::max(sx, ex), std::max(sy, ey)));
  QRegion ring = QRegion(box) - QRegion(box.adjusted(1, 1, -1, -1));
  update(ToLogical(ring, m_ratio));
}

void TCaptureRectForm::EraseOutline() {
  // The rectangle grown by one pixel, less the same shrunk by two: a ring
  // two pixels wide on each edge, repainted from the frozen screen.
  const int l = std::min(m_startPoint.x(), m_endPoint.x()), t = std::min(m_startPoint.y(), m_endPoint.y());
  const int r = std::max(m_startPoint.x(), m_endPoint.x()), b = std::max(m_startPoint.y(), m_endPoint.y());
  const QRect outer(QPoint(l - 1, t - 1), QPoint(r, b));          // (l-1, t-1, r+1, b+1), right exclusive
  const QRect inner(QPoint(l + 1, t + 1), QPoint(r - 2, b - 2));  // shrunk by two
  QRegion ring = QRegion(outer);
  if (inner.isValid()) ring -= QRegion(inner);
  ring &= QRegion(m_surface.rect());
  for (const QRect& rect : ring) {
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      std::memcpy(m_surface.scanLine(y) + 4 * rect.left(), m_frozen.constScanLine(y) + 4 * rect.left(),
                  4 * static_cast<std::size_t>(rect.width()));
  }
  repaint(ToLogical(ring, m_ratio));
}

QPoint TCaptureRectForm::DevicePos(const QMouseEvent* event) { return DevicePosition(this, event, m_ratio); }

void TCaptureRectForm::mousePressEvent(QMouseEvent* event) {
  const QPoint p = DevicePos(event);
  m_shape1->hide();
  m_shape2->hide();
  EraseOutline();
  m_startPoint = m_endPoint = p;
  m_dragRect = {p.x(), p.y(), p.x(), p.y()};
}

void TCaptureRectForm::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = DevicePos(event);
  if (event->buttons() & Qt::LeftButton) {
    EraseOutline();
    m_endPoint = p;
    DrawOutline();
    m_dragRect.right = p.x();
    m_dragRect.bottom = p.y();
  }
  m_labW->setText(QStringLiteral("W : %1").arg(m_dragRect.right - m_dragRect.left));
  m_labH->setText(QStringLiteral("H : %1").arg(m_dragRect.bottom - m_dragRect.top));
  m_image1->clear();
  m_lastMouse = p;
  MovePanel(p.x(), p.y());
  Magnify(p.x(), p.y());
}

void TCaptureRectForm::MovePanel(int x, int y) {
  // The panel keeps to the monitor under the mouse (x, y: device pixels of
  // the window), in the corner away from the mouse.
  QRect monitor(0, 0, m_surface.width(), m_surface.height());
  if (const TMonitor* m = MonitorAt(m_monitors, x + m_origin.x(), y + m_origin.y()))
    monitor =
        QRect(m->rect.left - m_origin.x(), m->rect.top - m_origin.y(), m->rect.Width(), m->rect.Height());
  const QRect area = ToLogical(monitor, m_ratio);
  const QPointF at(x / m_ratio, y / m_ratio);
  const double midX = area.left() + area.width() / 2.0, midY = area.top() + area.height() / 2.0;
  const int pw = m_panel2->width(), ph = m_panel2->height();
  const int nearX = area.left() + 30, farX = area.left() + area.width() - pw - 30;
  const int nearY = area.top() + 30, farY = area.top() + area.height() - ph - 30;
  if (at.x() > midX && at.y() > midY)
    m_panel2->move(nearX, nearY);
  else if (at.x() < midX && at.y() < midY)
    m_panel2->move(farX, farY);
  else if (at.x() > midX && at.y() < midY)
    m_panel2->move(nearX, farY);
  else if (at.x() < midX && at.y() > midY)
    m_panel2->move(farX, nearY);
}

void TCaptureRectForm::Magnify(int x, int y) {
  // 32 x 32 pixels around the mouse stretched to 130 x 130 (outside the
  // screen reads black).
  const QImage square = m_surface.copy(x - 16, y - 16, 32, 32);
  m_image1->setPixmap(
      QPixmap::fromImage(square.scaled(130, 130, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
  m_labX->setText(QStringLiteral("X : %1").arg(x));
  m_labY->setText(QStringLiteral("Y : %1").arg(y));
}

void TCaptureRectForm::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_panel2->hide();
  repaint();
  m_dragRect = {std::min(m_startPoint.x(), m_endPoint.x()), std::min(m_startPoint.y(), m_endPoint.y()),
                std::max(m_startPoint.x(), m_endPoint.x()), std::max(m_startPoint.y(), m_endPoint.y())};
  if (m_dragRect.left < m_dragRect.right && m_dragRect.top < m_dragRect.bottom) {
    EraseOutline();
    // Columns left to right - 1, rows top to bottom - 1 of the frozen screen.
    CopyArea(m_screenImage, m_dragRect, m_resultImage);
  }
  accept();
}

void TCaptureRectForm::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      m_moveLeft = true;
      break;
    case Qt::Key_Right:
      m_moveRight = true;
      break;
    case Qt::Key_Up:
      m_moveUp = true;
      break;
    case Qt::Key_Down:
      m_moveDown = true;
      break;
    case Qt::Key_Escape:
      m_timer2.stop();
      reject();
      return;
    default:
      return;
  }
  m_timer2.start();
}

void TCaptureRectForm::keyReleaseEvent(QKeyEvent* event) {
  // A held key repeats as release + press pairs on X11: only the real
  // release counts.
  if (event->isAutoRepeat()) return;
  if (event->key() == Qt::Key_Space) m_panel2->setVisible(!m_panel2->isVisible());
  m_timer2.stop();
  m_moveLeft = m_moveRight = m_moveUp = m_moveDown = false;
}

void TCaptureRectForm::Timer1Tick() {
  m_bandPhase = static_cast<std::uint8_t>(m_bandPhase >> 2);
  if (m_bandPhase == 0) m_bandPhase = 128;
  DrawOutline();
}

void TCaptureRectForm::Timer2Tick() {
  int x = 0, y = 0;
  auto step = [&](bool on, int dx, int dy) {
    if (!on) return;
    m_desktop->CursorPos(x, y);
    m_desktop->SetCursorPos(x + dx, y + dy);
  };
  step(m_moveLeft, -1, 0);
  step(m_moveRight, 1, 0);
  step(m_moveUp, 0, -1);
  step(m_moveDown, 0, 1);
}

}  // namespace snapvane
