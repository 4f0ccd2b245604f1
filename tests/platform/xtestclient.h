// SPDX-License-Identifier: GPL-3.0-or-later
// A small X11 client of the tests' own: windows of known colours at known
// places (the server paints their background itself, so no event loop is
// needed), extra Xvfb servers of other depths, and xdotool as "another
// program". Shared by the platform and capture tests.
#pragma once

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace snapvane::test {

inline void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Runs a command line through /bin/sh with DISPLAY set; returns its exit code.
inline int RunWithDisplay(const std::string& display, const std::string& command) {
  const std::string line = "DISPLAY=" + display + " " + command;
  return std::system(line.c_str());
}

inline bool HaveDisplay() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

// An Xvfb server of its own on a free display number, stopped with the
// object.
class TXvfb {
 public:
  TXvfb(int width, int height, int depth) {
    // The server picks a free display number itself and writes it to a pipe
    // (-displayfd): probing for free numbers races other servers that start
    // at the same time, and a lost race could connect us to a stranger's.
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    m_pid = fork();
    if (m_pid == 0) {
      close(fds[0]);
      const int devnull = ::open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (m_pid < 0) {
      close(fds[0]);
      return;
    }
    // The number arrives, followed by a newline, once the server accepts
    // clients; give up after 20 s.
    std::string number;
    for (int waited = 0; waited < 20000;) {
      pollfd p{fds[0], POLLIN, 0};
      const int r = poll(&p, 1, 100);
      waited += 100;
      if (r < 0) break;
      if (r == 0) continue;
      char c = 0;
      if (read(fds[0], &c, 1) != 1) break;  // the server ended without a number
      if (c == '\n') break;
      if (c >= '0' && c <= '9') number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      Stop();
      return;
    }
    m_name = ":" + number;
  }
  ~TXvfb() { Stop(); }
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;

  bool Running() const { return !m_name.empty(); }
  const std::string& Name() const { return m_name; }

 private:
  void Stop() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      int status = 0;
      waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
  }
  pid_t m_pid = -1;
  std::string m_name;
};

struct TAllocated {
  std::uint32_t pixel = 0;
  int r = 0, g = 0, b = 0;  // what the server actually gave, 8 bits each
};

class TXClient {
 public:
  explicit TXClient(const char* display = nullptr) {
    m_conn = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(m_conn)) return;
    m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
  }
  ~TXClient() {
    // The window manager's frames go away after ours, asynchronously; wait
    // for them so the next test starts on a clean screen.
    std::vector<xcb_window_t> frames;
    for (xcb_window_t w : m_windows)
      if (const xcb_window_t p = Parent(w); p && p != Root()) frames.push_back(p);
    for (xcb_window_t w : m_windows) xcb_destroy_window(m_conn, w);
    Sync();
    for (int waited = 0; waited < 1000 && !frames.empty(); waited += 10) {
      std::vector<xcb_window_t> left;
      for (xcb_window_t f : frames)
        if (Viewable(f)) left.push_back(f);
      frames.swap(left);
      if (!frames.empty()) SleepMs(10);
    }
    xcb_disconnect(m_conn);
  }
  TXClient(const TXClient&) = delete;
  TXClient& operator=(const TXClient&) = delete;

  bool Ok() const { return m_screen != nullptr; }
  xcb_connection_t* Conn() const { return m_conn; }
  xcb_window_t Root() const { return m_screen->root; }
  const xcb_screen_t* Screen() const { return m_screen; }

  void Sync() { std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr)); }

  TAllocated Alloc(int r, int g, int b) {
    TAllocated a;
    xcb_alloc_color_reply_t* rep = xcb_alloc_color_reply(
        m_conn,
        xcb_alloc_color(m_conn, m_screen->default_colormap, static_cast<std::uint16_t>(r * 257),
                        static_cast<std::uint16_t>(g * 257), static_cast<std::uint16_t>(b * 257)),
        nullptr);
    if (!rep) return a;
    a.pixel = rep->pixel;
    a.r = rep->red >> 8;
    a.g = rep->green >> 8;
    a.b = rep->blue >> 8;
    std::free(rep);
    return a;
  }

  // A window painted in one colour by the server. overrideRedirect keeps the
  // window manager away (exact place, no frame). events: event mask.
  xcb_window_t Window(int x, int y, int w, int h, std::uint32_t pixel, bool overrideRedirect,
                      xcb_window_t parent = 0, std::uint32_t events = 0,
                      const char* title = "snapvane test client") {
    const xcb_window_t win = xcb_generate_id(m_conn);
    const std::uint32_t values[] = {pixel, overrideRedirect ? 1u : 0u, events};
    xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, win, parent ? parent : Root(),
                      static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(std::strlen(title)), title);
    if (!overrideRedirect && !parent) {
      // Ask the window manager for the exact position.
      std::uint32_t hints[18] = {};
      hints[0] = 1 | 4 | 8;  // USPosition, PPosition, PSize
      hints[1] = static_cast<std::uint32_t>(x);
      hints[2] = static_cast<std::uint32_t>(y);
      hints[3] = static_cast<std::uint32_t>(w);
      hints[4] = static_cast<std::uint32_t>(h);
      xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_NORMAL_HINTS,
                          XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    }
    xcb_map_window(m_conn, win);
    if (!parent) m_windows.push_back(win);
    Sync();
    return win;
  }

  void Destroy(xcb_window_t w) {
    xcb_destroy_window(m_conn, w);
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it)
      if (*it == w) {
        m_windows.erase(it);
        break;
      }
    Sync();
  }

  bool Viewable(xcb_window_t w) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, w), nullptr);
    const bool v = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return v;
  }

  xcb_window_t Parent(xcb_window_t w) {
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, w), nullptr);
    const xcb_window_t p = t ? t->parent : 0;
    std::free(t);
    return p;
  }

  // Waits until w is viewable and, for a managed window, framed by the
  // window manager (its parent is no longer the root).
  bool WaitReady(xcb_window_t w, bool managed, int timeoutMs = 3000) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
      if (Viewable(w) && (!managed || Parent(w) != Root())) {
        SleepMs(managed ? 300 : 50);  // the frame's decoration paints itself
        return true;
      }
      SleepMs(10);
    }
    return false;
  }

  // Screen position of the window's inside corner.
  void Origin(xcb_window_t w, int& x, int& y) {
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(m_conn, xcb_translate_coordinates(m_conn, w, Root(), 0, 0), nullptr);
    x = t ? t->dst_x : 0;
    y = t ? t->dst_y : 0;
    std::free(t);
  }

  // The pending events of the given type (drained).
  int CountEvents(int type) {
    int n = 0;
    while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) {
      if ((e->response_type & 0x7F) == type) ++n;
      std::free(e);
    }
    return n;
  }

 private:
  xcb_connection_t* m_conn = nullptr;
  const xcb_screen_t* m_screen = nullptr;
  std::vector<xcb_window_t> m_windows;
};

}  // namespace snapvane::test
