// SPDX-License-Identifier: GPL-3.0-or-later
// The capture commands on a Wayland desktop reached through the portal:
// what Wayland does not show a program is disabled, each line and button
// saying why, and the hot-key lines say why there are no global keys.
#include <QAction>
#include <QToolButton>
#include <cstdlib>

#include "app/trayhotkeys.h"
#include "edittesting.h"
#include "platform/desktophints.h"
#include "platform/hotkeys.h"

namespace snapvane {
namespace {

class PortalCommands : public ::testing::Test, protected test::ScriptedBoxes {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
    m_old = qgetenv("SNAPVANE_PLATFORM");
    qputenv("SNAPVANE_PLATFORM", "portal");
    path = QDir(dir.path()).filePath("softinit.ini").toStdString();
    form = std::make_unique<TFormMain>(TSettingsStore({path, ""}));
    form->SetDefaultCaptureFolder("/tmp/MyCaptures/");
    AnswerBoxes(*form);
    new TTrayHotKeys(*form, std::make_unique<TNoHotKeys>(kNoGlobalKeysHint));
    form->CreateForm();
  }
  void TearDown() override {
    form.reset();
    if (m_old.isNull())
      qunsetenv("SNAPVANE_PLATFORM");
    else
      qputenv("SNAPVANE_PLATFORM", m_old);
  }

  // The tips of a line or button.
  void ExpectTips(const char* name, const QString& tip, bool enabled) {
    QObject* o = form->findChild<QObject*>(QLatin1String(name));
    ASSERT_TRUE(o) << name;
    EXPECT_EQ(o->property("toolTip").toString(), tip) << name;
    EXPECT_EQ(o->property("statusTip").toString(), tip) << name;
    EXPECT_EQ(o->property("enabled").toBool(), enabled) << name;
  }

  QTemporaryDir dir;
  std::string path;
  std::unique_ptr<TFormMain> form;
  QByteArray m_old;
};

TEST_F(PortalCommands, WhatWaylandHidesIsDisabledWithItsReason) {
  EXPECT_EQ(form->ScreenCapture1().Desktop()->Name(), "portal");
  const QString windows = kNoOtherWindowsHint, pointer = kNoPointerHint, keys = kNoGlobalKeysHint;
  for (const char* name : {"CaptureActive1", "pop_activewindow", "btn_window", "CaptureObject1",
                           "pop_windowobject", "btn_object"})
    ExpectTips(name, windows, false);
  for (const char* name : {"CaptureScreen1", "pop_screen"}) ExpectTips(name, pointer, false);
  for (const char* name : {"EnableHot1", "pop_enablehotkeys"}) ExpectTips(name, keys, false);
  // The desktop and the area stay as they are everywhere.
  QAction* desktop = form->Action("CaptureDesktop1");
  EXPECT_TRUE(desktop->isEnabled());
  EXPECT_EQ(desktop->toolTip(), "Capture Desktop");
  EXPECT_TRUE(form->Action("CaptureArea1")->isEnabled());
  EXPECT_EQ(form->Action("CaptureArea1")->statusTip(), "Capture Image of Selected Area");
  // Neither a page change nor a refresh enables them.
  form->CreatePage()->View->show();
  form->RefreshCommands();
  EXPECT_FALSE(form->Action("CaptureActive1")->isEnabled());
  EXPECT_FALSE(form->Action("EnableHot1")->isEnabled());
}

}  // namespace
}  // namespace snapvane
