// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/imagebox.h"

#include <QPainter>

namespace snapvane {

// Copies a bitmap buffer into a Qt image and draws it centred in a widget. Both SetImage overloads
// and Clear end in the one that stores m_image and asks for a repaint. paintEvent gets the place
// from PictureRect at each paint, so a resized box refits its picture without further calls.
QImage ToQImage(const TBitmap& image) {
  if (image.Empty()) return QImage();
  TBitmap converted;
  const TBitmap* src = &image;
  if (image.PixelFormat() != TPixelFormat::pf1bit && image.PixelFormat() != TPixelFormat::pf24bit) {
    CopyBitmap(image, converted);
    converted.SetPixelFormat(TPixelFormat::pf24bit);
    src = &converted;
  }
  if (src->PixelFormat() == TPixelFormat::pf1bit) {
    QImage q(src->ScanLine(0), src->Width(), src->Height(), src->RowLength(), QImage::Format_Mono);
    q.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // The QImage only borrows the scan lines, and converted dies on return, so the copy is what
    // keeps the pixels alive.
    return q.copy();
  }
  return QImage(src->ScanLine(0), src->Width(), src->Height(), src->RowLength(), QImage::Format_BGR888)
      .copy();
}

TImageBox::TImageBox(QWidget* parent) : QWidget(parent) {}

void TImageBox::SetImage(const TBitmap& image) { SetImage(ToQImage(image)); }

void TImageBox::SetImage(const QImage& image) {
  m_image = image;
  update();
}

void TImageBox::Clear() { SetImage(QImage()); }

QRect TImageBox::PictureRect() const {
  if (m_image.isNull() || width() <= 0 || height() <= 0) return QRect();
  QSize size = m_image.size();
  // A 400 x 200 picture in a 180 x 160 box becomes 180 x 90, placed at (0, 35).
  if (size.width() > width() || size.height() > height()) size.scale(this->size(), Qt::KeepAspectRatio);
  // Scaling 1000 x 1 to a width of 180 gives height 0; one pixel is kept so that something is
  // drawn.
  size = size.expandedTo(QSize(1, 1));
  return QRect((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
}

void TImageBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  if (m_image.isNull()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(PictureRect(), m_image);
}

}  // namespace snapvane
