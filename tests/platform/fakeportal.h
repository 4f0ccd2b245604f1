// SPDX-License-Identifier: GPL-3.0-or-later
// A private session bus (dbus-daemon) and a fake desktop portal on it, for
// the tests of the portal backend and of the command lines that use it.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <mutex>
#include <vector>

#include "../qt_wait.h"
#include "platform/portal/portalrequest.h"

namespace snapvane::test {

// A session bus of the test's own. Its configuration names no service
// folders: a call to a name nobody owns fails at once instead of starting
// the desktop portal installed on the machine.
class TPrivateBus {
 public:
  TPrivateBus() {
    if (!m_dir.isValid()) return;
    const QString config = m_dir.path() + "/bus.conf";
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:dir=" +
        m_dir.path().toUtf8() +
        "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
        "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n");
    f.close();
    m_p.start("dbus-daemon", {"--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"});
    if (!m_p.waitForStarted(5000)) return;
    test::WaitFor([&] { return m_p.canReadLine(); }, 5000);
    address = QString::fromUtf8(m_p.readLine()).trimmed();
  }
  ~TPrivateBus() {
    m_p.terminate();
    if (!m_p.waitForFinished(3000)) m_p.kill();
    m_p.waitForFinished(3000);
  }
  QString address;

 private:
  QTemporaryDir m_dir;
  QProcess m_p;
};

// "/org/.../request/SENDER/TOKEN" for the caller of m.
inline QString RequestPath(const QDBusMessage& m, const QString& token) {
  QString sender = m.service().mid(1);
  sender.replace('.', '_');
  return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

struct TBinding {
  QString id, description, trigger;
};

// The desktop portal as far as the backend uses it. It answers every
// request at once, sending the Response signal BEFORE the method's reply.
// Runs on a thread of its own, so blocking calls of the code under test
// get their answers.
class TFakePortal : public QDBusVirtualObject {
 public:
  explicit TFakePortal(const QString& address)
      : bus(QDBusConnection::connectToBus(address, "fake-portal-" + QString::number(++s_count))) {}
  ~TFakePortal() override { QDBusConnection::disconnectFromBus(bus.name()); }

  // Registered while it still lives on this thread (the registration gives
  // it a child object), then moved to its own.
  bool Start() {
    const bool ok = bus.registerVirtualObject(kPortalPath, this, QDBusConnection::SubPath) &&
                    bus.registerService(kPortalService);
    moveToThread(&m_thread);
    m_thread.start();
    return ok;
  }
  void Stop() {
    bus.unregisterService(kPortalService);
    bus.unregisterObject(kPortalPath, QDBusConnection::UnregisterTree);
    m_thread.quit();
    m_thread.wait();
  }

  // Behaviour (set before use).
  bool shortcuts = true;        // offers GlobalShortcuts
  std::vector<uint> responses;  // the Screenshot answers in turn (then 0)
  QString uri;                  // the picture of a successful answer

  // What it saw.
  std::vector<QVariantMap> screenshotOptions;
  std::vector<QString> predictedPathUsed;  // the request path each answer went to
  std::vector<QString> sessions;           // sessions made
  std::vector<QString> closed;             // sessions closed
  std::vector<std::vector<TBinding>> bindings;
  std::mutex lock;

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
    std::lock_guard<std::mutex> guard(lock);
    const QString iface = m.interface(), member = m.member();
    const QVariantList args = m.arguments();
    if (iface == "org.freedesktop.DBus.Properties" && member == "Get") {
      const QString asked = args.value(0).toString();
      if (asked == "org.freedesktop.portal.Screenshot" ||
          (shortcuts && asked == "org.freedesktop.portal.GlobalShortcuts"))
        c.send(m.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
      else
        c.send(m.createErrorReply("org.freedesktop.DBus.Error.UnknownProperty", "no such interface"));
      return true;
    }
    if (iface == "org.freedesktop.portal.Screenshot" && member == "Screenshot") {
      const QVariantMap options = qdbus_cast<QVariantMap>(args.value(1));
      screenshotOptions.push_back(options);
      const uint response = responses.empty() ? 0 : responses.front();
      if (!responses.empty()) responses.erase(responses.begin());
      QVariantMap results;
      if (response == 0) results.insert("uri", uri);
      Answer(m, c, options.value("handle_token").toString(), response, results);
      return true;
    }
    if (iface == "org.freedesktop.portal.GlobalShortcuts" && shortcuts) {
      if (member == "CreateSession") {
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
        QString sender = m.service().mid(1);
        sender.replace('.', '_');
        const QString session = "/org/freedesktop/portal/desktop/session/" + sender + "/" +
                                options.value("session_handle_token").toString();
        sessions.push_back(session);
        // As Debian's portal does: the handle as a string.
        Answer(m, c, options.value("handle_token").toString(), 0, {{"session_handle", session}});
        return true;
      }
      if (member == "BindShortcuts") {
        std::vector<TBinding> set;
        const QDBusArgument list = args.value(1).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
          QString id;
          QVariantMap props;
          list.beginStructure();
          list >> id >> props;
          list.endStructure();
          set.push_back(
              {id, props.value("description").toString(), props.value("preferred_trigger").toString()});
        }
        list.endArray();
        bindings.push_back(set);
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(3));
        Answer(m, c, options.value("handle_token").toString(), 0, {});
        return true;
      }
    }
    if (iface == "org.freedesktop.portal.Session" && member == "Close") {
      closed.push_back(m.path());
      c.send(m.createReply());
      return true;
    }
    if (iface == "org.freedesktop.portal.Request" && member == "Close") {
      c.send(m.createReply());
      return true;
    }
    c.send(m.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", "not faked: " + member));
    return true;
  }

  void Activate(const QString& session, const QString& id) {
    QDBusMessage s =
        QDBusMessage::createSignal(kPortalPath, "org.freedesktop.portal.GlobalShortcuts", "Activated");
    s << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1234) << QVariantMap();
    bus.send(s);
  }

  QDBusConnection bus;

 private:
  void Answer(const QDBusMessage& m, const QDBusConnection& c, const QString& token, uint response,
              const QVariantMap& results) {
    const QString path = RequestPath(m, token);
    predictedPathUsed.push_back(path);
    QDBusMessage s = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
    s << response << results;
    c.send(s);
    c.send(m.createReply(QVariant::fromValue(QDBusObjectPath(path))));
  }

  QThread m_thread;
  static inline int s_count = 0;
};

}  // namespace snapvane::test
