// SPDX-License-Identifier: GPL-3.0-or-later
// The single-instance socket in one process: what a second start sends,
// what the first one hears, stale sockets, and who may connect.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cstring>

#include "app/instance.h"

namespace snapvane {
namespace {

class InstanceTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString name = dir.filePath("instance");
  QByteArray native = QFile::encodeName(name);

  // A connected raw client socket, or -1.
  int Connect() const {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, native.constData(), static_cast<size_t>(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  static QByteArray Message(quint32 message) {
    QByteArray m(12, '\0');
    qToLittleEndian<quint32>(message, m.data());
    return m;
  }
};

TEST_F(InstanceTest, HandOverWithoutAServerFailsAtOnce) {
  EXPECT_FALSE(TSingleInstance::HandOver(name));
  EXPECT_FALSE(QFile::exists(name));
}

TEST_F(InstanceTest, EveryHandOverActivatesTheListeningInstanceOnce) {
  TSingleInstance instance;
  ASSERT_TRUE(instance.Listen(name));
  QSignalSpy activated(&instance, &TSingleInstance::ActivateRequested);
  EXPECT_TRUE(TSingleInstance::HandOver(name));
  EXPECT_TRUE(TSingleInstance::HandOver(name));
  EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count() >= 2; }, 5000));
  QTest::qWait(50);
  EXPECT_EQ(activated.count(), 2);
}

TEST_F(InstanceTest, MessagesAreFramedAcrossReadsAndOnlyTheActivationCounts) {
  TSingleInstance instance;
  ASSERT_TRUE(instance.Listen(name));
  QSignalSpy activated(&instance, &TSingleInstance::ActivateRequested);
  const int fd = Connect();
  ASSERT_NE(fd, -1);
  const QByteArray data = Message(0x1234) + Message(TSingleInstance::kActivateMessage);
  // Split inside the second message, with the event loop running between.
  ASSERT_EQ(::write(fd, data.constData(), 17), 17);
  QTest::qWait(50);
  EXPECT_EQ(activated.count(), 0);
  ASSERT_EQ(::write(fd, data.constData() + 17, 7), 7);
  EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count() == 1; }, 5000));
  // A trailing partial message is dropped with the connection.
  ASSERT_EQ(::write(fd, data.constData() + 12, 5), 5);
  ::close(fd);
  QTest::qWait(50);
  EXPECT_EQ(activated.count(), 1);
  // The instance still answers.
  EXPECT_TRUE(TSingleInstance::HandOver(name));
  EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count() == 2; }, 5000));
}

TEST_F(InstanceTest, StaleSocketIsTakenOverAndTheFileGoesWithTheInstance) {
  {
    // A socket file nobody listens on any more, as a crash leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, native.constData(), static_cast<size_t>(native.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  ASSERT_TRUE(QFile::exists(name));
  EXPECT_FALSE(TSingleInstance::HandOver(name));
  {
    TSingleInstance instance;
    ASSERT_TRUE(instance.Listen(name));
    QSignalSpy activated(&instance, &TSingleInstance::ActivateRequested);
    EXPECT_TRUE(TSingleInstance::HandOver(name));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count() == 1; }, 5000));
  }
  EXPECT_FALSE(QFile::exists(name));
  EXPECT_FALSE(TSingleInstance::HandOver(name));
}

TEST_F(InstanceTest, OnlyThisUserMayConnect) {
  TSingleInstance instance;
  ASSERT_TRUE(instance.Listen(name));
  struct stat st {};
  ASSERT_EQ(::stat(native.constData(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0077, 0u);
  EXPECT_EQ(st.st_uid, ::getuid());
  const int fd = Connect();
  EXPECT_NE(fd, -1);
  if (fd != -1) ::close(fd);
}

TEST_F(InstanceTest, ServerNameIsPerUserAndDisplay) {
  const QByteArray saved = qgetenv("DISPLAY");
  qputenv("DISPLAY", ":7.0");
  EXPECT_EQ(TSingleInstance::ServerName(), QStringLiteral("Snapvane%1-_7.0").arg(::getuid()));
  qputenv("DISPLAY", "host/unix:12");
  EXPECT_EQ(TSingleInstance::ServerName(), QStringLiteral("Snapvane%1-host_unix_12").arg(::getuid()));
  if (saved.isNull())
    qunsetenv("DISPLAY");
  else
    qputenv("DISPLAY", saved);
  // A plain name lives in the temporary folder; a path stays as it is.
  EXPECT_TRUE(TSingleInstance::SocketPath("x").endsWith("/x"));
  EXPECT_EQ(TSingleInstance::SocketPath("/run/a"), "/run/a");
}

// In a Wayland session one instance serves the compositor's display,
// whether a start runs on Wayland or through XWayland.
TEST_F(InstanceTest, ServerNameInAWaylandSessionIsPerCompositor) {
  const QByteArray savedX = qgetenv("DISPLAY"), savedW = qgetenv("WAYLAND_DISPLAY");
  const std::pair<const char*, const char*> cases[] = {
      {":0", "wayland-1"}, {nullptr, "wayland-1"}, {":5", "/run/user/1000/wayland-0"}};
  const char* const want[] = {"-wl-wayland-1", "-wl-wayland-1", "-wl-_run_user_1000_wayland-0"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].first)
      qputenv("DISPLAY", cases[i].first);
    else
      qunsetenv("DISPLAY");
    qputenv("WAYLAND_DISPLAY", cases[i].second);
    EXPECT_EQ(TSingleInstance::ServerName(), QStringLiteral("Snapvane%1").arg(::getuid()) + want[i]);
  }
  for (const auto& [name, saved] : {std::pair{"DISPLAY", savedX}, std::pair{"WAYLAND_DISPLAY", savedW}}) {
    if (saved.isNull())
      qunsetenv(name);
    else
      qputenv(name, saved);
  }
}

// What a listening instance heard, in order: "open PATH", "capture KIND",
// "activate".
struct TRecorder {
  QStringList heard;
  explicit TRecorder(TSingleInstance& instance) {
    QObject::connect(&instance, &TSingleInstance::OpenFileRequested,
                     [this](const QString& path) { heard << "open " + path; });
    QObject::connect(&instance, &TSingleInstance::CaptureRequested,
                     [this](int kind) { heard << QString("capture %1").arg(kind); });
    QObject::connect(&instance, &TSingleInstance::ActivateRequested, [this] { heard << "activate"; });
  }
};

TEST_F(InstanceTest, FilesAndCaptureArriveInOrderBeforeTheActivation) {
  TSingleInstance instance;
  ASSERT_TRUE(instance.Listen(name));
  TRecorder recorder(instance);
  // Path lengths around the 12-byte padding, and a name outside ASCII.
  const QStringList files = {"/tmp/a.png", "/tmp/ab.png/x", "/home/ü ß/Bild 1.bmp", "/" + QString(300, 'x')};
  EXPECT_TRUE(TSingleInstance::HandOver(name, {files, 2}));
  EXPECT_TRUE(TSingleInstance::HandOver(name, {{"/tmp/c.gif"}, -1}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.heard.count("activate") == 2; }, 5000));
  QStringList expected;
  for (const QString& f : files) expected << "open " + f;
  expected << "capture 2"
           << "activate"
           << "open /tmp/c.gif"
           << "activate";
  EXPECT_EQ(recorder.heard, expected);
}

TEST_F(InstanceTest, PathSplitAcrossReadsIsJoinedAndAnOversizedOneDropsTheClient) {
  TSingleInstance instance;
  ASSERT_TRUE(instance.Listen(name));
  TRecorder recorder(instance);
  QByteArray head(12, '\0');
  qToLittleEndian<quint32>(TSingleInstance::kOpenFileMessage, head.data());
  qToLittleEndian<quint32>(5, head.data() + 4);
  const QByteArray data = head + QByteArray("/a.gi", 5) + QByteArray(7, '\0') + Message(0x1400);
  const int fd = Connect();
  ASSERT_NE(fd, -1);
  ASSERT_EQ(::write(fd, data.constData(), 15), 15);
  QTest::qWait(50);
  EXPECT_TRUE(recorder.heard.isEmpty());
  ASSERT_EQ(::write(fd, data.constData() + 15, data.size() - 15), data.size() - 15);
  EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.heard.size() == 2; }, 5000));
  EXPECT_EQ(recorder.heard, QStringList({"open /a.gi", "activate"}));
  ::close(fd);

  // A length beyond the limit: the rest of what that client sends is not read.
  const int bad = Connect();
  ASSERT_NE(bad, -1);
  qToLittleEndian<quint32>(TSingleInstance::kMaxPathBytes + 1, head.data() + 4);
  const QByteArray junk = head + Message(0x1400);
  ASSERT_EQ(::write(bad, junk.constData(), junk.size()), junk.size());
  QTest::qWait(100);
  EXPECT_EQ(recorder.heard.size(), 2);
  ::close(bad);
  EXPECT_TRUE(TSingleInstance::HandOver(name));
  EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.heard.size() == 3; }, 5000));
}

TEST_F(InstanceTest, ListenerThatKnowsOnlyTheActivationStaysInStep) {
  // A listener of an older start reads 12-byte messages and acts only on
  // the activation: the padded paths must read as other messages and leave
  // exactly one activation, last.
  const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, native.constData(), static_cast<size_t>(native.size()));
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(server, 4), 0);
  // Every length from 1 to 25 bytes, and bytes that look like the message.
  QStringList files;
  for (int n = 1; n <= 25; ++n) files << QString(n, 'p');
  files << QString::fromLatin1("\x14\x14\x14\x14");
  ASSERT_TRUE(TSingleInstance::HandOver(name, {files, 1}));
  const int client = ::accept(server, nullptr, nullptr);
  ASSERT_NE(client, -1);
  QByteArray got;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(client, buffer, sizeof buffer)) > 0) got.append(buffer, n);
  ::close(client);
  ::close(server);
  ASSERT_EQ(got.size() % 12, 0);
  int activations = 0;
  for (qsizetype at = 0; at < got.size(); at += 12)
    if (qFromLittleEndian<quint32>(got.constData() + at) == TSingleInstance::kActivateMessage) ++activations;
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(qFromLittleEndian<quint32>(got.constData() + got.size() - 12), TSingleInstance::kActivateMessage);
}

}  // namespace
}  // namespace snapvane
