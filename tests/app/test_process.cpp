// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under the window manager: first start, placement from
// the settings, the single-instance hand-over, and what it writes on close.
// Windows are found and driven with xdotool, as another program would.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "app/profile.h"
#include "testutil.h"

namespace snapvane {
namespace {

using test::RunTool;
using test::Xdotool;

using test::ReadFile;
using test::WriteFile;

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
    path = QDir(dir.path()).filePath("softinit.ini").toStdString();
  }
  void TearDown() override {
    for (QProcess* p : procs) {
      test::StopProgram(*p);
      delete p;
    }
  }

  QProcess* Start() {
    auto* p = new QProcess;
    procs.push_back(p);
    test::StartProgram(*p, path);
    EXPECT_TRUE(p->waitForStarted(5000));
    return p;
  }

  // Visible top-level windows of a process, waiting until there are `want`.
  QStringList Windows(QProcess* p, int want = 1, int timeoutMs = 10000) {
    QElapsedTimer t;
    t.start();
    QStringList ids;
    do {
      // --all: every condition must hold (xdotool joins them with "or" otherwise,
      // which would also match other programs' named windows).
      ids = test::ProgramWindows(*p);
      if (ids.size() >= want) break;
      QTest::qWait(50);
    } while (t.elapsed() < timeoutMs);
    return ids;
  }

  // Frame position (what the window manager places) and client size.
  QRect Bounds(const QString& window) {
    const QString info = RunTool("xwininfo", {"-id", window});
    auto num = [&](const char* label) {
      QRegularExpression re(QString(label) + R"(:\s+(-?\d+))");
      return re.match(info).captured(1).toInt();
    };
    const QString extents = RunTool("xprop", {"-id", window, "_NET_FRAME_EXTENTS"});
    const QStringList e = extents.section('=', 1).split(',', Qt::SkipEmptyParts);
    const int left = e.size() == 4 ? e[0].trimmed().toInt() : 0;
    const int top = e.size() == 4 ? e[2].trimmed().toInt() : 0;
    return QRect(num("Absolute upper-left X") - left, num("Absolute upper-left Y") - top, num("Width"),
                 num("Height"));
  }

  QString WmState(const QString& window) { return RunTool("xprop", {"-id", window, "_NET_WM_STATE"}); }

  // Closes the program through its own File menu, as a user would.
  void CloseThroughMenu(QProcess* p, const QString& window) {
    Xdotool({"windowactivate", "--sync", window});
    QTest::qWait(200);
    Xdotool({"key", "--clearmodifiers", "alt+f"});
    QTest::qWait(300);
    Xdotool({"key", "x"});
    ASSERT_TRUE(p->waitForFinished(10000)) << "program did not close";
    EXPECT_EQ(p->exitCode(), 0);
  }

  QTemporaryDir dir;
  std::string path;
  std::vector<QProcess*> procs;
};

TEST_F(ProcessTest, FirstStartWithoutSettingsOpensAtTheDefaultsWithoutAnErrorBox) {
  QProcess* p = Start();
  QStringList w = Windows(p);
  ASSERT_EQ(w.size(), 1);
  QTest::qWait(500);  // an error box would have come up by now
  EXPECT_EQ(Windows(p, 2, 0).size(), 1) << "a second window (error box) appeared";
  EXPECT_EQ(Bounds(w[0]), QRect(100, 80, 600, 400));
  EXPECT_EQ(Xdotool({"getwindowname", w[0]}), "Snapvane");
  CloseThroughMenu(p, w[0]);
  // The close wrote the main settings.
  EXPECT_EQ(GetPrivateProfileInt("Options", "softmainwindowstate", 0, path), 3);
  EXPECT_EQ(GetPrivateProfileInt("Options", "softmainwindowwidth", 0, path), 600);
}

TEST_F(ProcessTest, DelayThatIsNotANumberShowsAnErrorBox) {
  WriteFile(path, "[Options]\ndelaybeforecapturing=abc\n");
  QProcess* p = Start();
  // The box comes before the main window, which waits for it.
  QStringList w = Windows(p);
  ASSERT_EQ(w.size(), 1);
  QTest::qWait(300);
  ASSERT_EQ(Windows(p, 2, 0).size(), 1);
  EXPECT_NE(Bounds(w[0]).size(), QSize(600, 400));
  Xdotool({"windowactivate", "--sync", w[0]});
  Xdotool({"key", "Return"});
  QElapsedTimer t;
  t.start();
  QStringList after;
  do {
    after = Windows(p);
    QTest::qWait(50);
  } while ((after.isEmpty() || after[0] == w[0]) && t.elapsed() < 5000);
  ASSERT_EQ(after.size(), 1);
  EXPECT_EQ(Bounds(after[0]), QRect(100, 80, 600, 400));
}

TEST_F(ProcessTest, StateOneOpensMaximisedAndSevenKeepsTheDesignedPlacement) {
  WriteFile(path, "[Options]\nsoftmainwindowstate=1\nsoftmainwindowwidth=300\n");
  QProcess* p = Start();
  QStringList w = Windows(p);
  ASSERT_EQ(w.size(), 1);
  QElapsedTimer t;
  t.start();
  while (!WmState(w[0]).contains("MAXIMIZED_VERT") && t.elapsed() < 5000) QTest::qWait(50);
  EXPECT_TRUE(WmState(w[0]).contains("_NET_WM_STATE_MAXIMIZED_VERT"));
  EXPECT_GT(Bounds(w[0]).width(), 1000);
  p->kill();
  p->waitForFinished();

  WriteFile(path, "[Options]\nsoftmainwindowstate=7\nsoftmainwindowleft=300\nsoftmainwindowwidth=300\n");
  p = Start();
  w = Windows(p);
  ASSERT_EQ(w.size(), 1);
  QTest::qWait(200);
  EXPECT_FALSE(WmState(w[0]).contains("MAXIMIZED"));
  EXPECT_EQ(Bounds(w[0]).size(), QSize(729, 534));
}

TEST_F(ProcessTest, ClosingMaximisedWritesStateOneAndTheBounds) {
  WriteFile(path, "[Options]\nsoftmainwindowstate=1\n");
  QProcess* p = Start();
  QStringList w = Windows(p);
  ASSERT_EQ(w.size(), 1);
  QElapsedTimer t;
  t.start();
  while (!WmState(w[0]).contains("MAXIMIZED_VERT") && t.elapsed() < 5000) QTest::qWait(50);
  QTest::qWait(300);
  const QRect b = Bounds(w[0]);
  CloseThroughMenu(p, w[0]);
  EXPECT_EQ(GetPrivateProfileInt("Options", "softmainwindowstate", 0, path), 1);
  EXPECT_EQ(GetPrivateProfileInt("Options", "softmainwindowwidth", 0, path), b.width());
  EXPECT_EQ(GetPrivateProfileInt("Options", "softmainwindowheight", 0, path), b.height());
  EXPECT_EQ(GetPrivateProfileInt("Options", "softmainwindowleft", -1, path), b.x());
  EXPECT_EQ(GetPrivateProfileInt("Options", "softmainwindowtop", -1, path), b.y());
}

TEST_F(ProcessTest, SecondStartHandsOverAndBringsTheFirstForwardEvenWhenMinimised) {
  QProcess* first = Start();
  QStringList w = Windows(first);
  ASSERT_EQ(w.size(), 1);
  Xdotool({"windowminimize", "--sync", w[0]});
  QElapsedTimer t;
  t.start();
  while (!WmState(w[0]).contains("HIDDEN") && t.elapsed() < 5000) QTest::qWait(50);
  ASSERT_TRUE(WmState(w[0]).contains("_NET_WM_STATE_HIDDEN"));

  QProcess* second = Start();
  ASSERT_TRUE(second->waitForFinished(10000)) << "the second instance did not end";
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_EQ(first->state(), QProcess::Running);
  t.restart();
  while (WmState(w[0]).contains("HIDDEN") && t.elapsed() < 5000) QTest::qWait(50);
  EXPECT_FALSE(WmState(w[0]).contains("HIDDEN"));
  t.restart();
  while (Xdotool({"getactivewindow"}) != w[0] && t.elapsed() < 5000) QTest::qWait(50);
  EXPECT_EQ(Xdotool({"getactivewindow"}), w[0]);

  // Not minimised but behind another window: brought to the front too.
  QProcess other;
  other.start("xmessage", {"-name", "snapvane-test-cover", "cover"});
  if (other.waitForStarted(3000)) {
    QTest::qWait(500);
    const QString cover =
        Xdotool({"search", "--sync", "--onlyvisible", "--classname", "snapvane-test-cover"});
    if (!cover.isEmpty()) Xdotool({"windowactivate", "--sync", cover.section('\n', 0, 0)});
    QProcess* third = Start();
    ASSERT_TRUE(third->waitForFinished(10000));
    t.restart();
    while (Xdotool({"getactivewindow"}) != w[0] && t.elapsed() < 5000) QTest::qWait(50);
    EXPECT_EQ(Xdotool({"getactivewindow"}), w[0]);
    other.kill();
    other.waitForFinished();
  }
}

TEST_F(ProcessTest, FilesOfASecondStartOpenInTheFirstAndTheSecondEnds) {
  // A file that cannot be opened shows the error box, the one sign of an
  // open that another program can see.
  auto* first = new QProcess;
  procs.push_back(first);
  test::StartProgram(*first, path, {dir.filePath("missing one.png")});
  ASSERT_TRUE(first->waitForStarted(5000));
  ASSERT_EQ(Windows(first, 2).size(), 2) << "no error box for the missing file";
  Xdotool({"key", "--clearmodifiers", "Return"});
  QElapsedTimer t;
  t.start();
  while (test::ProgramWindows(*first).size() > 1 && t.elapsed() < 5000) QTest::qWait(50);
  ASSERT_EQ(test::ProgramWindows(*first).size(), 1);

  QProcess second;
  test::StartProgram(second, path, {dir.filePath("missing two.gif")});
  ASSERT_TRUE(second.waitForFinished(10000)) << "the second start did not end";
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(Windows(first, 2).size(), 2) << "the first instance did not open the handed-over file";
  Xdotool({"key", "--clearmodifiers", "Return"});

  // Help without a display; an unknown option is a usage error.
  QProcess help;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  help.setProcessEnvironment(env);
  help.start(SNAPVANE_BINARY_DIR "/src/app/snapvane", {"--help"});
  ASSERT_TRUE(help.waitForFinished(10000));
  EXPECT_EQ(help.exitCode(), 0);
  EXPECT_TRUE(help.readAllStandardOutput().contains("Usage: snapvane [FILE...]"));
  QProcess bad;
  bad.start(SNAPVANE_BINARY_DIR "/src/app/snapvane", {"--frobnicate"});
  ASSERT_TRUE(bad.waitForFinished(10000));
  EXPECT_EQ(bad.exitCode(), 2);
  EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ProcessTest, CaptureCommandRunsWithoutTheWindowBesideARunningInstance) {
  QProcess* first = Start();
  ASSERT_EQ(Windows(first).size(), 1);
  QProcess capture;
  capture.start(SNAPVANE_BINARY_DIR "/src/app/snapvane",
                {"--capture", "everything", "-o", dir.filePath("x.bmp")});
  ASSERT_TRUE(capture.waitForFinished(10000));
  EXPECT_EQ(capture.exitCode(), 2);  // wrong kind: a usage error, not a hand-over
  EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ProcessTest, StaleSocketOfACrashedInstanceIsTakenOver) {
  QProcess* crashed = Start();
  ASSERT_EQ(Windows(crashed).size(), 1);
  ::kill(static_cast<pid_t>(crashed->processId()), SIGKILL);  // leaves its socket behind
  crashed->waitForFinished(5000);
  QProcess* p = Start();
  QStringList w = Windows(p);
  ASSERT_EQ(w.size(), 1) << "the new instance did not start";
  // And it now answers a further start.
  QProcess* second = Start();
  ASSERT_TRUE(second->waitForFinished(10000));
  EXPECT_EQ(p->state(), QProcess::Running);
}

TEST_F(ProcessTest, HandWrittenFileIsReadAndRewrittenByteExactExceptChangedKeys) {
  const std::string original =
      "; edited by hand\r\n"
      "[Options]\r\n"
      "  enablehotkeys = 1 \r\n"
      "showtoolbar=1\r\n"
      " minimize =0\r\n"
      "\tsoftmainwindowstate = 3\r\n"
      "softmainwindowleft= 140\r\n"
      "softmainwindowtop =90\r\n"
      "softmainwindowwidth=640\r\n"
      "softmainwindowheight = 420\r\n"
      "defaultsaveingpath = /tmp/caps/ \r\n"
      "aboutsoftname=Snapvane 3.0\r\n"
      "\r\n"
      "[Other]\r\n"
      "softmainwindowleft=1\r\n";
  WriteFile(path, original);
  QProcess* p = Start();
  QStringList w = Windows(p);
  ASSERT_EQ(w.size(), 1);
  QTest::qWait(300);
  EXPECT_EQ(Bounds(w[0]), QRect(140, 90, 640, 420));  // spacing and CRLF read correctly
  // Move the window, so that two keys really change.
  Xdotool({"windowmove", "--sync", w[0], "200", "150"});
  QTest::qWait(300);
  const QRect moved = Bounds(w[0]);
  CloseThroughMenu(p, w[0]);

  // Expected: the original with just the changed keys' lines rewritten and
  // the keys it lacked added after the section's last entry.
  std::string expected = original;
  auto replace = [&](const std::string& line, const std::string& with) {
    const std::size_t at = expected.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    expected.replace(at, line.size(), with);
  };
  if (moved.x() != 140)
    replace("softmainwindowleft= 140\r\n", "softmainwindowleft=" + std::to_string(moved.x()) + "\r\n");
  if (moved.y() != 90)
    replace("softmainwindowtop =90\r\n", "softmainwindowtop=" + std::to_string(moved.y()) + "\r\n");
  replace("aboutsoftname=Snapvane 3.0\r\n",
          "aboutsoftname=Snapvane 3.0\r\nshowstatusbar=1\r\nautomatic=0\r\nincludemouseimage=0\r\n");
  EXPECT_EQ(ReadFile(path), expected);
  EXPECT_NE(moved.topLeft(), QPoint(140, 90));
}

}  // namespace
}  // namespace snapvane

namespace snapvane {
namespace {

// A user at the real window: two new pages, zoom mode and two zooming
// clicks, a rectangle drawn with the mouse, a page closed, the program left
// through its menu. With SNAPVANE_SCREENSHOT set, the window is saved there
// (docs/main-window.png is made this way, see make_screenshot.sh).
TEST_F(ProcessTest, ScriptedUserRunCreatesPagesSelectsZoomsAndCloses) {
  WriteFile(path,
            "[Options]\nsoftmainwindowstate=3\nsoftmainwindowleft=40\nsoftmainwindowtop=30\n"
            "softmainwindowwidth=900\nsoftmainwindowheight=640\nimageviewbackgroundcolor=0xE0C080\n");
  QProcess* p = Start();
  QStringList w = Windows(p);
  ASSERT_EQ(w.size(), 1);
  const QString win = w[0];
  Xdotool({"windowactivate", "--sync", win});
  QTest::qWait(300);
  const QRect b = Bounds(win);
  const QString info = RunTool("xwininfo", {"-id", win});
  QRegularExpression re(R"(Absolute upper-left X:\s+(-?\d+)[\s\S]*Absolute upper-left Y:\s+(-?\d+))");
  const auto m = re.match(info);
  const QPoint client(m.captured(1).toInt(), m.captured(2).toInt());
  auto key = [&](const QString& k) {
    Xdotool({"key", "--clearmodifiers", k});
    QTest::qWait(250);
  };
  auto click = [&](QPoint at) {
    Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    QTest::qWait(QApplication::doubleClickInterval() + 100);
  };
  auto drag = [&](QPoint from, QPoint to) {
    Xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
    for (int i = 1; i <= 8; ++i) {
      const QPoint s = from + (to - from) * i / 8;
      Xdotool({"mousemove", QString::number(s.x()), QString::number(s.y())});
      QTest::qWait(20);
    }
    Xdotool({"mouseup", "1"});
    QTest::qWait(200);
  };

  key("ctrl+n");  // Untitled0
  key("ctrl+n");  // Untitled1
  const QPoint centre = client + QPoint(b.width() / 2, b.height() / 2 + 40);
  key("alt+s");
  key("z");  // Selection > Zoom
  click(centre);
  click(centre);
  key("alt+s");
  key("r");  // Selection > Rectangle
  drag(centre - QPoint(150, 80), centre + QPoint(120, 90));
  Xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y())});
  QTest::qWait(300);

  const QString shot = qEnvironmentVariable("SNAPVANE_SCREENSHOT");
  if (!shot.isEmpty()) {
    const QString geometry =
        QStringLiteral("%1x%2+%3+%4").arg(b.width() + 2).arg(b.height() + 26).arg(b.x()).arg(b.y());
    RunTool("import", {"-window", "root", "-crop", geometry, "+repage", shot});
  }

  key("alt+f");
  key("c");  // File > Close: the page is unmodified, so no question
  EXPECT_EQ(Windows(p, 2, 0).size(), 1);
  CloseThroughMenu(p, win);
  EXPECT_EQ(GetPrivateProfileInt("Options", "softmainwindowwidth", 0, path), 900);
}

// An installed program: its folder cannot be written and the user has no
// configuration folder yet. The first close makes ~/.config/snapvane/ (and
// its parents) and writes the settings there, nothing beside the program.
// As root the program runs as "nobody", for whom the folder is read-only.
TEST_F(ProcessTest, InstalledProgramOfANewUserWritesItsSettingsIntoANewConfigurationFolder) {
  QTemporaryDir top;
  ASSERT_TRUE(top.isValid());
  const QString bin = top.filePath("bin"), home = top.filePath("home"), exe = bin + "/snapvane";
  ASSERT_TRUE(QDir().mkpath(bin));
  ASSERT_TRUE(QDir().mkpath(home));
  ASSERT_TRUE(QFile::copy(SNAPVANE_BINARY_DIR "/src/app/snapvane", exe));
  ASSERT_EQ(::chmod(QFile::encodeName(top.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(exe).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(bin).constData(), 0555), 0);
  struct TWritableAgain {  // so that the temporary folder can be removed
    QString bin;
    ~TWritableAgain() { ::chmod(QFile::encodeName(bin).constData(), 0755); }
  } again{bin};

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("SNAPVANE_CONFIG");
  env.remove("XDG_CONFIG_HOME");
  env.remove("XDG_RUNTIME_DIR");
  env.insert("HOME", home);
  // A sanitizer build's leak suppressions may sit where the other user
  // cannot read them (the checkout): hand it a copy of its own.
  const QString lsan = env.value("LSAN_OPTIONS");
  const qsizetype at = lsan.indexOf("suppressions=");
  if (at >= 0) {
    const QString file = lsan.mid(at + 13).section(':', 0, 0), copy = top.filePath("lsan.supp");
    ASSERT_TRUE(QFile::copy(file, copy)) << file.toStdString();
    env.insert("LSAN_OPTIONS", QString(lsan).replace(file, copy));
  }
  auto* p = new QProcess;
  procs.push_back(p);
  p->setProcessEnvironment(env);
  p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    p->start("setpriv", {QString("--reuid=%1").arg(nobody->pw_uid), QString("--regid=%1").arg(nobody->pw_gid),
                         "--clear-groups", exe});
  } else {
    p->start(exe);
  }
  ASSERT_TRUE(p->waitForStarted(5000));
  const QStringList w = Windows(p);
  ASSERT_EQ(w.size(), 1);
  CloseThroughMenu(p, w[0]);
  const std::string ini = (home + "/.config/snapvane/softinit.ini").toStdString();
  EXPECT_EQ(GetPrivateProfileInt("Options", "softmainwindowwidth", 0, ini), 600);
  EXPECT_EQ(GetPrivateProfileInt("Options", "softmainwindowstate", 0, ini), 3);
  EXPECT_FALSE(QFile::exists(bin + "/softinit.ini"));
}

}  // namespace
}  // namespace snapvane
