#include "app/instance.h"

#include <unistd.h>

#include <QLocalSocket>
#include <QtEndian>

namespace snapvane {

namespace {
constexpr int kMessageSize = 12;  // message, wParam, lParam as 32-bit little-endian
}

TSingleInstance::TSingleInstance(QObject* parent) : QObject(parent) {
  // Only this user may talk to the socket.
  m_server.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&m_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* client = m_server.nextPendingConnection()) {
      connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      connect(client, &QLocalSocket::readyRead, this, [this, client] {
        while (client->bytesAvailable() >= kMessageSize) {
          const QByteArray m = client->read(kMessageSize);
          const quint32 message = qFromLittleEndian<quint32>(m.constData());
          if (message == kActivateMessage) emit ActivateRequested();
        }
      });
    }
  });
}

QString TSingleInstance::ServerName() {
  // One instance per user and X display: a start on another display (a
  // second session, a test server) must not raise a window the user there
  // cannot see.
  QString display = qEnvironmentVariable("DISPLAY");
  for (QChar& c : display)
    if (!c.isLetterOrNumber() && c != '.' && c != '-') c = '_';
  QString name = QStringLiteral("Snapvane%1").arg(::getuid());
  if (!display.isEmpty()) name += "-" + display;
  return name;
}

bool TSingleInstance::HandOver(const QString& name, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(name, QIODevice::WriteOnly);
  if (!socket.waitForConnected(timeoutMs)) return false;
  char m[kMessageSize] = {};
  qToLittleEndian<quint32>(kActivateMessage, m);
  socket.write(m, kMessageSize);
  socket.flush();
  socket.waitForBytesWritten(timeoutMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
  return true;
}

bool TSingleInstance::Listen(const QString& name) {
  if (m_server.listen(name)) return true;
  // Nobody answered HandOver, so a socket file in the way is stale.
  if (m_server.serverError() == QAbstractSocket::AddressInUseError) {
    QLocalServer::removeServer(name);
    return m_server.listen(name);
  }
  return false;
}

}  // namespace snapvane
