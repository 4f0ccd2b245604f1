// SPDX-License-Identifier: GPL-3.0-or-later
// The tray icon and the second-start activation in the real program, under
// both kinds of notification area: an XEmbed tray (trayer) and a
// StatusNotifierItem host on a session bus of the test's own (our watcher
// helper, tests/tools/sniwatcher.cpp). The icon is driven as the desktop
// drives it: clicks on its docked window, or the item's Activate method and
// its exported menu over D-Bus.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "app/profile.h"
#include "testutil.h"
#include "traytesting.h"

namespace snapvane {
namespace {

using test::RunTool;
using test::Until;
using test::Xdotool;

class TrayProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X display";
    path = QDir(dir.path()).filePath("softinit.ini").toStdString();
    test::WriteFile(path,
                    "[Options]\nsoftmainwindowstate=3\nsoftmainwindowleft=200\nsoftmainwindowtop=150\n"
                    "softmainwindowwidth=600\nsoftmainwindowheight=400\ndelaybeforecapturing=0\n");
    env = QProcessEnvironment::systemEnvironment();
    env.insert("SNAPVANE_CONFIG", QString::fromStdString(path));
  }
  void TearDown() override {
    for (auto& p : procs) test::StopProgram(*p);
    procs.clear();
    if (!IsSkipped()) {
      test::TGrabProbe probe;
      EXPECT_TRUE(probe.AllHeld(false)) << "hot keys left grabbed";
    }
  }

  QProcess* Start() {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(SNAPVANE_BINARY_DIR "/src/app/snapvane");
    EXPECT_TRUE(p->waitForStarted(5000));
    procs.push_back(std::move(p));
    return procs.back().get();
  }

  // Every visible window of the program, titled or not.
  QStringList Visible(QProcess* p) {
    return Xdotool(
               {"search", "--all", "--onlyvisible", "--pid", QString::number(p->processId()), "--class", "."})
        .split('\n', Qt::SkipEmptyParts);
  }
  QString MainWindow(QProcess* p) {
    QString id;
    Until(
        [&] {
          id = test::ProgramWindows(*p, "^Snapvane$").value(0);
          return !id.isEmpty();
        },
        10000);
    return id;
  }
  bool WaitShown(QProcess* p, const QString& window, bool shown, int timeoutMs = 6000) {
    return Until([&] { return Visible(p).contains(window) == shown; }, timeoutMs);
  }
  bool Minimised(const QString& window) {
    return RunTool("xprop", {"-id", window, "_NET_WM_STATE"}).contains("_NET_WM_STATE_HIDDEN");
  }
  // Runs a second instance to its end; true when it handed over and ended.
  bool SecondStart() {
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(SNAPVANE_BINARY_DIR "/src/app/snapvane");
    if (!second.waitForFinished(10000)) {
      second.kill();
      second.waitForFinished();
      return false;
    }
    return second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0;
  }

  QTemporaryDir dir;
  std::string path;
  QProcessEnvironment env;
  std::vector<std::unique_ptr<QProcess>> procs;
};

TEST_F(TrayProcess, XEmbedIconTogglesTheWindowAndASecondStartBringsItBack) {
  test::TTrayer trayer;
  ASSERT_TRUE(trayer.WaitReady());
  QProcess* p = Start();
  const QString window = MainWindow(p);
  ASSERT_FALSE(window.isEmpty());
  // The icon: the program's other visible window, docked in the tray at the
  // top of the screen.
  QString icon;
  QRect at;
  ASSERT_TRUE(Until(
      [&] {
        for (const QString& w : Visible(p)) {
          if (w == window) continue;
          const QString geo = RunTool("xdotool", {"getwindowgeometry", w});
          QRegularExpression re(R"(Position: (\d+),(\d+).*Geometry: (\d+)x(\d+))",
                                QRegularExpression::DotMatchesEverythingOption);
          const auto m = re.match(geo);
          if (m.hasMatch() && m.captured(2).toInt() < 40) {
            icon = w;
            at = QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                       m.captured(4).toInt());
            return true;
          }
        }
        return false;
      },
      8000))
      << "no icon in the tray";
  QTest::qWait(300);  // the tray settles the icon's place
  auto click = [&](int button) {
    // Apart by more than a double click: a second press within it is a
    // double click, which the icon does not take as a second toggle.
    QTest::qWait(600);
    Xdotool({"mousemove", QString::number(at.center().x()), QString::number(at.center().y()), "click",
             QString::number(button)});
  };
  // SNAPVANE_SCREENSHOT_DIR, when set, receives pictures of the steps
  // (tests/app/make_tray_screenshots.sh).
  const QString shots = qEnvironmentVariable("SNAPVANE_SCREENSHOT_DIR");
  auto shot = [&](const QString& name) {
    if (!shots.isEmpty()) RunTool("import", {"-window", "root", QDir(shots).filePath(name)});
  };
  // The menu while the window shows (Show Window greyed), then closed.
  int before = Visible(p).size();
  click(3);
  ASSERT_TRUE(Until([&] { return Visible(p).size() > before; })) << "no tray menu";
  QTest::qWait(300);
  shot("tray-1-menu-window-shown.png");
  Xdotool({"key", "Escape"});
  ASSERT_TRUE(Until([&] { return Visible(p).size() == before; }));
  click(1);
  ASSERT_TRUE(WaitShown(p, window, false)) << "left click did not hide the window";
  shot("tray-2-hidden.png");
  EXPECT_TRUE(Visible(p).contains(icon));  // the icon stays
  click(1);
  ASSERT_TRUE(WaitShown(p, window, true)) << "left click did not show the window";

  // A second start while minimised restores the window.
  Xdotool({"windowminimize", "--sync", window});
  ASSERT_TRUE(Until([&] { return Minimised(window); }));
  EXPECT_TRUE(SecondStart());
  EXPECT_TRUE(Until([&] { return !Minimised(window) && Visible(p).contains(window); }));
  // While hidden in the tray it shows it again.
  click(1);
  ASSERT_TRUE(WaitShown(p, window, false));
  EXPECT_TRUE(SecondStart());
  EXPECT_TRUE(WaitShown(p, window, true)) << "second start did not show the hidden window";
  EXPECT_EQ(p->state(), QProcess::Running);

  // Exit from the tray menu while hidden ends the program.
  click(1);
  ASSERT_TRUE(WaitShown(p, window, false));
  before = Visible(p).size();
  click(3);
  ASSERT_TRUE(Until([&] { return Visible(p).size() > before; })) << "no tray menu";
  QTest::qWait(300);
  shot("tray-3-menu-window-hidden.png");
  Xdotool({"key", "Up", "Return"});  // the last line: Exit
  ASSERT_TRUE(p->waitForFinished(8000)) << "Exit from the tray menu did not end the program";
  EXPECT_EQ(p->exitCode(), 0);
  // The close wrote the settings and gave the keys back (TearDown).
  EXPECT_EQ(GetPrivateProfileInt("Options", "enablehotkeys", 0, path), 1);
}

// A session bus of the test's own.
class TSessionBus {
 public:
  TSessionBus() {
    m_p.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    if (!m_p.waitForStarted(5000)) return;
    Until([&] { return m_p.canReadLine(); }, 5000);
    address = QString::fromUtf8(m_p.readLine()).trimmed();
  }
  ~TSessionBus() {
    QDBusConnection::disconnectFromBus("tray-test");
    m_p.terminate();
    if (!m_p.waitForFinished(3000)) m_p.kill();
    m_p.waitForFinished(3000);
  }
  QString address;

 private:
  QProcess m_p;
};

// One entry of an exported menu, with its children.
struct TMenuEntry {
  int id = 0;
  QVariantMap props;
  std::vector<TMenuEntry> children;
  QString Label() const { return props.value("label").toString(); }
  bool Enabled() const { return props.value("enabled", true).toBool(); }
};

TMenuEntry ParseLayout(const QDBusArgument& arg) {
  TMenuEntry e;
  arg.beginStructure();
  arg >> e.id >> e.props;
  arg.beginArray();
  while (!arg.atEnd()) {
    QDBusVariant child;
    arg >> child;
    e.children.push_back(ParseLayout(child.variant().value<QDBusArgument>()));
  }
  arg.endArray();
  arg.endStructure();
  return e;
}

TEST_F(TrayProcess, StatusNotifierItemAppearsActivatesAndItsMenuFires) {
  TSessionBus bus;
  ASSERT_FALSE(bus.address.isEmpty()) << "no dbus-daemon";
  env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
  QProcess watcher;
  watcher.setProcessEnvironment(env);
  watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  watcher.start(SNAPVANE_BINARY_DIR "/tests/snapvane_sni_watcher");
  ASSERT_TRUE(watcher.waitForStarted(5000));
  ASSERT_TRUE(Until([&] { return watcher.canReadLine(); }, 5000));
  ASSERT_EQ(watcher.readLine().trimmed(), "ready");

  QProcess* p = Start();
  const QString window = MainWindow(p);
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(Until([&] { return watcher.canReadLine(); }, 8000)) << "no item registered";
  const QStringList item = QString::fromUtf8(watcher.readLine()).trimmed().split(' ');
  ASSERT_EQ(item.size(), 3);
  ASSERT_EQ(item[0], "item");
  const QString service = item[1], itemPath = item[2];

  QDBusConnection conn = QDBusConnection::connectToBus(bus.address, "tray-test");
  ASSERT_TRUE(conn.isConnected());
  auto property = [&](const QString& name) {
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, itemPath, "org.freedesktop.DBus.Properties", "Get");
    get << "org.kde.StatusNotifierItem" << name;
    const QDBusMessage reply = conn.call(get);
    return reply.arguments().value(0).value<QDBusVariant>().variant();
  };
  // The tip: (icon name, icon pixmaps, title, text).
  {
    const QDBusArgument tip = property("ToolTip").value<QDBusArgument>();
    QString iconName, title, text;
    tip.beginStructure();
    tip >> iconName;
    tip.beginArray();
    while (!tip.atEnd()) {
      int w = 0, h = 0;
      QByteArray pixels;
      tip.beginStructure();
      tip >> w >> h >> pixels;
      tip.endStructure();
    }
    tip.endArray();
    tip >> title >> text;
    tip.endStructure();
    EXPECT_TRUE(title == "Snapvane" || text == "Snapvane")
        << title.toStdString() << " / " << text.toStdString();
  }
  const QString menuPath = property("Menu").value<QDBusObjectPath>().path();
  ASSERT_FALSE(menuPath.isEmpty());
  auto layout = [&] {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, menuPath, "com.canonical.dbusmenu", "GetLayout");
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = conn.call(call);
    return ParseLayout(reply.arguments().value(1).value<QDBusArgument>());
  };
  auto entry = [](const TMenuEntry& root, const QString& label) {
    for (const TMenuEntry& e : root.children)
      if (e.Label() == label) return e;
    return TMenuEntry{};
  };
  auto activate = [&] {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, itemPath, "org.kde.StatusNotifierItem", "Activate");
    call << 0 << 0;
    conn.call(call);
  };

  // The menu in its order; Show Window is disabled while the window shows.
  TMenuEntry root = layout();
  QStringList labels;
  for (const TMenuEntry& e : root.children)
    labels << (e.props.value("type").toString() == "separator" ? "-" : e.Label());
  EXPECT_EQ(labels, (QStringList{"Show Window", "-", "Desktop", "Active Window", "Screen", "Area",
                                 "Window Object", "-", "Enable Hot Keys", "Include Mouse", "-", "Exit"}));
  EXPECT_FALSE(entry(root, "Show Window").Enabled());

  activate();
  ASSERT_TRUE(WaitShown(p, window, false)) << "Activate did not hide the window";
  EXPECT_TRUE(Until([&] { return entry(layout(), "Show Window").Enabled(); }, 3000));

  // Enable Hot Keys from the exported menu: the program writes it.
  const TMenuEntry hot = entry(layout(), "Enable Hot Keys");
  ASSERT_NE(hot.id, 0);
  QDBusMessage click = QDBusMessage::createMethodCall(service, menuPath, "com.canonical.dbusmenu", "Event");
  click << hot.id << QString("clicked") << QVariant::fromValue(QDBusVariant(QVariant(0))) << 0u;
  conn.call(click);
  EXPECT_TRUE(Until([&] { return GetPrivateProfileInt("Options", "enablehotkeys", 1, path) == 0; }, 5000));

  // Show Window from the menu brings the window back.
  QDBusMessage show = QDBusMessage::createMethodCall(service, menuPath, "com.canonical.dbusmenu", "Event");
  show << entry(layout(), "Show Window").id << QString("clicked")
       << QVariant::fromValue(QDBusVariant(QVariant(0))) << 0u;
  conn.call(show);
  EXPECT_TRUE(WaitShown(p, window, true)) << "Show Window did not show the window";
  activate();
  EXPECT_TRUE(WaitShown(p, window, false));
  activate();
  EXPECT_TRUE(WaitShown(p, window, true));

  test::StopProgram(*p);
  watcher.terminate();
  watcher.waitForFinished(3000);
}

}  // namespace
}  // namespace snapvane
