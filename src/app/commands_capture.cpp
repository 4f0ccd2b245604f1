// SPDX-License-Identifier: GPL-3.0-or-later
// The capture commands and the Capture menu: the captures, each of
// which opens a new page and fills it with what ScreenCapture1 grabs, and
// the capture options (Copy To Clipboard, Enable Hot Keys, Include Mouse,
// Minimize) with their tray menu lines.
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>

#include "app/appsettings.h"
#include "app/commandfamilies.h"
#include "app/imageview.h"
#include "app/statustext.h"
#include "capture/screencapture.h"
#include "platform/eventsound.h"

namespace snapvane {

namespace {

const char* const kCaptureCommands[] = {"CaptureDesktop1", "CaptureActive1", "CaptureArea1",
                                        "CaptureObject1"};

// Which capture operation a capture command runs.
enum class TCaptureKind { Desktop, ActiveWindow, Screen, Region, Object };

class TCaptureCommands : public TCommandFamily {
 public:
  explicit TCaptureCommands(TCommandContext& context) : m_ctx(context) {
    // While "Play sound when capturing" is on, each capture plays the
    // desktop theme's screen-capture sound after the grab and before the
    // windows come back; the sound is queued to a worker, so the capture
    // never waits for it.
    m_ctx.ScreenCapture1().OnCapture = [this](TScreenCapture*) {
      if (AppSettings.playsoundwhencapturing) m_ctx.CaptureSound().Play("screen-capture", "Screen captured");
    };
  }

  void Declare(TCommandTable& t) override {
    using namespace place;
    // A capture the desktop cannot make stays disabled, its hint saying
    // why (a Wayland session shows programs no other window).
    TScreenCapture& sc = m_ctx.ScreenCapture1();
    using K = TScreenCapture::TKind;
    m_whyWindow = sc.WhyNot(K::Window);
    m_whyScreen = sc.WhyNot(K::Screen);
    m_whyObject = sc.WhyNot(K::Object);
    auto hint = [](const std::string& why, const char* normal) { return why.empty() ? normal : why.c_str(); };
    auto enabledIf = [](const std::string& why) { return why.empty() ? rule::Always : rule::Never; };
    t.AddMenu({.Name = "Capture1", .Caption = "&Capture", .Place = {kMenuBar, 30}, .Enabled = rule::Always});
    t.Add({.Name = "CaptureDesktop1",
           .Caption = "Desktop",
           .Hint = "Capture Desktop|Capture Image of the Desktop",
           .Shortcut = "F5",
           .Icon = "desktop",
           .Places = {{"Capture1", 10},
                      {.In = kTrayMenu,
                       .At = 20,
                       .SeparatorBefore = true,
                       .Item = "pop_desktop",
                       .Caption = "Desktop"},
                      {.In = kButtons,
                       .At = 30,
                       .SeparatorBefore = true,
                       .Item = "btn_desktop",
                       .Hint = "Capture full screen"}},
           .Enabled = rule::Always,
           .Run = [this] { Capture(TCaptureKind::Desktop); }});
    t.Add({.Name = "CaptureActive1",
           .Caption = "Active &Window",
           .Hint = hint(m_whyWindow, "Capture Active Window|Capture Image of Active Window"),
           .Shortcut = "F6",
           .Icon = "window",
           .Places = {{"Capture1", 20},
                      {.In = kTrayMenu, .At = 30, .Item = "pop_activewindow", .Caption = "Active Window"},
                      {.In = kButtons,
                       .At = 40,
                       .Item = "btn_window",
                       .Hint = hint(m_whyWindow, "Capture active window")}},
           .Enabled = enabledIf(m_whyWindow),
           .Run = [this] { Capture(TCaptureKind::ActiveWindow); }});
    t.Add(
        {.Name = "CaptureScreen1",
         .Caption = "&Screen",
         .Hint = hint(m_whyScreen, "Capture Screen|Capture Image of the Monitor under the Mouse"),
         .Icon = "desktop",
         .Places = {{"Capture1", 25}, {.In = kTrayMenu, .At = 35, .Item = "pop_screen", .Caption = "Screen"}},
         .Enabled = enabledIf(m_whyScreen),
         .Run = [this] { Capture(TCaptureKind::Screen); }});
    t.Add({.Name = "CaptureArea1",
           .Caption = "&Area",
           .Hint = "Capture Selection|Capture Image of Selected Area",
           .Shortcut = "F7",
           .Icon = "area",
           .Places = {{"Capture1", 30},
                      {.In = kTrayMenu, .At = 40, .Item = "pop_area", .Caption = "Area"},
                      {.In = kButtons, .At = 50, .Item = "btn_area", .Hint = "Capture region"}},
           .Enabled = rule::Always,
           .Run = [this] { Capture(TCaptureKind::Region); }});
    t.Add({.Name = "CaptureObject1",
           .Caption = "Window &Object",
           .Hint = hint(m_whyObject, "Capture Object|Capture Selected Object"),
           .Shortcut = "F8",
           .Icon = "object",
           .Places = {{"Capture1", 40},
                      {.In = kTrayMenu, .At = 50, .Item = "pop_windowobject", .Caption = "Window Object"},
                      {.In = kButtons,
                       .At = 60,
                       .Item = "btn_object",
                       .Hint = hint(m_whyObject, "Capture window object")}},
           .Enabled = enabledIf(m_whyObject),
           .Run = [this] { Capture(TCaptureKind::Object); }});
    t.Add({.Name = "Automatic1",
           .Caption = "Copy To Clipboard",
           .Hint = "Automatic|Automatically send Image to Clipboard on Capture",
           .Check = TCheck::Off,
           .Places = {{"Capture1", 50, true}},
           .Enabled = rule::Always,
           .Run = [this] {
             m_ctx.ScreenCapture1().Auto = m_ctx.Action("Automatic1")->isChecked();
             m_ctx.WriteMainSettings();
           }});
    t.Add({.Name = "EnableHot1",
           .Caption = "Enable Hot Keys",
           .Check = TCheck::On,
           .Places = {{"Capture1", 60},
                      {.In = kTrayMenu,
                       .At = 60,
                       .SeparatorBefore = true,
                       .Item = "pop_enablehotkeys",
                       .Caption = "Enable Hot Keys"}},
           .Enabled = [](const TCommandState& s) { return s.HotKeys; },
           .Run = [this] { EnableHotKeys(); }});
    t.Add({.Name = "IncludeMouse1",
           .Caption = "Include Mouse",
           .Check = TCheck::Off,
           .Places = {{"Capture1", 70},
                      {.In = kTrayMenu, .At = 70, .Item = "pop_includemouse", .Caption = "Include Mouse"}},
           .Enabled = rule::Always,
           .Run = [this] {
             m_ctx.WriteMainSettings();
             m_ctx.ScreenCapture1().DrawCursor = AppSettings.includemouseimage;
           }});
    t.Add({.Name = "Minimize1",
           .Caption = "Minimize",
           .Hint = "Minimize Main Window|Minimize Main Window Before Capture",
           .Check = TCheck::On,
           .Places = {{"Capture1", 80}},
           .Enabled = rule::Always,
           .Run = [this] {
             m_ctx.ScreenCapture1().Minimize = m_ctx.Action("Minimize1")->isChecked();
             m_ctx.WriteMainSettings();
           }});
    // The same handlers as the two menu items, not linked to any control.
    t.Add({.Name = "OptionsAutomatic1", .Caption = "Automatic", .Enabled = rule::Always, .Run = [this] {
             m_ctx.Action("Automatic1")->trigger();
           }});
    t.Add({.Name = "OptionsMinimize1", .Caption = " Minimize", .Enabled = rule::Always, .Run = [this] {
             m_ctx.Action("Minimize1")->trigger();
           }});
  }

 private:
  // The capture command: a new page filled by ScreenCapture1.
  void Capture(TCaptureKind kind);
  void EnableHotKeys();

  TCommandContext& m_ctx;
  // Why a capture is not available here (empty: it is); the hints point
  // into these.
  std::string m_whyWindow, m_whyScreen, m_whyObject;
};

void TCaptureCommands::EnableHotKeys() {
  const bool on = m_ctx.Action("EnableHot1")->isChecked();
  SetCaptureShortcuts(m_ctx, on);
  if (on)
    m_ctx.Tray().RegisterHotKeys();
  else
    m_ctx.Tray().UnregisterHotKeys();
  m_ctx.WriteMainSettings();
}

void TCaptureCommands::Capture(TCaptureKind kind) {
  // Guarded: the region and object windows run an event loop of their own.
  QPointer<TPage> page = m_ctx.CreatePage();
  // The new empty tab is on screen before the capture starts: when the
  // window stays up (Minimize off) it is part of the picture.
  QWidget* window = m_ctx.Window();
  if (window->isVisible()) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window->repaint();
  }

  TSession& session = m_ctx.Session();
  if (kind == TCaptureKind::Region) {
    session.CurrentFileName = QStringLiteral("Image %1.bmp").arg(m_ctx.PageIndex(page));
    // The name is lower-cased; the folder keeps its case, which on this
    // system names a different folder otherwise.
    session.CurrentFilePath = RegionCaptureFolder(session) + session.CurrentFileName.toLower();
  }

  // A failure of the display reaches the error box; the page stays hidden
  // and unmodified.
  TScreenCapture& capture = m_ctx.ScreenCapture1();
  std::unique_ptr<TBitmap> image;
  int icon = 0;
  switch (kind) {
    case TCaptureKind::Desktop:
      image = capture.CaptureDesktop();
      icon = 0;
      break;
    case TCaptureKind::ActiveWindow:
      image = capture.CaptureActiveWindow();
      icon = 1;
      break;
    case TCaptureKind::Screen:
      image = capture.CaptureScreen();
      icon = 0;
      break;
    case TCaptureKind::Region:
      image = capture.CaptureRegion();
      icon = 2;
      break;
    case TCaptureKind::Object:
      image = capture.CaptureObject();
      icon = 3;
      break;
  }

  if (!page) return;
  TImageView* view = page->View;
  if (image) {
    view->AssignImage(*image);
    // An empty capture (a click without a drag in the region window) gives
    // a page with an empty picture, not the single pixel a copy of nothing
    // would leave.
    if (image->Empty()) {
      view->Bitmap().SetSize(0, 0);
      view->Update();
    }
  } else {
    // A pick that was not confirmed leaves the page with its picture in
    // the background colour.
    view->Bitmap().Fill(view->Background());
    view->Update();
  }
  view->Tag = 1;
  m_ctx.SetPanelText(1, QString::fromStdString(SizeText(view->Bitmap())));
  m_ctx.SetPageIcon(page, icon);
  view->show();
}

}  // namespace

std::unique_ptr<TCommandFamily> MakeCaptureCommands(TCommandContext& context) {
  return std::make_unique<TCaptureCommands>(context);
}

void SetCaptureShortcuts(TCommandContext& context, bool on) {
  // The tray menu's lines mirror these actions, shortcuts included.
  int key = Qt::Key_F5;
  for (const char* name : kCaptureCommands)
    context.Action(name)->setShortcut(on ? QKeySequence(key++) : QKeySequence());
}

QString RegionCaptureFolder(const TSession& session) {
  if (!session.LastOpenedFile.isEmpty()) return QFileInfo(session.LastOpenedFile).path() + "/";
  return session.ExeFolder;
}

}  // namespace snapvane
