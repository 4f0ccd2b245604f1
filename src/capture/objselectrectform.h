// SPDX-License-Identifier: GPL-3.0-or-later
// The highlight frame of the window pick: a borderless stay-on-top window
// whose shape is a ring three pixels wide just outside the window it hugs.
#pragma once

#include <QWidget>

#include "platform/desktop.h"

namespace snapvane {

class TObjSelectRectForm : public QWidget {
  Q_OBJECT

 public:
  TObjSelectRectForm();
  // Puts the frame around the screen rectangle r (device pixels) and shows
  // it; under scaling the desktop places it in device pixels.
  void FrameRect(const TDesktopRect& r, TDesktop* desktop = nullptr);
  // The ring for a frame of w x h: (2, 2, w - 2, h - 2) xor (5, 5, w - 5,
  // h - 5), right and bottom exclusive.
  static QRegion RingRegion(int w, int h);
};

}  // namespace snapvane
