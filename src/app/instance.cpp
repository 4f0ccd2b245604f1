// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/instance.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace snapvane {

namespace {

constexpr int kMessageSize = 12;  // message, wParam, lParam as 32-bit little-endian

// Fills addr with path; false when the path does not fit.
bool SocketAddress(const QByteArray& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()));
  return true;
}

int NewSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); }

void CloseFd(int fd) {
  while (::close(fd) == -1 && errno == EINTR) {
  }
}

// Binds a listening socket to path so that only this user can reach it.
// The socket is made in a private folder, restricted there, and then linked
// into place: it is never reachable by others, not even for a moment, and
// the link fails (EEXIST) when something already holds the path.
int BindUserOnly(const QByteArray& path, int& error) {
  error = 0;
  sockaddr_un target;
  if (!SocketAddress(path, target)) {
    error = ENAMETOOLONG;
    return -1;
  }
  QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/snapvane-XXXXXX";
  if (!::mkdtemp(folder.data())) {
    error = errno;
    return -1;
  }
  const QByteArray staging = folder + "/s";
  sockaddr_un addr;
  int fd = -1;
  if (!SocketAddress(staging, addr)) {
    error = ENAMETOOLONG;
  } else if ((fd = NewSocket()) == -1) {
    error = errno;
  } else if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == -1 ||
             ::chmod(staging.constData(), S_IRUSR | S_IWUSR) == -1 || ::listen(fd, SOMAXCONN) == -1 ||
             ::link(staging.constData(), path.constData()) == -1) {
    error = errno;
    CloseFd(fd);
    fd = -1;
  }
  ::unlink(staging.constData());
  ::rmdir(folder.constData());
  return fd;
}

// Whether something accepts connections on path: a connection that is
// refused (or no socket at all) means nobody, one that is taken or waits
// for the accept queue means a live instance.
bool Answering(const QByteArray& path) {
  sockaddr_un addr;
  if (!SocketAddress(path, addr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd == -1) return false;
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } while (r == -1 && errno == EINTR);
  const bool live = r == 0 || errno == EAGAIN || errno == EINPROGRESS;
  CloseFd(fd);
  return live;
}

// Serialises the starts of one name: held from a start's look for a
// running instance until it listens itself or has handed over, so two
// programs started at once never both find none and both listen, and no
// start removes a socket another has just made. The lock goes with the
// process, a killed one included.
class TStartLock {
 public:
  explicit TStartLock(const QString& socketPath) {
    const QByteArray path = QFile::encodeName(socketPath + ".lock");
    do {
      m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (m_fd == -1 && errno == EINTR);
    if (m_fd == -1) return;  // another user's file in the way: the starts go unserialised
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
      CloseFd(m_fd);
      m_fd = -1;
      return;
    }
    while (::flock(m_fd, LOCK_EX) == -1 && errno == EINTR) {
    }
  }
  ~TStartLock() {
    if (m_fd != -1) CloseFd(m_fd);  // releases the lock
  }
  TStartLock(const TStartLock&) = delete;
  TStartLock& operator=(const TStartLock&) = delete;

 private:
  int m_fd = -1;
};

}  // namespace

TSingleInstance::TSingleInstance(QObject* parent) : QObject(parent) {}

TSingleInstance::~TSingleInstance() {
  for (TClient& c : m_clients) {
    delete c.notifier;
    CloseFd(c.fd);
  }
  delete m_notifier;
  if (m_fd != -1) {
    CloseFd(m_fd);
    ::unlink(QFile::encodeName(m_path).constData());
  }
}

QString TSingleInstance::ServerName() {
  // One instance per user and X display: a start on another display (a
  // second session, a test server) must not raise a window the user there
  // cannot see. In a Wayland session the compositor's display names it,
  // whether this start runs on Wayland itself or through XWayland.
  QString display = qEnvironmentVariable("DISPLAY");
  if (const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY"); !wayland.isEmpty())
    display = "wl-" + wayland;
  for (QChar& c : display)
    if (!c.isLetterOrNumber() && c != '.' && c != '-') c = '_';
  QString name = QStringLiteral("Snapvane%1").arg(::getuid());
  if (!display.isEmpty()) name += "-" + display;
  return name;
}

QString TSingleInstance::SocketPath(const QString& name) {
  return name.startsWith('/') ? name : QDir::tempPath() + '/' + name;
}

namespace {

QByteArray Message(quint32 message, quint32 wParam = 0) {
  QByteArray m(kMessageSize, '\0');
  qToLittleEndian<quint32>(message, m.data());
  qToLittleEndian<quint32>(wParam, m.data() + 4);
  return m;
}

// Bytes of a path message after its 12-byte head.
qsizetype PaddedLength(quint32 length) {
  return (qsizetype(length) + kMessageSize - 1) / kMessageSize * kMessageSize;
}

// Bytes at..at+3 of data (which holds them) as a little-endian number.
quint32 Le32(const QByteArray& data, qsizetype at) {
  quint32 v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uchar>(data[at + i]);
  return v;
}

}  // namespace

bool TSingleInstance::HandOver(const QString& name, const TRequest& request, int timeoutMs) {
  sockaddr_un addr;
  if (!SocketAddress(QFile::encodeName(SocketPath(name)), addr)) return false;
  const int fd = NewSocket();
  if (fd == -1) return false;
  // A server that stopped accepting must not hold this start for ever.
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  bool sent = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    QByteArray m;
    for (const QString& file : request.Files) {
      const QByteArray path = file.toUtf8();
      if (path.isEmpty() || path.size() > qsizetype(kMaxPathBytes)) continue;
      m += Message(kOpenFileMessage, static_cast<quint32>(path.size()));
      m += path;
      m += QByteArray(PaddedLength(static_cast<quint32>(path.size())) - path.size(), '\0');
    }
    if (request.Capture >= 0) m += Message(kCaptureMessage, static_cast<quint32>(request.Capture));
    m += Message(kActivateMessage);
    qsizetype done = 0;
    while (done < m.size()) {
      const ssize_t n = ::send(fd, m.constData() + done, static_cast<size_t>(m.size() - done), MSG_NOSIGNAL);
      if (n > 0) {
        done += n;
      } else if (n == -1 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    sent = done == m.size();
  }
  CloseFd(fd);
  return sent;
}

bool TSingleInstance::Listen(const QString& name) {
  if (m_fd != -1) return false;
  const QString path = SocketPath(name);
  const QByteArray native = QFile::encodeName(path);
  int error = 0;
  int fd = BindUserOnly(native, error);
  if (fd == -1 && error == EEXIST && !Answering(native)) {
    // Nobody accepts on the socket file in the way: it is stale.
    ::unlink(native.constData());
    fd = BindUserOnly(native, error);
  }
  if (fd == -1) return false;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  m_fd = fd;
  m_path = path;
  m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, [this] { Accept(); });
  return true;
}

bool TSingleInstance::HandOverOrListen(const QString& name, const TRequest& request) {
  const TStartLock lock(SocketPath(name));
  if (HandOver(name, request)) return true;
  if (Listen(name)) return false;
  // A live instance that did not take the message in time (a full accept
  // queue): one more try before this start carries on alone.
  return HandOver(name, request);
}

void TSingleInstance::Accept() {
  for (;;) {
    const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd == -1) {
      if (errno == EINTR) continue;
      return;  // EAGAIN: nobody else waiting
    }
    TClient client;
    client.fd = fd;
    client.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(client.notifier, &QSocketNotifier::activated, this, [this, fd] { ReadClient(fd); });
    m_clients.push_back(std::move(client));
  }
}

void TSingleInstance::ReadClient(int fd) {
  auto it = std::find_if(m_clients.begin(), m_clients.end(), [fd](const TClient& c) { return c.fd == fd; });
  if (it == m_clients.end()) return;
  char buffer[4096];
  // What the messages ask, in their order: a file path, a capture kind, or
  // the activation.
  struct TEvent {
    quint32 message;
    QString path;
    int kind = 0;
  };
  std::vector<TEvent> events;
  bool closed = false;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      it->pending.append(buffer, n);
      while (it->pending.size() >= kMessageSize) {
        const quint32 message = Le32(it->pending, 0);
        const quint32 wParam = Le32(it->pending, 4);
        qsizetype used = kMessageSize;
        if (message == kOpenFileMessage) {
          if (wParam == 0 || wParam > kMaxPathBytes) {
            closed = true;  // not a client of ours: nothing more it sends is read
            break;
          }
          used += PaddedLength(wParam);
          if (it->pending.size() < used) break;  // the rest of the path is still to come
          events.push_back({message, QString::fromUtf8(it->pending.constData() + kMessageSize, wParam)});
        } else if (message == kCaptureMessage) {
          events.push_back({message, {}, static_cast<int>(wParam)});
        } else if (message == kActivateMessage) {
          events.push_back({message, {}});
        }
        it->pending.remove(0, used);
      }
      if (closed) break;
      continue;
    }
    if (n == -1 && errno == EINTR) continue;
    closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    break;
  }
  if (closed) DropClient(fd);
  // Signals last: a handler may run a nested event loop.
  for (const TEvent& e : events) {
    if (e.message == kOpenFileMessage)
      emit OpenFileRequested(e.path);
    else if (e.message == kCaptureMessage)
      emit CaptureRequested(e.kind);
    else
      emit ActivateRequested();
  }
}

void TSingleInstance::DropClient(int fd) {
  auto it = std::find_if(m_clients.begin(), m_clients.end(), [fd](const TClient& c) { return c.fd == fd; });
  if (it == m_clients.end()) return;
  // The notifier is inside its own activation: delete it once that is over.
  it->notifier->setEnabled(false);
  it->notifier->deleteLater();
  CloseFd(it->fd);
  m_clients.erase(it);
}

}  // namespace snapvane
