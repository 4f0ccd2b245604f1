// SPDX-License-Identifier: GPL-3.0-or-later
// Runs part of a test where file permissions are in force. Root passes every
// permission check, so a read-only file or an unwritable folder means
// nothing to a test that runs as root (as CI does). Such a test puts its
// permission checks in RunUnprivileged: as an ordinary user they simply
// run; as root they run in a forked child that has become the user
// "nobody" (no supplementary groups, no capabilities left) and the test
// fails when any check in the child fails. Nothing is skipped either way.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

namespace snapvane::test {

// The user and group the unprivileged part runs as.
struct TUnprivilegedUser {
  uid_t uid = 65534;
  gid_t gid = 65534;
};

inline TUnprivilegedUser UnprivilegedUser() {
  TUnprivilegedUser user;
  if (const passwd* pw = ::getpwnam("nobody")) {
    user.uid = pw->pw_uid;
    user.gid = pw->pw_gid;
  }
  return user;
}

// Runs body with file permissions binding. Folders in handOver (made by
// the test beforehand, e.g. a fixture's temporary folder) are given, with
// everything in them, to the unprivileged user first so that body can work
// there; body may also make its own files under /tmp. The body's gtest
// messages print from the child as usual. Objects the body changes are
// the child's copies: only its checks come back.
inline void RunUnprivileged(const std::function<void()>& body,
                            const std::vector<std::filesystem::path>& handOver = {}) {
  if (::geteuid() != 0) {
    body();
    return;
  }
  const TUnprivilegedUser user = UnprivilegedUser();
  for (const std::filesystem::path& folder : handOver) {
    ASSERT_EQ(::lchown(folder.c_str(), user.uid, user.gid), 0) << folder;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      ASSERT_EQ(::lchown(it->path().c_str(), user.uid, user.gid), 0) << it->path();
    }
    ASSERT_FALSE(ec) << folder << ": " << ec.message();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  ASSERT_NE(pid, -1) << "fork failed";
  if (pid == 0) {
    int code = 3;
    if (::setgroups(0, nullptr) == 0 && ::setresgid(user.gid, user.gid, user.gid) == 0 &&
        ::setresuid(user.uid, user.uid, user.uid) == 0 && ::geteuid() == user.uid) {
      body();
      code = ::testing::Test::HasFailure() ? 1 : 0;
    } else {
      std::fprintf(stderr, "could not become the unprivileged user %d:%d\n", static_cast<int>(user.uid),
                   static_cast<int>(user.gid));
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);  // no exit handlers: they belong to the parent (leak check, Qt, gtest)
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged part ended by signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  const int code = WEXITSTATUS(status);
  EXPECT_EQ(code, 0) << "the unprivileged part failed (its messages are above)";
}

}  // namespace snapvane::test
