// SPDX-License-Identifier: GPL-3.0-or-later
// The X11 backend on xcb. Uses only xcb (no Qt), so the command-line front
// end links it alone; the GUI hands it Qt's own connection instead.
#pragma once

#include <xcb/xcb.h>

#include <string>

#include "platform/desktop.h"

namespace snapvane {

class TX11Desktop : public TDesktop {
 public:
  // Opens a connection of its own to the display (null: $DISPLAY). Returns
  // null when the display cannot be opened.
  static std::unique_ptr<TX11Desktop> Open(const char* displayName = nullptr);
  // Works on a connection someone else owns and keeps open (Qt's).
  TX11Desktop(xcb_connection_t* connection, int screenNumber);
  ~TX11Desktop() override;
  TX11Desktop(const TX11Desktop&) = delete;
  TX11Desktop& operator=(const TX11Desktop&) = delete;

  xcb_connection_t* Connection() const { return m_conn; }
  xcb_window_t Root() const { return m_root; }
  int RootDepth() const { return m_screen->root_depth; }
  // MIT-SHM is used when the server offers it and this is on (default on;
  // SNAPVANE_NO_SHM=1 turns it off).
  void SetUseShm(bool on) { m_useShm = on; }
  bool ShmAvailable();

  std::string Name() const override { return "x11"; }
  TDesktopRect DesktopRect() override;
  bool GrabRect(const TDesktopRect& r, TBitmap& target) override;
  bool GrabRectBands(const TDesktopRect& r, const TBandSink& sink) override;
  TDesktopRect ActiveWindowRect() override;
  TWindowId WindowAtPoint(int x, int y, TDesktopRect* rect) override;
  bool WindowRectOf(TWindowId window, TDesktopRect& rect) override;
  bool PlaceWindow(TWindowId window, const TDesktopRect& r) override;
  // The RandR 1.5 monitor list; one monitor of the whole root when the
  // server has no RandR 1.5 or lists none.
  std::vector<TMonitor> Monitors() override;
  void SetIgnoredWindow(TWindowId window) override { m_ignored = window; }
  void CursorPos(int& x, int& y) override;
  void SetCursorPos(int x, int y) override;
  bool CursorImage(TCursorImage& cursor) override;
  bool WaitUntilUnmapped(const std::vector<TWindowId>& windows, int timeoutMs) override;
  bool WaitUntilActiveNotIn(const std::vector<TWindowId>& windows, int timeoutMs) override;
  bool WaitUntilMapped(const std::vector<TWindowId>& windows, int timeoutMs) override;
  std::unique_ptr<TPointerLatch> CreatePointerLatch() override;

  // Helpers shared by the backend's files.
  xcb_atom_t Atom(const char* name);
  // Screen rectangle of a window, border included; empty when it is gone.
  bool WindowRect(xcb_window_t window, TDesktopRect& rect);
  // The ancestor of window whose parent is the root (the window itself for
  // a top-level); 0 when the window is gone.
  xcb_window_t TopLevelOf(xcb_window_t window);

 private:
  TX11Desktop(xcb_connection_t* connection, int screenNumber, bool owned);
  bool GrabShm(const TDesktopRect& r, TBitmap& target);
  // Asks for r in bands of bandRows rows through the shared segment; calls
  // meanwhile once the first bands are on their way, then band(y, rows,
  // data) for each band in order until it returns false. False when the
  // segment cannot be made, the server refused or band returned false.
  bool ShmBands(const TDesktopRect& r, std::size_t stride, int bandRows,
                const std::function<void()>& meanwhile,
                const std::function<bool(int y, int rows, const std::uint8_t* data)>& band);
  bool GrabPlain(const TDesktopRect& r, TBitmap& target);
  void ReleaseShm();
  xcb_window_t ClientOf(xcb_window_t topLevel, int depth);
  xcb_window_t ChildAt(xcb_window_t parent, int x, int y);

  xcb_connection_t* m_conn = nullptr;
  bool m_owned = false;
  xcb_screen_t* m_screen = nullptr;
  xcb_window_t m_root = 0;
  TWindowId m_ignored = 0;
  bool m_useShm = true;
  int m_shmState = 0;  // 0 unknown, 1 present, -1 absent or failed
  std::uint32_t m_shmSeg = 0;
  int m_shmId = -1;
  std::uint8_t* m_shmAddr = nullptr;
  std::size_t m_shmSize = 0;
  bool m_xfixesReady = false;
};

// Blue, green, red of width little-endian 32-bit pixels (blue, green,
// red, unused) into out (3 x width bytes, nothing written beyond). The
// first picks the fastest form the processor runs; the plain one is the
// form for every processor.
void Pack32To24(const std::uint8_t* in, std::uint8_t* out, int width);
void Pack32To24Plain(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, int width);

// Converts a ZPixmap image of the root's depth and visual (data with the
// given row stride) into target in the display's own depth: see
// TDesktop::GrabRect. The colormap is read only for palette visuals.
void ConvertZPixmap(xcb_connection_t* conn, const xcb_screen_t* screen, int width, int height,
                    const std::uint8_t* data, std::size_t dataSize, TBitmap& target);

}  // namespace snapvane
