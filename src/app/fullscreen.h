// SPDX-License-Identifier: GPL-3.0-or-later
// TFullScreen: a borderless, maximised, always-on-top window showing one
// image over a chessboard; a click, a double click, a key or a typed
// character closes it.
#pragma once

#include <QDialog>

#include "app/imageview.h"

namespace snapvane {

class TFullScreen : public QDialog {
  Q_OBJECT
 public:
  explicit TFullScreen(QWidget* parent = nullptr);
  TImageView* ImageView1() const { return m_view; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TImageView* m_view;
};

// Shows image full screen, modally, centred or at the top left.
void ShowFullScreen(QWidget* parent, const TImageView& source, bool centered);

}  // namespace snapvane
