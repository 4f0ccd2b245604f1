// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialog through Options > Settings, driven like a user does:
// its controls, the folder browser, the colour dialog and the message box
// are the real ones.
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/frmsetting.h"
#include "edittesting.h"
#include "modaltesting.h"
#include "platform/nulldesktop.h"

namespace snapvane {
namespace {

using test::AnswerNextBox;
using test::OnNextModal;
using test::ReadFile;
using test::Until;
using test::WriteFile;

// Drives the settings dialog from the main window's menu action and checks the outcome in the
// dialog's controls, in the settings file at path and in the main window's live state. Most tests
// write that file first, then call RunSettings, which queues their steps for the modal dialog and
// opens it. The action returns once the dialog has closed, so checks after RunSettings see the
// finished result. A browser, colour dialog or message box opened from the dialog nests a further
// modal loop, so its handler has to be queued before the click that opens it.
class SettingsDialog : public test::EditFixture {
 protected:
  void SetUp() override {
    test::EditFixture::SetUp();
    // A skip raised in the base SetUp only returns from that function, so without this check the
    // lines below would go on to use the form in a skipped test.
    if (IsSkipped()) return;
    form->show();
    // A step that fails must not leave a modal loop running for ever.
    watchdog.setSingleShot(true);
    // Closing goes from the innermost modal widget outwards, because a folder browser or message
    // box may sit on top of the settings dialog and each nested loop must end before the outer one
    // can.
    QObject::connect(&watchdog, &QTimer::timeout, [] {
      ADD_FAILURE() << "a dialog was left open";
      while (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    // Started once per test, so the 20 seconds are shared by every dialog the test opens,
    // including those run in a loop. The timer is a member and dies with the fixture, so it cannot
    // fire into a later test.
    watchdog.start(20000);
  }

  // Options > Settings, with steps run in the dialog once it is up; the
  // steps end by closing it (OK or Cancel).
  void RunSettings(std::function<void(TfrmSettings*)> steps) {
    // The handler is registered before the trigger because trigger() does not come back until the
    // dialog is closed. Steps that leave the dialog open would block here until the watchdog
    // fires.
    OnNextModal<TfrmSettings>(std::move(steps));
    form->Action("Settings1")->trigger();
  }

  static void Click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

  QTimer watchdog;
};

TEST_F(SettingsDialog, ShowsTheDesignedDialogFilledFromTheFile) {
  WriteFile(path,
            "[Options]\nincludemouseimage=1\nplaysoundwhencapturing=1\ndelaybeforecapturing=750\n"
            "imageviewbackgroundcolor=16711680\ndefaultsaveingfileBMP=0\ndefaultsaveingfilePNG=1\n"
            "defaultsaveingpath=/srv/shots/\n");
  RunSettings([](TfrmSettings* d) {
    EXPECT_EQ(d->windowTitle(), "Settings");
    EXPECT_EQ(d->size(), QSize(338, 325));
    EXPECT_EQ(d->Header->text(), "Snapvane");
    EXPECT_EQ(d->Header->palette().color(QPalette::Window), QColor(0, 128, 255));
    EXPECT_EQ(d->chk_Includemouse->text(), "Include mouse image");
    EXPECT_EQ(d->chk_playsound->text(), "Play sound when capturing");
    EXPECT_TRUE(d->chk_Includemouse->isChecked());
    EXPECT_TRUE(d->chk_playsound->isChecked());
    EXPECT_EQ(d->edScreenDelay->text(), "750");
    // The file holds the colour as a decimal number with red in the lowest byte and blue in the
    // third: 16711680 is 255 * 65536, or 0xFF0000, which is pure blue and not red.
    EXPECT_EQ(d->Panel2->Color(), RGB(0, 0, 255));
    EXPECT_EQ(d->Panel2->size(), QSize(25, 25));
    EXPECT_TRUE(d->rbPNG->isChecked());
    EXPECT_FALSE(d->rbBMP->isChecked());
    EXPECT_EQ(d->edSaveDirectory->text(), "/srv/shots/");
    EXPECT_TRUE(d->btnOK->isDefault());
    d->reject();
  });
}

TEST_F(SettingsDialog, FolderChosenInTheBrowserIsStoredWithATrailingSlash) {
  const QString chosen = QDir(dir.path()).filePath("Shots");
  QDir().mkpath(chosen);
  RunSettings([chosen](TfrmSettings* d) {
    // Queued inside the dialog's own steps, ahead of the click on btnBrowse, since that click runs
    // the browser's modal loop before it returns.
    OnNextModal<QFileDialog>([chosen, d](QFileDialog* browser) {
      EXPECT_EQ(browser->windowTitle(), "Select Folder:");
      EXPECT_EQ(browser->fileMode(), QFileDialog::Directory);
      browser->setDirectory(chosen);
      // accept() is protected in QFileDialog but public in QDialog. The cast only gets past the
      // access check; the call is virtual and still runs the file dialog's own accept.
      static_cast<QDialog*>(browser)->accept();
      // The browser's loop has to unwind before the edit receives the chosen folder, so the check
      // waits for the next turn of the event loop. With d as context the call is dropped if the
      // dialog is gone by then.
      QTimer::singleShot(0, d, [chosen, d] {
        EXPECT_EQ(d->edSaveDirectory->text(), chosen);  // no trailing "/" yet
        Click(d->btnOK);
      });
    });
    Click(d->btnBrowse);
  });
  // The line break in the searched text pins the end of the value, so a missing or doubled slash
  // fails. The slash is added on OK, as the edit still showed the folder without one.
  EXPECT_NE(ReadFile(path).find("defaultsaveingpath=" + chosen.toStdString() + "/\n"), std::string::npos);
  EXPECT_EQ(AppSettings.defaultsaveingpath, chosen.toStdString() + "/");
}

TEST_F(SettingsDialog, AMissingAbsoluteFolderIsCreatedWithItsParents) {
  const QString typed = QDir(dir.path()).filePath("a/b/c");
  RunSettings([typed](TfrmSettings* d) {
    // The blanks on both sides must be trimmed before the folder is made and stored: "
    // <dir>/a/b/c  " has to end up as "<dir>/a/b/c/". None of a, b and c exists beforehand.
    d->edSaveDirectory->setText("  " + typed + "  ");
    Click(d->btnOK);
  });
  EXPECT_TRUE(QFileInfo(typed).isDir());
  EXPECT_NE(ReadFile(path).find("defaultsaveingpath=" + typed.toStdString() + "/\n"), std::string::npos);
}

TEST_F(SettingsDialog, FoldersThatCannotBeUsedAreRefusedAndTheFocusGoesBack) {
  const QString work = QDir(dir.path()).filePath("work");
  QDir().mkpath(work);
  // The current directory belongs to the whole process, so it is put back at the end for the tests
  // that follow. The checks in between are EXPECTs, which carry on after a failure and so still
  // reach that line.
  const QString previous = QDir::currentPath();
  QDir::setCurrent(work);
  WriteFile(path, "[Options]\ndefaultsaveingpath=/tmp/kept/\n");
  const std::string before = ReadFile(path);
  struct Case {
    QString typed;
    QString createdHere;  // a relative folder made before the refusal
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"shots", "shots"},         // made in the current folder, still refused
      {"/proc/no-such/dir", ""},  // cannot be made
  };
  for (const Case& c : cases) {
    RunSettings([&c](TfrmSettings* d) {
      d->edSaveDirectory->setText(c.typed);
      // The answer is armed before the click because the warning runs its own modal loop inside
      // the click.
      auto box = AnswerNextBox();
      Click(d->btnOK);
      // Click returns after the box has been answered inside it.
      EXPECT_TRUE(box->seen) << c.typed.toStdString();
      EXPECT_EQ(box->text, "Cannot create output folder.");
      EXPECT_EQ(box->title, "Snapvane");
      EXPECT_EQ(box->icon, QMessageBox::Warning);
      EXPECT_TRUE(d->isVisible());
      // The dialog's focus is in the folder edit (whether the window manager
      // has made the dialog active again yet or not).
      EXPECT_EQ(d->focusWidget(), d->edSaveDirectory);
      // A refused OK leaves the dialog open, so it has to be closed here or RunSettings would not
      // return.
      d->reject();
    });
    EXPECT_EQ(ReadFile(path), before) << c.typed.toStdString();
    // Refusing "shots" does not undo its creation: the folder stays behind under work, which is
    // why the test changes the current directory first.
    if (!c.createdHere.isEmpty()) {
      EXPECT_TRUE(QFileInfo(QDir(work).filePath(c.createdHere)).isDir());
    }
  }
  QDir::setCurrent(previous);
}

TEST_F(SettingsDialog, DelayTakesTypedDigitsAndBackspaceButNotOtherCharacters) {
  RunSettings([](TfrmSettings* d) {
    d->edScreenDelay->clear();
    d->edScreenDelay->setFocus();
    // The characters arrive as separate key presses, and only the digits 1, 2 and 3 of the nine
    // get through.
    QTest::keyClicks(d->edScreenDelay, "1a2 b-3.x");
    EXPECT_EQ(d->edScreenDelay->text(), "123");
    QTest::keyClick(d->edScreenDelay, Qt::Key_Backspace);
    EXPECT_EQ(d->edScreenDelay->text(), "12");
    // Pasted text is not filtered.
    QApplication::clipboard()->setText("x9");
    // Pasting inserts at the cursor, which is after "12", so "x9" gives "12x9" with its letter
    // kept.
    QTest::keyClick(d->edScreenDelay, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(d->edScreenDelay->text(), "12x9");
    d->reject();
  });
}

// The buttons exclude one another, so when several flags are set the later one in file order wins:
// 110000 sets BMP, then JPG, shows rbJPG and is written back as 010000. With no flag set no button
// is checked, and OK writes six zeros.
TEST_F(SettingsDialog, FormatButtonsShowTheLastFlagSetAndOkWritesOneFlag) {
  struct Case {
    const char* flags;    // BMP JPG GIF PCX PNG TIF
    const char* checked;  // the button shown checked ("" none)
    const char* written;  // the six flags after OK
  } cases[] = {
      {"010001", "rbTIF", "000001"},
      {"110000", "rbJPG", "010000"},
      {"000000", "", "000000"},
      {"001000", "rbGIF", "001000"},
  };
  // The order must match the digits in flags and written, because both are indexed with the same
  // i.
  const char* keys[] = {"BMP", "JPG", "GIF", "PCX", "PNG", "TIF"};
  for (const Case& c : cases) {
    // OK refuses a folder it cannot use, so the file names one under the temporary directory that
    // can be created.
    std::string file =
        "[Options]\ndefaultsaveingpath=" + QDir(dir.path()).filePath("out").toStdString() + "/\n";
    for (int i = 0; i < 6; ++i) file += std::string("defaultsaveingfile") + keys[i] + "=" + c.flags[i] + "\n";
    WriteFile(path, file);
    RunSettings([&c](TfrmSettings* d) {
      for (QRadioButton* b : {d->rbBMP, d->rbJPG, d->rbGIF, d->rbPCX, d->rbPNG, d->rbTIF})
        EXPECT_EQ(b->isChecked(), b->objectName() == c.checked)
            << c.flags << " " << b->objectName().toStdString();
      Click(d->btnOK);
    });
    const std::string after = ReadFile(path);
    for (int i = 0; i < 6; ++i)
      EXPECT_NE(after.find(std::string("defaultsaveingfile") + keys[i] + "=" + c.written[i] + "\n"),
                std::string::npos)
          << c.flags << " " << keys[i];
  }
}

TEST_F(SettingsDialog, ColourChosenThenCancelledLeavesFileAndNewPagesAlone) {
  WriteFile(path, "[Options]\nimageviewbackgroundcolor=0\n");
  const std::string before = ReadFile(path);
  RunSettings([](TfrmSettings* d) {
    OnNextModal<QColorDialog>([d](QColorDialog* colours) {
      colours->setCurrentColor(QColor(255, 0, 0));
      colours->accept();
      QTimer::singleShot(0, d, [d] {
        EXPECT_EQ(d->Panel2->Color(), RGB(255, 0, 0));
        // Accepting the colour dialog changes only the panel. Cancelling afterwards must discard
        // the red, so the file stays byte for byte the same and a new page is still black.
        Click(d->btnCancel);
      });
    });
    QTest::mouseClick(d->Panel2, Qt::LeftButton);
  });
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(form->CreatePage()->View->Background(), RGB(0, 0, 0));

  // The same with OK: stored in decimal; new pages take it, open ones keep theirs.
  TPage* open = form->ActivePage();
  WriteFile(path, "[Options]\ndefaultsaveingpath=" + QDir(dir.path()).filePath("o").toStdString() + "/\n");
  RunSettings([](TfrmSettings* d) {
    OnNextModal<QColorDialog>([d](QColorDialog* colours) {
      colours->setCurrentColor(QColor(0, 0, 255));
      colours->accept();
      QTimer::singleShot(0, d, [d] { Click(d->btnOK); });
    });
    QTest::mouseClick(d->Panel2, Qt::LeftButton);
  });
  EXPECT_NE(ReadFile(path).find("imageviewbackgroundcolor=16711680\n"), std::string::npos);
  EXPECT_EQ(form->CreatePage()->View->Background(), RGB(0, 0, 255));
  // This page was created while the colour was still black. OK affects pages made later and does
  // not repaint the ones already open.
  EXPECT_EQ(open->View->Background(), RGB(0, 0, 0));
}

TEST_F(SettingsDialog, IncludeMouseImageSetsBothMenuChecksAndTheNextCapture) {
  TNullDesktop desktop;
  desktop.SetScreen(test::Pattern(64, 48, 3));
  TCursorImage cursor;
  cursor.width = cursor.height = 4;
  cursor.x = cursor.y = 10;
  // One entry per pixel of the 4 by 4 cursor, hence 16.
  cursor.pixels.assign(16, 0xFF00FF00u);  // opaque green
  desktop.SetCursor(cursor);
  desktop.SetCursorPos(10, 10);
  form->ScreenCapture1().SetDesktop(&desktop);
  form->ScreenCapture1().Minimize = false;
  form->ScreenCapture1().Auto = false;
  const std::string folder = QDir(dir.path()).filePath("o").toStdString() + "/";
  WriteFile(path,
            "[Options]\nincludemouseimage=0\ndelaybeforecapturing=0\ndefaultsaveingpath=" + folder + "\n");

  // The file starts with 0, so going to true first and then to false makes both passes a real
  // change. The second pass starts from what the first OK stored.
  for (bool on : {true, false}) {
    RunSettings([on](TfrmSettings* d) {
      // A click toggles the box, so it is made only when the state differs from the wanted one.
      if (d->chk_Includemouse->isChecked() != on) QTest::mouseClick(d->chk_Includemouse, Qt::LeftButton);
      Click(d->btnOK);
    });
    EXPECT_EQ(form->Action("IncludeMouse1")->isChecked(), on);
    EXPECT_EQ(form->Action("pop_includemouse")->isChecked(), on);
    EXPECT_EQ(form->ScreenCapture1().DrawCursor, on);
    form->Action("CaptureDesktop1")->trigger();
    // The cursor placed at (10, 10) covers 10 to 13 both ways, so (11, 11) is inside it: green
    // when the cursor is drawn, the plain screen pixel otherwise.
    EXPECT_EQ(form->ActiveView()->Bitmap().Pixel(11, 11),
              on ? RGB(0, 255, 0) : desktop.Screen().Pixel(11, 11));
  }
  // desktop is a local variable, while the form belongs to the fixture and outlives this body, so
  // the capture component must let go of it first.
  form->ScreenCapture1().SetDesktop(nullptr);
}

TEST_F(SettingsDialog, ADelayThatIsNoIntegerKeepsThePreviousDelayAndCursor) {
  const std::string folder = QDir(dir.path()).filePath("o").toStdString() + "/";
  // The limit is the 32-bit signed range: 2147483647 is accepted and 2147483648, one more, is
  // refused just like empty text. The delay field is compared for valid cases only.
  struct Case {
    const char* typed;
    bool valid;
    int delay;
  } cases[] = {
      {"", false, 0}, {"2147483648", false, 0}, {"99999999999", false, 0}, {"2147483647", true, 2147483647},
      {"0", true, 0},
  };
  for (const Case& c : cases) {
    errors.clear();
    WriteFile(path, "[Options]\nincludemouseimage=0\ndefaultsaveingpath=" + folder + "\n");
    // Both values differ from what the file and the cases would set, so a kept value can be told
    // from a newly applied one.
    form->ScreenCapture1().Delay = 250;
    form->ScreenCapture1().DrawCursor = true;
    RunSettings([&c](TfrmSettings* d) {
      d->edScreenDelay->setText(c.typed);
      Click(d->btnOK);
    });
    // The text is stored as typed either way.
    EXPECT_NE(ReadFile(path).find(std::string("delaybeforecapturing=") + c.typed + "\n"), std::string::npos);
    if (c.valid) {
      EXPECT_TRUE(errors.isEmpty()) << c.typed;
      EXPECT_EQ(form->ScreenCapture1().Delay, c.delay);
      EXPECT_FALSE(form->ScreenCapture1().DrawCursor);
    } else {
      EXPECT_EQ(errors, QStringList{QString("'%1' is not a valid integer value").arg(c.typed)});
      EXPECT_EQ(form->ScreenCapture1().Delay, 250) << c.typed;
      // A bad delay also holds back the cursor setting: the file says includemouseimage=0, yet
      // DrawCursor stays true. With a valid delay the same file turns it off.
      EXPECT_TRUE(form->ScreenCapture1().DrawCursor) << c.typed;
    }
  }
}

TEST_F(SettingsDialog, OkChangesOnlyTheDialogsKeysOfTheFile) {
  const std::string folder = QDir(dir.path()).filePath("out").toStdString() + "/";
  // Another section, comments, CRLF lines, keys of the main window and a
  // key of the dialog's left out (appended in the dialog's order).
  const std::string before =
      "; written by hand\r\n[Other]\r\ndelaybeforecapturing=7\r\n\r\n[Options]\r\nenablehotkeys=0\r\n"
      "includemouseimage=0\r\nplaysoundwhencapturing=0\r\ndelaybeforecapturing=500\r\n"
      "softmainwindowleft=33\r\ndefaultsaveingfileBMP=1\r\ndefaultsaveingfileJPG=0\r\n"
      "defaultsaveingfileGIF=0\r\ndefaultsaveingfilePCX=0\r\ndefaultsaveingfilePNG=0\r\n"
      "defaultsaveingfileTIF=0\r\ndefaultsaveingpath=" +
      folder + "\r\naboutsoftname=Mine\r\n";
  WriteFile(path, before);
  RunSettings([](TfrmSettings* d) {
    QTest::mouseClick(d->chk_playsound, Qt::LeftButton);
    d->edScreenDelay->setText("40");
    QTest::mouseClick(d->rbGIF, Qt::LeftButton);
    Click(d->btnOK);
  });
  std::string want = before;
  // Changes the first match only. A failed ASSERT returns from the lambda, not from the test, so
  // the final comparison would still run.
  auto replace = [&want](const std::string& from, const std::string& to) {
    const auto at = want.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    want.replace(at, from.size(), to);
  };
  replace("playsoundwhencapturing=0", "playsoundwhencapturing=1");
  // Starting the match at [Options] ties the edit to that section, as [Other] has a
  // delaybeforecapturing line of its own. It has to follow the playsound replacement, because the
  // searched text already contains the new 1.
  replace(
      "[Options]\r\nenablehotkeys=0\r\nincludemouseimage=0\r\nplaysoundwhencapturing="
      "1\r\ndelaybeforecapturing=500",
      "[Options]\r\nenablehotkeys=0\r\nincludemouseimage=0\r\nplaysoundwhencapturing="
      "1\r\ndelaybeforecapturing=40");
  replace("defaultsaveingfileBMP=1", "defaultsaveingfileBMP=0");
  replace("defaultsaveingfileGIF=0", "defaultsaveingfileGIF=1");
  const std::string after = ReadFile(path);
  // The one key the file lacked comes last, as the writer appends it.
  const std::string added = "imageviewbackgroundcolor=0";
  const auto at = after.find(added);
  // An ASSERT, since erase() below throws when given npos as its position.
  ASSERT_NE(at, std::string::npos) << after;
  std::string withoutAdded = after;
  withoutAdded.erase(at, added.size());
  // Whatever line ending the writer gives the new line, nothing else moved.
  while (!withoutAdded.empty() && (withoutAdded.back() == '\n' || withoutAdded.back() == '\r'))
    withoutAdded.pop_back();
  std::string wantTrimmed = want;
  while (!wantTrimmed.empty() && (wantTrimmed.back() == '\n' || wantTrimmed.back() == '\r'))
    wantTrimmed.pop_back();
  EXPECT_EQ(withoutAdded.substr(0, wantTrimmed.size()), wantTrimmed);
  // The same offset before and after shows that the equally named key in [Other] was neither
  // rewritten nor shifted.
  EXPECT_EQ(after.find("delaybeforecapturing=7"), before.find("delaybeforecapturing=7"));
}

TEST_F(SettingsDialog, CancelWritesNothingAndTheNextShowRereadsTheFile) {
  WriteFile(path, "[Options]\ndelaybeforecapturing=300\n");
  const std::string before = ReadFile(path);
  RunSettings([](TfrmSettings* d) {
    d->edScreenDelay->setText("999");
    QTest::mouseClick(d->chk_Includemouse, Qt::LeftButton);
    Click(d->btnCancel);
  });
  EXPECT_EQ(ReadFile(path), before);
  RunSettings([](TfrmSettings* d) {
    // Leftover control state would show 999 and a checked box here. The file has 300 and no
    // includemouseimage key, which reads as unchecked.
    EXPECT_EQ(d->edScreenDelay->text(), "300");
    EXPECT_FALSE(d->chk_Includemouse->isChecked());
    Click(d->btnCancel);
  });
  // Cancel still hands the delay of the file to the capture component.
  EXPECT_EQ(form->ScreenCapture1().Delay, 300);
}

}  // namespace
}  // namespace snapvane
