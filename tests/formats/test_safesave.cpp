// SPDX-License-Identifier: GPL-3.0-or-later
// Safe saving with and without waiting for the disk: either way a save
// replaces the target only once complete, and a failed or abandoned one
// leaves it as it was.
#include "formats/safesave.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <sys/resource.h>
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
  // The data has no name of its own yet: only the target and the folder.
  EXPECT_EQ(FilesInDir(), 2u);
  std::string reason;
  EXPECT_FALSE(w.Commit(reason));
  EXPECT_NE(reason.find("cannot write file"), std::string::npos) << reason;
  EXPECT_FALSE(w.TempName().empty() || fs::exists(w.TempName()));
  EXPECT_EQ(FilesInDir(), 2u);
  EXPECT_TRUE(fs::is_directory(other));
  EXPECT_EQ(ReadFileBytes(name), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_P(SafeSave, ASaveKilledHalfWayLeavesNothingBehind) {
  const std::string name = OldTarget();
  const std::string fresh = (dir / "new.bmp").string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Two saves under way, a megabyte each on the disk, then killed
    // before either could finish or clean up.
    TSafeFileWriter a(name), b(fresh);
    const std::vector<std::uint8_t> block(1 << 20, 0x5A);
    const bool wrote = a.Stream().WriteBuffer(block.data(), block.size()) &&
                       b.Stream().WriteBuffer(block.data(), block.size()) &&
                       static_cast<TFileStream&>(a.Stream()).Flush() &&
                       static_cast<TFileStream&>(b.Stream()).Flush();
    if (!wrote) ::_exit(3);
    ::raise(SIGKILL);
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not write: " << WEXITSTATUS(status);
  EXPECT_EQ(ReadFileBytes(name), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(fs::exists(fresh));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"picture.bmp"});
}

TEST_P(SafeSave, TheStreamsRefusalIsNamedFromItsCause) {
  const std::string name = (dir / "limited.bmp").string();
  TSafeFileWriter w(name);
  EXPECT_EQ(w.WriteFailure(), "");
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::vector<std::uint8_t> block(TFileStream::kWriteBufferSize + 10, 1);
  const bool wrote = w.Stream().WriteBuffer(block.data(), block.size());
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(wrote);
  EXPECT_EQ(w.WriteFailure(), "cannot write file: File too large");
  std::string reason;
  EXPECT_FALSE(w.Commit(reason));
  EXPECT_EQ(reason, "cannot write file: File too large");
  EXPECT_FALSE(fs::exists(name));
  EXPECT_EQ(FilesInDir(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Flush, SafeSave, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WaitForDisk" : "NoWait"; });

TEST(SafeSaveSetting, WaitsForTheDiskUnlessTurnedOff) { EXPECT_TRUE(TSafeFileWriter::FlushToDisk()); }

}  // namespace
}  // namespace snapvane
