// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop of a running Qt application.
#pragma once

#include <memory>

#include "platform/desktop.h"

namespace snapvane {

// The backend ChoosePlatform names: null; the portal in a Wayland session
// (also for the xcb platform under XWayland); otherwise on the xcb platform the
// X11 backend works on Qt's own connection, so its requests are ordered
// with the windows Qt maps and unmaps. Without a QGuiApplication it opens a
// connection of its own (CreateDesktop()). Null when there is no display.
std::unique_ptr<TDesktop> CreateAppDesktop();

}  // namespace snapvane
