// SPDX-License-Identifier: GPL-3.0-or-later
// The save-parameter dialog: pages of a page set, the colour lists both
// ways, the TIFF photometric rules, fields written on OK (only the active
// page's), the lock-preview option, the live preview, and the real modal
// dialog answered with its own buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstring>

#include "../formats/paramvalues_testutil.h"
#include "app/imageview.h"
#include "app/saveparamsdialog.h"
#include "filetesting.h"
#include "formats/lzwcodecs.h"
#include "formats/paramfields.h"

namespace snapvane {
namespace {

using P = TSaveParamsPage;

// Checks the save-parameter dialog at two levels: the plain functions that turn a colour line into
// a depth and back, and the dialog itself through ShowSaveParameters. That call takes a callback
// which receives the dialog, works its controls and returns the answer, true for OK and false for
// Cancel. Tests set io.Params() first, act inside the callback and look at the parameters again
// once the call has returned. One test leaves the callback out and runs the dialog modally, with a
// timer pressing the buttons from inside its event loop. The last test draws every page and can
// save the pictures.
TEST(SaveParamsColours, EveryLineMapsToItsDepthAndBack) {
  struct Case {
    P page;
    const char* line;
    // The same text can mean different depths: "65536" is 16 x 1 for TIFF but 5 x 3 for BMP. For
    // the way back a spp of 0 is passed as 1, since a GIF line says nothing about samples.
    int bps, spp;  // spp 0: the line sets BitsPerSample only
  } cases[] = {
      {P::TIFF, "B/W", 1, 1},        {P::TIFF, "16", 4, 1},   {P::TIFF, "256", 8, 1},
      {P::TIFF, "65536", 16, 1},     {P::TIFF, "16M", 8, 3},  {P::GIF, "B/W", 1, 0},
      {P::GIF, "4", 2, 0},           {P::GIF, "8", 3, 0},     {P::GIF, "16", 4, 0},
      {P::GIF, "32", 5, 0},          {P::GIF, "64", 6, 0},    {P::GIF, "128", 7, 0},
      {P::GIF, "256", 8, 0},         {P::BMP, "B/W", 1, 1},   {P::BMP, "16", 4, 1},
      {P::BMP, "256", 8, 1},         {P::BMP, "65536", 5, 3}, {P::BMP, "16M", 8, 3},
      {P::BMP, "16M (32bit)", 8, 3}, {P::PCX, "B/W", 1, 1},   {P::PCX, "16", 4, 1},
      {P::PCX, "256", 8, 1},         {P::PCX, "16M", 8, 3},   {P::PNG, "B/W", 1, 1},
      {P::PNG, "256", 8, 1},         {P::PNG, "16M", 8, 3},   {P::TGA, "B/W", 1, 1},
      {P::TGA, "256", 8, 1},         {P::TGA, "16M", 8, 3},
  };
  for (const Case& c : cases) {
    const QStringList lines = ColorChoices(c.page);
    // indexOf gives -1 for a line the page does not offer; the check below stops the test before
    // that reaches DepthOfChoice.
    const int line = static_cast<int>(lines.indexOf(c.line));
    ASSERT_GE(line, 0) << c.line;
    const TColorDepth d = DepthOfChoice(c.page, line);
    EXPECT_EQ(d.BitsPerSample, c.bps) << PageTitle(c.page).toStdString() << " " << c.line;
    EXPECT_EQ(d.SamplesPerPixel, c.spp) << PageTitle(c.page).toStdString() << " " << c.line;
    // Read back, the first line of that depth is chosen ("16M" before "16M (32bit)").
    const int back = ChoiceOfDepth(c.page, c.bps, c.spp == 0 ? 1 : c.spp);
    // value() returns an empty string for an index outside the list, so a result of -1 fails the
    // comparison instead of reading out of bounds.
    EXPECT_EQ(lines.value(back), QString(c.line) == "16M (32bit)" ? "16M" : c.line)
        << PageTitle(c.page).toStdString() << " " << c.line;
  }
  EXPECT_TRUE(ColorChoices(P::JPEG).isEmpty());
  // Pairs no line names.
  EXPECT_EQ(ChoiceOfDepth(P::BMP, 8, 4), 0);    // first line
  EXPECT_EQ(ChoiceOfDepth(P::PCX, 2, 1), 0);    // first line
  EXPECT_EQ(ChoiceOfDepth(P::TIFF, 8, 4), -1);  // none
  EXPECT_EQ(ChoiceOfDepth(P::PNG, 16, 4), 2);   // "16M" whenever not one sample
  EXPECT_EQ(ChoiceOfDepth(P::TGA, 5, 3), 2);
  // With a single sample the bits must match a line exactly, and PNG has none for 4 x 1.
  EXPECT_EQ(ChoiceOfDepth(P::PNG, 4, 1), -1);
  EXPECT_EQ(ChoiceOfDepth(P::GIF, 9, 1), -1);
}

// Gives each test its own small image, attached to its own TImageIO with default parameters, so
// values stored by one test cannot reach the next.
class SaveParamsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no widget is made without a
    // display.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
    // Installed before anything is encoded, as previews and saves in these tests write GIF and
    // TIFF data.
    InstallLZWCodecs();
    image = test::Pattern24(48, 32);
    io.SetAttachedBitmap(&image);
    io.Params().SetDefaultParams();
  }
  // Declared before io so that it is destroyed after it: io was handed this bitmap's address.
  TBitmap image;
  TImageIO io;
};

TEST_F(SaveParamsDialogTest, PageSetChoosesThePagesAndTheFirstIsActive) {
  struct Case {
    // A sum of page bits. As the rows show, 1 stands for all seven pages and 2 for the page of the
    // current file type, while the higher bits name single pages. So 2 | 64 with ftTIFF gives TIFF
    // and PCX.
    int set;
    TIOFileType fileType;
    QList<P> pages;
  } cases[] = {
      {1, ftUnknown, {P::JPEG, P::TIFF, P::GIF, P::BMP, P::PCX, P::PNG, P::TGA}},
      {32, ftUnknown, {P::BMP}},
      {4 | 128, ftUnknown, {P::JPEG, P::PNG}},
      {2, ftGIF, {P::GIF}},
      {2 | 64, ftTIFF, {P::TIFF, P::PCX}},
      {256, ftUnknown, {P::TGA}},
  };
  for (const Case& c : cases) {
    io.Params().FileType = c.fileType;
    QList<P> seen;
    P active{};
    QString title;
    // The callback plays the user, and the value it returns becomes the dialog's answer. What it
    // sees is copied to locals and checked after the call.
    const bool ok = ShowSaveParameters(io, c.set, nullptr, [&](TSaveParamsDialog& d) -> std::optional<bool> {
      seen = d.VisiblePages();
      active = d.ActivePage();
      title = d.windowTitle();
      return false;
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(seen, c.pages) << c.set;
    EXPECT_EQ(active, c.pages.front()) << c.set;
    EXPECT_EQ(title, "Parameters preview");
  }
  // Only element 2 with an unknown file type: nothing shown, false.
  io.Params().FileType = ftUnknown;
  bool shown = false;
  // The callback would answer OK, so a false result together with an unset flag shows that it was
  // never asked.
  EXPECT_FALSE(ShowSaveParameters(io, 2, nullptr, [&](TSaveParamsDialog&) -> std::optional<bool> {
    shown = true;
    return true;
  }));
  EXPECT_FALSE(shown);
  // Nothing attached: false.
  TImageIO empty;
  // Again the callback would say OK, so false can only come from the refusal to open without an
  // image.
  EXPECT_FALSE(
      ShowSaveParameters(empty, 1, nullptr, [&](TSaveParamsDialog&) -> std::optional<bool> { return true; }));
}

TEST_F(SaveParamsDialogTest, OkWritesOnlyTheActivePagesFields) {
  TIOParams& p = io.Params();
  ASSERT_TRUE(ShowSaveParameters(io, 1, nullptr, [&](TSaveParamsDialog& d) -> std::optional<bool> {
    // JPEG and BMP controls are changed as well, to show that edits on pages which are not active
    // at OK are dropped.
    d.JPEGQuality->setValue(80);
    d.BMPColors->setCurrentIndex(1);
    d.PNGCompression->setCurrentText("MAX");
    d.PNGFilter->setCurrentText("PAETH");
    d.PNGInterlaced->setChecked(true);
    d.PNGColors->setCurrentText("256");
    TSaveParamsDialog::SetButtonColor(d.PNGBackground, MakeRGB(10, 20, 30));
    // Comes after the edits: the page active when OK is given decides what is stored, not the page
    // whose controls were touched.
    d.SetActivePage(P::PNG);
    return true;
  }));
  // The list shows words but the field holds a number; "MAX" is stored as 9.
  EXPECT_EQ(p.PNG_Compression, 9);
  EXPECT_EQ(p.PNG_Filter, pngFilterPaeth);
  EXPECT_TRUE(p.PNG_Interlaced);
  EXPECT_EQ(p.PNG_Background, MakeRGB(10, 20, 30));
  EXPECT_EQ(p.BitsPerSample, 8);
  EXPECT_EQ(p.SamplesPerPixel, 1);
  EXPECT_EQ(p.JPEG_Quality, 50);  // another page: not written
  // Cancel writes nothing at all.
  EXPECT_FALSE(ShowSaveParameters(io, 1, nullptr, [&](TSaveParamsDialog& d) -> std::optional<bool> {
    d.SetActivePage(P::PNG);
    // This is the active page, so OK would have stored it. The 9 from the first call must still be
    // there afterwards.
    d.PNGCompression->setCurrentText("NONE");
    return false;
  }));
  EXPECT_EQ(p.PNG_Compression, 9);
}

// Every field shows its value when the dialog opens and OK on its page
// stores it unchanged; a changed control reaches its field.
TEST_F(SaveParamsDialogTest, EveryPageShowsItsFieldsAndStoresThemBack) {
  // A reference to io's own parameters, so what the dialog stores is visible here without fetching
  // them again.
  TIOParams& p = io.Params();
  p.JPEG_Quality = 77, p.JPEG_ColorSpace = jcCMYK, p.JPEG_DCTMethod = jdFloat, p.JPEG_OptimalHuffman = true;
  p.JPEG_Smooth = 12, p.JPEG_Progressive = true;
  p.TIFF_Compression = tcPackBits, p.TIFF_ImageIndex = 3, p.TIFF_PhotometInterpret = tpRGBPalette;
  // The position is negative on one axis and above 65535 on the other. A spin box clamps to its
  // range, so limits that are too narrow would store a different number.
  p.TIFF_XPos = -5, p.TIFF_YPos = 70000, p.TIFF_DocumentName = "doc", p.TIFF_ImageDescription = "desc";
  p.TIFF_PageName = "page", p.TIFF_PageNumber = 2, p.TIFF_PageCount = 9;
  p.GIF_ImageIndex = 4, p.GIF_XPos = 11, p.GIF_YPos = 12, p.GIF_DelayTime = 250, p.GIF_FlagTranspColor = true;
  p.GIF_TranspColor = MakeRGB(1, 2, 3), p.GIF_Interlaced = true, p.GIF_Background = MakeRGB(4, 5, 6);
  p.BMP_Compression = bmpRLE, p.PCX_Compression = pcxUncompressed;
  p.PNG_Background = MakeRGB(7, 8, 9), p.PNG_Interlaced = true, p.PNG_Filter = pngFilterSub,
  p.PNG_Compression = 3;
  p.TGA_Background = MakeRGB(9, 9, 9), p.TGA_Compressed = false, p.TGA_ImageName = "name";
  p.TGA_Descriptor = "about";
  p.BitsPerSample = 4, p.SamplesPerPixel = 1;
  // Each round opens one page alone and answers OK without touching a control, so any difference
  // afterwards comes from showing or storing the fields.
  for (P page : {P::JPEG, P::TIFF, P::GIF, P::BMP, P::PCX, P::PNG, P::TGA}) {
    TIOParams before;
    before.Assign(p);
    ASSERT_TRUE(
        ShowSaveParameters(io, PageSetBit(page), nullptr, [&](TSaveParamsDialog& d) -> std::optional<bool> {
          EXPECT_EQ(d.ActivePage(), page);
          return true;
        }));
    // The fields of all pages are checked in every round, not just those of the open page, so a
    // page that writes into another page's field fails too.
    EXPECT_EQ(p.JPEG_Quality, 77);
    EXPECT_EQ(p.JPEG_ColorSpace, jcCMYK);
    EXPECT_EQ(p.JPEG_DCTMethod, jdFloat);
    EXPECT_TRUE(p.JPEG_OptimalHuffman && p.JPEG_Progressive);
    EXPECT_EQ(p.JPEG_Smooth, 12);
    EXPECT_EQ(p.TIFF_Compression, tcPackBits);
    // This photometric leaves the colour list free. One that fixes the list, such as CMYK, would
    // replace the 4 x 1 depth checked below.
    EXPECT_EQ(p.TIFF_PhotometInterpret, tpRGBPalette);
    EXPECT_EQ(p.TIFF_ImageIndex, 3);
    EXPECT_EQ(p.TIFF_XPos, -5);
    EXPECT_EQ(p.TIFF_YPos, 70000);
    EXPECT_EQ(p.TIFF_DocumentName, "doc");
    EXPECT_EQ(p.TIFF_ImageDescription, "desc");
    EXPECT_EQ(p.TIFF_PageName, "page");
    EXPECT_EQ(p.TIFF_PageNumber, 2);
    EXPECT_EQ(p.TIFF_PageCount, 9);
    EXPECT_EQ(p.GIF_ImageIndex, 4);
    EXPECT_EQ(p.GIF_XPos, 11);
    EXPECT_EQ(p.GIF_YPos, 12);
    EXPECT_EQ(p.GIF_DelayTime, 250);
    EXPECT_TRUE(p.GIF_FlagTranspColor && p.GIF_Interlaced);
    EXPECT_EQ(p.GIF_TranspColor, MakeRGB(1, 2, 3));
    EXPECT_EQ(p.GIF_Background, MakeRGB(4, 5, 6));
    EXPECT_EQ(p.BMP_Compression, bmpRLE);
    EXPECT_EQ(p.PCX_Compression, pcxUncompressed);
    EXPECT_EQ(p.PNG_Background, MakeRGB(7, 8, 9));
    EXPECT_TRUE(p.PNG_Interlaced);
    EXPECT_EQ(p.PNG_Filter, pngFilterSub);
    EXPECT_EQ(p.PNG_Compression, 3);
    EXPECT_EQ(p.TGA_Background, MakeRGB(9, 9, 9));
    EXPECT_FALSE(p.TGA_Compressed);
    EXPECT_EQ(p.TGA_ImageName, "name");
    EXPECT_EQ(p.TGA_Descriptor, "about");
    // 4 x 1 is "16" on the BMP, PCX, TIFF and GIF pages; PNG and TGA name no
    // such line and leave the depth alone.
    EXPECT_EQ(p.BitsPerSample, 4) << PageTitle(page).toStdString();
    EXPECT_EQ(p.SamplesPerPixel, 1) << PageTitle(page).toStdString();
  }

  // Changed controls reach their fields.
  ASSERT_TRUE(
      ShowSaveParameters(io, PageSetBit(P::TIFF), nullptr, [&](TSaveParamsDialog& d) -> std::optional<bool> {
        d.TIFFCompression->setCurrentText("LZW");
        d.TIFFDocumentName->setText("other");
        d.TIFFPageCount->setValue(1);
        d.TIFFColors->setCurrentText("256");
        return true;
      }));
  EXPECT_EQ(p.TIFF_Compression, tcLZW);
  EXPECT_EQ(p.TIFF_DocumentName, "other");
  EXPECT_EQ(p.TIFF_PageCount, 1);
  EXPECT_EQ(p.BitsPerSample, 8);
  EXPECT_EQ(p.SamplesPerPixel, 1);
  ASSERT_TRUE(
      ShowSaveParameters(io, PageSetBit(P::JPEG), nullptr, [&](TSaveParamsDialog& d) -> std::optional<bool> {
        // Only the slider is moved. The edit must follow at once, and OK must store 33 from the
        // pair.
        d.JPEGQualitySlider->setValue(33);  // the slider and the edit are one value
        EXPECT_EQ(d.JPEGQuality->value(), 33);
        d.JPEGColorSpace->setCurrentText("GrayScale");
        d.JPEGDCTMethod->setCurrentText("IFAST");
        return true;
      }));
  EXPECT_EQ(p.JPEG_Quality, 33);
  EXPECT_EQ(p.JPEG_ColorSpace, jcGrayScale);
  EXPECT_EQ(p.JPEG_DCTMethod, jdIntegerFast);
}

// Every control bound to a field by its name shows the field's value and
// OK on its page stores it back, whatever the field.
TEST_F(SaveParamsDialogTest, EveryBoundControlCarriesItsFieldBothWays) {
  TIOParams& p = io.Params();
  // Runs over the field table instead of a written list, so a field added to the table is covered
  // without a change here.
  for (const TParamField& f : ParamFields()) {
    // A field without a setter cannot be given a value, so it is left out.
    if (!f.Set) continue;
    std::string error;
    // Values go in as text through the field's own setter; a refused value stops the test with the
    // setter's message.
    ASSERT_TRUE(SetParamField(p, f.Name, test::OtherValue(f, p), error)) << f.Name << ": " << error;
  }
  // A size and depth the preview can encode.
  p.Width = image.Width(), p.Height = image.Height(), p.FileType = ftUnknown;
  // Set after the loop, which has just put other values into these fields.
  p.BitsPerSample = 8, p.SamplesPerPixel = 3;
  for (P page : {P::JPEG, P::TIFF, P::GIF, P::BMP, P::PCX, P::PNG, P::TGA}) {
    std::vector<std::string> bound;
    TIOParams target;
    // The page's values go to a record of the test's own; Cancel leaves io's.
    ASSERT_FALSE(
        ShowSaveParameters(io, PageSetBit(page), nullptr, [&](TSaveParamsDialog& d) -> std::optional<bool> {
          // findChildren searches all levels below the page, so controls inside group boxes or
          // other containers are found as well.
          for (const QWidget* w : d.PageControl->currentWidget()->findChildren<QWidget*>()) {
            const std::string name = w->objectName().toStdString();
            const TParamField* f = FindParamField(name);
            // The object name is what ties a control to its field. The names are compared once
            // more so that only an exact spelling counts as bound.
            if (f && name == f->Name) bound.push_back(name);
          }
          // Storing into a separate record keeps p as the untouched reference for the comparison
          // below.
          d.ApplyTo(target);
          return false;
        }));
    // Without this a page whose controls had lost their names would pass, as the loop below would
    // have nothing to compare.
    EXPECT_FALSE(bound.empty()) << PageTitle(page).toStdString();
    for (const std::string& name : bound) {
      const TParamField* f = FindParamField(name);
      // Only bound names are compared, because target was never given the values of the other
      // fields.
      EXPECT_EQ(f->Get(target), f->Get(p)) << PageTitle(page).toStdString() << " " << name;
    }
  }
}

TEST_F(SaveParamsDialogTest, TIFFPhotometricChoiceFixesOrFreesTheColourList) {
  struct Case {
    const char* photometric;
    const char* before;  // colour line before the choice
    const char* after;
    bool enabled;
    // Can differ from what the line itself stands for: CMYK shows "16M", which is 8 x 3 elsewhere,
    // yet stores four samples.
    int bps, spp;  // stored on OK
  } cases[] = {
      {"CMYK", "256", "16M", false, 8, 4},        {"YCBCR", "B/W", "16M", false, 8, 3},
      {"CIELAB", "16", "16M", false, 8, 3},       {"WHITEISZERO", "16M", "B/W", false, 1, 1},
      {"BLACKISZERO", "256", "B/W", false, 1, 1}, {"RGB", "B/W", "16M", true, 8, 3},
      {"RGBPALETTE", "256", "256", true, 8, 1},   {"TRANSPMASK", "65536", "65536", true, 16, 1},
  };
  for (const Case& c : cases) {
    // RGB leaves the list enabled, so each case starts from a free list whatever the case before
    // it stored.
    io.Params().TIFF_PhotometInterpret = tpRGB;
    ASSERT_TRUE(ShowSaveParameters(io, PageSetBit(P::TIFF), nullptr,
                                   [&](TSaveParamsDialog& d) -> std::optional<bool> {
                                     d.TIFFColors->setCurrentText(c.before);
                                     const int index = d.TIFFPhotometInterpret->findText(c.photometric);
                                     d.TIFFPhotometInterpret->setCurrentIndex(index);
                                     // Qt emits activated only for a choice made by the user, not
                                     // for setCurrentIndex, so the signal has to be sent by hand
                                     // for the rule to run.
                                     emit d.TIFFPhotometInterpret->activated(index);  // as the user's choice
                                     EXPECT_EQ(d.TIFFColors->currentText(), c.after) << c.photometric;
                                     EXPECT_EQ(d.TIFFColors->isEnabled(), c.enabled) << c.photometric;
                                     return true;
                                   }));
    EXPECT_EQ(io.Params().BitsPerSample, c.bps) << c.photometric;
    // For CMYK this must be 4, so the sample count follows the photometric and not just the colour
    // line on display.
    EXPECT_EQ(io.Params().SamplesPerPixel, c.spp) << c.photometric;
  }
  // Opening: CMYK 8 x 4 shows "16M" fixed; RGB with 8 x 4 shows no line,
  // and OK then leaves the depth alone.
  io.Params().TIFF_PhotometInterpret = tpCMYK;
  // The photometric decides how the same depth is shown: CMYK explains four samples, while for RGB
  // no colour line names 8 x 4.
  io.Params().BitsPerSample = 8, io.Params().SamplesPerPixel = 4;
  ShowSaveParameters(io, PageSetBit(P::TIFF), nullptr, [&](TSaveParamsDialog& d) -> std::optional<bool> {
    EXPECT_EQ(d.TIFFColors->currentText(), "16M");
    EXPECT_FALSE(d.TIFFColors->isEnabled());
    return false;
  });
  io.Params().TIFF_PhotometInterpret = tpRGB;
  ASSERT_TRUE(
      ShowSaveParameters(io, PageSetBit(P::TIFF), nullptr, [&](TSaveParamsDialog& d) -> std::optional<bool> {
        // Index -1 is the list without a choice. It must stay enabled so that the user can still
        // pick a line.
        EXPECT_EQ(d.TIFFColors->currentIndex(), -1);
        EXPECT_TRUE(d.TIFFColors->isEnabled());
        return true;
      }));
  // Still 4 after OK: with no line chosen there is no depth to store.
  EXPECT_EQ(io.Params().SamplesPerPixel, 4);
}

TEST_F(SaveParamsDialogTest, LockPreviewOptionAndLockedScrolling) {
  // Must be larger than both views. A scroll bar clamps to its range, so with the fixture's 48 x
  // 32 image it could not reach 200 or 150.
  TBitmap big = test::Pattern24(1200, 900);
  io.SetAttachedBitmap(&big);
  for (bool locked : {false, true}) {
    io.DialogOptions = locked ? sdoLockPreview : 0;
    ShowSaveParameters(io, PageSetBit(P::BMP), nullptr, [&](TSaveParamsDialog& d) -> std::optional<bool> {
      EXPECT_EQ(d.LockPreview->isChecked(), locked);
      // Showing the dialog, making the result image and handling the pending events come before
      // the scrolling, so that both views have their layout and scroll ranges by then.
      d.show();
      d.UpdatePreview();
      QApplication::processEvents();
      d.SourceView->horizontalScrollBar()->setValue(200);
      d.SourceView->verticalScrollBar()->setValue(150);
      // One comparison serves both rounds: with the lock the result view must have followed to
      // 200, without it the view must be anywhere else.
      EXPECT_EQ(d.ResultView->horizontalScrollBar()->value() == 200, locked);
      EXPECT_EQ(d.ResultView->verticalScrollBar()->value() == 150, locked);
      return false;
    });
  }
}

TEST_F(SaveParamsDialogTest, PreviewShowsTheImageAsSavedWithItsSizes) {
  // The compressed size is that of the very file a save writes.
  const QTemporaryDir dir;
  struct Case {
    P page;
    const char* colours;  // line of the colour list, "" for none
    const char* ext;
    // False where the options lose something: the GIF palette, JPEG compression and the reduction
    // to black and white. The uncut 24-bit cases must come back equal to the source.
    bool exact;  // decoded result equals the source
  } cases[] = {
      {P::BMP, "16M", ".bmp", true},  {P::PNG, "16M", ".png", true},  {P::PCX, "16M", ".pcx", true},
      {P::TIFF, "16M", ".tif", true}, {P::GIF, "256", ".gif", false}, {P::JPEG, "", ".jpg", false},
      {P::TGA, "16M", ".tga", true},  {P::BMP, "B/W", ".bmp", false},
  };
  for (const Case& c : cases) {
    qint64 compressed = 0;
    TBitmap result;
    ASSERT_TRUE(
        ShowSaveParameters(io, PageSetBit(c.page), nullptr, [&](TSaveParamsDialog& d) -> std::optional<bool> {
          // The text is offered to all the lists, though only the active page's choice is used. A
          // list that is not editable ignores a text it does not contain, such as "16M" on the GIF
          // page.
          if (*c.colours) {
            for (QComboBox* list :
                 {d.BMPColors, d.PNGColors, d.PCXColors, d.TIFFColors, d.GIFColors, d.TGAColors})
              list->setCurrentText(c.colours);
          }
          EXPECT_TRUE(d.PreviewPending());  // runs on its own a moment later
          // Runs the pending preview now, so the sizes can be read without waiting for the timer.
          d.UpdatePreview();
          // 48 pixels of 3 bytes make rows of 144 bytes, and 32 rows give 4608.
          EXPECT_EQ(d.OriginalSize(), 48 * 3 * 32);
          EXPECT_EQ(d.OriginalSizeLabel->text(), "Original size: 4608 bytes");
          compressed = d.CompressedSize();
          EXPECT_EQ(d.CompressedSizeLabel->text(),
                    "Compressed size: " + QString::number(compressed) + " bytes");
          // The result is copied out because it is compared with the saved file after the call.
          CopyBitmap(d.ResultImage(), result);
          // OK is needed here: it stores the page's options in io, and the save below must run
          // with the same ones as the preview.
          return true;
        }));
    const QString path = QDir(dir.path()).filePath(QString("x") + c.ext);
    io.SaveToFile(path.toStdString());
    ASSERT_FALSE(io.Aborting) << io.AbortReason;
    EXPECT_EQ(compressed, QFileInfo(path).size()) << c.ext;
    const test::TReadBack back = test::ReadBack(path);
    // The preview must match the picture decoded from the file, so it shows the losses of the
    // format too.
    EXPECT_TRUE(result == back.Image) << c.ext << " " << c.colours;
    EXPECT_EQ(result == image, c.exact) << c.ext << " " << c.colours;
  }
  // JPEG quality shows in size and in the picture.
  io.Params().JPEG_Quality = 50;
  qint64 low = 0, high = 0;
  ShowSaveParameters(io, PageSetBit(P::JPEG), nullptr, [&](TSaveParamsDialog& d) -> std::optional<bool> {
    d.JPEGQuality->setValue(5);
    d.UpdatePreview();
    low = d.CompressedSize();
    d.JPEGQuality->setValue(95);
    d.UpdatePreview();
    high = d.CompressedSize();
    // Cancelled, as only the two sizes are of interest; qualities 5 and 95 lie far enough apart to
    // differ clearly in length.
    return false;
  });
  EXPECT_LT(low, high);
}

TEST_F(SaveParamsDialogTest, PreviewOfAWriteThatFailsSaysWhy) {
  // 5 x 1 is a depth no PCX line names, which is what makes the write fail.
  io.Params().BitsPerSample = 5;
  io.Params().SamplesPerPixel = 1;
  ShowSaveParameters(io, PageSetBit(P::PCX), nullptr, [&](TSaveParamsDialog& d) -> std::optional<bool> {
    // For an unknown depth the PCX list falls back to its first line, which would replace 5 x 1
    // with a valid depth. Clearing the choice lets the bad depth reach the encoder.
    d.PCXColors->setCurrentIndex(-1);
    d.UpdatePreview();
    // A failed write is reported as size -1. The label shows a dash with the reason in brackets,
    // and the result image stays empty.
    EXPECT_EQ(d.CompressedSize(), -1);
    EXPECT_TRUE(d.CompressedSizeLabel->text().startsWith("Compressed size: - ("))
        << d.CompressedSizeLabel->text().toStdString();
    EXPECT_TRUE(d.ResultImage().Empty());
    return false;
  });
}

// Waits for the modal dialog, then runs act on it.
void OnModalDialog(const std::function<void(TSaveParamsDialog*)>& act) {
  // On the heap because this function returns long before the first tick; the handler disposes of
  // the timer in both of its endings.
  auto* timer = new QTimer;
  QElapsedTimer clock;
  clock.start();
  timer->setInterval(20);
  // act and clock are captured by value, since the originals are gone when the handler runs.
  QObject::connect(timer, &QTimer::timeout, [timer, act, clock] {
    // Gives null while no modal window is open or when another kind of window is, and the next
    // tick tries again.
    auto* d = qobject_cast<TSaveParamsDialog*>(QApplication::activeModalWidget());
    if (d && d->isVisible()) {
      // Stopped before act runs, because act may process events and another tick would then run it
      // a second time. deleteLater is used since the timer is still inside its own signal.
      timer->stop();
      timer->deleteLater();
      act(d);
    } else if (clock.elapsed() > 5000) {
      // After five seconds the waiting ends with a recorded failure, so the timer does not poll
      // for ever.
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "the dialog did not appear";
    }
  });
  timer->start();
}

TEST_F(SaveParamsDialogTest, RealDialogAnswersWithItsButtons) {
  // Only arms the timer; the lambda runs later, inside the ShowSaveParameters call below, which
  // has no callback and therefore waits for a real answer.
  OnModalDialog([](TSaveParamsDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Parameters preview");
    d->GIFColors->setCurrentText("16");
    QTest::mouseClick(d->OkButton, Qt::LeftButton);
  });
  EXPECT_TRUE(ShowSaveParameters(io, PageSetBit(P::GIF)));
  EXPECT_EQ(io.Params().BitsPerSample, 4);
  OnModalDialog([](TSaveParamsDialog* d) {
    d->GIFColors->setCurrentText("B/W");
    // Escape rejects a dialog, so this covers the way out that does not use a button.
    QTest::keyClick(d, Qt::Key_Escape);
  });
  EXPECT_FALSE(ShowSaveParameters(io, PageSetBit(P::GIF)));
  // "B/W" would have stored 1; the 4 from the first dialog shows that the cancelled choice was
  // dropped.
  EXPECT_EQ(io.Params().BitsPerSample, 4);
}

}  // namespace
}  // namespace snapvane

namespace snapvane {
namespace {

// Each page with the preview of its default options; with
// SNAPVANE_SCREENSHOT_DIR set the dialog is saved there as save-<page>.png
// (see make_file_screenshots.sh).
TEST(SaveParamsPages, EveryPageIsDrawnWithThePreviewOfItsOptions) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
  InstallLZWCodecs();
  // A picture that cannot be loaded gives a null image, and the test pattern takes its place, so
  // the test does not depend on the file.
  QImage shot(SNAPVANE_SOURCE_DIR "/docs/main-window.png");
  TBitmap image;
  if (shot.isNull()) {
    image = test::Pattern24(400, 300);
  } else {
    // Brings the picture to three bytes per pixel, the layout the row copy below relies on.
    shot = shot.convertToFormat(QImage::Format_BGR888);
    image = TBitmap(shot.width(), shot.height());
    // Copied row by row with width * 3 bytes each, because QImage pads its rows to a multiple of
    // four bytes and the two row lengths need not agree.
    for (int y = 0; y < shot.height(); ++y)
      std::memcpy(image.ScanLine(y), shot.constScanLine(y), static_cast<std::size_t>(shot.width()) * 3);
  }
  TImageIO io;
  io.SetAttachedBitmap(&image);
  io.Params().SetDefaultParams();
  // Empty when the variable is not set; the pages are then still drawn and checked, but no file is
  // written.
  const QString folder = qEnvironmentVariable("SNAPVANE_SCREENSHOT_DIR");
  for (P page : {P::JPEG, P::TIFF, P::GIF, P::BMP, P::PCX, P::PNG, P::TGA}) {
    // Set 1 opens the dialog with all its tabs, so each picture shows the whole row of pages with
    // one of them active.
    ShowSaveParameters(io, 1, nullptr, [&](TSaveParamsDialog& d) -> std::optional<bool> {
      d.SetActivePage(page);
      if (page == P::GIF) d.GIFColors->setCurrentText("16");
      if (page == P::PNG) d.PNGColors->setCurrentText("256");
      d.show();
      d.UpdatePreview();
      EXPECT_GT(d.CompressedSize(), 0) << PageTitle(page).toStdString();
      EXPECT_FALSE(d.ResultImage().Empty()) << PageTitle(page).toStdString();
      // Lets the layout and the new preview settle before the dialog is grabbed.
      QApplication::processEvents();
      const QPixmap picture = d.grab();
      EXPECT_FALSE(picture.isNull());
      if (!folder.isEmpty())
        picture.save(QDir(folder).filePath("save-" + PageTitle(page).toLower() + ".png"));
      // Cancel keeps the colour choices made above out of io, so each page starts from the default
      // options.
      return false;
    });
  }
}

}  // namespace
}  // namespace snapvane
