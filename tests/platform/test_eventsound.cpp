// SPDX-License-Identifier: GPL-3.0-or-later
// Event sounds: a sound server of the test's own with a null output shows
// the playback stream the capture sound opens; without a server the request
// is dropped and nothing waits for it.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>

#include "platform/eventsound.h"

namespace snapvane {
namespace {

// A private PulseAudio server with one null sink and an anonymous socket.
class SoundServer {
 public:
  bool Start() {
    if (!dir.isValid()) return false;
    socket = dir.filePath("native");
    // Home, runtime and state folders all move into the temporary directory, which keeps this
    // server apart from one the user is running.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.path());
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("PULSE_RUNTIME_PATH", dir.filePath("run"));
    env.insert("PULSE_STATE_PATH", dir.filePath("state"));
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::MergedChannels);
    // -n skips the default startup script, leaving just the two modules loaded here. Without
    // daemonizing the server stays our child, so the destructor's kill reaches it, and the idle
    // time of -1 stops it from exiting while no client is connected.
    server.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                "--load=module-null-sink sink_name=null",
                                "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket});
    if (!server.waitForStarted(5000)) return false;
    QElapsedTimer t;
    t.start();
    // A started process may not accept connections yet, so a client asks until the server answers.
    while (t.elapsed() < 10000) {
      if (Pactl({"info"}).contains("Server String")) return true;
      QThread::msleep(50);
    }
    return false;
  }
  ~SoundServer() {
    if (events.state() != QProcess::NotRunning) {
      events.kill();
      events.waitForFinished(2000);
    }
    server.kill();
    server.waitForFinished(3000);
  }
  QProcessEnvironment ClientEnv() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", "unix:" + socket);
    return env;
  }
  // Gives an empty string when pactl cannot start or prints only errors, which Start takes as not
  // ready yet.
  QString Pactl(const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(ClientEnv());
    p.start("pactl", args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
  }
  // Starts listening to the server's events (streams appearing and going).
  void Listen() {
    events.setProcessEnvironment(ClientEnv());
    events.start("pactl", {"subscribe"});
    events.waitForStarted(5000);
    // The process running does not mean its subscription is in place; a stream opened before that
    // would go unreported.
    QThread::msleep(200);
  }
  bool SawNewPlaybackStream(int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
      events.waitForReadyRead(100);
      // Output piles up in seen, so a line split between two reads is still found.
      seen += QString::fromUtf8(events.readAllStandardOutput());
      if (seen.contains("'new' on sink-input")) return true;
    }
    return false;
  }

  // Declared first and so destroyed last, after the processes that use the folder.
  QTemporaryDir dir;
  QString socket, seen;
  QProcess server, events;
};

TEST(EventSound, ACaptureSoundOpensAPlaybackStreamOnTheSoundServer) {
  SoundServer server;
  ASSERT_TRUE(server.Start()) << "pulseaudio did not start: " << server.server.readAll().toStdString();
  // Listening has to begin before Play, or the new stream's event could be missed.
  server.Listen();
  qputenv("PULSE_SERVER", ("unix:" + server.socket).toUtf8());
  {
    // The inner scope ends the sound object while PULSE_SERVER still points at the test's server.
    TEventSound sound;
    sound.Play("screen-capture", "Screen captured");
    ASSERT_TRUE(sound.WaitIdle(10000));
    EXPECT_EQ(sound.Started(), 1);
    EXPECT_EQ(sound.Failures(), 0);
    EXPECT_TRUE(server.SawNewPlaybackStream(5000)) << server.seen.toStdString();
  }
  qunsetenv("PULSE_SERVER");
}

TEST(EventSound, WithoutASoundServerTheRequestIsDroppedQuietly) {
  QTemporaryDir dir;
  // Nothing listens at this path, so connecting fails.
  qputenv("PULSE_SERVER", ("unix:" + dir.filePath("none")).toUtf8());
  // No sound card here either: no other output can take the sound.
  qputenv("ALSA_CONFIG_PATH", dir.filePath("none.conf").toUtf8());
  {
    TEventSound sound;
    sound.Play("screen-capture", "Screen captured");
    sound.Play("no-such-event-in-any-theme", "");
    ASSERT_TRUE(sound.WaitIdle(10000));
    EXPECT_EQ(sound.Started(), 0);
    // Both requests count as failures, the one with an ordinary event name as well as the one with
    // an unknown name.
    EXPECT_EQ(sound.Failures(), 2);
  }
  qunsetenv("PULSE_SERVER");
  qunsetenv("ALSA_CONFIG_PATH");
}

TEST(EventSound, AnObjectNeverAskedToPlayStartsNoThreadAndEndsAtOnce) {
  TEventSound sound;
  // A timeout of zero leaves no time to finish anything, so true means the object was idle from
  // the start.
  EXPECT_TRUE(sound.WaitIdle(0));
  EXPECT_EQ(sound.Started() + sound.Failures(), 0);
}

}  // namespace
}  // namespace snapvane
