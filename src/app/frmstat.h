// SPDX-License-Identifier: GPL-3.0-or-later
// TfrmStatus: the small "Processing ..." window shown while a canvas is
// resized or a picture resampled. It lives for the whole run.
#pragma once

#include <QDialog>

class QLabel;

namespace snapvane {

class TfrmStatus : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmStatus(QWidget* parent = nullptr);
  // Sets the label, shows the window without waiting and paints it at once.
  void ShowStatus(const QString& text);

  QLabel* Header = nullptr;
  QLabel* lblStatus = nullptr;
};

}  // namespace snapvane
