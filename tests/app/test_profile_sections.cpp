// SPDX-License-Identifier: GPL-3.0-or-later
// A settings file holding its section twice (merged by hand, or by two
// programs): only the first section counts, for reading and for writing.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "app/profile.h"
#include "testutil.h"

namespace snapvane {
namespace {

using test::ReadFile;
using test::WriteFile;

TEST(ProfileSections, OnlyTheFirstOfARepeatedSectionIsReadAndWritten) {
  QTemporaryDir dir;
  const std::string p = QDir(dir.path()).filePath("softinit.ini").toStdString();
  const std::string text =
      "[Options]\n"
      "minimize=0\n"
      "[Other]\n"
      "x=1\n"
      "[options]\n"
      "minimize=1\n"
      "enablehotkeys=0\n";
  WriteFile(p, text);
  EXPECT_EQ(GetPrivateProfileInt("Options", "minimize", 7, p), 0) << "the second section's value was read";
  EXPECT_EQ(GetPrivateProfileInt("Options", "enablehotkeys", 7, p), 7)
      << "a key of the second section was read";
  EXPECT_EQ(GetPrivateProfileString("Options", "enablehotkeys", "dflt", p), "dflt");
  // A write changes the first section's line and leaves the second alone;
  // a new key joins the first section.
  ASSERT_TRUE(WritePrivateProfileInt("Options", "minimize", 5, p));
  ASSERT_TRUE(WritePrivateProfileInt("Options", "enablehotkeys", 1, p));
  const std::string after = ReadFile(p);
  EXPECT_EQ(after.substr(after.find("[options]")), "[options]\nminimize=1\nenablehotkeys=0\n") << after;
  EXPECT_EQ(GetPrivateProfileInt("Options", "minimize", 7, p), 5);
  EXPECT_EQ(GetPrivateProfileInt("Options", "enablehotkeys", 7, p), 1);
  EXPECT_LT(after.find("enablehotkeys=1"), after.find("[Other]")) << after;
}

}  // namespace
}  // namespace snapvane
