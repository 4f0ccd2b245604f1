// SPDX-License-Identifier: GPL-3.0-or-later
// Capture tests run real Qt windows under the test display.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "../qt_test_env.h"

int main(int argc, char** argv) {
  snapvane::test::RelaxStrictStringChecks(argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
