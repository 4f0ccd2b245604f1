// SPDX-License-Identifier: GPL-3.0-or-later
// The clipboard bridge: the BMP and PNG forms it offers, what it reads from
// other programs' clipboards (xclip serving image/png and image/bmp), and
// what other programs read from it (xclip reading, ImageMagick decoding).
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>

#include "app/clipboardbridge.h"
#include "edittesting.h"
#include "imaging/dib.h"

namespace snapvane {
namespace {

using test::Area;
using test::FromQImage;
using test::Pattern;
using test::ToQImage;
using test::Until;

QByteArray PngBytes(const TBitmap& image) {
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  ToQImage(image).save(&buf, "PNG");
  return png;
}

TEST(ClipboardBridgeFormats, BmpFileWrapsTheBlockWithAHeaderThatFindsTheRows) {
  struct Case {
    TPixelFormat format;
    std::uint32_t offset;
  };
  for (const Case c : {Case{TPixelFormat::pf24bit, 54}, Case{TPixelFormat::pf1bit, 62}}) {
    TBitmap image = Pattern(13, 7);
    image.SetPixelFormat(c.format);
    const std::vector<std::uint8_t> block = EncodeDIB(image);
    const QByteArray file = BmpFileFromDIB(block);
    ASSERT_EQ(file.size(), 14 + static_cast<qsizetype>(block.size()));
    EXPECT_EQ(file.left(2), "BM");
    auto le32 = [&](int at) {
      return static_cast<std::uint32_t>(
          static_cast<std::uint8_t>(file[at]) | (static_cast<std::uint8_t>(file[at + 1]) << 8) |
          (static_cast<std::uint8_t>(file[at + 2]) << 16) | (static_cast<std::uint8_t>(file[at + 3]) << 24));
    };
    EXPECT_EQ(le32(2), static_cast<std::uint32_t>(file.size()));
    EXPECT_EQ(le32(10), c.offset);
    TBitmap back;
    ASSERT_TRUE(ImageFromBmpData(file, back));
    EXPECT_TRUE(back == image);
    // Qt's own BMP reader, an independent decoder, sees the same picture.
    QImage qt;
    ASSERT_TRUE(qt.loadFromData(file, "BMP"));
    TBitmap as24 = image;
    as24.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_TRUE(FromQImage(qt) == as24);
  }
}

TEST(ClipboardBridgeFormats, BadPictureDataIsRefusedWithoutACrash) {
  const QByteArray file = BmpFileFromDIB(EncodeDIB(Pattern(20, 20)));
  const QByteArray cases[] = {
      QByteArray(),
      QByteArray("BM"),
      file.left(30),                      // header cut short
      file.left(14) + QByteArray(40, 0),  // zero header
      QByteArray("\x89PNG\r\n\x1a\n", 8),
  };
  for (const QByteArray& data : cases) {
    TBitmap out;
    EXPECT_FALSE(ImageFromBmpData(data, out)) << data.size();
    EXPECT_FALSE(ImageFromPngData(data, out)) << data.size();
  }
  // A BMP file whose offset field lies beyond the data still reads: the
  // rows follow the header.
  QByteArray wrongOffset = file;
  wrongOffset[10] = static_cast<char>(0xFF);
  wrongOffset[11] = static_cast<char>(0xFF);
  TBitmap out;
  EXPECT_TRUE(ImageFromBmpData(wrongOffset, out));
  EXPECT_TRUE(out == Pattern(20, 20));
}

class ClipboardBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
  }
  void TearDown() override {
    // Only the xclip processes this test started are ended.
    for (QProcess* p : procs) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(3000);
      }
      delete p;
    }
    QGuiApplication::clipboard()->clear();
  }

  // xclip serving a file on the clipboard under one type. -quiet keeps it
  // in the foreground, so the process we started is the server and ends
  // by its own id.
  QProcess* Serve(const QString& file, const QString& type) {
    auto* p = new QProcess;
    procs.push_back(p);
    p->start("xclip", {"-quiet", "-selection", "clipboard", "-t", type, "-i", file});
    EXPECT_TRUE(p->waitForStarted(3000));
    EXPECT_TRUE(Until([&] {
      const QMimeData* d = QGuiApplication::clipboard()->mimeData();
      return d && d->hasFormat(type) && !qobject_cast<const TPictureMimeData*>(d);
    }));
    return p;
  }

  static void Stop(QProcess* p) {
    p->kill();
    p->waitForFinished(3000);
  }

  // What xclip reads from the clipboard under one type. Our event loop runs
  // meanwhile, as it must to answer xclip's request.
  QByteArray Read(const QString& type) {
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

  // ImageMagick's decode of a file, as raw RGB.
  static bool MagickDecode(const QByteArray& file, int w, int h, TBitmap& out) {
    QProcess p;
    p.start("/usr/bin/convert", {"-", "-depth", "8", "rgb:-"});
    if (!p.waitForStarted(3000)) return false;
    p.write(file);
    p.closeWriteChannel();
    if (!p.waitForFinished(8000)) return false;
    const QByteArray rgb = p.readAllStandardOutput();
    if (rgb.size() != static_cast<qsizetype>(w) * h * 3) return false;
    out = TBitmap(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const auto* q = reinterpret_cast<const std::uint8_t*>(rgb.constData()) + (y * w + x) * 3;
        out.SetPixel(x, y, RGB(q[0], q[1], q[2]));
      }
    return true;
  }

  TClipboardBridge bridge;
  QTemporaryDir dir;
  std::vector<QProcess*> procs;
};

TEST_F(ClipboardBridgeTest, PutOffersBmpAndPngThatDecodeToThePicture) {
  const TBitmap image = Pattern(31, 9);
  bridge.PutDIB(EncodeDIB(image));
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data);
  EXPECT_TRUE(data->hasFormat("image/bmp"));
  EXPECT_TRUE(data->hasFormat("image/png"));
  EXPECT_TRUE(ClipboardHoldsPicture());
  TBitmap fromBmp, fromPng;
  ASSERT_TRUE(ImageFromBmpData(data->data("image/bmp"), fromBmp));
  ASSERT_TRUE(ImageFromPngData(data->data("image/png"), fromPng));
  EXPECT_TRUE(fromBmp == image);
  EXPECT_TRUE(fromPng == image);
  std::vector<std::uint8_t> block;
  ASSERT_TRUE(bridge.GetDIB(block));
  EXPECT_EQ(block, EncodeDIB(image));
}

TEST_F(ClipboardBridgeTest, ReadsPngThenAnyImageAndRefusesText) {
  const TBitmap image = Pattern(17, 11, 3);
  struct Case {
    const char* what;
    std::function<QMimeData*()> make;
    bool picture;
  };
  const Case cases[] = {
      {"text only",
       [] {
         auto* d = new QMimeData;
         d->setText("hello");
         return d;
       },
       false},
      {"png only",
       [&] {
         auto* d = new QMimeData;
         d->setData("image/png", PngBytes(image));
         return d;
       },
       true},
      {"bad bmp, good png",
       [&] {
         auto* d = new QMimeData;
         d->setData("image/bmp", "BMgarbage");
         d->setData("image/png", PngBytes(image));
         return d;
       },
       true},
      {"a Qt image",
       [&] {
         auto* d = new QMimeData;
         d->setImageData(ToQImage(image));
         return d;
       },
       true},
  };
  for (const Case& c : cases) {
    QGuiApplication::clipboard()->setMimeData(c.make());
    EXPECT_EQ(ClipboardHoldsPicture(), c.picture) << c.what;
    std::vector<std::uint8_t> block;
    EXPECT_EQ(bridge.GetDIB(block), c.picture) << c.what;
    if (!c.picture) continue;
    TBitmap got;
    ASSERT_TRUE(DecodeDIB(block, got)) << c.what;
    EXPECT_TRUE(got == image) << c.what;
  }
}

TEST_F(ClipboardBridgeTest, AnotherProgramReadsTheCopiedAreaAsPngAndBmp) {
  if (QProcess::execute("which", {"xclip"}) != 0) GTEST_SKIP() << "needs xclip";
  TFormMain form(TSettingsStore({QDir(dir.path()).filePath("softinit.ini").toStdString(), ""}));
  test::ScriptedBoxes boxes;
  form.SetDialogs(&boxes);
  form.CreateForm();
  const TBitmap image = Pattern(120, 80);
  TPage* page = form.CreatePage();
  page->View->AssignImage(image);
  page->View->show();
  form.RefreshCommands();
  page->View->Selection().AddRectangle(15, 20, 64, 59, 120, 80);
  page->View->SelectionChanged();
  form.Action("EditCopy1")->trigger();
  const TBitmap want = Area(image, 15, 20, 65, 60);

  const QByteArray png = Read("image/png");
  ASSERT_GT(png.size(), 8);
  EXPECT_EQ(png.left(4), "\x89PNG");
  TBitmap magick;
  ASSERT_TRUE(MagickDecode(png, 50, 40, magick));
  EXPECT_TRUE(magick == want);

  const QByteArray bmp = Read("image/bmp");
  ASSERT_TRUE(MagickDecode(bmp, 50, 40, magick));
  EXPECT_TRUE(magick == want);

  // A screen-sized picture goes across in pieces (the selection transfer's
  // incremental mode); it arrives whole.
  const TBitmap big = Pattern(1000, 800, 7);
  page->View->AssignImage(big);
  page->View->RemoveSelection();
  form.Action("EditCopy1")->trigger();
  const QByteArray bigBmp = Read("image/bmp");
  EXPECT_EQ(bigBmp.size(), 14 + 40 + 800 * 3000 + 4);
  ASSERT_TRUE(MagickDecode(bigBmp, 1000, 800, magick));
  EXPECT_TRUE(magick == big);

  // The offered types, as another program lists them.
  const QByteArray targets = Read("TARGETS");
  EXPECT_TRUE(targets.contains("image/png")) << targets.toStdString();
  EXPECT_TRUE(targets.contains("image/bmp")) << targets.toStdString();
}

TEST_F(ClipboardBridgeTest, HolderKeepsOurPictureAfterTheHandOverUntilAnotherProgramTakesTheClipboard) {
  const QString holder = QStringLiteral(SNAPVANE_BINARY_DIR "/src/cli/snapvane-cli");
  ASSERT_TRUE(QFileInfo(holder).isExecutable()) << "snapvane-cli is built with the tests";
  // Nothing of ours on the clipboard: nothing is handed over.
  QGuiApplication::clipboard()->setText("text");
  std::string why;
  EXPECT_FALSE(HandClipboardToHolder(holder, 1000, &why));
  EXPECT_EQ(why, "the clipboard holds no picture of ours");

  // A screen-sized picture: the holder serves both types, the large one
  // in INCR steps, exactly as the bridge made them; and Qt no longer owns
  // the clipboard (so it has nothing to give a clipboard manager at exit).
  const TBitmap image = Pattern(3840, 2160, 5);
  bridge.PutDIB(EncodeDIB(image));
  const auto* own = qobject_cast<const TPictureMimeData*>(QGuiApplication::clipboard()->mimeData());
  ASSERT_TRUE(own);
  const QByteArray wantBmp = own->data(kMimeBmp), wantPng = own->data(kMimePng);
  ASSERT_TRUE(HandClipboardToHolder(holder, 3000, &why)) << why;
  EXPECT_FALSE(QGuiApplication::clipboard()->ownsClipboard());
  EXPECT_EQ(test::ClipboardHolders(), 1);
  const QByteArray targets = Read("TARGETS");
  EXPECT_EQ(targets, "TARGETS\nTIMESTAMP\nimage/bmp\nimage/png\n");
  EXPECT_TRUE(Read("image/bmp") == wantBmp);
  const QByteArray png = Read("image/png");
  EXPECT_TRUE(png == wantPng);
  TBitmap magick;
  ASSERT_TRUE(MagickDecode(png, 3840, 2160, magick));
  EXPECT_TRUE(magick == image);

  // Another program takes the clipboard: the holder ends.
  // (-quiet: xclip serves in the foreground, ended by TearDown.)
  auto* xclip = new QProcess;
  procs.push_back(xclip);
  xclip->start("xclip", {"-quiet", "-selection", "clipboard", "-i"});
  ASSERT_TRUE(xclip->waitForStarted(3000));
  xclip->write("taken");
  xclip->closeWriteChannel();
  EXPECT_TRUE(Until([&] { return test::ClipboardHolders() == 0; }, 5000));
}

TEST_F(ClipboardBridgeTest, APictureFromAnotherProgramPastesWithTheSamePixels) {
  if (QProcess::execute("which", {"xclip"}) != 0) GTEST_SKIP() << "needs xclip";
  const TBitmap image = Pattern(37, 23, 5);
  // Files made by ImageMagick from raw pixels: an independent writer.
  QByteArray rgb;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const TColor c = image.Pixel(x, y);
      rgb.append(static_cast<char>(GetRValue(c)));
      rgb.append(static_cast<char>(GetGValue(c)));
      rgb.append(static_cast<char>(GetBValue(c)));
    }
  const QString raw = dir.filePath("pixels.rgb");
  {
    QFile f(raw);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(rgb);
  }
  struct Case {
    const char* type;
    const char* file;
    const char* magick;
  };
  // (PPM is no format of ours: Qt's readers take it, under Qt's own
  // clipboard type and under the usual one.)
  for (const Case c :
       {Case{"image/png", "pic.png", "png24:"}, Case{"image/bmp", "pic.bmp", "bmp3:"},
        Case{"image/ppm", "pic.ppm", "ppm:"}, Case{"image/x-portable-pixmap", "pic.ppm", "ppm:"}}) {
    const QString file = dir.filePath(c.file);
    ASSERT_EQ(QProcess::execute("/usr/bin/convert",
                                {"-size", "37x23", "-depth", "8", "rgb:" + raw, QString(c.magick) + file}),
              0);
    QProcess* server = Serve(file, c.type);
    TFormMain form(TSettingsStore({QDir(dir.path()).filePath("softinit.ini").toStdString(), ""}));
    test::ScriptedBoxes boxes;
    const QStringList& infos = boxes.infos;
    form.SetDialogs(&boxes);
    form.CreateForm();
    TPage* page = form.CreatePage();
    page->View->AssignImage(TBitmap(5, 5));
    page->View->show();
    form.RefreshCommands();
    EXPECT_TRUE(form.Action("EditPaste1")->isEnabled()) << c.type;
    form.Action("EditPaste1")->trigger();
    EXPECT_TRUE(infos.isEmpty()) << c.type;
    EXPECT_TRUE(page->View->Bitmap() == image) << c.type;
    Stop(server);
  }
}

TEST_F(ClipboardBridgeTest, ATransparentPictureFromAnotherProgramPastesOnWhite) {
  // Four pixels made by ImageMagick from raw RGBA: opaque red, a fully
  // transparent blue, black at half opacity, opaque green.
  const QString raw = dir.filePath("pixels.rgba"), file = dir.filePath("alpha.png");
  {
    QFile f(raw);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const char bytes[] = {'\xFF', 0, 0, '\xFF', 0, 0, '\xFF', 0, 0, 0, 0, '\x80', 0, '\xFF', 0, '\xFF'};
    f.write(bytes, sizeof bytes);
  }
  // Without a background chunk: the colour under the transparency is then
  // the one the paste chooses.
  ASSERT_EQ(QProcess::execute("/usr/bin/convert", {"-size", "4x1", "-depth", "8", "rgba:" + raw, "-define",
                                                   "png:exclude-chunks=bKGD", "png32:" + file}),
            0);
  QProcess* server = Serve(file, "image/png");
  TFormMain form(TSettingsStore({QDir(dir.path()).filePath("softinit.ini").toStdString(), ""}));
  test::ScriptedBoxes boxes;
  form.SetDialogs(&boxes);
  form.CreateForm();
  TPage* page = form.CreatePage();
  page->View->AssignImage(TBitmap(5, 5));
  page->View->show();
  form.RefreshCommands();
  form.Action("EditPaste1")->trigger();
  EXPECT_TRUE(boxes.infos.isEmpty());
  const TBitmap& got = page->View->Bitmap();
  ASSERT_EQ(got.Width(), 4);
  EXPECT_EQ(got.Pixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(got.Pixel(1, 0), RGB(255, 255, 255)) << "a transparent pixel shows its hidden colour or black";
  const TColor half = got.Pixel(2, 0);
  EXPECT_GT(GetRValue(half), 100) << "half-transparent black is not blended with white";
  EXPECT_LT(GetRValue(half), 230) << "half-transparent black is not blended with white";
  EXPECT_EQ(GetRValue(half), GetGValue(half));
  EXPECT_EQ(GetRValue(half), GetBValue(half));
  EXPECT_EQ(got.Pixel(3, 0), RGB(0, 255, 0));
  Stop(server);
}

}  // namespace
}  // namespace snapvane
