// SPDX-License-Identifier: GPL-3.0-or-later
// TfrmSettings: the settings dialog. It edits the capture, colour and
// automatic-saving keys of softinit.ini: it reads them from the file every
// time it is shown and writes them when OK is accepted with a folder that
// can be made and is absolute.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <functional>
#include <string>

#include "app/appsettings.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace snapvane {

// The delay edit: a typed character gets in only when it is a decimal digit
// or Backspace; editing keys and pasted text are left alone.
class TDigitEdit : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// A colour swatch that reports clicks.
class TSwatchPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TSwatchPanel(QWidget* parent = nullptr);
  TColor Color() const { return m_color; }
  void SetColor(TColor color);

 signals:
  void Clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  TColor m_color = 0;
};

class TfrmSettings : public QDialog {
  Q_OBJECT
 public:
  // store is the settings file of the main window; defaultFolder the
  // default of defaultsaveingpath.
  TfrmSettings(TSettingsStore& store, std::function<std::string()> defaultFolder, QWidget* parent = nullptr);

  // The keys of the dialog from the file into AppSettings and the controls.
  void ReadDialogSettings();
  // The controls into the file (in the dialog's key order) and AppSettings.
  void WriteDialogSettings();

  // Called by WriteDialogSettings with the new "Include mouse image": the
  // main window's and the tray menu's Include Mouse checks follow it.
  std::function<void(bool includeMouse)> OnIncludeMouse;

  QLabel* Header = nullptr;
  QCheckBox* chk_Includemouse = nullptr;
  QCheckBox* chk_playsound = nullptr;
  TDigitEdit* edScreenDelay = nullptr;
  TSwatchPanel* Panel2 = nullptr;
  QLineEdit* edSaveDirectory = nullptr;
  QPushButton* btnBrowse = nullptr;
  QRadioButton* rbBMP = nullptr;
  QRadioButton* rbJPG = nullptr;
  QRadioButton* rbGIF = nullptr;
  QRadioButton* rbPCX = nullptr;
  QRadioButton* rbPNG = nullptr;
  QRadioButton* rbTIF = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OkClick();
  void SwatchClick();
  void BrowseClick();

  TSettingsStore& m_store;
  std::function<std::string()> m_defaultFolder;
};

}  // namespace snapvane
