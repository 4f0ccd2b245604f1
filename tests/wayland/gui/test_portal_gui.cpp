// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window offers on a Wayland desktop, where captures go
// through the portal: the commands that need other programs' windows or the
// mouse position are disabled and say why, and the global hot keys are
// there exactly when the desktop offers org.freedesktop.portal.GlobalShortcuts
// (the test desktop with --shortcuts has our fake backend, whose control
// interface tells what was bound and presses the keys).
#include <gtest/gtest.h>

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QToolButton>
#include <fstream>
#include <memory>

#include "../../app/formtesting.h"
#include "../../qt_wait.h"
#include "app/formmain.h"
#include "app/trayhotkeys.h"

namespace snapvane {
namespace {

const QString kWindowHint =
    "Not available on this desktop: Wayland does not let programs see other windows. Capture the Desktop or "
    "an "
    "Area instead.";
const QString kScreenHint =
    "Not available on this desktop: Wayland does not tell programs where the mouse is. Capture the Desktop "
    "or an "
    "Area instead.";
const QString kHotKeysHint =
    "Global hot keys are not available on this desktop: bind \"snapvane --capture desktop\" and \"snapvane "
    "--capture region\" to keys in the desktop's own keyboard settings.";

bool DesktopHasShortcuts() { return qEnvironmentVariable("SNAPVANE_TEST_SHORTCUTS") == "1"; }

QDBusMessage Fake(const QString& method, const QVariantList& args = {}) {
  QDBusMessage call =
      QDBusMessage::createMethodCall("org.freedesktop.impl.portal.desktop.snapvanetest",
                                     "/org/snapvane/FakeShortcuts", "org.snapvane.FakeShortcuts", method);
  call.setArguments(args);
  return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

// The ids the program's session bound, by asking the fake backend.
QStringList BoundIds() {
  const QDBusMessage reply = Fake("Bound");
  QStringList ids;
  if (reply.type() != QDBusMessage::ReplyMessage) return ids;
  const QDBusArgument arg = reply.arguments().value(0).value<QDBusArgument>();
  arg.beginArray();
  while (!arg.atEnd()) {
    QString session, id, description, trigger;
    arg.beginStructure();
    arg >> session >> id >> description >> trigger;
    arg.endStructure();
    ids << id + "|" + description + "|" + trigger;
  }
  arg.endArray();
  return ids;
}

class PortalGui : public ::testing::Test, protected test::ScriptedBoxes {
 protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName().toStdString(), "wayland")
        << "run me inside scripts/wayland-desktop.sh";
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("SNAPVANE_PLATFORM"));
    path = QDir(dir.path()).filePath("softinit.ini").toStdString();
    std::ofstream(path) << "[Options]\nenablehotkeys=1\ndelaybeforecapturing=0\n";
    form = std::make_unique<TFormMain>(TSettingsStore({path, ""}));
    form->SetDefaultCaptureFolder(QDir(dir.path()).filePath("MyCaptures/").toStdString());
    AnswerBoxes(*form);
    new TTrayHotKeys(*form);  // the program's hot keys, owned by the window
    form->CreateForm();
    form->show();
  }

  void ExpectDisabledWithHint(const QString& name, const QString& hint) {
    QAction* a = form->Action(name);
    ASSERT_NE(a, nullptr) << name.toStdString();
    EXPECT_FALSE(a->isEnabled()) << name.toStdString();
    EXPECT_EQ(a->toolTip().toStdString(), hint.toStdString()) << name.toStdString();
    EXPECT_EQ(a->statusTip().toStdString(), hint.toStdString()) << name.toStdString();
  }

  QTemporaryDir dir;
  std::string path;
  std::unique_ptr<TFormMain> form;
};

TEST_F(PortalGui, WindowObjectAndScreenCommandsAreDisabledWithTheirReason) {
  ExpectDisabledWithHint("CaptureActive1", kWindowHint);
  ExpectDisabledWithHint("CaptureObject1", kWindowHint);
  ExpectDisabledWithHint("CaptureScreen1", kScreenHint);
  // Their buttons follow the actions; desktop and area stay available.
  for (const char* b : {"btn_window", "btn_object"}) {
    auto* button = form->findChild<QToolButton*>(b);
    ASSERT_NE(button, nullptr) << b;
    EXPECT_FALSE(button->isEnabled()) << b;
    EXPECT_EQ(button->toolTip().toStdString(), kWindowHint.toStdString()) << b;
  }
  for (const char* name : {"CaptureDesktop1", "CaptureArea1"}) {
    ASSERT_NE(form->Action(name), nullptr) << name;
    EXPECT_TRUE(form->Action(name)->isEnabled()) << name;
  }
}

TEST_F(PortalGui, HotKeysFollowWhatTheDesktopOffers) {
  QAction* hot = form->Action("EnableHot1");
  ASSERT_NE(hot, nullptr);
  if (!DesktopHasShortcuts()) {
    EXPECT_FALSE(hot->isEnabled());
    EXPECT_EQ(hot->toolTip().toStdString(), kHotKeysHint.toStdString());
    EXPECT_EQ(hot->statusTip().toStdString(), kHotKeysHint.toStdString());
    return;
  }
  EXPECT_TRUE(hot->isEnabled());
  const QStringList want = {"MyHotkeyF5|Capture Desktop|F5", "MyHotkeyF6|Capture Active Window|F6",
                            "MyHotkeyF7|Capture Area|F7", "MyHotkeyF8|Capture Window Object|F8"};
  QStringList got;
  EXPECT_TRUE(test::WaitFor([&] { return (got = BoundIds()) == want; }, 10000))
      << got.join(' ').toStdString();

  // F5 from the desktop makes a page of the desktop's picture.
  const int pages = form->PageCount();
  EXPECT_EQ(Fake("Activate", {"MyHotkeyF5"}).arguments().value(0).toUInt(), 1u);
  EXPECT_TRUE(test::WaitFor([&] { return form->PageCount() == pages + 1; }, 15000));
  Fake("Deactivate", {"MyHotkeyF5"});

  // Hot keys off closes the session; on again binds anew.
  form->Trigger("EnableHot1");
  EXPECT_TRUE(test::WaitFor([&] { return Fake("Sessions").arguments().value(0).toUInt() == 0; }, 5000));
  EXPECT_EQ(Fake("Activate", {"MyHotkeyF5"}).arguments().value(0).toUInt(), 0u);
  form->Trigger("EnableHot1");
  EXPECT_TRUE(test::WaitFor([&] { return BoundIds() == want; }, 10000));
  EXPECT_TRUE(errors.empty()) << errors.join('\n').toStdString();
}

}  // namespace
}  // namespace snapvane
