// SPDX-License-Identifier: GPL-3.0-or-later
// The User filter, Morph filters and Rotate pages.
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QSpinBox>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/effectspages.h"
#include "app/valueslider.h"

namespace snapvane {

namespace {
// Three pages whose controls are copied into a callable by EffectAt, with no use of the preview
// scale. The User filter page does the most: presets, files and Reset all bring in a whole record
// through SetRecord, which fills the ten boxes silently and then emits a single Changed. Its
// m_loading flag is what keeps the boxes and the preset list quiet meanwhile. Morph filters and
// Rotate just report each change of a control.
constexpr int kCoefficientMax = 9999;
}

// --- User filter ---------------------------------------------------------------

TUserFilterPage::TUserFilterPage(QWidget* parent) : TEffectsPage(epUserFilter, "User filter", parent) {
  setObjectName("UserFilterPage");
  auto* row = new QHBoxLayout(this);
  auto* gridBox = new QGroupBox("Filter", this);
  auto* grid = new QGridLayout(gridBox);
  for (int i = 0; i < 9; ++i) {
    auto* spin = new QSpinBox(gridBox);
    spin->setObjectName(QString("Coefficient%1").arg(i));
    spin->setRange(-100, kCoefficientMax);
    // Without tracking, valueChanged waits for Enter, an arrow step or loss of focus; typing 120
    // would otherwise ask for previews of 1, 12 and 120.
    spin->setKeyboardTracking(false);
    spin->setAlignment(Qt::AlignRight);
    // Row by row: index 5 lands in row 1, column 2. Record and SetRecord use the same index for k.
    grid->addWidget(spin, i / 3, i % 3);
    Coefficients[static_cast<std::size_t>(i)] = spin;
  }
  Divisor = new QSpinBox(gridBox);
  Divisor->setObjectName("Divisor");
  Divisor->setRange(-100, kCoefficientMax);
  Divisor->setKeyboardTracking(false);
  Divisor->setAlignment(Qt::AlignRight);
  auto* divisorLabel = new QLabel("&Divisor:", gridBox);
  divisorLabel->setBuddy(Divisor);
  grid->addWidget(divisorLabel, 3, 0, 1, 2, Qt::AlignRight);
  grid->addWidget(Divisor, 3, 2);
  auto* buttons = new QHBoxLayout;
  LoadButton = new QPushButton("&Load", gridBox);
  LoadButton->setObjectName("LoadButton");
  SaveButton = new QPushButton("&Save", gridBox);
  SaveButton->setObjectName("SaveButton");
  buttons->addWidget(LoadButton);
  buttons->addWidget(SaveButton);
  grid->addLayout(buttons, 4, 0, 1, 3);
  row->addWidget(gridBox);

  auto* presetColumn = new QVBoxLayout;
  auto* presetLabel = new QLabel("&Presets", this);
  Presets = new QListWidget(this);
  Presets->setObjectName("Presets");
  // The row number doubles as the index into FilterPresets(), so the list must keep that order and
  // stay unsorted.
  for (const TFilterPreset& preset : FilterPresets()) Presets->addItem(preset.name);
  presetLabel->setBuddy(Presets);
  presetColumn->addWidget(presetLabel);
  presetColumn->addWidget(Presets, 1);
  row->addLayout(presetColumn, 1);

  for (QSpinBox* spin : Coefficients)
    connect(spin, &QSpinBox::valueChanged, this, [this] {
      if (!m_loading) emit Changed();
    });
  connect(Divisor, &QSpinBox::valueChanged, this, [this] {
    if (!m_loading) emit Changed();
  });
  connect(Presets, &QListWidget::currentRowChanged, this, [this](int row) {
    // The row is -1 when the list has no current item. Choosing the preset that is already current
    // sends no signal, so it doesn't undo edits made to the boxes.
    if (row >= 0 && row < static_cast<int>(FilterPresets().size()) && !m_loading)
      SetRecord(FilterPresets()[static_cast<std::size_t>(row)].record);
  });

  // The file dialog and the error box are held in members, so the button handlers and LoadFrom and
  // SaveTo depend only on these two calls and either can be replaced.
  ChooseFile = [this](bool save) {
    QFileDialog dialog(this, save ? "Save filter" : "Load filter");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter("Filter (*.flt)");
    dialog.setDefaultSuffix("flt");
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A cancelled dialog is reported as an empty name, which both button handlers take as nothing
    // to do.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().front();
  };
  ShowError = [this](const QString& text) { QMessageBox::critical(this, "Error", text); };
  connect(LoadButton, &QPushButton::clicked, this, [this] {
    const QString name = ChooseFile(false);
    if (!name.isEmpty()) LoadFrom(name);
  });
  connect(SaveButton, &QPushButton::clicked, this, [this] {
    const QString name = ChooseFile(true);
    if (!name.isEmpty()) SaveTo(name);
  });
}

TFilterRecord TUserFilterPage::Record() const {
  TFilterRecord r;
  for (std::size_t i = 0; i < 9; ++i) r.k[i] = Coefficients[i]->value();
  r.divisor = Divisor->value();
  return r;
}

// Ten setValue calls would otherwise give up to ten previews of half-loaded filters. The spin
// boxes clamp what they receive, so a coefficient of -150 is shown and used as -100.
void TUserFilterPage::SetRecord(const TFilterRecord& record) {
  m_loading = true;
  for (std::size_t i = 0; i < 9; ++i) Coefficients[i]->setValue(record.k[i]);
  Divisor->setValue(record.divisor);
  // Must be cleared before the emit, so that edits from then on are reported again.
  m_loading = false;
  emit Changed();
}

void TUserFilterPage::Reset(const TBitmap&) {
  m_loading = true;
  // The flag stops the row change from loading the preset here. SetRecord is called below in any
  // case, since a list already at row 0 sends no signal and the boxes may have been edited.
  Presets->setCurrentRow(0);
  m_loading = false;
  SetRecord(FilterPresets()[0].record);
}

void TUserFilterPage::LoadFrom(const QString& fileName) {
  TFilterRecord record = Record();
  try {
    // A false result ends quietly, while an exception is shown to the user; either way the boxes
    // keep their values, because SetRecord is reached only after a successful load.
    if (!LoadFilterFile(fileName.toStdString(), record)) return;  // not a filter file: record kept
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
    return;
  }
  SetRecord(record);
}

void TUserFilterPage::SaveTo(const QString& fileName) {
  try {
    // Writes what the boxes hold now, which may differ from the preset highlighted in the list.
    SaveFilterFile(fileName.toStdString(), Record());
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
  }
}

TEffectFn TUserFilterPage::EffectAt(double, double) const {
  // The record is read when the callable is made. The same nine coefficients and divisor serve the
  // reduced copy and the full picture.
  return [record = Record()](TBitmap& area, const TProgressFn& progress) {
    ApplyUserFilter(area, record, progress);
  };
}

QWidget* TUserFilterPage::FirstControl() const { return Coefficients[0]; }

// --- Morph filters ---------------------------------------------------------------

TMorphFiltersPage::TMorphFiltersPage(QWidget* parent)
    : TEffectsPage(epMorphFilters, "Morph filters", parent) {
  setObjectName("MorphFiltersPage");
  auto* form = new QFormLayout(this);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  Filters = new QListWidget(this);
  Filters->setObjectName("Filters");
  Filters->addItems({"Maximum", "Minimum", "Opening", "Closing"});
  // Room for four rows, the frame on both sides and 4 spare pixels. It has to follow addItems,
  // since an empty list has no row to measure; a fifth filter would need the 4 changed.
  Filters->setMaximumHeight(Filters->sizeHintForRow(0) * 4 + 2 * Filters->frameWidth() + 4);
  auto* label = new QLabel("&Filter:", this);
  label->setBuddy(Filters);
  form->addRow(label, Filters);
  WindowSize = AddSlider(form, "&Window size:", "WindowSize", 1, 64, 1);
  connect(Filters, &QListWidget::currentRowChanged, this, &TEffectsPage::Changed);
}

void TMorphFiltersPage::Reset(const TBitmap&) {
  Filters->setCurrentRow(0);
  WindowSize->SetValue(1);
}

TEffectFn TMorphFiltersPage::EffectAt(double, double) const {
  // The row is passed on as the filter's number, so the order of the list is part of the contract
  // with ApplyMorphFilter. With no current row, -1 becomes 0, Maximum.
  return [r = WindowSize->Value(), position = std::max(0, Filters->currentRow())](
             TBitmap& area, const TProgressFn& progress) { ApplyMorphFilter(area, r, position, progress); };
}

QWidget* TMorphFiltersPage::FirstControl() const { return Filters; }

// --- Rotate ---------------------------------------------------------------------------

TRotatePage::TRotatePage(QWidget* parent) : TEffectsPage(epRotate, "Rotate", parent) {
  setObjectName("RotatePage");
  auto* form = new QFormLayout(this);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  auto* flips = new QHBoxLayout;
  Horizontally = new QPushButton("&Horizontally", this);
  Horizontally->setObjectName("Horizontally");
  // Checkable buttons hold their state, and they aren't exclusive, so both flips can be on
  // together.
  Horizontally->setCheckable(true);
  Vertically = new QPushButton("&Vertically", this);
  Vertically->setObjectName("Vertically");
  Vertically->setCheckable(true);
  flips->addWidget(Horizontally);
  flips->addWidget(Vertically);
  flips->addStretch(1);
  form->addRow("Flip:", flips);
  Angle = AddSlider(form, "&Angle:", "Angle", -180, 180, 0);
  form->addRow(new QLabel("The rotation is antialiased.", this));
  // toggled reports changes made by code as well, so Reset causes a Changed for each button that
  // was down.
  connect(Horizontally, &QPushButton::toggled, this, &TEffectsPage::Changed);
  connect(Vertically, &QPushButton::toggled, this, &TEffectsPage::Changed);
}

void TRotatePage::Reset(const TBitmap&) {
  Horizontally->setChecked(false);
  Vertically->setChecked(false);
  Angle->SetValue(0);
}

TEffectFn TRotatePage::EffectAt(double, double) const {
  // Background is copied with the control values, so a later change to it affects only callables
  // made afterwards. Both flips and the angle go in one call, which leaves their order to
  // ApplyRotatePage.
  return [h = Horizontally->isChecked(), v = Vertically->isChecked(), angle = Angle->Value(),
          background = Background](TBitmap& area, const TProgressFn& progress) {
    ApplyRotatePage(area, h, v, angle, background, progress);
  };
}

QWidget* TRotatePage::FirstControl() const { return Horizontally; }

}  // namespace snapvane
