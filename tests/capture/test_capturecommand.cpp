// SPDX-License-Identifier: GPL-3.0-or-later
// The capture command lines: snapvane-cli capture (desktop, window) and the
// GUI binary's RunCaptureCommand (any kind), writing through the file
// component and read back with it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "capture/capturecommand.h"
#include "capture/capturerectform.h"
#include "capturetesting.h"
#include "formats/imageio.h"
#include "platform/x11/x11desktop.h"

namespace snapvane {
namespace {

namespace fs = std::filesystem;
using test::TXClient;

// Runs the capture commands on an X display and judges them by exit code and by the file they
// leave, read back through the file component. The command-line program is a child process started
// by the shell, while the GUI command runs inside this process, where a timer armed before the
// call finds and drives its region window. The tests expect 0 for a written file, 1 for a capture
// or write that failed, 2 for bad arguments and 3 for a cancelled region.
class CaptureCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveDisplay() || QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "no X server";
    dir = fs::temp_directory_path() / ("snapvane-capture-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    cli = std::string(SNAPVANE_BINARY_DIR) + "/src/cli/snapvane-cli";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  int Cli(const std::string& args) {
    // system() blocks, so no Qt event of this process is handled until the child ends. The shell
    // splits args, so a path in them must hold no space. Anything but a normal exit becomes -1,
    // which matches no expected code.
    const int status = std::system((cli + " " + args + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static bool Load(const std::string& file, TBitmap& image) {
    TImageIO io;
    io.SetAttachedBitmap(&image);
    io.LoadFromFile(file);
    return !io.Aborting;
  }
  fs::path dir;
  std::string cli;
};

TEST_F(CaptureCommand, CliDesktopCaptureWritesTheScreenInTheFormatOfTheName) {
  if (!fs::exists(cli)) GTEST_SKIP() << "snapvane-cli not built";
  TXClient client;
  const xcb_window_t w = client.Window(0, 0, 64, 48, client.Alloc(10, 220, 140).pixel, true);
  ASSERT_TRUE(client.WaitReady(w, false));
  auto desktop = TX11Desktop::Open();
  ASSERT_TRUE(desktop);
  const TDesktopRect screen = desktop->DesktopRect();
  for (const char* name : {"shot.bmp", "shot.png"}) {
    const std::string file = (dir / name).string();
    ASSERT_EQ(Cli("capture desktop --delay 10 -o " + file), 0) << name;
    TBitmap image;
    ASSERT_TRUE(Load(file, image)) << name;
    EXPECT_EQ(image.Width(), screen.Width());
    EXPECT_EQ(image.Height(), screen.Height());
    // Opposite corners of the 64x48 window at 0,0, the last pixel being 64 - 1 = 63 and 48 - 1 =
    // 47, so a flipped or shifted picture misses the colour.
    EXPECT_EQ(image.Pixel(0, 0), RGB(10, 220, 140));
    EXPECT_EQ(image.Pixel(63, 47), RGB(10, 220, 140));
  }
}

TEST_F(CaptureCommand, CliDesktopBmpIsTheInProcessGrabSavedByteForByte) {
  // The command's own fast paths (rows written many at a time, no wait for
  // the disk) change nothing in the file: it equals a grab of this process
  // saved through the file component, also when it replaces an older file.
  if (!fs::exists(cli)) GTEST_SKIP() << "snapvane-cli not built";
  TXClient client;
  const xcb_window_t w = client.Window(3, 5, 37, 29, client.Alloc(200, 30, 90).pixel, true);
  ASSERT_TRUE(client.WaitReady(w, false));
  auto desktop = TX11Desktop::Open();
  ASSERT_TRUE(desktop);
  TBitmap shot;
  // The screen must stay still from this grab to the last round, since the child makes its own
  // grab and whole files are compared.
  ASSERT_TRUE(desktop->GrabRect(desktop->DesktopRect(), shot));
  const std::string ours = (dir / "inprocess.bmp").string();
  TImageIO io;
  io.SetAttachedBitmap(&shot);
  io.SaveToFile(ours);
  ASSERT_FALSE(io.Aborting) << io.AbortReason;
  const std::string file = (dir / "cli.bmp").string();
  // Round 0 creates cli.bmp and round 1 replaces it; the folder then holds just that and
  // inprocess.bmp, hence the count of 2.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(Cli("capture desktop -o " + file), 0);
    EXPECT_TRUE(ReadFileBytes(file) == ReadFileBytes(ours)) << "round " << round;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2)
      << "no temporary file left";
}

TEST_F(CaptureCommand, CliCaptureThatCannotBeWrittenLeavesTheOldFile) {
  // A file size limit far below a screen's picture: the write fails part
  // way (the signal the limit sends is ignored, so the write reports it).
  if (!fs::exists(cli)) GTEST_SKIP() << "snapvane-cli not built";
  struct TCase {
    const char* name;
    int limitKiB;  // a flat desktop's PNG is small: nothing at all may be written
  };
  // With 8 the first 8192 bytes fit and a later write fails; with 0 the first byte already fails.
  // The old file is made anew for each case, and old.bmp comes twice, so three cases leave two
  // files.
  for (const TCase c : {TCase{"old.bmp", 8}, TCase{"old.bmp", 0}, TCase{"old.png", 0}}) {
    const char* name = c.name;
    const std::string file = (dir / name).string();
    {
      TFileStream f(file, TFileMode::fmCreate);
      ASSERT_TRUE(f.WriteBytes({1, 2, 3, 4}));
    }
    // An ignored signal stays ignored across exec, so the command sees a failed write instead of
    // being killed. exec also puts the command in bash's place, so the status below is the
    // command's own.
    const std::string cmd = "bash -c \"trap '' XFSZ; ulimit -f " + std::to_string(c.limitKiB) + "; exec " +
                            cli + " capture desktop -o '" + file + "'\" 2>/dev/null";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << name << " status " << status;
    EXPECT_EQ(ReadFileBytes(file), (std::vector<std::uint8_t>{1, 2, 3, 4})) << name;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2)
      << "no temporary file left";
}

TEST_F(CaptureCommand, CliWindowCaptureIsTheActiveWindowsRectangle) {
  if (!fs::exists(cli)) GTEST_SKIP() << "snapvane-cli not built";
  TXClient client;
  const xcb_window_t w = client.Window(300, 300, 160, 90, client.Alloc(200, 100, 0).pixel, false);
  ASSERT_TRUE(client.WaitReady(w, true));
  test::Xdo("windowactivate --sync " + std::to_string(w));
  test::Pump(150);
  auto desktop = TX11Desktop::Open();
  // Gives the expected picture size, and later turns the pointer's screen position into a place in
  // the picture.
  const TDesktopRect active = desktop->ActiveWindowRect();
  // The pointer inside the window, away from its edges.
  int ox = 0, oy = 0;
  client.Origin(w, ox, oy);
  const int px = ox + 60, py = oy + 35;
  ASSERT_EQ(test::Xdo("mousemove --sync " + std::to_string(px) + " " + std::to_string(py)), 0);
  test::Pump(100);
  const std::string file = (dir / "window.bmp").string(), plainFile = (dir / "plain.bmp").string();
  ASSERT_EQ(Cli("capture window --cursor -o " + file), 0);
  ASSERT_EQ(Cli("capture window -o " + plainFile), 0);
  TBitmap image, plain;
  ASSERT_TRUE(Load(file, image));
  ASSERT_TRUE(Load(plainFile, plain));
  EXPECT_EQ(image.Width(), active.Width());
  EXPECT_EQ(image.Height(), active.Height());
  ASSERT_EQ(plain.Width(), image.Width());
  ASSERT_EQ(plain.Height(), image.Height());
  // --cursor changes pixels next to the pointer's place in the picture,
  // and nothing far from it (the cursor is smaller than 48 pixels).
  const int cx = px - active.left, cy = py - active.top;
  // If the active rectangle starts at the window's origin, cx is 60 and cy 35: a changed pixel
  // with x from 13 to 107 and y from 0 to 82 counts as near, one at x = 108 as far.
  int near = 0, far = 0;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      if (image.Pixel(x, y) == plain.Pixel(x, y)) continue;
      if (std::abs(x - cx) < 48 && std::abs(y - cy) < 48)
        ++near;
      else
        ++far;
    }
  EXPECT_GT(near, 0) << "no cursor drawn near " << cx << "," << cy;
  EXPECT_EQ(far, 0) << "pixels changed away from the pointer";
}

TEST_F(CaptureCommand, CliRefusesWhatItCannotDo) {
  if (!fs::exists(cli)) GTEST_SKIP() << "snapvane-cli not built";
  const std::string file = (dir / "x.bmp").string();
  EXPECT_EQ(Cli("capture region --geometry 10x10 -o " + file), 2) << "geometry without a place";
  EXPECT_EQ(Cli("capture desktop --monitor 0 -o " + file), 2) << "a monitor is a screen capture's";
  EXPECT_EQ(Cli("capture desktop"), 2) << "no output";
  EXPECT_EQ(Cli("capture desktop --delay soon -o " + file), 2);
  EXPECT_EQ(Cli("capture desktop -o " + (dir / "missing" / "x.bmp").string()), 1) << "folder missing";
  // system() keeps the exit code in the high byte of its status, so 256 >> 8 gives 1; env -u takes
  // DISPLAY away from the child alone.
  EXPECT_EQ(
      std::system(("env -u DISPLAY " + cli + " capture desktop -o " + file + " 2>/dev/null").c_str()) >> 8, 1)
      << "no display";
  EXPECT_FALSE(fs::exists(file));
}

// Runs drive on the region window as soon as it is up.
void WhenRegionWindowShows(const std::function<void()>& drive) {
  // Call this before RunCaptureCommand, whose event loop makes the timer tick. The timer is on the
  // heap and drive is copied into the lambda because both are used after this function has
  // returned.
  auto* poll = new QTimer;
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, [poll, drive] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<TCaptureRectForm*>(w); form && form->isVisible()) {
        // Stopped before anything that runs the event loop, or Pump could let the timer tick again
        // and run drive twice. deleteLater is used because the timer is still emitting its signal
        // here.
        poll->stop();
        poll->deleteLater();
        test::WaitShownAt(*form, QPoint(0, 0));
        test::Pump(100);
        drive();
        return;
      }
  });
  poll->start();
}

TEST_F(CaptureCommand, GuiRegionCaptureWritesTheDraggedRectangle) {
  const std::string file = (dir / "region.png").string();
  WhenRegionWindowShows(
      [] { test::Xdo("mousemove 40 30 mousedown 1 mousemove 140 90 sleep 0.2 mouseup 1"); });
  ASSERT_EQ(RunCaptureCommand({"region", "--no-hide", "-o", QString::fromStdString(file)}), 0);
  TBitmap image;
  ASSERT_TRUE(Load(file, image));
  // The drag goes from 40,30 to 140,90 and the end point stays outside: 140 - 40 = 100 wide and 90
  // - 30 = 60 high.
  EXPECT_EQ(image.Width(), 100);
  EXPECT_EQ(image.Height(), 60);
}

TEST_F(CaptureCommand, GuiCaptureHidesTheProgramsWindowsUnlessToldNotTo) {
  // A window of this program at a known place, in a colour nothing else
  // on the screen has.
  QWidget own(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
  QPalette pal = own.palette();
  pal.setColor(QPalette::Window, QColor(12, 200, 34));
  own.setPalette(pal);
  own.setAutoFillBackground(true);
  own.setGeometry(200, 150, 120, 80);
  own.show();
  ASSERT_TRUE(test::WaitShownAt(own, QPoint(200, 150)));
  test::Pump(150);
  for (const bool noHide : {false, true}) {
    SCOPED_TRACE(noHide ? "--no-hide" : "default");
    const std::string file = (dir / "desk.bmp").string();
    QStringList args = {"desktop", "-o", QString::fromStdString(file)};
    if (noHide) args << "--no-hide";
    ASSERT_EQ(RunCaptureCommand(args), 0);
    TBitmap image;
    ASSERT_TRUE(Load(file, image));
    // 260,190 lies 60,40 into the 120x80 window, its middle. By default the colour must be absent,
    // so the comparison has to be false; with --no-hide it has to be true.
    EXPECT_EQ(image.Pixel(260, 190) == RGB(12, 200, 34), noHide)
        << (noHide ? "--no-hide hid the program's window" : "the program's window was not hidden");
    EXPECT_TRUE(own.isVisible()) << "the window did not come back";
    test::Pump(150);
  }
}

TEST_F(CaptureCommand, GuiCommandReportsCancelAndBadArguments) {
  const std::string file = (dir / "none.bmp").string();
  WhenRegionWindowShows([] { test::Xdo("key Escape"); });
  EXPECT_EQ(RunCaptureCommand({"region", "-o", QString::fromStdString(file)}), 3);
  EXPECT_EQ(RunCaptureCommand({"everything", "-o", QString::fromStdString(file)}), 2);
  EXPECT_FALSE(fs::exists(file));
  // The same path now works, so the file was missing above because of the cancel and the bad
  // argument, not because it could not be written.
  ASSERT_EQ(RunCaptureCommand({"desktop", "-o", QString::fromStdString(file)}), 0);
  TBitmap image;
  EXPECT_TRUE(Load(file, image));
}

}  // namespace
}  // namespace snapvane
