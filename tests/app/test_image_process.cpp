// SPDX-License-Identifier: GPL-3.0-or-later
// The Image and Colors commands in the real program, driven with xdotool
// through menus and dialogs by keys only: capture the desktop, Resize Image
// to half with Lanczos3, Rotate 30 degrees antialiased, GrayScale, 16 Color,
// Black & White (Ordered), Undo, then Save As PNG; ImageMagick reads the
// files back. With SNAPVANE_SCREENSHOT_DIR set, the dialogs and the two
// menus are saved there as pictures (docs/image-*.png, see
// make_image_screenshots.sh).
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/frmresres.h"
#include "imagetesting.h"
#include "testutil.h"

namespace snapvane {
namespace {

using test::RunTool;
using test::Until;
using test::Xdotool;

class ImageProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X display";
    path = QDir(dir.path()).filePath("softinit.ini").toStdString();
    test::WriteFile(path,
                    "[Options]\nsoftmainwindowstate=3\nsoftmainwindowleft=40\nsoftmainwindowtop=30\n"
                    "softmainwindowwidth=900\nsoftmainwindowheight=640\nminimize=0\n"
                    "delaybeforecapturing=0\ndefaultsaveingpath=" +
                        QDir(dir.path()).filePath("caps/").toStdString() + "\n");
  }
  void TearDown() override {
    if (p) test::StopProgram(*p);
  }

  QString FindWindow(const QString& title) {
    return test::ProgramWindows(*p, "^" + QRegularExpression::escape(title) + "$").value(0);
  }
  QString WaitWindow(const QString& title) {
    QString id;
    Until([&] { return !(id = FindWindow(title)).isEmpty(); });
    return id;
  }
  bool WaitGone(const QString& title) {
    return Until([&] { return FindWindow(title).isEmpty(); }, 20000);
  }
  void Keys(const QStringList& keys) {
    for (const QString& k : keys) {
      Xdotool({"key", "--clearmodifiers", k});
      QTest::qWait(120);
    }
  }
  void Type(const QString& text) {
    Xdotool({"type", "--delay", "5", text});
    QTest::qWait(150);
  }
  void Activate(const QString& window) {
    Xdotool({"windowactivate", "--sync", window});
    QTest::qWait(100);
  }
  // Saves the screen area of a window as <name>.png when asked to.
  void Shot(const QString& window, const QString& name) {
    const QString folder = qEnvironmentVariable("SNAPVANE_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QTest::qWait(400);
    RunTool("import", {"-screen", "-window", window, QDir(folder).filePath(name + ".png")});
  }
  // Save As a PNG through the file dialog and the parameters dialog.
  void SaveAs(const QString& file) {
    Activate(main);
    Keys({"alt+f", "a"});
    ASSERT_FALSE(WaitWindow("Save As").isEmpty()) << "no save dialog";
    Type(file);
    Keys({"Return"});
    const QString params = WaitWindow("Parameters preview");
    ASSERT_FALSE(params.isEmpty()) << "no parameters dialog";
    Activate(params);
    Keys({"Return"});
    ASSERT_TRUE(Until([&] { return QFileInfo(file).isFile(); }, 20000)) << file.toStdString();
  }
  // Width, height and number of colours of a file as ImageMagick reads it.
  QString Identify(const QString& file) {
    return RunTool("/usr/bin/identify", {"-format", "%w %h %k", file});
  }

  QTemporaryDir dir;
  std::string path;
  std::unique_ptr<QProcess> p;
  QString main;
};

TEST_F(ImageProcess, CaptureResizeRotateRecolourUndoAndSave) {
  const QStringList screen = Xdotool({"getdisplaygeometry"}).split(' ');
  ASSERT_EQ(screen.size(), 2);
  const int sw = screen[0].toInt(), sh = screen[1].toInt();
  p = std::make_unique<QProcess>();
  test::StartProgram(*p, path);
  ASSERT_TRUE(p->waitForStarted(5000));
  main = WaitWindow("Snapvane");
  ASSERT_FALSE(main.isEmpty());
  Activate(main);
  Keys({"F5"});  // the desktop: page Image0
  QTest::qWait(300);

  // Image > Resize > Image: half the width (the height follows), Lanczos3.
  Keys({"alt+i", "Down", "Right", "i"});
  QString dialog = WaitWindow("Resize");
  ASSERT_FALSE(dialog.isEmpty()) << "Resize Image did not show its dialog";
  Activate(dialog);
  Keys({"ctrl+a"});
  Type(QString::number(sw / 2));
  // Width, Height, Auto preview, Reset, Aspect ratio, Filter; "l" picks Lanczos3.
  Keys({"Tab", "Tab", "Tab", "Tab", "Tab", "l"});
  Shot(dialog, "image-resize-dialog");
  Keys({"Return"});
  ASSERT_TRUE(WaitGone("Resize")) << "the dialog stayed";
  ASSERT_TRUE(WaitGone("Processing ..."));
  const int hw = sw / 2, hh = static_cast<int>(ScaleHalfEven(hw, sh, sw));

  // Image > Rotate... > Rotate...: 30 degrees with Antialiasing.
  Activate(main);
  Keys({"alt+i", "Down", "Down", "Right"});
  Shot(main, "image-menu");
  Keys({"Return"});
  dialog = WaitWindow("Rotate preview");
  ASSERT_FALSE(dialog.isEmpty()) << "Rotate did not show its dialog";
  Activate(dialog);
  Keys({"ctrl+a"});
  Type("30");
  Keys({"Tab", "space"});
  Shot(dialog, "image-rotate-dialog");
  Keys({"Return"});
  ASSERT_TRUE(WaitGone("Rotate preview"));

  // Colors > Color > GrayScale, then 16 Color. The Colors menu is reached
  // from the Annotate menu next to it: Alt+O is also Options' key.
  Activate(main);
  Keys({"alt+a", "Left", "Down", "Right"});
  Shot(main, "colors-menu");
  Keys({"g"});
  QTest::qWait(300);
  Activate(main);
  Keys({"alt+a", "Left", "Down", "Right", "Down", "Return"});
  QTest::qWait(500);
  const QString reduced = QDir(dir.path()).filePath("reduced.png");
  SaveAs(reduced);

  // Colors > Color > Black & White, Ordered.
  Activate(main);
  Keys({"alt+a", "Left", "Down", "Right", "b"});
  dialog = WaitWindow("Convert to Black & White");
  ASSERT_FALSE(dialog.isEmpty()) << "Black & White did not show its dialog";
  Activate(dialog);
  Keys({"Down"});  // from Threshold to Ordered
  Shot(dialog, "image-bw-dialog");
  Keys({"Return"});
  ASSERT_TRUE(WaitGone("Convert to Black & White"));
  const QString bw = QDir(dir.path()).filePath("bw.png");
  SaveAs(bw);

  // Edit > Undo (Cut, Copy, Paste, Crop, Undo) gives back the 16-colour
  // picture, saved once more.
  Activate(main);
  Keys({"alt+e", "Down", "Down", "Down", "Down", "Return"});
  QTest::qWait(300);
  const QString undone = QDir(dir.path()).filePath("undone.png");
  SaveAs(undone);

  // The sizes of a half-size desktop turned by 30 degrees.
  TBitmap half(hw, hh);
  const TBitmap turned = test::Direct(half, [](TImageProc& proc) { proc.RotateImage(30, true); });
  const QString size = QStringLiteral("%1 %2 ").arg(turned.Width()).arg(turned.Height());
  const QString r = Identify(reduced), b = Identify(bw), u = Identify(undone);
  ASSERT_TRUE(r.startsWith(size)) << r.toStdString() << " / " << size.toStdString();
  const int colours = r.section(' ', 2).toInt();
  EXPECT_GE(colours, 2) << r.toStdString();
  EXPECT_LE(colours, 16) << r.toStdString();
  EXPECT_EQ(b, size + "2") << "ordered dither: black and white";
  EXPECT_EQ(u, r) << "undo gave back the 16-colour picture";
  EXPECT_EQ(RunTool("/usr/bin/identify", {"-format", "%#", undone}),
            RunTool("/usr/bin/identify", {"-format", "%#", reduced}))
      << "the same pixels";
  p->kill();
}

}  // namespace
}  // namespace snapvane
