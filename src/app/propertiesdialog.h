// SPDX-License-Identifier: GPL-3.0-or-later
// The image properties dialog: a header band, nine labels describing the
// file of the active page, an OK button and a small view of the image.
#pragma once

#include <QDialog>

#include "formats/ioparams.h"

class QLabel;

namespace snapvane {

class TImageBox;

class TPropertiesDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TPropertiesDlg(QWidget* parent = nullptr);

  QLabel* Header = nullptr;
  QLabel* txtFilename = nullptr;
  QLabel* txtSize = nullptr;
  QLabel* txtColors = nullptr;
  QLabel* txtFileSize = nullptr;
  QLabel* txtmem = nullptr;
  QLabel* txtFileType = nullptr;
  QLabel* txtDPI = nullptr;
  QLabel* txtDPIY = nullptr;
  QLabel* txtColorMapCount = nullptr;
  TImageBox* ImageBox1 = nullptr;

  // Clears the nine labels; with parameters fills them for the file at
  // filePath (its name, its size on disk) as described by params.
  void FillPropertiesDialog(const TIOParams* params, const QString& filePath);
};

// Texts of the dialog, also used on their own.
// 2 to the power bits in decimal ("16777216" for 24); "0" below 0.
QString PowerOfTwoText(int bits);
// "File: 812 bytes" below 1024 bytes, else "File: 12 Kb" (whole Kb).
QString FileSizeText(qint64 bytes);
// Memory of a W x H image held at 1 bit (1 sample of 1 bit) or 24 bits.
qint64 ImageMemoryBytes(int bitsPerSample, int samplesPerPixel, int width, int height);

}  // namespace snapvane
