// SPDX-License-Identifier: GPL-3.0-or-later
// What the capture engine needs of the desktop, independent of the window
// system: pixels of the screen, the windows on it, the pointer and its
// cursor, and a pointer-press latch for picking a window.
//
// Backends: x11/ (xcb), portal/ (the desktop portal of a Wayland session,
// on the Qt side) and the null backend (a synthetic screen for tests).
// Each says what it can do (Supports); a grab may complete later
// (StartGrab), as a portal request does. CreateDesktop() picks a backend
// without Qt; SNAPVANE_PLATFORM=null forces the null backend.
// Nothing here includes Qt, so the command-line front end can use it too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/bitmap.h"

namespace snapvane {

// A rectangle of screen pixels, right and bottom exclusive.
struct TDesktopRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  friend bool operator==(const TDesktopRect&, const TDesktopRect&) = default;
};

// One monitor of the desktop: its name (the output's, "DP-1", or the one
// given by whoever made it) and its area on the root window.
struct TMonitor {
  std::string name;
  TDesktopRect rect;
  bool primary = false;
};

// The monitor holding the point; else the one nearest to it; null for an
// empty list.
const TMonitor* MonitorAt(const std::vector<TMonitor>& monitors, int x, int y);
// A monitor by its number in the list (0-based) or by its name; null when
// there is none.
const TMonitor* FindMonitor(const std::vector<TMonitor>& monitors, const std::string& numberOrName);

// Native window identifier (an X11 window id); 0 is no window.
using TWindowId = std::uint32_t;

// The cursor the user sees: premultiplied ARGB pixels (alpha in the top
// byte), row by row, its hot spot and the pointer position it was read at.
struct TCursorImage {
  int width = 0;
  int height = 0;
  int xhot = 0;
  int yhot = 0;
  int x = 0;  // pointer position on the screen
  int y = 0;
  std::vector<std::uint32_t> pixels;
};

// Composites a cursor image into a capture whose top-left corner lies at
// (originX, originY) on the screen: the cursor's corner goes to
// (x - xhot - originX, y - yhot - originY); what falls outside is clipped.
// Works for the 32-, 24-, 16-, 15-, 8-, 4- and 1-bit formats (the palette
// formats take the nearest palette colour).
void DrawCursorImage(const TCursorImage& cursor, int originX, int originY, TBitmap& target);

// Latch of a mouse press anywhere on the screen while a window is picked.
// While enabled the press does not reach the window under the mouse.
class TPointerLatch {
 public:
  virtual ~TPointerLatch() = default;
  // Starts noting presses, cleared; the pointer shows the pick cursor.
  virtual void EnableMouseHook() = 0;
  // True once a button has been pressed since the latch was last cleared.
  virtual bool GetMouseDown() = 0;
  virtual void SetMouseDown(bool down) = 0;
  // Stops noting presses and gives the pointer (and keyboard) back.
  virtual void DisableMouseHook() = 0;
  // True once Escape has been pressed while enabled (the keyboard is held
  // too, since the pick has no visible window to take the key).
  virtual bool CancelRequested() { return false; }
};

// What the capture engine may ask of a backend.
enum class TDesktopFeature {
  Desktop,          // the pixels of the whole desktop
  ActiveWindow,     // the foreground window and its frame
  FrozenRegion,     // a region chosen over a frozen picture of the desktop
  WindowPick,       // the window or control under a point, the press latch
  PointerPosition,  // where the mouse pointer is (the monitor under it)
  Cursor,           // the cursor image drawn into a capture
  GlobalKeys,       // keys that reach us whichever program has the focus
};

// How a grab ended.
struct TGrabResult {
  enum class TStatus { Done, Cancelled, Failed };
  TStatus status = TStatus::Failed;
  TBitmap image;          // Done: the pixels, in the display's own depth
  TDesktopRect area;      // Done: where image lies on the desktop
  bool cursorIn = false;  // Done: the desktop drew the cursor into image
  std::string error;      // Failed: why, for the user
};

// A grab under way. Cancel (or destroying the request) means its
// completion is never reported; a grab already reported is left alone.
class TGrabRequest {
 public:
  virtual ~TGrabRequest() = default;
  virtual void Cancel() = 0;
};

using TGrabDone = std::function<void(TGrabResult&& result)>;

class TDesktop {
 public:
  virtual ~TDesktop() = default;

  // Whether the backend can do f. X11 and the null backend can do all.
  virtual bool Supports(TDesktopFeature f) const {
    (void)f;
    return true;
  }
  // Why f is not available, for the user (a menu hint, an error); empty
  // when it is.
  virtual std::string Unsupported(TDesktopFeature f) const {
    (void)f;
    return {};
  }

  // Starts grabbing the screen rectangle r. done gets the result exactly
  // once unless the request is cancelled first: a synchronous backend
  // calls it before StartGrab returns (the default, through GrabRect), an
  // asynchronous one later from the application's event loop. The
  // returned request may be dropped once done has been called.
  virtual std::unique_ptr<TGrabRequest> StartGrab(const TDesktopRect& r, TGrabDone done);
  // True when GrabRect gives the pixels at once, so StartGrab completes
  // before it returns; false for a backend that is asked and answers later
  // (GrabRect then fails).
  virtual bool GrabsAtOnce() const { return true; }
  // The error text of a grab that did not complete within seconds.
  virtual std::string GrabTimeoutText(int seconds) const;

  // Name of the backend ("x11", "null").
  virtual std::string Name() const = 0;

  // The whole desktop (the root window) and the primary screen.
  virtual TDesktopRect DesktopRect() = 0;
  virtual TDesktopRect PrimaryScreenRect() { return DesktopRect(); }
  // The monitors, in the order the display lists them (numbered from 0 in
  // that order). The default is one monitor covering the whole desktop.
  virtual std::vector<TMonitor> Monitors();

  // Copies the screen rectangle r into target in the display's own depth:
  // pf24bit for 24/32-bit roots (their pixels are blue, green, red plus an
  // unused byte), pf16bit / pf15bit for 16/15-bit ones, pf8bit with the
  // colormap as palette on an 8-bit palette display; other layouts come
  // back as pf24bit. Parts of r outside the desktop are
  // black. An empty r gives an empty target. Returns false when the
  // display refused (target then empty).
  virtual bool GrabRect(const TDesktopRect& r, TBitmap& target) = 0;
  // The same pixels, converted to pf24bit, handed over in bands as they
  // arrive, for a caller that passes them on without keeping the whole
  // picture (a capture written straight into a file): sink(y0, rows, band)
  // gets rows y0 .. y0 + rows - 1 of the grab as band's first rows (band
  // may hold more; the bands come top to bottom, each row once). False
  // when the display refused or the sink returned false (the remaining
  // bands are then dropped). The default grabs the whole rectangle first.
  using TBandSink = std::function<bool(int y0, int rows, const TBitmap& band)>;
  virtual bool GrabRectBands(const TDesktopRect& r, const TBandSink& sink);

  // The foreground window including its frame and title bar, in screen
  // coordinates; the whole desktop when no window is active.
  virtual TDesktopRect ActiveWindowRect() = 0;

  // The deepest visible window at a screen point as the user sees it: a
  // control inside an application window, or the whole frame when the point
  // lies on the window manager's decoration. Its rectangle in screen
  // coordinates. The window set by SetIgnoredWindow is looked through.
  virtual TWindowId WindowAtPoint(int x, int y, TDesktopRect* rect) = 0;
  // The screen rectangle of a window given by its id, border included.
  // False when there is no such window.
  virtual bool WindowRectOf(TWindowId window, TDesktopRect& rect) {
    (void)window;
    (void)rect;
    return false;
  }
  virtual void SetIgnoredWindow(TWindowId window) = 0;

  // Moves and sizes a window of ours to r in device pixels, whatever
  // coordinates the toolkit works in (for a window that places itself past
  // the window manager). False when the backend cannot.
  virtual bool PlaceWindow(TWindowId window, const TDesktopRect& r) {
    (void)window;
    (void)r;
    return false;
  }

  // Pointer position on the screen; moving it produces ordinary motion.
  virtual void CursorPos(int& x, int& y) = 0;
  virtual void SetCursorPos(int x, int y) = 0;

  // The cursor the user sees now. False when the display cannot say.
  virtual bool CursorImage(TCursorImage& cursor) = 0;

  // Waits up to timeoutMs until none of the windows (or the window-manager
  // frames around them) is viewable any more. True when they are all gone.
  virtual bool WaitUntilUnmapped(const std::vector<TWindowId>& windows, int timeoutMs) = 0;
  // Waits (at most timeoutMs) until the window manager no longer names one
  // of windows as the active window; true when it got there. A desktop
  // without a window manager's active window returns at once.
  virtual bool WaitUntilActiveNotIn(const std::vector<TWindowId>& windows, int timeoutMs) {
    (void)windows;
    (void)timeoutMs;
    return true;
  }
  // Waits up to timeoutMs until every window is viewable.
  virtual bool WaitUntilMapped(const std::vector<TWindowId>& windows, int timeoutMs) = 0;

  // The press latch used by the window pick (owned by the caller).
  virtual std::unique_ptr<TPointerLatch> CreatePointerLatch() = 0;
};

// The backend chosen by SNAPVANE_PLATFORM ("null"); otherwise the X11
// backend on a connection of its own, or null when no display can be
// opened.
std::unique_ptr<TDesktop> CreateDesktop();

}  // namespace snapvane
