// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/portal/portaldesktop.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/hotkeys.h"
#include "platform/portal/portalpicture.h"
#include "platform/portal/portalrequest.h"

namespace snapvane {

namespace {

// Serves screen captures from pictures the portal delivers later, and answers the remaining
// desktop questions from Qt's screens or with a fixed refusal. StartGrab creates a grab that sends
// its request at once; the answer is read into a bitmap, cropped to the wanted area and passed to
// the caller's callback. The grab and the desktop share m_lastPicture, which places each picture
// on the desktop and afterwards defines the desktop's size. The desktop object must therefore
// outlive the grabs it hands out.
constexpr const char* kScreenshotInterface = "org.freedesktop.portal.Screenshot";

// Copies the part r of picture (whose corner lies at origin) into target.
void Crop(const TBitmap& picture, int originX, int originY, const TDesktopRect& r, TBitmap& target) {
  // Moves r into picture coordinates and cuts it to the picture. With the origin at -1920 and a
  // picture 3840 wide, r from 0 to 1920 becomes columns 1920 to 3840.
  const int left = std::clamp(r.left - originX, 0, picture.Width());
  const int top = std::clamp(r.top - originY, 0, picture.Height());
  // The lower bound is left, not 0, so a rectangle wholly outside the picture gives width 0 and
  // never a negative one.
  const int right = std::clamp(r.right - originX, left, picture.Width());
  const int bottom = std::clamp(r.bottom - originY, top, picture.Height());
  if (left == 0 && top == 0 && right == picture.Width() && bottom == picture.Height()) {
    target = picture;
    return;
  }
  target = TBitmap(right - left, bottom - top, picture.PixelFormat());
  // Three bytes a pixel holds because ReadPortalPicture converts its result to 24 bits; another
  // format would need another value here.
  const int bpp = 3;
  for (int y = top; y < bottom; ++y)
    std::copy_n(picture.ScanLine(y) + left * bpp, (right - left) * bpp, target.ScanLine(y - top));
}

// One screenshot: asked without a dialog first; when the portal refuses
// that, once more with one. The answer reaches done on the event loop.
class TScreenshotGrab : public TGrabRequest {
 public:
  // The request goes out from the constructor, but the answer comes from the event loop, so done
  // does not run before the caller holds the object.
  TScreenshotGrab(QDBusConnection bus, TDesktopRect area, TDesktopRect* lastPicture, TGrabDone done)
      : m_bus(std::move(bus)), m_area(area), m_lastPicture(lastPicture), m_done(std::move(done)) {
    Ask(false);
  }
  ~TScreenshotGrab() override { Cancel(); }
  // Dropping m_done first means the caller hears nothing after a cancel. Calling it again is
  // harmless: both members are null by then, and deleting null does nothing.
  void Cancel() override {
    m_done = nullptr;
    if (m_request) m_request->Close();
    delete m_request;
    m_request = nullptr;
  }

 private:
  // Expects m_request to be null or already scheduled for deletion, since the pointer is
  // overwritten without a delete.
  void Ask(bool interactive) {
    m_request = new TPortalRequest(m_bus);
    QVariantMap options{{QStringLiteral("interactive"), interactive}, {QStringLiteral("modal"), true}};
    m_request->Start(QString::fromLatin1(kScreenshotInterface), QStringLiteral("Screenshot"),
                     {QString(), options},
                     [this, interactive](int response, const QVariantMap& results, const QString& error) {
                       // Deleted later: this runs inside the request.
                       m_request->deleteLater();
                       // Must be cleared before Answered: that may store a second request here, or
                       // run a callback that destroys this grab, and Cancel would then delete the
                       // request still executing.
                       m_request = nullptr;
                       Answered(interactive, response, results, error);
                     });
  }

  // Turns the portal's response into one result: 0 is a picture, 1 a cancel by the user, 2 a
  // refusal, and a negative number a call that failed before the portal answered.
  void Answered(bool interactive, int response, const QVariantMap& results, const QString& error) {
    TGrabResult result;
    if (response == 0) {
      TBitmap picture;
      std::string why;
      if (ReadPortalPicture(results.value(QStringLiteral("uri")).toString(), picture, why)) {
        // The picture is the whole desktop; its corner is the desktop's.
        *m_lastPicture = {m_lastPicture->left, m_lastPicture->top, m_lastPicture->left + picture.Width(),
                          m_lastPicture->top + picture.Height()};
        Crop(picture, m_lastPicture->left, m_lastPicture->top, m_area, result.image);
        result.status = TGrabResult::TStatus::Done;
        result.area = m_area;
      } else {
        result.error = why;
      }
    } else if (response == 1) {
      result.status = TGrabResult::TStatus::Cancelled;
    } else if (response == 2 && !interactive) {
      // The retry passes true, so a second response of 2 skips this branch and ends as an error.
      // One grab thus asks twice at most, and done waits for the last answer.
      Ask(true);
      return;
    } else if (response < 0) {
      result.error = "the desktop portal cannot take screenshots here: " + error.toStdString();
    } else {
      result.error = "the desktop's screenshot portal refused the capture";
    }
    // The callback is moved to a local because it may destroy this grab; no member is touched
    // after the call.
    if (TGrabDone done = std::move(m_done)) {
      m_done = nullptr;
      done(std::move(result));
    }
  }

  QDBusConnection m_bus;
  TDesktopRect m_area;
  TDesktopRect* m_lastPicture;
  TGrabDone m_done;
  TPortalRequest* m_request = nullptr;
};

// The window pick does not exist here: a latch that reports a cancel.
class TNoLatch : public TPointerLatch {
 public:
  void EnableMouseHook() override {}
  bool GetMouseDown() override { return false; }
  void SetMouseDown(bool) override {}
  void DisableMouseHook() override {}
  bool CancelRequested() override { return true; }
};

// Lets timers, D-Bus traffic and window system events through for ms milliseconds. User input is
// held back until a later loop, so a click cannot start something new in the middle of the wait.
void RunEventLoopFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

TPortalDesktop::TPortalDesktop(QDBusConnection bus) : m_bus(std::move(bus)) {}
TPortalDesktop::~TPortalDesktop() = default;

bool TPortalDesktop::Supports(TDesktopFeature f) const {
  switch (f) {
    case TDesktopFeature::Desktop:
    case TDesktopFeature::FrozenRegion:
      return true;
    case TDesktopFeature::ActiveWindow:
    case TDesktopFeature::WindowPick:
    case TDesktopFeature::PointerPosition:
    case TDesktopFeature::Cursor:
      return false;
    case TDesktopFeature::GlobalKeys:
      // Asks the portal over the bus and blocks for the reply on each call; version 0 means the
      // interface is not there.
      return PortalInterfaceVersion(m_bus, QStringLiteral("org.freedesktop.portal.GlobalShortcuts")) > 0;
  }
  return false;
}

std::string TPortalDesktop::Unsupported(TDesktopFeature f) const {
  if (Supports(f)) return {};
  switch (f) {
    case TDesktopFeature::ActiveWindow:
    case TDesktopFeature::WindowPick:
      return kNoOtherWindowsHint;
    case TDesktopFeature::PointerPosition:
      return kNoPointerHint;
    case TDesktopFeature::Cursor:
      return "The screenshot portal decides whether the mouse pointer is in the picture.";
    case TDesktopFeature::GlobalKeys:
      return kNoGlobalKeysHint;
    // Reached by no feature that Supports accepts without condition, as those have returned an
    // empty text above.
    default:
      return {};
  }
}

std::unique_ptr<TGrabRequest> TPortalDesktop::StartGrab(const TDesktopRect& r, TGrabDone done) {
  // Fixes the corner for the first picture, which carries no position of its own. With a leftmost
  // monitor at -1920 the picture is taken to start there, and later grabs keep that corner.
  if (m_lastPicture.Width() <= 0) m_lastPicture = DesktopRect();
  return std::make_unique<TScreenshotGrab>(m_bus, r, &m_lastPicture, std::move(done));
}

std::string TPortalDesktop::GrabTimeoutText(int seconds) const {
  return "the desktop's screenshot portal did not answer within " + std::to_string(seconds) + " s";
}

// The box around the monitors: {0, 0, 1920, 1080} and {1920, -200, 4480, 1240} give {0, -200,
// 4480, 1240}. The first monitor seeds it, so that the default rectangle does not take part in the
// union.
TDesktopRect TPortalDesktop::DesktopRect() {
  if (m_lastPicture.Width() > 0 && m_lastPicture.Height() > 0) return m_lastPicture;
  TDesktopRect all;
  bool first = true;
  for (const TMonitor& m : Monitors()) {
    if (first) {
      all = m.rect;
      first = false;
      continue;
    }
    all = {std::min(all.left, m.rect.left), std::min(all.top, m.rect.top), std::max(all.right, m.rect.right),
           std::max(all.bottom, m.rect.bottom)};
  }
  return all;
}

std::vector<TMonitor> TPortalDesktop::Monitors() {
  std::vector<TMonitor> list;
  QScreen* primary = QGuiApplication::primaryScreen();
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    const qreal ratio = s->devicePixelRatio();
    // Qt reports logical units, while captures count device pixels: a width of 1280 at ratio 1.5
    // becomes 1920.
    const int left = static_cast<int>(std::lround(g.x() * ratio)),
              top = static_cast<int>(std::lround(g.y() * ratio));
    list.push_back({s->name().toStdString(),
                    {left, top, left + static_cast<int>(std::lround(g.width() * ratio)),
                     top + static_cast<int>(std::lround(g.height() * ratio))},
                    s == primary});
  }
  // Callers get at least one entry. Its zero size leaves DesktopRect empty too, so the next call
  // measures the screens again.
  if (list.empty()) list.push_back({"screen", {0, 0, 0, 0}, true});
  return list;
}

bool TPortalDesktop::GrabRect(const TDesktopRect&, TBitmap& target) {
  // Emptied so that a caller's earlier picture is not mistaken for a new one.
  target = TBitmap();
  return false;
}

TWindowId TPortalDesktop::WindowAtPoint(int, int, TDesktopRect* rect) {
  if (rect) *rect = {};
  return 0;
}

void TPortalDesktop::CursorPos(int& x, int& y) {
  const QPoint p = QCursor::pos();
  QScreen* s = QGuiApplication::screenAt(p);
  // A point on no screen has no ratio to scale by and is passed on as it is.
  const qreal ratio = s ? s->devicePixelRatio() : 1.0;
  x = static_cast<int>(std::lround(p.x() * ratio));
  y = static_cast<int>(std::lround(p.y() * ratio));
}

bool TPortalDesktop::WaitUntilUnmapped(const std::vector<TWindowId>& windows, int timeoutMs) {
  // The timeout is an upper limit, not the usual wait: 1000 ms still waits 150, and 50 waits 50.
  // True says only that the wait is over, not that the windows are known to be gone.
  if (!windows.empty()) RunEventLoopFor(std::min(timeoutMs, 150));
  return true;
}

bool TPortalDesktop::WaitUntilMapped(const std::vector<TWindowId>& windows, int timeoutMs) {
  // Same bounded wait as for unmapping; with no windows to wait for it returns at once.
  if (!windows.empty()) RunEventLoopFor(std::min(timeoutMs, 150));
  return true;
}

std::unique_ptr<TPointerLatch> TPortalDesktop::CreatePointerLatch() { return std::make_unique<TNoLatch>(); }

}  // namespace snapvane
