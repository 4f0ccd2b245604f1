// SPDX-License-Identifier: GPL-3.0-or-later
// AppSettings: the 22 keys with their defaults, the capture delay, where
// softinit.ini lives and the fallback when it cannot be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "../unprivileged.h"
#include "app/appsettings.h"
#include "testutil.h"

namespace snapvane {
namespace {

using test::ReadFile;
using test::WriteFile;

TEST(AppSettings, MissingFileGivesEveryDefault) {
  QTemporaryDir dir;
  // The two strings are the settings file and its fallback, in that order; an empty fallback means
  // there is no second place to write to.
  TSettingsStore store({QDir(dir.path()).filePath("softinit.ini").toStdString(), ""});
  TAppSettings s;
  // These three fields start away from their defaults, so a ReadAll that left a field alone when
  // its key is absent would fail the checks below.
  s.enablehotkeys = false;
  s.softmainwindowleft = -1;
  s.aboutsoftname = "junk";
  // The save folder has no fixed default: the caller passes it to DefaultAppSettings, and it must
  // come back unchanged, trailing slash included.
  store.ReadAll(s, DefaultAppSettings("/pics/MyCaptures/"));
  EXPECT_TRUE(s.enablehotkeys);
  EXPECT_TRUE(s.showtoolbar);
  EXPECT_TRUE(s.showstatusbar);
  EXPECT_TRUE(s.minimize);
  EXPECT_FALSE(s.automatic);
  EXPECT_FALSE(s.includemouseimage);
  EXPECT_FALSE(s.playsoundwhencapturing);
  // The delay is kept as text, and its default is the empty string. CaptureDelayFromText is what
  // turns that into 10 ms.
  EXPECT_EQ(s.delaybeforecapturing, "");
  EXPECT_EQ(s.imageviewbackgroundcolor, 0u);
  EXPECT_TRUE(s.defaultsaveingfileBMP);
  EXPECT_FALSE(s.defaultsaveingfileJPG || s.defaultsaveingfileGIF || s.defaultsaveingfilePNG ||
               s.defaultsaveingfilePCX || s.defaultsaveingfileTIF);
  EXPECT_EQ(s.defaultsaveingpath, "/pics/MyCaptures/");
  EXPECT_EQ(s.softmainwindowstate, 3);
  EXPECT_EQ(s.softmainwindowleft, 100);
  EXPECT_EQ(s.softmainwindowtop, 80);
  EXPECT_EQ(s.softmainwindowwidth, 600);
  EXPECT_EQ(s.softmainwindowheight, 400);
  EXPECT_EQ(s.aboutsoftname, "Snapvane 3.0");
}

TEST(AppSettings, ReadsEveryKeyOfAHandWrittenFile) {
  QTemporaryDir dir;
  const std::string p = QDir(dir.path()).filePath("softinit.ini").toStdString();
  // Each value differs from its default, so a key that ReadAll skipped would show up below. The
  // lines end in CR LF, and the expected strings hold no carriage return, so the reader has to
  // drop it.
  WriteFile(p,
            "[Options]\r\n"
            "enablehotkeys=0\r\nshowtoolbar=0\r\nshowstatusbar=0\r\nminimize=0\r\nautomatic=1\r\n"
            "includemouseimage=1\r\nplaysoundwhencapturing=1\r\ndelaybeforecapturing=500\r\n"
            "imageviewbackgroundcolor=0xFF8000\r\n"
            "defaultsaveingfileBMP=0\r\ndefaultsaveingfileJPG=1\r\ndefaultsaveingfileGIF=1\r\n"
            "defaultsaveingfilePNG=1\r\ndefaultsaveingfilePCX=1\r\ndefaultsaveingfileTIF=1\r\n"
            "defaultsaveingpath=/srv/caps/\r\nsoftmainwindowstate=1\r\nsoftmainwindowleft=-20\r\n"
            "softmainwindowtop=30\r\nsoftmainwindowwidth=800\r\nsoftmainwindowheight=0x258\r\n"
            "aboutsoftname=Snapvane Pro\r\n");
  TSettingsStore store({p, ""});
  TAppSettings s;
  store.ReadAll(s, DefaultAppSettings("/d/"));
  // The flags are joined with ||, so a single one left true fails the line.
  EXPECT_FALSE(s.enablehotkeys || s.showtoolbar || s.showstatusbar || s.minimize || s.defaultsaveingfileBMP);
  EXPECT_TRUE(s.automatic && s.includemouseimage && s.playsoundwhencapturing);
  EXPECT_TRUE(s.defaultsaveingfileJPG && s.defaultsaveingfileGIF && s.defaultsaveingfilePNG &&
              s.defaultsaveingfilePCX && s.defaultsaveingfileTIF);
  EXPECT_EQ(s.delaybeforecapturing, "500");
  EXPECT_EQ(s.imageviewbackgroundcolor, 0xFF8000u);
  EXPECT_EQ(s.defaultsaveingpath, "/srv/caps/");
  EXPECT_EQ(s.softmainwindowstate, 1);
  EXPECT_EQ(s.softmainwindowleft, -20);
  EXPECT_EQ(s.softmainwindowtop, 30);
  EXPECT_EQ(s.softmainwindowwidth, 800);
  // Numbers may be decimal or hexadecimal: 0x258 is 2*256 + 5*16 + 8 = 600.
  EXPECT_EQ(s.softmainwindowheight, 600);
  EXPECT_EQ(s.aboutsoftname, "Snapvane Pro");
}

TEST(AppSettings, CaptureDelayFromText) {
  // The delay column counts only in rows that are ok. The refused rows fix the rules: no letters,
  // no trailing blank ("12 "), and nothing beyond an int, as 99999999999 is above 2147483647. The
  // message quotes the text exactly as given.
  struct Case {
    const char* text;
    bool ok;
    int delay;
    const char* error;
  } cases[] = {
      {"", true, 10, ""},  // absent or empty: the designed 10 ms, silently
      {"0", true, 0, ""},
      {"500", true, 500, ""},
      {"abc", false, 0, "'abc' is not a valid integer value"},
      {"12 ", false, 0, "'12 ' is not a valid integer value"},
      {"99999999999", false, 0, "'99999999999' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    // No accepted row expects -1, so a delay that was never assigned is noticed. The error string
    // is new in each round, which lets the accepted rows also prove that no message is written.
    int delay = -1;
    std::string error;
    EXPECT_EQ(CaptureDelayFromText(c.text, delay, error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(delay, c.delay) << c.text;
    }
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(AppSettings, LocationBesideTheExecutableWhenWritable) {
  QTemporaryDir exe, config;
  const std::string exeDir = exe.path().toStdString(), cfg = config.path().toStdString();
  TSettingsLocation loc = ResolveSettingsLocation("", exeDir, cfg);
  EXPECT_EQ(loc.path, exeDir + "/softinit.ini");
  // The fallback is filled in even when the executable's folder can be used, so that a later
  // failed write still has somewhere to go.
  EXPECT_EQ(loc.fallback, cfg + "/snapvane/softinit.ini");
  // SNAPVANE_CONFIG names the file outright.
  EXPECT_EQ(ResolveSettingsLocation("/x/y.ini", exeDir, cfg).path, "/x/y.ini");
}

TEST(AppSettings, LocationFallsBackWhenTheExecutablesFolderIsNotWritable) {
  QTemporaryDir config;
  const std::string cfg = config.path().toStdString();
  // A folder that does not exist counts as one that cannot be written.
  TSettingsLocation loc = ResolveSettingsLocation("", "/nonexistent/bin", cfg);
  EXPECT_EQ(loc.path, cfg + "/snapvane/softinit.ini");
  QTemporaryDir exe;
  const std::string exeDir = exe.path().toStdString();
  // The portable file has to be written before the folder loses its write permission.
  WriteFile(exeDir + "/softinit.ini", "[Options]\nminimize=0\n");
  // Read and execute still let the file be opened, but nothing can be created or replaced in the
  // folder.
  std::filesystem::permissions(exeDir,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Root is not held back by the folder's mode bits, so this part has to run as an ordinary user.
  snapvane::test::RunUnprivileged(
      [&] {
        // Resolving does the copying itself: no store is built here, yet the file in the
        // configuration folder exists afterwards.
        loc = ResolveSettingsLocation("", exeDir, cfg);
        // The portable file's values carry over into the user's configuration.
        EXPECT_EQ(loc.path, cfg + "/snapvane/softinit.ini");
        EXPECT_EQ(ReadFile(loc.path), "[Options]\nminimize=0\n");
      },
      {exeDir, cfg});
  // Removing the file inside needs write permission on the folder, so it is given back before
  // QTemporaryDir cleans up.
  std::filesystem::permissions(exeDir, std::filesystem::perms::owner_all);
}

TEST(AppSettings, TheFirstWriteOfANewUserMakesTheConfigurationFolderAndItsParents) {
  QTemporaryDir home;
  // An installed program (its folder not writable) and no ~/.config yet.
  const std::string cfg = home.path().toStdString() + "/.config";
  TSettingsStore store(ResolveSettingsLocation("", "/nonexistent/bin", cfg));
  ASSERT_EQ(store.Path(), cfg + "/snapvane/softinit.ini");
  // Neither .config nor snapvane exists at this point, so this write has to create both. The next
  // one adds its key under the same [Options] header.
  EXPECT_TRUE(store.WriteBool("minimize", false));
  EXPECT_TRUE(store.WriteInt("softmainwindowleft", 12));
  EXPECT_EQ(ReadFile(cfg + "/snapvane/softinit.ini"), "[Options]\nminimize=0\nsoftmainwindowleft=12\n");
}

TEST(AppSettings, AFifoInTheSettingsPlaceIsNeitherWaitedForNorReplaced) {
  using namespace std::chrono_literals;
  QTemporaryDir dir;
  const std::string fifo = QDir(dir.path()).filePath("softinit.ini").toStdString();
  const std::string fallback = QDir(dir.path()).filePath("cfg/snapvane/softinit.ini").toStdString();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TSettingsStore store({fifo, fallback});
  TAppSettings s;
  bool wrote = false;
  // Only this flag is shared while the worker runs. The plain variables s and wrote are read after
  // join(), which makes the worker's changes visible.
  std::atomic<bool> done{false};
  // Opening a FIFO for reading normally blocks until a writer appears, so the store works on its
  // own thread and the test can time it.
  std::thread worker([&] {
    store.ReadAll(s, DefaultAppSettings("/pics/"));
    wrote = store.WriteBool("minimize", false);
    done = true;
  });
  // At most 500 rounds of 10 ms, so about 5 seconds.
  for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(10ms);
  // This must not return from the test: destroying a std::thread that was not joined ends the
  // whole program.
  if (!done) ADD_FAILURE() << "the settings store waits for a writer on the FIFO";
  // A blocked open is released by a writer that comes and goes at once.
  while (!done) {
    // With O_NONBLOCK the open fails at once when no reader is waiting, hence the check of fd. The
    // loop repeats because both the read and the write may block.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(5ms);
  }
  worker.join();
  EXPECT_TRUE(s.minimize);  // the default: nothing was read
  EXPECT_TRUE(wrote);
  EXPECT_EQ(store.Path(), fallback);
  EXPECT_EQ(ReadFile(fallback), "[Options]\nminimize=0\n");
  struct stat st {};
  // lstat looks at the directory entry itself and would not follow a link put in its place.
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
}

TEST(AppSettings, FailedWriteMovesToTheFallbackWithTheOldValues) {
  QTemporaryDir dir;
  const std::string fallback = QDir(dir.path()).filePath("cfg/snapvane/softinit.ini").toStdString();
  // A primary file that can be read but not replaced: its folder is gone
  // for writing (a file stands where the folder would be).
  const std::string blocker = QDir(dir.path()).filePath("ro").toStdString();
  // With a plain file named "ro", the path ro/softinit.ini cannot be opened or created by any
  // user, root included, so no change of user is needed here.
  WriteFile(blocker, "");
  TSettingsStore store({blocker + "/softinit.ini", fallback});
  // The write counts as a success because the fallback took it.
  ASSERT_TRUE(store.WriteInt("softmainwindowleft", 300));
  EXPECT_EQ(store.Path(), fallback);
  EXPECT_EQ(ReadFile(fallback), "[Options]\nsoftmainwindowleft=300\n");
  // Reads follow the move to the fallback; the default 0 would give away a read from the old
  // place.
  EXPECT_EQ(store.ReadInt("softmainwindowleft", 0), 300);
  // Without a fallback the failure is reported to the caller.
  TSettingsStore lone({blocker + "/softinit.ini", ""});
  EXPECT_FALSE(lone.WriteBool("minimize", true));
}

}  // namespace
}  // namespace snapvane
