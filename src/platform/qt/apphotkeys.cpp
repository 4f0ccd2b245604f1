// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/apphotkeys.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QObject>
#include <cstdlib>
#include <cstring>

#include "platform/platformchoice.h"
#include "platform/portal/portalhotkeys.h"
#include "platform/x11/x11hotkeys.h"

namespace snapvane {

namespace {

// Chooses the hot key backend for the running application and, on the xcb platform, feeds Qt's
// native events to TX11HotKeys. A press travels from nativeEventFilter() to m_x11.HandleEvent(),
// whose callback queues a second call, and that one reaches the user's OnHotKey later from the
// event loop. The application object must exist before TAppX11HotKeys is built, because the
// constructor installs the filter on it.
class TAppX11HotKeys : public THotKeys, public QAbstractNativeEventFilter {
 public:
  TAppX11HotKeys(xcb_connection_t* conn, xcb_window_t root) : m_x11(conn, root) {
    m_x11.OnHotKey = [this](const std::string& name) {
      // Queued on an object that dies with this one: a press still pending
      // when the keys go away reaches nobody.
      QMetaObject::invokeMethod(
          &m_context,
          [this, name] {
            // Checked again at delivery: a key unregistered between the press and this queued call
            // is no longer reported. OnHotKey is read here too, so the handler set at delivery
            // time is the one that runs.
            if (OnHotKey && m_x11.IsRegistered(name)) OnHotKey(name);
          },
          Qt::QueuedConnection);
    };
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~TAppX11HotKeys() override {
    // The application may already be gone during shutdown, and then there is no filter list to
    // leave.
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
  }

  std::string Name() const override { return m_x11.Name(); }
  bool Register(const std::string& name, const std::string& key) override {
    return m_x11.Register(name, key);
  }
  void Unregister(const std::string& name) override { m_x11.Unregister(name); }
  bool IsRegistered(const std::string& name) const override { return m_x11.IsRegistered(name); }
  std::vector<std::string> Registered() const override { return m_x11.Registered(); }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    // The result goes back to Qt, where true stops further handling of the event.
    return m_x11.HandleEvent(static_cast<const xcb_generic_event_t*>(message));
  }

 private:
  TX11HotKeys m_x11;
  // Declared after m_x11 so that it is destroyed first, which drops the calls still queued on it.
  QObject m_context;
};

}  // namespace

std::unique_ptr<THotKeys> CreateAppHotKeys() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  const TPlatformKind kind = ChoosePlatform(
      PlatformEnvironment(app ? QGuiApplication::platformName().toStdString() : std::string()));
  if (kind == TPlatformKind::Null) return std::make_unique<TNullHotKeys>();
  // Root key grabs see nothing in a Wayland session: the shortcuts portal,
  // or no global keys at all.
  if (kind == TPlatformKind::Portal) return std::make_unique<TPortalHotKeys>();
  if (app && QGuiApplication::platformName() == QLatin1String("xcb")) {
    if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>()) {
      if (xcb_connection_t* conn = x11->connection()) {
        int screen = 0;
        char* host = nullptr;
        int display = 0;
        if (xcb_parse_display(nullptr, &host, &display, &screen)) std::free(host);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
        // Stops at the last screen if the number is too high, so it.data stays valid.
        for (int i = 0; i < screen && it.rem > 1; ++i) xcb_screen_next(&it);
        return std::make_unique<TAppX11HotKeys>(conn, it.data->root);
      }
    }
  }
  return std::make_unique<TNullHotKeys>();
}

}  // namespace snapvane
