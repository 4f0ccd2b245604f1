// SPDX-License-Identifier: GPL-3.0-or-later
// Global keys of a Wayland session through the desktop portal's
// org.freedesktop.portal.GlobalShortcuts: the keys registered are bound in
// one session of ours (CreateSession, then BindShortcuts with each key as
// the preferred trigger), and the portal's Activated signal for our session
// reports a press. The desktop, not we, has the last word on the keys: the
// user may be asked, and may choose other ones.
//
// Registration answers at once (the binding completes on the event loop);
// a change of the set binds it anew in a fresh session, and giving up
// every key closes the session.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <map>

#include "platform/hotkeys.h"

namespace snapvane {

class TPortalRequest;

class TPortalHotKeys : public QObject, public THotKeys {
  Q_OBJECT
 public:
  // Works on bus; available when the portal offers the interface.
  explicit TPortalHotKeys(QDBusConnection bus = QDBusConnection::sessionBus());
  ~TPortalHotKeys() override;

  std::string Name() const override { return "portal"; }
  std::string Unavailable() const override;
  bool Register(const std::string& name, const std::string& key) override;
  void Unregister(const std::string& name) override;
  bool IsRegistered(const std::string& name) const override;
  std::vector<std::string> Registered() const override;
  void SetDescription(const std::string& name, const std::string& text) override;

  // The session the keys are bound in now (empty while none is).
  QString Session() const { return m_session; }
  // True once the portal confirmed the binding of the current set.
  bool Bound() const { return m_bound; }

 signals:
  // The portal answered a binding (ok) or refused it (error for the user).
  void BindingDone(bool ok, const QString& error);

 private slots:
  void OnActivated(const QDBusMessage& message);

 private:
  struct TEntry {
    std::string name;
    std::string key;
  };
  void ScheduleBind();
  void Bind();
  void CloseSession();
  void Failed(const QString& error);

  QDBusConnection m_bus;
  bool m_available = false;
  std::vector<TEntry> m_entries;
  std::map<std::string, std::string> m_descriptions;
  QString m_session;
  bool m_bound = false;
  bool m_bindPending = false;
  QPointer<TPortalRequest> m_request;
};

}  // namespace snapvane
