// SPDX-License-Identifier: GPL-3.0-or-later
// TfRotate: "Rotate preview". An angle edit with arrows (-359 to 359), an
// Antialiasing check box and a small view that shows the page's picture
// rotated as set: before each rotation the preview is restored from the
// dialog's own undo image, so rotations never add up.
#pragma once

#include <QDialog>

#include "app/imageview.h"
#include "imaging/imageproc.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace snapvane {

class TUpDown;

class TfRotate : public QDialog {
  Q_OBJECT
 public:
  explicit TfRotate(QWidget* parent = nullptr);
  ~TfRotate() override;

  // Copies the page's picture and background into the preview.
  void SetSource(const TImageView& view);
  // The angle OK applies: the arrows' position (-359 to 359).
  int Angle() const;
  bool Antialias() const;

  TImageView* ImageView1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  TUpDown* UpDown1 = nullptr;
  QCheckBox* chkAntialiasing = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  TImageProc ImageProc1;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void UpdatePreview();
  bool m_ready = false;  // the own undo image holds the picture
};

}  // namespace snapvane
