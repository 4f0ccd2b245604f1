// SPDX-License-Identifier: GPL-3.0-or-later
// TImageBox: the small view of an image, centred and fitted into the box
// (never enlarged), over the window colour. The open and save dialogs'
// previews and the properties dialog use it.
#pragma once

#include <QImage>
#include <QWidget>

#include "imaging/bitmap.h"

namespace snapvane {

// A deep copy of a 1-bit or 24-bit buffer as a Qt image (other depths are
// converted to 24 bits first); a null image for an empty buffer.
QImage ToQImage(const TBitmap& image);

class TImageBox : public QWidget {
  Q_OBJECT
 public:
  explicit TImageBox(QWidget* parent = nullptr);
  void SetImage(const TBitmap& image);
  void SetImage(const QImage& image);
  void Clear();
  const QImage& Image() const { return m_image; }
  // Where the picture is drawn inside the box.
  QRect PictureRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_image;
};

}  // namespace snapvane
