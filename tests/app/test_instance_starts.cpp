// SPDX-License-Identifier: GPL-3.0-or-later
// Starts at the same moment: twenty programs released together leave
// exactly one instance, round after round, each round meeting the socket
// the instance killed (kill -9) in the round before left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <string>
#include <vector>

extern char** environ;

namespace snapvane {
namespace {

struct TProbe {
  pid_t pid = -1;
  int out = -1;  // its standard output
  bool ended = false;
  int status = 0;
};

// Starts the probe with its standard input on gate (read end) and its
// standard output on a pipe of its own.
TProbe StartProbe(const std::string& name, int gate) {
  TProbe probe;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return probe;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, gate, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string program = SNAPVANE_BINARY_DIR "/tests/snapvane_instance_probe";
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(name.c_str()), nullptr};
  if (posix_spawn(&probe.pid, program.c_str(), &actions, nullptr, argv, environ) != 0) probe.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  probe.out = out[0];
  return probe;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

TEST(InstanceStarts, TwentySimultaneousStartsLeaveExactlyOneInstanceRoundAfterRound) {
  QTemporaryDir dir;
  const std::string name = QDir(dir.path()).filePath("instance").toStdString();
  constexpr int kStarts = 20, kRounds = 50;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int gate[2];
    ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
    std::vector<TProbe> probes;
    for (int i = 0; i < kStarts; ++i) probes.push_back(StartProbe(name, gate[0]));
    ::close(gate[0]);
    for (const TProbe& p : probes) ASSERT_GT(p.pid, 0) << "cannot start the probe";
    ::close(gate[1]);  // all go at once
    // Every start that handed over ends by itself; the instance stays.
    QElapsedTimer clock;
    clock.start();
    int ended = 0;
    while (ended < kStarts - 1 && clock.elapsed() < 30000) {
      for (TProbe& p : probes)
        if (!p.ended && ::waitpid(p.pid, &p.status, WNOHANG) == p.pid) {
          p.ended = true;
          ++ended;
        }
      ::usleep(2000);
    }
    ::usleep(100000);  // a second instance, if any, has had time to end as well
    std::vector<TProbe*> running;
    for (TProbe& p : probes) {
      if (!p.ended && ::waitpid(p.pid, &p.status, WNOHANG) == p.pid) p.ended = true;
      if (!p.ended)
        running.push_back(&p);
      else
        EXPECT_TRUE(WIFEXITED(p.status) && WEXITSTATUS(p.status) == 0) << "a start failed: " << p.status;
    }
    EXPECT_EQ(running.size(), 1u);
    for (TProbe* p : running) ::kill(p->pid, SIGKILL);
    for (TProbe& p : probes) {
      if (!p.ended) ::waitpid(p.pid, &p.status, 0);
      const std::string said = ReadAll(p.out);
      ::close(p.out);
      const bool instance = std::find(running.begin(), running.end(), &p) != running.end();
      EXPECT_EQ(said, instance ? "listening\n" : "") << "probe " << p.pid;
    }
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace snapvane
