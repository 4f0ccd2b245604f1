// SPDX-License-Identifier: GPL-3.0-or-later
// Redaction in every output of a page holding text: files of each format,
// every type the clipboard offers (read by xclip), the printed page (read
// back by pdftoppm). Under a black box every output is the same whatever
// the text was; pixelate blocks are one colour each; a redacted JPEG keeps
// none of its source's metadata blocks. The layer stays editable after.
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <map>
#include <set>

#include "app/annotationeditor.h"
#include "app/imagedialogs.h"
#include "app/imageview.h"
#include "edittesting.h"
#include "formats/imageio.h"

namespace snapvane {
namespace {

using test::Until;

// A capture of a line of text, as a page shows it.
TBitmap TextPicture(const QString& text) {
  QImage image(240, 80, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  QFont font("DejaVu Sans");
  font.setPixelSize(22);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(QPoint(16, 48), text);
  p.end();
  return test::FromQImage(image);
}

const QRectF kBox(8, 12, 220, 50);  // holds the whole line

class Redaction : public test::EditFixture {
 protected:
  TAnnotationEditor& Editor() { return form->ActiveView()->Annotator(); }

  void Redact(TAnnotKind kind, int strength = 16) {
    TAnnotation a;
    a.Kind = kind;
    a.P1 = kBox.topLeft();
    a.P2 = kBox.bottomRight();
    a.Style.Color = Qt::black;
    a.Style.Strength = strength;
    Editor().Edit("Redact", [&](TAnnotationLayer& layer) { layer.Add(a); });
  }

  void SaveAs(const QString& file) {
    chooseFile = [file](TImageFileDialog& d) {
      d.FileName = file;
      return true;
    };
    runDialog = [](QDialog&) { return true; };  // the save parameters as they are
    form->Trigger("FileSaveAs1");
    ASSERT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
  }
  QString File(const QString& name) const { return QDir(dir.path()).filePath(name); }

  QByteArray Xclip(const QString& type) {
    QProcess p;
    p.start("xclip", {"-selection", "clipboard", "-t", type, "-o"});
    if (!p.waitForStarted(3000)) return {};
    Until([&] { return p.state() == QProcess::NotRunning; }, 8000);
    if (p.state() != QProcess::NotRunning) {
      p.kill();
      p.waitForFinished(3000);
    }
    return p.readAllStandardOutput();
  }
  // Every type the clipboard offers, with its bytes.
  std::map<QString, QByteArray> ClipboardContents() {
    std::map<QString, QByteArray> out;
    const QStringList types = QString::fromUtf8(Xclip("TARGETS")).split('\n', Qt::SkipEmptyParts);
    EXPECT_FALSE(types.isEmpty());
    for (const QString& t : types) {
      if (t == "TARGETS" || t == "MULTIPLE" || t == "TIMESTAMP" || t == "SAVE_TARGETS") continue;
      out[t] = Xclip(t);
      EXPECT_FALSE(out[t].isEmpty()) << t.toStdString();
    }
    return out;
  }
};

TEST_F(Redaction, UnderABlackBoxEveryFileAndClipboardTypeIsTheSameWhateverTheText) {
  const QStringList formats = {"png", "bmp", "tif", "jpg"};
  std::map<QString, QByteArray> files[2];
  std::map<QString, QByteArray> clipboard[2];
  const QString texts[2] = {"SECRET 1234", "PUBLIC 9876"};
  for (int i = 0; i < 2; ++i) {
    AddPage(TextPicture(texts[i]));
    const TBitmap picture = form->ActiveView()->Bitmap();
    Redact(TAnnotKind::RedactBox);
    for (const QString& ext : formats) {
      const QString file = File(QStringLiteral("page%1.%2").arg(i).arg(ext));
      SaveAs(file);
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
      files[i][ext] = f.readAll();
    }
    // The page keeps its picture and its editable box after the saves.
    EXPECT_TRUE(form->ActiveView()->Bitmap() == picture);
    EXPECT_EQ(Editor().Layer().Objects().size(), 1u);
    form->Trigger("EditCopy1");
    clipboard[i] = ClipboardContents();
  }
  EXPECT_NE(TextPicture(texts[0]), TextPicture(texts[1]));
  for (const QString& ext : formats) EXPECT_TRUE(files[0][ext] == files[1][ext]) << ext.toStdString();
  EXPECT_GE(clipboard[0].size(), 2u);  // image/bmp and image/png at least
  for (const auto& [type, bytes] : clipboard[0])
    EXPECT_TRUE(clipboard[1][type] == bytes) << type.toStdString();
  // The saved box is the box colour, pixel for pixel.
  TBitmap back;
  TImageIO io;
  io.SetAttachedBitmap(&back);
  io.LoadFromFile(File("page0.png").toStdString());
  for (int y = 12; y < 62; ++y)
    for (int x = 8; x < 228; ++x) ASSERT_EQ(back.Pixel(x, y), kBlack) << x << "," << y;
}

TEST_F(Redaction, PixelateBlocksAreOneColourInTheFileAndBlurHidesTheText) {
  AddPage(TextPicture("SECRET 1234"));
  Redact(TAnnotKind::Pixelate, 16);
  SaveAs(File("pix.png"));
  TBitmap back;
  TImageIO io;
  io.SetAttachedBitmap(&back);
  io.LoadFromFile(File("pix.png").toStdString());
  for (int by = 12; by < 62; by += 16)
    for (int bx = 8; bx < 228; bx += 16) {
      std::set<TColor> colours;
      for (int y = by; y < std::min(by + 16, 62); ++y)
        for (int x = bx; x < std::min(bx + 16, 228); ++x) colours.insert(back.Pixel(x, y));
      ASSERT_EQ(colours.size(), 1u) << bx << "," << by;
    }
  // A blur of radius 12 leaves no pixel of the text near black.
  Editor().Layer().Clear();
  Redact(TAnnotKind::Blur, 12);
  SaveAs(File("blur.png"));
  io.LoadFromFile(File("blur.png").toStdString());
  int darkest = 255;
  for (int y = 12; y < 62; ++y)
    for (int x = 8; x < 228; ++x) darkest = std::min(darkest, GetGValue(back.Pixel(x, y)));
  EXPECT_GT(darkest, 100);
}

TEST_F(Redaction, ARedactedJpegKeepsNoneOfItsSourcesMetadataBlocks) {
  // A JPEG whose APP1 block carries a marker string standing for a
  // thumbnail of the original.
  const QString source = File("source.jpg");
  ASSERT_TRUE(test::ToQImage(TextPicture("SECRET 1234")).save(source, "JPG", 95));
  QFile f(source);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray data = f.readAll();
  f.close();
  const QByteArray payload = QByteArray("Exif\0\0", 6) + QByteArray("ORIGINAL-PIXELS-").repeated(20);
  QByteArray segment("\xFF\xE1", 2);
  segment.append(static_cast<char>((payload.size() + 2) >> 8))
      .append(static_cast<char>((payload.size() + 2) & 0xFF));
  data.insert(2, segment + payload);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
  f.close();

  chooseFile = [source](TImageFileDialog& d) {
    d.FileName = source;
    return true;
  };
  form->Trigger("FileOpen1");
  ASSERT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
  ASSERT_NE(form->ActiveView(), nullptr);
  // Without a redaction the block goes along (so the check below can see it).
  SaveAs(File("plain.jpg"));
  EXPECT_TRUE(test::ReadFile(File("plain.jpg").toStdString()).find("ORIGINAL-PIXELS") != std::string::npos);
  Redact(TAnnotKind::Pixelate, 16);
  SaveAs(File("redacted.jpg"));
  EXPECT_TRUE(test::ReadFile(File("redacted.jpg").toStdString()).find("ORIGINAL-PIXELS") ==
              std::string::npos);
  // Merged into the picture, the redaction still drops the block.
  ASSERT_TRUE(Editor().Merge());
  SaveAs(File("merged.jpg"));
  EXPECT_TRUE(test::ReadFile(File("merged.jpg").toStdString()).find("ORIGINAL-PIXELS") == std::string::npos);
}

TEST_F(Redaction, ThePrintedPageIsTheSameWhateverTheTextUnderTheBox) {
  QImage printed[2];
  const QString texts[2] = {"SECRET 1234", "PUBLIC 9876"};
  for (int i = 0; i < 2; ++i) {
    const QString pdf = File(QStringLiteral("job%1.pdf").arg(i));
    QPrinter& printer = form->Printing1().Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(600);
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::A4));
    AddPage(TextPicture(texts[i]));
    Redact(TAnnotKind::RedactBox);
    form->Trigger("Print1");
    ASSERT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    const QString base = File(QStringLiteral("page%1").arg(i));
    QProcess p;
    p.start("pdftoppm", {"-r", "300", "-x", "0", "-y", "0", "-W", "240", "-H", "80", "-aa", "no", "-aaVector",
                         "no", "-singlefile", "-png", pdf, base});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0);
    printed[i] = QImage(base + ".png").convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(printed[i].isNull());
  }
  EXPECT_TRUE(printed[0] == printed[1]);
  // 2 device pixels per image pixel at 600 dpi: at 300 dpi one per pixel.
  EXPECT_EQ(printed[0].pixel(100, 30) & 0xFFFFFF, 0u);
}

}  // namespace
}  // namespace snapvane
