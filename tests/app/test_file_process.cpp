// SPDX-License-Identifier: GPL-3.0-or-later
// The file commands in the real program, driven with xdotool as a new user
// would: capture the desktop, Save (BMP page, OK), Save As a PNG with 256
// colours, open the result, look at its properties, leave. With
// SNAPVANE_SCREENSHOT_DIR set the dialogs are saved there as pictures
// (docs/save-*.png are made this way, see make_file_screenshots.sh).
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "filetesting.h"
#include "testutil.h"

namespace snapvane {
namespace {

using test::RunTool;
using test::Until;
using test::Xdotool;

class FileProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X display";
    capture = QDir(dir.path()).filePath("caps/");
    path = QDir(dir.path()).filePath("softinit.ini").toStdString();
    test::WriteFile(path,
                    "[Options]\nsoftmainwindowstate=3\nsoftmainwindowleft=60\nsoftmainwindowtop=40\n"
                    "softmainwindowwidth=800\nsoftmainwindowheight=560\nminimize=0\n"
                    "delaybeforecapturing=0\ndefaultsaveingpath=" +
                        capture.toStdString() + "\n");
  }
  void TearDown() override {
    if (p) test::StopProgram(*p);
  }

  void Start() {
    p = std::make_unique<QProcess>();
    test::StartProgram(*p, path);
    ASSERT_TRUE(p->waitForStarted(5000));
    main = WaitWindow("Snapvane");
    ASSERT_FALSE(main.isEmpty());
    Xdotool({"windowactivate", "--sync", main});
    QTest::qWait(300);
  }

  // A visible window of the program with exactly this title.
  QString FindWindow(const QString& title) {
    return test::ProgramWindows(*p, "^" + QRegularExpression::escape(title) + "$").value(0);
  }
  QString WaitWindow(const QString& title) {
    QString id;
    Until([&] { return !(id = FindWindow(title)).isEmpty(); });
    return id;
  }

  void Key(const QString& k) {
    Xdotool({"key", "--clearmodifiers", k});
    QTest::qWait(150);
  }
  void Type(const QString& text) {
    Xdotool({"type", "--delay", "5", text});
    QTest::qWait(150);
  }
  // Saves a window as docs/<name>.png when asked to.
  void Shot(const QString& window, const QString& name) {
    const QString folder = qEnvironmentVariable("SNAPVANE_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QTest::qWait(400);  // the preview is made a moment after the dialog shows
    // -screen: taken from the root window, so popups over the dialog show too.
    RunTool("import", {"-screen", "-window", window, QDir(folder).filePath(name + ".png")});
  }

  QTemporaryDir dir;
  QString capture;
  std::string path;
  std::unique_ptr<QProcess> p;
  QString main;
};

TEST_F(FileProcess, NewUserCapturesSavesSavesAsOpensAndLooksAtProperties) {
  Start();
  Key("F5");  // desktop capture: page Image0
  Key("ctrl+s");
  QString dialog = WaitWindow("Parameters preview");
  ASSERT_FALSE(dialog.isEmpty()) << "Save did not show the save-parameter dialog";
  Shot(dialog, "save-run-1-bmp-page");
  Xdotool({"windowactivate", "--sync", dialog});
  Key("Return");  // OK
  const QString first = capture + "Image 0.bmp";
  ASSERT_TRUE(Until([&] { return QFileInfo(first).isFile() && FindWindow("Parameters preview").isEmpty(); }));
  EXPECT_EQ(RunTool("/usr/bin/identify", {"-format", "%z %r", first}), "8 DirectClass sRGB");

  // Save As a PNG; its page of the dialog with "256" picked by one key.
  Xdotool({"windowactivate", "--sync", main});
  Key("alt+f");
  Key("a");
  const QString fileDialog = WaitWindow("Save As");
  ASSERT_FALSE(fileDialog.isEmpty()) << "Save As did not show the save dialog";
  Shot(fileDialog, "save-run-2-save-as-dialog");
  const QString png = QDir(dir.path()).filePath("shot.png");
  Type(png);
  Key("Return");
  dialog = WaitWindow("Parameters preview");
  ASSERT_FALSE(dialog.isEmpty());
  Xdotool({"windowactivate", "--sync", dialog});
  Key("2");  // the colour list: "256"
  Shot(dialog, "save-run-3-png-256");
  Key("Return");
  ASSERT_TRUE(Until([&] { return QFileInfo(png).isFile(); }));
  EXPECT_EQ(RunTool("/usr/bin/identify", {"-format", "%z %r", png}), "8 PseudoClass sRGB");

  // Open the result: a second page; then its properties.
  Xdotool({"windowactivate", "--sync", main});
  Key("ctrl+o");
  const QString openDialog = WaitWindow("Open");
  ASSERT_FALSE(openDialog.isEmpty()) << "Open did not show the open dialog";
  Type(png);
  QTest::qWait(300);
  Shot(openDialog, "open-run-4-open-dialog");
  Key("Return");
  ASSERT_TRUE(Until([&] { return FindWindow("Open").isEmpty(); }));
  // On a loaded machine the menu may open after the keys meant for it have
  // gone: then the keys again, from a closed menu.
  QString props;
  for (int attempt = 0; attempt < 3 && props.isEmpty(); ++attempt) {
    Xdotool({"windowactivate", "--sync", main});
    if (attempt > 0) {
      Key("Escape");
      Key("Escape");
    }
    Key("alt+f");
    QTest::qWait(300);
    Key("p");  // "&Properties..." comes before "&Print"
    Key("Return");
    props = WaitWindow("Properties");
  }
  ASSERT_FALSE(props.isEmpty()) << "Properties did not show its dialog";
  Shot(props, "open-run-5-properties");
  Xdotool({"windowactivate", "--sync", props});
  Key("Escape");
  ASSERT_TRUE(Until([&] { return FindWindow("Properties").isEmpty(); }));

  // Both pages are saved: the program closes without a question.
  Xdotool({"windowactivate", "--sync", main});
  Key("alt+f");
  Key("x");
  ASSERT_TRUE(Until([&] { return p->state() == QProcess::NotRunning; }, 10000)) << "program did not close";
  EXPECT_EQ(p->exitCode(), 0);
  EXPECT_EQ(QDir(capture).entryList(QDir::Files), QStringList{"Image 0.bmp"});
}

// Windows metafiles open through File > Open as pages like any picture:
// Pillow's red-circle WMF, then an EMF sun (yellow on blue) of libemf2svg's
// tests. The page shows the drawing: the window's own pixels are checked.
TEST_F(FileProcess, OpenMetafilesGivesPages) {
  Start();
  const QString data = QStringLiteral(SNAPVANE_TESTDATA_DIR) + "/metafile/";
  // Pixels of the main window (as the screen shows it) near a colour.
  auto count = [&](QRgb colour) {
    const QString shot = QDir(dir.path()).filePath("window.png");
    RunTool("import", {"-window", main, shot});
    const QImage img(shot);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QRgb c = img.pixel(x, y);
        n += std::abs(qRed(c) - qRed(colour)) < 40 && std::abs(qGreen(c) - qGreen(colour)) < 40 &&
             std::abs(qBlue(c) - qBlue(colour)) < 40;
      }
    return n;
  };
  const QRgb red = qRgb(255, 0, 0), yellow = qRgb(255, 255, 0);
  ASSERT_LT(count(red), 50);
  const struct {
    QString file;
    QRgb colour;
    int pixels;  // at least this many more of them after the open
  } kFiles[] = {{data + "pillow/drawing.wmf", red, 3000}, {data + "emf/test-012.emf", yellow, 250}};
  for (const auto& f : kFiles) {
    const int before = count(f.colour);
    Xdotool({"windowactivate", "--sync", main});
    Key("ctrl+o");
    const QString openDialog = WaitWindow("Open");
    ASSERT_FALSE(openDialog.isEmpty()) << "Open did not show the open dialog";
    Type(f.file);
    Key("Return");
    // Drawing a metafile (preview, then the page) is slow in the sanitizer build.
    ASSERT_TRUE(Until([&] { return FindWindow("Open").isEmpty(); }, 30000));
    // The drawing is on the new page, its colour in view once the page has
    // been painted (which takes a while on a busy machine).
    int now = 0;
    EXPECT_TRUE(Until([&] { return (now = count(f.colour)) > before + f.pixels; }, 30000))
        << f.file.toStdString() << ": " << now << " pixels of its colour, " << before << " before";
  }
  Shot(main, "open-metafiles");
  Xdotool({"windowactivate", "--sync", main});
  Key("alt+f");
  Key("x");
  ASSERT_TRUE(Until([&] { return p->state() == QProcess::NotRunning; }, 10000)) << "program did not close";
}

}  // namespace
}  // namespace snapvane
