// SPDX-License-Identifier: GPL-3.0-or-later
// One request to the desktop portal (org.freedesktop.portal.*): the method
// call and its answer, which comes later as the Response signal of a
// Request object. The signal is subscribed at the path the portal will use
// (derived from our bus name and a token of ours) BEFORE the call, so an
// answer that comes at once is not missed.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

namespace snapvane {

inline constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

class TPortalRequest : public QObject {
  Q_OBJECT
 public:
  // response: 0 success, 1 cancelled by the user, 2 other failure; -1 the
  // call itself failed (no portal, no such interface: error holds the bus's
  // message).
  using TDone = std::function<void(int response, const QVariantMap& results, const QString& error)>;

  TPortalRequest(QDBusConnection bus, QObject* parent = nullptr);
  ~TPortalRequest() override;

  // A fresh token for handle_token options ("snapvane" and a number).
  static QString NewToken();
  // Where the portal puts the Request object of token for our connection.
  static QString HandlePath(const QDBusConnection& bus, const QString& token);

  // Calls interface.method(args...) on the portal; args must end with the
  // options map, which gets handle_token here. done is called once, from
  // the event loop, unless Close() came first.
  void Start(const QString& interface, const QString& method, QVariantList args, TDone done);
  // Drops the request: the portal is told to close it, done is not called.
  void Close();

 private slots:
  void OnResponse(uint response, const QVariantMap& results);

 private:
  void Subscribe(const QString& path);
  void Unsubscribe();
  void Finish(int response, const QVariantMap& results, const QString& error);

  QDBusConnection m_bus;
  QString m_path;  // the Request object we listen on
  TDone m_done;
};

// The portal's version of interface (its "version" property); 0 when the
// portal does not offer it or does not answer within timeoutMs.
uint PortalInterfaceVersion(const QDBusConnection& bus, const QString& interface, int timeoutMs = 2000);

}  // namespace snapvane
