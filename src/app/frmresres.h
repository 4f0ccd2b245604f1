// SPDX-License-Identifier: GPL-3.0-or-later
// TfResize: the dialog of Resize Canvas and Resize Image. Two size edits
// with arrows (1 to 32767, step 10), kept in the picture's proportions
// while Aspect ratio is checked, a filter list, and a preview view with a
// processing component of its own: Preview (or every arrow press while
// Auto preview is checked) resizes the preview's current picture, so
// successive previews build on each other; Reset starts again from the
// page's picture.
#pragma once

#include <QDialog>

#include "app/imageview.h"
#include "formats/imageio.h"
#include "imaging/imageproc.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace snapvane {

class TUpDown;

// value * numerator / denominator, the product taken in integers and the
// quotient rounded to the nearest integer with halves to even; 0 when the
// denominator is 0.
long long ScaleHalfEven(long long value, long long numerator, long long denominator);
// The integer in an edit's text, 0 when it is not a number.
int EditValue(const QLineEdit* edit);

class TfResize : public QDialog {
  Q_OBJECT
 public:
  explicit TfResize(QWidget* parent = nullptr);
  ~TfResize() override;

  // The page's picture: copied into the preview now and again by Reset. It
  // must outlive the dialog.
  void SetSource(const TBitmap* image, TColor background);
  // The header band's text.
  void SetHeaderText(const QString& text);

  int OriginalWidth = 0;
  int OriginalHeight = 0;
  bool CanvasMode = false;
  bool ResampleMode = false;
  bool EditGuard = false;

  // The sizes OK applies (0 when an edit holds no number) and the filter
  // (0 "None" .. 6 "Mitchell").
  int ChosenWidth() const;
  int ChosenHeight() const;
  int FilterIndex() const;

  void PreviewResize();
  void Reset();

  QLabel* Header = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  TUpDown* UpDown1 = nullptr;
  TUpDown* UpDown2 = nullptr;
  QCheckBox* chkAutoPreview = nullptr;
  QPushButton* btnReset = nullptr;
  QPushButton* btnPreview = nullptr;
  QCheckBox* chkAspectRatio = nullptr;
  QComboBox* cbFilter = nullptr;
  TImageView* ImageView1 = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  TImageProc ImageProc1;
  TImageIO ImageIO1;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Activate();
  void CopySourceToPreview();
  void FitPreview();
  void WidthChanged();
  void HeightChanged();

  const TBitmap* m_source = nullptr;
  bool m_activated = false;
};

}  // namespace snapvane
