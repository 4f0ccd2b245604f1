// SPDX-License-Identifier: GPL-3.0-or-later
// Printing the active image: PrintImage draws an image buffer into a
// rectangle of a print device, and TPrinting holds the printer the Print
// and Print Setup commands share for the whole run.
#pragma once

#include <QRect>
#include <QSize>
#include <memory>

#include "imaging/bitmap.h"

class QPainter;
class QPrinter;
class QWidget;

namespace snapvane {

// Where Print puts a width x height image, in device pixels from the top
// left of the printable area: (0, 0)-(2 x width, 2 x height), each image
// pixel a 2 x 2 block; when that is larger than the printable area it is
// scaled down, keeping its aspect, to fit.
QRect PrintTargetRect(int width, int height, const QSize& printable);

// Draws a 24-bit or 1-bit image (the latter through its two-colour table)
// stretched into rect, unsmoothed and without lossy re-encoding by the
// device. Throws std::runtime_error for an empty image or another format.
void PrintImage(QPainter& canvas, const QRect& rect, const TBitmap& image);

class TPrinting {
 public:
  TPrinting();
  ~TPrinting();

  // The current printer: the system's default printer until Print Setup
  // chooses another (made when first asked for).
  QPrinter& Printer();

  // One job on the current printer, no dialog: the image at
  // PrintTargetRect. No printer, a job that cannot start and a failing
  // draw throw std::runtime_error; a job whose drawing failed is aborted
  // (a file being printed to is removed), never sent half drawn.
  void Print(const TBitmap& image);

  // The printer dialog, used to choose the printer and its options only;
  // the choice stays for later Print commands. False when cancelled.
  bool PrintSetup(QWidget* owner);

 private:
  std::unique_ptr<QPrinter> m_printer;
};

}  // namespace snapvane
