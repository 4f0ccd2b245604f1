// SPDX-License-Identifier: GPL-3.0-or-later
// Single instance: the first process listens on a local socket named
// "Snapvane" + the user id (+ "-" + the X display) in the temporary folder;
// a second process connects, sends the activation message (0x1400, wParam 0,
// lParam 0) and ends before it makes any window. A socket left behind by a
// crashed instance is taken over.
//
// Plain Unix-domain sockets watched by the event loop: the program needs
// nothing else of a network library, and not loading one keeps start-up
// short.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <vector>

class QSocketNotifier;

namespace snapvane {

class TSingleInstance : public QObject {
  Q_OBJECT
 public:
  static constexpr quint32 kActivateMessage = 0x1400;

  explicit TSingleInstance(QObject* parent = nullptr);
  ~TSingleInstance() override;
  static QString ServerName();
  // The socket file a name stands for.
  static QString SocketPath(const QString& name);
  // Sends the activation message to a running instance; false when none
  // answers (no server, or a stale socket).
  static bool HandOver(const QString& name, int timeoutMs = 2000);
  // Starts listening, removing a stale socket first when needed. Only this
  // user may connect.
  bool Listen(const QString& name);

 signals:
  void ActivateRequested();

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
