// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frmconvbw.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/dialogheader.h"
#include "app/frmresres.h"

namespace snapvane {

// Builds the black and white dialog and answers two questions for its caller: which dithering was
// chosen, and which threshold applies. The radio buttons enable or disable the whole threshold
// group, and the Auto button does the same for the edit within it. Nothing is stored apart from
// the widgets, so the results are read straight from them.
TfConvBW::TfConvBW(QWidget* parent) : QDialog(parent) {
  setObjectName("fConvBW");
  setWindowTitle("Convert to Black & White");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  auto* column = new QVBoxLayout(this);
  Header = MakeDialogHeader(this, " Process Image....");
  column->addWidget(Header);

  auto* groups = new QHBoxLayout();
  RadioGroup1 = new QGroupBox(" Dithering ", this);
  RadioGroup1->setObjectName("RadioGroup1");
  auto* radios = new QVBoxLayout(RadioGroup1);
  rbThreshold = new QRadioButton("Threshold", RadioGroup1);
  rbThreshold->setObjectName("rbThreshold");
  // Matches the threshold group, which starts enabled.
  rbThreshold->setChecked(true);
  rbOrdered = new QRadioButton("Ordered", RadioGroup1);
  rbOrdered->setObjectName("rbOrdered");
  radios->addWidget(rbThreshold);
  radios->addWidget(rbOrdered);
  groups->addWidget(RadioGroup1);

  GroupBox1 = new QGroupBox(" Threshold parameters ", this);
  GroupBox1->setObjectName("GroupBox1");
  auto* params = new QVBoxLayout(GroupBox1);
  Label1 = new QLabel("Threshold value", GroupBox1);
  Label1->setObjectName("Label1");
  params->addWidget(Label1);
  auto* row = new QHBoxLayout();
  Edit1 = new QLineEdit("1", GroupBox1);
  Edit1->setObjectName("Edit1");
  Label1->setBuddy(Edit1);
  btnAuto = new QPushButton("Auto", GroupBox1);
  btnAuto->setObjectName("btnAuto");
  btnAuto->setCheckable(true);  // stays down when pressed, comes up when pressed again
  // Keeps Enter in the edit from pressing Auto; it goes to OK, the default button.
  btnAuto->setAutoDefault(false);
  row->addWidget(Edit1);
  row->addWidget(btnAuto);
  params->addLayout(row);
  groups->addWidget(GroupBox1, 1);
  column->addLayout(groups, 1);

  auto* box = new QDialogButtonBox(this);
  btnOK = box->addButton(QDialogButtonBox::Ok);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = box->addButton(QDialogButtonBox::Cancel);
  btnCancel->setObjectName("btnCancel");
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(box);

  // clicked fires for the user's action but not for setChecked, so code that switches the radios
  // has to set the group's state as well.
  for (QRadioButton* rb : {rbThreshold, rbOrdered})
    connect(rb, &QRadioButton::clicked, this, [this] { GroupBox1->setEnabled(rbThreshold->isChecked()); });
  connect(btnAuto, &QPushButton::clicked, this, [this] {
    // Qt remembers this disabling apart from the group's own. Going to Ordered and back to
    // Threshold therefore leaves the edit disabled while Auto is down.
    const bool up = !btnAuto->isChecked();
    Edit1->setEnabled(up);
    Label1->setEnabled(up);
  });
  resize(296, 158);
}

// Ask this first: Threshold gives a number even when Ordered is chosen.
bool TfConvBW::Ordered() const { return rbOrdered->isChecked(); }

// A typed 128 gives 128 and an edit without a number gives 0. With Auto down the edit is not read
// at all.
int TfConvBW::Threshold() const { return btnAuto->isChecked() ? -1 : EditValue(Edit1); }

}  // namespace snapvane
