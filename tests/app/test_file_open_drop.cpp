// SPDX-License-Identifier: GPL-3.0-or-later
// Files named on the command line (or handed over by a second start) and
// files or pictures dropped on the window open as pages.
#include <QBuffer>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include "filetesting.h"

namespace snapvane {
namespace {

class OpenAndDrop : public test::FileFixture {
 protected:
  // Writes a picture in the format of the name's extension.
  QString Write(const QString& name, const TBitmap& image) {
    const QString path = QDir(dir.path()).filePath(name);
    TBitmap copy = image;
    TImageIO io;
    io.SetAttachedBitmap(&copy);
    io.SaveToFile(path.toStdString());
    EXPECT_FALSE(io.Aborting) << name.toStdString();
    return path;
  }
  // Sends a drag over the window and, when it is accepted, the drop;
  // returns whether the window took it.
  bool Drop(QMimeData* data) {
    const QPoint at(form->width() / 2, form->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &drop);
    return drop.isAccepted();
  }
  QSize PageSize(int index) {
    form->SetActivePage(index);
    const TBitmap& b = form->ActivePage()->View->Bitmap();
    return QSize(b.Width(), b.Height());
  }
};

TEST_F(OpenAndDrop, EachFileBecomesAPageAndOneThatCannotBeOpenedIsReported) {
  const QString a = Write("a.png", test::Pattern24(12, 7));
  const QString b = Write("b w.bmp", test::Pattern24(5, 9));
  const QString missing = QDir(dir.path()).filePath("none.gif");
  form->OpenFiles({a, missing, b});
  ASSERT_EQ(form->PageCount(), 2);
  EXPECT_EQ(PageSize(0), QSize(12, 7));
  EXPECT_EQ(PageSize(1), QSize(5, 9));
  EXPECT_TRUE(form->PageCaption(1).contains("b w.bmp")) << form->PageCaption(1).toStdString();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains("none.gif")) << errors[0].toStdString();
  // A damaged file opens what could be read and says why the rest is missing.
  QFile damaged(QDir(dir.path()).filePath("cut.png"));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write(QByteArray::fromStdString(test::ReadFile(a.toStdString())).left(60));
  damaged.close();
  form->OpenFiles({damaged.fileName()});
  EXPECT_EQ(form->PageCount(), 3);
  ASSERT_EQ(errors.size(), 2);
  EXPECT_TRUE(errors[1].contains("cut.png")) << errors[1].toStdString();
}

TEST_F(OpenAndDrop, DroppedFilesAndPictureDataOpenAsPagesAndTextIsRefused) {
  const QString a = Write("a.png", test::Pattern24(12, 7));
  const QString b = Write("b.bmp", test::Pattern24(5, 9));
  auto* files = new QMimeData;
  files->setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl("https://example.org/c.png")});
  EXPECT_TRUE(Drop(files));
  // The files open once the drop is over.
  EXPECT_EQ(form->PageCount(), 0);
  EXPECT_TRUE(test::Until([&] { return form->PageCount() == 2; }));
  EXPECT_EQ(PageSize(1), QSize(5, 9));

  // A picture dragged out of another program: PNG data.
  QImage picture(17, 3, QImage::Format_RGB32);
  picture.fill(QColor(10, 200, 30));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  auto* data = new QMimeData;
  data->setData("image/png", png);
  EXPECT_TRUE(Drop(data));
  ASSERT_EQ(form->PageCount(), 3);
  EXPECT_EQ(PageSize(2), QSize(17, 3));
  EXPECT_EQ(form->ActivePage()->View->Bitmap().Pixel(16, 2), RGB(10, 200, 30));

  auto* text = new QMimeData;
  text->setText("just words");
  EXPECT_FALSE(Drop(text));
  EXPECT_EQ(form->PageCount(), 3);
  EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
  delete files;
  delete data;
  delete text;
}

}  // namespace
}  // namespace snapvane
