// SPDX-License-Identifier: GPL-3.0-or-later
// The main window in-process: frame, actions, pages, status texts, the
// close questions and the settings it reads.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <deque>

#include "app/formmain.h"
#include "app/imagedialogs.h"
#include "formtesting.h"
#include "testutil.h"

namespace snapvane {
namespace {

using test::ReadFile;
using test::WriteFile;

// A main window over a settings file of its own, with scripted answers.
class FormMainTest : public ::testing::Test, protected test::ScriptedBoxes {
 protected:
  // Each test starts without a settings file: the temporary folder is new and an empty argument
  // writes nothing into it.
  void SetUp() override { Make(""); }

  // Builds a main window over softinit.ini in the temporary folder. It can be called again inside
  // a test to stand for a restart. An empty argument leaves the file alone, so whatever the
  // previous window stored there is read back; a non-empty one puts the given settings in place
  // before the window reads them.
  void Make(const std::string& settings) {
    // The old window goes before the file is written and the next window is built, so two main
    // windows never overlap and nothing the old one does while closing down can land on the new
    // settings.
    form.reset();
    path = QDir(dir.path()).filePath("softinit.ini").toStdString();
    if (!settings.empty()) WriteFile(path, settings);
    form = std::make_unique<TFormMain>(TSettingsStore({path, ""}));
    form->SetDefaultCaptureFolder("/tmp/MyCaptures/");
    // The scripted boxes have to be in place before CreateForm(), because reading the settings can
    // already raise an error box. The test with the delay "abc" finds its message in errors right
    // after Make().
    AnswerBoxes(*form);
    form->CreateForm();
  }

  // A page holding a w x h image, shown, with the given modified flag.
  TPage* AddPage(int w = 40, int h = 30, int modified = 0) {
    // CreatePage() leaves the view hidden, so it is shown here by hand. Tag is the modified flag
    // and is set after AssignImage(), so the caller's value is the one that stands. The page is
    // filled without running a command, hence the explicit RefreshCommands().
    TPage* page = form->CreatePage();
    page->View->AssignImage(TBitmap(w, h));
    page->View->Tag = modified;
    page->View->show();
    form->RefreshCommands();
    return page;
  }

  // Captions in tab order, which lets a test check with one comparison which pages are left and
  // how they are ordered.
  QStringList Captions() const {
    QStringList c;
    for (int i = 0; i < form->PageCount(); ++i) c << form->PageCaption(i);
    return c;
  }

  // Declared before form, so it is destroyed after it: members go in reverse order, and the window
  // can still reach its settings file while it is being torn down.
  QTemporaryDir dir;
  std::string path;
  std::unique_ptr<TFormMain> form;
};

TEST_F(FormMainTest, FrameHasTheDesignedPartsAndNames) {
  EXPECT_EQ(form->windowTitle(), "Snapvane");
  EXPECT_EQ(form->objectName(), "FormMain");
  EXPECT_EQ(test::Named<QFrame>(*form, "Panel1")->height(), 62);
  const char* buttons[] = {"btn_open", "btn_save",    "btn_desktop", "btn_window",   "btn_area", "btn_object",
                           "btn_tray", "btn_options", "btn_help",    "btn_homepage", "btn_exit"};
  for (const char* b : buttons) {
    // The pointer is used on the next lines, so a missing button has to end the test here with its
    // name instead of crashing.
    auto* button = form->findChild<QToolButton*>(b);
    ASSERT_NE(button, nullptr) << b;
    EXPECT_EQ(button->size(), QSize(57, 57)) << b;
  }
  EXPECT_EQ(form->findChild<QToolButton*>("btn_save")->toolTip(), "Save");
  EXPECT_EQ(form->findChild<QToolButton*>("btn_open")->toolTip(), "Open (Ctrl+O)");
  EXPECT_EQ(test::Named<QToolBar>(*form, "ToolBar2")->height(), 30);
  EXPECT_EQ(test::Named<QProgressBar>(*form, "ProgressBar1")->height(), 8);
  EXPECT_EQ(test::Named<QProgressBar>(*form, "ProgressBar1")->maximum(), 100);
  EXPECT_EQ(form->statusBar()->objectName(), "StatusBar1");
  // Index i is the panel number used by PanelText() and PanelWidth(). The 160 of panel 2 matters
  // again in the selection test, where that panel changes its width with what it shows.
  const int widths[] = {200, 200, 160, 160, 150, 50};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(form->PanelWidth(i), widths[i]) << i;
  EXPECT_EQ(test::Named<QComboBox>(*form, "ZoomCombo")->currentText(), "100%");
  EXPECT_EQ(test::Named<QComboBox>(*form, "ZoomCombo")->count(), 26);
  EXPECT_EQ(test::Named<QComboBox>(*form, "ZoomCombo")->itemText(0), "FIT");
  EXPECT_EQ(test::Named<QComboBox>(*form, "ZoomCombo")->maxVisibleItems(), 13);
  QStringList menus;
  for (QAction* a : form->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, QStringList({"&File", "&Edit", "&Capture", "&Image", "C&olors", "&Annotate", "&Selection",
                                "&View", "&Options", "&Help"}));
}

TEST_F(FormMainTest, ActionsCarryCaptionHintAndShortcut) {
  struct Case {
    const char* name;
    const char* caption;
    const char* tip;
    const char* status;
    const char* key;
  } cases[] = {
      {"FileNew1", "&New", "New", "Create a new file", "Ctrl+N"},
      {"FileOpen1", "&Open", "Open", "Open a file", "Ctrl+O"},
      {"FileSave1", "&Save", "Save", "Save current file", "Ctrl+S"},
      {"FileSaveAs1", "Save &As...", "Save As", "Save current file with different name", ""},
      {"FileProperties1", "&Properties...", "Image properties", "Image properties", ""},
      {"FileExit1", "E&xit", "Exit", "Exit application", ""},
      {"EditCopy1", "&Copy", "Copy", "Copies the selection and puts it on the Clipboard", "Ctrl+C"},
      {"EditPaste1", "&Paste clipboard to active image", "Paste", "Inserts Clipboard contents", "Ctrl+V"},
      {"EditPasteNew1", "Paste clipboard into new image", "", "", "Ctrl+Shift+V"},
      {"EditPasteNewKey1", "Paste clipboard into new image", "", "", "Ctrl+V"},
      {"CaptureDesktop1", "Desktop", "Capture Desktop", "Capture Image of the Desktop", "F5"},
      {"CaptureActive1", "Active &Window", "Capture Active Window", "Capture Image of Active Window", "F6"},
      {"CaptureScreen1", "&Screen", "Capture Screen", "Capture Image of the Monitor under the Mouse", ""},
      {"CaptureArea1", "&Area", "Capture Selection", "Capture Image of Selected Area", "F7"},
      {"CaptureObject1", "Window &Object", "Capture Object", "Capture Selected Object", "F8"},
      {"Minimize1", "Minimize", "Minimize Main Window", "Minimize Main Window Before Capture", ""},
      {"SelectRect1", "&Rectangle", "Select Rectangle", "Select Rectangle", ""},
      {"ImageHorzFlip1", "&Horzontal", "Flip image horzontally", "Flip image horzontally", ""},
      {"ImageBW1", "&Black && White", "convert to black & white", "convert to black & white", ""},
      {"HelpContents1", "Help Contents", "Help Contents", "Display Component Help Contents", ""},
  };
  for (const Case& c : cases) {
    QAction* a = form->Action(c.name);
    EXPECT_EQ(a->text(), c.caption) << c.name;
    // An empty tip in the table means "not checked". QAction::toolTip() falls back to a text made
    // from the caption when no tip was set, so comparing it with an empty string would fail.
    if (*c.tip) {
      EXPECT_EQ(a->toolTip(), c.tip) << c.name;
    }
    EXPECT_EQ(a->statusTip(), c.status) << c.name;
    // An action without a shortcut gives an empty string, so rows with an empty key check that no
    // key is assigned. Ctrl+V stands in two rows; only the assignment is checked here, not which
    // of the two actions is enabled.
    EXPECT_EQ(a->shortcut().toString(), c.key) << c.name;
  }
  // These three are checkable actions that start out checked when there is no settings file.
  EXPECT_TRUE(form->Action("SelectRect1")->isChecked());
  EXPECT_TRUE(form->Action("EnableHot1")->isChecked());
  EXPECT_TRUE(form->Action("Minimize1")->isChecked());
  EXPECT_EQ(form->Action("Canvas1")->text(), "&Canvas...");
  EXPECT_EQ(form->Action("Contrast1")->text(), "&Contrast");
}

TEST_F(FormMainTest, CommandsOfLaterIssuesStayDisabledAndBoundOnesFollowPages) {
  AddPage();
  // Bound and needing a page: enabled now.
  for (const char* n :
       {"FileClose1", "FileCloseAll1", "FileNew1", "FileExit1", "SelectCircle1", "ActualPixel1"})
    EXPECT_TRUE(form->Action(n)->isEnabled()) << n;
  // No handler yet: disabled even with a page.
  for (QAction* a : form->findChildren<QAction*>()) {
    // The filter keeps only named actions that belong directly to the form and stand in the
    // command table without a Run handler. Unnamed actions and those owned by child widgets are
    // passed over, since the rule below says nothing about them.
    if (!a->objectName().isEmpty() && a->parent() == form.get() && form->Commands().Find(a->objectName()) &&
        !form->Commands().Find(a->objectName())->Run) {
      EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    }
  }
  // Binding a command while its action is disabled enables it (and its
  // button) at once; binding again replaces the handler.
  form->Action("HelpContents1")->setEnabled(false);
  // The action was switched off just above, so the binding itself has to switch it on again. The
  // click then covers the whole way from button to action to handler: a disabled button would
  // swallow it and ran would stay false.
  bool ran = false;
  form->BindCommand("HelpContents1", [&] { ran = true; });
  EXPECT_TRUE(form->Action("HelpContents1")->isEnabled());
  EXPECT_TRUE(form->findChild<QToolButton*>("btn_help")->isEnabled());
  QTest::mouseClick(form->findChild<QToolButton*>("btn_help"), Qt::LeftButton);
  EXPECT_TRUE(ran);
  // A thrown failure reaches the error box; an abort is silent.
  form->BindCommand("FileSave1", [] { throw std::runtime_error("disk full"); });
  // The page added at the start keeps FileSave1 enabled, and trigger() does nothing on a disabled
  // action. Qt does not support exceptions that leave a slot, so the form has to catch this one
  // before control returns to trigger().
  form->Action("FileSave1")->trigger();
  EXPECT_EQ(errors, QStringList{"disk full"});
  form->BindCommand("FileSave1", [] { throw TAbort(); });
  form->Action("FileSave1")->trigger();
  // The one entry is still "disk full" from the step before; TAbort added nothing to it.
  EXPECT_EQ(errors.size(), 1);
}

TEST_F(FormMainTest, HintsLongPartGoesToPanelZero) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // showStatusText() sends the form a status tip event, the same one that hovering over a menu
  // item causes. The form answers it by writing panel 0 instead of showing a message over the
  // whole status bar.
  form->Action("FileSaveAs1")->showStatusText(form.get());
  EXPECT_EQ(form->PanelText(0), "Save current file with different name");
  // An empty hint leaves the panel as it was.
  QAction empty(form.get());
  empty.showStatusText(form.get());
  EXPECT_EQ(form->PanelText(0), "Save current file with different name");
}

TEST_F(FormMainTest, WithNoPageThePanelsHoldNineSpacesAndTheWorkspaceIsHidden) {
  // The window has to be shown, because isVisible() is false for each child of a hidden window and
  // the checks for a hidden workspace would then pass without proving anything.
  form->show();
  EXPECT_EQ(form->PageCount(), 0);
  // Panel 0 is left out because it belongs to the hints. The same four panels are checked again
  // after the last page closes, so the blanks have to be restored and not just be there at the
  // start.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(form->PanelText(i), "         ") << i;
  EXPECT_FALSE(test::Named<QTabWidget>(*form, "PageControl1")->isVisible());
  EXPECT_FALSE(form->Menu("Image1")->menuAction()->isEnabled());
  EXPECT_FALSE(test::Named<QComboBox>(*form, "ZoomCombo")->isEnabled());
  EXPECT_FALSE(form->Action("FileClose1")->isEnabled());
  AddPage(40, 30);
  EXPECT_TRUE(test::Named<QTabWidget>(*form, "PageControl1")->isVisible());
  EXPECT_TRUE(form->Menu("Colors1")->menuAction()->isEnabled());
  // Height comes before width, the reverse of the argument order of AddPage(40, 30).
  EXPECT_EQ(form->PanelText(1), " Height: 30 pixels  Width: 40 pixels ");
  EXPECT_EQ(form->PanelText(4), "24 Bit (True color)");
  form->ClosePage();
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(form->PanelText(i), "         ") << i;
  EXPECT_FALSE(test::Named<QTabWidget>(*form, "PageControl1")->isVisible());
}

TEST_F(FormMainTest, FirstPageIsImage0AndPagesCountFromZero) {
  // CreatePage() is called directly instead of AddPage(), which would fill and show the view and
  // so hide the state a bare page starts in.
  TPage* first = form->CreatePage();
  EXPECT_EQ(form->PageCaption(0), "Image0");
  EXPECT_EQ(form->NewestPage(), first);
  EXPECT_EQ(form->NewestView(), first->View);
  // isVisibleTo() asks whether the view would be visible if its page were. The form is not shown
  // in this test, so isVisible() would be false in any case.
  EXPECT_FALSE(first->View->isVisibleTo(first));  // hidden until filled
  EXPECT_EQ(first->View->Tag, 0);
  EXPECT_EQ(first->View->MouseInteraction(), TMouseInteraction::miSelect);
  // The file component works on the newest view, and lets go of it when
  // its page closes.
  EXPECT_EQ(form->ImageIO1().AttachedView(), first->View);
  form->CreatePage();
  EXPECT_EQ(Captions(), QStringList({"Image0", "Image1"}));
  EXPECT_EQ(form->ActivePageIndex(), 1);
  EXPECT_EQ(form->ImageIO1().AttachedView(), form->NewestView());
  // This closes Image1, the active and newest page. Image0 is still open, but the file component
  // is not moved over to it: it is left without a view.
  form->ClosePage();
  EXPECT_EQ(form->ImageIO1().AttachedView(), nullptr);
}

TEST_F(FormMainTest, NewPageTakesTheBackgroundColourFromTheSettings) {
  // The value reads the same from either end, 00 FF 00, so the checks below hold whichever of red
  // and blue comes first in the pixel format.
  Make("[Options]\nimageviewbackgroundcolor=0x00FF00\n");
  form->Action("FileNew1")->trigger();
  ASSERT_EQ(form->PageCount(), 1);
  TImageView* v = form->ActiveView();
  // A page made by the New command is called Untitled, where CreatePage() alone gives Image; the
  // number starts from zero for both.
  EXPECT_EQ(form->PageCaption(0), "Untitled0");
  EXPECT_EQ(form->ActivePage()->ImageIndex, 6);
  EXPECT_EQ(v->Bitmap().Width(), 640);
  EXPECT_EQ(v->Bitmap().Height(), 480);
  EXPECT_EQ(v->Background(), 0x00FF00u);
  // Pixel (639, 479) is the last one of a 640 x 480 image, so the fill has to reach the far
  // corner. The colour must be in the bitmap itself and not only behind it in the view.
  EXPECT_EQ(v->Bitmap().Pixel(639, 479), 0x00FF00u);
  EXPECT_EQ(form->PanelText(1), " Height: 480 pixels  Width: 640 pixels ");
  EXPECT_FALSE(form->ImageProc1().UndoHoldsImage());
}

TEST_F(FormMainTest, ClosingAPageActivatesThePageBeforeIt) {
  struct Case {
    int close;
    // The pages are Image0, Image1 and Image2. Closing index 2 activates Image1 and closing index
    // 1 activates Image0. Index 0 has no page before it, so the choice wraps round to the last
    // page, Image2, and not to its neighbour Image1.
    QString active;
  } cases[] = {{2, "Image1"}, {0, "Image2"}, {1, "Image0"}};
  for (const Case& c : cases) {
    // A new window for each case starts the page numbers at Image0 again, which the expected
    // captions rely on.
    Make("");
    AddPage();
    AddPage();
    AddPage();
    form->SetActivePage(c.close);
    form->Action("FileClose1")->trigger();
    ASSERT_EQ(form->PageCount(), 2);
    EXPECT_EQ(form->PageCaption(form->ActivePageIndex()), c.active) << "closing " << c.close;
    // The session's current file follows the page that became active. These pages have no file, so
    // their caption stands in its place.
    EXPECT_EQ(form->Session().CurrentFilePath, c.active);
  }
}

TEST_F(FormMainTest, CloseAsksAboutAnUnsavedPage) {
  AddPage(10, 10, 1);
  answers = {TAnswer::Cancel};
  form->Action("FileClose1")->trigger();
  // The question names the page by its caption. Comparing the whole list also shows that it was
  // asked exactly once.
  EXPECT_EQ(questions, QStringList{"Image0 is not saved. Save it?"});
  EXPECT_EQ(form->PageCount(), 1);
  EXPECT_TRUE(errors.isEmpty());  // Cancel is silent
  answers = {TAnswer::No};
  form->Action("FileClose1")->trigger();
  EXPECT_EQ(form->PageCount(), 0);
}

TEST_F(FormMainTest, CloseAllWithYesOnTheFirstOfTwoModifiedPages) {
  AddPage(10, 10, 1);
  AddPage(10, 10, 1);
  // The page added last would be the active one, so the first is activated to make the command
  // begin there.
  form->SetActivePage(0);
  int saves = 0;
  const QString saved = QDir(dir.path()).filePath("first.bmp");
  // Stands in for the user in the file dialog: it fills in the name and returns true for OK. The
  // counter shows how many times a save got as far as asking for a name.
  chooseFile = [&](TImageFileDialog& d) {
    ++saves;
    d.FileName = saved;
    return true;
  };
  runDialog = [](QDialog&) { return true; };  // the save options: OK
  answers = {TAnswer::Yes};
  form->Trigger("FileCloseAll1");
  // Pass 1 saves the first page and keeps it; pass 2 closes it unasked.
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(QFileInfo(saved).isFile());
  // One question for two modified pages. The first pass asks about Image0 and saves it, which
  // clears its modified state, so the second pass can close it without asking. The command ends
  // there, and Image1 stays open without having been asked about.
  EXPECT_EQ(questions.size(), 1);
  EXPECT_EQ(Captions(), QStringList{"Image1"});
}

TEST_F(FormMainTest, CloseAllCancelStopsTheWholeCommand) {
  AddPage(10, 10, 0);
  AddPage(10, 10, 1);
  AddPage(10, 10, 0);
  // The modified page is made active so that its question comes before either unmodified page
  // could be closed. That is why all three pages are still there after Cancel.
  form->SetActivePage(1);
  answers = {TAnswer::Cancel};
  form->Action("FileCloseAll1")->trigger();
  EXPECT_EQ(form->PageCount(), 3);
}

TEST_F(FormMainTest, CloseQueryWithNoDiscards) {
  AddPage(10, 10, 1);
  AddPage(10, 10, 0);
  answers = {TAnswer::No};
  form->show();
  // QWidget::close() returns whether the close event was accepted, so true means that the close
  // question let the window go.
  EXPECT_TRUE(form->close());
  EXPECT_EQ(form->PageCount(), 0);
  // Image0 is asked about although the page added after it is the active one, and the unmodified
  // Image1 closes without a question.
  EXPECT_EQ(questions, QStringList{"Image0 is not saved. Save it?"});
}

TEST_F(FormMainTest, CloseQueryYesWithoutASaveKeepsTheProgramAndThePage) {
  AddPage(10, 10, 1);
  form->show();
  // Yes runs Save As; its dialog cancelled, nothing is saved and the
  // program stays open with the page, without a message.
  int dialogs = 0;
  // Returning false plays a cancelled file dialog. The count of 1 below proves that Yes really led
  // to the dialog and that it was not opened a second time after the cancel.
  chooseFile = [&](TImageFileDialog&) {
    ++dialogs;
    return false;
  };
  answers = {TAnswer::Yes};
  EXPECT_FALSE(form->close());
  EXPECT_EQ(form->PageCount(), 1);
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(infos.isEmpty());
  // A save that is cancelled (a name chosen, the save options cancelled)
  // stops the close the same way.
  const QString saved = QDir(dir.path()).filePath("kept.bmp");
  chooseFile = [&](TImageFileDialog& d) {
    d.FileName = saved;
    return true;
  };
  bool saveOptionsOk = false;
  // The flag is captured by reference, so setting saveOptionsOk further down turns the same
  // scripted dialog from Cancel into OK without installing it again.
  runDialog = [&](QDialog&) { return saveOptionsOk; };
  answers = {TAnswer::Yes};
  EXPECT_FALSE(form->close());
  EXPECT_EQ(form->PageCount(), 1);
  // The file must not appear when only the name was chosen: nothing may be written before the save
  // options are accepted.
  EXPECT_FALSE(QFileInfo(saved).exists());
  answers = {TAnswer::Cancel};
  EXPECT_FALSE(form->close());
  // The fourth attempt is the only one in which every step succeeds. The page kept through the
  // three refused attempts is still marked as modified, so it is asked about again, saved, and
  // then closed with the window.
  saveOptionsOk = true;
  answers = {TAnswer::Yes};
  EXPECT_TRUE(form->close());
  EXPECT_EQ(form->PageCount(), 0);
  EXPECT_TRUE(QFileInfo(saved).isFile());
}

TEST_F(FormMainTest, SelectionSizeShowsHeightFirst) {
  // The test uses image points as far out as (150, 120). They have to lie inside the viewport for
  // the mouse positions to reach the view.
  form->resize(700, 500);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  AddPage(200, 150);
  TImageView* v = form->ActiveView();
  QWidget* vp = v->viewport();
  // Positions are taken from the view's own mapping, so the test does not depend on where the
  // image sits inside the viewport.
  const QPoint origin = v->ImageToView(QPointF(10, 10)).toPoint();
  QTest::mouseMove(vp, origin);
  QTest::mousePress(vp, Qt::LeftButton, {}, origin);
  EXPECT_EQ(form->PanelText(2), "          ");
  // 30 image pixels wide (x 10..39) and 50 high (y 10..59).
  const QPoint end = origin + QPoint(29, 49);
  // The move event is built by hand because it has to report the left button as held, which makes
  // it a drag. No button changes with a move, hence NoButton before LeftButton. sendEvent()
  // delivers it at once, so the panels can be read on the next line.
  QMouseEvent move(QEvent::MouseMove, end, vp->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(vp, &move);
  EXPECT_EQ(form->PanelText(2), "Selected: 50 x 30 pixels ");
  // While dragging, the whole text is in panel 2, widened to 160, and panel 3 is empty. After the
  // release panel 3 holds blanks again.
  EXPECT_EQ(form->PanelText(3), "");
  EXPECT_EQ(form->PanelWidth(2), 160);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, end);
  EXPECT_EQ(form->PanelText(3), "          ");
  // X2 lies one past the last selected column: columns 10 to 39 are 30 columns, and the difference
  // is 30 and not 29.
  EXPECT_EQ(v->Selection().X2() - v->Selection().X1(), 30);
  // Moving outside the selection shows the position again.
  const QPoint out = v->ImageToView(QPointF(150, 120)).toPoint();
  // Without a button held this moves the real pointer: its motion event
  // comes back from the server when it comes.
  QTest::mouseMove(vp, out);
  // The result of the wait is not looked at. If the text never comes, the comparison below fails
  // and prints what the panel really shows.
  test::WaitFor([&] { return form->PanelText(2) == " Horz: 150 pixels "; });
  EXPECT_EQ(form->PanelText(2), " Horz: 150 pixels ");
  EXPECT_EQ(form->PanelText(3), " Vert: 120 pixels ");
  // Back to the position's designed 100 pixels, or what its text needs in
  // the font at hand when that is more.
  auto* panel2 = form->findChild<QLabel*>("StatusPanel2");
  EXPECT_EQ(form->PanelWidth(2), std::max(100, panel2->sizeHint().width()));
}

TEST_F(FormMainTest, ShowFileStatusFillsPanelsTwoToFive) {
  // Panels 2, 3 and 5 repeat the first, second and last value. Panel 4 is worked out: both calls
  // pass 8 as the second value, yet 256, 8, 1 gives "256 colors" and 0, 8, 3 gives "16 Million
  // colors".
  form->ShowFileStatus({256, 8, 1, "CompuServe Bitmap (GIF)"});
  EXPECT_EQ(form->PanelText(2), "ColorMapCount: 256 ");
  EXPECT_EQ(form->PanelText(3), "BitsPerSample: 8 ");
  EXPECT_EQ(form->PanelText(4), "256 colors");
  EXPECT_EQ(form->PanelText(5), "FileType: CompuServe Bitmap (GIF) ");
  form->ShowFileStatus({0, 8, 3, "JPEG Bitmap (JPG)"});
  EXPECT_EQ(form->PanelText(4), "16 Million colors");
}

TEST_F(FormMainTest, FirstStartWithoutSettingsShowsNoErrorAndTheDesignedOptions) {
  // SetUp() has already created the window over a missing file, so an empty list means that a
  // missing file is not reported as an error.
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(form->ScreenCapture1().Delay, 10);
  EXPECT_FALSE(form->ScreenCapture1().DrawCursor);  // follows includemouseimage
  EXPECT_TRUE(form->ScreenCapture1().Minimize);
  EXPECT_FALSE(form->ScreenCapture1().Auto);
  EXPECT_TRUE(form->Action("Minimize1")->isChecked());
  EXPECT_FALSE(form->Action("Automatic1")->isChecked());
  EXPECT_FALSE(form->Action("IncludeMouse1")->isChecked());
  // Without a settings file this placement is applied. It differs from the 729 x 534 that the
  // window has when the stored state keeps its bounds from being set.
  EXPECT_EQ(form->pos(), QPoint(100, 80));
  EXPECT_EQ(form->size(), QSize(600, 400));
}

TEST_F(FormMainTest, DelayThatIsNotANumberShowsTheInvalidIntegerMessage) {
  Make("[Options]\ndelaybeforecapturing=abc\nincludemouseimage=0\n");
  EXPECT_EQ(errors, QStringList{"'abc' is not a valid integer value"});
  EXPECT_EQ(form->ScreenCapture1().Delay, 10);  // the designed values stay
  // The file says includemouseimage=0, yet DrawCursor is true. The unreadable delay stops the
  // capture settings from being applied, so the component keeps its own starting values, both the
  // delay of 10 and the cursor.
  EXPECT_TRUE(form->ScreenCapture1().DrawCursor);
  // The list lives in the fixture and not in the window, so the message from the first window
  // would still be there after the second Make().
  errors.clear();
  Make("[Options]\ndelaybeforecapturing=250\nincludemouseimage=1\n");
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(form->ScreenCapture1().Delay, 250);
  EXPECT_TRUE(form->ScreenCapture1().DrawCursor);
}

TEST_F(FormMainTest, HotKeysOffRemovesEveryF5ToF8Shortcut) {
  // Counts the calls that the form makes to its tray host when the hot keys go on or off.
  struct TCountingTray : TNoTrayHost {
    int registered = 0, unregistered = 0;
    void RegisterHotKeys() override { ++registered; }
    void UnregisterHotKeys() override { ++unregistered; }
  } keys;
  int& unregistered = keys.unregistered;
  // The steps of Make() are repeated by hand because the tray host has to be set between
  // constructing the form and CreateForm(), which already makes the first hot key calls.
  form.reset();
  WriteFile(path, "[Options]\nenablehotkeys=0\n");
  form = std::make_unique<TFormMain>(TSettingsStore({path, ""}));
  form->SetTray(&keys);
  form->CreateForm();
  EXPECT_FALSE(form->Action("EnableHot1")->isChecked());
  EXPECT_FALSE(form->Action("pop_enablehotkeys")->isChecked());
  for (const char* n : {"CaptureDesktop1", "CaptureActive1", "CaptureArea1", "CaptureObject1", "pop_desktop",
                        "pop_activewindow", "pop_area", "pop_windowobject"})
    EXPECT_TRUE(form->Action(n)->shortcut().isEmpty()) << n;
  // Creation registers the keys once, and the stored enablehotkeys=0 then takes them back once.
  // Turning them on below registers them again, which makes the two registrations checked at the
  // end.
  EXPECT_EQ(unregistered, 1);
  // Turning them on again gives the keys back and stores the switch.
  form->Action("EnableHot1")->trigger();
  EXPECT_EQ(form->Action("CaptureArea1")->shortcut(), QKeySequence(Qt::Key_F7));
  EXPECT_EQ(form->Action("pop_area")->shortcut(), QKeySequence(Qt::Key_F7));
  // The file is read while the window is still open, so the switch has to be stored when it is
  // flipped and not only on closing.
  EXPECT_NE(ReadFile(path).find("enablehotkeys=1"), std::string::npos);
  EXPECT_EQ(keys.registered, 2);  // at creation, and when turned on
  // The form holds a pointer to keys, a local that is gone when this body ends, while the fixture
  // would keep the form longer. The window is therefore destroyed here, while its tray host still
  // exists.
  form.reset();
}

TEST_F(FormMainTest, StateSevenKeepsTheDesignedPlacementAndOneMaximises) {
  // The left edge and width in the file would show up if they were used: with state 7 the window
  // stays 729 wide and not 300.
  Make("[Options]\nsoftmainwindowstate=7\nsoftmainwindowleft=300\nsoftmainwindowwidth=300\n");
  EXPECT_EQ(form->size(), QSize(729, 534));
  EXPECT_EQ(form->windowState(), Qt::WindowNoState);
  Make("[Options]\nsoftmainwindowstate=1\nsoftmainwindowwidth=300\n");
  EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
  // The window is not shown, so the maximised state is only a flag so far and size() still gives
  // the normal bounds.
  EXPECT_EQ(form->size(), QSize(729, 534));  // the bounds are not applied
}

TEST_F(FormMainTest, ToolbarAndStatusbarSwitchesAreStored) {
  // Needed for the isVisible() checks, which would be false for both bars in a hidden window
  // whatever the switches did.
  form->show();
  form->Action("Toolbar1")->trigger();
  EXPECT_FALSE(test::Named<QToolBar>(*form, "ToolBar2")->isVisible());
  EXPECT_FALSE(form->Action("Toolbar1")->isChecked());
  form->Action("Statusbar2")->trigger();
  EXPECT_FALSE(form->statusBar()->isVisible());
  const std::string file = ReadFile(path);
  EXPECT_NE(file.find("showtoolbar=0"), std::string::npos);
  EXPECT_NE(file.find("showstatusbar=0"), std::string::npos);
  Make("");  // read back
  form->show();
  EXPECT_FALSE(test::Named<QToolBar>(*form, "ToolBar2")->isVisible());
  EXPECT_FALSE(form->Action("Statusbar2")->isChecked());
}

TEST_F(FormMainTest, IncludeMouseDrivesDrawCursorAndItsTrayTwin) {
  // Triggering the tray entry has to change four things: both check marks, the stored setting and
  // the capture component.
  form->Action("pop_includemouse")->trigger();
  EXPECT_TRUE(form->Action("IncludeMouse1")->isChecked());
  EXPECT_TRUE(form->Action("pop_includemouse")->isChecked());
  EXPECT_TRUE(AppSettings.includemouseimage);
  EXPECT_TRUE(form->ScreenCapture1().DrawCursor);
}

TEST_F(FormMainTest, ZoomBoxSetsTheActiveViewsZoom) {
  form->resize(700, 500);
  form->show();
  AddPage(3000, 2000);
  // Plays a choice made by the user. Qt does not emit textActivated when code changes the text, so
  // the signal is sent by hand after the text is set.
  auto choose = [&](const QString& text) {
    test::Named<QComboBox>(*form, "ZoomCombo")->setCurrentText(text);
    emit test::Named<QComboBox>(*form, "ZoomCombo")->textActivated(text);
  };
  choose("150%");
  EXPECT_DOUBLE_EQ(form->ActiveView()->Zoom(), 150);
  choose("50");  // without a per-cent sign: that many per cent too
  EXPECT_DOUBLE_EQ(form->ActiveView()->Zoom(), 50);
  choose("ab%");
  // The message quotes 'ab' and not 'ab%': the per-cent sign is taken off before the number is
  // read. The failed entry leaves the zoom at 50.
  EXPECT_EQ(errors, QStringList{"'ab' is not a valid integer value"});
  EXPECT_DOUBLE_EQ(form->ActiveView()->Zoom(), 50);
  choose("0%");  // not greater than 0: ignored
  EXPECT_DOUBLE_EQ(form->ActiveView()->Zoom(), 50);
  choose("FIT");
  QTest::qWait(50);  // the scroll bars leave once the layout has run
  const QRectF r = form->ActiveView()->ImageRectInView();
  const QSize vp = form->ActiveView()->viewport()->size();
  EXPECT_LE(r.width(), vp.width() + 0.5);
  EXPECT_LE(r.height(), vp.height() + 0.5);
  // A fitted image keeps its proportions, so it has to fill the viewport in at least one direction
  // while the other may leave a margin. The two checks above only make sure that it does not stick
  // out.
  EXPECT_TRUE(std::abs(r.width() - vp.width()) < 1 || std::abs(r.height() - vp.height()) < 1);
  form->Action("ActualPixel1")->trigger();
  EXPECT_DOUBLE_EQ(form->ActiveView()->Zoom(), 100);
}

TEST_F(FormMainTest, SelectionModesArePerViewWhileTheCheckIsGlobal) {
  AddPage();
  form->Action("SelectCircle1")->trigger();
  EXPECT_EQ(form->ActiveView()->MouseInteraction(), TMouseInteraction::miSelectCircle);
  AddPage();
  EXPECT_TRUE(form->Action("SelectCircle1")->isChecked());
  // The new page starts with its own default mode although the menu still has the circle checked.
  // The next command changes only the active view and moves the check mark along.
  EXPECT_EQ(form->ActiveView()->MouseInteraction(), TMouseInteraction::miSelect);
  form->Action("SelectZoom1")->trigger();
  EXPECT_EQ(form->ActiveView()->MouseInteraction(), TMouseInteraction::miZoom);
  EXPECT_FALSE(form->Action("SelectCircle1")->isChecked());
}

// The items of a menu, a tool bar or the picture-button band by object
// name, "-" for a separator.
QStringList MenuItems(const QMenu* menu) {
  // A submenu is listed under the name of the menu and not of the action that opens it, so the
  // Edit menu shows "Paste1" for its Paste submenu.
  QStringList items;
  for (QAction* a : menu->actions())
    items << (a->isSeparator() ? QString("-") : a->menu() ? a->menu()->objectName() : a->objectName());
  return items;
}

QStringList ToolBarItems(const QToolBar* bar) {
  QStringList items;
  // widgetForAction() also returns the tool button that Qt makes for an ordinary action. Only a
  // QWidgetAction carries a widget put in on purpose, such as ZoomCombo, so that test decides
  // whose name is listed.
  for (QAction* a : bar->actions()) {
    if (a->isSeparator())
      items << "-";
    else if (QWidget* w = bar->widgetForAction(a); w && qobject_cast<QWidgetAction*>(a))
      items << w->objectName();
    else
      items << a->objectName();
  }
  return items;
}

QStringList ButtonItems(const QWidget* band) {
  QStringList items;
  QLayout* row = band->layout();
  for (int i = 0; i < row->count(); ++i) {
    QWidget* w = row->itemAt(i)->widget();
    // Spacers and stretches in a layout have no widget and are skipped. Any widget that is not a
    // tool button counts as a separator.
    if (!w) continue;
    items << (qobject_cast<QToolButton*>(w) ? w->objectName() : QString("-"));
  }
  return items;
}

TEST_F(FormMainTest, EveryCommandEntryHasACaptionARuleAndPlacesThatExist) {
  // The commands that are on no menu, button or key.
  const QStringList unplaced = {"OptionsAutomatic1", "OptionsMinimize1"};
  const TCommandTable& table = form->Commands();
  // With an empty table the loops below would run zero times and the test would pass without
  // checking anything.
  ASSERT_FALSE(table.Commands().empty());
  auto containerExists = [&](const QString& in) {
    return in == place::kMenuBar || in == place::kToolBar || in == place::kAnnotateBar ||
           in == place::kButtons || in == place::kWindow || form->Menu(in) != nullptr;
  };
  for (const TCommand& c : table.Commands()) {
    const QString name = c.Name;
    SCOPED_TRACE(name.toStdString());
    ASSERT_NE(c.Caption, nullptr);
    EXPECT_STRNE(c.Caption, "");
    EXPECT_NE(c.Enabled, nullptr);
    EXPECT_EQ(form->Action(name)->objectName(), name);
    // The comparison works both ways: a command without places has to be listed in unplaced, and a
    // listed one must not have gained a place.
    EXPECT_EQ(c.Places.empty(), unplaced.contains(name));
    for (const TPlace& p : c.Places) {
      EXPECT_TRUE(containerExists(p.In)) << p.In;
      // On the button band the item is the name of a button. In the other containers it is
      // optional and names an action of its own, which stands there in place of the command's
      // action.
      if (QString(p.In) == place::kButtons) {
        ASSERT_NE(p.Item, nullptr);
        EXPECT_NE(form->findChild<QToolButton*>(p.Item), nullptr) << p.Item;
      } else if (p.Item) {
        EXPECT_EQ(form->Action(p.Item)->objectName(), p.Item);
      }
    }
  }
  for (const TMenuEntry& m : table.Menus()) {
    SCOPED_TRACE(m.Name);
    EXPECT_TRUE(m.Enabled || m.Default);
    EXPECT_TRUE(containerExists(m.Place.In)) << m.Place.In;
    ASSERT_NE(form->Menu(m.Name), nullptr);
  }
  // The rules are what RefreshCommands applies: with no page only the
  // commands that need none are on, with a page the rest follow.
  for (const bool withPage : {false, true}) {
    if (withPage) AddPage();
    const TCommandState state{withPage, false, form->ActiveView()};
    for (const TCommand& c : table.Commands())
      EXPECT_EQ(form->Action(c.Name)->isEnabled(), c.Run && c.Enabled(state))
          << c.Name << " page " << withPage;
    for (const TMenuEntry& m : table.Menus())
      if (m.Kind == TMenuKind::Menu) {
        EXPECT_EQ(form->Menu(m.Name)->menuAction()->isEnabled(), m.Enabled(state)) << m.Name;
      }
  }
}

TEST_F(FormMainTest, MenusToolBarAndButtonsHoldTheirItemsInTheDesignedOrder) {
  struct Case {
    const char* menu;
    const char* caption;
    QStringList items;
  } cases[] = {
      {"File1",
       "&File",
       {"FileOpen1", "FileClose1", "FileCloseAll1", "FileSave1", "FileSaveAs1", "FileProperties1", "-",
        "PrintSetup1", "Print1", "-", "FileExit1"}},
      {"Edit1", "&Edit", {"EditCut1", "EditCopy1", "Paste1", "-", "EditCrop1", "-", "EditUndo1"}},
      {"Paste1", "&Paste", {"EditPaste1", "EditPasteSelection1", "EditPasteNew1"}},
      {"Capture1",
       "&Capture",
       {"CaptureDesktop1", "CaptureActive1", "CaptureScreen1", "CaptureArea1", "CaptureObject1", "-",
        "Automatic1", "EnableHot1", "IncludeMouse1", "Minimize1"}},
      {"Image1", "&Image", {"Flip1", "Resize1", "Rotate1", "ImageEffects1"}},
      {"Flip1", "Flip", {"ImageVertFlip1", "ImageHorzFlip1"}},
      {"Resize1", "Resize", {"Canvas1", "Image2"}},
      {"Rotate1", "Rotate...", {"ImageRotate1", "ImageRotateLeft1", "ImageRotateRight1"}},
      {"Colors1", "C&olors", {"Adjust1", "-", "Color1", "ImageCalcColors1"}},
      {"Adjust1", "Adjust", {"ImageBrightness1", "Contrast1"}},
      {"Annotate1",
       "&Annotate",
       {"AnnotSelect1",
        "AnnotArrow1",
        "AnnotLine1",
        "AnnotRectangle1",
        "AnnotEllipse1",
        "AnnotPen1",
        "AnnotHighlighter1",
        "AnnotText1",
        "AnnotStep1",
        "AnnotSpotlight1",
        "-",
        "AnnotRedact1",
        "AnnotPixelate1",
        "AnnotBlur1",
        "-",
        "AnnotUndo1",
        "AnnotRedo1",
        "-",
        "AnnotDelete1",
        "AnnotDuplicate1",
        "AnnotRaise1",
        "AnnotLower1",
        "AnnotStepNumber1",
        "-",
        "AnnotMerge1"}},
      {"Color1",
       "Color",
       {"ImageGrayScale1", "Image16Color1", "Image256Color1", "ImageTrueColor1", "ImageBW1"}},
      {"Select1",
       "&Selection",
       {"SelectRect1", "SelectCircle1", "SelectPolygon1", "-", "SelectMove1", "SelectZoom1", "-",
        "SelectNone1"}},
      {"View1", "&View", {"ViewFullScreen1", "ActualPixel1"}},
      {"Options1",
       "&Options",
       {"RunAsTrayIcon1", "OptionsBackground1", "-", "Toolbar1", "Statusbar2", "-", "Settings1"}},
      {"Help1", "&Help", {"HelpContents1", "-", "VisitHomepage1", "Support1", "-", "HelpAbout1"}},
      {"PopupMenu1",
       "",
       {"EditCut1",
        "EditCopy1",
        "EditPaste1",
        "EditPasteSelection1",
        "EditUndo1",
        "-",
        "FileOpen1",
        "FileSave1",
        "FileSaveAs1",
        "-",
        "FileProperties1",
        "ImageEffects1",
        "ImageRotate1",
        "PopupColor1",
        "PopupBrightness1",
        "-",
        "FileClose1",
        "FileCloseAll1",
        "-",
        "FileExit1"}},
      {"PopupColor1",
       "Color",
       {"ImageGrayScale1", "Image16Color1", "Image256Color1", "ImageTrueColor1", "ImageBW1"}},
      {"PopupMenu_Tray",
       "",
       {"pop_Showwindow", "-", "pop_desktop", "pop_activewindow", "pop_screen", "pop_area",
        "pop_windowobject", "-", "pop_enablehotkeys", "pop_includemouse", "-", "pop_exit"}},
      {"SelectDropDown",
       "",
       {"SelectZoom1", "SelectRect1", "SelectCircle1", "SelectMove1", "SelectPolygon1",
        "SelectNoneDropDown"}},
      {"RotateDropDown", "", {"ImageRotateLeft1", "ImageRotateRight1"}},
      {"FlipDropDown", "", {"ImageVertFlip1", "ImageHorzFlip1"}},
  };
  // The lists are compared whole, so a missing, added or moved item fails the test, and so does a
  // separator out of place.
  for (const Case& c : cases) {
    QMenu* menu = form->Menu(c.menu);
    ASSERT_NE(menu, nullptr) << c.menu;
    EXPECT_EQ(MenuItems(menu), c.items) << c.menu;
    EXPECT_EQ(menu->title(), c.caption) << c.menu;
  }
  QStringList bar;
  for (QAction* a : form->menuBar()->actions()) bar << a->objectName();
  // On the menu bar the entries are listed by the names of their actions, which are the menu names
  // with "Item" added.
  EXPECT_EQ(bar, QStringList({"File1Item", "Edit1Item", "Capture1Item", "Image1Item", "Colors1Item",
                              "Annotate1Item", "Select1Item", "View1Item", "Options1Item", "Help1Item"}));
  EXPECT_EQ(ToolBarItems(test::Named<QToolBar>(*form, "ToolBar2")), QStringList({"FileOpen1",
                                                                                 "FileSave1",
                                                                                 "-",
                                                                                 "EditCut1",
                                                                                 "EditCopy1",
                                                                                 "EditPaste1",
                                                                                 "EditPasteSelection1",
                                                                                 "-",
                                                                                 "EditUndo1",
                                                                                 "ToggleSelect",
                                                                                 "EditCrop1",
                                                                                 "-",
                                                                                 "ViewFullScreen1",
                                                                                 "-",
                                                                                 "ImageEffects1",
                                                                                 "RotateButton",
                                                                                 "FlipButton",
                                                                                 "ImageResample1",
                                                                                 "ImageResize1",
                                                                                 "ZoomCombo"}));
  EXPECT_EQ(ButtonItems(test::Named<QFrame>(*form, "Panel1")),
            QStringList({"btn_open", "btn_save", "-", "btn_desktop", "btn_window", "btn_area", "btn_object",
                         "-", "btn_tray", "-", "btn_options", "-", "btn_help", "btn_homepage", "btn_exit"}));
  // The lines of their own show their captions and run their command.
  const struct {
    const char* item;
    const char* caption;
    const char* command;
  } lines[] = {{"Canvas1", "&Canvas...", "ImageResize1"},
               {"Image2", "&Image", "ImageResample1"},
               {"Contrast1", "&Contrast", "ImageBrightness1"},
               {"PopupBrightness1", "&Brightness...", "ImageBrightness1"},
               {"pop_desktop", "Desktop", "CaptureDesktop1"},
               {"pop_activewindow", "Active Window", "CaptureActive1"},
               {"pop_screen", "Screen", "CaptureScreen1"},
               {"pop_area", "Area", "CaptureArea1"},
               {"pop_windowobject", "Window Object", "CaptureObject1"},
               {"pop_enablehotkeys", "Enable Hot Keys", "EnableHot1"},
               {"pop_includemouse", "Include Mouse", "IncludeMouse1"},
               {"pop_exit", "Exit", "FileExit1"},
               {"SelectNoneDropDown", "Select &None", "SelectNone1"}};
  for (const auto& l : lines) {
    // These lines have captions of their own but share the status hint of the command they run, so
    // the hint ties each line to its command.
    EXPECT_EQ(form->Action(l.item)->text(), l.caption) << l.item;
    EXPECT_EQ(form->Action(l.item)->statusTip(), form->Action(l.command)->statusTip()) << l.item;
  }
  // A line of its own runs its command.
  AddPage();
  bool ran = false;
  // The handler is bound to ImageBrightness1 while Contrast1 is triggered, so ran can only become
  // true if the line passes the call on. The page added before keeps the line enabled; a disabled
  // action would ignore trigger().
  form->BindCommand("ImageBrightness1", [&] { ran = true; });
  form->Action("Contrast1")->trigger();
  EXPECT_TRUE(ran);
}

TEST_F(FormMainTest, CommandsRunByNameAndAnUnknownNameIsAFault) {
  form->Trigger("FileNew1");
  EXPECT_EQ(form->PageCount(), 1);
  // An unknown name throws to the caller, both when running and when binding, so a misspelled
  // command shows up at the call instead of being ignored.
  EXPECT_THROW(form->Trigger("NoSuchCommand1"), std::logic_error);
  EXPECT_THROW(form->BindCommand("NoSuchCommand1", [] {}), std::logic_error);
}

}  // namespace
}  // namespace snapvane
