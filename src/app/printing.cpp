// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/printing.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace snapvane {

// Sizes and draws one image per print job. Print checks the printer and the image, begins a
// painter on the stored QPrinter and has PrintImage draw the bitmap into the rectangle that
// PrintTargetRect works out from the printer's width and height. PrintSetup changes that same
// QPrinter, which is made on first use, so its choices reach later Print calls. Failures are
// thrown as std::runtime_error, and Print aborts a job whose drawing failed before passing the
// error on.
QRect PrintTargetRect(int width, int height, const QSize& printable) {
  // Doubled in 64 bits, since twice a large int would overflow; a negative size counts as zero and
  // ends in the empty rectangle below.
  const qint64 w = 2 * static_cast<qint64>(std::max(width, 0));
  const qint64 h = 2 * static_cast<qint64>(std::max(height, 0));
  if (w == 0 || h == 0) return QRect(0, 0, 0, 0);
  // An empty printable area also takes this way out, unscaled: the clamps below need an upper
  // bound of at least 1.
  if ((w <= printable.width() && h <= printable.height()) || printable.isEmpty())
    return QRect(0, 0, static_cast<int>(w), static_cast<int>(h));
  // The tighter side decides. A 1000 x 500 image doubles to 2000 x 1000; on a 1500 x 1500 area the
  // ratios are 0.75 and 1.5, so it becomes 1500 x 750.
  const double scale = std::min(static_cast<double>(printable.width()) / static_cast<double>(w),
                                static_cast<double>(printable.height()) / static_cast<double>(h));
  // Rounded down so the picture never runs over the edge; never below one
  // device pixel.
  const int fw =
      std::clamp(static_cast<int>(std::floor(static_cast<double>(w) * scale)), 1, printable.width());
  const int fh =
      std::clamp(static_cast<int>(std::floor(static_cast<double>(h) * scale)), 1, printable.height());
  return QRect(0, 0, fw, fh);
}

void PrintImage(QPainter& canvas, const QRect& rect, const TBitmap& image) {
  if (image.Empty()) throw std::runtime_error("There is no image to print.");
  QImage picture;
  switch (image.PixelFormat()) {
    case TPixelFormat::pf24bit:
      // A view of the rows; the painter copies what it needs.
      picture =
          QImage(image.ScanLine(0), image.Width(), image.Height(), image.RowLength(), QImage::Format_BGR888);
      break;
    case TPixelFormat::pf1bit: {
      QImage mono(image.ScanLine(0), image.Width(), image.Height(), image.RowLength(), QImage::Format_Mono);
      const std::vector<TColor>& pal = image.Palette();
      // A palette with fewer than two entries is filled up with black for bit 0 and white for bit
      // 1.
      const TColor c0 = pal.size() > 0 ? pal[0] : kBlack;
      const TColor c1 = pal.size() > 1 ? pal[1] : kWhite;
      mono.setColorTable({qRgb(GetRValue(c0), GetGValue(c0), GetBValue(c0)),
                          qRgb(GetRValue(c1), GetGValue(c1), GetBValue(c1))});
      // Expanded through the table: a device may otherwise take a 1-bit
      // picture as a stencil painted in the pen's colour.
      picture = mono.convertToFormat(QImage::Format_RGB888);
      break;
    }
    default:
      throw std::runtime_error("Only 24-bit and black-and-white images can be printed.");
  }
  // QImage reports a failed allocation as a null image rather than by throwing, so it is checked
  // before the canvas is touched.
  if (picture.isNull()) throw std::runtime_error("Not enough memory to print the image.");
  if (!canvas.isActive()) throw std::runtime_error("The printer is not ready.");
  // Saved and restored so that the hints set here do not stay on the caller's painter.
  canvas.save();
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
  canvas.setRenderHint(QPainter::LosslessImageRendering, true);
  canvas.drawImage(rect, picture, picture.rect());
  canvas.restore();
}

TPrinting::TPrinting() = default;
TPrinting::~TPrinting() = default;

QPrinter& TPrinting::Printer() {
  if (!m_printer) m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *m_printer;
}

void TPrinting::Print(const TBitmap& image) {
  QPrinter& printer = Printer();
  // PDF output has no printer name, so its file name is what shows that there is somewhere to
  // print to.
  const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
  if ((toFile && printer.outputFileName().isEmpty()) || (!toFile && printer.printerName().isEmpty()))
    throw std::runtime_error("There is no printer installed.");
  if (image.Empty()) throw std::runtime_error("There is no image to print.");

  QPainter canvas;
  if (!canvas.begin(&printer)) throw std::runtime_error("The print job could not be started.");
  try {
    PrintImage(canvas,
               PrintTargetRect(image.Width(), image.Height(), QSize(printer.width(), printer.height())),
               image);
  } catch (...) {
    // Aborted while the painter is still active, because ending it first would finish the job with
    // whatever was drawn.
    printer.abort();
    canvas.end();
    // A file printer cannot withdraw what it wrote: the unfinished file goes.
    if (toFile) QFile::remove(printer.outputFileName());
    throw;
  }
  if (!canvas.end()) throw std::runtime_error("The print job could not be finished.");
}

bool TPrinting::PrintSetup(QWidget* owner) {
  QPrintDialog dialog(&Printer(), owner);
  dialog.setObjectName("PrinterSetupDialog1");
  dialog.setWindowTitle("Print Setup");
  // Set-up only: nothing is printed from here, so no page range.
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  // The dialog's own accept button says "Print"; here it only confirms.
  for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>())
    if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText("OK");
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace snapvane
