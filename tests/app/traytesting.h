// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the tray and hot-key tests: a second X client that checks
// which of F5-F8 it could grab (it gives each grab back at once), and a
// tray host (trayer) started for a test and stopped with it.
#pragma once

#include <xcb/xcb.h>

#include <QEvent>
#include <QPointer>
#include <QProcess>
#include <QSystemTrayIcon>
#include <string>

#include "platform/hotkeys.h"
#include "platform/x11/x11hotkeys.h"
#include "testutil.h"

namespace snapvane::test {

class TGrabProbe {
 public:
  TGrabProbe() : m_conn(xcb_connect(nullptr, nullptr)) {
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
    m_mapping = std::make_unique<TX11HotKeys>(m_conn, m_root);  // reads the mappings, grabs nothing
  }
  ~TGrabProbe() {
    m_mapping.reset();
    xcb_disconnect(m_conn);
  }
  TGrabProbe(const TGrabProbe&) = delete;
  TGrabProbe& operator=(const TGrabProbe&) = delete;

  bool CanGrab(xcb_keycode_t code, std::uint16_t mods) {
    xcb_generic_error_t* e = xcb_request_check(
        m_conn,
        xcb_grab_key_checked(m_conn, 0, m_root, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (e) {
      std::free(e);
      return false;
    }
    xcb_ungrab_key(m_conn, code, m_root, mods);
    std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    return true;
  }
  // How many of the key's (code, lock combination) grabs this client got;
  // total receives how many there are.
  int Grabbable(const std::string& key, int* total = nullptr) {
    int n = 0, all = 0;
    for (xcb_keycode_t code : m_mapping->KeyCodes(FunctionKeySym(key)))
      for (std::uint16_t mods : m_mapping->LockCombinations()) {
        ++all;
        n += CanGrab(code, mods) ? 1 : 0;
      }
    if (total) *total = all;
    return n;
  }
  // True when every grab of every key is held by somebody else (held) or
  // free to take (!held).
  bool AllHeld(bool held) {
    for (const char* key : {"F5", "F6", "F7", "F8"}) {
      int total = 0;
      const int n = Grabbable(key, &total);
      if (total == 0 || n != (held ? 0 : total)) return false;
    }
    return true;
  }
  xcb_connection_t* Conn() const { return m_conn; }
  xcb_window_t Root() const { return m_root; }
  TX11HotKeys& Mapping() { return *m_mapping; }

 private:
  xcb_connection_t* m_conn;
  xcb_window_t m_root;
  std::unique_ptr<TX11HotKeys> m_mapping;
};

// trayer as the notification area (an XEmbed tray host) while it lives.
class TTrayer {
 public:
  explicit TTrayer(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    m_p.setProcessEnvironment(env);
    m_p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_p.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                         "--height", "24", "--SetDockType", "true"});
    m_p.waitForStarted(5000);
  }
  ~TTrayer() { Stop(); }
  void Stop() {
    if (m_p.state() == QProcess::NotRunning) return;
    m_p.terminate();
    if (!m_p.waitForFinished(3000)) {
      m_p.kill();
      m_p.waitForFinished(3000);
    }
  }
  bool Running() const { return m_p.state() == QProcess::Running; }
  // Waits until the tray's selection is owned (trayer is ready).
  bool WaitReady(int timeoutMs = 5000) {
    return Until([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, timeoutMs);
  }

 private:
  QProcess m_p;
};

}  // namespace snapvane::test
