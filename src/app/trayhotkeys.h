// SPDX-License-Identifier: GPL-3.0-or-later
// The notification-area icon, the global hot keys F5 to F8 and the tray
// mode of the main window.
//
// Attached to a TFormMain, it is the window's tray host: its hot-key and
// tray-icon steps and the tray mode, which the tray commands (Run As Tray
// Icon, its big button and the tray menu's Show Window) run, as does a left
// click on the icon. A hot-key press runs its capture action as its menu item
// would. Where no notification area exists, hiding the window would leave
// no way back: the tray mode then minimises the window instead and says so
// once in the status bar; the icon comes up as soon as a tray host appears.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>
#include <string>

#include "app/commandcontext.h"
#include "platform/hotkeys.h"

namespace snapvane {

class TFormMain;

class TTrayHotKeys : public QObject, public TTrayHost {
  Q_OBJECT
 public:
  // The registrations: name, key and the capture action each one runs.
  struct THotKeyRow {
    const char* name;
    const char* key;
    const char* action;
    const char* description;  // what a desktop listing its shortcuts shows
  };
  static const THotKeyRow kHotKeys[4];
  static constexpr const char* kNoTrayText =
      "No notification area is running: Snapvane was minimised instead of hidden.";

  // Takes the window's tray and hot-key steps; keys is the hot-key backend
  // (the application's own by default).
  explicit TTrayHotKeys(TFormMain& form, std::unique_ptr<THotKeys> keys = nullptr);
  ~TTrayHotKeys() override;

  void RegisterHotKeys() override;
  void UnregisterHotKeys() override;
  void AddTrayIcon() override;
  void RemoveTrayIcon() override;
  void ToggleTrayMode() override;
  std::string HotKeysUnavailable() const override { return m_keys->Unavailable(); }

  THotKeys& HotKeys() { return *m_keys; }
  // The icon while it is in the notification area (null before AddTrayIcon,
  // after RemoveTrayIcon, and while no tray host exists).
  QSystemTrayIcon* TrayIcon() const { return m_icon; }
  // True while the icon is wanted but no tray host has been found yet.
  bool WaitingForTrayHost() const { return m_watch.isActive(); }
  // Whether some notification area can show the icon now.
  static bool TrayAvailable();

 private:
  void OnHotKey(const std::string& name);
  void MakeIcon();
  void WatchForHost();
  // Where the desktop has no global keys, the hot-key lines say why.
  void ShowHotKeyHint();

  TFormMain& m_form;
  std::unique_ptr<THotKeys> m_keys;
  QPointer<QSystemTrayIcon> m_icon;
  QTimer m_watch;
  bool m_iconWanted = false;
  bool m_toldNoTray = false;
  bool m_inHotKey = false;
  bool m_trace = false;  // SNAPVANE_HOTKEY_TRACE: print when a key's page is shown
};

}  // namespace snapvane
