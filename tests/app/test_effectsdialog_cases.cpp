// SPDX-License-Identifier: GPL-3.0-or-later
// The effects dialog's edge cases: contrast and brightness through the
// selection, the images it refuses, the FFT page's flow, and the filter
// files of the User filter page.
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>

#include "effectstesting.h"
#include "imaging/fft.h"
#include "imaging/filters.h"
#include "testutil.h"

namespace snapvane {
namespace {

using test::DragOn;
using test::TypeInto;
using test::ViewPoint;

// Drives the real effects dialog with mouse and keyboard events and compares the outcome with
// values worked out in the test or by the imaging functions. The EffectsCases tests load a picture
// into view, then Run hands the open dialog to a lambda that fills a page and closes it; results
// are judged afterwards, previews inside the lambda. FilterFiles builds a dialog without running
// it and clicks the filter page directly, with the file choice and the error box replaced by
// recorders.
class EffectsCases : public test::EffectsFixture {
 protected:
  // Returns what Run reports, so the refusal tests can read it as opened or not. A value of zero
  // is not typed at all and leaves the page as it came up.
  bool RunContrast(int contrast, int brightness) {
    return Run(kEffectsMaskColors, [&](TEffectsDialog& d) {
      auto* page = d.PageAs<TContrastPage>(epContrast);
      ASSERT_EQ(d.ActivePage(), page);
      if (contrast != 0) TypeInto(page->Contrast, contrast);
      if (brightness != 0) TypeInto(page->Brightness, brightness);
      QTest::mouseClick(d.OkButton, Qt::LeftButton);
    });
  }
};

// --- contrast, brightness and the images the dialog takes --------------------

TEST_F(EffectsCases, ContrastMinus100GivesTheMeanColour) {
  Load(test::EffectsPattern(60, 40));
  const TMeanColor mean = MeanColor(view.Bitmap());
  ASSERT_TRUE(RunContrast(-100, 0));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x)
      ASSERT_EQ(view.Bitmap().Pixel(x, y), RGB(mean.r, mean.g, mean.b)) << x << "," << y;
}

TEST_F(EffectsCases, ContrastAndBrightnessZeroChangeNothingButStoreTheUndo) {
  Load(test::EffectsPattern(60, 40));
  const TBitmap before = view.Bitmap();
  ASSERT_TRUE(RunContrast(0, 0));
  EXPECT_TRUE(view.Bitmap() == before);
  EXPECT_TRUE(proc.UndoHoldsImage());
}

TEST_F(EffectsCases, BrightnessThroughAnEllipseChangesOnlyItsInside) {
  Load(test::EffectsPattern(80, 60));
  const TBitmap before = view.Bitmap();
  view.Selection().AddEllipse(40, 30, 30, 20, 80, 60);
  view.SelectionChanged();
  const TSelection& s = view.Selection();
  ASSERT_EQ(s.Polygons().size(), 1u);
  // Inside as the write-back's alternate fill counts it.
  const TPolygonRegion ellipse(s.Polygons()[0], 80, 60);
  ASSERT_TRUE(RunContrast(0, 40));
  int inside = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) {
      const TColor was = before.Pixel(x, y), now = view.Bitmap().Pixel(x, y);
      if (ellipse.Contains(x, y)) {
        ++inside;
        // Each channel is clamped on its own: 200 becomes 240, while 230 would give 270 and stops
        // at 255.
        ASSERT_EQ(now, RGB(std::min(255, GetRValue(was) + 40), std::min(255, GetGValue(was) + 40),
                           std::min(255, GetBValue(was) + 40)))
            << x << "," << y;
      } else {
        ASSERT_EQ(now, was) << x << "," << y;
      }
    }
  // Guards against a region that contains almost nothing, for which the loop above would pass
  // without testing any brightening.
  EXPECT_GT(inside, 1000);
  // X2 and Y2 lie one past the selection, hence the minus one. The corners belong to the bounding
  // box but not to the ellipse, so they would change if the whole box were written back.
  for (auto [x, y] :
       {std::pair{s.X1(), s.Y1()}, {s.X2() - 1, s.Y1()}, {s.X1(), s.Y2() - 1}, {s.X2() - 1, s.Y2() - 1}})
    EXPECT_EQ(view.Bitmap().Pixel(x, y), before.Pixel(x, y)) << "corner " << x << "," << y;
}

// One side of two pixels is enough: 2 x 1 and 1 x 2 open, only 1 x 1 is refused.
TEST_F(EffectsCases, TheDialogTakesTrueColourImagesWithASideOfTwoOrMore) {
  struct {
    int w, h;
    bool opens;
  } cases[] = {{1, 1, false}, {2, 1, true}, {1, 2, true}, {2, 2, true}};
  for (const auto& c : cases) {
    Load(test::EffectsPattern(c.w, c.h));
    EXPECT_EQ(RunContrast(0, 10), c.opens) << c.w << "x" << c.h;
    EXPECT_EQ(hookCalled, c.opens) << c.w << "x" << c.h;
  }
  // No image at all.
  view.Bitmap() = TBitmap();
  EXPECT_FALSE(RunContrast(0, 10));
  EXPECT_FALSE(hookCalled);
}

TEST_F(EffectsCases, AOneBitImageOpensOnlyOnceMadeTrueColour) {
  TBitmap mono(16, 8, TPixelFormat::pf1bit);
  mono.Fill(kWhite);
  mono.SetPixel(3, 3, kBlack);
  Load(mono);
  EXPECT_FALSE(RunContrast(0, -10));
  EXPECT_FALSE(hookCalled);
  proc.MakeTrueColor();
  ASSERT_EQ(view.Bitmap().PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_TRUE(RunContrast(0, -10));
  // White drops from 255 to 245, while black cannot go below 0 and stays as it is.
  EXPECT_EQ(view.Bitmap().Pixel(0, 0), RGB(245, 245, 245));
  EXPECT_EQ(view.Bitmap().Pixel(3, 3), kBlack);
}

// --- the FFT page ------------------------------------------------------------------

// A picture whose channels stay well below 255.
TBitmap Dim(int w, int h) {
  TBitmap b = test::EffectsPattern(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TColor c = b.Pixel(x, y);
      // The highest values possible are 127, 137 and 85, so a 255 found after the FFT can only
      // come from stretching.
      b.SetPixel(x, y, RGB(GetRValue(c) / 2, GetGValue(c) / 2 + 10, GetBValue(c) / 3));
    }
  return b;
}

TEST_F(EffectsCases, FftOkWithoutRectangleStretchesEachChannelTo255) {
  for (bool gray : {true, false}) {
    Load(Dim(96, 64));
    ASSERT_TRUE(Run(kEffectsMaskColors, [&](TEffectsDialog& d) {
      d.SetActivePage(epFFT);
      auto* page = d.PageAs<TFftPage>(epFFT);
      // Clicks 6 pixels from the left edge, on the box itself, because the default click in the
      // centre of a wide check box can miss its clickable part.
      if (!gray)
        QTest::mouseClick(page->GrayScale, Qt::LeftButton, {}, QPoint(6, page->GrayScale->height() / 2));
      EXPECT_EQ(page->GrayScale->isChecked(), gray);
      QTest::mouseClick(d.OkButton, Qt::LeftButton);
    }));
    int top[3] = {0, 0, 0};
    bool allGrey = true;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 96; ++x) {
        const TColor c = view.Bitmap().Pixel(x, y);
        top[0] = std::max(top[0], GetRValue(c));
        top[1] = std::max(top[1], GetGValue(c));
        top[2] = std::max(top[2], GetBValue(c));
        allGrey = allGrey && GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c);
      }
    EXPECT_EQ(allGrey, gray);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(top[c], 255) << "gray " << gray << " channel " << c;
  }
}

TEST_F(EffectsCases, FftPreviewsClearOnlyTheCurrentRectangle) {
  Load(test::EffectsPattern(200, 150));
  Run(kEffectsMaskColors, [&](TEffectsDialog& d) {
    d.SetActivePage(epFFT);
    ASSERT_TRUE(test::WaitPreview(d));
    auto* page = d.PageAs<TFftPage>(epFFT);
    TImageView* fv = page->FrequencyView;
    // Two rectangles cleared one after the other.
    DragOn(fv->viewport(), ViewPoint(fv, 56, 56), ViewPoint(fv, 72, 72));
    QTest::mouseClick(page->ClearButton, Qt::LeftButton);
    ASSERT_TRUE(test::WaitPreview(d));
    TFftRect first;
    ASSERT_TRUE(page->Rectangle(first));
    DragOn(fv->viewport(), ViewPoint(fv, 10, 20), ViewPoint(fv, 30, 40));
    QTest::mouseClick(page->ClearButton, Qt::LeftButton);
    ASSERT_TRUE(test::WaitPreview(d));
    TFftRect second;
    ASSERT_TRUE(page->Rectangle(second));
    ASSERT_NE(first.x1, second.x1);

    // Rebuilds the preview outside the dialog: thumbnail, gray transform, then the second
    // rectangle alone. The picture in view is still the loaded one while the dialog is open.
    TBitmap thumbnail;
    MakeFftThumbnail(view.Bitmap(), thumbnail);
    TFtImage transform;
    transform.BuildTransform(thumbnail, TFtImage::ftGray);
    TBitmap spectrum, result;
    FftPreview(transform, &second, spectrum, result);
    EXPECT_TRUE(d.PreviewResult() == result);
    EXPECT_TRUE(fv->Bitmap() == spectrum);
    // The first rectangle's coefficients are back in the spectrum.
    TBitmap untouched, ignored;
    FftPreview(transform, nullptr, untouched, ignored);
    // Pixel 64, 64 lies in the first rectangle, dragged from 56 to 72, and must match the spectrum
    // with nothing cleared. Pixel 20, 30 lies in the second, from 10, 20 to 30, 40, and must
    // differ from it.
    EXPECT_EQ(fv->Bitmap().Pixel(64, 64), untouched.Pixel(64, 64));
    EXPECT_NE(fv->Bitmap().Pixel(20, 30), untouched.Pixel(20, 30));
    QTest::mouseClick(d.CancelButton, Qt::LeftButton);
  });
}

TEST_F(EffectsCases, FftRectangleOnTheThumbnailIsScaledToTheImageOnOk) {
  // 256 x 192: thumbnail 128 x 96 at N = 128; the image itself at N = 256.
  Load(test::EffectsPattern(256, 192));
  const TBitmap before = view.Bitmap();
  TFftRect rect;
  ASSERT_TRUE(Run(kEffectsMaskColors, [&](TEffectsDialog& d) {
    d.SetActivePage(epFFT);
    ASSERT_TRUE(test::WaitPreview(d));
    auto* page = d.PageAs<TFftPage>(epFFT);
    TImageView* fv = page->FrequencyView;
    // In thumbnail coordinates; at twice the N this area lies at about 120 to 140 across and 120
    // to 136 down.
    DragOn(fv->viewport(), ViewPoint(fv, 60, 60), ViewPoint(fv, 70, 68));
    QTest::mouseClick(page->ClearButton, Qt::LeftButton);
    ASSERT_TRUE(page->Rectangle(rect));
    EXPECT_EQ(page->ThumbnailN(), 128);
    QTest::mouseClick(d.OkButton, Qt::LeftButton);
  }));
  TBitmap scaled = before, unscaled = before;
  // The last argument is the N the rectangle was drawn at, and 0 applies its coordinates unscaled.
  // The unscaled result is the control: it must differ from the picture, or the test could not
  // tell whether any scaling took place.
  FftApply(scaled, true, &rect, 128);
  FftApply(unscaled, true, &rect, 0);
  EXPECT_TRUE(view.Bitmap() == scaled);
  EXPECT_FALSE(view.Bitmap() == unscaled);
}

// --- filter files ------------------------------------------------------------------

class FilterFiles : public test::EffectsFixture {
 protected:
  void SetUp() override {
    test::EffectsFixture::SetUp();
    // A skip in the base SetUp only returns from that function, so without this check the dialog
    // would still be built.
    if (IsSkipped()) return;
    source = test::EffectsPattern(30, 20);
    dialog = std::make_unique<TEffectsDialog>(source, epUserFilter);
    page = dialog->PageAs<TUserFilterPage>(epUserFilter);
    // Takes the place of the file dialog: records whether a save or a load asked and answers with
    // the path in next.
    page->ChooseFile = [this](bool save) {
      chosen << (save ? "save" : "load");
      return next;
    };
    page->ShowError = [this](const QString& text) { errors << text; };
  }
  std::string Path(const char* name) { return QDir(dir.path()).filePath(name).toStdString(); }

  QTemporaryDir dir;
  TBitmap source;
  std::unique_ptr<TEffectsDialog> dialog;
  TUserFilterPage* page = nullptr;
  QString next;
  QStringList chosen, errors;
};

TEST_F(FilterFiles, SavedFilterLoadsBackIdentically) {
  test::ClickRow(page->Presets, 3);  // "Emboss"
  TypeInto(page->Coefficients[4], -7);
  TypeInto(page->Divisor, 3);
  const TFilterRecord saved = page->Record();
  next = QString::fromStdString(Path("mine.flt"));
  QTest::mouseClick(page->SaveButton, Qt::LeftButton);
  const std::string bytes = test::ReadFile(Path("mine.flt"));
  const auto expected = EncodeFilterFile(saved);
  EXPECT_EQ(bytes, std::string(expected.begin(), expected.end()));

  // Moves the page to another record first; otherwise a load that did nothing would pass.
  test::ClickRow(page->Presets, 0);
  ASSERT_EQ(page->Record(), FilterPresets()[0].record);
  QTest::mouseClick(page->LoadButton, Qt::LeftButton);
  EXPECT_EQ(page->Record(), saved);
  EXPECT_EQ(chosen, (QStringList{"save", "load"}));
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(FilterFiles, ShortForeignOrMissingFilesLeaveTheRecord) {
  test::ClickRow(page->Presets, 1);  // "Blur"
  const TFilterRecord blur = page->Record();
  const auto good = EncodeFilterFile(FilterPresets()[2].record);
  std::string foreign(good.begin(), good.end());
  foreign[0] = 'B';  // a bitmap file's signature where the header should be
  foreign[1] = 'M';
  struct {
    const char* name;
    std::string bytes;
    bool error;
  } cases[] = {
      {"empty.flt", "", false},
      {"short.flt", std::string(good.begin(), good.begin() + 20), false},  // header and half a record
      {"foreign.flt", foreign, false},
      {"missing.flt", "", true},
  };
  for (const auto& c : cases) {
    // Only the missing file is left unwritten and only it raises an error; a file that opens but
    // holds no valid filter is ignored silently.
    if (!c.error) test::WriteFile(Path(c.name), c.bytes);
    next = QString::fromStdString(Path(c.name));
    errors.clear();
    QTest::mouseClick(page->LoadButton, Qt::LeftButton);
    EXPECT_EQ(page->Record(), blur) << c.name;
    EXPECT_EQ(errors.size(), c.error ? 1 : 0) << c.name;
  }
}

TEST_F(FilterFiles, TheButtonsUseTheFilterFileDialogs) {
  page->ChooseFile = nullptr;
  TUserFilterPage real;  // with the dialogs it was made with
  test::ClickRow(real.Presets, 2);
  QString title, filter, suffix;
  const std::string target = Path("typed");
  // Queued before the click, because the click does not return until the file dialog closes. The
  // timer fires inside the dialog's own event loop and answers it from there.
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(test::WaitFor([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }));
    auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    title = fd->windowTitle();
    filter = fd->nameFilters().join(";");
    suffix = fd->defaultSuffix();
    // The name of the edit field in Qt's own file dialog; a native dialog would not offer it.
    auto* name = fd->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(target));
    // The name has no extension, so the default suffix turns typed into typed.flt when Return
    // accepts it.
    QTest::keyClick(name, Qt::Key_Return);
  });
  QTest::mouseClick(real.SaveButton, Qt::LeftButton);
  EXPECT_EQ(title, "Save filter");
  EXPECT_EQ(filter, "Filter (*.flt)");
  EXPECT_EQ(suffix, "flt");
  TFilterRecord back;
  ASSERT_TRUE(LoadFilterFile(target + ".flt", back));
  EXPECT_EQ(back, FilterPresets()[2].record);
}

}  // namespace
}  // namespace snapvane
