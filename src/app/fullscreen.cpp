// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/fullscreen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace snapvane {

// Shows one picture in a frameless window until the user clicks or presses a key. ShowFullScreen
// creates the window, hands it the bitmap and blocks in exec; close, called from the key handler
// or the event filter, ends that loop.
TFullScreen::TFullScreen(QWidget* parent) : QDialog(parent) {
  setObjectName("FullScreen");
  setWindowTitle("FullScreen");
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_view = new TImageView(this);
  m_view->setObjectName("ImageView1");
  m_view->SetBackgroundStyle(TBackgroundStyle::bsChessboard);
  m_view->SetBackground(0xFFFFFF);
  m_view->SetMouseInteraction(TMouseInteraction::miNone);
  m_view->SetSelectionVisible(false);
  layout->addWidget(m_view);
  // A scroll area receives mouse events on its viewport but keys on itself, so the filter is
  // needed on both.
  m_view->viewport()->installEventFilter(this);
  m_view->installEventFilter(this);
}

void TFullScreen::keyPressEvent(QKeyEvent*) { close(); }

bool TFullScreen::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      if (watched == m_view->viewport()) {
        close();
        return true;
      }
      break;
    case QEvent::KeyPress:
      close();
      // Returning true keeps the key from the view, which could otherwise act on it.
      return true;
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

void ShowFullScreen(QWidget* parent, const TImageView& source, bool centered) {
  TFullScreen window(parent);
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  window.ImageView1()->SetCentered(centered);
  window.ImageView1()->AssignImage(source.Bitmap());
  window.setWindowState(Qt::WindowMaximized);
  window.showMaximized();
  window.exec();
  // Balances setOverrideCursor above; override cursors form a stack, so each push needs one pop.
  QApplication::restoreOverrideCursor();
}

}  // namespace snapvane
