// SPDX-License-Identifier: GPL-3.0-or-later
// TfConvBW: "Convert to Black & White". Threshold or Ordered dithering;
// the threshold value is typed, or chosen by the picture with Auto down.
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace snapvane {

class TfConvBW : public QDialog {
  Q_OBJECT
 public:
  explicit TfConvBW(QWidget* parent = nullptr);

  bool Ordered() const;
  // The threshold OK applies: -1 (chosen from the picture) with Auto down,
  // else the edit's number (0 when it holds none).
  int Threshold() const;

  QLabel* Header = nullptr;
  QGroupBox* RadioGroup1 = nullptr;
  QRadioButton* rbThreshold = nullptr;
  QRadioButton* rbOrdered = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPushButton* btnAuto = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
};

}  // namespace snapvane
