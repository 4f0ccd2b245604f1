// SPDX-License-Identifier: GPL-3.0-or-later
// Print and Print Setup: the picture's place and size on the page, its
// pixels as a rasteriser (pdftoppm) sees them in a PDF job, failures, and
// the printer chosen in the real printer dialog.
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>

#include "app/printing.h"
#include "edittesting.h"
#include "modaltesting.h"

namespace snapvane {
namespace {

using test::OnNextModal;
using test::Pattern;
using test::ReadFile;

TEST(PrintTargetRect, TwiceTheImageUnlessThatRunsOffThePrintableArea) {
  struct Case {
    int w, h;
    QSize printable;
    QRect want;
  } cases[] = {
      {100, 50, {4800, 6400}, {0, 0, 200, 100}},       // fits: exactly 2x
      {2400, 3200, {4800, 6400}, {0, 0, 4800, 6400}},  // fits to the pixel
      {2401, 100, {4800, 6400}, {0, 0, 4800, 199}},    // too wide: width fills, aspect kept (rounded down)
      {1000, 8000, {4800, 6400}, {0, 0, 800, 6400}},   // too tall
      {6000, 6000, {4800, 6400}, {0, 0, 4800, 4800}},  // both
      {10000, 1, {4800, 6400}, {0, 0, 4800, 1}},       // never below one device pixel
      {0, 50, {4800, 6400}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintTargetRect(c.w, c.h, c.printable), c.want) << c.w << "x" << c.h;
}

class Printing : public test::EditFixture {
 protected:
  QString Pdf(const char* name) const { return QDir(dir.path()).filePath(name); }

  // The printer as a 600-dpi PDF printer whose device origin is the page corner.
  void PrintToPdf(QPrinter& printer, const QString& file) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setResolution(600);
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::A4));
  }

  // The top-left w x h pixels of page 1 rasterised at dpi.
  QImage Rasterise(const QString& pdf, int dpi, int w, int h) {
    const QString base = QDir(dir.path()).filePath("page");
    QProcess p;
    p.start("pdftoppm",
            {"-r", QString::number(dpi), "-x", "0", "-y", "0", "-W", QString::number(w), "-H",
             QString::number(h), "-aa", "no", "-aaVector", "no", "-singlefile", "-png", pdf, base});
    EXPECT_TRUE(p.waitForFinished(30000)) << "pdftoppm";
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QImage(base + ".png").convertToFormat(QImage::Format_RGB32);
  }
};

TEST_F(Printing, EachImagePixelBecomesAnExactBlockAtTheTopLeftOfThePage) {
  const QString pdf = Pdf("job.pdf");
  PrintToPdf(form->Printing1().Printer(), pdf);
  const TBitmap image = Pattern(100, 50, 9);
  AddPage(image);
  form->Action("Print1")->trigger();
  ASSERT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
  // 200 x 100 device pixels at 600 dpi: a third of an inch wide. At 1200
  // dpi each image pixel is a 4 x 4 block.
  const QImage page = Rasterise(pdf, 1200, 440, 240);
  ASSERT_EQ(page.size(), QSize(440, 240));
  const auto rgb = [&page](int x, int y) { return page.pixel(x, y) & 0xFFFFFF; };
  const QRgb white = 0xFFFFFF;
  int wrong = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      bool ok;
      if (x < 400 && y < 200) {
        const TColor c = image.Pixel(x / 4, y / 4);
        ok = rgb(x, y) == (qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFF);
      } else if (x <= 400 && y <= 200) {
        // The rasteriser fills the pixel on which the picture's right and
        // bottom edges fall with the edge's colour; that seam is no part of
        // the print.
        ok = rgb(x, y) == white || rgb(x, y) == rgb(std::min(x, 399), std::min(y, 199));
      } else {
        ok = rgb(x, y) == white;
      }
      if (!ok && wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << page.pixel(x, y);
    }
  EXPECT_EQ(wrong, 0);
  // The picture went into the job losslessly, not as a JPEG.
  EXPECT_EQ(ReadFile(pdf.toStdString()).find("DCTDecode"), std::string::npos);
}

TEST_F(Printing, ABlackAndWhiteImagePrintsPureBlackAndWhite) {
  const QString pdf = Pdf("bw.pdf");
  PrintToPdf(form->Printing1().Printer(), pdf);
  TBitmap image(21, 9, TPixelFormat::pf1bit);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 21; ++x) image.SetPixel(x, y, (x * 3 + y) % 5 < 2 ? kBlack : kWhite);
  AddPage(image);
  form->Action("Print1")->trigger();
  ASSERT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
  const QImage page = Rasterise(pdf, 1200, 84, 36);
  int wrong = 0;
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 84; ++x) {
      const QRgb want = image.Pixel(x / 4, y / 4) == kBlack ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
      if ((page.pixel(x, y) & 0xFFFFFF) != (want & 0xFFFFFF)) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(Printing, AnImageTooBigForThePageIsScaledDownToFitKeepingItsAspect) {
  const QString pdf = Pdf("big.pdf");
  QPrinter& printer = form->Printing1().Printer();
  PrintToPdf(printer, pdf);
  const int pageW = printer.width();  // 4961 device pixels: A4 at 600 dpi
  TBitmap image(6000, 1500);
  image.Fill(RGB(200, 0, 0));
  AddPage(image);
  form->Action("Print1")->trigger();
  ASSERT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
  // At 60 dpi the page is a tenth of the device pixels.
  const QImage page = Rasterise(pdf, 60, 600, 900);
  int right = -1, bottom = -1;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (qRed(page.pixel(x, y)) > 100 && qGreen(page.pixel(x, y)) < 100) {
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
  EXPECT_NEAR(right + 1, pageW / 10.0, 1.5);
  EXPECT_NEAR(bottom + 1, pageW / 10.0 / 4.0, 1.5);
}

TEST_F(Printing, WithoutAPrinterPrintReportsItAndTheProgramGoesOn) {
  // This machine has no printer: the printer made by default has nowhere to go.
  AddPage(Pattern(10, 10));
  form->Action("Print1")->trigger();
  EXPECT_EQ(errors, QStringList{"There is no printer installed."});
  EXPECT_TRUE(form->Action("Print1")->isEnabled());
  EXPECT_EQ(form->PageCount(), 1);
}

TEST_F(Printing, AFailingDrawAbortsTheJobAndLeavesNoHalfPrintedFile) {
  const QString pdf = Pdf("failed.pdf");
  TPrinting printing;
  PrintToPdf(printing.Printer(), pdf);
  const TBitmap eightBit(8, 8, TPixelFormat::pf8bit);
  EXPECT_THROW(printing.Print(eightBit), std::runtime_error);
  EXPECT_FALSE(QFile::exists(pdf));
  // The printer still works afterwards.
  printing.Print(Pattern(8, 8));
  EXPECT_TRUE(QFile::exists(pdf));
}

TEST_F(Printing, ThePrinterChosenInPrintSetupTakesTheNextPrint) {
  const QString pdf = Pdf("chosen.pdf");
  OnNextModal<QPrintDialog>([pdf](QPrintDialog* dialog) {
    auto* printers = dialog->findChild<QComboBox*>("printers");
    ASSERT_NE(printers, nullptr);
    // The PDF printer is the dialog's last entry.
    printers->setCurrentIndex(printers->count() - 1);
    auto* file = dialog->findChild<QLineEdit*>("filename");
    ASSERT_NE(file, nullptr);
    file->setText(pdf);
    static_cast<QDialog*>(dialog)->accept();
  });
  form->Action("PrintSetup1")->trigger();
  EXPECT_FALSE(QFile::exists(pdf));  // set-up prints nothing
  AddPage(Pattern(30, 20));
  form->Action("Print1")->trigger();
  EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
  EXPECT_TRUE(QFile::exists(pdf));
}

}  // namespace
}  // namespace snapvane
