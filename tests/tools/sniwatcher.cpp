// SPDX-License-Identifier: GPL-3.0-or-later
// A StatusNotifierItem host for the tray tests: owns
// org.kde.StatusNotifierWatcher on the session bus, says that a host is
// registered, and prints every item that registers ("item SERVICE PATH")
// on its output. Its properties appear in its introspection data, which is
// how a toolkit reads them.
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QStringList>
#include <cstdio>

class TWatcher : public QObject {
  Q_OBJECT
 public:
  QStringList items;

  // An item names either its bus name or only its object path (then the
  // caller's name is the service).
  void Register(const QString& serviceOrPath, const QString& caller) {
    QString service = serviceOrPath, path = "/StatusNotifierItem";
    if (serviceOrPath.startsWith('/')) {
      service = caller;
      path = serviceOrPath;
    }
    items << service + path;
    std::printf("item %s %s\n", qPrintable(service), qPrintable(path));
    std::fflush(stdout);
    emit Registered(service + path);
  }

 signals:
  void Registered(const QString& item);
};

class TWatcherAdaptor : public QDBusAbstractAdaptor, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)
  Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ Items)
 public:
  explicit TWatcherAdaptor(TWatcher* watcher) : QDBusAbstractAdaptor(watcher), m_watcher(watcher) {
    setAutoRelaySignals(false);
    connect(watcher, &TWatcher::Registered, this, &TWatcherAdaptor::StatusNotifierItemRegistered);
  }
  bool HostRegistered() const { return true; }
  int ProtocolVersion() const { return 0; }
  QStringList Items() const { return m_watcher->items; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service) {
    m_watcher->Register(service, calledFromDBus() ? message().service() : QString());
  }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& item);
  void StatusNotifierItemUnregistered(const QString& item);
  void StatusNotifierHostRegistered();

 private:
  TWatcher* m_watcher;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::fprintf(stderr, "sniwatcher: no session bus\n");
    return 1;
  }
  TWatcher watcher;
  new TWatcherAdaptor(&watcher);
  if (!bus.registerObject("/StatusNotifierWatcher", &watcher) ||
      !bus.registerService("org.kde.StatusNotifierWatcher")) {
    std::fprintf(stderr, "sniwatcher: cannot own org.kde.StatusNotifierWatcher\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "sniwatcher.moc"
