// SPDX-License-Identifier: GPL-3.0-or-later
// Which desktop backend a process uses. A Wayland session gets the portal
// backend even for a program shown through XWayland: X11 grabs there see
// only the XWayland windows, and root key grabs see nothing.
// SNAPVANE_PLATFORM (x11, portal, null) forces one. No Qt here: the
// command-line front end makes the same choice.
#pragma once

#include <string>
#include <string_view>

namespace snapvane {

enum class TPlatformKind { X11, Portal, Null };

struct TPlatformEnv {
  std::string forced;          // SNAPVANE_PLATFORM
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string sessionType;     // XDG_SESSION_TYPE
  std::string qtPlatform;      // the Qt platform in use ("wayland", "xcb", ...)
};

// A forced choice wins (x11, portal, null; anything else is ignored);
// then XDG_SESSION_TYPE=wayland, or WAYLAND_DISPLAY with the wayland Qt
// platform, is the portal; everything else X11.
TPlatformKind ChoosePlatform(const TPlatformEnv& env);

// The environment of this process. qtPlatform is the running
// application's platform; empty (no Qt in the process) stands for the one
// Qt would choose: the first of QT_QPA_PLATFORM, else wayland in a
// Wayland session and xcb otherwise.
TPlatformEnv PlatformEnvironment(std::string_view qtPlatform = {});

// The backend name ("x11", "portal", "null").
const char* PlatformName(TPlatformKind kind);

}  // namespace snapvane
