// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/appdesktop.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

#include "platform/nulldesktop.h"
#include "platform/platformchoice.h"
#include "platform/portal/portaldesktop.h"
#include "platform/x11/x11desktop.h"

namespace snapvane {

// Picks the desktop backend from the answer of ChoosePlatform. Portal counts only with a
// QGuiApplication, and the X11 backend needs the xcb platform plus a connection obtained from Qt;
// a case that fits neither falls through to CreateDesktop().
std::unique_ptr<TDesktop> CreateAppDesktop() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  const TPlatformKind kind = ChoosePlatform(
      PlatformEnvironment(app ? QGuiApplication::platformName().toStdString() : std::string()));
  if (kind == TPlatformKind::Null) return std::make_unique<TNullDesktop>();
  if (kind == TPlatformKind::Portal && app) return std::make_unique<TPortalDesktop>();
  if (app && QGuiApplication::platformName() == QLatin1String("xcb")) {
    if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>()) {
      if (xcb_connection_t* conn = x11->connection()) {
        int screen = 0;
        char* host = nullptr;
        int display = 0;
        // Parsed only for the screen number in $DISPLAY: ":0.1" gives 1, ":0" gives 0. The host
        // string is allocated on success, so it is freed only then.
        if (xcb_parse_display(nullptr, &host, &display, &screen)) std::free(host);
        return std::make_unique<TX11Desktop>(conn, screen);
      }
    }
  }
  return CreateDesktop();
}

}  // namespace snapvane
