// SPDX-License-Identifier: GPL-3.0-or-later
// GUI tests need a QApplication (and a display: the shared Xvfb with
// openbox in CI).
#include <gtest/gtest.h>

#include <QApplication>

#include "app/icons.h"
#include "testutil.h"

#include "../qt_test_env.h"

int main(int argc, char** argv) {
  snapvane::test::RelaxStrictStringChecks(argv);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  snapvane::InitAppResources();
  // Each test starts with no picture left on the display's clipboard by
  // an earlier test's program.
  if (!qEnvironmentVariableIsEmpty("DISPLAY") && QGuiApplication::platformName() == QLatin1String("xcb"))
    snapvane::test::ReleaseClipboardHolders();
  return RUN_ALL_TESTS();
}
