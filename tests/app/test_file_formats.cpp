// SPDX-License-Identifier: GPL-3.0-or-later
// Every format and every colour choice of its save-parameter page: the file
// written through Save As and the dialog reopens in Snapvane and in
// ImageMagick with the expected depth and pixels.
#include <QComboBox>
#include <QProcess>
#include <QSpinBox>
#include <QTabWidget>

#include "filetesting.h"

namespace snapvane {
namespace {

using test::FileFixture;
using test::ReadBack;

// A binary PPM ("P6\n<w> <h>\n255\n" then RGB triples) as a 24-bit picture.
TBitmap ImageOfPPM(const QByteArray& ppm) {
  QList<QByteArray> head;
  int pos = 0;
  while (head.size() < 4 && pos < ppm.size()) {
    while (pos < ppm.size() && (QChar(ppm[pos]).isSpace() || ppm[pos] == '#')) {
      if (ppm[pos] == '#')  // a comment runs to the end of its line
        while (pos < ppm.size() && ppm[pos] != '\n') ++pos;
      ++pos;
    }
    const int start = pos;
    while (pos < ppm.size() && !QChar(ppm[pos]).isSpace()) ++pos;
    head << ppm.mid(start, pos - start);
  }
  ++pos;
  if (head.size() < 4 || head[0] != "P6") return {};
  const int w = head[1].toInt(), h = head[2].toInt();
  if (w <= 0 || h <= 0 || ppm.size() - pos < static_cast<qsizetype>(w) * h * 3) return {};
  TBitmap image(w, h);
  const auto* p = reinterpret_cast<const unsigned char*>(ppm.constData() + pos);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x, p += 3) image.SetPixel(x, y, RGB(p[0], p[1], p[2]));
  return image;
}

// ImageMagick's view of a file: "%z %r" and its pixels as 24-bit.
struct TOracle {
  QString Info;
  TBitmap Image;
};

TOracle AskImageMagick(const QString& path) {
  TOracle o;
  QProcess identify;
  identify.start("/usr/bin/identify", {"-format", "%z %r", path});
  if (!identify.waitForFinished(10000)) return o;
  o.Info = QString::fromUtf8(identify.readAllStandardOutput()).trimmed();
  QProcess convert;
  convert.start("/usr/bin/convert", {path + "[0]", "-depth", "8", "ppm:-"});
  if (!convert.waitForFinished(10000)) return o;
  o.Image = ImageOfPPM(convert.readAllStandardOutput());
  return o;
}

// Pillow's view: its mode ("1", "L", "P", "RGB") and its pixels.
TOracle AskPillow(const QString& path) {
  TOracle o;
  QProcess py;
  py.start("/usr/bin/python3", {"-c",
                                "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                "sys.stdout.buffer.write((im.mode + '\\n').encode())\n"
                                "im.convert('RGB').save(sys.stdout.buffer, 'PPM')\n",
                                path});
  if (!py.waitForFinished(20000)) return o;
  const QByteArray out = py.readAllStandardOutput();
  const qsizetype nl = out.indexOf('\n');
  if (nl < 0) return o;
  o.Info = QString::fromUtf8(out.left(nl));
  o.Image = ImageOfPPM(out.mid(nl + 1));
  return o;
}

TBitmap As24(const TBitmap& b) {
  TBitmap c;
  CopyBitmap(b, c);
  c.SetPixelFormat(TPixelFormat::pf24bit);
  return c;
}

// Largest difference of one channel between two pictures of one size.
int MaxDifference(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return 256;
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const TColor p = a.Pixel(x, y), q = b.Pixel(x, y);
      worst = std::max({worst, std::abs(GetRValue(p) - GetRValue(q)), std::abs(GetGValue(p) - GetGValue(q)),
                        std::abs(GetBValue(p) - GetBValue(q))});
    }
  return worst;
}

enum class TSource { BlackWhite, FourColours, Pattern };
enum class TPixels {
  Exact,  // Snapvane and ImageMagick both read the source back unchanged
  Same,   // a reduced palette: both read the same pixels, close to the source
  Near,   // lossy: both close to the source and to each other
};

class FileFormats : public FileFixture {};

TEST_F(FileFormats, EveryColourChoiceReopensInSnapvaneAndImageMagick) {
  using P = TSaveParamsPage;
  struct Case {
    P page;
    const char* ext;
    const char* line;  // colour line, or for JPEG the colour space
    TSource source;
    int bps, spp;        // as Snapvane reads the file back
    const char* oracle;  // identify -format "%z %r", or "pil:" and Pillow's mode
    TPixels pixels;
  };
  // A picture of no more colours than the chosen palette holds is stored
  // exactly; the quantizer reduces the others, which may move a colour by a
  // few steps, and the readers of both sides must agree.
  // Pillow stands in where ImageMagick 6 cannot judge: it reads 1-bit PCX
  // files with the palette inverted and refuses 1-bit TGA files.
  const Case cases[] = {
      {P::BMP, ".bmp", "B/W", TSource::BlackWhite, 1, 1, "1 PseudoClass Gray", TPixels::Exact},
      {P::BMP, ".bmp", "16", TSource::FourColours, 4, 1, "4 PseudoClass sRGB", TPixels::Exact},
      {P::BMP, ".bmp", "256", TSource::FourColours, 8, 1, "8 PseudoClass sRGB", TPixels::Exact},
      {P::BMP, ".bmp", "65536", TSource::Pattern, 8, 3, "8 DirectClass sRGB", TPixels::Exact},
      {P::BMP, ".bmp", "16M", TSource::Pattern, 8, 3, "8 DirectClass sRGB", TPixels::Exact},
      {P::BMP, ".bmp", "16M (32bit)", TSource::Pattern, 8, 3, "8 DirectClass sRGB", TPixels::Exact},
      {P::PCX, ".pcx", "B/W", TSource::BlackWhite, 1, 1, "pil:1", TPixels::Exact},
      {P::PCX, ".pcx", "16", TSource::FourColours, 4, 1, "4 PseudoClass sRGB", TPixels::Exact},
      {P::PCX, ".pcx", "256", TSource::FourColours, 8, 1, "8 PseudoClass sRGB", TPixels::Exact},
      {P::PCX, ".pcx", "16M", TSource::Pattern, 8, 3, "8 DirectClass sRGB", TPixels::Exact},
      {P::PNG, ".png", "B/W", TSource::BlackWhite, 1, 1, "8 PseudoClass Gray", TPixels::Exact},
      {P::PNG, ".png", "256", TSource::FourColours, 8, 1, "8 PseudoClass sRGB", TPixels::Exact},
      {P::PNG, ".png", "16M", TSource::Pattern, 8, 3, "8 DirectClass sRGB", TPixels::Exact},
      {P::GIF, ".gif", "B/W", TSource::BlackWhite, 1, 1, "8 PseudoClass Gray", TPixels::Exact},
      {P::GIF, ".gif", "4", TSource::FourColours, 2, 1, "8 PseudoClass sRGB", TPixels::Exact},
      {P::GIF, ".gif", "8", TSource::FourColours, 3, 1, "8 PseudoClass sRGB", TPixels::Exact},
      {P::GIF, ".gif", "16", TSource::FourColours, 4, 1, "8 PseudoClass sRGB", TPixels::Exact},
      {P::GIF, ".gif", "32", TSource::Pattern, 5, 1, "8 PseudoClass sRGB", TPixels::Same},
      {P::GIF, ".gif", "64", TSource::Pattern, 6, 1, "8 PseudoClass sRGB", TPixels::Same},
      {P::GIF, ".gif", "128", TSource::Pattern, 7, 1, "8 PseudoClass sRGB", TPixels::Same},
      {P::GIF, ".gif", "256", TSource::Pattern, 8, 1, "8 PseudoClass sRGB", TPixels::Same},
      {P::TIFF, ".tif", "B/W", TSource::BlackWhite, 1, 1, "1 DirectClass Gray", TPixels::Exact},
      {P::TIFF, ".tif", "16", TSource::Pattern, 8, 3, "8 DirectClass sRGB", TPixels::Exact},
      {P::TIFF, ".tif", "256", TSource::Pattern, 8, 3, "8 DirectClass sRGB", TPixels::Exact},
      {P::TIFF, ".tif", "65536", TSource::Pattern, 8, 3, "8 DirectClass sRGB", TPixels::Exact},
      {P::TIFF, ".tif", "16M", TSource::Pattern, 8, 3, "8 DirectClass sRGB", TPixels::Exact},
      // JPEG pages have no colour list: their colour spaces. Snapvane reads
      // every JPEG into 24 bits.
      {P::JPEG, ".jpg", "RGB", TSource::Pattern, 8, 3, "8 DirectClass sRGB", TPixels::Near},
      {P::JPEG, ".jpg", "GrayScale", TSource::Pattern, 8, 3, "8 PseudoClass Gray", TPixels::Near},
      {P::JPEG, ".jpg", "YCbCr", TSource::Pattern, 8, 3, "8 DirectClass sRGB", TPixels::Near},
      {P::JPEG, ".jpg", "CMYK", TSource::Pattern, 8, 3, "8 DirectClass CMYK", TPixels::Near},
      {P::JPEG, ".jpg", "YCbCrK", TSource::Pattern, 8, 3, "8 DirectClass CMYK", TPixels::Near},
      {P::TGA, ".tga", "B/W", TSource::BlackWhite, 1, 1, "pil:1", TPixels::Exact},
      {P::TGA, ".tga", "256", TSource::FourColours, 8, 1, "8 PseudoClass sRGB", TPixels::Exact},
      {P::TGA, ".tga", "16M", TSource::Pattern, 8, 3, "8 DirectClass sRGB", TPixels::Exact},
  };

  const TBitmap sources[] = {test::Blocks(37, 23, {kBlack, kWhite}),
                             test::Blocks(37, 23, {kBlack, kWhite, RGB(255, 0, 0), RGB(0, 0, 255)}),
                             test::Pattern24(37, 23)};
  int n = 0;
  for (const Case& c : cases) {
    const std::string label = PageTitle(c.page).toStdString() + " " + c.line;
    const TBitmap& source = sources[static_cast<int>(c.source)];
    AddCapture(source);
    form->ImageIO1().Params().SetDefaultParams();
    saveAsName = QDir(dir.path()).filePath(QStringLiteral("f%1").arg(n++) + c.ext);
    choose = [&](TSaveParamsDialog& d) {
      EXPECT_EQ(d.VisiblePages(), QList<P>{c.page}) << label;
      if (c.page == P::JPEG) {
        d.JPEGColorSpace->setCurrentText(c.line);
        d.JPEGQuality->setValue(90);
        return;
      }
      for (QComboBox* list : {d.BMPColors, d.PNGColors, d.PCXColors, d.TIFFColors, d.GIFColors, d.TGAColors})
        if (list->parentWidget() == d.PageControl->currentWidget()) {
          list->setCurrentText(c.line);
          EXPECT_EQ(list->currentText(), c.line) << label;
        }
    };
    if (c.page == P::TGA) {
      // No Save name leads to the TGA page: the file component's own door.
      ASSERT_TRUE(
          ShowSaveParameters(form->ImageIO1(), PageSetBit(P::TGA), nullptr,
                             [this](TSaveParamsDialog& d) -> std::optional<bool> { return runDialog(d); }));
      form->ImageIO1().SaveToFile(saveAsName.toStdString());
    } else {
      Run("FileSaveAs1");
    }
    ASSERT_TRUE(errors.isEmpty()) << label << ": " << errors.join('\n').toStdString();
    ASSERT_TRUE(QFileInfo(saveAsName).isFile()) << label;

    const auto back = ReadBack(saveAsName);
    EXPECT_FALSE(back.Aborting) << label;
    EXPECT_EQ(back.BitsPerSample, c.bps) << label;
    EXPECT_EQ(back.SamplesPerPixel, c.spp) << label;
    const QString expected = c.oracle;
    const bool pillow = expected.startsWith("pil:");
    const TOracle im = pillow ? AskPillow(saveAsName) : AskImageMagick(saveAsName);
    EXPECT_EQ(im.Info, pillow ? expected.mid(4) : expected) << label;
    ASSERT_FALSE(im.Image.Empty()) << label;
    const TBitmap mine = As24(back.Image);
    switch (c.pixels) {
      case TPixels::Exact:
        EXPECT_EQ(MaxDifference(mine, source), 0) << label;
        EXPECT_EQ(MaxDifference(im.Image, source), 0) << label;
        break;
      case TPixels::Same:
        EXPECT_EQ(MaxDifference(mine, im.Image), 0) << label;
        EXPECT_LE(MaxDifference(mine, source), c.source == TSource::Pattern ? 64 : 8) << label;
        break;
      case TPixels::Near:
        EXPECT_LE(MaxDifference(mine, im.Image), 8) << label;
        break;
    }
  }
}

}  // namespace
}  // namespace snapvane
