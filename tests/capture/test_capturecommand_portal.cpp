// SPDX-License-Identifier: GPL-3.0-or-later
// The capture command lines on a desktop reached through the portal, with
// a fake portal on a private session bus: snapvane-cli hands the capture
// to the GUI binary, which asks the portal; what Wayland does not allow is
// refused with its reason; a portal that is not there is a clear failure.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QUrl>
#include <cstring>
#include <filesystem>

#include "../platform/fakeportal.h"
#include "capturetesting.h"
#include "formats/imageio.h"
#include "platform/desktophints.h"

namespace snapvane {
namespace {

namespace fs = std::filesystem;

class PortalCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveDisplay()) GTEST_SKIP() << "no X server";
    ASSERT_TRUE(dir.isValid());
    cli = std::string(SNAPVANE_BINARY_DIR) + "/src/cli/snapvane-cli";
    ASSERT_TRUE(fs::exists(cli));
    ASSERT_FALSE(bus.address.isEmpty()) << "no dbus-daemon";
    // The desktop the portal hands over: a picture no screen shows.
    desktop = TBitmap(90, 70);
    for (int y = 0; y < 70; ++y)
      for (int x = 0; x < 90; ++x) {
        std::uint8_t* p = desktop.ScanLine(y) + 3 * x;
        p[0] = static_cast<std::uint8_t>(255 - x);
        p[1] = static_cast<std::uint8_t>(y * 3);
        p[2] = static_cast<std::uint8_t>(x ^ y);
      }
    const std::string shot = (dir.path() + "/portal.png").toStdString();
    TImageIO io;
    io.SetAttachedBitmap(&desktop);
    io.SaveToFile(shot);
    ASSERT_FALSE(io.Aborting);
    fake = std::make_unique<test::TFakePortal>(bus.address);
    fake->uri = QUrl::fromLocalFile(QString::fromStdString(shot)).toString();
  }
  void TearDown() override {
    if (fake) fake->Stop();
  }

  // snapvane-cli with args on the portal backend of the private bus (or
  // of busAddress), run while the event loop goes on.
  int Cli(const QStringList& args, QString* errors = nullptr, const QString& busAddress = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SNAPVANE_PLATFORM", "portal");
    env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress.isEmpty() ? bus.address : busAddress);
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(cli), QStringList{"capture"} + args);
    if (!p.waitForStarted(5000)) return -1;
    if (!test::WaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000)) {
      p.kill();
      p.waitForFinished(3000);
      return -2;
    }
    if (errors) *errors = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
  }
  bool Load(const QString& file, TBitmap& image) {
    TImageIO io;
    io.SetAttachedBitmap(&image);
    io.LoadFromFile(file.toStdString());
    return !io.Aborting;
  }

  QTemporaryDir dir;
  std::string cli;
  test::TPrivateBus bus;
  std::unique_ptr<test::TFakePortal> fake;
  TBitmap desktop;
};

bool SameArea(const TBitmap& part, const TBitmap& whole, int x0, int y0) {
  for (int y = 0; y < part.Height(); ++y)
    if (std::memcmp(part.ScanLine(y), whole.ScanLine(y0 + y) + 3 * x0,
                    static_cast<std::size_t>(part.Width()) * 3))
      return false;
  return true;
}

TEST_F(PortalCommand, CliDesktopAndGeometryComeFromThePortalsPicture) {
  ASSERT_TRUE(fake->Start());
  const QString png = dir.path() + "/desk.png", bmp = dir.path() + "/part.bmp";
  QString errors;
  ASSERT_EQ(Cli({"desktop", "-o", png}, &errors), 0) << errors.toStdString();
  TBitmap image;
  ASSERT_TRUE(Load(png, image));
  ASSERT_EQ(image.Width(), 90);
  ASSERT_EQ(image.Height(), 70);
  EXPECT_TRUE(SameArea(image, desktop, 0, 0));
  // A geometry is cut out of the picture, clipped to it.
  ASSERT_EQ(Cli({"region", "--geometry", "50x40+60+45", "-o", bmp}, &errors), 0) << errors.toStdString();
  ASSERT_TRUE(Load(bmp, image));
  ASSERT_EQ(image.Width(), 30);
  ASSERT_EQ(image.Height(), 25);
  EXPECT_TRUE(SameArea(image, desktop, 60, 45));
  EXPECT_EQ(Cli({"region", "--geometry", "5x5+95+0", "-o", bmp}, &errors), 1);
  EXPECT_TRUE(errors.contains("lies outside the desktop (90x70)")) << errors.toStdString();
  // The portal was asked without a dialog.
  std::lock_guard<std::mutex> guard(fake->lock);
  ASSERT_EQ(fake->screenshotOptions.size(), 3u);
  EXPECT_FALSE(fake->screenshotOptions[0].value("interactive").toBool());
}

TEST_F(PortalCommand, WhatWaylandDoesNotAllowAndAMissingPortalFailWithTheirReason) {
  const QString file = dir.path() + "/x.png";
  struct TCase {
    QStringList args;
    QString busAddress;
    const char* message;
  };
  const TCase cases[] = {
      {{"window", "-o", file}, {}, kNoOtherWindowsHint},
      {{"object", "-o", file}, {}, kNoOtherWindowsHint},
      {{"screen", "-o", file}, {}, kNoPointerHint},
      // Nobody owns the portal's name on the bus.
      {{"desktop", "-o", file}, {}, "the desktop portal cannot take screenshots here"},
      // No bus at all.
      {{"desktop", "-o", file},
       "unix:path=/nonexistent/snapvane-bus",
       "the desktop portal cannot take screenshots here"},
  };
  for (const TCase& c : cases) {
    QString errors;
    EXPECT_EQ(Cli(c.args, &errors, c.busAddress), 1) << c.args.join(' ').toStdString();
    EXPECT_TRUE(errors.contains(QString::fromUtf8(c.message))) << errors.toStdString();
    EXPECT_FALSE(QFile::exists(file));
  }
}

}  // namespace
}  // namespace snapvane
