// SPDX-License-Identifier: GPL-3.0-or-later
// The capture commands of the main window: the page each one opens, the
// region command's file name, picks that come back empty or cancelled,
// failures, and the Capture menu's options. Most cases run on the null
// display (every pixel known); the cases about what the screen shows run
// on the X server with the real capture engine.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "app/statustext.h"
#include "capture/captureobjectform.h"
#include "capture/capturerectform.h"
#include "edittesting.h"
#include "platform/nulldesktop.h"
#include "platform/qt/appdesktop.h"

namespace snapvane {
namespace {

using test::Area;
using test::Pattern;
using test::ReadFile;
using test::Until;

// A display that refuses every grab.
class TRefusingDesktop : public TNullDesktop {
 public:
  // Only the grab fails; everything else behaves as on the null display.
  bool GrabRect(const TDesktopRect&, TBitmap&) override { return false; }
};

// Runs the form's capture commands against a display held in memory. SetUp lets the base fixture
// build the form and then points the capture component at nullDesktop. A test sets OnWindowShown
// before it triggers a command, because the pick is answered from that callback while the command
// is still running.
class CaptureCommands : public test::EditFixture {
 protected:
  void SetUp() override {
    test::EditFixture::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be checked here
    // before form is used.
    if (IsSkipped()) return;
    UseNullDesktop();
  }
  void TearDown() override {
    // The callbacks may hold this or refer to the test's own data, so they are dropped before the
    // base fixture tears down. The form can be missing when the test was skipped.
    if (form) form->ScreenCapture1().OnWindowShown = nullptr;
    test::EditFixture::TearDown();
  }

  void UseNullDesktop() {
    nullDesktop.SetScreen(Pattern(320, 200, 11));
    form->ScreenCapture1().SetDesktop(&nullDesktop);
    // These go straight to the component, not through the settings file: no wait, no hiding of the
    // window, no cursor in the picture and no copy to the clipboard.
    form->ScreenCapture1().Delay = 0;
    form->ScreenCapture1().Minimize = false;
    form->ScreenCapture1().DrawCursor = false;
    form->ScreenCapture1().Auto = false;
  }

  // Drives the region window once it is up: press at from, move, release at to.
  void DragRegion(QPoint from, QPoint to) {
    // The points are captured by value because the callback runs after DragRegion has returned.
    form->ScreenCapture1().OnWindowShown = [from, to](void* window) {
      // The cast holds only for the region window, so a test that picks an object must install a
      // callback of its own.
      auto* w = static_cast<TCaptureRectForm*>(window);
      QTest::mousePress(w, Qt::LeftButton, {}, from);
      // Equal points send no move, which makes it a plain click.
      if (to != from) QTest::mouseMove(w, to);
      QTest::mouseRelease(w, Qt::LeftButton, {}, to);
    };
  }

  TNullDesktop nullDesktop;
};

TEST_F(CaptureCommands, EachKindOpensAModifiedPageWithItsIconAndPicture) {
  const TBitmap& screen = nullDesktop.Screen();
  // The rectangle is left, top, right, bottom, with the last two outside it: 130 - 30 by 90 - 40
  // gives a picture of 100 x 50.
  nullDesktop.SetWindow(7, {30, 40, 130, 90});
  nullDesktop.SetCursorPos(50, 50);  // over the window, for the object pick
  // The wanted picture is cut from the known screen. A drag from (20, 10) to (60, 35) has to give
  // 40 x 25 pixels, so the column and row of the release point are left out.
  struct Case {
    const char* how;  // action or big button
    int icon;
    TBitmap want;
  };
  const Case cases[] = {
      {"CaptureDesktop1", 0, screen},
      {"btn_window", 1, Area(screen, 30, 40, 130, 90)},
      {"CaptureArea1", 2, Area(screen, 20, 10, 60, 35)},
      {"btn_object", 3, Area(screen, 30, 40, 130, 90)},
  };
  int index = 0;
  for (const Case& c : cases) {
    // Set anew in each round; the object case replaces it below, since its pick is answered by a
    // press on the null display.
    DragRegion({20, 10}, {60, 35});
    if (std::string(c.how) == "btn_object")
      form->ScreenCapture1().OnWindowShown = [this](void*) { nullDesktop.PressMouse(); };
    // rfind with position 0 can match only at the start, so this asks whether the name begins with
    // "btn_". Those are tool buttons to click; the other names are actions.
    if (std::string(c.how).rfind("btn_", 0) == 0)
      QTest::mouseClick(form->findChild<QToolButton*>(c.how), Qt::LeftButton);
    else
      Trigger(c.how);
    // The press is taken back so that it cannot answer a later pick.
    nullDesktop.ClearPress();
    ASSERT_EQ(form->PageCount(), index + 1) << c.how;
    TPage* page = form->ActivePage();
    // Captions count from 0, so the first page is Image0 while PageCount is already 1.
    EXPECT_EQ(form->PageCaption(index), QStringLiteral("Image%1").arg(index)) << c.how;
    EXPECT_EQ(page->ImageIndex, c.icon) << c.how;
    // Tag 1 marks a page with unsaved changes; closing such a page asks first.
    EXPECT_EQ(page->View->Tag, 1) << c.how;
    EXPECT_FALSE(page->View->isHidden()) << c.how;
    EXPECT_TRUE(page->View->Bitmap() == c.want) << c.how;
    EXPECT_EQ(form->PanelText(1).toStdString(), SizeText(c.want)) << c.how;
    ++index;
  }
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(CaptureCommands, RegionClickWithoutDragLeavesAnEmptyPageWhoseCloseAsks) {
  DragRegion({40, 40}, {40, 40});
  Trigger("CaptureArea1");
  ASSERT_EQ(form->PageCount(), 1);
  TPage* page = form->ActivePage();
  EXPECT_EQ(page->View->Tag, 1);
  EXPECT_EQ(page->ImageIndex, 2);
  // An empty picture (0 x 0), not a white pixel.
  EXPECT_EQ(page->View->Bitmap().Width(), 0);
  EXPECT_EQ(page->View->Bitmap().Height(), 0);
  EXPECT_EQ(form->PanelText(1).toStdString(), SizeText(TBitmap()));
  // The file name has a blank before the number, unlike the caption Image0. With no folder to take
  // over, the path is just the name in lower case.
  EXPECT_EQ(form->Session().CurrentFileName, "Image 0.bmp");
  EXPECT_EQ(form->Session().CurrentFilePath, "image 0.bmp");
  // The answer has to be queued before the close, because the question is asked while the command
  // runs. No drops the page without saving it.
  answers = {TAnswer::No};
  Trigger("FileClose1");
  EXPECT_EQ(questions, QStringList{"Image0 is not saved. Save it?"});
  EXPECT_EQ(form->PageCount(), 0);
}

TEST_F(CaptureCommands, RegionFileNameTakesTheNewPagesIndexAndTheGivenFolder) {
  // The folder comes from the last opened file. Its capital letters show that only the file name
  // is lower-cased.
  form->Session().LastOpenedFile = "/Home/My Pics/shot.png";
  // This page takes index 0, so the region capture gets index 1 and the name "Image 1.bmp".
  AddPage(Pattern(5, 5));
  DragRegion({1, 1}, {9, 9});
  Trigger("CaptureArea1");
  EXPECT_EQ(form->Session().CurrentFileName, "Image 1.bmp");
  // The name is lower-cased, the folder is kept as it is.
  EXPECT_EQ(form->Session().CurrentFilePath, "/Home/My Pics/image 1.bmp");
  // Other capture kinds leave the names alone.
  Trigger("CaptureDesktop1");
  // The desktop capture opened page 2, yet the name still belongs to the region capture.
  EXPECT_EQ(form->Session().CurrentFileName, "Image 1.bmp");
}

TEST_F(CaptureCommands, CancelledPicksLeaveAPageInTheBackgroundColour) {
  struct Case {
    const char* action;
    int icon;
  };
  for (const Case c : {Case{"CaptureArea1", 2}, Case{"CaptureObject1", 3}}) {
    const bool region = c.icon == 2;
    // Escape reaches the two picks by different ways: the region window gets a key event, while
    // the object pick asks the display, so the null display has to report the key.
    form->ScreenCapture1().OnWindowShown = [this, region](void* window) {
      if (region)
        QTest::keyClick(static_cast<TCaptureRectForm*>(window), Qt::Key_Escape);
      else
        nullDesktop.PressEscape();
    };
    Trigger(c.action);
    nullDesktop.ClearEscape();
    TPage* page = form->ActivePage();
    ASSERT_TRUE(page) << c.action;
    EXPECT_EQ(page->View->Tag, 1) << c.action;
    EXPECT_EQ(page->ImageIndex, c.icon) << c.action;
    EXPECT_FALSE(page->View->isHidden()) << c.action;
    const TBitmap& b = page->View->Bitmap();
    // ASSERT stops at the first wrong pixel instead of reporting each one.
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) ASSERT_EQ(b.Pixel(x, y), page->View->Background()) << c.action;
  }
  // A cancelled pick still leaves its page behind, one for each of the two commands.
  EXPECT_EQ(form->PageCount(), 2);
}

TEST_F(CaptureCommands, TwoQuickCapturesGiveConsecutiveCaptions) {
  Trigger("CaptureDesktop1");
  Trigger("CaptureDesktop1");
  ASSERT_EQ(form->PageCount(), 2);
  EXPECT_EQ(form->PageCaption(0), "Image0");
  EXPECT_EQ(form->PageCaption(1), "Image1");
  EXPECT_EQ(form->ActivePageIndex(), 1);
}

TEST_F(CaptureCommands, AFailedGrabReachesTheErrorBoxAndLeavesAHiddenUnmodifiedPage) {
  TRefusingDesktop refusing;
  form->ScreenCapture1().SetDesktop(&refusing);
  Trigger("CaptureDesktop1");
  EXPECT_EQ(errors.size(), 1);
  // The page is opened before the grab, so it remains after a failure, but it stays hidden and
  // closes as unmodified.
  ASSERT_EQ(form->PageCount(), 1);
  EXPECT_EQ(form->ActivePage()->View->Tag, 0);
  EXPECT_TRUE(form->ActivePage()->View->isHidden());
  // The refusing display ends with this test while the form lives on into TearDown, so the
  // component gets the fixture's display back first.
  form->ScreenCapture1().SetDesktop(&nullDesktop);
}

TEST_F(CaptureCommands, IncludeMouseInTheTrayChecksTheMenuItemAndTheNextCaptureFollows) {
  TCursorImage cursor;
  cursor.width = cursor.height = 4;
  cursor.x = cursor.y = 10;
  // One value for each of the 4 x 4 pixels, with alpha in the top byte. Placed at (10, 10), the
  // cursor covers (11, 11), the pixel checked below.
  cursor.pixels.assign(16, 0xFF00FF00u);  // opaque green
  nullDesktop.SetCursor(cursor);
  nullDesktop.SetCursorPos(10, 10);
  // setChecked does not emit triggered as a user's click would, so DrawCursor is set separately to
  // start from a known state.
  form->Action("IncludeMouse1")->setChecked(false);
  form->ScreenCapture1().DrawCursor = false;

  form->Action("pop_includemouse")->trigger();
  EXPECT_TRUE(form->Action("IncludeMouse1")->isChecked());
  EXPECT_TRUE(form->Action("pop_includemouse")->isChecked());
  EXPECT_NE(ReadFile(path).find("includemouseimage=1"), std::string::npos);
  Trigger("CaptureDesktop1");
  EXPECT_EQ(form->ActiveView()->Bitmap().Pixel(11, 11), RGB(0, 255, 0));

  // The way back starts from the main menu, so the link between the two items is tested in both
  // directions.
  form->Action("IncludeMouse1")->trigger();
  EXPECT_FALSE(form->Action("pop_includemouse")->isChecked());
  EXPECT_FALSE(form->ScreenCapture1().DrawCursor);
  EXPECT_NE(ReadFile(path).find("includemouseimage=0"), std::string::npos);
  Trigger("CaptureDesktop1");
  EXPECT_EQ(form->ActiveView()->Bitmap().Pixel(11, 11), nullDesktop.Screen().Pixel(11, 11));
}

TEST_F(CaptureCommands, CopyToClipboardAndMinimizeSwitchTheComponentAndAreStored) {
  struct Case {
    const char* action;
    const char* key;
    std::function<bool()> component;
  };
  const Case cases[] = {
      {"Automatic1", "automatic", [&] { return form->ScreenCapture1().Auto; }},
      {"OptionsAutomatic1", "automatic", [&] { return form->ScreenCapture1().Auto; }},
      {"Minimize1", "minimize", [&] { return form->ScreenCapture1().Minimize; }},
      {"OptionsMinimize1", "minimize", [&] { return form->ScreenCapture1().Minimize; }},
  };
  for (const Case& c : cases) {
    // The actions come in pairs, and the expected state is read from the one without the prefix:
    // "OptionsMinimize1" becomes "Minimize1", while "Automatic1" stays as it is.
    const QString item = QString(c.action).replace("Options", "");
    // Two rounds pass through both states, whichever one the item starts in.
    for (int round = 0; round < 2; ++round) {
      Trigger(c.action);
      const bool on = form->Action(item)->isChecked();
      EXPECT_EQ(c.component(), on) << c.action;
      EXPECT_NE(ReadFile(path).find(std::string(c.key) + "=" + (on ? "1" : "0")), std::string::npos)
          << c.action;
    }
  }
}

TEST_F(CaptureCommands, DelayAndCursorComeFromTheSettings) {
  Make("[Options]\ndelaybeforecapturing=0\nincludemouseimage=1\n");
  EXPECT_EQ(form->ScreenCapture1().Delay, 0);
  EXPECT_TRUE(form->ScreenCapture1().DrawCursor);
  // Both values are now the opposite of the first text, and 250 is not the default of 10 either,
  // so neither a leftover nor a default can pass.
  Make("[Options]\ndelaybeforecapturing=250\nincludemouseimage=0\n");
  EXPECT_EQ(form->ScreenCapture1().Delay, 250);
  EXPECT_FALSE(form->ScreenCapture1().DrawCursor);
}

// --- on the X server, with the real capture engine -----------------------------

class ScreenCaptureCommands : public test::EditFixture {
 protected:
  void SetUp() override {
    test::EditFixture::SetUp();
    if (IsSkipped()) return;
    // The capture reads the real X screen, so other Qt platforms are skipped.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs X11";
    form->ScreenCapture1().Delay = 0;
    // The window has to stay on screen during the grab, as the first test looks for it in the
    // picture.
    form->ScreenCapture1().Minimize = false;
    form->resize(700, 500);
    form->move(60, 40);
    form->show();
    // Until the window is exposed, nothing of it is on the screen to be captured.
    ASSERT_TRUE(Until([&] { return form->windowHandle() && form->windowHandle()->isExposed(); }));
    QTest::qWait(200);  // the window manager's frame and the first paint
  }
};

// Share of equal pixels of two same-sized pictures.
double Agreement(const TBitmap& a, const TBitmap& b) {
  // Different sizes or an empty picture count as no agreement. This also keeps the loops inside
  // both pictures and the division away from zero.
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.Empty()) return 0;
  long same = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) same += a.Pixel(x, y) == b.Pixel(x, y);
  // The width becomes a double before the multiplication, so a large picture cannot overflow an
  // int.
  return static_cast<double>(same) / (static_cast<double>(a.Width()) * a.Height());
}

TEST_F(ScreenCaptureCommands, WithoutMinimizeAndDelayTheCaptureShowsTheWindowWithItsNewTab) {
  form->ScreenCapture1().DrawCursor = false;
  Trigger("CaptureDesktop1");
  ASSERT_EQ(form->PageCount(), 1);
  const TBitmap& shot = form->ActiveView()->Bitmap();
  ASSERT_FALSE(shot.Empty());
  // The picture buttons are in the capture where the window has them.
  QWidget* buttons = test::Named<QFrame>(*form, "Panel1");
  // The desktop picture is indexed by screen coordinates, so the widget's own position has to be
  // translated first.
  const QPoint at = buttons->mapToGlobal(QPoint(0, 0));
  // grab() has Qt paint the widget again, which gives a reference that does not come from the
  // screen.
  const TBitmap grabbed = test::FromQImage(buttons->grab().toImage());
  EXPECT_GT(
      Agreement(Area(shot, at.x(), at.y(), at.x() + grabbed.Width(), at.y() + grabbed.Height()), grabbed),
      0.98);
  // And where the tab "Image0" is now, the capture shows it too, not the
  // grey of the empty workspace.
  QTabBar* tabs = test::Named<QTabWidget>(*form, "PageControl1")->tabBar();
  // tabRect is relative to the tab bar, so it is moved by the bar's place on the screen.
  const QRect tab = tabs->tabRect(0).translated(tabs->mapToGlobal(QPoint(0, 0)));
  // QRect's right() and bottom() are the last pixels inside, while Area takes the first ones
  // outside: a tab from 10 with width 50 has right() 59 and needs 60.
  const TBitmap inShot = Area(shot, tab.left(), tab.top(), tab.right() + 1, tab.bottom() + 1);
  int grey = 0;
  for (int y = 0; y < inShot.Height(); ++y)
    for (int x = 0; x < inShot.Width(); ++x) grey += inShot.Pixel(x, y) == RGB(0x80, 0x80, 0x80);
  // Some grey may belong to the tab's own drawing, so the limit is half of its area.
  EXPECT_LT(grey, inShot.Width() * inShot.Height() / 2);
}

TEST_F(ScreenCaptureCommands, CopyToClipboardLeavesThePagesPixelsCursorIncluded) {
  QProcess::execute("xdotool", {"mousemove", "20", "700"});  // below the window, over the desktop
  // Triggering switches the option over, so it is done only when the option is still off.
  if (!form->Action("Automatic1")->isChecked()) Trigger("Automatic1");
  if (!form->Action("IncludeMouse1")->isChecked()) Trigger("IncludeMouse1");
  ASSERT_TRUE(form->ScreenCapture1().Auto);
  ASSERT_TRUE(form->ScreenCapture1().DrawCursor);
  Trigger("CaptureDesktop1");
  // This has to be a copy: the second capture makes another page the active one.
  const TBitmap page = form->ActiveView()->Bitmap();
  TBitmap clip;
  ASSERT_TRUE(ClipboardImage(clip));
  EXPECT_TRUE(clip == page);
  // The same screen without the cursor differs around the pointer only.
  TCursorImage cursor;
  // The pointer is not moved between the two captures, so its image and place read here hold for
  // the first picture.
  ASSERT_TRUE(form->ScreenCapture1().Desktop()->CursorImage(cursor));
  Trigger("IncludeMouse1");
  Trigger("Automatic1");
  Trigger("CaptureDesktop1");
  const TBitmap bare = form->ActiveView()->Bitmap();
  ASSERT_EQ(bare.Width(), page.Width());
  int inside = 0, outside = 0;
  // The cursor's position is that of its hot spot, so the picture starts further up and left: x 20
  // with a hot spot at 4 starts at column 16.
  const QRect drawn(cursor.x - cursor.xhot, cursor.y - cursor.yhot, cursor.width, cursor.height);
  // (The window itself may blink a text caret between the two captures.)
  const QRect window = form->frameGeometry();
  // Each differing pixel outside the program's window is sorted by whether it lies in the cursor's
  // rectangle.
  for (int y = 0; y < page.Height(); ++y)
    for (int x = 0; x < page.Width(); ++x)
      if (page.Pixel(x, y) != bare.Pixel(x, y) && !window.contains(x, y))
        (drawn.contains(x, y) ? inside : outside)++;
  // At least one change proves that the cursor was drawn at all; without it, two equal pictures
  // would pass.
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
  // The clipboard still holds the first capture: the second was not copied.
  ASSERT_TRUE(ClipboardImage(clip));
  EXPECT_TRUE(clip == page);
}

}  // namespace
}  // namespace snapvane
