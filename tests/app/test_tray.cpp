// SPDX-License-Identifier: GPL-3.0-or-later
// The tray icon, the global hot keys and the tray mode of the main window,
// in this process on the shared X server: the keys are grabbed on this
// process's own connection and pressed with xdotool while another
// program's window has the focus; captures come from the null desktop, so
// every page's picture is known. Each test gives back every grab it made.
#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolButton>

#include "../platform/xtestclient.h"
#include "app/profile.h"
#include "app/trayhotkeys.h"
#include "edittesting.h"
#include "platform/nulldesktop.h"
#include "platform/qt/apphotkeys.h"
#include "traytesting.h"

namespace snapvane {
namespace {

using test::Area;
using test::Pattern;
using test::Until;
using test::Xdotool;

const char* const kCaptureActions[] = {"CaptureDesktop1", "CaptureActive1", "CaptureArea1", "CaptureObject1"};
const char* const kTrayCaptureItems[] = {"pop_desktop", "pop_activewindow", "pop_area", "pop_windowobject"};

class TrayHotKeys : public ::testing::Test, protected test::ScriptedBoxes {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X display";
    path = QDir(dir.path()).filePath("softinit.ini").toStdString();
  }
  void TearDown() override {
    form.reset();
    // Nothing of ours is left grabbed on the shared display.
    if (!IsSkipped()) {
      test::TGrabProbe probe;
      EXPECT_TRUE(probe.AllHeld(false)) << "hot keys left grabbed";
    }
  }

  // A new main window over the settings file (a restart when it existed).
  void Make(const std::string& settings = "[Options]\nminimize=0\ndelaybeforecapturing=0\n") {
    form.reset();
    if (!settings.empty()) test::WriteFile(path, settings);
    form = std::make_unique<TFormMain>(TSettingsStore({path, ""}));
    form->SetDefaultCaptureFolder("/tmp/MyCaptures/");
    AnswerBoxes(*form);
    tray = new TTrayHotKeys(*form);
    form->CreateForm();
    screen.SetScreen(Pattern(320, 200, 5));
    form->ScreenCapture1().SetDesktop(&screen);
    form->ScreenCapture1().Delay = 0;
    form->ScreenCapture1().DrawCursor = false;
  }
  void ShowForm() {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  // Another program's window, given the focus.
  xcb_window_t FocusOther(test::TXClient& other) {
    const xcb_window_t w = other.Window(700, 500, 300, 200, other.Screen()->white_pixel, false);
    other.WaitReady(w, true);
    Xdotool({"windowactivate", "--sync", QString::number(w)});
    Until([&] { return Xdotool({"getactivewindow"}) == QString::number(w); }, 3000);
    return w;
  }

  void Key(const QString& keys) { Xdotool(QStringList{"key"} + keys.split(' ')); }

  QTemporaryDir dir;
  std::string path;
  std::unique_ptr<TFormMain> form;
  TTrayHotKeys* tray = nullptr;  // owned by the form
  TNullDesktop screen;
};

TEST_F(TrayHotKeys, KeysInAnotherProgramCreateTheirPagesWhateverLocksAreOn) {
  Make();
  ShowForm();
  ASSERT_EQ(tray->HotKeys().Name(), "x11");
  test::TXClient other;
  const xcb_window_t w = FocusOther(other);
  screen.SetWindow(9, {30, 40, 130, 90});
  screen.SetCursorPos(50, 50);
  const TBitmap& pic = screen.Screen();
  struct Case {
    const char* keys;
    int icon;
    TBitmap want;
  };
  const Case cases[] = {
      {"F5", 0, pic},
      {"F6", 1, Area(pic, 30, 40, 130, 90)},
      {"F7", 2, Area(pic, 20, 10, 60, 35)},   // then a drag
      {"F8", 3, Area(pic, 30, 40, 130, 90)},  // then a click
      {"Caps_Lock F5 Caps_Lock", 0, pic},
      {"Num_Lock F6 Num_Lock", 1, Area(pic, 30, 40, 130, 90)},
      {"Caps_Lock Num_Lock F5 Num_Lock Caps_Lock", 0, pic},
  };
  int pages = 0;
  for (const Case& c : cases) {
    form->ScreenCapture1().OnWindowShown = [&](void* window) {
      if (c.icon == 3) {
        screen.PressMouse();
        return;
      }
      auto* r = static_cast<QWidget*>(window);
      QTest::mousePress(r, Qt::LeftButton, {}, {20, 10});
      QTest::mouseMove(r, {60, 35});
      QTest::mouseRelease(r, Qt::LeftButton, {}, {60, 35});
    };
    ASSERT_EQ(Xdotool({"getactivewindow"}), QString::number(w)) << "the other program lost the focus";
    Key(c.keys);
    ASSERT_TRUE(Until([&] { return form->PageCount() == pages + 1; }, 5000)) << c.keys;
    ++pages;
    screen.ClearPress();
    TPage* page = form->Page(pages - 1);
    EXPECT_EQ(page->ImageIndex, c.icon) << c.keys;
    EXPECT_TRUE(page->View->Bitmap() == c.want) << c.keys;
    EXPECT_EQ(page->View->Tag, 1) << c.keys;
    // The window took the focus for the region window only; give it back.
    Xdotool({"windowactivate", "--sync", QString::number(w)});
    Until([&] { return Xdotool({"getactivewindow"}) == QString::number(w); }, 2000);
  }
  form->ScreenCapture1().OnWindowShown = nullptr;
  // With our own window focused, a key still runs its capture once.
  Xdotool({"windowactivate", "--sync", QString::number(form->winId())});
  Until([&] { return form->isActiveWindow(); }, 2000);
  Key("F5");
  ASSERT_TRUE(Until([&] { return form->PageCount() == pages + 1; }, 5000));
  test::Pump(300);
  EXPECT_EQ(form->PageCount(), pages + 1);
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(TrayHotKeys, EnableHotKeysOffInTheTrayMenuGoesEverywhereAndStaysOffAfterARestart) {
  Make();
  ShowForm();
  test::TGrabProbe probe;
  EXPECT_TRUE(probe.AllHeld(true));
  for (const char* a : kTrayCaptureItems) EXPECT_FALSE(form->Action(a)->shortcut().isEmpty()) << a;
  form->Action("pop_enablehotkeys")->trigger();
  EXPECT_FALSE(form->Action("EnableHot1")->isChecked());
  EXPECT_FALSE(form->Action("pop_enablehotkeys")->isChecked());
  for (const char* a : kCaptureActions) EXPECT_TRUE(form->Action(a)->shortcut().isEmpty()) << a;
  for (const char* a : kTrayCaptureItems) EXPECT_TRUE(form->Action(a)->shortcut().isEmpty()) << a;
  EXPECT_TRUE(probe.AllHeld(false));
  EXPECT_EQ(GetPrivateProfileInt("Options", "enablehotkeys", 1, path), 0);
  // F5 in another program no longer reaches us.
  {
    test::TXClient other;
    FocusOther(other);
    Key("F5");
    test::Pump(400);
    EXPECT_EQ(form->PageCount(), 0);
  }
  // A restart reads it back: no key grabbed, no shortcut shown.
  Make("");
  EXPECT_FALSE(form->Action("EnableHot1")->isChecked());
  EXPECT_FALSE(form->Action("pop_enablehotkeys")->isChecked());
  for (const char* a : kTrayCaptureItems) EXPECT_TRUE(form->Action(a)->shortcut().isEmpty()) << a;
  EXPECT_TRUE(probe.AllHeld(false));
  EXPECT_TRUE(tray->HotKeys().Registered().empty());
  // On again from the Capture menu: keys, shortcuts and the setting back.
  form->Action("EnableHot1")->trigger();
  EXPECT_TRUE(form->Action("pop_enablehotkeys")->isChecked());
  EXPECT_EQ(form->Action("pop_area")->shortcut(), QKeySequence(Qt::Key_F7));
  EXPECT_EQ(form->Action("CaptureObject1")->shortcut(), QKeySequence(Qt::Key_F8));
  EXPECT_TRUE(probe.AllHeld(true));
  EXPECT_EQ(GetPrivateProfileInt("Options", "enablehotkeys", 0, path), 1);
}

TEST_F(TrayHotKeys, HundredTogglesLeaveExactlyTheFourKeysGrabbed) {
  Make();
  test::TGrabProbe probe;
  for (int i = 0; i < 200; ++i) form->Action("EnableHot1")->trigger();
  ASSERT_TRUE(form->Action("EnableHot1")->isChecked());
  EXPECT_EQ(tray->HotKeys().Registered().size(), 4u);
  EXPECT_TRUE(probe.AllHeld(true));
  EXPECT_GT(probe.Grabbable("F9"), 0);
  form->Action("EnableHot1")->trigger();
  EXPECT_TRUE(probe.AllHeld(false));
}

TEST_F(TrayHotKeys, KeyHeldByAnotherClientBeforeTheStartIsLeftToIt) {
  test::TGrabProbe holder;
  const xcb_keycode_t f6 = holder.Mapping().KeyCodes(FunctionKeySym("F6")).at(0);
  ASSERT_TRUE(holder.CanGrab(f6, 0));
  xcb_grab_key(holder.Conn(), 0, holder.Root(), 0, f6, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  std::free(xcb_get_input_focus_reply(holder.Conn(), xcb_get_input_focus(holder.Conn()), nullptr));
  Make();
  ShowForm();
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_TRUE(infos.isEmpty());
  EXPECT_EQ(tray->HotKeys().Registered(),
            (std::vector<std::string>{"MyHotkeyF5", "MyHotkeyF7", "MyHotkeyF8"}));
  // None of F6's lock combinations is ours: a third client takes them all
  // but the holder's.
  {
    test::TGrabProbe third;
    int total = 0;
    const int free = third.Grabbable("F6", &total);
    EXPECT_EQ(free, total - 1);
    EXPECT_EQ(third.Grabbable("F5"), 0);
  }
  test::TXClient other;
  FocusOther(other);
  Key("F6");
  test::Pump(300);
  EXPECT_EQ(form->PageCount(), 0);
  Key("F5");
  EXPECT_TRUE(Until([&] { return form->PageCount() == 1; }, 5000));
  xcb_ungrab_key(holder.Conn(), f6, holder.Root(), 0);
  std::free(xcb_get_input_focus_reply(holder.Conn(), xcb_get_input_focus(holder.Conn()), nullptr));
}

TEST_F(TrayHotKeys, HiddenInTheTrayF5MakesAPageWithoutShowingTheWindowAndShowWindowShowsIt) {
  test::TTrayer trayer;
  ASSERT_TRUE(trayer.WaitReady());
  Make();
  ShowForm();
  ASSERT_TRUE(tray->TrayIcon());
  EXPECT_TRUE(tray->TrayIcon()->isVisible());
  EXPECT_EQ(tray->TrayIcon()->toolTip(), "Snapvane");
  EXPECT_EQ(tray->TrayIcon()->contextMenu(), form->Menu("PopupMenu_Tray"));
  EXPECT_FALSE(form->Action("pop_Showwindow")->isEnabled());
  // The big button hides the window to the tray.
  QTest::mouseClick(form->findChild<QToolButton*>("btn_tray"), Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->ScreenCapture1().Minimize);
  EXPECT_TRUE(form->Action("pop_Showwindow")->isEnabled());
  int shows = 0;
  test::TEventCounter counter(form.get(), QEvent::Show, shows);
  {
    test::TXClient other;
    FocusOther(other);
    Key("F5");
    ASSERT_TRUE(Until([&] { return form->PageCount() == 1; }, 5000));
    test::Pump(200);
  }
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(shows, 0);
  EXPECT_TRUE(form->Page(0)->View->Bitmap() == screen.Screen());
  // The tray menu's capture lines work while hidden too.
  form->Action("pop_desktop")->trigger();
  EXPECT_EQ(form->PageCount(), 2);
  EXPECT_FALSE(form->isVisible());
  form->Action("pop_Showwindow")->trigger();
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->ScreenCapture1().Minimize == form->Action("Minimize1")->isChecked());
  EXPECT_FALSE(form->Action("pop_Showwindow")->isEnabled());
  EXPECT_EQ(form->PageCount(), 2);
  // Options > Run As Tray Icon and the icon's left click do the same.
  form->Action("RunAsTrayIcon1")->trigger();
  EXPECT_FALSE(form->isVisible());
  emit tray->TrayIcon()->activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(form->isVisible());
  emit tray->TrayIcon()->activated(QSystemTrayIcon::Context);
  EXPECT_TRUE(form->isVisible());
}

TEST_F(TrayHotKeys, ACaptureThatMinimisesLeavesTheIconDocked) {
  test::TTrayer trayer;
  ASSERT_TRUE(trayer.WaitReady());
  Make("[Options]\nminimize=1\ndelaybeforecapturing=0\n");
  form->ScreenCapture1().SetDesktop(nullptr);  // the real screen: windows must really go
  ShowForm();
  QWidget* iconWindow = nullptr;
  ASSERT_TRUE(Until(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->inherits("QSystemTrayIconSys") && w->isVisible()) iconWindow = w;
        return iconWindow != nullptr;
      },
      5000));
  int hides = 0;
  test::TEventCounter counter(iconWindow, QEvent::Hide, hides);
  ASSERT_TRUE(form->ScreenCapture1().Minimize);
  form->Action("CaptureDesktop1")->trigger();
  ASSERT_EQ(form->PageCount(), 1);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(hides, 0);
  EXPECT_TRUE(iconWindow->isVisible());
}

TEST_F(TrayHotKeys, RightClickOnTheIconWhileShownOffersShowWindowDisabled) {
  test::TTrayer trayer;
  ASSERT_TRUE(trayer.WaitReady());
  Make();
  ShowForm();
  // The icon's window once trayer has docked it (at the screen's top right)
  // and it stays put.
  QRect where, last;
  ASSERT_TRUE(Until(
      [&] {
        last = where;
        where = tray->TrayIcon()->geometry();
        test::Pump(100);
        return where.isValid() && where.width() > 0 && where.top() < 40 && where == last;
      },
      5000));
  Xdotool(
      {"mousemove", QString::number(where.center().x()), QString::number(where.center().y()), "click", "3"});
  QMenu* menu = form->Menu("PopupMenu_Tray");
  ASSERT_TRUE(Until([&] { return menu->isVisible(); }, 3000));
  const QList<QAction*> items = menu->actions();
  ASSERT_FALSE(items.isEmpty());
  EXPECT_EQ(items[0]->objectName(), "pop_Showwindow");
  EXPECT_FALSE(items[0]->isEnabled());
  QStringList texts;
  for (QAction* a : items) texts << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(texts, (QStringList{"Show Window", "-", "Desktop", "Active Window", "Screen", "Area",
                                "Window Object", "-", "Enable Hot Keys", "Include Mouse", "-", "Exit"}));
  menu->hide();
  // A left click hides the window; the menu then offers Show Window.
  Xdotool({"click", "1"});
  ASSERT_TRUE(Until([&] { return !form->isVisible(); }, 3000));
  Xdotool({"click", "3"});
  ASSERT_TRUE(Until([&] { return menu->isVisible(); }, 3000));
  EXPECT_TRUE(items[0]->isEnabled());
  menu->hide();
}

TEST_F(TrayHotKeys, WithoutATrayHostRunAsTrayIconMinimisesAndSaysWhyOnce) {
  ASSERT_FALSE(TTrayHotKeys::TrayAvailable()) << "a tray host is running";
  Make();
  ShowForm();
  EXPECT_FALSE(tray->TrayIcon());
  EXPECT_TRUE(tray->WaitingForTrayHost());
  form->Action("RunAsTrayIcon1")->trigger();
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(Until([&] { return form->isMinimized(); }, 3000));
  EXPECT_EQ(form->PanelText(0), TTrayHotKeys::kNoTrayText);
  form->showNormal();
  ASSERT_TRUE(Until([&] { return !form->isMinimized(); }, 3000));
  form->SetPanelText(0, "");
  form->Action("RunAsTrayIcon1")->trigger();
  EXPECT_TRUE(Until([&] { return form->isMinimized(); }, 3000));
  EXPECT_EQ(form->PanelText(0), "");
  form->showNormal();
  // A tray host coming later gets the icon.
  test::TTrayer trayer;
  ASSERT_TRUE(trayer.WaitReady());
  ASSERT_TRUE(Until([&] { return tray->TrayIcon() != nullptr; }, 4000));
  EXPECT_TRUE(tray->TrayIcon()->isVisible());
  EXPECT_FALSE(tray->WaitingForTrayHost());
  form->Action("RunAsTrayIcon1")->trigger();
  EXPECT_FALSE(form->isVisible());
}

TEST_F(TrayHotKeys, CloseUnregistersTheKeysAndRemovesTheIcon) {
  test::TTrayer trayer;
  ASSERT_TRUE(trayer.WaitReady());
  Make();
  ShowForm();
  QPointer<QSystemTrayIcon> icon = tray->TrayIcon();
  ASSERT_TRUE(icon);
  QGuiApplication::clipboard()->clear();  // no question about a picture on it
  bool closed = false;
  QObject::connect(form.get(), &TFormMain::Closed, [&] { closed = true; });
  form->Action("pop_exit")->trigger();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(icon);
  test::TGrabProbe probe;
  EXPECT_TRUE(probe.AllHeld(false));
}

}  // namespace
}  // namespace snapvane
