// SPDX-License-Identifier: GPL-3.0-or-later
// The capture component: grabs the desktop, the active window, a rectangle
// the user drags (TCaptureRectForm) or a window the user picks
// (TCaptureObjectForm) into an image buffer. Around each grab it hides and
// restores the application's windows, waits Delay ms, draws the cursor,
// copies the picture to the clipboard and fires OnCapture.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "capture/grabwait.h"
#include "imaging/bitmap.h"
#include "imaging/imageproc.h"
#include "platform/desktop.h"

namespace snapvane {

class TScreenCapture {
 public:
  // Works on the application's desktop (CreateAppDesktop) unless one is set.
  TScreenCapture();
  ~TScreenCapture();
  TScreenCapture(const TScreenCapture&) = delete;
  TScreenCapture& operator=(const TScreenCapture&) = delete;

  // After a capture, copy it to the clipboard.
  bool Auto = true;
  // Wait before grabbing, milliseconds.
  int Delay = 500;
  // Hide the application while capturing.
  bool Minimize = true;
  // Draw the mouse cursor into desktop, window and object captures.
  bool DrawCursor = true;
  // How long a grab may take to come back (a portal may ask the user
  // first), milliseconds; 0 waits without a limit. Past it the capture
  // fails with the desktop's timeout text.
  int GrabTimeoutMs = 30000;
  // Fired with the component after each successful capture, after the
  // clipboard copy and before the application is restored.
  std::function<void(TScreenCapture* sender)> OnCapture;

  // Always "TScreenCapture v1.0"; setting it does nothing.
  std::string Version() const { return "TScreenCapture v1.0"; }
  void SetVersion(const std::string&) {}

  // The pixels of the latest capture; the component owns them.
  const TBitmap& LastCapture() const { return m_lastCapture; }

  // Each capture returns a new buffer the caller owns: an exact copy of
  // LastCapture, in the display's own depth (region: whatever the region
  // window produced). Region and object return null when not confirmed.
  // A failure of the display throws std::runtime_error; the application is
  // restored first. A capture the desktop cannot make (Supports) throws
  // with the desktop's reason. A grab the desktop answers later is waited
  // for on the event loop; CancelGrab() ends that wait as a cancel.
  std::unique_ptr<TBitmap> CaptureDesktop();
  std::unique_ptr<TBitmap> CaptureActiveWindow();
  // The monitor under the mouse pointer, exactly its pixels.
  std::unique_ptr<TBitmap> CaptureScreen();
  std::unique_ptr<TBitmap> CaptureRegion();
  std::unique_ptr<TBitmap> CaptureObject();
  // Ends a grab being waited for: the capture returns null.
  void CancelGrab();
  // Whether the desktop can make the capture of a command, and why not.
  enum class TKind { Desktop, Window, Screen, Region, Object };
  bool CanCapture(TKind kind);
  std::string WhyNot(TKind kind);
  // Puts LastCapture on the clipboard (as a 24-bit bitmap block).
  void CopyToClipboard();

  // Where clipboard copies go (the shell's port); none: no copy.
  void SetClipboard(TClipboardPort* port) { m_clipboard = port; }
  // The desktop to work on (not owned); null goes back to the default.
  void SetDesktop(TDesktop* desktop) { m_desktop = desktop; }
  TDesktop* Desktop();

  // For tests: what the region and object windows are to do once they are
  // up (e.g. drive them); called with the window (a QWidget*) each time.
  std::function<void(void* window)> OnWindowShown;

 private:
  std::unique_ptr<TBitmap> Capture(TKind kind);
  bool Grab(TKind kind, int& originX, int& originY);
  void DrawCursorInto(int originX, int originY);
  // The grab of r, waited for; false when cancelled.
  bool AwaitGrab(const TDesktopRect& r, TBitmap& target, bool* cursorIn = nullptr);
  void Sleep(int ms);

  TBitmap m_lastCapture;
  TClipboardPort* m_clipboard = nullptr;
  TDesktop* m_desktop = nullptr;
  std::unique_ptr<TDesktop> m_ownDesktop;
  TGrabWait* m_wait = nullptr;  // the grab being waited for
  bool m_cursorIn = false;      // the latest grab came with the cursor drawn in
};

}  // namespace snapvane
