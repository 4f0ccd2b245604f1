// SPDX-License-Identifier: GPL-3.0-or-later
// The resize, rotate and black-and-white dialogs on their own, driven like
// a user drives them: typing into the edits, pressing the arrows, clicking
// the check boxes, radio buttons and the Auto toggle.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "app/frmconvbw.h"
#include "app/frmresres.h"
#include "app/frmrotate.h"
#include "app/frmstat.h"
#include "app/updown.h"
#include "edittesting.h"
#include "imagetesting.h"

namespace snapvane {
namespace {

using test::Direct;
using test::Pattern;
using test::TypeInto;

// The product is formed first and then divided, and only an exact half looks at evenness. 6 * 300
// / 400 is 4.5 and gives 4, while 10 * 3 / 4 is 7.5 and gives 8. Negative values mirror positive
// ones, so -6 gives -4. A zero divisor yields 0 instead of a division error.
TEST(ScaleHalfEven, RoundsTheQuotientToNearestWithHalvesToEven) {
  struct Case {
    long long v, num, den, expected;
  } cases[] = {
      {200, 300, 400, 150},
      {401, 300, 400, 301},
      {2, 300, 400, 2},
      {6, 300, 400, 4},
      {10, 3, 4, 8},
      {-6, 300, 400, -4},
      {-2, 300, 400, -2},
      {-401, 300, 400, -301},
      {7, 1, 2, 4},
      {5, 1, 2, 2},
      {0, 300, 400, 0},
      {5, 300, 0, 0},
      {32767, 32767, 1, 32767LL * 32767},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScaleHalfEven(c.v, c.num, c.den), c.expected) << c.v << " * " << c.num << " / " << c.den;
}

// A skip raised in SetUp keeps the test body from running, so no widget is made without a display.
// The derived fixtures leave SetUp alone and build their dialog in Open, which each test calls
// itself.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
  }
};

// --- Resize -----------------------------------------------------------------

class ResizeDialogTest : public DialogTest {
 protected:
  // A shown dialog over a 400 x 300 picture.
  void Open(bool canvas) {
    // The dialog gets a pointer to this bitmap, so the bitmap is a member and not a local of Open.
    // Calling Open again replaces the dialog, which lets a table test start each row from fresh
    // controls.
    source = Pattern(400, 300);
    dlg = std::make_unique<TfResize>();
    dlg->OriginalWidth = source.Width();
    dlg->OriginalHeight = source.Height();
    dlg->CanvasMode = canvas;
    // The two modes exclude each other here: a dialog opened for the canvas does not resample, and
    // the other way round.
    dlg->ResampleMode = !canvas;
    // The colour is the fill for canvas area outside the picture. The expected bitmaps in the
    // tests must be made with the same colour to compare equal.
    dlg->SetSource(&source, RGB(10, 20, 30));
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  }
  QString W() const { return dlg->Edit1->text(); }
  QString H() const { return dlg->Edit2->text(); }
  // Refers to the dialog's own bitmap, so each call sees the latest preview. The reference must
  // not be kept across a new Open, which destroys that dialog.
  const TBitmap& Preview() const { return dlg->ImageView1->Bitmap(); }

  TBitmap source;
  // Declared after source so that it is destroyed first, while the bitmap it was given still
  // exists.
  std::unique_ptr<TfResize> dlg;
};

TEST_F(ResizeDialogTest, OpensWithThePictureSizeFilterNoneAndTheDesignedControls) {
  Open(false);
  EXPECT_EQ(W(), "400");
  EXPECT_EQ(H(), "300");
  EXPECT_EQ(dlg->cbFilter->currentText(), "None");
  // The order matters as well as the names: the preview test passes the combo box index straight
  // to ResampleImage, where 5 has to go with Lanczos3.
  QStringList filters;
  for (int i = 0; i < dlg->cbFilter->count(); ++i) filters << dlg->cbFilter->itemText(i);
  EXPECT_EQ(filters, QStringList({"None", "Triangle", "Hermite", "Bell", "BSpline", "Lanczos3", "Mitchell"}));
  EXPECT_TRUE(dlg->chkAutoPreview->isChecked());
  EXPECT_TRUE(dlg->chkAspectRatio->isChecked());
  // Preview is only for manual use, so it starts disabled while Auto preview is checked.
  EXPECT_FALSE(dlg->btnPreview->isEnabled());
  EXPECT_EQ(dlg->UpDown1->Min(), 1);
  EXPECT_EQ(dlg->UpDown1->Max(), 32767);
  EXPECT_EQ(dlg->UpDown2->Increment, 10);
  EXPECT_EQ(dlg->ImageView1->BackgroundStyle(), TBackgroundStyle::bsChessboard);
  EXPECT_EQ(dlg->ImageView1->MouseInteraction(), TMouseInteraction::miZoom);
  EXPECT_EQ(Preview(), source);
  EXPECT_EQ(dlg->focusWidget(), dlg->Edit1);
  // Auto preview off enables Preview, on again disables it.
  QTest::mouseClick(dlg->chkAutoPreview, Qt::LeftButton);
  EXPECT_TRUE(dlg->btnPreview->isEnabled());
  QTest::mouseClick(dlg->chkAutoPreview, Qt::LeftButton);
  EXPECT_FALSE(dlg->btnPreview->isEnabled());
}

TEST_F(ResizeDialogTest, TypedSizesFollowTheAspectRatioRoundedHalfToEven) {
  // Each row types into one edit and leaves the other null; the untouched edit shows what the
  // dialog computed. Width 200 gives 200 * 300 / 400 = 150, and height 301 gives 301 * 400 / 300 =
  // 401.33, so 401. Text that is no number counts as 0 for the other edit but stays as typed in
  // its own.
  struct Case {
    const char* width;   // typed into the width, or null
    const char* height;  // typed into the height, or null
    bool aspect;
    const char* expectWidth;
    const char* expectHeight;
  } cases[] = {
      {"200", nullptr, true, "200", "150"},  {"401", nullptr, true, "401", "301"},  // 300.75
      {"2", nullptr, true, "2", "2"},  // 1.5 rounds to the even 2
      {"6", nullptr, true, "6", "4"},  // 4.5 rounds to the even 4
      {nullptr, "150", true, "200", "150"},  {nullptr, "301", true, "401", "301"},  // 401.33
      {"200", nullptr, false, "200", "300"}, {"abc", nullptr, true, "abc", "0"},
      {"", nullptr, true, "", "0"},          {"-8", nullptr, true, "-8", "-6"},
  };
  for (const Case& c : cases) {
    Open(false);
    // The box is checked when the dialog opens, so one click turns the ratio off.
    if (!c.aspect) QTest::mouseClick(dlg->chkAspectRatio, Qt::LeftButton);
    if (c.width) TypeInto(dlg->Edit1, c.width);
    if (c.height) TypeInto(dlg->Edit2, c.height);
    EXPECT_EQ(W(), c.expectWidth) << (c.width ? c.width : c.height);
    EXPECT_EQ(H(), c.expectHeight) << (c.width ? c.width : c.height);
    // Setting one edit from the other changes text in both, so the guard has to be released again
    // after each typed value, including the unreadable ones.
    EXPECT_FALSE(dlg->EditGuard);
  }
}

TEST_F(ResizeDialogTest, ArrowsPreviewTheSizeShownBeforeThePressThenStepByTen) {
  Open(false);
  QTest::mouseClick(dlg->UpDown1->UpButton(), Qt::LeftButton);
  // The preview was made at the size the edits showed: 400 x 300.
  EXPECT_EQ(Preview().Width(), 400);
  EXPECT_EQ(Preview().Height(), 300);
  // The click previews first and steps afterwards, so the edits are now one step ahead of the
  // picture.
  EXPECT_EQ(W(), "410");
  EXPECT_EQ(H(), "308");  // 307.5 to the even 308
  QTest::mouseClick(dlg->UpDown1->UpButton(), Qt::LeftButton);
  EXPECT_EQ(Preview().Width(), 410);
  EXPECT_EQ(Preview().Height(), 308);
  EXPECT_EQ(W(), "420");
  // The ratio is still that of 400 x 300: 420 * 300 / 400 is 315. Taken from the 410 x 308 preview
  // it would be 315.51 and show 316.
  EXPECT_EQ(H(), "315");
  // The arrow keys in an edit press the arrows.
  QTest::keyClick(dlg->Edit2, Qt::Key_Down);
  EXPECT_EQ(Preview().Width(), 420);
  // Here the height leads: 315 - 10 is 305, and the width follows as 305 * 400 / 300.
  EXPECT_EQ(H(), "305");
  EXPECT_EQ(W(), "407");  // 406.67
  // Without Auto preview an arrow only steps.
  QTest::mouseClick(dlg->chkAutoPreview, Qt::LeftButton);
  QTest::mouseClick(dlg->UpDown1->DownButton(), Qt::LeftButton);
  EXPECT_EQ(Preview().Width(), 420);
  EXPECT_EQ(W(), "397");
}

TEST_F(ResizeDialogTest, ArrowsStayWithinOneTo32767) {
  // A step that would pass a limit stops on it: 5 - 10 gives 1 and 32760 + 10 gives 32767. A typed
  // number beyond the range is cut to it before the step, so 99999 goes down from 32767 to 32757.
  struct Case {
    const char* typed;
    bool up;
    const char* expected;
  } cases[] = {
      {"5", false, "1"},         {"1", false, "1"},  {"32760", true, "32767"}, {"32767", true, "32767"},
      {"99999", false, "32757"}, {"x", true, "410"},  // no number: the last position
  };
  for (const Case& c : cases) {
    Open(false);
    // With ratio and Auto preview both off, a click does nothing but step the width, and huge
    // sizes are never rendered.
    QTest::mouseClick(dlg->chkAspectRatio, Qt::LeftButton);
    QTest::mouseClick(dlg->chkAutoPreview, Qt::LeftButton);
    // The arrows know the width once it was read; "x" steps from 400.
    dlg->UpDown1->Position();
    TypeInto(dlg->Edit1, c.typed);
    QTest::mouseClick(c.up ? dlg->UpDown1->UpButton() : dlg->UpDown1->DownButton(), Qt::LeftButton);
    EXPECT_EQ(W(), c.expected) << c.typed;
  }
}

TEST_F(ResizeDialogTest, PreviewsBuildOnEachOtherAndResetStartsAgain) {
  struct Case {
    bool canvas;
    int filter;
  } cases[] = {{false, 0}, {false, 5}, {true, 0}};
  for (const Case& c : cases) {
    Open(c.canvas);
    // The Preview button can be clicked only with Auto preview off, and typing or arrows then
    // leave the picture alone between clicks.
    QTest::mouseClick(dlg->chkAutoPreview, Qt::LeftButton);
    dlg->cbFilter->setCurrentIndex(c.filter);
    TypeInto(dlg->Edit1, "200");
    QTest::mouseClick(dlg->btnPreview, Qt::LeftButton);
    // The expected picture comes from running the same image operation without the dialog. The
    // height of 150 was not typed; it follows from the width of 200 through the aspect ratio.
    TBitmap expected = Direct(
        source,
        [&](TImageProc& p) {
          if (c.canvas)
            p.ResizeCanvas(200, 150);
          else
            p.ResampleImage(200, 150, c.filter);
        },
        RGB(10, 20, 30));
    EXPECT_EQ(Preview(), expected) << c.canvas << " " << c.filter;
    TypeInto(dlg->Edit1, "100");
    QTest::mouseClick(dlg->btnPreview, Qt::LeftButton);
    // The first result is the input of the second operation, so the expectation chains just as the
    // dialog does.
    expected = Direct(
        expected,
        [&](TImageProc& p) {
          if (c.canvas)
            p.ResizeCanvas(100, 75);
          else
            p.ResampleImage(100, 75, c.filter);
        },
        RGB(10, 20, 30));
    EXPECT_EQ(Preview(), expected) << "the second preview works on the first";
    // Sizes that are no numbers, 0 or negative preview nothing.
    for (const char* bad : {"", "abc", "0", "-5"}) {
      // The height follows the bad width: it becomes 0 for the first three, and -5 gives -3.75,
      // rounded to -4. The last good preview must stay as it is.
      TypeInto(dlg->Edit1, bad);
      QTest::mouseClick(dlg->btnPreview, Qt::LeftButton);
      EXPECT_EQ(Preview(), expected) << bad;
    }
    QTest::mouseClick(dlg->btnReset, Qt::LeftButton);
    EXPECT_EQ(Preview(), source);
    EXPECT_EQ(W(), "400");
    EXPECT_EQ(H(), "300");
    // The row with filter 5 is the one that shows the combo box really goes back to None.
    EXPECT_EQ(dlg->cbFilter->currentIndex(), 0);
    EXPECT_EQ(dlg->OriginalWidth, 400);
    EXPECT_EQ(dlg->focusWidget(), dlg->Edit1);
  }
}

TEST_F(ResizeDialogTest, CanvasPreviewFillsWithThePageBackground) {
  Open(true);
  // Without this the height would follow the typed width, and the preview would not be 410 x 300.
  QTest::mouseClick(dlg->chkAspectRatio, Qt::LeftButton);
  TypeInto(dlg->Edit1, "410");
  QTest::mouseClick(dlg->UpDown2->UpButton(), Qt::LeftButton);  // previews 410 x 300
  ASSERT_EQ(Preview().Width(), 410);
  // Column 405 lies beyond the 400 columns of the picture and takes the fill colour. Column 399 is
  // the last old one and keeps its pixel, so the picture stays at the left edge when the canvas
  // widens.
  EXPECT_EQ(Preview().Pixel(405, 10), RGB(10, 20, 30));
  EXPECT_EQ(Preview().Pixel(399, 10), source.Pixel(399, 10));
}

// --- Rotate -----------------------------------------------------------------

class RotateDialogTest : public DialogTest {
 protected:
  void Open() {
    // The dialog reads both picture and background from a page view. This background fills the
    // corners that a rotation uncovers, which is why Rotated uses the same colour.
    page = std::make_unique<TImageView>();
    page->SetBackground(RGB(200, 0, 0));
    source = Pattern(60, 40);
    page->AssignImage(source);
    dlg = std::make_unique<TfRotate>();
    dlg->SetSource(*page);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  }
  // Starts from the untouched source on each call, so the result stands for one single rotation by
  // the full angle.
  TBitmap Rotated(int angle, bool aa) const {
    return Direct(
        source, [&](TImageProc& p) { p.RotateImage(angle, aa); }, RGB(200, 0, 0));
  }

  TBitmap source;
  std::unique_ptr<TImageView> page;
  std::unique_ptr<TfRotate> dlg;
};

TEST_F(RotateDialogTest, PreviewShowsTheSourceRotatedAsSetNeverAddingUp) {
  enum Act { Type, Up, Down, KeyUp, ToggleAA };
  // The steps share one dialog and each builds on the state the last one left, so their order
  // matters. The preview follows the typed text even where the applied angle does not: "abc"
  // previews 0 but keeps 46, and 1000 previews 1000 but applies 359.
  struct Step {
    Act act;
    const char* text;
    int previewAngle;  // what the preview must show
    bool aa;
    int angle;  // what OK would apply
  } steps[] = {
      {Type, "45", 45, false, 45},       {ToggleAA, nullptr, 45, true, 45},
      {Up, nullptr, 46, true, 46},       {KeyUp, nullptr, 47, true, 47},
      {Down, nullptr, 46, true, 46},     {Type, "abc", 0, true, 46},
      {Type, "-90", -90, true, -90},     {ToggleAA, nullptr, -90, false, -90},
      {Type, "1000", 1000, false, 359},  {Up, nullptr, 359, false, 359},  // no wrap-around
      {Type, "-359", -359, false, -359}, {Down, nullptr, -359, false, -359},
  };
  Open();
  EXPECT_EQ(dlg->Edit1->text(), "0");
  EXPECT_FALSE(dlg->chkAntialiasing->isChecked());
  EXPECT_EQ(dlg->ImageView1->Bitmap(), source);
  for (const Step& s : steps) {
    switch (s.act) {
      case Type:
        TypeInto(dlg->Edit1, s.text);
        break;
      case Up:
        QTest::mouseClick(dlg->UpDown1->UpButton(), Qt::LeftButton);
        break;
      case Down:
        QTest::mouseClick(dlg->UpDown1->DownButton(), Qt::LeftButton);
        break;
      case KeyUp:
        QTest::keyClick(dlg->Edit1, Qt::Key_Up);
        break;
      case ToggleAA:
        // QTest clicks the centre of a widget by default, which in a wide check box can fall
        // outside its clickable part; a point near the left edge hits the indicator.
        QTest::mouseClick(dlg->chkAntialiasing, Qt::LeftButton, {}, QPoint(5, 5));
        break;
    }
    // Steps without text are named by their enum number, for example 1 for Up and 4 for ToggleAA.
    const std::string what = (s.text ? std::string(s.text) : std::to_string(s.act));
    EXPECT_EQ(dlg->chkAntialiasing->isChecked(), s.aa) << what;
    // After 45 and one press of Up this expects a rotation by 46. A preview rotated on top of the
    // last one would show 91.
    EXPECT_EQ(dlg->ImageView1->Bitmap(), Rotated(s.previewAngle, s.aa)) << what;
    EXPECT_EQ(dlg->Angle(), s.angle) << what;
    EXPECT_EQ(dlg->Antialias(), s.aa) << what;
  }
  // The page itself is never touched by the preview.
  EXPECT_EQ(page->Bitmap(), source);
}

// --- Black and white ------------------------------------------------------

TEST_F(DialogTest, BlackWhiteDialogEnablesThresholdControlsAsTheButtonsAreSet) {
  enum Act { Ordered, Threshold, Auto, TypeValue };
  // Each row clicks through its acts on a new dialog. Auto is a toggle: once gives threshold -1,
  // twice brings back 1. Ordered leaves the threshold value alone and only switches the group off,
  // so Auto followed by Ordered still reports -1.
  struct Case {
    std::vector<Act> acts;
    bool ordered;
    int threshold;
    // The two flags are independent. With Ordered alone the group is disabled while the edit keeps
    // its own enabled state, which isEnabledTo can see and isEnabled would hide.
    bool groupEnabled, editEnabled;
  } cases[] = {
      {{}, false, 1, true, true},
      {{TypeValue}, false, 120, true, true},
      {{Auto}, false, -1, true, false},
      {{Auto, Auto}, false, 1, true, true},
      {{Ordered}, true, 1, false, true},
      {{Ordered, Threshold}, false, 1, true, true},
      {{Auto, Ordered}, true, -1, false, false},
  };
  for (const Case& c : cases) {
    TfConvBW dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.windowTitle(), "Convert to Black & White");
    for (Act a : c.acts) {
      switch (a) {
        case Ordered:
          QTest::mouseClick(dlg.rbOrdered, Qt::LeftButton, {}, QPoint(5, 5));
          break;
        case Threshold:
          QTest::mouseClick(dlg.rbThreshold, Qt::LeftButton, {}, QPoint(5, 5));
          break;
        case Auto:
          QTest::mouseClick(dlg.btnAuto, Qt::LeftButton);
          break;
        case TypeValue:
          TypeInto(dlg.Edit1, "120");
          break;
      }
    }
    EXPECT_EQ(dlg.Ordered(), c.ordered);
    EXPECT_EQ(dlg.Threshold(), c.threshold);
    EXPECT_EQ(dlg.GroupBox1->isEnabled(), c.groupEnabled);
    // The Auto rule within the group (a disabled group disables all it holds).
    EXPECT_EQ(dlg.Edit1->isEnabledTo(dlg.GroupBox1), c.editEnabled);
    EXPECT_EQ(dlg.Label1->isEnabledTo(dlg.GroupBox1), c.editEnabled);
  }
  // A text that is not a number is threshold 0.
  TfConvBW dlg;
  // The value is read from the text on demand, so this dialog need not be shown.
  dlg.Edit1->setText("dark");
  EXPECT_EQ(dlg.Threshold(), 0);
}

TEST_F(DialogTest, StatusWindowShowsItsLabelAtOnce) {
  TfrmStatus status;
  EXPECT_EQ(status.windowTitle(), "Processing ...");
  EXPECT_EQ(status.Header->text(), " Processing Image....");
  // No show() and no event loop run come before the checks, so ShowStatus itself has to make the
  // window visible and set the text.
  status.ShowStatus("Resizing image...");
  EXPECT_TRUE(status.isVisible());
  EXPECT_EQ(status.lblStatus->text(), "Resizing image...");
  EXPECT_FALSE(status.windowFlags() & Qt::WindowCloseButtonHint);
}

}  // namespace
}  // namespace snapvane
