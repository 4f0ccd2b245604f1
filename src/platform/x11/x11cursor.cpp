// SPDX-License-Identifier: GPL-3.0-or-later
// The visible cursor (XFixes) and the pointer-press latch of the window pick
// (an active pointer grab on the root window with the pick cursor).
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>

#include "platform/x11/x11desktop.h"

namespace snapvane {

bool TX11Desktop::CursorImage(TCursorImage& cursor) {
  if (!m_xfixesReady) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_conn, &xcb_xfixes_id);
    if (!ext || !ext->present) return false;
    // Every client must state its XFixes version before using it. On a
    // borrowed connection its owner (Qt) has done so, and asking again
    // would change the version the server keeps for it.
    if (m_owned) {
      xcb_xfixes_query_version_reply_t* v =
          xcb_xfixes_query_version_reply(m_conn, xcb_xfixes_query_version(m_conn, 4, 0), nullptr);
      if (!v) return false;
      std::free(v);
    }
    m_xfixesReady = true;
  }
  xcb_xfixes_get_cursor_image_reply_t* r =
      xcb_xfixes_get_cursor_image_reply(m_conn, xcb_xfixes_get_cursor_image(m_conn), nullptr);
  if (!r) return false;
  cursor.width = r->width;
  cursor.height = r->height;
  cursor.xhot = r->xhot;
  cursor.yhot = r->yhot;
  cursor.x = r->x;
  cursor.y = r->y;
  const std::size_t n = static_cast<std::size_t>(r->width) * r->height;
  const std::uint32_t* px = xcb_xfixes_get_cursor_image_cursor_image(r);
  const std::size_t have = static_cast<std::size_t>(xcb_xfixes_get_cursor_image_cursor_image_length(r));
  cursor.pixels.assign(px, px + std::min(n, have));
  cursor.pixels.resize(n, 0);
  std::free(r);
  return true;
}

namespace {

// The pick cursor, 32 x 32, hot spot (0, 0): a hand whose index finger points
// to the upper left. '#' black outline, '.' white inside, ' ' transparent.
const char* const kPickCursor[32] = {
    "##                              ", "#.##                            ",
    "#...##                          ", " #....##                        ",
    " #......#                       ", "  #......#                      ",
    "   #......#                     ", "    #......#                    ",
    "     #......#                   ", "      #......#  ##              ",
    "       #......##..#             ", "        #.......#..#  ##        ",
    "         #.......#..##..#       ", "         #........#..#..# ##    ",
    "        #..........#..#..#..#   ", "       #...........#..#..#..#   ",
    "      #.................#...#   ", "     #......................#   ",
    "     #......................#   ", "      #.....................#   ",
    "       #...................#    ", "        #..................#    ",
    "         #................#     ", "          #...............#     ",
    "           #.............#      ", "            #...........#       ",
    "             #.........#        ", "              #########         ",
    "                                ", "                                ",
    "                                ", "                                ",
};

xcb_cursor_t CreatePickCursor(xcb_connection_t* c, xcb_window_t root) {
  // 1-bit images, least significant bit first, 32 bits per row.
  std::uint8_t source[32 * 4] = {}, mask[32 * 4] = {};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const char ch = kPickCursor[y][x];
      if (ch == ' ') continue;
      mask[y * 4 + x / 8] |= static_cast<std::uint8_t>(1 << (x & 7));
      if (ch == '#') source[y * 4 + x / 8] |= static_cast<std::uint8_t>(1 << (x & 7));
    }
  const xcb_pixmap_t src = xcb_generate_id(c), msk = xcb_generate_id(c);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_pixmap(c, 1, src, root, 32, 32);
  xcb_create_pixmap(c, 1, msk, root, 32, 32);
  xcb_create_gc(c, gc, src, 0, nullptr);
  // Depth-1 images follow the server's bitmap bit order; ours are built
  // least significant bit first and mirrored for a server that wants the
  // other order.
  const bool lsb = xcb_get_setup(c)->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST;
  auto put = [&](xcb_pixmap_t p, std::uint8_t* bits) {
    if (!lsb)
      for (int i = 0; i < 32 * 4; ++i) {
        std::uint8_t b = bits[i], r = 0;
        for (int k = 0; k < 8; ++k) r = static_cast<std::uint8_t>(r | (((b >> k) & 1) << (7 - k)));
        bits[i] = r;
      }
    xcb_put_image(c, XCB_IMAGE_FORMAT_XY_PIXMAP, p, gc, 32, 32, 0, 0, 0, 1, sizeof source, bits);
  };
  put(src, source);
  put(msk, mask);
  const xcb_cursor_t cursor = xcb_generate_id(c);
  // Set source bits draw in the foreground (black), the rest of the mask
  // in the background (white).
  xcb_create_cursor(c, cursor, src, msk, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0);
  xcb_free_gc(c, gc);
  xcb_free_pixmap(c, src);
  xcb_free_pixmap(c, msk);
  return cursor;
}

// Holds an active grab of the pointer on a connection of its own, so the
// press events come to it alone and never reach the window under the mouse
// nor the application's event loop.
class TX11PointerLatch : public TPointerLatch {
 public:
  explicit TX11PointerLatch(const char* displayName) {
    m_conn = xcb_connect(displayName, nullptr);
    if (xcb_connection_has_error(m_conn)) {
      xcb_disconnect(m_conn);
      m_conn = nullptr;
      return;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
  }
  ~TX11PointerLatch() override {
    if (!m_conn) return;
    DisableMouseHook();
    xcb_disconnect(m_conn);
  }

  void EnableMouseHook() override {
    if (!m_conn) return;
    m_down = false;
    m_escape = false;
    m_enabled = true;
    if (!m_escapeKey) m_escapeKey = FindKeycode(0xFF1B);  // XK_Escape
    if (!m_cursor) m_cursor = CreatePickCursor(m_conn, m_root);
    TryGrab();
  }

  bool GetMouseDown() override {
    if (!m_conn || !m_enabled) return false;
    if (!m_grabbed || !m_keyboardGrabbed) TryGrab();  // someone else held them at first
    Drain();
    return m_down;
  }

  bool CancelRequested() override {
    if (!m_conn || !m_enabled) return false;
    Drain();
    return m_escape;
  }

  void SetMouseDown(bool down) override { m_down = down; }

  void DisableMouseHook() override {
    if (!m_conn) return;
    m_enabled = false;
    if (m_grabbed) xcb_ungrab_pointer(m_conn, XCB_CURRENT_TIME);
    if (m_keyboardGrabbed) xcb_ungrab_keyboard(m_conn, XCB_CURRENT_TIME);
    m_grabbed = false;
    m_keyboardGrabbed = false;
    if (m_cursor) xcb_free_cursor(m_conn, m_cursor);
    m_cursor = 0;
    // A round trip so the pointer is free before the caller goes on.
    std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
  }

 private:
  void Drain() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) {
      const int type = e->response_type & 0x7F;
      if (type == XCB_BUTTON_PRESS) m_down = true;
      if (type == XCB_KEY_PRESS && reinterpret_cast<xcb_key_press_event_t*>(e)->detail == m_escapeKey)
        m_escape = true;
      std::free(e);
    }
  }

  xcb_keycode_t FindKeycode(xcb_keysym_t sym) {
    const xcb_setup_t* setup = xcb_get_setup(m_conn);
    const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* r = xcb_get_keyboard_mapping_reply(
        m_conn,
        xcb_get_keyboard_mapping(m_conn, static_cast<xcb_keycode_t>(first), static_cast<std::uint8_t>(count)),
        nullptr);
    if (!r) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
    const int per = r->keysyms_per_keycode, n = xcb_get_keyboard_mapping_keysyms_length(r);
    xcb_keycode_t found = 0;
    for (int i = 0; i < n && per > 0; ++i)
      if (syms[i] == sym) {
        found = static_cast<xcb_keycode_t>(first + i / per);
        break;
      }
    std::free(r);
    return found;
  }

  void TryGrab() {
    if (!m_grabbed) {
      xcb_grab_pointer_reply_t* r = xcb_grab_pointer_reply(
          m_conn,
          xcb_grab_pointer(m_conn, 0, m_root, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, m_cursor, XCB_CURRENT_TIME),
          nullptr);
      m_grabbed = r && r->status == XCB_GRAB_STATUS_SUCCESS;
      std::free(r);
    }
    if (!m_keyboardGrabbed) {
      xcb_grab_keyboard_reply_t* k = xcb_grab_keyboard_reply(
          m_conn,
          xcb_grab_keyboard(m_conn, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
          nullptr);
      m_keyboardGrabbed = k && k->status == XCB_GRAB_STATUS_SUCCESS;
      std::free(k);
    }
  }

  xcb_connection_t* m_conn = nullptr;
  xcb_window_t m_root = 0;
  xcb_cursor_t m_cursor = 0;
  bool m_enabled = false;
  bool m_grabbed = false;
  bool m_keyboardGrabbed = false;
  bool m_down = false;
  bool m_escape = false;
  xcb_keycode_t m_escapeKey = 0;
};

}  // namespace

std::unique_ptr<TPointerLatch> TX11Desktop::CreatePointerLatch() {
  // Same display as ours; $DISPLAY is what both Qt and xcb_connect use.
  return std::make_unique<TX11PointerLatch>(nullptr);
}

}  // namespace snapvane
