// SPDX-License-Identifier: GPL-3.0-or-later
// The edit and view commands in the main window: undo, cut, copy, the three
// pastes, crop, the zoom box, full screen, the background colour and the
// mouse press rules.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>

#include "app/fullscreen.h"
#include "app/statustext.h"
#include "edittesting.h"

namespace snapvane {
namespace {

using test::Area;
using test::Pattern;
using test::Until;

// Runs the main window's edit and view commands by name and compares the picture, the page's flag,
// the clipboard, the status panels and the messages afterwards. A test opens pages with AddPage,
// may draw a box with SelectBox and then calls Trigger; RunHandler is the way in when a command's
// action may be disabled. The clipboard and the stored undo picture belong to no single page, so
// the order of copies, cuts and new pages decides what a later paste or undo brings. Messages
// gather in infos, errors and questions, which loops over several cases clear before each case.
class EditCommands : public test::EditFixture {};

// Replaces the whole clipboard content, so a picture left by an earlier step is gone. The
// clipboard takes ownership of the data object, which is why nothing deletes it. Tests also plant
// the word "kept" with it and read it back to show that a command did not touch the clipboard.
void PutText(const QString& text) {
  auto* data = new QMimeData;
  data->setText(text);
  QGuiApplication::clipboard()->setMimeData(data);
}

TEST_F(EditCommands, CopyWithoutASelectionCopiesTheWholeImageAndWithOneTheBox) {
  const TBitmap image = Pattern(60, 40);
  AddPage(image);
  Trigger("EditCopy1");
  TBitmap got;
  ASSERT_TRUE(ClipboardImage(got));
  EXPECT_TRUE(got == image);
  // The paste commands follow at once.
  EXPECT_TRUE(form->Action("EditPaste1")->isEnabled());
  EXPECT_TRUE(form->Action("EditPasteSelection1")->isEnabled());

  // The second copy has to replace the first picture, since the same variable is read again and
  // must now hold just the box.
  SelectBox(10, 10, 20, 30);
  Trigger("EditCopy1");
  ASSERT_TRUE(ClipboardImage(got));
  EXPECT_TRUE(got == Area(image, 10, 10, 20, 30));
  EXPECT_EQ(form->ActiveView()->Tag, 0);  // copying changes nothing
}

TEST_F(EditCommands, CutFillsTheBoxWithTheBackgroundButLeavesThePageUnmodified) {
  const TBitmap image = Pattern(50, 50);
  TPage* page = AddPage(image, 0);
  page->View->SetBackground(RGB(1, 2, 3));
  // The right and bottom edges lie outside the box: 5, 6, 15, 26 covers columns 5 to 14 and rows 6
  // to 25, which is 10 by 20 pixels. The probes below take the first and last pixel inside and one
  // neighbour on the right and on the left.
  SelectBox(5, 6, 15, 26);
  Trigger("EditCut1");
  TBitmap got;
  ASSERT_TRUE(ClipboardImage(got));
  EXPECT_TRUE(got == Area(image, 5, 6, 15, 26));
  const TBitmap& now = page->View->Bitmap();
  EXPECT_EQ(now.Pixel(5, 6), RGB(1, 2, 3));
  EXPECT_EQ(now.Pixel(14, 25), RGB(1, 2, 3));
  EXPECT_EQ(now.Pixel(15, 25), image.Pixel(15, 25));
  EXPECT_EQ(now.Pixel(4, 6), image.Pixel(4, 6));
  // Saved before: closing asks nothing, although the picture changed.
  EXPECT_EQ(page->View->Tag, 0);
  // The pixel checks go through the page's own view, so they have to come before this close takes
  // the page away.
  Trigger("FileClose1");
  EXPECT_EQ(form->PageCount(), 0);
  EXPECT_TRUE(questions.isEmpty());
  // Undo brings the cut area back.
  AddPage(Pattern(50, 50, 9));
  // The stored picture outlives the page it came from. The page open now shows a different
  // pattern, yet undo gives it the uncut picture of the closed page.
  Trigger("EditUndo1");
  EXPECT_TRUE(form->ActiveView()->Bitmap() == image);
}

// The planted text proves the early exit: a cut that copied anything, even an empty picture, would
// have replaced it.
TEST_F(EditCommands, CutWithoutASelectionChangesNothing) {
  const TBitmap image = Pattern(20, 20);
  AddPage(image);
  PutText("kept");
  Trigger("EditCut1");
  EXPECT_TRUE(form->ActiveView()->Bitmap() == image);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
}

// The two pictures differ in size, 33 by 17 against 80 by 60, so the paste must take over the
// dimensions as well as the pixels, and undo must put the size panel back too.
TEST_F(EditCommands, PasteReplacesTheImageMarksThePageAndUndoRestoresIt) {
  const TBitmap source = Pattern(33, 17, 4);
  AddPage(source);
  Trigger("EditCopy1");
  const TBitmap original = Pattern(80, 60);
  TPage* page = AddPage(original, 0);
  Trigger("EditPaste1");
  EXPECT_TRUE(page->View->Bitmap() == source);
  EXPECT_EQ(page->View->Tag, 1);
  EXPECT_EQ(page->ImageIndex, 6);
  Trigger("EditUndo1");
  EXPECT_TRUE(page->View->Bitmap() == original);
  EXPECT_EQ(form->PanelText(1).toStdString(), SizeText(original));
  EXPECT_EQ(page->View->Tag, 1);  // undo leaves the flag alone
  // The undo image stays: a second undo restores the same picture.
  Trigger("EditUndo1");
  EXPECT_TRUE(page->View->Bitmap() == original);
}

TEST_F(EditCommands, PasteToSelectionStretchesIntoTheBoxOrReplacesTheImageKeepingTheFlag) {
  TBitmap red(4, 2);
  red.Fill(RGB(255, 0, 0));
  AddPage(red);
  Trigger("EditCopy1");
  const TBitmap image = Pattern(40, 30);
  TPage* page = AddPage(image, 0);
  // The box is 20 by 20, so the 4 by 2 picture is stretched five times across and ten times down.
  // One solid colour keeps the expected pixels the same however the stretching blends. Columns 10
  // to 29 and rows 5 to 24 turn red; 30 and 9 are the untouched neighbours.
  SelectBox(10, 5, 30, 25);
  Trigger("EditPasteSelection1");
  const TBitmap& now = page->View->Bitmap();
  EXPECT_EQ(now.Width(), 40);
  EXPECT_EQ(now.Pixel(10, 5), RGB(255, 0, 0));
  EXPECT_EQ(now.Pixel(29, 24), RGB(255, 0, 0));
  EXPECT_EQ(now.Pixel(30, 24), image.Pixel(30, 24));
  EXPECT_EQ(now.Pixel(9, 5), image.Pixel(9, 5));
  EXPECT_EQ(page->View->Tag, 0);
  // Without a selection the whole image is replaced; the flag stays as it was.
  page->View->RemoveSelection();
  Trigger("EditPasteSelection1");
  EXPECT_TRUE(page->View->Bitmap() == red);
  EXPECT_EQ(page->View->Tag, 0);
  // With the flag at 0 the check above could not tell "left alone" from "set to 0". Raising it by
  // hand and pasting again covers the other half.
  page->View->Tag = 1;
  Trigger("EditPasteSelection1");
  EXPECT_EQ(page->View->Tag, 1);
}

TEST_F(EditCommands, AtStartThePasteCommandsFollowTheClipboardOnceTheEventLoopRuns) {
  // A picture on the clipboard before the window exists.
  form->ClipboardBridge1().PutDIB(EncodeDIB(Pattern(8, 6)));
  // Builds the window anew with the clipboard already filled, so no change of the clipboard will
  // tell it about the picture. The state is set once events run, hence the polling instead of a
  // direct check.
  Make("");
  EXPECT_TRUE(Until([&] { return form->Action("EditPasteNew1")->isEnabled(); }));
  // And text only: they stay off.
  PutText("just words");
  Make("");
  QCoreApplication::processEvents();
  EXPECT_FALSE(form->Action("EditPasteNew1")->isEnabled());
}

TEST_F(EditCommands, CopyAndCutOfAnEmptyPictureOfferNothingAndSaySo) {
  TPage* page = AddPage(Pattern(4, 4));
  page->View->Bitmap().SetSize(0, 0);  // as a click without a drag in the area capture leaves it
  // The picture was emptied directly through the view, not by a command, so the window is asked to
  // work out its command states again before they are used.
  form->RefreshCommands();
  struct Case {
    const char* command;
    const char* said;
  } cases[] = {
      {"EditCopy1", "The image is empty: there is nothing to copy."},
      {"EditCut1", "The image is empty: there is nothing to cut."},
  };
  for (const Case& c : cases) {
    // Planted again for each command, so a failure of the first cannot hide or cause one in the
    // second. The message list is compared whole: exactly one message may appear.
    PutText("kept");
    infos.clear();
    Trigger(c.command);
    EXPECT_EQ(infos, QStringList{c.said}) << c.command;
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept") << c.command;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // The clipboard may hand out no data object at all, which counts as offering no picture.
    EXPECT_FALSE(data && (data->hasFormat("image/png") || data->hasFormat("image/bmp"))) << c.command;
  }
  EXPECT_TRUE(errors.isEmpty());
}

// Two commands share Ctrl+V and are told apart by which of them is enabled, so this goes through
// real key presses. Those reach shortcuts only in an active window, which is why the window is
// shown and waited for first.
TEST_F(EditCommands, PasteIntoNewImageIsInThePasteMenuOnCtrlShiftVAndOnCtrlVWhileNoPageIsOpen) {
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  const TBitmap source = Pattern(25, 15);
  form->ClipboardBridge1().PutDIB(EncodeDIB(source));
  form->RefreshCommands();
  EXPECT_TRUE(form->Menu("Paste1")->actions().contains(form->Action("EditPasteNew1")));
  // No page: the paste into the active image is off, Ctrl+V opens a page.
  EXPECT_FALSE(form->Action("EditPaste1")->isEnabled());
  QTest::keyClick(form.get(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(form->PageCount(), 1);
  EXPECT_TRUE(form->ActiveView()->Bitmap() == source);
  EXPECT_EQ(form->ActivePage()->ImageIndex, 6);
  // With a page, Ctrl+V pastes into it and Ctrl+Shift+V opens another.
  TPage* page = AddPage(Pattern(40, 30, 3));
  // The page count staying at 2 is what shows that this press went to the active page and did not
  // open a third.
  QTest::keyClick(form.get(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(form->PageCount(), 2);
  EXPECT_TRUE(page->View->Bitmap() == source);
  QTest::keyClick(form.get(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(form->PageCount(), 3);
  EXPECT_TRUE(form->ActiveView()->Bitmap() == source);
  EXPECT_TRUE(infos.isEmpty()) << infos.join("; ").toStdString();
  // No key is ever shared by two enabled commands (Qt would run neither).
  for (bool withPage : {false, true}) {
    while (!withPage && form->PageCount() > 0) form->ClosePage();
    form->RefreshCommands();
    // Maps each shortcut to the command that holds it, afresh for each of the two states. Disabled
    // commands are skipped, so two commands may carry the same key as long as they are not enabled
    // together, as the two pastes on Ctrl+V do.
    QHash<QString, QString> keys;
    for (const TCommand& c : form->Commands().Commands()) {
      QAction* a = form->Action(c.Name);
      if (!a->isEnabled() || a->shortcut().isEmpty()) continue;
      const QString key = a->shortcut().toString();
      EXPECT_FALSE(keys.contains(key)) << key.toStdString() << ": " << keys.value(key).toStdString()
                                       << " and " << c.Name << " page " << withPage;
      keys.insert(key, c.Name);
    }
    // Ends the pass without pages by opening one, which sets up the pass with a page.
    if (!withPage) AddPage(Pattern(8, 8));
  }
}

TEST_F(EditCommands, PastesShowTheNewSizeAndDepthInTheStatusBar) {
  // A one-bit checkerboard, white where x + y is even. Its depth and its 9 by 5 size both differ
  // from the page it is pasted into, so old panel texts cannot pass for new ones.
  TBitmap source(9, 5, TPixelFormat::pf1bit);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) source.SetPixel(x, y, (x + y) % 2 ? kBlack : kWhite);
  for (const char* command : {"EditPaste1", "EditPasteSelection1", "EditPasteNew1"}) {
    form->ClipboardBridge1().PutDIB(EncodeDIB(source));
    const TBitmap before = Pattern(80, 60);
    AddPage(before);
    // Makes sure the panel showed the old size before the command, so the check after it proves a
    // change.
    ASSERT_EQ(form->PanelText(1).toStdString(), SizeText(before));
    Trigger(command);
    EXPECT_EQ(form->PanelText(1).toStdString(), SizeText(source)) << command;
    EXPECT_EQ(form->PanelText(4).toStdString(), PixelFormatText(source.PixelFormat())) << command;
  }
}

TEST_F(EditCommands, PastesWithOnlyTextOnTheClipboardSayThereIsNoImage) {
  const TBitmap image = Pattern(20, 10);
  TPage* page = AddPage(image);
  PutText("just words");
  form->RefreshCommands();
  EXPECT_FALSE(form->Action("EditPaste1")->isEnabled());
  for (const char* command : {"EditPaste1", "EditPasteSelection1", "EditPasteNew1"}) {
    infos.clear();
    // Run directly: a command whose action is disabled can still come
    // through a key or a second path; it must refuse on its own.
    if (std::string(command) == "EditPaste1") RunHandler("EditPaste1");
    if (std::string(command) == "EditPasteSelection1") RunHandler("EditPasteSelection1");
    if (std::string(command) == "EditPasteNew1") RunHandler("EditPasteNew1");
    EXPECT_EQ(infos, QStringList{"There is no image in the Clipboard."}) << command;
  }
  // Looked at once, after all three commands have refused: no page was opened by the paste into a
  // new image, and the other two left the picture, the flag and the tab's image index alone.
  EXPECT_EQ(form->PageCount(), 1);
  EXPECT_TRUE(page->View->Bitmap() == image);
  EXPECT_EQ(page->View->Tag, 0);
  EXPECT_EQ(page->ImageIndex, -1);
}

TEST_F(EditCommands, PasteIntoNewImageOpensAModifiedShownPage) {
  const TBitmap source = Pattern(25, 15);
  AddPage(source);
  Trigger("EditCopy1");
  RunHandler("EditPasteNew1");
  ASSERT_EQ(form->PageCount(), 2);
  TPage* page = form->ActivePage();
  // The new page sits second, at index 1, yet is called Image1, so the number in its caption is
  // not its position among the tabs.
  EXPECT_EQ(form->PageCaption(1), "Image1");
  EXPECT_TRUE(page->View->Bitmap() == source);
  EXPECT_EQ(page->View->Tag, 1);
  EXPECT_EQ(page->ImageIndex, 6);
  // This test does not show the window, so isVisible would say no even for a proper page. isHidden
  // tells whether the view itself was left hidden.
  EXPECT_FALSE(page->View->isHidden());
}

// There is one stored picture for the whole window, not one for each page. The 30 by 20 picture
// saved by the cut on the first page therefore replaces the 12 by 34 picture of the second, size
// included.
TEST_F(EditCommands, UndoAfterSwitchingPagesPutsTheOtherPagesImageHere) {
  const TBitmap one = Pattern(30, 20, 1);
  TPage* first = AddPage(one);
  SelectBox(0, 0, 10, 10);
  Trigger("EditCut1");  // stores page one's picture
  TPage* second = AddPage(Pattern(12, 34, 2));
  form->SetActivePage(1);
  Trigger("EditUndo1");
  EXPECT_TRUE(second->View->Bitmap() == one);
  EXPECT_EQ(form->PanelText(1).toStdString(), SizeText(one));
  EXPECT_FALSE(first->View->Bitmap() == one);  // page one keeps its cut
}

TEST_F(EditCommands, UndoWithNothingStoredChangesNothing) {
  const TBitmap image = Pattern(10, 10);
  AddPage(image);
  Trigger("EditUndo1");
  EXPECT_TRUE(form->ActiveView()->Bitmap() == image);
}

TEST_F(EditCommands, CropNeedsASelectionThenKeepsTheBoxAndMarksThePage) {
  const TBitmap image = Pattern(60, 50);
  TPage* page = AddPage(image, 0);
  // Without a selection the command stops at its message, before it changes the picture or the
  // flag. The message stays in the list, which is not looked at again here.
  Trigger("EditCrop1");
  EXPECT_EQ(infos, QStringList{"Please select an area of the image to crop"});
  EXPECT_TRUE(page->View->Bitmap() == image);
  EXPECT_EQ(page->View->Tag, 0);

  // Columns 7 to 26 and rows 8 to 37 remain, so the page shrinks to 20 by 30 and the size panel
  // has to follow.
  SelectBox(7, 8, 27, 38);
  Trigger("EditCrop1");
  EXPECT_TRUE(page->View->Bitmap() == Area(image, 7, 8, 27, 38));
  EXPECT_EQ(page->View->Tag, 1);
  EXPECT_EQ(form->PanelText(1).toStdString(), SizeText(page->View->Bitmap()));
  // The old selection does not outlive the picture it was drawn on.
  EXPECT_FALSE(page->View->HasSelection());
  Trigger("EditUndo1");
  EXPECT_TRUE(page->View->Bitmap() == image);
}

TEST_F(EditCommands, CropOfAnEllipseLeavesTheCornersWhite) {
  TBitmap image(40, 40);
  image.Fill(RGB(0, 0, 200));
  TPage* page = AddPage(image);
  TImageView* v = page->View;
  // The selection object is edited directly here, so SelectionChanged has to follow to let the
  // view know of the new shape.
  v->Selection().AddEllipse(20, 20, 10, 10, 40, 40);
  v->SelectionChanged();
  Trigger("EditCrop1");
  const TBitmap& now = v->Bitmap();
  // The cropped size is not pinned to a number, so the middle is worked out from it. The source is
  // blue all over: white at the corner can only come from the crop filling what lies outside the
  // ellipse.
  ASSERT_GT(now.Width(), 15);
  EXPECT_EQ(now.Pixel(0, 0), kWhite);
  EXPECT_EQ(now.Pixel(now.Width() / 2, now.Height() / 2), RGB(0, 0, 200));
}

TEST_F(EditCommands, ZoomBoxTakesPerCentWithOrWithoutTheSignAndRefusesOtherText) {
  AddPage(Pattern(200, 100));
  auto choose = [&](const QString& text) {
    // setCurrentText changes the text without sending textActivated, the signal a user's choice
    // gives, so it is sent by hand.
    test::Named<QComboBox>(*form, "ZoomCombo")->setCurrentText(text);
    emit test::Named<QComboBox>(*form, "ZoomCombo")->textActivated(text);
  };
  struct Case {
    const char* text;
    double zoom;
    const char* error;
  };
  // The rows run in order on one view, and a refused text leaves the zoom of the row before: the
  // 30 set by the third row is what the next six expect. One per cent sign is taken off the end
  // before the number is read, so "15%%" is refused as '15%' and a lone "%" as an empty text.
  const Case cases[] = {
      {"150", 150, nullptr},
      {"150%", 150, nullptr},
      {"30%", 30, nullptr},
      {"abc", 30, "'abc' is not a valid integer value"},
      {"ab%", 30, "'ab' is not a valid integer value"},
      {"", 30, "'' is not a valid integer value"},
      {"%", 30, "'' is not a valid integer value"},
      {"15%%", 30, "'15%' is not a valid integer value"},
      {"-5", 30, nullptr},  // not greater than 0: the view ignores it
      {"1000%", 1000, nullptr},
  };
  for (const Case& c : cases) {
    errors.clear();
    choose(c.text);
    EXPECT_DOUBLE_EQ(form->ActiveView()->Zoom(), c.zoom) << c.text;
    if (c.error)
      EXPECT_EQ(errors, QStringList{c.error}) << c.text;
    else
      EXPECT_TRUE(errors.isEmpty()) << c.text;
  }
}

TEST_F(EditCommands, ZoomBoxTakesWhatIsTypedOnReturnWithoutCompletingIt) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  AddPage(Pattern(200, 100));
  auto* box = test::Named<QComboBox>(*form, "ZoomCombo");
  struct Case {
    const char* typed;
    double zoom;
    const char* error;
  };
  // The order matters here as well: "abc%" is refused and so keeps the 15 of the row before it.
  const Case cases[] = {
      {"37%", 37, nullptr},
      {"150%", 150, nullptr},
      {"37", 37, nullptr},
      {"15", 15, nullptr},  // not completed to the list's "150%"
      {"abc%", 15, "'abc' is not a valid integer value"},
      {"250", 250, nullptr},
  };
  for (const Case& c : cases) {
    errors.clear();
    // Typing adds to what the box holds, so it is emptied first, and the keys go to its line edit
    // because that is the widget that takes text.
    box->clearEditText();
    box->lineEdit()->setFocus();
    QTest::keyClicks(box->lineEdit(), c.typed);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(form->ActiveView()->Zoom(), c.zoom) << c.typed;
    // The box must keep the text as typed: "37" gains no per cent sign, and "15" is not filled up
    // from the list.
    EXPECT_EQ(box->currentText(), c.typed) << c.typed;
    if (c.error)
      EXPECT_EQ(errors, QStringList{c.error}) << c.typed;
    else
      EXPECT_TRUE(errors.isEmpty()) << c.typed << ": " << errors.join("; ").toStdString();
  }
}

TEST_F(EditCommands, StatusPanelsWidenToShowTheirTextsAndKeepTheDesignedWidthsAsTheLeast) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  AddPage(TBitmap(1600, 1000));
  auto panel = [&](int i) { return form->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i)); };
  // Measures the text against the label's contents rectangle, which leaves out the frame, so a
  // panel just as wide as its text but with a frame around it would not count as fitting.
  auto fits = [&](int i) {
    QLabel* p = panel(i);
    return p->contentsRect().width() >= p->fontMetrics().horizontalAdvance(p->text());
  };
  EXPECT_TRUE(fits(1)) << form->PanelText(1).toStdString();
  // The selection's texts, and any long text in any panel.
  form->SetPanelWidth(2, 160);
  form->SetPanelText(2, "Selected: 1000 x 1600 pixels ");
  EXPECT_TRUE(fits(2));
  const QString longText = QString("Wide text ").repeated(6);
  for (int i = 0; i < 6; ++i) {
    form->SetPanelText(i, longText);
    EXPECT_TRUE(fits(i)) << i;
  }
  // Panels that grow must push their right-hand neighbours along instead of covering them. The
  // bound stops at the pair 4 and 5, as panel 5 has no neighbour.
  for (int i = 0; i + 1 < 6; ++i) EXPECT_GE(panel(i + 1)->x(), panel(i)->x() + panel(i)->width()) << i;
  // Short texts give the designed widths back.
  const int designed[6] = {200, 200, 160, 160, 150, 50};
  for (int i = 0; i < 6; ++i) {
    form->SetPanelText(i, "x");
    EXPECT_EQ(form->PanelWidth(i), designed[i]) << i;
  }
}

TEST_F(EditCommands, FitShowsAll3000By2000PixelsInA600By400View) {
  form->show();
  AddPage(TBitmap(3000, 2000));
  TImageView* v = form->ActiveView();
  ASSERT_TRUE(Until([&] { return v->isVisible() && v->viewport()->width() > 100; }));
  auto choose = [&](const QString& text) {
    test::Named<QComboBox>(*form, "ZoomCombo")->setCurrentText(text);
    emit test::Named<QComboBox>(*form, "ZoomCombo")->textActivated(text);
  };
  // Make the view's inside exactly 600 x 400 once no scroll bar is needed.
  choose("FIT");
  // Resizing the window by the gap between the wanted and the present inside brings the view
  // towards 600 by 400: an inside of 680 by 420 shrinks the window by 80 and 20. Scroll bars
  // coming or going change the inside again, so the fit is chosen anew and the step repeated, at
  // most five times.
  for (int round = 0; round < 5 && v->viewport()->size() != QSize(600, 400); ++round) {
    form->resize(form->size() + QSize(600, 400) - v->viewport()->size());
    Until([&] { return v->viewport()->size() == QSize(600, 400); }, 1000);
    choose("FIT");
    QTest::qWait(20);
  }
  ASSERT_EQ(v->viewport()->size(), QSize(600, 400));
  choose("FIT");
  // 600 / 3000 and 400 / 2000 are both 0.2, so at 20 per cent the picture fills the view exactly
  // in both directions. The bounds below allow a hundredth of a pixel for rounding.
  EXPECT_NEAR(v->Zoom(), 20.0, 1e-9);
  const QRectF r = v->ImageRectInView();
  EXPECT_GE(r.left(), -0.01);
  EXPECT_GE(r.top(), -0.01);
  EXPECT_LE(r.right(), 600.01);
  EXPECT_LE(r.bottom(), 400.01);
  EXPECT_FALSE(v->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(v->verticalScrollBar()->isVisible());
  Trigger("ActualPixel1");
  EXPECT_DOUBLE_EQ(v->Zoom(), 100);
}

// Runs open() (which shows the full-screen window modally) and, once the
// window is up, act on it; returns whether it closed by itself.
bool DriveFullScreen(const std::function<void()>& open, const std::function<void(TFullScreen&)>& act,
                     TBitmap* shown = nullptr, bool* centered = nullptr) {
  bool acted = false, closedByAct = false;
  QTimer poll;
  poll.setInterval(10);
  // open() does not return while the window is up, so the work is done from this timer, which the
  // modal window's own event loop keeps running. The lambda holds references to locals, and the
  // timer ends with the function, so they outlive it.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    TFullScreen* w = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TFullScreen*>(top); f && f->isVisible()) w = f;
    if (!w) return;
    if (!acted) {
      // Set before act runs, because act may process events and let the timer fire again; the
      // action must happen once.
      acted = true;
      // The picture is copied out and the centring read before act, which is expected to close the
      // window.
      if (shown) *shown = w->ImageView1()->Bitmap();
      if (centered) *centered = w->ImageView1()->Centered();
      act(*w);
      // A window that did not close goes after a while, so the test ends.
      QTimer::singleShot(3000, w, [w] { w->close(); });
      // Read straight after act, before the delayed close can run, so a window that went only by
      // that fallback makes the function return false.
      closedByAct = !w->isVisible();
    }
  });
  poll.start();
  open();
  return acted && closedByAct;
}

TEST_F(EditCommands, FullScreenClosesOnEscapeSpaceOrALetter) {
  form->show();
  const TBitmap image = Pattern(64, 48);
  AddPage(image);
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Space, Qt::Key_Q, Qt::Key_A}) {
    TBitmap shown;
    bool centered = false;
    const bool closed = DriveFullScreen([&] { Trigger("ViewFullScreen1"); },
                                        [&](TFullScreen& w) {
                                          // A real key press goes to the widget with the focus, so
                                          // the test sends it there and falls back to the window
                                          // itself when nothing inside has the focus.
                                          QWidget* target = w.focusWidget() ? w.focusWidget() : &w;
                                          QTest::keyClick(target, key);
                                        },
                                        &shown, &centered);
    EXPECT_TRUE(closed) << key;
    EXPECT_TRUE(shown == image);
    EXPECT_TRUE(centered);
  }
  // A click on the picture closes it too.
  EXPECT_TRUE(DriveFullScreen([&] { Trigger("ViewFullScreen1"); },
                              [&](TFullScreen& w) {
                                QTest::mouseClick(w.ImageView1()->viewport(), Qt::LeftButton, {},
                                                  QPoint(5, 5));
                              }));
}

TEST_F(EditCommands, DoubleClickOnTheImageShowsItFullScreenAtTheTopLeft) {
  form->show();
  const TBitmap image = Pattern(64, 48);
  TPage* page = AddPage(image);
  ASSERT_TRUE(Until([&] { return page->View->isVisible(); }));
  TBitmap shown;
  // Starts as true, the opposite of what is expected, so the false checked below must have been
  // read from the window. The test for the menu command starts from false for the same reason.
  bool centered = true;
  // The point is given in the picture and converted, since the zoom and the placing of the picture
  // decide where it lies in the view.
  const QPoint at = page->View->ImageToView(QPointF(10, 10)).toPoint();
  const bool closed =
      DriveFullScreen([&] { QTest::mouseDClick(page->View->viewport(), Qt::LeftButton, {}, at); },
                      [&](TFullScreen& w) { QTest::keyClick(&w, Qt::Key_Escape); }, &shown, &centered);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(shown == image);
  EXPECT_FALSE(centered);
}

TEST_F(EditCommands, BackgroundColourIsTheActiveViewsOnly) {
  TPage* one = AddPage(Pattern(10, 10));
  const TColor before = one->View->Background();
  TPage* two = AddPage(Pattern(10, 10));
  TColor offered = 0;
  // Stands in for the colour dialog: it is handed the present colour, writes the chosen one over
  // it and returns whether the choice was accepted.
  chooseColor = [&](TColor& c) {
    offered = c;
    c = RGB(10, 200, 30);
    return true;
  };
  Trigger("OptionsBackground1");
  EXPECT_EQ(offered, before);
  EXPECT_EQ(two->View->Background(), RGB(10, 200, 30));
  EXPECT_EQ(one->View->Background(), before);
  // A page opened after the choice takes the colour from the settings, not the one just given to
  // its neighbour.
  TPage* three = AddPage(Pattern(10, 10));
  EXPECT_EQ(three->View->Background(), AppSettings.imageviewbackgroundcolor);
  // Cancelled: nothing changes.
  chooseColor = [](TColor& c) {
    // Writes a colour and still reports a cancel, so the test fails if the command uses the value
    // without looking at the answer.
    c = RGB(1, 1, 1);
    return false;
  };
  Trigger("OptionsBackground1");
  EXPECT_EQ(three->View->Background(), AppSettings.imageviewbackgroundcolor);
}

TEST_F(EditCommands, APressInRectangleModeStartsANewSelectionOtherModesKeepIt) {
  form->show();
  TPage* page = AddPage(Pattern(200, 150));
  TImageView* v = page->View;
  ASSERT_TRUE(Until([&] { return v->isVisible(); }));
  struct Case {
    const char* mode;
    bool kept;
  };
  // (The shape tools start their own shapes; the window's rule is about
  // rectangle mode against the modes that do not draw.)
  for (const Case c : {Case{"SelectRect1", false}, Case{"SelectMove1", true}, Case{"SelectZoom1", true}}) {
    Trigger(c.mode);
    SelectBox(10, 10, 40, 40);
    // A press far from the selection (and a release at once, no drag).
    const QPoint at = v->ImageToView(QPointF(150, 120)).toPoint();
    QTest::mousePress(v->viewport(), Qt::LeftButton, {}, at);
    // The selection's panel goes blank on the press in each of the three modes, also in those that
    // keep the selection, so it is read before the release.
    EXPECT_EQ(form->PanelText(2), "          ") << c.mode;
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, at);
    // The left edge at 10 identifies the box drawn above, so a new selection begun by the press at
    // 150, 120 would not be taken for the old one.
    EXPECT_EQ(v->HasSelection() && v->Selection().X1() == 10, c.kept) << c.mode;
    EXPECT_EQ(form->focusWidget(), v) << c.mode;
  }
  Trigger("SelectRect1");
}

TEST_F(EditCommands, RightPressShowsTheImageMenuExceptInZoomMode) {
  form->show();
  TPage* page = AddPage(Pattern(200, 150));
  TImageView* v = page->View;
  ASSERT_TRUE(Until([&] { return v->isVisible(); }));
  const QPoint at = v->ImageToView(QPointF(50, 50)).toPoint();
  QMenu* popup = form->Menu("PopupMenu1");
  QTest::mousePress(v->viewport(), Qt::RightButton, {}, at);
  EXPECT_TRUE(Until([&] { return popup->isVisible(); }));
  // The menu is closed before the button is released, so the release goes to the view and the menu
  // is out of the way for the second half.
  popup->close();
  QTest::mouseRelease(v->viewport(), Qt::RightButton, {}, at);
  Trigger("SelectZoom1");
  v->SetZoom(200);
  QTest::mousePress(v->viewport(), Qt::RightButton, {}, at);
  QTest::mouseRelease(v->viewport(), Qt::RightButton, {}, at);
  // Gives a menu that should not appear the time to do so; checking at once could miss one that
  // opens late.
  QTest::qWait(50);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_LT(v->Zoom(), 200);  // the view zoomed out instead
}

TEST_F(EditCommands, SelectNoneRemovesTheSelectionAndEveryModeSetsItsCursor) {
  AddPage(Pattern(50, 50));
  TImageView* v = form->ActiveView();
  struct Case {
    const char* action;
    TMouseInteraction mode;
    Qt::CursorShape cursor;
  };
  // The selection is drawn before the mode is switched and must survive the switch, except with
  // SelectNone1, which shares its mode and cursor with SelectMove1 and differs by dropping the
  // selection.
  const Case cases[] = {
      {"SelectCircle1", TMouseInteraction::miSelectCircle, Qt::CrossCursor},
      {"SelectPolygon1", TMouseInteraction::miSelectPolygon, Qt::CrossCursor},
      {"SelectMove1", TMouseInteraction::miScroll, Qt::OpenHandCursor},
      {"SelectRect1", TMouseInteraction::miSelect, Qt::CrossCursor},
      {"SelectNone1", TMouseInteraction::miScroll, Qt::OpenHandCursor},
  };
  for (const Case& c : cases) {
    SelectBox(5, 5, 20, 20);
    Trigger(c.action);
    EXPECT_EQ(v->MouseInteraction(), c.mode) << c.action;
    EXPECT_EQ(v->viewport()->cursor().shape(), c.cursor) << c.action;
    EXPECT_TRUE(form->Action(c.action)->isChecked()) << c.action;
    EXPECT_EQ(v->HasSelection(), std::string(c.action) != "SelectNone1") << c.action;
  }
  // The drop-down's own Select None line runs the same command.
  SelectBox(5, 5, 20, 20);
  // Moves the check to another mode first, so that SelectNone1 being checked at the end can only
  // come from the drop-down line.
  Trigger("SelectRect1");
  form->Action("SelectNoneDropDown")->trigger();
  EXPECT_FALSE(v->HasSelection());
  EXPECT_TRUE(form->Action("SelectNone1")->isChecked());
}

TEST_F(EditCommands, APictureThatDoesNotDecodeStillMarksThePageButChangesNoPixel) {
  // The clipboard says it holds a bitmap, but its bytes are no picture
  // (as with a clipboard that holds only a kind of picture we cannot read).
  const TBitmap image = Pattern(16, 12);
  TPage* page = AddPage(image, 0);
  auto* data = new QMimeData;
  // The data carries a bitmap's type but cannot be decoded. The paste command is enabled all the
  // same, so the offered type is enough for that, and the failure shows only when the paste runs,
  // without a message.
  data->setData("image/bmp", QByteArray("BM not really a bitmap"));
  QGuiApplication::clipboard()->setMimeData(data);
  form->RefreshCommands();
  EXPECT_TRUE(form->Action("EditPaste1")->isEnabled());
  Trigger("EditPaste1");
  EXPECT_TRUE(infos.isEmpty());
  EXPECT_TRUE(page->View->Bitmap() == image);
  EXPECT_EQ(page->ImageIndex, 6);
  EXPECT_EQ(page->View->Tag, 1);
}

TEST_F(EditCommands, EachPageKeepsItsSelectionModeWhileTheCheckFollowsTheLastChoice) {
  TPage* one = AddPage(Pattern(20, 20));
  Trigger("SelectCircle1");
  TPage* two = AddPage(Pattern(20, 20));
  // The new page starts in rectangle mode although the circle was the last choice, so the mode is
  // not handed on from page to page.
  EXPECT_EQ(two->View->MouseInteraction(), TMouseInteraction::miSelect);
  Trigger("SelectMove1");
  form->SetActivePage(0);
  EXPECT_EQ(one->View->MouseInteraction(), TMouseInteraction::miSelectCircle);
  // Going back to the first page brings back its circle mode but does not move the check, which
  // stays on the last command run. The checked action can therefore differ from the active view's
  // mode, and code that needs the mode has to ask the view.
  EXPECT_TRUE(form->Action("SelectMove1")->isChecked());
  EXPECT_FALSE(form->Action("SelectCircle1")->isChecked());
  form->SetActivePage(1);
  EXPECT_EQ(two->View->MouseInteraction(), TMouseInteraction::miScroll);
}

}  // namespace
}  // namespace snapvane
