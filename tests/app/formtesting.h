// Scripted answers to the main window's message boxes, shared by the
// in-process main-window fixtures: every question is recorded and answered
// from a queue (an unexpected one fails the test and is cancelled); error
// and information texts are recorded.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <deque>

#include "app/formmain.h"

namespace snapvane::test {

class ScriptedBoxes {
 protected:
  void AnswerBoxes(TFormMain& form) {
    form.Ask = [this](const QString& text, bool) {
      questions.push_back(text);
      if (answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return TAnswer::Cancel;
      }
      const TAnswer a = answers.front();
      answers.pop_front();
      return a;
    };
    form.ShowError = [this](const QString& text) { errors.push_back(text); };
    form.ShowInfo = [this](const QString& text) { infos.push_back(text); };
  }

  std::deque<TAnswer> answers;
  QStringList questions, errors, infos;
};

}  // namespace snapvane::test
