// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/portal/portalhotkeys.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QTimer>
#include <algorithm>

#include "platform/portal/portalrequest.h"

namespace snapvane {

namespace {

// Keeps a list of named keys and mirrors it into a portal session. Register and Unregister only
// edit the list and schedule a bind; from the event loop, Bind closes the old session, creates a
// new one and then sends the whole list. These steps are chained through callbacks, with m_request
// holding the current one, and end in BindingDone. Presses arrive as a signal, are matched against
// the session and the list, and go on to OnHotKey.
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";

// One entry of BindShortcuts' a(sa{sv}): the id and its properties.
struct TShortcut {
  QString id;
  QVariantMap properties;
};

// The order of the fields is the wire format, (sa{sv}); the reading operator below has to follow
// the same order.
QDBusArgument& operator<<(QDBusArgument& arg, const TShortcut& s) {
  arg.beginStructure();
  arg << s.id << s.properties;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, TShortcut& s) {
  arg.beginStructure();
  arg >> s.id >> s.properties;
  arg.endStructure();
  return arg;
}

using TShortcutList = QList<TShortcut>;

// A session handle as the portal gives it: an object path, or a string
// holding one (older portals).
QString HandleOf(const QVariant& v) {
  // The exact type is compared as well as convertibility, so a plain string takes the fallback
  // below.
  if (v.canConvert<QDBusObjectPath>() && v.metaType() == QMetaType::fromType<QDBusObjectPath>())
    return v.value<QDBusObjectPath>().path();
  return v.toString();
}

}  // namespace

}  // namespace snapvane

// Has to stand at global scope, which is why the namespace is closed before it and opened again
// after it.
Q_DECLARE_METATYPE(snapvane::TShortcut)

namespace snapvane {

TPortalHotKeys::TPortalHotKeys(QDBusConnection bus) : m_bus(std::move(bus)) {
  // Qt D-Bus can marshal the list inside a QVariant only once both the element and the list type
  // are registered, so this comes before the first bind.
  qDBusRegisterMetaType<TShortcut>();
  qDBusRegisterMetaType<TShortcutList>();
  m_available = PortalInterfaceVersion(m_bus, QString::fromLatin1(kShortcutsInterface)) > 0;
  // Without the signal no press would ever arrive, so a failed connection counts as an unavailable
  // backend.
  if (m_available && !m_bus.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                                    QString::fromLatin1(kShortcutsInterface), QStringLiteral("Activated"),
                                    this, SLOT(OnActivated(QDBusMessage))))
    m_available = false;
}

TPortalHotKeys::~TPortalHotKeys() {
  // Closing the request drops its callback, which captures this object, and then the session is
  // given back to the portal.
  if (m_request) m_request->Close();
  CloseSession();
}

std::string TPortalHotKeys::Unavailable() const { return m_available ? std::string() : kNoGlobalKeysHint; }

bool TPortalHotKeys::Register(const std::string& name, const std::string& key) {
  // Checked before Unregister, so a rejected key leaves the name's earlier registration in place.
  if (!m_available || FunctionKeySym(key) == 0) return false;
  Unregister(name);
  m_entries.push_back({name, key});
  ScheduleBind();
  // True means accepted into the list; the portal's verdict comes later with BindingDone.
  return true;
}

void TPortalHotKeys::Unregister(const std::string& name) {
  auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const TEntry& e) { return e.name == name; });
  if (it == m_entries.end()) return;
  m_entries.erase(it);
  ScheduleBind();
}

bool TPortalHotKeys::IsRegistered(const std::string& name) const {
  return std::any_of(m_entries.begin(), m_entries.end(), [&](const TEntry& e) { return e.name == name; });
}

std::vector<std::string> TPortalHotKeys::Registered() const {
  std::vector<std::string> names;
  for (const TEntry& e : m_entries) names.push_back(e.name);
  return names;
}

// Only stores the text. Bind reads it when it builds the shortcut list, so it reaches the desktop
// with the next binding.
void TPortalHotKeys::SetDescription(const std::string& name, const std::string& text) {
  m_descriptions[name] = text;
}

void TPortalHotKeys::ScheduleBind() {
  // The four registrations of a start come one after another: they are
  // bound together, once, from the event loop.
  m_bound = false;
  if (m_bindPending) return;
  m_bindPending = true;
  QTimer::singleShot(0, this, [this] {
    m_bindPending = false;
    Bind();
  });
}

void TPortalHotKeys::CloseSession() {
  // Makes repeated calls harmless: the handle is cleared below, so one session is closed once.
  if (m_session.isEmpty()) return;
  QDBusMessage close = QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService), m_session,
                                                      QStringLiteral("org.freedesktop.portal.Session"),
                                                      QStringLiteral("Close"));
  m_bus.asyncCall(close);
  m_session.clear();
  m_bound = false;
}

void TPortalHotKeys::Failed(const QString& error) {
  CloseSession();
  emit BindingDone(false, error);
}

void TPortalHotKeys::Bind() {
  // Ends a binding still in progress, so its callback cannot store a session for an outdated list.
  // The pointer is a QPointer and is null if the request has deleted itself meanwhile.
  if (m_request) m_request->Close();
  delete m_request;
  CloseSession();
  // Tested after CloseSession, so removing the last key still closes the session.
  if (m_entries.empty()) return;
  // A fresh session for the whole set.
  m_request = new TPortalRequest(m_bus, this);
  const QVariantMap options{{QStringLiteral("session_handle_token"), TPortalRequest::NewToken()}};
  m_request->Start(
      QString::fromLatin1(kShortcutsInterface), QStringLiteral("CreateSession"), {options},
      [this](int response, const QVariantMap& results, const QString& error) {
        // The callback runs inside the request, so it must not be deleted directly here.
        m_request->deleteLater();
        if (response != 0) {
          Failed(response < 0 ? error : QStringLiteral("the desktop refused a shortcuts session"));
          return;
        }
        m_session = HandleOf(results.value(QStringLiteral("session_handle")));
        if (m_session.isEmpty()) {
          Failed(QStringLiteral("the desktop gave no shortcuts session"));
          return;
        }
        TShortcutList shortcuts;
        // The list is read now, not when Bind began, so changes made while the session was being
        // created are included.
        for (const TEntry& e : m_entries) {
          const auto d = m_descriptions.find(e.name);
          // A key without a description is shown under its name.
          const std::string text = d != m_descriptions.end() ? d->second : e.name;
          shortcuts.append({QString::fromStdString(e.name),
                            {{QStringLiteral("description"), QString::fromStdString(text)},
                             {QStringLiteral("preferred_trigger"), QString::fromStdString(e.key)}}});
        }
        // Replaces the pointer to the finished request, whose deletion is already scheduled.
        m_request = new TPortalRequest(m_bus, this);
        m_request->Start(
            QString::fromLatin1(kShortcutsInterface), QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString(),
             QVariantMap()},
            [this](int response, const QVariantMap&, const QString& error) {
              m_request->deleteLater();
              if (response != 0) {
                Failed(response < 0 ? error : QStringLiteral("the desktop refused the shortcuts"));
                return;
              }
              m_bound = true;
              emit BindingDone(true, {});
            });
      });
}

void TPortalHotKeys::OnActivated(const QDBusMessage& message) {
  // (o session_handle, s shortcut_id, t timestamp, a{sv} options)
  const QVariantList args = message.arguments();
  // The signal can also concern other sessions; only a press in the current one counts.
  if (args.size() < 2 || m_session.isEmpty() || HandleOf(args[0]) != m_session) return;
  const std::string name = args[1].toString().toStdString();
  if (!IsRegistered(name)) return;
  // After the signal has been handled, like the X11 keys: the capture it
  // starts may run event loops of its own.
  QTimer::singleShot(0, this, [this, name] {
    // Asked again because the name may have been unregistered between the signal and this turn of
    // the event loop.
    if (OnHotKey && IsRegistered(name)) OnHotKey(name);
  });
}

}  // namespace snapvane
