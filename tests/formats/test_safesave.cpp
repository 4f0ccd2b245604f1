// SPDX-License-Identifier: GPL-3.0-or-later
// Safe saving with and without waiting for the disk: either way a save
// replaces the target only once complete, and a failed or abandoned one
// leaves it as it was.
#include "formats/safesave.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace snapvane {
namespace {

namespace fs = std::filesystem;

class SafeSave : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("snapvane_safesave_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    TSafeFileWriter::SetFlushToDisk(GetParam());
  }
  void TearDown() override {
    TSafeFileWriter::SetFlushToDisk(true);
    fs::remove_all(dir);
  }
  std::size_t FilesInDir() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }
  // An existing target with known bytes and permissions.
  std::string OldTarget() {
    const std::string name = (dir / "picture.bmp").string();
    {
      TFileStream f(name, TFileMode::fmCreate);
      EXPECT_TRUE(f.WriteBytes({1, 2, 3}));
    }
    ::chmod(name.c_str(), 0640);
    return name;
  }
  fs::path dir;
};

TEST_P(SafeSave, CommitReplacesTheTargetAndKeepsItsPermissions) {
  const std::string name = OldTarget();
  TSafeFileWriter w(name);
  ASSERT_TRUE(w.Stream().WriteBytes({9, 8, 7, 6}));
  // Until the commit the old file is what the target holds.
  EXPECT_EQ(ReadFileBytes(name), (std::vector<std::uint8_t>{1, 2, 3}));
  std::string reason;
  ASSERT_TRUE(w.Commit(reason)) << reason;
  EXPECT_EQ(ReadFileBytes(name), (std::vector<std::uint8_t>{9, 8, 7, 6}));
  struct stat st {};
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(FilesInDir(), 1u);
}

TEST_P(SafeSave, AbandonedOrFailedSavesLeaveTheTargetAlone) {
  const std::string name = OldTarget();
  {
    TSafeFileWriter w(name);
    ASSERT_TRUE(w.Stream().WriteBytes({5, 5}));
  }
  EXPECT_EQ(ReadFileBytes(name), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(FilesInDir(), 1u);
  // The rename fails (the target became a folder meanwhile): the commit
  // says so and the temporary file goes.
  const std::string other = (dir / "other.bmp").string();
  TSafeFileWriter w(other);
  ASSERT_TRUE(w.Stream().WriteBytes({4}));
  fs::create_directory(other);
  ASSERT_TRUE(fs::is_regular_file(w.TempName()));
  std::string reason;
  EXPECT_FALSE(w.Commit(reason));
  EXPECT_NE(reason.find("cannot write file"), std::string::npos) << reason;
  EXPECT_FALSE(fs::exists(w.TempName()));
  EXPECT_TRUE(fs::is_directory(other));
  EXPECT_EQ(ReadFileBytes(name), (std::vector<std::uint8_t>{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Flush, SafeSave, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WaitForDisk" : "NoWait"; });

TEST(SafeSaveSetting, WaitsForTheDiskUnlessTurnedOff) { EXPECT_TRUE(TSafeFileWriter::FlushToDisk()); }

}  // namespace
}  // namespace snapvane
