// SPDX-License-Identifier: GPL-3.0-or-later
// The choice of the desktop backend from the session's environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/platformchoice.h"

namespace snapvane {
namespace {

TEST(PlatformChoice, SessionAndForcedChoices) {
  struct TCase {
    TPlatformEnv env;
    TPlatformKind want;
  };
  const TCase cases[] = {
      // X11 sessions, and nothing known at all.
      {{"", "", "", ""}, TPlatformKind::X11},
      {{"", "", "x11", "xcb"}, TPlatformKind::X11},
      // A Wayland session: the portal, also for the X11 build under XWayland.
      {{"", "wayland-1", "wayland", "wayland"}, TPlatformKind::Portal},
      {{"", "wayland-1", "wayland", "xcb"}, TPlatformKind::Portal},
      {{"", "", "wayland", "xcb"}, TPlatformKind::Portal},
      // A compositor without a session type: the Qt platform decides.
      {{"", "wayland-0", "", "wayland"}, TPlatformKind::Portal},
      {{"", "wayland-0", "", "xcb"}, TPlatformKind::X11},
      {{"", "", "", "wayland"}, TPlatformKind::X11},
      // SNAPVANE_PLATFORM forces; an unknown value is ignored.
      {{"x11", "wayland-1", "wayland", "wayland"}, TPlatformKind::X11},
      {{"portal", "", "x11", "xcb"}, TPlatformKind::Portal},
      {{"null", "wayland-1", "wayland", "wayland"}, TPlatformKind::Null},
      {{"wayland", "", "x11", "xcb"}, TPlatformKind::X11},
      {{"X11", "wayland-1", "wayland", "wayland"}, TPlatformKind::Portal},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ChoosePlatform(c.env), c.want)
        << "forced=" << c.env.forced << " wayland=" << c.env.waylandDisplay
        << " session=" << c.env.sessionType << " qt=" << c.env.qtPlatform;
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old, m_had = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_had)
      setenv(m_name, m_old.c_str(), 1);
    else
      unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::string m_old;
  bool m_had = false;
};

// Without Qt in the process (the command-line front end) the Qt platform
// is the one the GUI would get.
TEST(PlatformChoice, QtPlatformPredictedFromTheEnvironment) {
  struct TCase {
    const char* qpa;
    const char* session;
    const char* wayland;
    const char* want;
  };
  const TCase cases[] = {
      {"wayland;xcb", nullptr, "wayland-1", "wayland"},
      {"xcb", "wayland", "wayland-1", "xcb"},
      {"wayland:nogl", nullptr, nullptr, "wayland"},
      {nullptr, "wayland", "wayland-1", "wayland"},
      {nullptr, "wayland", nullptr, "xcb"},
      {nullptr, nullptr, "wayland-1", "xcb"},
      {"", "x11", nullptr, "xcb"},
  };
  for (const TCase& c : cases) {
    ScopedEnv qpa("QT_QPA_PLATFORM", c.qpa);
    ScopedEnv session("XDG_SESSION_TYPE", c.session);
    ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(PlatformEnvironment().qtPlatform, c.want) << (c.qpa ? c.qpa : "-");
    // A running application's own platform wins.
    EXPECT_EQ(PlatformEnvironment("offscreen").qtPlatform, "offscreen");
  }
}

}  // namespace
}  // namespace snapvane
