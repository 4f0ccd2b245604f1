// Single instance: the first process listens on a local socket named
// "Snapvane" + the user id (+ "-" + the X display); a second process connects, sends the
// activation message (0x1400, wParam 0, lParam 0) and ends before it makes
// any window. A socket left behind by a crashed instance is taken over.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace snapvane {

class TSingleInstance : public QObject {
  Q_OBJECT
 public:
  static constexpr quint32 kActivateMessage = 0x1400;

  explicit TSingleInstance(QObject* parent = nullptr);
  static QString ServerName();
  // Sends the activation message to a running instance; false when none
  // answers (no server, or a stale socket).
  static bool HandOver(const QString& name, int timeoutMs = 2000);
  // Starts listening, removing a stale socket first when needed.
  bool Listen(const QString& name);

 signals:
  void ActivateRequested();

 private:
  QLocalServer m_server;
};

}  // namespace snapvane
