// SPDX-License-Identifier: GPL-3.0-or-later
// Help Contents, Visit Homepage, Support and the about box: what the desktop
// is asked to open (seen through a recording xdg-open), the manual's place,
// and the about box's texts.
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/frmaboutsoft.h"
#include "app/helplinks.h"
#include "edittesting.h"
#include "modaltesting.h"
#include "opentesting.h"
#include "platform/eventsound.h"
#include "platform/nulldesktop.h"

namespace snapvane {
namespace {

using test::OnNextModal;
using test::TOpenRecorder;
using test::WriteFile;

// Runs the help actions and buttons of a main window and compares the addresses that reach a
// recorder shared by the whole process. Set-up empties the recorder and points the session at a
// program folder inside the temporary directory, so a test begins with nothing opened and no
// manual in place. Openings may arrive later than the click, so tests wait for a count before they
// read the list, and let some time pass where nothing may arrive. The derived sound fixture counts
// play requests instead, around captures of a fake desktop.
class HelpCommands : public test::EditFixture {
 protected:
  void SetUp() override {
    test::EditFixture::SetUp();
    // A skip in the base SetUp only leaves that function, so it is asked for here before the
    // session is touched.
    if (IsSkipped()) return;
    TOpenRecorder::Get().Clear();
    program = QDir(dir.path()).filePath("bin");
    QDir().mkpath(program);
    form->Session().ProgramFolder = program;
  }
  void TearDown() override {
    test::EditFixture::TearDown();
    TOpenRecorder::Get().Clear();
  }
  QStringList Opened() const { return TOpenRecorder::Get().Opened(); }

  QString program;
};

TEST_F(HelpCommands, HelpContentsOpensTheManualBesideTheProgram) {
  QDir().mkpath(program + "/Help");
  WriteFile((program + "/Help/index.html").toStdString(), "<html></html>");
  QTest::mouseClick(form->findChild<QToolButton*>("btn_help"), Qt::LeftButton);
  ASSERT_TRUE(TOpenRecorder::Get().WaitOpened(1));
  // The recorder holds addresses, not paths, so the file's path is turned into its file URL before
  // comparing.
  EXPECT_EQ(Opened(), QStringList{QUrl::fromLocalFile(program + "/Help/index.html").toString()});
}

TEST_F(HelpCommands, HelpContentsFindsAnInstalledManualUnderShare) {
  const QString share = QDir(dir.path()).filePath("share/snapvane/Help");
  QDir().mkpath(share);
  WriteFile((share + "/index.html").toStdString(), "<html></html>");
  form->Action("HelpContents1")->trigger();
  ASSERT_TRUE(TOpenRecorder::Get().WaitOpened(1));
  EXPECT_EQ(Opened(), QStringList{QUrl::fromLocalFile(share + "/index.html").toString()});
}

TEST_F(HelpCommands, WithoutTheManualHelpContentsDoesNothing) {
  for (bool folder : {false, true}) {
    if (folder) QDir().mkpath(program + "/Help");  // the folder, but no manual in it
    form->Action("HelpContents1")->trigger();
    // That nothing opens cannot be waited for, so events run for 300 ms; the second pass relies on
    // the first having recorded nothing.
    test::Pump(300);
    EXPECT_TRUE(Opened().isEmpty()) << folder;
    EXPECT_TRUE(errors.isEmpty());
  }
}

TEST_F(HelpCommands, HomepageAndSupportHandTheirAddressesToTheDesktop) {
  struct Case {
    std::function<void()> how;
    const char* opened;
  };
  const Case cases[] = {
      {[&] { form->Action("VisitHomepage1")->trigger(); }, "https://snapvane.org/"},
      {[&] { QTest::mouseClick(form->findChild<QToolButton*>("btn_homepage"), Qt::LeftButton); },
       "https://snapvane.org/"},
      {[&] { form->Action("Support1")->trigger(); }, "mailto:support@snapvane.org"},
  };
  // The recorder is not cleared between cases: the count to wait for grows 1, 2, 3, and only the
  // last entry belongs to the case at hand.
  int n = 0;
  for (const Case& c : cases) {
    c.how();
    ASSERT_TRUE(TOpenRecorder::Get().WaitOpened(++n)) << c.opened;
    EXPECT_EQ(Opened().last(), c.opened);
  }
}

TEST_F(HelpCommands, TheAddressesAreSettingsAndOnlyWebAndMailAddressesAreOpened) {
  struct Case {
    const char* key;
    const char* value;
    const char* action;
    const char* opened;  // "" refused with an error
  } cases[] = {
      {"homepageaddress", "http://example.org/snap", "VisitHomepage1", "http://example.org/snap"},
      {"supportaddress", "mailto:desk@example.org", "Support1", "mailto:desk@example.org"},
      {"supportaddress", "desk@example.org", "Support1", "mailto:desk@example.org"},
      {"homepageaddress", "file:///etc/passwd", "VisitHomepage1", ""},
      {"homepageaddress", "/usr/bin/xterm", "VisitHomepage1", ""},
      {"supportaddress", "desk@example.org?attach=/etc/passwd", "Support1", ""},
      {"supportaddress", "", "Support1", ""},
  };
  for (const Case& c : cases) {
    Make(std::string("[Options]\n") + c.key + "=" + c.value + "\n");
    // Make starts the window anew from these settings, so the program folder from SetUp has to be
    // given again.
    form->Session().ProgramFolder = program;
    TOpenRecorder::Get().Clear();
    errors.clear();
    form->Action(c.action)->trigger();
    // An empty expected address marks a refusal: exactly one error at once, and still no opening
    // after 200 ms. A bare mail address is accepted and gains mailto:, while one with a ?attach=
    // part is refused.
    if (*c.opened) {
      ASSERT_TRUE(TOpenRecorder::Get().WaitOpened(1)) << c.value;
      EXPECT_EQ(Opened(), QStringList{c.opened});
      EXPECT_TRUE(errors.isEmpty());
    } else {
      EXPECT_EQ(errors.size(), 1) << c.value;
      test::Pump(200);
      EXPECT_TRUE(Opened().isEmpty()) << c.value;
    }
  }
}

TEST_F(HelpCommands, AboutBoxShowsTheProductLineLinksAndLibraries) {
  form->show();
  // Registered before the action is triggered, because trigger() returns only once the modal box
  // has closed.
  OnNextModal<TfrmAbout>([](TfrmAbout* about) {
    EXPECT_EQ(about->windowTitle(), "About");
    EXPECT_EQ(about->size(), QSize(340, 245));
    EXPECT_EQ(about->Label7->text(), "Snapvane 3.0");
    EXPECT_TRUE(about->Label7->font().bold());
    EXPECT_EQ(about->Label7->font().pointSize(), 10);
    EXPECT_EQ(about->Image1->pixmap().size(), QSize(32, 32));
    EXPECT_EQ(about->Label9->text(), "Visite Snapvane Homepage");
    EXPECT_EQ(about->Label10->text(), "Technical support");
    EXPECT_TRUE(about->Label9->font().underline());
    EXPECT_EQ(about->Label9->cursor().shape(), Qt::PointingHandCursor);
    const QString notices = about->Notices->text();
    for (const char* lib : {"Qt 6.", "libjpeg-turbo ", "libpng 1.", "zlib 1.", "xcb 1.", "Version "})
      EXPECT_TRUE(notices.contains(lib)) << lib << " in " << notices.toStdString();
    // Both links go where the Help menu's items go.
    QTest::mouseClick(about->Label9, Qt::LeftButton);
    QTest::mouseClick(about->Label10, Qt::LeftButton);
    QTest::mouseClick(about->BitBtn1, Qt::LeftButton);
  });
  form->Action("HelpAbout1")->trigger();
  ASSERT_TRUE(TOpenRecorder::Get().WaitOpened(2));
  // The list is in parentheses because the preprocessor would otherwise split the macro's
  // arguments at the comma between the braces.
  EXPECT_EQ(Opened(), (QStringList{"https://snapvane.org/", "mailto:support@snapvane.org"}));
}

TEST_F(HelpCommands, AChangedProductLineShowsFromTheNextStart) {
  auto productLine = [this] {
    QString shown;
    OnNextModal<TfrmAbout>([&shown](TfrmAbout* about) {
      shown = about->Label7->text();
      about->accept();
    });
    form->Action("HelpAbout1")->trigger();
    return shown;
  };
  EXPECT_EQ(productLine(), "Snapvane 3.0");
  // Written while the program runs: read at the next start only.
  WriteFile(path, "[Options]\naboutsoftname=Snapvane Studio 4\n");
  EXPECT_EQ(productLine(), "Snapvane 3.0");
  Make(test::ReadFile(path));
  EXPECT_EQ(productLine(), "Snapvane Studio 4");
}

// The requests reach the sound worker whether a sound can be played or
// not; a sound server named but absent keeps the sound library from
// starting one.
class CaptureSound : public HelpCommands {
 protected:
  void SetUp() override {
    HelpCommands::SetUp();
    qputenv("PULSE_SERVER", QDir(dir.path()).filePath("no-server").prepend("unix:").toUtf8());
  }
  void TearDown() override {
    // The environment belongs to the whole process, so later tests would inherit the absent
    // server.
    qunsetenv("PULSE_SERVER");
    HelpCommands::TearDown();
  }
  // Sound requests handed to the sound library so far.
  int Requests() {
    TEventSound& sound = form->CaptureSound();
    // The worker must be idle first, or a request still queued could be in neither counter. A
    // sound that started and one that failed count alike: 1 + 1 gives 2.
    EXPECT_TRUE(sound.WaitIdle(10000));
    return sound.Started() + sound.Failures();
  }
};

TEST_F(CaptureSound, EachCapturePlaysTheSoundOnlyWhileTheOptionIsOn) {
  TNullDesktop desktop;
  desktop.SetScreen(test::Pattern(40, 30));
  form->ScreenCapture1().SetDesktop(&desktop);
  form->ScreenCapture1().Delay = 0;
  form->ScreenCapture1().Minimize = false;
  for (bool on : {false, true}) {
    AppSettings.playsoundwhencapturing = on;
    // The counters keep running from pass to pass, so only the difference is judged: 2 for two
    // captures with the option on, 0 with it off.
    const int before = Requests();
    form->Action("CaptureDesktop1")->trigger();
    form->Action("CaptureActive1")->trigger();
    EXPECT_EQ(Requests() - before, on ? 2 : 0);
  }
  AppSettings.playsoundwhencapturing = false;
  // The desktop is a local object and the window outlives it, so the pointer is taken back before
  // the scope ends.
  form->ScreenCapture1().SetDesktop(nullptr);
}

TEST_F(CaptureSound, TheCaptureSoundIsTheThemesScreenCaptureEventPlayedAside) {
  TNullDesktop desktop;
  desktop.SetScreen(test::Pattern(40, 30));
  form->ScreenCapture1().SetDesktop(&desktop);
  form->ScreenCapture1().Delay = 0;
  form->ScreenCapture1().Minimize = false;
  AppSettings.playsoundwhencapturing = true;
  const int before = Requests();
  form->Action("CaptureDesktop1")->trigger();
  // The capture did not wait for the sound: its page is there at once.
  EXPECT_EQ(form->PageCount(), 1);
  // Asked after the page count, because Requests() waits for the worker and would hide a capture
  // that had waited for its sound.
  EXPECT_EQ(Requests(), before + 1);
  AppSettings.playsoundwhencapturing = false;
  form->ScreenCapture1().SetDesktop(nullptr);
}

}  // namespace
}  // namespace snapvane
