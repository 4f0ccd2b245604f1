// SPDX-License-Identifier: GPL-3.0-or-later
// Driving the real modal dialogs of a command from a test: a poller runs
// the given steps on the next modal window of a type once it is on screen,
// while the command's own event loop runs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

namespace snapvane::test {

// Calls drive(window) once, on the next visible modal window of type T.
// Give up (and fail) after timeoutMs.
template <class T>
void OnNextModal(std::function<void(T*)> drive, int timeoutMs = 8000) {
  auto* timer = new QTimer(qApp);
  auto waited = std::make_shared<int>(0);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, drive, waited, timeoutMs] {
    *waited += timer->interval();
    T* window = qobject_cast<T*>(QApplication::activeModalWidget());
    if (window && window->isVisible()) {
      timer->stop();
      timer->deleteLater();
      drive(window);
      return;
    }
    if (*waited > timeoutMs) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no modal " << T::staticMetaObject.className() << " came up";
    }
  });
  timer->start();
}

// What a message box said; it is answered with OK.
struct TBoxSeen {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool seen = false;
};

// Answers the next message box with its default button, recording it.
inline std::shared_ptr<TBoxSeen> AnswerNextBox(std::function<void()> then = {}) {
  auto seen = std::make_shared<TBoxSeen>();
  OnNextModal<QMessageBox>([seen, then](QMessageBox* box) {
    seen->title = box->windowTitle();
    seen->text = box->text();
    seen->icon = box->icon();
    seen->seen = true;
    box->accept();
    // After the box has gone, in the dialog's own loop again.
    if (then) QTimer::singleShot(0, qApp, then);
  });
  return seen;
}

}  // namespace snapvane::test
