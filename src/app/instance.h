// SPDX-License-Identifier: GPL-3.0-or-later
// Single instance: the first process listens on a local socket named
// "Snapvane" + the user id (+ "-" + the X display) in the temporary folder;
// a second process connects, sends the activation message (0x1400, wParam 0,
// lParam 0) and ends before it makes any window. A socket left behind by a
// crashed instance is taken over. Starts that happen at once take turns
// through a lock file beside the socket (HandOverOrListen), so exactly one
// of them becomes the instance.
//
// Messages are 12 bytes: message, wParam, lParam as 32-bit little-endian.
// Before the activation a second start may send what it was asked to do:
// 0x1401 opens a file, wParam the length of its absolute path in UTF-8,
// which follows padded with zero bytes to a multiple of 12 (so a listener
// that does not know the message reads it as messages it ignores and
// stays in step); 0x1402 starts a capture into a new page, wParam the kind.
//
// Plain Unix-domain sockets watched by the event loop: the program needs
// nothing else of a network library, and not loading one keeps start-up
// short.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class QSocketNotifier;

namespace snapvane {

class TSingleInstance : public QObject {
  Q_OBJECT
 public:
  static constexpr quint32 kActivateMessage = 0x1400;
  static constexpr quint32 kOpenFileMessage = 0x1401;
  static constexpr quint32 kCaptureMessage = 0x1402;
  // A longer path is refused (and the connection dropped).
  static constexpr quint32 kMaxPathBytes = 65536;

  // What a start asks of the running instance besides coming forward.
  struct TRequest {
    QStringList Files;  // absolute paths, opened as pages in this order
    int Capture = -1;   // a capture kind (TCaptureKind), or -1
  };

  explicit TSingleInstance(QObject* parent = nullptr);
  ~TSingleInstance() override;
  static QString ServerName();
  // The socket file a name stands for.
  static QString SocketPath(const QString& name);
  // Sends the request's messages and then the activation message to a
  // running instance; false when none answers (no server, or a stale
  // socket).
  static bool HandOver(const QString& name, const TRequest& request, int timeoutMs = 2000);
  static bool HandOver(const QString& name, int timeoutMs = 2000) { return HandOver(name, {}, timeoutMs); }
  // Starts listening, removing a stale socket first when needed (one that
  // nobody accepts on; a live instance too busy to accept keeps its socket
  // and Listen fails). Only this user may connect.
  bool Listen(const QString& name);
  // A program's start: holds the start lock of name while it hands the
  // request over to a running instance (true: this start is done) or
  // listens itself (false; IsListening tells whether that worked).
  bool HandOverOrListen(const QString& name, const TRequest& request);
  bool HandOverOrListen(const QString& name) { return HandOverOrListen(name, TRequest()); }
  bool IsListening() const { return m_fd != -1; }

 signals:
  void ActivateRequested();
  void OpenFileRequested(const QString& path);
  void CaptureRequested(int kind);

 private:
  struct TClient {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QByteArray pending;  // bytes of a message not yet complete
  };
  void Accept();
  void ReadClient(int fd);
  void DropClient(int fd);

  int m_fd = -1;
  QString m_path;
  QSocketNotifier* m_notifier = nullptr;
  std::vector<TClient> m_clients;
};

}  // namespace snapvane
