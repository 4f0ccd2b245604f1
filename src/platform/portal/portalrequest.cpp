// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/portal/portalrequest.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>
#include <atomic>

namespace snapvane {

namespace {
// Carries one portal call from sending to its answer, which arrives as a Response signal on a
// separate request object. Start subscribes to that object's expected path and then sends the
// call; a failed call and the signal both end in Finish, which runs the callback. A non-empty
// m_done marks the request as open, so the callback runs at most once for each Start and not at
// all after Close. PortalInterfaceVersion stands apart and blocks for its reply.
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
}

TPortalRequest::TPortalRequest(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {}

TPortalRequest::~TPortalRequest() { Close(); }

QString TPortalRequest::NewToken() {
  // Counts across all requests of the process, so no two share a path; the first token is
  // "snapvane1".
  static std::atomic<unsigned> next{0};
  return QStringLiteral("snapvane%1").arg(++next);
}

QString TPortalRequest::HandlePath(const QDBusConnection& bus, const QString& token) {
  // ":1.42" becomes "1_42".
  QString sender = bus.baseService();
  if (sender.startsWith(':')) sender.remove(0, 1);
  sender.replace('.', '_');
  return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

void TPortalRequest::Subscribe(const QString& path) {
  // One path is listened to at a time; moving to another drops the old one first.
  Unsubscribe();
  m_path = path;
  m_bus.connect(QString::fromLatin1(kPortalService), m_path, QString::fromLatin1(kRequestInterface),
                QStringLiteral("Response"), this, SLOT(OnResponse(uint, QVariantMap)));
}

void TPortalRequest::Unsubscribe() {
  if (m_path.isEmpty()) return;
  m_bus.disconnect(QString::fromLatin1(kPortalService), m_path, QString::fromLatin1(kRequestInterface),
                   QStringLiteral("Response"), this, SLOT(OnResponse(uint, QVariantMap)));
  m_path.clear();
}

void TPortalRequest::Start(const QString& interface, const QString& method, QVariantList args, TDone done) {
  m_done = std::move(done);
  const QString token = NewToken();
  // The last argument has to be the options map: it is taken off, given the token and put back.
  // Without arguments a new map is made.
  QVariantMap options = args.isEmpty() ? QVariantMap() : args.takeLast().toMap();
  options.insert(QStringLiteral("handle_token"), token);
  args.append(options);
  // Done before the call is sent, since a quick portal could otherwise answer before anyone
  // listens.
  Subscribe(HandlePath(m_bus, token));

  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService),
                                                     QString::fromLatin1(kPortalPath), interface, method);
  call.setArguments(args);
  const QDBusPendingCall pending = m_bus.asyncCall(call);
  auto handle = [this](const QDBusPendingCall& done) {
    QDBusPendingReply<QDBusObjectPath> reply = done;
    // The answer may have come, or Close been called, before this reply; there is nothing left to
    // report then.
    if (!m_done) return;
    if (reply.isError()) {
      Finish(-1, {}, reply.error().message());
      return;
    }
    // An older portal may choose another path (and then replies with it
    // before it answers there): listen there instead.
    const QString path = reply.value().path();
    if (path != m_path) Subscribe(path);
  };
  // A call that failed at once (no bus) is finished already, and a watcher
  // made now would never report it: it is handled from the event loop.
  if (pending.isFinished()) {
    // With this object as the timer's context, the handler is dropped if the request is deleted
    // first.
    QTimer::singleShot(0, this, [handle, pending] { handle(pending); });
    return;
  }
  auto* watcher = new QDBusPendingCallWatcher(pending, this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [handle](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    handle(*w);
  });
}

void TPortalRequest::Close() {
  // Does nothing once the request has finished, so the destructor and owners may call it freely.
  if (!m_done) return;
  m_done = nullptr;
  if (!m_path.isEmpty()) {
    QDBusMessage close =
        QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService), m_path,
                                       QString::fromLatin1(kRequestInterface), QStringLiteral("Close"));
    // The reply is not awaited; as m_done is already empty, nobody here needs it.
    m_bus.asyncCall(close);
  }
  Unsubscribe();
}

void TPortalRequest::OnResponse(uint response, const QVariantMap& results) {
  // Portal codes start at 0, which leaves -1 free to mean that the call itself failed.
  Finish(static_cast<int>(response), results, {});
}

void TPortalRequest::Finish(int response, const QVariantMap& results, const QString& error) {
  // Moved out first because the callback may delete this request or call Close on it. No member is
  // used after it runs.
  TDone done = std::move(m_done);
  m_done = nullptr;
  Unsubscribe();
  if (done) done(response, results, error);
}

uint PortalInterfaceVersion(const QDBusConnection& bus, const QString& interface, int timeoutMs) {
  if (!bus.isConnected()) return 0;
  QDBusMessage get = QDBusMessage::createMethodCall(
      QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << interface << QStringLiteral("version");
  // Waits up to timeoutMs without running the event loop, so the calling thread stands still
  // meanwhile.
  const QDBusMessage reply = bus.call(get, QDBus::Block, timeoutMs);
  // An error, a timeout or an empty reply all become 0, which callers testing for more than 0 take
  // as not offered.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
  const QVariant v = reply.arguments().first().value<QDBusVariant>().variant();
  return v.toUInt();
}

}  // namespace snapvane
