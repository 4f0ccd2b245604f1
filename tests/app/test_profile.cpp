// SPDX-License-Identifier: GPL-3.0-or-later
// The private-profile layer: reading hand-written files, integer forms,
// byte-exact rewriting and atomic replacement.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <filesystem>

#include "app/profile.h"
#include "testutil.h"

namespace snapvane {
namespace {

using test::ReadFile;
using test::WriteFile;

// Runs the profile readers and writers on real files in a temporary folder that is new for each
// test, so no test sees another's settings. A test lays down exact bytes with WriteFile or starts
// with no file, calls the profile functions by path, and compares the returned value or the whole
// file read back. The reading tests show how loosely a layout may be written and when the caller's
// default comes back. The writing tests compare whole files, because bytes that do not belong to
// the changed key must survive.
class ProfileTest : public ::testing::Test {
 protected:
  // Only builds a name inside dir and creates nothing, so a test that has not called WriteFile
  // works on a missing file.
  std::string Path(const char* name = "softinit.ini") {
    return QDir(dir.path()).filePath(name).toStdString();
  }
  QTemporaryDir dir;
};

TEST_F(ProfileTest, ReadsWindowsLineEndingsAndOddSpacing) {
  const std::string p = Path();
  WriteFile(p,
            "; written by hand\r\n"
            "[Other]\r\n"
            "minimize=0\r\n"
            "  [ options ]  \r\n"
            "   minimize   =  0   \r\n"
            "\tdefaultsaveingpath\t= /home/u/My Shots/ \r\n"
            "AboutSoftName=Snapvane \"beta\"\r\n"
            "empty=\r\n"
            "last=7");  // no line end at all
  // The default 1 differs from the stored 0, so a padded header or key that was not recognised
  // would show as 1.
  EXPECT_EQ(GetPrivateProfileInt("Options", "minimize", 1, p), 0);
  // Blanks and the carriage return around the value are dropped, while the blank inside "My Shots"
  // stays.
  EXPECT_EQ(GetPrivateProfileString("Options", "defaultsaveingpath", "", p), "/home/u/My Shots/");
  // Names compare case-insensitively; quotes are kept, not interpreted.
  EXPECT_EQ(GetPrivateProfileString("Options", "aboutsoftname", "", p), "Snapvane \"beta\"");
  // A present but empty key is empty, not the default.
  EXPECT_EQ(GetPrivateProfileString("Options", "empty", "dflt", p), "");
  // The last line counts even though the file ends without a line break.
  EXPECT_EQ(GetPrivateProfileInt("Options", "last", 0, p), 7);
  EXPECT_EQ(GetPrivateProfileString("Options", "absent", "dflt", p), "dflt");
  EXPECT_EQ(GetPrivateProfileInt("Other", "minimize", 5, p), 0);
}

TEST_F(ProfileTest, MissingFileGivesDefaults) {
  // A missing file is no error for a reader: the answer is the same as for an absent key.
  EXPECT_EQ(GetPrivateProfileInt("Options", "softmainwindowleft", 100, Path("none.ini")), 100);
  EXPECT_EQ(GetPrivateProfileString("Options", "aboutsoftname", "Snapvane 3.0", Path("none.ini")),
            "Snapvane 3.0");
  EXPECT_TRUE(GetPrivateProfileBool("Options", "enablehotkeys", true, Path("none.ini")));
}

TEST_F(ProfileTest, IntegerFormsAndNonNumbers) {
  struct Case {
    const char* text;
    // No row spells out -77, so that result can only be the default. Decimal text must fit a
    // signed 32-bit integer: 2147483647 is read, 2147483648 is refused. Hexadecimal text is taken
    // as a 32-bit pattern, so 0xFFFFFFFF gives -1, while nine digits are refused.
    int expected;  // with default -77
  } cases[] = {
      {"12", 12},
      {"-5", -5},
      {"+9", 9},
      {"0x1F", 31},
      {"0X10", 16},
      {"0xFFFFFFFF", -1},
      {"0x", -77},
      {"0xG1", -77},
      {"abc", -77},
      {"12abc", -77},
      {"", -77},
      {"-", -77},
      {"2147483647", 2147483647},
      {"-2147483648", INT_MIN},
      {"2147483648", -77},
      {"99999999999", -77},
      {"0x123456789", -77},
      {"16744448", 16744448},
  };
  const std::string p = Path();
  for (const Case& c : cases) {
    // The file is replaced for each case; the empty text leaves the bare line "k=".
    WriteFile(p, std::string("[Options]\nk=") + c.text + "\n");
    EXPECT_EQ(GetPrivateProfileInt("Options", "k", -77, p), c.expected) << "value '" << c.text << "'";
  }
}

TEST_F(ProfileTest, BooleansAreAnyNonZeroInteger) {
  const std::string p = Path();
  WriteFile(p, "[Options]\na=1\nb=0\nc=2\nd=yes\n");
  EXPECT_TRUE(GetPrivateProfileBool("Options", "a", false, p));
  EXPECT_FALSE(GetPrivateProfileBool("Options", "b", true, p));
  EXPECT_TRUE(GetPrivateProfileBool("Options", "c", false, p));
  EXPECT_FALSE(GetPrivateProfileBool("Options", "d", false, p));  // not a number: default
}

TEST_F(ProfileTest, LongTextIsCutToTheBuffer) {
  const std::string p = Path();
  WriteFile(p, "[Options]\nk=" + std::string(5000, 'a') + "\n");
  // The 5000 characters must stay more than the buffer holds, or nothing would be cut and this
  // would compare with 5000.
  EXPECT_EQ(GetPrivateProfileString("Options", "k", "", p).size(), kProfileTextBuffer - 1);
}

TEST_F(ProfileTest, WriteChangesOnlyTheKeysLineAndKeepsEveryOtherByte) {
  const std::string p = Path();
  const std::string before =
      "; Snapvane settings\r\n"
      "[Options]\r\n"
      "  enablehotkeys = 1 \r\n"
      "softmainwindowleft=100\r\n"
      "\r\n"
      "[Extra]\r\n"
      "softmainwindowleft=5\r\n";
  WriteFile(p, before);
  // Both sections hold this key, so the write must find it by section: 100 becomes 250 and the 5
  // under [Extra] stays.
  ASSERT_TRUE(WritePrivateProfileInt("Options", "softmainwindowleft", 250, p));
  EXPECT_EQ(ReadFile(p),
            "; Snapvane settings\r\n"
            "[Options]\r\n"
            "  enablehotkeys = 1 \r\n"
            "softmainwindowleft=250\r\n"
            "\r\n"
            "[Extra]\r\n"
            "softmainwindowleft=5\r\n");
  // Writing the value a key already holds leaves its spelling alone.
  ASSERT_TRUE(WritePrivateProfileBool("Options", "enablehotkeys", true, p));
  // The searched text includes the blanks at both ends of the line, so any respelling of it would
  // be noticed.
  EXPECT_NE(ReadFile(p).find("  enablehotkeys = 1 \r\n"), std::string::npos);
  // A new key goes after the section's last entry, in the file's line style.
  ASSERT_TRUE(WritePrivateProfileString("Options", "aboutsoftname", "X", p));
  // The new line lands before the blank line that separates the sections, not directly above
  // [Extra].
  EXPECT_EQ(ReadFile(p),
            "; Snapvane settings\r\n"
            "[Options]\r\n"
            "  enablehotkeys = 1 \r\n"
            "softmainwindowleft=250\r\n"
            "aboutsoftname=X\r\n"
            "\r\n"
            "[Extra]\r\n"
            "softmainwindowleft=5\r\n");
}

TEST_F(ProfileTest, WriteCreatesFileAndSection) {
  const std::string p = Path();
  ASSERT_TRUE(WritePrivateProfileString("Options", "minimize", "0", p));
  // A file made from nothing gets the section header first and plain newline endings.
  EXPECT_EQ(ReadFile(p), "[Options]\nminimize=0\n");
  WriteFile(p, "[Other]\na=1");  // no final line end
  ASSERT_TRUE(WritePrivateProfileString("Options", "minimize", "1", p));
  // The open last line is closed before the header is added; otherwise the two would run together
  // as "a=1[Options]".
  EXPECT_EQ(ReadFile(p), "[Other]\na=1\n[Options]\nminimize=1\n");
}

TEST_F(ProfileTest, ValueStopsAtALineBreak) {
  const std::string p = Path();
  ASSERT_TRUE(WritePrivateProfileString("Options", "defaultsaveingpath", "/tmp/x\n[Evil]\nk=1", p));
  // The rest of the text is dropped, since written out it would become a section header and a key
  // of its own.
  EXPECT_EQ(ReadFile(p), "[Options]\ndefaultsaveingpath=/tmp/x\n");
}

TEST_F(ProfileTest, ReplacementIsAtomicAndLeavesNoTemporaryFile) {
  const std::string p = Path();
  WriteFile(p, "[Options]\nk=1\n");
  ::chmod(p.c_str(), 0640);
  ASSERT_TRUE(WritePrivateProfileString("Options", "k", "2", p));
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the file keeps its mode
  // Only softinit.ini may be left in the folder after the replacement.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
  // Through a symbolic link the target file is replaced, the link stays.
  const std::string link = Path("link.ini");
  // Made after the count above, because a link to a file would be listed there too.
  std::filesystem::create_symlink(p, link);
  ASSERT_TRUE(WritePrivateProfileString("Options", "k", "3", link));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(p), "[Options]\nk=3\n");
}

TEST_F(ProfileTest, WriteIntoMissingFolderFails) {
  // The writer creates a missing file but not the folders leading to it.
  EXPECT_FALSE(WritePrivateProfileString("Options", "k", "1", Path("no/such/folder.ini")));
}

}  // namespace
}  // namespace snapvane
