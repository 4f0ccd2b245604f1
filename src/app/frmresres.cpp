// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frmresres.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogheader.h"
#include "app/updown.h"

namespace snapvane {

// Runs the resize dialog: two size edits, kept in proportion by ScaleHalfEven, and a preview view
// that ImageProc1 changes. SetSource supplies the picture, the first show fills the edits from
// OriginalWidth and OriginalHeight, and PreviewResize applies the typed size to the preview. Reset
// restores picture and numbers from the source. EditGuard is shared by the edit handlers and stops
// them from answering each other's changes. ChosenWidth, ChosenHeight and FilterIndex give the
// caller the result.
long long ScaleHalfEven(long long value, long long numerator, long long denominator) {
  // Covers a picture size of 0, where the ratio has no meaning.
  if (denominator == 0) return 0;
  long long p = value * numerator;
  // Moves the sign to the product, so the steps below deal with a positive denominator only.
  if (denominator < 0) {
    p = -p;
    denominator = -denominator;
  }
  long long q = p / denominator, r = p % denominator;  // r has the sign of p
  // C++ division cuts towards zero, so a negative remainder is shifted to the floor. For -5 / 2, q
  // = -2 and r = -1 become -3 and 1; that is a half with q odd, so the result is -2. For 5 / 2, q
  // = 2 is even and stays 2, while 7 / 2 goes from 3 to 4.
  if (r < 0) {
    q -= 1;
    r += denominator;
  }
  // Now p = q * d + r with 0 <= r < d: round up above the half, and at the
  // half only when q is odd.
  if (2 * r > denominator || (2 * r == denominator && (q & 1) != 0)) ++q;
  return q;
}

// Empty text, letters and numbers too large for int all give 0, which PreviewResize takes as no
// size.
int EditValue(const QLineEdit* edit) {
  bool ok = false;
  const int v = edit->text().trimmed().toInt(&ok);
  return ok ? v : 0;
}

namespace {

// A size edit with its arrows, as one row of the form.
QWidget* SizeRow(QWidget* parent, QLineEdit*& edit, TUpDown*& updown, const char* editName,
                 const char* updownName) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  edit = new QLineEdit(row);
  edit->setObjectName(editName);
  // Six characters allow 999999 at most, well inside int.
  edit->setMaxLength(6);
  updown = new TUpDown(row);
  updown->setObjectName(updownName);
  updown->SetAssociate(edit);
  updown->SetRange(1, 32767);
  updown->Increment = 10;
  h->addWidget(edit);
  h->addWidget(updown);
  return row;
}

}  // namespace

TfResize::TfResize(QWidget* parent) : QDialog(parent) {
  setObjectName("fResize");
  setWindowTitle("Resize");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  auto* column = new QVBoxLayout(this);
  Header = MakeDialogHeader(this, QString());
  column->addWidget(Header);

  auto* body = new QHBoxLayout();
  column->addLayout(body, 1);
  auto* left = new QVBoxLayout();
  body->addLayout(left);

  auto* size = new QGroupBox("Size", this);
  size->setObjectName("GroupBox1");
  auto* form = new QFormLayout(size);
  form->addRow("Width (pixels)", SizeRow(size, Edit1, UpDown1, "Edit1", "UpDown1"));
  form->addRow("Height (pixels)", SizeRow(size, Edit2, UpDown2, "Edit2", "UpDown2"));
  left->addWidget(size);

  chkAutoPreview = new QCheckBox("Auto preview", this);
  chkAutoPreview->setObjectName("chkAutoPreview");
  chkAutoPreview->setChecked(true);
  left->addWidget(chkAutoPreview);
  auto* buttons = new QHBoxLayout();
  btnReset = new QPushButton("Reset", this);
  btnReset->setObjectName("btnReset");
  btnReset->setAutoDefault(false);
  btnPreview = new QPushButton("Preview", this);
  btnPreview->setObjectName("btnPreview");
  btnPreview->setAutoDefault(false);
  // Starts disabled because auto preview starts checked; the checkbox handler below keeps the two
  // opposite.
  btnPreview->setEnabled(false);
  buttons->addWidget(btnReset);
  buttons->addWidget(btnPreview);
  left->addLayout(buttons);

  auto* aspect = new QGroupBox("Aspect/Filter", this);
  aspect->setObjectName("GroupBox2");
  auto* aspectForm = new QFormLayout(aspect);
  chkAspectRatio = new QCheckBox("Aspect ratio", aspect);
  chkAspectRatio->setObjectName("chkAspectRatio");
  chkAspectRatio->setChecked(true);
  aspectForm->addRow(chkAspectRatio);
  cbFilter = new QComboBox(aspect);
  cbFilter->setObjectName("cbFilter");
  // The position in this list is what FilterIndex returns and ResampleImage receives, so
  // reordering the entries changes which filter is applied.
  cbFilter->addItems({"None", "Triangle", "Hermite", "Bell", "BSpline", "Lanczos3", "Mitchell"});
  aspectForm->addRow("Filter", cbFilter);
  left->addWidget(aspect);
  left->addStretch(1);

  ImageView1 = new TImageView(this);
  ImageView1->setObjectName("ImageView1");
  ImageView1->setMinimumSize(329, 215);
  ImageView1->SetMouseInteraction(TMouseInteraction::miZoom);
  ImageView1->SetScrollBars(true);
  ImageView1->SetZoomFilter(false);
  ImageView1->SetBackgroundStyle(TBackgroundStyle::bsChessboard);
  ImageView1->SetBackground(kWhite);
  ImageView1->SetShowHint(false);
  body->addWidget(ImageView1, 1);
  // A press shows the cursor of what a drag does: zoom-in in zoom mode,
  // else the hand.
  connect(ImageView1, &TImageView::MouseDownOnImage, this,
          [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint, QPoint) {
            ImageView1->viewport()->setCursor(ImageView1->MouseInteraction() == TMouseInteraction::miZoom
                                                  ? TImageView::ZoomInCursor()
                                                  : QCursor(Qt::OpenHandCursor));
          });
  ImageProc1.SetAttachedView(ImageView1);
  ImageIO1.SetAttachedView(ImageView1);

  auto* box = new QDialogButtonBox(this);
  btnOK = box->addButton(QDialogButtonBox::Ok);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = box->addButton(QDialogButtonBox::Cancel);
  btnCancel->setObjectName("btnCancel");
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(box);

  // textChanged also fires when code sets the text, which is why the handlers need EditGuard.
  connect(Edit1, &QLineEdit::textChanged, this, [this] { WidthChanged(); });
  connect(Edit2, &QLineEdit::textChanged, this, [this] { HeightChanged(); });
  // Only the arrows preview on their own; typing a number waits for the Preview button or an
  // arrow.
  for (TUpDown* u : {UpDown1, UpDown2})
    connect(u, &TUpDown::Changing, this, [this] {
      if (chkAutoPreview->isChecked()) PreviewResize();
    });
  connect(btnPreview, &QPushButton::clicked, this, [this] { PreviewResize(); });
  connect(chkAutoPreview, &QCheckBox::clicked, this,
          [this] { btnPreview->setEnabled(!chkAutoPreview->isChecked()); });
  connect(btnReset, &QPushButton::clicked, this, [this] { Reset(); });
  resize(552, 296);
}

// The view is a child widget, deleted by the base destructor after this object's members are gone.
// It still exists here, so both helpers can let go of it properly.
TfResize::~TfResize() {
  ImageProc1.SetAttachedView(nullptr);
  ImageIO1.SetAttachedView(nullptr);
}

void TfResize::SetHeaderText(const QString& text) { Header->setText(text); }

// Keeps the pointer and not a copy, so the picture has to outlive any later Reset. With null the
// preview keeps what it shows.
void TfResize::SetSource(const TBitmap* image, TColor background) {
  m_source = image;
  // New canvas in the preview takes the colour the page's would.
  ImageView1->SetBackground(background);
  CopySourceToPreview();
  ImageProc1.StoreUndoImage();
}

void TfResize::CopySourceToPreview() {
  if (!m_source) return;
  ImageView1->AssignImage(*m_source);
  // Before the dialog is shown the view has no final size to fit into; showEvent does the first
  // fit.
  if (isVisible()) FitPreview();
}

void TfResize::FitPreview() {
  // A picture larger than the view starts fitted into it; the mouse zooms.
  const QSize room = ImageView1->maximumViewportSize();
  const TBitmap& image = ImageView1->Bitmap();
  // One side too large is enough: an 800 x 200 picture in a 329 x 215 view is fitted. Smaller
  // pictures stay at 100 per cent and are not blown up.
  if (image.Width() > room.width() || image.Height() > room.height())
    ImageView1->Fit();
  else
    ImageView1->SetZoom(100);
}

int TfResize::ChosenWidth() const { return EditValue(Edit1); }
int TfResize::ChosenHeight() const { return EditValue(Edit2); }
int TfResize::FilterIndex() const { return cbFilter->currentIndex(); }

void TfResize::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ImageProc1.StoreUndoImage();
  // Later shows keep the numbers and the filter the user left.
  if (!m_activated) {
    m_activated = true;
    Activate();
    FitPreview();
  }
}

// OriginalWidth and OriginalHeight must hold the picture's size before the first show, as they
// also give the ratio for the edits.
void TfResize::Activate() {
  Edit1->setText(QString::number(OriginalWidth));
  Edit2->setText(QString::number(OriginalHeight));
  EditGuard = false;
  cbFilter->setCurrentIndex(0);
  Edit1->setFocus();
}

// With an original of 800 x 600, typing 1000 sets the height to 1000 * 600 / 800 = 750. The guard
// keeps that change from coming back through HeightChanged: at 800 x 100, typing 804 gives 100.5,
// rounded to 100, and the way back would turn the 804 into 800.
void TfResize::WidthChanged() {
  if (!chkAspectRatio->isChecked() || EditGuard) return;
  EditGuard = true;
  const long long w = EditValue(Edit1);
  Edit2->setText(QString::number(ScaleHalfEven(w, OriginalHeight, OriginalWidth)));
  EditGuard = false;
}

// The mirror of WidthChanged: at 800 x 600, a height of 300 gives a width of 400.
void TfResize::HeightChanged() {
  if (!chkAspectRatio->isChecked() || EditGuard) return;
  EditGuard = true;
  const long long h = EditValue(Edit2);
  Edit1->setText(QString::number(ScaleHalfEven(h, OriginalWidth, OriginalHeight)));
  EditGuard = false;
}

void TfResize::PreviewResize() {
  EditGuard = true;
  const int w = EditValue(Edit1), h = EditValue(Edit2);
  // A half-typed or empty edit reads as 0 and leaves the preview untouched.
  if (w > 0 && h > 0) {
    // CanvasMode wins if both modes are set; the filter counts for resampling only.
    if (CanvasMode)
      ImageProc1.ResizeCanvas(w, h);
    else if (ResampleMode)
      ImageProc1.ResampleImage(w, h, FilterIndex());
    ImageView1->Update();
  }
  EditGuard = false;
}

void TfResize::Reset() {
  // Comes first, because the sizes read further down are those of the restored picture.
  CopySourceToPreview();
  Edit1->setText(QString::number(OriginalWidth));
  Edit2->setText(QString::number(OriginalHeight));
  EditGuard = false;
  cbFilter->setCurrentIndex(0);
  // Both sizes are renewed before the edits are set, so WidthChanged, which the first setText can
  // trigger, works with the new ratio.
  OriginalWidth = ImageView1->Bitmap().Width();
  OriginalHeight = ImageView1->Bitmap().Height();
  Edit1->setText(QString::number(OriginalWidth));
  Edit2->setText(QString::number(OriginalHeight));
  Edit1->setFocus();
}

}  // namespace snapvane
