// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up of the effects dialog tests: a real image view as the
// processing component's host, patterned pictures, and the hand of a user
// on the dialog (typing into boxes, dragging, clicking, waiting for the
// preview).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <functional>

#include "../qt_wait.h"
#include "app/effectsdialog.h"
#include "app/imageview.h"
#include "app/valueslider.h"
#include "imaging/imagehost.h"
#include "imaging/imageproc.h"

namespace snapvane::test {

// A picture with smooth areas and edges, every channel well inside 0..255.
inline TBitmap EffectsPattern(int w, int h) {
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool square = ((x / 16) + (y / 12)) % 2 == 0;
      b.SetPixel(x, y, RGB(40 + (x * 150) / w, square ? 200 : 60, 30 + ((x + 2 * y) * 3) % 180));
    }
  return b;
}

inline void TypeInto(QSpinBox* spin, int value) {
  spin->setFocus();
  spin->selectAll();
  QTest::keyClicks(spin, QString::number(value));
  // Leaving the box takes the typed value (Return would press OK).
  QTest::keyClick(spin, Qt::Key_Tab);
  if (spin->value() != value) spin->interpretText();
}

inline void TypeInto(TValueSlider* slider, int value) { TypeInto(slider->Edit(), value); }

// Presses at one point of a widget, moves to another with the button held
// and releases there.
inline void DragOn(QWidget* w, QPoint from, QPoint to) {
  QTest::mousePress(w, Qt::LeftButton, {}, from);
  for (int i = 1; i <= 4; ++i) {
    const QPoint p = from + (to - from) * i / 4;
    QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &move);
  }
  QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

inline void ClickRow(QListWidget* list, int row) {
  QListWidgetItem* item = list->item(row);
  list->scrollToItem(item);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// Waits until the result view shows the latest change.
inline bool WaitPreview(TEffectsDialog& d, int timeoutMs = 5000) {
  return test::WaitFor([&] { return d.LastPreviewShown() > 0 && !d.PreviewPending(); }, timeoutMs);
}

inline QPoint ViewPoint(TImageView* view, int x, int y) {
  // A quarter pixel in: the point stays inside the pixel whether the view
  // centres the picture on a whole or a half pixel.
  return view->ImageToView(QPointF(x + 0.25, y + 0.25)).toPoint();
}

class EffectsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
    proc.SetAttachedView(&view);
  }

  void Load(const TBitmap& image) {
    view.AssignImage(image);
    view.RemoveSelection();
    proc.ClearUndo();
  }

  void SelectBox(int x1, int y1, int x2, int y2) {
    view.RemoveSelection();
    view.Selection().AddRectangle(x1, y1, x2 - 1, y2 - 1, view.Bitmap().Width(), view.Bitmap().Height());
    view.SelectionChanged();
  }

  // Runs the dialog on the view's image; operate gets it shown, its first
  // preview done, and ends it.
  bool Run(int mask, const std::function<void(TEffectsDialog&)>& operate) {
    hookCalled = false;
    return OpenEffectsDialog(proc, mask, nullptr, [&](TEffectsDialog& d) {
      hookCalled = true;
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
      EXPECT_TRUE(WaitPreview(d));
      operate(d);
    });
  }

  TImageView view;
  TImageProc proc;
  bool hookCalled = false;
};

}  // namespace snapvane::test
