// SPDX-License-Identifier: GPL-3.0-or-later
// The active window's rectangle on a server of our own without a window
// manager: this test plays a manager that does not reparent (it names the
// active window and the frame it would draw in _NET_FRAME_EXTENTS), or none
// at all (the input focus). Windows carry X border widths. The expected
// rectangles come from the geometry the windows were made with.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/x11/x11desktop.h"
#include "xtestclient.h"

namespace snapvane {
namespace {

using test::TXClient;
using test::TXvfb;

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

struct TFrameCase {
  const char* what;
  int x, y, width, height, border;
  bool tellActive;  // _NET_ACTIVE_WINDOW names the window; else it has the focus
  int extents[4];   // left, right, top, bottom; all -1: no _NET_FRAME_EXTENTS
};

TEST(X11Frames, ActiveWindowRectangleUnderAManagerThatDoesNotReparentOrNone) {
  TXvfb server(640, 480, 24);
  ASSERT_TRUE(server.Running()) << "Xvfb did not start";
  TXClient client(server.Name().c_str());
  ASSERT_TRUE(client.Ok());
  xcb_connection_t* c = client.Conn();
  const xcb_atom_t netActive = InternAtom(c, "_NET_ACTIVE_WINDOW");
  const xcb_atom_t netExtents = InternAtom(c, "_NET_FRAME_EXTENTS");
  auto desktop = TX11Desktop::Open(server.Name().c_str());
  ASSERT_TRUE(desktop);

  const TFrameCase cases[] = {
      {"asymmetric frame", 100, 80, 200, 120, 0, true, {3, 7, 20, 5}},
      {"asymmetric frame and border", 150, 60, 90, 70, 4, true, {1, 2, 3, 4}},
      {"border, no frame property", 40, 30, 50, 40, 6, true, {-1, -1, -1, -1}},
      {"focus only, border", 210, 220, 33, 44, 3, false, {-1, -1, -1, -1}},
  };
  for (const TFrameCase& k : cases) {
    SCOPED_TRACE(k.what);
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t values[] = {client.Screen()->white_pixel, client.Screen()->black_pixel};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, client.Root(), static_cast<std::int16_t>(k.x),
                      static_cast<std::int16_t>(k.y), static_cast<std::uint16_t>(k.width),
                      static_cast<std::uint16_t>(k.height), static_cast<std::uint16_t>(k.border),
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL, values);
    xcb_map_window(c, w);
    client.Sync();
    ASSERT_TRUE(client.WaitReady(w, false));
    if (k.tellActive) {
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, client.Root(), netActive, XCB_ATOM_WINDOW, 32, 1, &w);
    } else {
      xcb_delete_property(c, client.Root(), netActive);
      xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    }
    if (k.extents[0] >= 0) {
      const std::uint32_t e[4] = {
          static_cast<std::uint32_t>(k.extents[0]), static_cast<std::uint32_t>(k.extents[1]),
          static_cast<std::uint32_t>(k.extents[2]), static_cast<std::uint32_t>(k.extents[3])};
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netExtents, XCB_ATOM_CARDINAL, 32, 4, e);
    }
    client.Sync();
    // The window's outer corner is where it was made; the border goes
    // round the inside on all four sides; the frame adds its own widths.
    const int l = k.extents[0] >= 0 ? k.extents[0] : 0, r = k.extents[0] >= 0 ? k.extents[1] : 0;
    const int t = k.extents[0] >= 0 ? k.extents[2] : 0, b = k.extents[0] >= 0 ? k.extents[3] : 0;
    const TDesktopRect want{k.x - l, k.y - t, k.x + k.width + 2 * k.border + r,
                            k.y + k.height + 2 * k.border + b};
    const TDesktopRect got = desktop->ActiveWindowRect();
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
    xcb_destroy_window(c, w);
    client.Sync();
  }
}

}  // namespace
}  // namespace snapvane
