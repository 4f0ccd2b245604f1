// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on the headless Wayland desktop: this program runs inside
// scripts/wayland-desktop.sh (QT_QPA_PLATFORM=wayland, the portal on the
// session bus), never on an X display.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/icons.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  snapvane::InitAppResources();
  return RUN_ALL_TESTS();
}
