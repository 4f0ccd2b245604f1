// SPDX-License-Identifier: GPL-3.0-or-later
// Dragging a page out by its tab to another program (a drop target in a
// process of its own, reached through the X server's drag-and-drop
// protocol; the mouse moved by xdotool): what arrives is the page's output
// picture, as PNG, as BMP and as a PNG file in a private folder, never the
// pixels under a redaction.
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "annotate/render.h"
#include "app/annotationeditor.h"
#include "app/dragout.h"
#include "app/imageview.h"
#include "edittesting.h"

namespace snapvane {
namespace {

using test::Pattern;

class DragOutTest : public test::EditFixture {};

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(DragOutTest, ATabDraggedToAnotherProgramGivesItTheOutputPictureInEveryForm) {
  TPage* page = AddPage(Pattern(120, 90));
  form->setGeometry(40, 40, 700, 500);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  TImageView* view = page->View;
  const TBitmap picture = view->Bitmap();
  // A black box over part of the picture and an arrow beside it.
  const QRect hidden(10, 10, 50, 40);
  view->Annotator().Edit("objects", [&](TAnnotationLayer& layer) {
    TAnnotation box;
    box.Kind = TAnnotKind::RedactBox;
    box.Style.Color = Qt::black;
    box.P1 = hidden.topLeft();
    box.P2 = QPointF(hidden.right() + 1, hidden.bottom() + 1);
    layer.Add(box);
    TAnnotation arrow;
    arrow.Kind = TAnnotKind::Arrow;
    arrow.P1 = {70, 80};
    arrow.P2 = {110, 20};
    layer.Add(arrow);
  });
  const TBitmap output = view->OutputImage();

  QTemporaryDir received;
  QProcess target;
  target.start(SNAPVANE_BINARY_DIR "/tests/snapvane_drop_target",
               {received.path(), "850", "500", "300", "260"});
  ASSERT_TRUE(target.waitForStarted());
  QByteArray said;
  for (int i = 0; i < 500 && !said.contains('\n'); ++i) {
    QTest::qWait(10);
    said += target.readAllStandardOutput();
  }
  const QStringList ready = QString::fromLatin1(said).trimmed().split(' ');
  ASSERT_EQ(ready.size(), 5) << said.toStdString();
  const QPoint drop(ready[1].toInt() + ready[3].toInt() / 2, ready[2].toInt() + ready[4].toInt() / 2);

  QTabWidget* pages = form->findChild<QTabWidget*>("PageControl1");
  QTabBar* tabs = pages->tabBar();
  const int index = pages->indexOf(page);
  ASSERT_GE(index, 0);
  const QPoint tab = tabs->mapToGlobal(tabs->tabRect(index).center());
  // Press on the tab, move past the start distance, cross the screen to the
  // other program's window with pauses (the protocol's position messages
  // and answers), let go there.
  QProcess mouse;
  QStringList steps = {
      "mousemove", QString::number(tab.x()), QString::number(tab.y()), "sleep", "0.2", "mousedown", "1"};
  for (int i = 1; i <= 8; ++i) {
    const QPoint at = tab + (drop - tab) * i / 8;
    steps << "mousemove" << QString::number(at.x()) << QString::number(at.y()) << "sleep"
          << "0.1";
  }
  // A few more motions over the target, so its answer to the position
  // has arrived before the button goes up even on a slow machine.
  for (int dx = 3; dx <= 12; dx += 3)
    steps << "mousemove" << QString::number(drop.x() + dx) << QString::number(drop.y()) << "sleep"
          << "0.25";
  steps << "mouseup"
        << "1";
  mouse.start("xdotool", steps);
  ASSERT_TRUE(mouse.waitForStarted());
  said.clear();
  for (int i = 0; i < 1500 && !said.contains("dropped"); ++i) {
    QTest::qWait(10);
    said += target.readAllStandardOutput();
  }
  mouse.waitForFinished(5000);
  target.kill();
  target.waitForFinished(5000);
  ASSERT_TRUE(said.contains("dropped")) << said.toStdString();

  // Every picture form is the output picture.
  const QByteArray png = ReadAll(QDir(received.path()).filePath("image_png"));
  const QByteArray bmp = ReadAll(QDir(received.path()).filePath("image_bmp"));
  TBitmap fromPng, fromBmp;
  ASSERT_TRUE(ImageFromPngData(png, fromPng));
  ASSERT_TRUE(ImageFromBmpData(bmp, fromBmp));
  EXPECT_TRUE(fromPng == output);
  EXPECT_TRUE(fromBmp == output);
  EXPECT_FALSE(fromPng == picture);
  // The redacted area arrived black only: none of the picture's pixels there.
  for (int y = hidden.top(); y <= hidden.bottom(); ++y)
    for (int x = hidden.left(); x <= hidden.right(); ++x) {
      ASSERT_EQ(fromPng.Pixel(x, y), 0u) << x << "," << y;
      ASSERT_EQ(fromBmp.Pixel(x, y), 0u) << x << "," << y;
    }
  // The file named by the URI: the same PNG, in a folder of the owner's only.
  const QList<QByteArray> uris = ReadAll(QDir(received.path()).filePath("text_uri-list")).split('\n');
  ASSERT_FALSE(uris.isEmpty());
  const QString file = QUrl::fromEncoded(uris.front().trimmed()).toLocalFile();
  EXPECT_EQ(QFileInfo(file).fileName(), DragFileName(tabs->tabText(index)));
  EXPECT_EQ(ReadAll(file), png);
  const QString folder = form->findChild<TTabDragOut*>()->Folder();
  ASSERT_FALSE(folder.isEmpty());
  EXPECT_TRUE(file.startsWith(folder + "/"));
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(QFile::encodeName(file).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
  // The dropped page stays as it was, and the window took no page of it.
  EXPECT_EQ(form->PageCount(), 1);
  EXPECT_EQ(view->Annotator().Layer().Objects().size(), 2u);
  // The folder goes with the window.
  form.reset();
  EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(DragFileName, IsAPlainNameWhateverTheCaption) {
  const struct {
    const char* caption;
    const char* name;
  } cases[] = {
      {"Image1", "Image1.png"},  {"shot.jpg", "shot.png"}, {"../../etc/passwd", "passwd.png"},
      {".hidden", "hidden.png"}, {"", "Snapvane.png"},     {"a\tb\x01", "ab.png"},
      {"..", "Snapvane.png"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DragFileName(QString::fromLatin1(c.caption)), QString(c.name)) << c.caption;
}

}  // namespace
}  // namespace snapvane
