// SPDX-License-Identifier: GPL-3.0-or-later
// The effects dialog on real pages: every page operated through its
// controls, OK against the operation called directly on the same area,
// Cancel against the untouched page, and the preview of a small image
// against the OK result.
#include <QCheckBox>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>
#include <map>

#include <cmath>
#include "effectstesting.h"

#include "imaging/distort.h"
#include "imaging/fft.h"
#include "imaging/filters.h"

namespace snapvane {
namespace {

using test::ClickRow;
using test::DragOn;
using test::TypeInto;
using test::ViewPoint;

// Operates one page's controls and returns the same effect as a direct call
// of the processing component.
using TOperate = std::function<std::function<void(TImageProc&)>(TEffectsDialog&)>;

// One row of the parameter table. The bit names the page in the dialog's mask and finds it again
// through Page and PageAs; operate works the controls in the open dialog and hands back the same
// effect as a call on a TImageProc, to be run later on another document.
struct PageCase {
  const char* name;
  int bit;
  TOperate operate;
};

// googletest finds this by the argument's type when it prints a parameter, so a failing case shows
// its page name instead of the raw bytes of the struct.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

// Goes through the tab index, as a user's click on the tab would. indexOf gives -1 for a page the
// mask left out, which the first check catches. A failed ASSERT here returns from this helper and
// not from the test that called it.
void ChoosePage(TEffectsDialog& d, int bit) {
  const int index = d.PageControl->indexOf(d.Page(bit));
  ASSERT_GE(index, 0);
  d.PageControl->setCurrentIndex(index);
  ASSERT_EQ(d.ActivePage()->Bit(), bit);
}

// The outer lambdas run while the dialog is open; the calls they return run after Run has come
// back. The returned lambdas therefore capture values (a record, a colour, a rectangle) and no
// page or control pointer. The numbers typed into the controls must stay equal to those in the
// direct call below them.
const std::vector<PageCase>& Cases() {
  static const std::vector<PageCase> cases = {
      {"Contrast", epContrast,
       [](TEffectsDialog& d) -> std::function<void(TImageProc&)> {
         auto* page = d.PageAs<TContrastPage>(epContrast);
         TypeInto(page->Contrast, 40);
         TypeInto(page->Brightness, -20);
         return [](TImageProc& p) { p.AdjustContrast(40, -20); };
       }},
      {"HSV", epHSV,
       [](TEffectsDialog& d) -> std::function<void(TImageProc&)> {
         auto* page = d.PageAs<THSVPage>(epHSV);
         // The sample colour is read before the first change, so that the check after the three
         // settings can tell that the sample followed them.
         const TColor base = page->NewColor->Color();
         TypeInto(page->Hue, 30);
         // Set through the slider while its neighbours are typed, so both ways of entering a value
         // lead to the same operation.
         page->Saturation->Slider()->setValue(-20);
         TypeInto(page->Value, 10);
         EXPECT_NE(page->NewColor->Color(), base);
         return [](TImageProc& p) { p.AdjustHSV(30, -20, 10); };
       }},
      {"HSL", epHSL,
       [](TEffectsDialog& d) -> std::function<void(TImageProc&)> {
         auto* page = d.PageAs<THSLPage>(epHSL);
         TypeInto(page->Hue, -40);
         TypeInto(page->Luminosity, 15);
         // Saturation was not touched, so the middle argument is the 0 the page starts with. The
         // RGB case below relies on the same for green.
         return [](TImageProc& p) { p.AdjustHSL(-40, 0, 15); };
       }},
      {"RGB", epRGB,
       [](TEffectsDialog& d) -> std::function<void(TImageProc&)> {
         auto* page = d.PageAs<TRGBPage>(epRGB);
         TypeInto(page->Red, 30);
         TypeInto(page->Blue, -50);
         return [](TImageProc& p) { p.AdjustRGB(30, 0, -50); };
       }},
      {"UserFilter", epUserFilter,
       [](TEffectsDialog& d) -> std::function<void(TImageProc&)> {
         auto* page = d.PageAs<TUserFilterPage>(epUserFilter);
         ClickRow(page->Presets, 4);  // "High Pass 1"
         TypeInto(page->Divisor, 2);
         // The preset's index is its row in the list. Typing a divisor must change that one field
         // and keep the rest of the preset, so the expected record is preset 4 with the divisor
         // replaced by 2.
         TFilterRecord record = FilterPresets()[4].record;
         record.divisor = 2;
         EXPECT_EQ(page->Record(), record);
         return [record](TImageProc& p) { p.ApplyUserFilter(record); };
       }},
      {"Equalization", epEqualization,
       [](TEffectsDialog& d) -> std::function<void(TImageProc&)> {
         auto* page = d.PageAs<TEqualizationPage>(epEqualization);
         // Only the red channel: Gray off, Red on (Space on the current line).
         page->Channels->setFocus();
         // The space key toggles the current line, so the row is set before each key press. Row 3
         // is Gray, checked at the start, and row 0 is red. CheckedChannels has one bit per row:
         // Gray alone is 8, red alone is 1.
         page->Channels->setCurrentRow(3);
         QTest::keyClick(page->Channels, Qt::Key_Space);
         page->Channels->setCurrentRow(0);
         QTest::keyClick(page->Channels, Qt::Key_Space);
         EXPECT_EQ(page->CheckedChannels(), 1);
         TRangeRuler* ruler = page->ThresholdRuler;
         // The drag starts on the low grip at 0 and ends at the pixel for 70. The level that comes
         // out depends on the ruler's pixel scale, so the checks ask for more than 50, and the
         // direct call takes the level the page really holds.
         DragOn(ruler, QPoint(ruler->PositionOf(0), ruler->height() - 4),
                QPoint(ruler->PositionOf(70), ruler->height() - 4));
         QTest::mouseClick(page->Equalize, Qt::LeftButton);
         EXPECT_GT(page->ThresholdLow[0], 50);
         EXPECT_EQ(page->ThresholdLow[1], 0);
         EXPECT_EQ(page->ThresholdLow[2], 0);
         // The three low thresholds travel packed in one colour, one per channel. Green and blue
         // stayed at 0, so they take no part in the change.
         const TColor low = RGB(page->ThresholdLow[0], 0, 0);
         return [low](TImageProc& p) { p.ApplyEqualization(low, kWhite, kBlack, kWhite, true); };
       }},
      {"BumpMap", epBumpMap,
       [](TEffectsDialog& d) -> std::function<void(TImageProc&)> {
         auto* page = d.PageAs<TBumpMapPage>(epBumpMap);
         TypeInto(page->Quantity, 30);
         // Replaces the starting 64 for the light's horizontal position, so the direct call begins
         // with 20 and keeps 48 from the centre.
         TypeInto(page->LightLeft, 20);
         // The 128 x 96 area: light centre (64, 48), size 64.
         return [](TImageProc& p) { p.BumpMapImage(20, 48, 64, 64, kWhite, 30); };
       }},
      {"Lens", epLens,
       [](TEffectsDialog& d) -> std::function<void(TImageProc&)> {
         auto* page = d.PageAs<TLensPage>(epLens);
         // A click in the source view places the lens: image point (40, 30) must arrive in the two
         // position boxes, and the direct call uses the same point.
         QTest::mouseClick(d.SourceView->viewport(), Qt::LeftButton, {}, ViewPoint(d.SourceView, 40, 30));
         EXPECT_EQ(page->LensLeft->value(), 40);
         EXPECT_EQ(page->LensTop->value(), 30);
         // The control counts in tenths above 1: a setting of 12 becomes the factor 1.0 + 12 /
         // 10.0 = 2.2.
         TypeInto(page->Refraction, 12);
         return [](TImageProc& p) { p.LensImage(40, 30, 64, 64, 1.0 + 12 / 10.0); };
       }},
      {"Wave", epWave,
       [](TEffectsDialog& d) -> std::function<void(TImageProc&)> {
         auto* page = d.PageAs<TWavePage>(epWave);
         TypeInto(page->Amplitude, 6);
         TypeInto(page->WaveLength, 14);
         // The click goes to the left end, on the box itself. A check box reacts on its indicator
         // and label, so a click in the middle of a wide one could miss both.
         QTest::mouseClick(page->Reflective, Qt::LeftButton, {}, QPoint(6, page->Reflective->height() / 2));
         EXPECT_TRUE(page->Reflective->isChecked());
         return [](TImageProc& p) { p.WaveImage(6, 14, 0, true); };
       }},
      {"MorphFilters", epMorphFilters,
       [](TEffectsDialog& d) -> std::function<void(TImageProc&)> {
         auto* page = d.PageAs<TMorphFiltersPage>(epMorphFilters);
         ClickRow(page->Filters, 2);  // "Opening"
         TypeInto(page->WindowSize, 2);
         return [](TImageProc& p) { p.ApplyMorphFilter(2, 2); };
       }},
      {"Rotate", epRotate,
       [](TEffectsDialog& d) -> std::function<void(TImageProc&)> {
         auto* page = d.PageAs<TRotatePage>(epRotate);
         QTest::mouseClick(page->Horizontally, Qt::LeftButton);
         TypeInto(page->Angle, 30);
         return [](TImageProc& p) { p.ApplyRotatePage(true, false, 30); };
       }},
      {"FFT", epFFT,
       [](TEffectsDialog& d) -> std::function<void(TImageProc&)> {
         auto* page = d.PageAs<TFftPage>(epFFT);
         TImageView* fv = page->FrequencyView;
         DragOn(fv->viewport(), ViewPoint(fv, 70, 50), ViewPoint(fv, 90, 66));
         QTest::mouseClick(page->ClearButton, Qt::LeftButton);
         // Filled from the page, so the direct call clears the very rectangle the drag produced,
         // whatever the view's rounding made of it. The lambda keeps its own copy, and the pointer
         // it passes to FftImage refers to that copy.
         TFftRect rect;
         EXPECT_TRUE(page->Rectangle(rect));
         EXPECT_EQ(page->ThumbnailN(), 128);
         return [rect](TImageProc& p) { p.FftImage(true, &rect, 128); };
       }},
  };
  return cases;
}

class EffectsPages : public test::EffectsFixture, public ::testing::WithParamInterface<PageCase> {
 protected:
  // A 160 x 120 page with the 128 x 96 box at (16, 12) selected.
  void LoadPage() {
    // The page is loaded before the box is selected, and the picture is kept before a dialog
    // opens. Both tests compare against it later, and the OK test also starts its second document
    // from it.
    Load(test::EffectsPattern(160, 120));
    SelectBox(16, 12, 144, 108);
    original = view.Bitmap();
  }
  TBitmap original;
};

TEST_P(EffectsPages, OkWritesTheOperationsResultAndThePreviewShowedIt) {
  const PageCase& c = GetParam();
  LoadPage();
  // These live outside the hook because the dialog and its pictures are used inside it alone; the
  // comparisons come after Run has returned.
  std::function<void(TImageProc&)> direct;
  TBitmap preview, okResult;
  QSize previewSource;
  const bool confirmed = Run(epAll, [&](TEffectsDialog& d) {
    ChoosePage(d, c.bit);
    // The page's first preview is awaited before the controls are worked, and the second wait then
    // covers the new settings. Without the second wait the picture read below could still belong
    // to the starting values.
    ASSERT_TRUE(test::WaitPreview(d));
    direct = c.operate(d);
    ASSERT_TRUE(test::WaitPreview(d));
    preview = d.PreviewResult();
    previewSource = QSize(d.PreviewSource().Width(), d.PreviewSource().Height());
    QTest::mouseClick(d.OkButton, Qt::LeftButton);
    // Read after the click on OK, when Source holds the result of the operation. The preview had
    // to be taken before the click.
    okResult = d.Source();
  });
  ASSERT_TRUE(confirmed);
  // A failed ASSERT inside the hook leaves the hook and not the test, so direct may still be empty
  // here. Calling an empty std::function would throw.
  ASSERT_TRUE(direct);
  // The small area is previewed at full size, and the preview is the result.
  EXPECT_EQ(previewSource, QSize(128, 96));
  EXPECT_TRUE(preview == okResult) << "preview " << preview.Width() << "x" << preview.Height() << ", result "
                                   << okResult.Width() << "x" << okResult.Height();
  // OK must have stored the whole page as it was before the operation, not just the selected area.
  EXPECT_TRUE(proc.UndoHoldsImage());
  EXPECT_TRUE(proc.UndoImage() == original);

  // The reference result: a second document with the same picture, background and selection as the
  // page had, and a fresh component attached to it. The dialog takes no part from here on, so a
  // setting lost between control and operation shows up as a difference.
  TImageDocument doc(original);
  doc.SetHostBackground(view.Background());
  doc.Selection() = view.Selection();
  doc.SelectionChanged();
  TImageProc other;
  other.SetAttachedView(&doc);
  direct(other);
  // Guards the comparison below. An operation that did nothing would leave both pictures equal and
  // prove nothing. The last check covers the whole page, so pixels outside the selection count
  // too.
  EXPECT_FALSE(doc.Image() == original) << "the setting should change the area";
  EXPECT_TRUE(view.Bitmap() == doc.Image());
}

TEST_P(EffectsPages, CancelLeavesThePageAndStoresNoUndo) {
  const PageCase& c = GetParam();
  LoadPage();
  // Cleared first, so that a mark left by the dialog on a cancelled run would be seen afterwards.
  view.Tag = 0;
  const bool confirmed = Run(epAll, [&](TEffectsDialog& d) {
    ChoosePage(d, c.bit);
    ASSERT_TRUE(test::WaitPreview(d));
    // The returned call is dropped; what counts here is that the controls were changed. The check
    // on the preview below makes sure there was a change for Cancel to discard.
    c.operate(d);
    ASSERT_TRUE(test::WaitPreview(d));
    EXPECT_FALSE(d.PreviewResult() == d.PreviewSource()) << "the setting should show in the preview";
    QTest::mouseClick(d.CancelButton, Qt::LeftButton);
  });
  EXPECT_FALSE(confirmed);
  EXPECT_TRUE(view.Bitmap() == original);
  EXPECT_EQ(view.Tag, 0);
  EXPECT_FALSE(proc.UndoHoldsImage());
}

// googletest builds test names from these, so they must be unique and hold no spaces. That is why
// the table says UserFilter where the tab's caption is "User filter".
INSTANTIATE_TEST_SUITE_P(AllPages, EffectsPages, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return info.param.name; });

// --- the dialog's frame -------------------------------------------------------

class EffectsDialogFrame : public test::EffectsFixture {};

// The tabs come in the dialog's own order, whatever way the mask is written: epWave | epLens shows
// Lens first. The colour and effect masks give six pages each and together make up the twelve of
// epAll.
TEST_F(EffectsDialogFrame, MasksChooseThePagesInOrder) {
  struct {
    int mask;
    QStringList captions;
  } cases[] = {
      {kEffectsMaskColors, {"Contrast", "HSV", "HSL", "RGB", "Equalization", "FFT"}},
      {kEffectsMaskEffects, {"User filter", "Bump map", "Lens", "Wave", "Morph filters", "Rotate"}},
      {epAll,
       {"Contrast", "HSV", "HSL", "RGB", "User filter", "Equalization", "Bump map", "Lens", "Wave",
        "Morph filters", "Rotate", "FFT"}},
      {epWave | epLens, {"Lens", "Wave"}},
  };
  TBitmap source = test::EffectsPattern(20, 10);
  for (const auto& c : cases) {
    TEffectsDialog d(source, c.mask);
    QStringList shown;
    for (int i = 0; i < d.PageControl->count(); ++i) shown << d.PageControl->tabText(i);
    EXPECT_EQ(shown, c.captions) << "mask " << c.mask;
  }
}

// A false result alone could also mean a cancelled dialog. That the hook was not called tells the
// two apart.
TEST_F(EffectsDialogFrame, NoPageMeansNoDialog) {
  Load(test::EffectsPattern(20, 10));
  EXPECT_FALSE(Run(0, [](TEffectsDialog&) {}));
  EXPECT_FALSE(hookCalled);
}

TEST_F(EffectsDialogFrame, PagesStartAtTheirInitialValuesOnFirstShowOfEachRun) {
  // The lens starts from the size of the area: for 90 x 40 the centre is (45, 20) and the width is
  // half of 90, which is 45.
  Load(test::EffectsPattern(90, 40));
  Run(epAll, [&](TEffectsDialog& d) {
    auto* wave = d.PageAs<TWavePage>(epWave);
    ChoosePage(d, epLens);
    auto* lens = d.PageAs<TLensPage>(epLens);
    EXPECT_EQ(lens->LensLeft->value(), 45);
    EXPECT_EQ(lens->LensTop->value(), 20);
    EXPECT_EQ(lens->LensWidth->value(), 45);
    EXPECT_EQ(lens->Refraction->Value(), 7);
    ChoosePage(d, epWave);
    EXPECT_EQ(wave->Amplitude->Value(), 10);
    EXPECT_EQ(wave->WaveLength->Value(), 10);
    // A value other than the starting 10, so that leaving the page and coming back would reveal a
    // reset.
    TypeInto(wave->Amplitude, 3);
    ChoosePage(d, epLens);
    ChoosePage(d, epWave);
    EXPECT_EQ(wave->Amplitude->Value(), 3) << "a page keeps its values within one run";
    auto* fft = d.PageAs<TFftPage>(epFFT);
    ChoosePage(d, epFFT);
    EXPECT_TRUE(fft->GrayScale->isChecked());
    auto* filter = d.PageAs<TUserFilterPage>(epUserFilter);
    ChoosePage(d, epUserFilter);
    EXPECT_EQ(filter->Presets->currentRow(), 0);
    EXPECT_EQ(filter->Record(), FilterPresets()[0].record);
    // Ctrl+Tab moves to the next page and the keyboard follows.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // The key goes to the widget that has the focus, as a real key press would, and rises from
    // there to the tab widget. Equalization follows User filter in the tab order.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(d.ActivePage()->Bit(), epEqualization);
    EXPECT_EQ(QApplication::focusWidget(), d.ActivePage()->FirstControl());
    QTest::mouseClick(d.CancelButton, Qt::LeftButton);
  });
  Run(epAll, [&](TEffectsDialog& d) {
    ChoosePage(d, epWave);
    EXPECT_EQ(d.PageAs<TWavePage>(epWave)->Amplitude->Value(), 10) << "a new run starts afresh";
    QTest::mouseClick(d.CancelButton, Qt::LeftButton);
  });
}

// Slider and box set each other, yet one change must give one signal. Three changes are made, so
// three values are expected; the 500 is reported as 100, after clamping.
TEST_F(EffectsDialogFrame, SliderAndBoxMoveTogether) {
  TValueSlider s("Amount", -100, 100, 0);
  QList<int> seen;
  QObject::connect(&s, &TValueSlider::ValueChanged, [&](int v) { seen << v; });
  s.Slider()->setValue(25);
  EXPECT_EQ(s.Edit()->value(), 25);
  s.Edit()->setValue(-70);
  EXPECT_EQ(s.Slider()->value(), -70);
  s.Edit()->setValue(500);  // clamped by the range
  EXPECT_EQ(s.Value(), 100);
  EXPECT_EQ(s.Slider()->value(), 100);
  EXPECT_EQ(seen, (QList<int>{25, -70, 100}));
}

// The ruler keeps Low at or below High: a grip moved past the other takes it along, so
// MoveHigh(50) with the low grip at 100 leaves both at 50.
TEST_F(EffectsDialogFrame, RulerGripsPushEachOther) {
  TRangeRuler r("Ruler");
  r.resize(272, 22);
  r.MoveLow(100);
  r.MoveHigh(50);  // drags the low grip down with it
  EXPECT_EQ(r.Low(), 50);
  EXPECT_EQ(r.High(), 50);
  r.MoveLow(200);  // pushes the high grip up
  EXPECT_EQ(r.Low(), 200);
  EXPECT_EQ(r.High(), 200);
  r.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&r));
  r.setFocus();
  // Plain arrows move the low grip and Shift with an arrow moves the high one, by one level each.
  // From 200 and 200 this gives 199 and 201.
  QTest::keyClick(&r, Qt::Key_Left);
  QTest::keyClick(&r, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(r.Low(), 199);
  EXPECT_EQ(r.High(), 201);
  // A drag from the low grip to the left end.
  DragOn(&r, QPoint(r.PositionOf(199), 12), QPoint(0, 12));
  // The grips are two levels apart when the mouse goes down, so the unchanged 201 shows that the
  // press took the low grip.
  EXPECT_EQ(r.Low(), 0);
  EXPECT_EQ(r.High(), 201);
}

TEST_F(EffectsDialogFrame, EqualizationGripsSetEveryCheckedChannel) {
  TBitmap source = test::EffectsPattern(40, 30);
  TEffectsDialog d(source, epEqualization);
  auto* page = d.PageAs<TEqualizationPage>(epEqualization);
  EXPECT_EQ(page->CheckedChannels(), 8);  // "Gray" only: all three channels
  // With Gray checked, one grip writes the level of all three channels at once.
  page->LevelRuler->MoveHigh(180);
  EXPECT_EQ(page->LevelHigh, (std::array<int, 3>{180, 180, 180}));
  // From here only blue, index 2, is checked. The grips must change its entry alone, and the 180
  // written earlier has to stay in the other two.
  page->Channels->item(3)->setCheckState(Qt::Unchecked);
  page->Channels->item(2)->setCheckState(Qt::Checked);
  page->LevelRuler->MoveLow(30);
  EXPECT_EQ(page->LevelLow, (std::array<int, 3>{0, 0, 30}));
  EXPECT_EQ(page->LevelHigh, (std::array<int, 3>{180, 180, 180}));
  page->ThresholdRuler->MoveHigh(90);
  EXPECT_EQ(page->ThresholdHigh, (std::array<int, 3>{255, 255, 90}));
  EXPECT_EQ(page->ThresholdLow, (std::array<int, 3>{0, 0, 0}));
  // The histogram counts every pixel once per channel.
  std::uint64_t total = 0;
  // Index 3 is the table after the three colour channels. Its counts must add up to the number of
  // pixels, 40 * 30 = 1200.
  for (std::uint64_t n : page->Histogram->Counts()[3]) total += n;
  EXPECT_EQ(total, 40u * 30u);
}

TEST_F(EffectsDialogFrame, LargeSourcePreviewsAReducedCopyWithScaledLengthsNeverAccumulating) {
  Load(test::EffectsPattern(1200, 900));
  Run(kEffectsMaskEffects, [&](TEffectsDialog& d) {
    ChoosePage(d, epWave);
    auto* wave = d.PageAs<TWavePage>(epWave);
    // Two settings in a row, each with its own preview. If the second were computed on top of the
    // first, the result would differ from a single wave of 80 on a clean copy.
    TypeInto(wave->Amplitude, 40);
    ASSERT_TRUE(test::WaitPreview(d));
    TypeInto(wave->Amplitude, 80);
    ASSERT_TRUE(test::WaitPreview(d));
    const TBitmap& copy = d.PreviewSource();
    ASSERT_LT(copy.Width(), 1200);
    ASSERT_LE(copy.Width(), d.ResultView->maximumViewportSize().width());
    ASSERT_LE(copy.Height(), d.ResultView->maximumViewportSize().height());
    TBitmap fresh;
    // Rebuilds the reduced copy from the page at the same size. Equality shows that the two
    // previews left the dialog's own copy unchanged.
    MakePreviewCopy(view.Bitmap(), QSize(copy.Width(), copy.Height()), fresh);
    EXPECT_TRUE(fresh == copy);
    // Lengths in pixels shrink with the picture. With a copy 600 wide, s is 0.5, so amplitude 80
    // becomes 40 and the starting wave length 10 becomes 5, each rounded to the nearest whole
    // number.
    const double s = static_cast<double>(copy.Width()) / 1200;
    WaveImage(fresh, static_cast<int>(std::lround(80 * s)), static_cast<int>(std::lround(10 * s)), 0, false);
    EXPECT_TRUE(d.PreviewResult() == fresh);
    QTest::mouseClick(d.CancelButton, Qt::LeftButton);
  });
}

TEST_F(EffectsDialogFrame, OkReportsProgressThroughTheComponent) {
  Load(test::EffectsPattern(300, 200));
  QList<int> percents;
  // Set on the component before the dialog runs. How many steps are reported is left open; the
  // last one has to be 100.
  proc.OnProgress = [&](void*, int p) { percents << p; };
  ASSERT_TRUE(Run(kEffectsMaskColors, [&](TEffectsDialog& d) {
    // Contrast is the first page of this mask, so no page is chosen first. OK is clicked without
    // waiting for a preview, so the result may not depend on one being finished.
    TypeInto(d.PageAs<TContrastPage>(epContrast)->Brightness, 10);
    QTest::mouseClick(d.OkButton, Qt::LeftButton);
  }));
  ASSERT_FALSE(percents.isEmpty());
  EXPECT_EQ(percents.back(), 100);
}

// A picture with shapes, gradients and edges, as a screenshot would hold.
TBitmap Scene(int w, int h) {
  // A new QImage of a given size has undefined pixels; the gradient fill over the whole rectangle
  // comes first and sets all of them.
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0, QColor(70, 130, 200));
  sky.setColorAt(1, QColor(230, 200, 150));
  p.fillRect(img.rect(), sky);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(250, 210, 60));
  p.setPen(Qt::NoPen);
  // Positions and sizes are fractions of the picture. At 320 x 200 the disc has its centre at
  // (230.4, 60) and a radius of 28.
  p.drawEllipse(QPointF(w * 0.72, h * 0.3), h * 0.14, h * 0.14);
  p.setBrush(QColor(40, 110, 60));
  p.drawRect(QRectF(0, h * 0.7, w, h * 0.3));
  p.setBrush(QColor(180, 60, 50));
  p.drawRect(QRectF(w * 0.15, h * 0.45, w * 0.25, h * 0.3));
  p.setPen(QPen(Qt::white, 3));
  p.drawText(QRectF(w * 0.15, h * 0.45, w * 0.25, h * 0.3), Qt::AlignCenter, "Snapvane");
  // Painting is ended before the pixels are read back and copied one by one into the TBitmap.
  p.end();
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb c = img.pixel(x, y);
      b.SetPixel(x, y, RGB(qRed(c), qGreen(c), qBlue(c)));
    }
  return b;
}

// Every page shows its controls and a preview of a setting of its own;
// with SNAPVANE_SCREENSHOT_DIR set, each page is saved there as
// effects-<page>.png.
TEST_F(EffectsDialogFrame, EveryPageShowsAPreviewOfItsSetting) {
  Load(Scene(320, 200));
  const QString shots = qEnvironmentVariable("SNAPVANE_SCREENSHOT_DIR");
  // Keyed by page bit. The loop below looks pages up with at(), which throws for a missing key, so
  // a page added to the dialog needs an entry here.
  const std::map<int, std::function<void(TEffectsDialog&)>> settings = {
      {epContrast, [](TEffectsDialog& d) { TypeInto(d.PageAs<TContrastPage>(epContrast)->Contrast, 45); }},
      {epHSV, [](TEffectsDialog& d) { TypeInto(d.PageAs<THSVPage>(epHSV)->Hue, 90); }},
      {epHSL, [](TEffectsDialog& d) { TypeInto(d.PageAs<THSLPage>(epHSL)->Saturation, 50); }},
      {epRGB, [](TEffectsDialog& d) { TypeInto(d.PageAs<TRGBPage>(epRGB)->Blue, 80); }},
      {epUserFilter,
       [](TEffectsDialog& d) { ClickRow(d.PageAs<TUserFilterPage>(epUserFilter)->Presets, 3); }},
      {epEqualization,
       [](TEffectsDialog& d) {
         auto* page = d.PageAs<TEqualizationPage>(epEqualization);
         // Low first, then high: 40 and 200 do not cross, so neither grip pushes the other.
         page->LevelRuler->MoveLow(40);
         page->LevelRuler->MoveHigh(200);
       }},
      {epBumpMap, [](TEffectsDialog& d) { TypeInto(d.PageAs<TBumpMapPage>(epBumpMap)->Quantity, 40); }},
      {epLens, [](TEffectsDialog& d) { TypeInto(d.PageAs<TLensPage>(epLens)->Refraction, 15); }},
      {epWave, [](TEffectsDialog& d) { TypeInto(d.PageAs<TWavePage>(epWave)->Amplitude, 8); }},
      {epMorphFilters,
       [](TEffectsDialog& d) { TypeInto(d.PageAs<TMorphFiltersPage>(epMorphFilters)->WindowSize, 3); }},
      {epRotate, [](TEffectsDialog& d) { TypeInto(d.PageAs<TRotatePage>(epRotate)->Angle, 20); }},
      {epFFT,
       [](TEffectsDialog& d) {
         auto* page = d.PageAs<TFftPage>(epFFT);
         TImageView* fv = page->FrequencyView;
         DragOn(fv->viewport(), ViewPoint(fv, 56, 56), ViewPoint(fv, 72, 72));
         QTest::mouseClick(page->ClearButton, Qt::LeftButton);
       }},
  };
  Run(epAll, [&](TEffectsDialog& d) {
    for (TEffectsPage* page : d.VisiblePages()) {
      d.SetActivePage(page->Bit());
      ASSERT_TRUE(test::WaitPreview(d)) << page->Caption().toStdString();
      // Held as a separate picture, since the setting applied next replaces the preview it is
      // compared with.
      const TBitmap before = d.PreviewResult();
      settings.at(page->Bit())(d);
      ASSERT_TRUE(test::WaitPreview(d)) << page->Caption().toStdString();
      EXPECT_FALSE(d.PreviewResult() == before) << page->Caption().toStdString();
      EXPECT_TRUE(d.PreviewSource() == view.Bitmap()) << "the small source is shown whole";
      // An unset variable reads as an empty string, and then nothing is written. The folder must
      // already exist, as saving does not create it. A caption such as "Morph filters" gives
      // effects-morph-filters.png.
      if (!shots.isEmpty()) {
        QString name = page->Caption().toLower();
        name.replace(' ', '-');
        d.grab().save(QDir(shots).filePath("effects-" + name + ".png"));
      }
    }
    QTest::mouseClick(d.CancelButton, Qt::LeftButton);
  });
}

}  // namespace
}  // namespace snapvane
