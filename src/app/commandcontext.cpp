// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandcontext.h"

#include <QColorDialog>
#include <QDialog>
#include <QMessageBox>

#include "app/imagedialogs.h"

namespace snapvane {

// Puts a command's questions to the user through Qt's modal dialogs and reduces each result to the
// plain answer the command acts on. The calls block until the user has answered.
TPage::TPage(QWidget* parent) : QWidget(parent) {}

TAnswer TMessageBoxDialogs::Ask(const QString& text, bool withCancel) {
  const auto buttons = withCancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                                  : QMessageBox::Yes | QMessageBox::No;
  switch (QMessageBox::question(m_parent, "Confirm", text, buttons)) {
    case QMessageBox::Yes:
      return TAnswer::Yes;
    case QMessageBox::No:
      return TAnswer::No;
    // Any result other than Yes or No counts as Cancel, even when no Cancel button was offered, so
    // callers must be ready for it.
    default:
      return TAnswer::Cancel;
  }
}

void TMessageBoxDialogs::Inform(const QString& text) { QMessageBox::information(m_parent, "Snapvane", text); }

void TMessageBoxDialogs::ShowError(const QString& text) { QMessageBox::critical(m_parent, "Snapvane", text); }

bool TMessageBoxDialogs::ChooseFile(TImageFileDialog& dialog) { return dialog.Execute(); }

bool TMessageBoxDialogs::ChooseColor(TColor& color) {
  const QColor initial(GetRValue(color), GetGValue(color), GetBValue(color));
  const QColor c = QColorDialog::getColor(initial, m_parent);
  // A cancelled colour dialog returns an invalid colour; color then keeps its old value.
  if (!c.isValid()) return false;
  color = RGB(c.red(), c.green(), c.blue());
  return true;
}

bool TMessageBoxDialogs::RunDialog(QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

}  // namespace snapvane
