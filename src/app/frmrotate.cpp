// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frmrotate.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/frmresres.h"
#include "app/updown.h"

namespace snapvane {

// Builds the dialog around a small view and keeps that view rotated to the entered angle.
// SetSource fills the view and has to run before the first show, because showEvent stores the
// view's picture as the undo image and sets m_ready. After that, a change of the angle or the
// check box runs UpdatePreview, which restores the stored picture and rotates it afresh. The
// caller reads Angle and Antialias for the result.
TfRotate::TfRotate(QWidget* parent) : QDialog(parent) {
  setObjectName("fRotate");
  setWindowTitle("Rotate preview");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  auto* column = new QVBoxLayout(this);
  ImageView1 = new TImageView(this);
  ImageView1->setObjectName("ImageView1");
  ImageView1->setMinimumSize(185, 153);
  ImageView1->SetMouseInteraction(TMouseInteraction::miNone);
  ImageView1->SetScrollBars(false);
  ImageView1->SetShowHint(false);
  ImageView1->SetZoomFilter(true);
  column->addWidget(ImageView1, 1);

  auto* row = new QHBoxLayout();
  auto* label = new QLabel("Angle:", this);
  row->addWidget(label);
  Edit1 = new QLineEdit("0", this);
  Edit1->setObjectName("Edit1");
  Edit1->setMaxLength(5);
  label->setBuddy(Edit1);
  UpDown1 = new TUpDown(this);
  UpDown1->setObjectName("UpDown1");
  UpDown1->SetAssociate(Edit1);
  UpDown1->SetRange(-359, 359);
  UpDown1->Increment = 1;
  row->addWidget(Edit1);
  row->addWidget(UpDown1);
  row->addSpacing(12);
  chkAntialiasing = new QCheckBox("Antialiasing", this);
  chkAntialiasing->setObjectName("chkAntialiasing");
  row->addWidget(chkAntialiasing);
  row->addStretch(1);
  column->addLayout(row);

  auto* box = new QDialogButtonBox(this);
  btnOK = box->addButton(QDialogButtonBox::Ok);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = box->addButton(QDialogButtonBox::Cancel);
  btnCancel->setObjectName("btnCancel");
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(box);

  ImageProc1.SetAttachedView(ImageView1);
  connect(Edit1, &QLineEdit::textChanged, this, [this] { UpdatePreview(); });
  // clicked reports user clicks only, so the setChecked call in showEvent starts no extra preview.
  connect(chkAntialiasing, &QCheckBox::clicked, this, [this] { UpdatePreview(); });
  resize(329, 286);
}

// The view is a child widget that the base destructor deletes after the member ImageProc1 is gone,
// so the link is cut while both still exist.
TfRotate::~TfRotate() { ImageProc1.SetAttachedView(nullptr); }

void TfRotate::SetSource(const TImageView& view) {
  ImageView1->SetBackground(view.Background());
  ImageView1->AssignImage(view.Bitmap());
  ImageView1->Fit();
}

int TfRotate::Angle() const { return UpDown1->Position(); }
bool TfRotate::Antialias() const { return chkAntialiasing->isChecked(); }

void TfRotate::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Show events also come when a minimised window is restored; this return then keeps the entered
  // angle and the stored picture.
  if (m_ready) return;
  // Each run of the dialog starts from 0 degrees without antialiasing.
  ImageProc1.StoreUndoImage();
  m_ready = true;
  chkAntialiasing->setChecked(false);
  Edit1->setText("0");
  // setText sends no textChanged when the edit already holds "0", so the preview is drawn
  // explicitly.
  UpdatePreview();
  Edit1->setFocus();
  Edit1->selectAll();
}

// EditValue gives 0 for a lone "-", so typing "-45" previews 0, then -4, then -45 degrees, each
// from the restored picture.
void TfRotate::UpdatePreview() {
  if (!m_ready) return;
  ImageProc1.RestoreUndoImage();
  ImageProc1.RotateImage(EditValue(Edit1), chkAntialiasing->isChecked());
  ImageView1->Fit();
}

}  // namespace snapvane
