// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/platformchoice.h"

#include <cstdlib>

namespace snapvane {

namespace {

// Collects the environment variables that matter into one struct, then picks the backend from that
// struct alone. PlatformEnvironment runs first, ChoosePlatform judges its result, and PlatformName
// turns the choice into text. An unset variable and an empty one read alike, because the null from
// getenv becomes an empty string here.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

TPlatformKind ChoosePlatform(const TPlatformEnv& env) {
  if (env.forced == "x11") return TPlatformKind::X11;
  if (env.forced == "portal") return TPlatformKind::Portal;
  if (env.forced == "null") return TPlatformKind::Null;
  if (env.sessionType == "wayland") return TPlatformKind::Portal;
  // Both are needed: with WAYLAND_DISPLAY set, no session type and the xcb platform, the choice
  // falls through to X11.
  if (!env.waylandDisplay.empty() && env.qtPlatform == "wayland") return TPlatformKind::Portal;
  return TPlatformKind::X11;
}

TPlatformEnv PlatformEnvironment(std::string_view qtPlatform) {
  TPlatformEnv env{Env("SNAPVANE_PLATFORM"), Env("WAYLAND_DISPLAY"), Env("XDG_SESSION_TYPE"),
                   std::string(qtPlatform)};
  if (env.qtPlatform.empty()) {
    // QT_QPA_PLATFORM may list fall-backs ("wayland;xcb"); the first is
    // the one used when it works. Its plug-in options follow a colon.
    const std::string qpa = Env("QT_QPA_PLATFORM");
    // "wayland;xcb" gives "wayland"; a value without a separator is kept whole, since substr then
    // runs to the end.
    const std::string first = qpa.substr(0, qpa.find_first_of(";:"));
    if (!first.empty())
      env.qtPlatform = first;
    else
      env.qtPlatform = env.sessionType == "wayland" && !env.waylandDisplay.empty() ? "wayland" : "xcb";
  }
  return env;
}

const char* PlatformName(TPlatformKind kind) {
  switch (kind) {
    case TPlatformKind::X11:
      return "x11";
    case TPlatformKind::Portal:
      return "portal";
    case TPlatformKind::Null:
      return "null";
  }
  return "x11";
}

}  // namespace snapvane
