// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the image and colour command tests: what an operation
// gives when called directly, typing into an edit like a user, and the
// next modal dialog handed to a test.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>

#include "imaging/imageproc.h"
#include "testutil.h"

namespace snapvane::test {

// The picture an operation of the processing component makes of image.
inline TBitmap Direct(const TBitmap& image, const std::function<void(TImageProc&)>& op,
                      TColor background = kWhite) {
  TImageDocument doc(image);
  doc.SetHostBackground(background);
  TImageProc proc;
  proc.SetAttachedView(&doc);
  op(proc);
  proc.SetAttachedView(nullptr);
  return doc.Image();
}

// Replaces the edit's text key by key, as a user types it.
inline void TypeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

// Calls f with the next modal dialog once it is on screen (it runs inside
// the dialog's own loop, so f ends it with the dialog's buttons).
inline void WhenModal(std::function<void(QWidget*)> f) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, f] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    f(w);
  });
  timer->start();
}

}  // namespace snapvane::test
