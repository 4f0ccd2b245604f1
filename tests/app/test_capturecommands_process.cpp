// SPDX-License-Identifier: GPL-3.0-or-later
// The capture commands in the real program, driven with xdotool as a user
// would: F5 with Copy To Clipboard leaves the screen (cursor included) on
// the clipboard for other programs; F7 with a click and no drag leaves a
// page whose close asks about saving.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "app/clipboardbridge.h"
#include "platform/qt/appdesktop.h"
#include "testutil.h"

namespace snapvane {
namespace {

using test::RunTool;
using test::Xdotool;

// True when a clipboard manager owns the CLIPBOARD_MANAGER selection.
bool ClipboardManagerRuns() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* conn = x11 ? x11->connection() : nullptr;
  if (!conn) return false;
  const char name[] = "CLIPBOARD_MANAGER";
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, sizeof name - 1, name), nullptr), &std::free);
  if (!atom) return false;
  std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
      xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, atom->atom), nullptr), &std::free);
  return owner && owner->owner != XCB_NONE;
}

class CaptureProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X display";
    path = QDir(dir.path()).filePath("softinit.ini").toStdString();
    test::WriteFile(path,
                    "[Options]\nsoftmainwindowstate=3\nsoftmainwindowleft=200\nsoftmainwindowtop=150\n"
                    "softmainwindowwidth=700\nsoftmainwindowheight=500\nminimize=0\n"
                    "delaybeforecapturing=0\nautomatic=1\nincludemouseimage=1\n");
  }
  void TearDown() override {
    if (p) test::StopProgram(*p);
    Xdotool({"mouseup", "1"});
  }

  void Start() {
    p = std::make_unique<QProcess>();
    test::StartProgram(*p, path);
    ASSERT_TRUE(p->waitForStarted(5000));
    window = WaitWindows(1).value(0);
    ASSERT_FALSE(window.isEmpty());
    Xdotool({"windowactivate", "--sync", window});
    QTest::qWait(300);
  }

  // The program's visible windows, once there are want of them.
  QStringList WaitWindows(int want, int timeoutMs = 8000) {
    QElapsedTimer t;
    t.start();
    QStringList ids;
    do {
      ids = test::ProgramWindows(*p);
      if (ids.size() == want) break;
      QTest::qWait(50);
    } while (t.elapsed() < timeoutMs);
    return ids;
  }

  // A window of the program named name, or empty after the timeout.
  QString WaitWindowNamed(const QString& name, int timeoutMs = 8000) {
    QElapsedTimer t;
    t.start();
    do {
      const QStringList ids = test::ProgramWindows(*p, name);
      for (const QString& id : ids)
        if (Xdotool({"getwindowname", id}) == name) return id;
      QTest::qWait(50);
    } while (t.elapsed() < timeoutMs);
    return {};
  }

  void Key(const QString& key) { Xdotool({"key", "--clearmodifiers", key}); }

  // Every visible window of the program, titled or not.
  QStringList Visible() {
    return Xdotool(
               {"search", "--all", "--onlyvisible", "--pid", QString::number(p->processId()), "--class", "."})
        .split('\n', Qt::SkipEmptyParts);
  }
  // Waits until the main window is (not) on screen; with another window
  // of the program up, when asked.
  bool WaitMain(bool shown, bool otherUp = false, int timeoutMs = 8000) {
    QElapsedTimer t;
    t.start();
    do {
      const QStringList v = Visible();
      if (v.contains(window) == shown && (!otherUp || v.size() > (shown ? 1 : 0))) return true;
      QTest::qWait(20);
    } while (t.elapsed() < timeoutMs);
    return false;
  }

  QTemporaryDir dir;
  std::string path;
  std::unique_ptr<QProcess> p;
  QString window;
};

TEST_F(CaptureProcess, F5WithCopyToClipboardPutsTheScreenAndTheCursorOnTheClipboard) {
  Start();
  QGuiApplication::clipboard()->clear();
  Xdotool({"mousemove", "60", "900"});  // over the desktop, away from the window
  QTest::qWait(100);
  Key("F5");
  // Another program (this test) finds a PNG on the clipboard.
  QByteArray png;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 8000) {
    const QMimeData* d = QGuiApplication::clipboard()->mimeData();
    if (d && d->hasFormat("image/png")) {
      png = d->data("image/png");
      if (!png.isEmpty()) break;
    }
    QTest::qWait(50);
  }
  TBitmap clip;
  ASSERT_TRUE(ImageFromPngData(png, clip));
  // The same screen grabbed now, without a cursor: the two differ only
  // where the cursor was drawn (and inside the program's window, which now
  // shows the new page).
  std::unique_ptr<TDesktop> desktop = CreateAppDesktop();
  ASSERT_TRUE(desktop);
  const TDesktopRect all = desktop->DesktopRect();
  ASSERT_EQ(clip.Width(), all.Width());
  ASSERT_EQ(clip.Height(), all.Height());
  TBitmap now;
  ASSERT_TRUE(desktop->GrabRect(all, now));
  TCursorImage cursor;
  ASSERT_TRUE(desktop->CursorImage(cursor));
  const QRect drawn(cursor.x - cursor.xhot, cursor.y - cursor.yhot, cursor.width, cursor.height);
  const QRect program(150, 100, 800, 600);  // the window with its frame and some room
  int inside = 0, outside = 0;
  for (int y = 0; y < clip.Height(); ++y)
    for (int x = 0; x < clip.Width(); ++x)
      if (!program.contains(x, y) && clip.Pixel(x, y) != now.Pixel(x, y))
        (drawn.contains(x, y) ? inside : outside)++;
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
}

TEST_F(CaptureProcess, F7ClickWithoutDragLeavesAPageWhoseCloseAsksAboutSaving) {
  Start();
  Key("F7");
  // The region window covers the screen (the main window stays: Minimize
  // is off); a click without a drag ends it.
  ASSERT_TRUE(WaitMain(true, true));
  QTest::qWait(150);
  Xdotool({"mousemove", "640", "900", "click", "1"});
  ASSERT_EQ(WaitWindows(1).size(), 1);
  QTest::qWait(300);
  Xdotool({"windowactivate", "--sync", window});
  QTest::qWait(200);
  Key("alt+f");
  QTest::qWait(300);
  Key("c");  // File > Close
  const QString box = WaitWindowNamed("Confirm");
  ASSERT_FALSE(box.isEmpty()) << "no question about the unsaved page";
  Xdotool({"windowactivate", "--sync", box});
  Key("n");  // No: the page goes
  ASSERT_EQ(WaitWindows(1).size(), 1);
  // Closing the program asks nothing more about pages (the clipboard
  // question may come: the capture's picture is not on it, a click copies
  // nothing).
  Xdotool({"windowactivate", "--sync", window});
  QTest::qWait(200);
  Key("alt+f");
  QTest::qWait(300);
  Key("x");
  if (!p->waitForFinished(3000)) {
    const QString question = WaitWindowNamed("Confirm", 3000);
    if (!question.isEmpty()) {
      Xdotool({"windowactivate", "--sync", question});
      Key("n");
    }
  }
  if (p->state() != QProcess::NotRunning) {
    ASSERT_TRUE(p->waitForFinished(8000));
  }
  EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p->exitCode(), 0);
}

// A new user's first session: a capture of each kind from the menu, the
// picture buttons and the keys, a selection cropped, undone, and the crop
// copied to another program. SNAPVANE_SCREENSHOT_DIR, when set, receives
// screenshots of the steps (tests/app/make_edit_screenshots.sh).
TEST_F(CaptureProcess, EndToEndCapturesCropUndoAndCopyToAnotherProgram) {
  // The window's place and a short delay are preset; every other option is
  // the first start's (Minimize on: the window leaves for each capture).
  test::WriteFile(path,
                  "[Options]\nsoftmainwindowstate=3\nsoftmainwindowleft=340\nsoftmainwindowtop=300\n"
                  "softmainwindowwidth=900\nsoftmainwindowheight=640\ndelaybeforecapturing=150\n");
  // Another program on the screen, to capture and to pick.
  QProcess other;
  other.start("/usr/bin/display",
              {"-geometry", "+0+0", "-title", "Other", "-size", "640x480", "radial-gradient:gold-navy"});
  ASSERT_TRUE(other.waitForStarted(5000));
  struct TStop {
    QProcess& p;
    ~TStop() {
      p.kill();
      p.waitForFinished(3000);
    }
  } stopOther{other};
  QElapsedTimer wait;
  wait.start();
  while (Xdotool({"search", "--onlyvisible", "--name", "^Other"}).isEmpty() && wait.elapsed() < 8000)
    QTest::qWait(50);

  Start();
  const QString shots = qEnvironmentVariable("SNAPVANE_SCREENSHOT_DIR");
  auto shot = [&](const QString& name) {
    if (!shots.isEmpty()) RunTool("import", {"-window", "root", QDir(shots).filePath(name)});
  };
  const QString info = RunTool("xwininfo", {"-id", window});
  auto num = [&](const char* label) {
    const QRegularExpression re(QString(label) + R"(:\s+(-?\d+))");
    return re.match(info).captured(1).toInt();
  };
  const QPoint client(num("Absolute upper-left X"), num("Absolute upper-left Y"));
  auto click = [&](QPoint at) {
    Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
  };
  auto drag = [&](QPoint from, QPoint to) {
    Xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
    for (int i = 1; i <= 4; ++i) {
      const QPoint at = from + (to - from) * i / 4;
      Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
    }
  };
  auto menu = [&](const QString& key, int downs) {
    Xdotool({"windowactivate", "--sync", window});
    Key(key);
    QTest::qWait(150);
    for (int i = 0; i < downs; ++i) Key("Down");
    Key("Return");
  };
  // A capture: the window leaves, the grab runs, the window is back.
  auto captured = [&] {
    EXPECT_TRUE(WaitMain(true));
    QTest::qWait(150);  // the new page painted
  };

  // 1. Capture > Desktop, the menu's first line.
  menu("alt+c", 0);
  ASSERT_TRUE(WaitMain(false));
  captured();
  shot("edit-1-desktop.png");

  // 2. The picture button "Capture active window" (the fourth).
  click(client + QPoint(179 + 28, 55));
  ASSERT_TRUE(WaitMain(false));
  captured();

  // 3. F7, a rectangle dragged over the frozen screen.
  Xdotool({"windowactivate", "--sync", window});
  Key("F7");
  ASSERT_TRUE(WaitMain(false, true));
  QTest::qWait(150);
  drag({40, 60}, {300, 240});
  QTest::qWait(150);
  shot("edit-2-region.png");
  Xdotool({"mouseup", "1"});
  captured();

  // 4. Capture > Window Object, the other program's window picked.
  menu("alt+c", 4);
  ASSERT_TRUE(WaitMain(false, true));
  QTest::qWait(150);
  click({150, 150});
  captured();
  shot("edit-3-four-pages.png");

  // 5. The desktop page (first tab): a selection, Edit > Crop, Copy.
  click(client + QPoint(44, 127));
  QTest::qWait(150);
  drag(client + QPoint(300, 300), client + QPoint(600, 480));
  Xdotool({"mouseup", "1"});
  QTest::qWait(150);
  shot("edit-4-selection.png");
  menu("alt+e", 3);  // Cut, Copy, Paste, Crop
  QTest::qWait(200);
  shot("edit-5-cropped.png");
  Key("ctrl+c");

  // 6. Another program takes the crop from the clipboard.
  auto paste = [&](TBitmap& into) {
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
    EXPECT_TRUE(xclip.waitForFinished(8000));
    const QByteArray png = xclip.readAllStandardOutput();
    EXPECT_TRUE(ImageFromPngData(png, into));
    return png;
  };
  TBitmap pasted;
  const QByteArray png = paste(pasted);
  EXPECT_NEAR(pasted.Width(), 300, 2);
  EXPECT_NEAR(pasted.Height(), 180, 2);
  if (!shots.isEmpty()) {
    QFile f(QDir(shots).filePath("edit-6-pasted-by-xclip.png"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(png);
  }

  // 7. Edit > Undo brings the whole desktop back; Copy now takes it all.
  menu("alt+e", 4);
  QTest::qWait(200);
  shot("edit-7-undone.png");
  Key("ctrl+c");
  paste(pasted);
  std::unique_ptr<TDesktop> desktop = CreateAppDesktop();
  EXPECT_EQ(pasted.Width(), desktop->DesktopRect().Width());
  EXPECT_EQ(pasted.Height(), desktop->DesktopRect().Height());

  // 8. File > Exit: No to each of the four pages and to the clipboard.
  Xdotool({"windowactivate", "--sync", window});
  Key("alt+f");
  QTest::qWait(150);
  Key("x");
  QElapsedTimer closing;
  closing.start();
  int answered = 0;
  while (p->state() != QProcess::NotRunning && closing.elapsed() < 10000) {
    const QString box = WaitWindowNamed("Confirm", 100);
    if (!box.isEmpty()) {
      Xdotool({"windowactivate", "--sync", box});
      Key("n");
      ++answered;
      // The next question (or the end) comes once this box is gone.
      QElapsedTimer gone;
      gone.start();
      while (p->state() != QProcess::NotRunning && Visible().contains(box) && gone.elapsed() < 2000)
        p->waitForFinished(20);
    }
  }
  EXPECT_GE(answered, 4);  // one question per captured page
  if (p->state() != QProcess::NotRunning) {
    ASSERT_TRUE(p->waitForFinished(8000));
  }
  EXPECT_EQ(p->exitCode(), 0);
}

// What another program reads from the clipboard under one type.
QByteArray ReadClipboard(const QString& type) {
  QProcess xclip;
  xclip.start("xclip", {"-selection", "clipboard", "-t", type, "-o"});
  if (!xclip.waitForFinished(8000)) {
    xclip.kill();
    xclip.waitForFinished(3000);
    return {};
  }
  return xclip.readAllStandardOutput();
}

TEST_F(CaptureProcess, ACopiedPictureOutlivesTheProgramAndQuittingDoesNotWaitForAClipboardManager) {
  // Without a clipboard manager, then with one running (xfce4-clipman): the
  // picture survives the program's end, and the end comes without the
  // manager hand-over's wait of seconds.
  for (const bool manager : {false, true}) {
    SCOPED_TRACE(manager ? "with a clipboard manager" : "without a clipboard manager");
    QProcess clipman;
    if (manager) {
      clipman.start("xfce4-clipman", {});
      ASSERT_TRUE(clipman.waitForStarted(5000)) << "xfce4-clipman is installed by scripts/setup-deps.sh";
      ASSERT_TRUE(test::Until(ClipboardManagerRuns, 8000))
          << "xfce4-clipman did not take the CLIPBOARD_MANAGER selection";
    }
    struct TStop {
      QProcess& p;
      ~TStop() {
        p.kill();
        p.waitForFinished(3000);
      }
    } stopClipman{clipman};
    Start();
    QGuiApplication::clipboard()->clear();
    Xdotool({"mousemove", "60", "900"});
    QTest::qWait(100);
    Key("F5");
    QByteArray png;
    ASSERT_TRUE(test::Until([&] {
      const QMimeData* d = QGuiApplication::clipboard()->mimeData();
      if (d && d->hasFormat("image/png")) png = d->data("image/png");
      return !png.isEmpty();
    }));
    TBitmap copied;
    ASSERT_TRUE(ImageFromPngData(png, copied));

    // Quit through the File menu, answering No to every question (the
    // unsaved page, removing the picture from the clipboard).
    Xdotool({"windowactivate", "--sync", window});
    QTest::qWait(200);
    Key("alt+f");
    QTest::qWait(300);
    Key("x");
    QElapsedTimer sinceAnswer;
    sinceAnswer.start();
    QStringList answered;
    for (int i = 0; i < 20 && !p->waitForFinished(200); ++i) {
      QString question;
      for (const QString& id : test::ProgramWindows(*p, "^Confirm$"))
        if (!answered.contains(id)) question = id;
      if (question.isEmpty()) continue;
      answered << question;
      Xdotool({"windowactivate", "--sync", question});
      Key("n");
      sinceAnswer.restart();
    }
    ASSERT_TRUE(p->state() == QProcess::NotRunning || p->waitForFinished(8000));
    EXPECT_EQ(p->exitCode(), 0);
    // Seconds would mean Qt waited for the manager to save the clipboard.
    EXPECT_LT(sinceAnswer.elapsed(), 3000);

    // The picture is still there for another program.
    TBitmap after;
    ASSERT_TRUE(ImageFromPngData(ReadClipboard("image/png"), after));
    EXPECT_TRUE(after == copied);
    ASSERT_TRUE(ImageFromBmpData(ReadClipboard("image/bmp"), after));
    EXPECT_TRUE(after == copied);
    if (!manager) {
      EXPECT_EQ(test::ClipboardHolders(), 1);
    }
    // Another program takes the clipboard: no holder stays behind.
    QProcess xclip;
    xclip.start("xclip", {"-quiet", "-selection", "clipboard", "-i"});
    ASSERT_TRUE(xclip.waitForStarted(3000));
    xclip.write("taken");
    xclip.closeWriteChannel();
    EXPECT_TRUE(test::Until([&] { return test::ClipboardHolders() == 0; }, 5000));
    xclip.kill();
    xclip.waitForFinished(3000);
  }
}

}  // namespace
}  // namespace snapvane
