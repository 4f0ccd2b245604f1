// SPDX-License-Identifier: GPL-3.0-or-later
// Text drawn into a 24-bit picture with the desktop's fonts: the command
// line's "--op text", reached through the same plug-in as the metafile
// renderer (the command line itself has no Qt).
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include "imaging/bitmap.h"
#include "metafile/metafileplayer.h"

namespace snapvane {

// Paints lines of UTF-8 text into a caller's 24-bit bitmap and reports whether it did. The pixels
// are converted to a 32-bit canvas, drawn on there and copied back row by row, so a refused call
// leaves the bitmap as it was. The exported C entry first sets up the application object that Qt
// fonts need, then turns a null image or a refusal into 0.
bool DrawTextLines(TBitmap& image, int x, int y, int pixelSize, TColor color, const char* utf8) {
  if (image.Empty() || image.PixelFormat() != TPixelFormat::pf24bit || !utf8 || pixelSize < 1) return false;
  QImage target(image.Bits(), image.Width(), image.Height(), image.RowLength(), QImage::Format_BGR888);
  QImage canvas = target.convertToFormat(QImage::Format_RGB32);
  {
    // The inner scope ends the painter before the canvas is converted back.
    QPainter p(&canvas);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    p.setFont(font);
    p.setPen(QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
    const QFontMetricsF m(font);
    // drawText places text by its baseline, so adding the ascent makes y the top of the first
    // line.
    double baseline = y + m.ascent();
    for (const QString& line : QString::fromUtf8(utf8).split('\n')) {
      p.drawText(QPointF(x, baseline), line);
      baseline += m.lineSpacing();
    }
  }
  const QImage back = canvas.convertToFormat(QImage::Format_BGR888);
  // Only the pixel bytes are copied: a row 5 pixels wide takes 15, and padding stays untouched.
  const std::size_t row = static_cast<std::size_t>(image.Width()) * 3;
  for (int r = 0; r < image.Height(); ++r) std::copy_n(back.constScanLine(r), row, image.ScanLine(r));
  return true;
}

}  // namespace snapvane

extern "C" __attribute__((visibility("default"))) int SnapvaneDrawText(snapvane::TBitmap* image, int x, int y,
                                                                       int pixelSize, unsigned color,
                                                                       const char* utf8) {
  snapvane::EnsureFontApplication();
  return image && snapvane::DrawTextLines(*image, x, y, pixelSize, color, utf8) ? 1 : 0;
}
