// SPDX-License-Identifier: GPL-3.0-or-later
// The Image and Colors commands in the real main window: each one gives what
// its operation gives and Undo brings back the exact pixels; the dialogs are
// driven with their own controls inside their modal loops; the menus, the
// enabling, the progress bar, the status window and the status panels.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <thread>

#include "app/effectsdialog.h"
#include "app/frmconvbw.h"
#include "app/frmresres.h"
#include "app/frmrotate.h"
#include "app/frmstat.h"
#include "app/imagecommands.h"
#include "app/statustext.h"
#include "app/updown.h"
#include "edittesting.h"
#include "imagetesting.h"

namespace snapvane {
namespace {

using test::Direct;
using test::Pattern;
using test::TypeInto;
using test::WhenModal;

// Triggers picture commands on a page of the main window and compares the result with the same
// TImageProc operation applied directly to the same picture. Page() adds the picture with a known
// background; Run() registers what to do with the dialog, triggers the command and returns when
// the modal loop has ended. The tests then read the active view, the status panels, the progress
// bar and the status window, and use Undo to get the source back. The last test goes past the menu
// and runs an operation through RunWithProgress to watch the window while it works.
constexpr TColor kPageBackground = RGB(1, 2, 3);

// What a test does with a command's dialog; null: the command has none.
using DialogAct = std::function<void(QWidget*)>;

// Turns a function for one dialog class into a DialogAct. A dialog of another class fails the
// assertion, which returns from the inner function before f could touch it; the caller sees only
// the recorded failure. D must be named at the call, as it cannot be deduced from a lambda.
template <class D>
DialogAct With(std::function<void(D&)> f) {
  return [f](QWidget* w) {
    D* d = qobject_cast<D*>(w);
    ASSERT_NE(d, nullptr) << w->metaObject()->className();
    f(*d);
  };
}

class ImageCommandTest : public test::EditFixture {
 protected:
  void SetUp() override {
    test::EditFixture::SetUp();
    // The command's dialogs run their own modal loops; the test drives them
    // from there (WhenModal).
    runDialog = [](QDialog& d) { return d.exec() == QDialog::Accepted; };
  }
  TPage* Page(const TBitmap& image) {
    TPage* page = AddPage(image);
    // An unusual colour, so that area filled with the background cannot be mistaken for black or
    // white.
    page->View->SetBackground(kPageBackground);
    return page;
  }
  const TBitmap& Image() { return form->ActiveView()->Bitmap(); }
  QProgressBar* ProgressBar() { return test::Named<QProgressBar>(*form, "ProgressBar1"); }
  TfrmStatus* Status() { return test::Named<TfrmStatus>(*form, "frmStatus"); }
  // Runs a command, handing its dialog to act.
  void Run(const char* name, const DialogAct& act = {}) {
    // Set inside the modal loop and read after Trigger() returns, so a command that never opens
    // its dialog is told apart from one whose dialog did nothing. act is registered first, because
    // Trigger() blocks while the dialog is open.
    bool shown = false;
    if (act)
      WhenModal([&](QWidget* w) {
        shown = true;
        act(w);
      });
    form->Trigger(name);
    if (act) {
      EXPECT_TRUE(shown) << name << ": no dialog";
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << name << ": a dialog stayed open";
  }
};

TEST_F(ImageCommandTest, EveryCommandGivesItsOperationAndUndoGivesBackTheExactPixels) {
  const TBitmap colour = Pattern(120, 90, 3);
  // The true-colour command needs a 1-bit page to start from; on the coloured page it would have
  // nothing to change and fail the check below.
  const TBitmap mono = Direct(colour, [](TImageProc& p) { p.MakeBlackWhiteDither(); });
  ASSERT_EQ(mono.PixelFormat(), TPixelFormat::pf1bit);
  struct Case {
    const char* command;
    const TBitmap* page;
    DialogAct dialog;
    std::function<void(TImageProc&)> op;
    const char* panel4;  // null: not checked
  } cases[] = {
      {"ImageVertFlip1", &colour, {}, [](TImageProc& p) { p.MirrorImage(1); }, nullptr},
      {"ImageHorzFlip1", &colour, {}, [](TImageProc& p) { p.MirrorImage(0); }, nullptr},
      {"ImageRotateLeft1", &colour, {}, [](TImageProc& p) { p.RotateImage(-90, true); }, nullptr},
      {"ImageRotateRight1", &colour, {}, [](TImageProc& p) { p.RotateImage(90, true); }, nullptr},
      {"ImageGrayScale1", &colour, {}, [](TImageProc& p) { p.MakeGray(); }, "Grayscale 24 Bit (True color)"},
      {"Image16Color1", &colour, {}, [](TImageProc& p) { p.ReduceColors(16); }, "24 Bit (True color)"},
      {"Image256Color1", &colour, {}, [](TImageProc& p) { p.ReduceColors(256); }, "24 Bit (True color)"},
      {"ImageTrueColor1", &mono, {}, [](TImageProc& p) { p.MakeTrueColor(); }, "24 Bit (True color)"},
      {"ImageBW1", &colour, With<TfConvBW>([](TfConvBW& d) { QTest::mouseClick(d.btnOK, Qt::LeftButton); }),
       [](TImageProc& p) { p.MakeBlackWhiteThreshold(1); }, "Black & White"},
      {"ImageBW1", &colour, With<TfConvBW>([](TfConvBW& d) {
         // Auto is expected as threshold -1, where the untouched dialog above gives 1.
         QTest::mouseClick(d.btnAuto, Qt::LeftButton);
         QTest::mouseClick(d.btnOK, Qt::LeftButton);
       }),
       [](TImageProc& p) { p.MakeBlackWhiteThreshold(-1); }, "Black & White"},
      {"ImageBW1", &colour, With<TfConvBW>([](TfConvBW& d) {
         // A radio button or check box takes clicks only on its mark and label, so the click goes
         // near the left edge; the centre of a wide control could miss.
         QTest::mouseClick(d.rbOrdered, Qt::LeftButton, {}, QPoint(5, 5));
         QTest::keyClick(&d, Qt::Key_Return);
       }),
       [](TImageProc& p) { p.MakeBlackWhiteDither(); }, "Black & White"},
      {"ImageRotate1", &colour, With<TfRotate>([](TfRotate& d) {
         TypeInto(d.Edit1, "30");
         QTest::mouseClick(d.chkAntialiasing, Qt::LeftButton, {}, QPoint(5, 5));
         QTest::mouseClick(d.btnOK, Qt::LeftButton);
       }),
       [](TImageProc& p) { p.RotateImage(30, true); }, nullptr},
      {"ImageRotate1", &colour, With<TfRotate>([](TfRotate& d) {
         // Two clicks down take the angle to -2; with the antialiasing box untouched the operation
         // gets false.
         QTest::mouseClick(d.UpDown1->DownButton(), Qt::LeftButton);
         QTest::mouseClick(d.UpDown1->DownButton(), Qt::LeftButton);
         QTest::keyClick(d.Edit1, Qt::Key_Return);
       }),
       [](TImageProc& p) { p.RotateImage(-2, false); }, nullptr},
      // A larger canvas takes the page view's background colour.
      {"ImageResize1", &colour, With<TfResize>([](TfResize& d) {
         // Only the width is typed: the height follows the 120 x 90 page, 200 * 90 / 120 = 150.
         TypeInto(d.Edit1, "200");
         QTest::mouseClick(d.btnOK, Qt::LeftButton);
       }),
       [](TImageProc& p) { p.ResizeCanvas(200, 150); }, nullptr},
      // "None" scales without a filter: filter 0 of the operation.
      {"ImageResample1", &colour, With<TfResize>([](TfResize& d) {
         // 250 * 90 / 120 is 187.5, and 188 is the height expected.
         TypeInto(d.Edit1, "250");
         QTest::mouseClick(d.btnOK, Qt::LeftButton);
       }),
       [](TImageProc& p) { p.ResampleImage(250, 188, 0); }, nullptr},
      {"ImageResample1", &colour, With<TfResize>([](TfResize& d) {
         // Without the aspect ratio the height stays at the page's 90 while the width becomes 60;
         // the filter chosen by name is number 5 of the operation.
         QTest::mouseClick(d.chkAspectRatio, Qt::LeftButton);
         TypeInto(d.Edit1, "60");
         d.cbFilter->setCurrentIndex(d.cbFilter->findText("Lanczos3"));
         QTest::mouseClick(d.btnOK, Qt::LeftButton);
       }),
       [](TImageProc& p) { p.ResampleImage(60, 90, 5); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    while (form->PageCount() > 0) form->ClosePage();
    Page(*c.page);
    ASSERT_TRUE(form->Action(c.command)->isEnabled());
    Run(c.command, c.dialog);
    // The same background goes to the direct operation, since rotating and enlarging fill new area
    // with it and would differ otherwise.
    const TBitmap expected = Direct(*c.page, c.op, kPageBackground);
    EXPECT_EQ(Image(), expected);
    // Without this a command and an operation that both did nothing would pass as equal.
    EXPECT_NE(Image(), *c.page) << "the command changed nothing";
    if (c.panel4) {
      EXPECT_EQ(form->PanelText(4), c.panel4);
    }
    EXPECT_EQ(form->PanelText(1).toStdString(), SizeText(Image()));
    EXPECT_FALSE(ProgressBar()->isVisible());
    EXPECT_LE(ProgressBar()->value(), 0) << "reset (-1) or set to 0";
    EXPECT_FALSE(Status()->isVisible());
    EXPECT_EQ(form->ActiveView()->Tag, 0) << "no command of these marks the page modified";
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    // A single Undo must be enough, also where the command changed the size or the number of bits
    // per pixel.
    form->Trigger("EditUndo1");
    EXPECT_EQ(Image(), *c.page) << "undo";
  }
}

TEST_F(ImageCommandTest, CancelAndSizesThatAreNoSizesLeaveThePageByteIdentical) {
  const TBitmap source = Pattern(64, 48, 5);
  // The OK cases all carry a size that must be refused; the Cancel cases carry a usable 100, so
  // there only the button keeps the page unchanged.
  struct Case {
    const char* command;
    const char* width;
    const char* height;  // null: follows the width
    bool ok;
  } cases[] = {
      {"ImageResize1", "", nullptr, true},    {"ImageResize1", "abc", nullptr, true},
      {"ImageResize1", "0", nullptr, true},   {"ImageResize1", "-20", nullptr, true},
      {"ImageResize1", "100", "0", true},     {"ImageResize1", "100", nullptr, false},
      {"ImageResample1", "", nullptr, true},  {"ImageResample1", "x1", nullptr, true},
      {"ImageResample1", "0", nullptr, true}, {"ImageResample1", "-3", nullptr, true},
      {"ImageResample1", "50", "-1", true},   {"ImageResample1", "100", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.width + (c.ok ? " OK" : " Cancel"));
    while (form->PageCount() > 0) form->ClosePage();
    Page(source);
    int statusShows = 0;
    // Lives for one case only and is set up before the command, so it counts that command's Show
    // events.
    test::TEventCounter counter(Status(), QEvent::Show, statusShows);
    Run(c.command, With<TfResize>([&](TfResize& d) {
          // With the ratio on, the height follows the width, so it is switched off before a height
          // of its own is typed.
          if (c.height) QTest::mouseClick(d.chkAspectRatio, Qt::LeftButton);
          TypeInto(d.Edit1, c.width);
          if (c.height) TypeInto(d.Edit2, c.height);
          QTest::mouseClick(c.ok ? d.btnOK : d.btnCancel, Qt::LeftButton);
        }));
    EXPECT_EQ(Image(), source);
    // OK shows the status window even when nothing is resized; it is hidden again.
    EXPECT_EQ(statusShows, c.ok ? 1 : 0);
    EXPECT_FALSE(Status()->isVisible());
    EXPECT_FALSE(ProgressBar()->isVisible());
    EXPECT_EQ(form->PanelText(1).toStdString(), SizeText(source));
  }
  // Rotate: the preview turns, Cancel leaves the page as it was.
  while (form->PageCount() > 0) form->ClosePage();
  Page(source);
  Run("ImageRotate1", With<TfRotate>([&](TfRotate& d) {
        TypeInto(d.Edit1, "45");
        EXPECT_NE(d.ImageView1->Bitmap(), source);
        QTest::mouseClick(d.btnCancel, Qt::LeftButton);
      }));
  EXPECT_EQ(Image(), source);
  Run("ImageBW1", With<TfConvBW>([](TfConvBW& d) { QTest::keyClick(&d, Qt::Key_Escape); }));
  EXPECT_EQ(Image(), source);
  EXPECT_EQ(form->PanelText(4), "Black & White") << "written whichever button closed the dialog";
}

TEST_F(ImageCommandTest, Rotate45AntialiasedGivesTheLargerImageWithSmoothEdges) {
  TBitmap white(80, 60);
  white.Fill(kWhite);
  Page(white);
  // Black replaces the fixture's background so that white and black are the only unblended
  // colours, and the loop below can count all others as blends.
  form->ActiveView()->SetBackground(kBlack);
  Run("ImageRotate1", With<TfRotate>([](TfRotate& d) {
        TypeInto(d.Edit1, "45");
        QTest::mouseClick(d.chkAntialiasing, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(d.btnOK, Qt::LeftButton);
      }));
  // 80 x 60 turned by 45 degrees needs about 99 x 99.
  EXPECT_GE(Image().Width(), 98);
  // (80 + 60) / sqrt(2) is 98.99 on either side; 98 leaves room for rounding.
  EXPECT_GE(Image().Height(), 98);
  int blended = 0;
  for (int y = 0; y < Image().Height(); ++y)
    for (int x = 0; x < Image().Width(); ++x) {
      const TColor c = Image().Pixel(x, y);
      if (c != kWhite && c != kBlack) ++blended;
    }
  // The turned outline is 2 * (80 + 60) = 280 pixels long, so 100 blended pixels is a cautious
  // floor.
  EXPECT_GT(blended, 100) << "the edges are blended into the background";
}

TEST_F(ImageCommandTest, CountingColoursAndColourCommandsOnOneBitPages) {
  TBitmap three(30, 20);
  three.Fill(RGB(255, 0, 0));
  for (int x = 0; x < 30; ++x) three.SetPixel(x, 5, RGB(0, 255, 0));
  // A red page with one green row and one blue pixel: a count of 3 proves that even a single pixel
  // is seen.
  three.SetPixel(3, 3, RGB(0, 0, 255));
  const TBitmap mono = Direct(Pattern(40, 30), [](TImageProc& p) { p.MakeBlackWhiteDither(); });
  // No pixel is set here, yet the message expected says 2 colors, as for the dithered page: a
  // 1-bit page is reported by what it can hold, not by what it uses.
  TBitmap allBlack(17, 9, TPixelFormat::pf1bit);
  struct Case {
    const TBitmap* page;
    const char* message;
  } cases[] = {{&three, "The active image has 3 colors. "},
               {&mono, "The active image has 2 colors. "},
               {&allBlack, "The active image has 2 colors. "}};
  for (const Case& c : cases) {
    while (form->PageCount() > 0) form->ClosePage();
    Page(*c.page);
    infos.clear();
    form->Trigger("ImageCalcColors1");
    EXPECT_EQ(infos, QStringList{c.message});
    EXPECT_EQ(Image(), *c.page);
  }
  // 16 Color, 256 Color and GrayScale leave a 1-bit page alone; the panel
  // is still written.
  for (const char* command : {"Image16Color1", "Image256Color1"}) {
    while (form->PageCount() > 0) form->ClosePage();
    Page(mono);
    form->Trigger(command);
    EXPECT_EQ(Image(), mono) << command;
    EXPECT_EQ(form->PanelText(4), "2 color") << command;
  }
  // Runs on the 1-bit page left open by the last pass of the loop.
  form->Trigger("ImageGrayScale1");
  EXPECT_EQ(Image(), mono);
  EXPECT_EQ(form->PanelText(4), "Grayscale 2 color");
}

// The places of every line are checked by the window's walking test; here:
// the enabling, and that the drop-down and context-menu lines run.
TEST_F(ImageCommandTest, CommandsAreEnabledWithAPageAndTheirLinesRunThem) {
  auto* rotate = test::Named<QToolBar>(*form, "ToolBar2")->findChild<QToolButton*>("RotateButton");
  auto* flip = test::Named<QToolBar>(*form, "ToolBar2")->findChild<QToolButton*>("FlipButton");
  ASSERT_TRUE(rotate && flip);
  EXPECT_EQ(rotate->defaultAction(), form->Action("ImageRotate1"));
  EXPECT_EQ(flip->defaultAction(), form->Action("ImageVertFlip1"));

  const char* commands[] = {
      "ImageVertFlip1",   "ImageHorzFlip1",    "ImageResize1",     "ImageResample1", "ImageRotate1",
      "ImageRotateLeft1", "ImageRotateRight1", "ImageGrayScale1",  "Image16Color1",  "Image256Color1",
      "ImageTrueColor1",  "ImageCalcColors1",  "ImageBW1",         "Canvas1",        "Image2",
      "ImageEffects1",    "ImageBrightness1",  "PopupBrightness1", "Contrast1"};
  // The same names are checked before and after a page is added, so an action that is enabled at
  // all times fails as well.
  for (const char* n : commands) EXPECT_FALSE(form->Action(n)->isEnabled()) << n;
  EXPECT_FALSE(rotate->isEnabled());
  Page(Pattern(8, 8));
  for (const char* n : commands) EXPECT_TRUE(form->Action(n)->isEnabled()) << n;
  EXPECT_TRUE(rotate->isEnabled());
  EXPECT_TRUE(flip->isEnabled());
  // The rotate button's drop-down runs Left.
  QAction* left = rotate->menu()->actions().at(0);
  ASSERT_EQ(left->objectName(), "ImageRotateLeft1");
  left->trigger();
  EXPECT_EQ(Image(), Direct(Pattern(8, 8), [](TImageProc& p) { p.RotateImage(-90, true); }));
  // The context menu's Color submenu runs Black & White.
  QMenu* popColor = form->Menu("PopupColor1");
  ASSERT_NE(popColor, nullptr);
  QAction* bw = nullptr;
  for (QAction* a : popColor->actions())
    if (a->objectName() == "ImageBW1") bw = a;
  ASSERT_NE(bw, nullptr);
  // A copy is needed: Image() returns a reference to the active view's bitmap, which the command
  // is about to change.
  const TBitmap before = Image();
  bool shown = false;
  // Run() triggers commands by name, so the modal hook is set by hand for this menu line. Return
  // accepts the dialog as it opens, which is threshold 1.
  WhenModal([&](QWidget* w) {
    shown = qobject_cast<TfConvBW*>(w) != nullptr;
    QTest::keyClick(w, Qt::Key_Return);
  });
  bw->trigger();
  EXPECT_TRUE(shown);
  EXPECT_EQ(Image(), Direct(before, [](TImageProc& p) { p.MakeBlackWhiteThreshold(1); }));
}

TEST_F(ImageCommandTest, EffectsAndAdjustCommandsOpenTheEffectsDialogWithTheirPages) {
  const TBitmap source = Pattern(48, 36, 9);
  const QStringList effects = {"User filter", "Bump map", "Lens", "Wave", "Morph filters", "Rotate"};
  const QStringList adjust = {"Contrast", "HSV", "HSL", "RGB", "Equalization", "FFT"};
  struct Case {
    const char* command;
    const QStringList* pages;
    bool ok;
  } cases[] = {{"ImageEffects1", &effects, false},   {"ImageEffects1", &effects, true},
               {"ImageBrightness1", &adjust, false}, {"ImageBrightness1", &adjust, true},
               {"Contrast1", &adjust, true},         {"PopupBrightness1", &adjust, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.ok ? " OK" : " Cancel"));
    while (form->PageCount() > 0) form->ClosePage();
    Page(source);
    ASSERT_TRUE(form->Action(c.command)->isEnabled());
    QStringList shown;
    Run(c.command, With<TEffectsDialog>([&](TEffectsDialog& d) {
          for (int i = 0; i < d.PageControl->count(); ++i) shown << d.PageControl->tabText(i);
          QTest::mouseClick(c.ok ? d.OkButton : d.CancelButton, Qt::LeftButton);
        }));
    EXPECT_EQ(shown, *c.pages);
    // After OK the picture is not compared, only what Undo makes of it; after Cancel Undo must
    // also leave the source.
    if (!c.ok) {
      EXPECT_EQ(Image(), source) << "Cancel changes nothing";
    }
    EXPECT_FALSE(ProgressBar()->isVisible());
    form->Trigger("EditUndo1");
    EXPECT_EQ(Image(), source) << "undo";
  }
}

TEST_F(ImageCommandTest, LongOperationsMoveTheProgressBarWhileTheWindowPaints) {
  TPage* page = Page(Pattern(16, 16));
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  ProgressBar()->show();
  QList<int> values;
  QObject::connect(ProgressBar(), &QProgressBar::valueChanged, [&](int v) { values << v; });
  int paints = 0;
  test::TEventCounter counter(ProgressBar(), QEvent::Paint, paints);
  TImageCommandContext ctx = ImageCommandContext(*form, Status());
  // Meanwhile a timer closes the window and runs a command: both wait for
  // nothing and are dropped, the page stays.
  bool closed = true;
  // Fires about 60 ms into an operation that sleeps 5 * 40 = 200 ms, so it needs the event loop to
  // run meanwhile. closed starts as true, so a timer that never fired fails the test too. A second
  // flip would cancel the operation's own and leave the original pattern, which the bitmap check
  // would notice.
  QTimer::singleShot(60, form.get(), [&] {
    closed = form->close();
    form->Trigger("ImageHorzFlip1");
  });
  RunWithProgress(ctx, [&] {
    for (int i = 1; i <= 5; ++i) {
      // Reports 20, 40, 60, 80 and 100; the sleeps leave the window time to handle each.
      form->ImageProc1().Progress(i * 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    form->ImageProc1().MirrorImage(0);
  });
  EXPECT_GE(values.size(), 3) << "the bar follows the operation";
  EXPECT_EQ(values.last(), 100);
  EXPECT_GE(paints, 2) << "the bar was painted while the operation ran";
  EXPECT_EQ(page->View->Bitmap(), Direct(Pattern(16, 16), [](TImageProc& p) { p.MirrorImage(0); }));
  EXPECT_EQ(form->ImageProc1().AttachedView(), page->View);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->PageCount(), 1);
  // A failure inside the operation reaches the caller on the window's thread.
  EXPECT_THROW(RunWithProgress(ctx, [] { throw std::runtime_error("out of memory"); }), std::runtime_error);
  // Updates must be on again after the exception as well, or the view would stop painting.
  EXPECT_TRUE(page->View->updatesEnabled());
}

}  // namespace
}  // namespace snapvane
