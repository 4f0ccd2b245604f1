// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/trayhotkeys.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <cstdio>
#include <ctime>

#include "app/formmain.h"
#include "platform/qt/apphotkeys.h"

namespace snapvane {

const TTrayHotKeys::THotKeyRow TTrayHotKeys::kHotKeys[4] = {
    {"MyHotkeyF5", "F5", "CaptureDesktop1", "Capture Desktop"},
    {"MyHotkeyF6", "F6", "CaptureActive1", "Capture Active Window"},
    {"MyHotkeyF7", "F7", "CaptureArea1", "Capture Area"},
    {"MyHotkeyF8", "F8", "CaptureObject1", "Capture Window Object"},
};

TTrayHotKeys::TTrayHotKeys(TFormMain& form, std::unique_ptr<THotKeys> keys)
    : QObject(&form), m_form(form), m_keys(keys ? std::move(keys) : CreateAppHotKeys()) {
  m_keys->OnHotKey = [this](const std::string& name) { OnHotKey(name); };
  for (const THotKeyRow& row : kHotKeys) m_keys->SetDescription(row.name, row.description);
  m_trace = qEnvironmentVariableIsSet("SNAPVANE_HOTKEY_TRACE");
  m_form.SetTray(this);
  ShowHotKeyHint();
  // A tray host appearing later is looked for now and then; the watch stops
  // once the icon is up.
  m_watch.setInterval(1000);
  connect(&m_watch, &QTimer::timeout, this, [this] {
    if (!TrayAvailable()) return;
    m_watch.stop();
    MakeIcon();
  });
}

TTrayHotKeys::~TTrayHotKeys() {
  // Whatever is still grabbed goes back with the backend.
  m_form.SetTray(nullptr);
  delete m_icon;
}

void TTrayHotKeys::ShowHotKeyHint() {
  const QString why = QString::fromStdString(m_keys->Unavailable());
  if (why.isEmpty()) return;
  for (const char* name : {"EnableHot1", "pop_enablehotkeys"})
    if (QAction* a = m_form.findChild<QAction*>(QLatin1String(name))) {
      a->setToolTip(why);
      a->setStatusTip(why);
    }
}

bool TTrayHotKeys::TrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TTrayHotKeys::RegisterHotKeys() {
  // A key another program holds stays with it, without a message.
  for (const THotKeyRow& row : kHotKeys) m_keys->Register(row.name, row.key);
}

void TTrayHotKeys::UnregisterHotKeys() {
  for (const THotKeyRow& row : kHotKeys) m_keys->Unregister(row.name);
}

void TTrayHotKeys::OnHotKey(const std::string& name) {
  // A press while a capture started by a key still runs (the region or
  // object window is up) would start a capture inside it: it is dropped.
  if (m_inHotKey) return;
  for (const THotKeyRow& row : kHotKeys) {
    if (name != row.name) continue;
    m_inHotKey = true;
    m_form.Action(row.action)->trigger();
    m_inHotKey = false;
    if (m_trace) {
      // Once the page's paint has been handled: the moment the user sees it.
      const std::string key = row.key;
      QTimer::singleShot(0, this, [key] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::fprintf(stderr, "hotkey %s page shown %lld\n", key.c_str(),
                     static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
      });
    }
  }
}

void TTrayHotKeys::AddTrayIcon() {
  m_iconWanted = true;
  if (TrayAvailable())
    MakeIcon();
  else
    WatchForHost();
}

void TTrayHotKeys::RemoveTrayIcon() {
  m_iconWanted = false;
  m_watch.stop();
  if (m_icon) {
    m_icon->hide();
    m_icon->setContextMenu(nullptr);
    delete m_icon;
  }
}

void TTrayHotKeys::WatchForHost() {
  if (m_iconWanted && !m_watch.isActive()) m_watch.start();
}

void TTrayHotKeys::MakeIcon() {
  // Qt picks the kind of icon (a StatusNotifierItem where a host is
  // registered on the session bus, else an XEmbed window) when the icon is
  // made, so a host that came later needs a new one.
  if (!m_iconWanted) return;
  delete m_icon;
  m_icon = new QSystemTrayIcon(m_form.windowIcon(), this);
  m_icon->setObjectName("TrayIcon1");
  m_icon->setToolTip("Snapvane");
  m_icon->setContextMenu(m_form.Menu(place::kTrayMenu));
  connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) m_form.RunCommand([this] { ToggleTrayMode(); });
  });
  m_icon->show();
}

void TTrayHotKeys::ToggleTrayMode() {
  if (m_form.isVisible()) {
    if (!TrayAvailable()) {
      // Nothing could bring a hidden window back.
      m_form.showMinimized();
      if (!m_toldNoTray) m_form.SetPanelText(0, kNoTrayText);
      m_toldNoTray = true;
      WatchForHost();
      return;
    }
    if (!m_icon) MakeIcon();
    m_form.hide();
    m_form.ScreenCapture1().Minimize = false;  // a hidden window needs no minimising
    return;
  }
  m_form.show();
  m_form.raise();
  m_form.activateWindow();
  m_form.ScreenCapture1().Minimize = m_form.Action("Minimize1")->isChecked();
}

}  // namespace snapvane
