// SPDX-License-Identifier: GPL-3.0-or-later
// Scripted answers to the main window's message boxes and dialogs, shared
// by the in-process main-window fixtures: every question is recorded and
// answered from a queue (an unexpected one fails the test and is
// cancelled); error and information texts are recorded; file, colour and
// other dialogs are answered by the test's functions (a dialog the test did
// not expect fails it and is cancelled).
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>

#include "app/formmain.h"
#include "app/imagedialogs.h"

namespace snapvane::test {

class ScriptedBoxes : public TUserDialogs {
 public:
  TAnswer Ask(const QString& text, bool) override {
    questions.push_back(text);
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected question: " << text.toStdString();
      return TAnswer::Cancel;
    }
    const TAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  void Inform(const QString& text) override { infos.push_back(text); }
  void ShowError(const QString& text) override { errors.push_back(text); }
  bool ChooseFile(TImageFileDialog& dialog) override {
    if (!chooseFile) {
      ADD_FAILURE() << "unexpected file dialog";
      return false;
    }
    return chooseFile(dialog);
  }
  bool ChooseColor(TColor& color) override {
    if (!chooseColor) {
      ADD_FAILURE() << "unexpected colour dialog";
      return false;
    }
    return chooseColor(color);
  }
  bool RunDialog(QDialog& dialog) override {
    if (!runDialog) {
      ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
      return false;
    }
    return runDialog(dialog);
  }

  void AnswerBoxes(TFormMain& form) { form.SetDialogs(this); }

  std::deque<TAnswer> answers;
  QStringList questions, errors, infos;
  // The open and save dialogs (dialog.Kind() tells which): true when a file
  // was chosen, dialog.FileName then holds it.
  std::function<bool(TImageFileDialog&)> chooseFile;
  std::function<bool(TColor&)> chooseColor;
  // Any other dialog, filled by the command: true for OK.
  std::function<bool(QDialog&)> runDialog;
};

// A widget of the window by its object name (a failure when there is none).
template <class T>
T* Named(const QObject& root, const char* name) {
  T* w = root.findChild<T*>(name);
  if (!w) ADD_FAILURE() << "no " << name;
  return w;
}

}  // namespace snapvane::test
