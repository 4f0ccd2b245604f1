// SPDX-License-Identifier: GPL-3.0-or-later
// Connection, window queries and pointer of the X11 backend.
#include "platform/x11/x11desktop.h"

#include <xcb/randr.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace snapvane {

namespace {

// Backs the X11 desktop's geometry, window lookup, pointer and wait calls with requests on one xcb
// connection, either opened here or borrowed. Open or a constructor fixes the connection, screen
// and root window, which the later queries share. Lookups send a request, take the reply into a
// freeing smart pointer and fall back to a default when it is null, so a window vanishing midway
// is an ordinary result. Window picking goes from the root's children through a window manager's
// frame into the client's own windows. The waits either look again every few milliseconds or sleep
// on property events from a second connection.
template <class T>
struct TFreeReply {
  // xcb allocates replies with malloc, so they must go back through free, not delete.
  void operator()(T* p) const { std::free(p); }
};
// Owns a reply, possibly null: unique_ptr skips the deleter for null, so a failed request needs no
// cleanup of its own.
template <class T>
using TReply = std::unique_ptr<T, TFreeReply<T>>;

// Steps through the screens of the connection setup until the index matches, and settles for the
// first screen when the number is out of range. The result points into setup data that belongs to
// the connection, so it is valid only while that connection is open.
xcb_screen_t* ScreenOf(xcb_connection_t* conn, int number) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
  for (int i = 0; it.rem; ++i, xcb_screen_next(&it))
    if (i == number) return it.data;
  return xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
}

}  // namespace

// Makes up to five attempts, with 62 ms of waiting in total, and returns null once they are used
// up or the error is one that a retry cannot cure.
std::unique_ptr<TX11Desktop> TX11Desktop::Open(const char* displayName) {
  // A server still tearing down the previous client (one that moved a lot
  // of pixels) now and then resets a new connection at once: try again a
  // few times, soon at first.
  constexpr int kRetryMs[] = {0, 2, 5, 15, 40};
  for (int wait : kRetryMs) {
    if (wait) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    int screen = 0;
    xcb_connection_t* conn = xcb_connect(displayName, &screen);
    // xcb_connect reports failure through the connection's error state, so the pointer alone says
    // nothing about success.
    const int error = conn ? xcb_connection_has_error(conn) : XCB_CONN_ERROR;
    // The constructor taking the owned flag is private, out of reach of make_unique. True makes
    // the destructor close the connection.
    if (!error) return std::unique_ptr<TX11Desktop>(new TX11Desktop(conn, screen, true));
    // A connection in the error state still has to be released with xcb_disconnect.
    if (conn) xcb_disconnect(conn);
    // No display named, no server listening, refused authorisation: final.
    if (error != XCB_CONN_ERROR) break;
    const char* name = displayName ? displayName : std::getenv("DISPLAY");
    // With neither an argument nor $DISPLAY there is no server to wait for, so the remaining
    // retries are pointless.
    if (!name || !*name) break;
  }
  return nullptr;
}

// Passes false for owned, so the destructor leaves the caller's connection open.
TX11Desktop::TX11Desktop(xcb_connection_t* connection, int screenNumber)
    : TX11Desktop(connection, screenNumber, false) {}

// The connection must be live and without error, because its setup data is read here at once.
TX11Desktop::TX11Desktop(xcb_connection_t* connection, int screenNumber, bool owned)
    : m_conn(connection), m_owned(owned) {
  m_screen = ScreenOf(m_conn, screenNumber);
  m_root = m_screen->root;
  const char* noShm = std::getenv("SNAPVANE_NO_SHM");
  // Unset, empty and exactly "0" leave shared memory on; another value, even "00", turns it off.
  if (noShm && *noShm && std::strcmp(noShm, "0") != 0) m_useShm = false;
}

// The segment goes first, since detaching it sends a request over the connection closed next.
TX11Desktop::~TX11Desktop() {
  ReleaseShm();
  if (m_owned) xcb_disconnect(m_conn);
}

TDesktopRect TX11Desktop::DesktopRect() {
  // The root may have been resized (RandR) since the connection was made.
  TReply<xcb_get_geometry_reply_t> g(
      xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, m_root), nullptr));
  if (g) return {0, 0, g->width, g->height};
  // The setup data keeps the size from connection time, which serves when the query fails.
  return {0, 0, m_screen->width_in_pixels, m_screen->height_in_pixels};
}

// The second request argument, 0, has the server create an atom it does not know yet.
// XCB_ATOM_NONE therefore means that the request failed, not that the name is unused. Each call
// costs a round trip.
xcb_atom_t TX11Desktop::Atom(const char* name) {
  TReply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
      m_conn, xcb_intern_atom(m_conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Both requests go out before either reply is read, which saves a round trip. When either fails,
// rect is left untouched and the result is false.
bool TX11Desktop::WindowRect(xcb_window_t window, TDesktopRect& rect) {
  auto gc = xcb_get_geometry(m_conn, window);
  auto tc = xcb_translate_coordinates(m_conn, window, m_root, 0, 0);
  TReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(m_conn, gc, nullptr));
  TReply<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(m_conn, tc, nullptr));
  if (!g || !t) return false;
  // The translated point (0, 0) lies inside the border, and width and height exclude it, so the
  // border is added on each side. With dst_x 52, width 100 and border 2, left is 50 and right is
  // 154.
  const int bw = g->border_width;
  rect = {t->dst_x - bw, t->dst_y - bw, t->dst_x + g->width + bw, t->dst_y + g->height + bw};
  return true;
}

bool TX11Desktop::WindowRectOf(TWindowId window, TDesktopRect& rect) {
  if (!window) return false;
  return WindowRect(static_cast<xcb_window_t>(window), rect);
}

// True means only that the request was sent; no reply or error is waited for. An empty rectangle
// is refused first, as the protocol does not allow a zero width or height.
bool TX11Desktop::PlaceWindow(TWindowId window, const TDesktopRect& r) {
  if (!window || r.Width() <= 0 || r.Height() <= 0) return false;
  // The value list is unsigned, but negative positions survive the cast as two's complement: -5
  // becomes 0xFFFFFFFB, which the server reads as a signed 16-bit -5. The values must stand in the
  // order of the mask bits: x, y, width, height.
  const std::uint32_t values[] = {static_cast<std::uint32_t>(r.left), static_cast<std::uint32_t>(r.top),
                                  static_cast<std::uint32_t>(r.Width()),
                                  static_cast<std::uint32_t>(r.Height())};
  xcb_configure_window(
      m_conn, static_cast<xcb_window_t>(window),
      XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
  // The request has no reply to force it out, so without the flush it could stay in the output
  // buffer.
  xcb_flush(m_conn);
  return true;
}

std::vector<TMonitor> TX11Desktop::Monitors() {
  std::vector<TMonitor> list;
  TReply<xcb_randr_query_version_reply_t> v(
      xcb_randr_query_version_reply(m_conn, xcb_randr_query_version(m_conn, 1, 5), nullptr));
  // The monitor list request exists from RandR 1.5 on, so 1.4 is turned away while 1.5 and 2.0
  // pass.
  if (v && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 5))) {
    TReply<xcb_randr_get_monitors_reply_t> r(
        xcb_randr_get_monitors_reply(m_conn, xcb_randr_get_monitors(m_conn, m_root, 1), nullptr));
    if (r) {
      // Ask for every name at once, then read the answers.
      std::vector<std::pair<TMonitor, xcb_get_atom_name_cookie_t>> pending;
      for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem;
           xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t* m = it.data;
        TMonitor monitor;
        monitor.rect = {m->x, m->y, m->x + m->width, m->y + m->height};
        monitor.primary = m->primary != 0;
        pending.emplace_back(monitor, xcb_get_atom_name(m_conn, m->name));
      }
      for (auto& [monitor, cookie] : pending) {
        TReply<xcb_get_atom_name_reply_t> n(xcb_get_atom_name_reply(m_conn, cookie, nullptr));
        if (n)
          monitor.name.assign(xcb_get_atom_name_name(n.get()),
                              static_cast<std::size_t>(xcb_get_atom_name_name_length(n.get())));
        // The size is tested after the name reply has been taken, so a skipped monitor leaves no
        // unread reply behind.
        if (monitor.rect.Width() > 0 && monitor.rect.Height() > 0) list.push_back(monitor);
      }
    }
  }
  if (list.empty()) list.push_back({"default", DesktopRect(), true});
  return list;
}

// Climbs one parent per round trip. The root itself gives 0, as does a window destroyed during the
// climb.
xcb_window_t TX11Desktop::TopLevelOf(xcb_window_t window) {
  // Window trees are shallow; the bound guards against a tree changing
  // under us.
  for (int i = 0; i < 64 && window; ++i) {
    TReply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, window), nullptr));
    if (!t) return 0;
    if (window == m_root) return 0;
    if (t->parent == m_root) return window;
    window = t->parent;
  }
  return 0;
}

TDesktopRect TX11Desktop::ActiveWindowRect() {
  xcb_window_t active = 0;
  const xcb_atom_t netActive = Atom("_NET_ACTIVE_WINDOW");
  if (netActive != XCB_ATOM_NONE) {
    TReply<xcb_get_property_reply_t> p(xcb_get_property_reply(
        m_conn, xcb_get_property(m_conn, 0, m_root, netActive, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // One 32-bit item was asked for, so a set property holds 4 bytes. A missing property comes
    // back with format 0 and leaves active at 0.
    if (p && p->format == 32 && xcb_get_property_value_length(p.get()) >= 4)
      active = *static_cast<xcb_window_t*>(xcb_get_property_value(p.get()));
  }
  if (!active) {
    // No window manager telling: the top-level holding the input focus.
    TReply<xcb_get_input_focus_reply_t> f(
        xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    // The focus values 0 (none) and 1 (pointer root) are not windows, so only larger ones count.
    if (f && f->focus > XCB_INPUT_FOCUS_POINTER_ROOT) active = f->focus;
  }
  const xcb_window_t top = active ? TopLevelOf(active) : 0;
  TDesktopRect rect;
  // The whole desktop stands in when no active window can be found or it vanishes before it is
  // measured.
  if (!top || !WindowRect(top, rect)) return DesktopRect();
  // When the two differ, the top-level is already the surrounding frame, and adding the extents
  // would count the decoration twice.
  if (top == active) {
    // Not reparented: widen by the frame the window manager says it draws.
    const xcb_atom_t extents = Atom("_NET_FRAME_EXTENTS");
    TReply<xcb_get_property_reply_t> p(xcb_get_property_reply(
        m_conn, xcb_get_property(m_conn, 0, active, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (p && p->format == 32 && xcb_get_property_value_length(p.get()) >= 16) {
      const std::uint32_t* e = static_cast<const std::uint32_t*>(xcb_get_property_value(p.get()));
      // The property lists left, right, top, bottom. Extents of 4, 4, 24, 4 turn (100, 100, 300,
      // 200) into (96, 76, 304, 204).
      rect.left -= static_cast<int>(e[0]);
      rect.right += static_cast<int>(e[1]);
      rect.top -= static_cast<int>(e[2]);
      rect.bottom += static_cast<int>(e[3]);
    }
  }
  return rect;
}

// The client window a window manager's frame holds: the top-level itself or
// the descendant carrying WM_STATE (breadth first, a few levels deep).
xcb_window_t TX11Desktop::ClientOf(xcb_window_t topLevel, int depth) {
  const xcb_atom_t wmState = Atom("WM_STATE");
  std::vector<xcb_window_t> level{topLevel};
  // Depth 0 is the top-level itself, so a depth of 3 examines up to four levels.
  for (int d = 0; d <= depth && !level.empty(); ++d) {
    std::vector<xcb_get_property_cookie_t> cookies;
    // A length of 0 fetches no data: the reply's type alone tells whether the property exists.
    // Sending the whole level's requests together keeps the wait near one round trip.
    for (xcb_window_t w : level)
      cookies.push_back(xcb_get_property(m_conn, 0, w, wmState, XCB_ATOM_ANY, 0, 0));
    xcb_window_t found = 0;
    for (std::size_t i = 0; i < level.size(); ++i) {
      TReply<xcb_get_property_reply_t> p(xcb_get_property_reply(m_conn, cookies[i], nullptr));
      // The loop runs on after a match so that the remaining replies are collected too; the first
      // match in the level is kept.
      if (!found && p && p->type != XCB_ATOM_NONE) found = level[i];
    }
    if (found) return found;
    std::vector<xcb_window_t> next;
    for (xcb_window_t w : level) {
      TReply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, w), nullptr));
      if (!t) continue;
      const xcb_window_t* c = xcb_query_tree_children(t.get());
      next.insert(next.end(), c, c + xcb_query_tree_children_length(t.get()));
    }
    level.swap(next);
  }
  return 0;
}

// The topmost viewable InputOutput child of parent containing the root
// point (x, y), looking through the ignored window; 0 when none.
xcb_window_t TX11Desktop::ChildAt(xcb_window_t parent, int x, int y) {
  TReply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, parent), nullptr));
  if (!t) return 0;
  const xcb_window_t* children = xcb_query_tree_children(t.get());
  const int n = xcb_query_tree_children_length(t.get());
  if (n <= 0) return 0;
  // A child's position is relative to its parent's origin, so that origin is needed in root
  // coordinates. For the root it is (0, 0) and the query is saved.
  int px = 0, py = 0;
  if (parent != m_root) {
    TReply<xcb_translate_coordinates_reply_t> tr(xcb_translate_coordinates_reply(
        m_conn, xcb_translate_coordinates(m_conn, parent, m_root, 0, 0), nullptr));
    if (!tr) return 0;
    px = tr->dst_x;
    py = tr->dst_y;
  }
  std::vector<xcb_get_window_attributes_cookie_t> ac(static_cast<std::size_t>(n));
  std::vector<xcb_get_geometry_cookie_t> gc(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    ac[static_cast<std::size_t>(i)] = xcb_get_window_attributes(m_conn, children[i]);
    gc[static_cast<std::size_t>(i)] = xcb_get_geometry(m_conn, children[i]);
  }
  xcb_window_t hit = 0;
  // Children come bottom to top: the last one containing the point wins.
  for (int i = 0; i < n; ++i) {
    TReply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(m_conn, ac[static_cast<std::size_t>(i)], nullptr));
    TReply<xcb_get_geometry_reply_t> g(
        xcb_get_geometry_reply(m_conn, gc[static_cast<std::size_t>(i)], nullptr));
    // A child destroyed since the tree was read lacks a reply and is passed over, as is the
    // ignored window, so that what lies beneath can be hit.
    if (!a || !g || children[i] == m_ignored) continue;
    if (a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) continue;
    const int left = px + g->x, top = py + g->y;
    // The child's x and y mark the outer corner of its border, hence twice the border here. With
    // px 100, x 10, width 50 and border 1 the window covers 110 up to but not including 162.
    const int right = left + g->width + 2 * g->border_width, bottom = top + g->height + 2 * g->border_width;
    if (x >= left && x < right && y >= top && y < bottom) hit = children[i];
  }
  return hit;
}

// The rect pointer may be null. Over bare desktop the answer is the root window with the desktop's
// rectangle.
TWindowId TX11Desktop::WindowAtPoint(int x, int y, TDesktopRect* rect) {
  xcb_window_t window = ChildAt(m_root, x, y);
  if (!window) {
    if (rect) *rect = DesktopRect();
    return m_root;
  }
  // On a window manager's frame: inside the client go on into the client's
  // own windows; on the decoration the frame is the window.
  const xcb_window_t client = ClientOf(window, 3);
  if (client && client != window) {
    TDesktopRect clientRect;
    if (WindowRect(client, clientRect) && clientRect.Contains(x, y))
      window = client;
    else {
      if (rect && !WindowRect(window, *rect)) *rect = TDesktopRect{};
      return window;
    }
  }
  // Goes one level deeper per step until no child contains the point; the bound ends the descent
  // even if the tree keeps changing.
  for (int i = 0; i < 64; ++i) {
    const xcb_window_t child = ChildAt(window, x, y);
    if (!child) break;
    window = child;
  }
  if (rect && !WindowRect(window, *rect)) *rect = TDesktopRect{};
  return window;
}

// Gives (0, 0) when the query fails, which a caller cannot tell from a pointer in that corner.
void TX11Desktop::CursorPos(int& x, int& y) {
  TReply<xcb_query_pointer_reply_t> p(
      xcb_query_pointer_reply(m_conn, xcb_query_pointer(m_conn, m_root), nullptr));
  x = p ? p->root_x : 0;
  y = p ? p->root_y : 0;
}

void TX11Desktop::SetCursorPos(int x, int y) {
  // No source window makes the move unconditional, and the root as destination makes x and y root
  // coordinates. The protocol carries them as signed 16-bit numbers.
  xcb_warp_pointer(m_conn, XCB_NONE, m_root, 0, 0, 0, 0, static_cast<std::int16_t>(x),
                   static_cast<std::int16_t>(y));
  xcb_flush(m_conn);
}

namespace {

// Viewable state of a window and of the window-manager frame around it:
// 1 viewable, 0 not viewable, -1 gone.
int Viewable(TX11Desktop& d, xcb_window_t w) {
  xcb_connection_t* c = d.Connection();
  const xcb_window_t top = d.TopLevelOf(w);
  auto ac = xcb_get_window_attributes(c, w);
  TReply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, ac, nullptr));
  if (!a) return -1;
  bool viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
  // A frame still on screen counts as viewable even when the client inside is already unmapped, so
  // a wait for hiding lasts until the frame has gone too.
  if (top && top != w) {
    TReply<xcb_get_window_attributes_reply_t> f(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, top), nullptr));
    if (f && f->map_state == XCB_MAP_STATE_VIEWABLE) viewable = true;
  }
  return viewable ? 1 : 0;
}

// Tests before looking at the clock, so done runs at least once even with a timeout of 0. The
// steady clock keeps the limit unaffected by changes of the system time.
template <class Done>
bool PollUntil(int timeoutMs, Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

bool TX11Desktop::WaitUntilUnmapped(const std::vector<TWindowId>& windows, int timeoutMs) {
  xcb_flush(m_conn);
  return PollUntil(timeoutMs, [&] {
    // Only 1 holds the wait up: a destroyed window (-1) counts as unmapped, and an empty list
    // succeeds at once.
    for (TWindowId w : windows)
      if (Viewable(*this, w) == 1) return false;
    return true;
  });
}

// True once the active window is none of those listed, false on timeout or when the second
// connection cannot be opened.
bool TX11Desktop::WaitUntilActiveNotIn(const std::vector<TWindowId>& windows, int timeoutMs) {
  const xcb_atom_t netActive = Atom("_NET_ACTIVE_WINDOW");
  // Atoms and window ids belong to the server, not to a connection, so this atom and m_root remain
  // valid on the second connection below.
  if (windows.empty() || netActive == XCB_ATOM_NONE) return true;
  // The root's property changes are watched on a connection of its own:
  // this desktop's connection may be Qt's, whose events are not ours to
  // read.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  // Event masks are kept per client, so this selection leaves those of the window manager and
  // other clients alone.
  xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
  // Each look is a round trip made after the selection: a change after it
  // arrives as an event, so the wait sleeps until the property changes.
  auto activeIsOurs = [&] {
    TReply<xcb_get_property_reply_t> p(
        xcb_get_property_reply(c, xcb_get_property(c, 0, m_root, netActive, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // Stays 0 when the property is missing or empty, which normally ends the wait as no listed
    // window is active.
    TWindowId active = 0;
    if (p && p->format == 32 && xcb_get_property_value_length(p.get()) >= 4)
      active = *static_cast<xcb_window_t*>(xcb_get_property_value(p.get()));
    return std::find(windows.begin(), windows.end(), active) != windows.end();
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool left = false;
  while (!(left = !activeIsOurs())) {
    bool changed = false;
    // Waiting for the property reply may already have read events off the socket into xcb's queue.
    // They must be drained before poll, which watches only the socket and would sleep through
    // them.
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      // The mask drops the top bit, which marks events sent by another client.
      if ((e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
          reinterpret_cast<xcb_property_notify_event_t*>(e)->atom == netActive)
        changed = true;
      std::free(e);
    }
    if (changed) continue;
    const auto left_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    // The remainder is cut to whole milliseconds, so 0.8 ms left counts as 0 and ends the wait.
    if (left_ms <= 0 || xcb_connection_has_error(c)) break;
    // The result of poll is not needed: after an event, a timeout or a signal the loop reads the
    // property again, so a change at the last moment still counts.
    pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
    ::poll(&pfd, 1, static_cast<int>(left_ms));
  }
  xcb_disconnect(c);
  return left;
}

// Stricter than its counterpart for hiding: a destroyed window never counts as mapped, so it keeps
// the wait going until the timeout.
bool TX11Desktop::WaitUntilMapped(const std::vector<TWindowId>& windows, int timeoutMs) {
  xcb_flush(m_conn);
  return PollUntil(timeoutMs, [&] {
    for (TWindowId w : windows) {
      xcb_get_window_attributes_cookie_t ac = xcb_get_window_attributes(m_conn, w);
      TReply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(m_conn, ac, nullptr));
      if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE) return false;
    }
    return true;
  });
}

}  // namespace snapvane
