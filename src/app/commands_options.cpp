// SPDX-License-Identifier: GPL-3.0-or-later
// The Options menu: Background Color, the tool-bar and status-bar switches
// and Settings with its dialog.
#include <QAction>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "app/appsettings.h"
#include "app/commandfamilies.h"
#include "app/frmsetting.h"
#include "app/imageview.h"
#include "capture/screencapture.h"

namespace snapvane {

namespace {

class TOptionsCommands : public TCommandFamily {
 public:
  explicit TOptionsCommands(TCommandContext& context) : m_ctx(context) {
    // The settings dialog lives for the whole run. It is made once the
    // window has been drawn, so it costs the start nothing; Settings asking
    // earlier makes it at once.
    QTimer::singleShot(300, m_ctx.Window(), [this] { Dialog(); });
  }

  void Declare(TCommandTable& t) override {
    using namespace place;
    t.AddMenu({.Name = "Options1", .Caption = "&Options", .Place = {kMenuBar, 80}, .Enabled = rule::Always});
    t.Add({.Name = "OptionsBackground1",
           .Caption = "Background Color",
           .Icon = "background",
           .Places = {{"Options1", 20}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { Background(); }});
    t.Add({.Name = "Toolbar1",
           .Caption = "Toolbar",
           .Check = TCheck::On,
           .Places = {{"Options1", 30, true}},
           .Enabled = rule::Always,
           .Run = [this] {
             // The action has already flipped its check: it is the new visibility.
             Bar<QToolBar>("ToolBar2")->setVisible(m_ctx.Action("Toolbar1")->isChecked());
             m_ctx.WriteMainSettings();
           }});
    t.Add({.Name = "Statusbar2",
           .Caption = "Statusbar",
           .Check = TCheck::On,
           .Places = {{"Options1", 40}},
           .Enabled = rule::Always,
           .Run = [this] {
             Bar<QStatusBar>("StatusBar1")->setVisible(m_ctx.Action("Statusbar2")->isChecked());
             m_ctx.WriteMainSettings();
           }});
    t.Add(
        {.Name = "Settings1",
         .Caption = "Settings...",
         .Icon = "settings",
         .Places =
             {{"Options1", 50, true},
              {.In = kButtons, .At = 80, .SeparatorBefore = true, .Item = "btn_options", .Hint = "Settings"}},
         .Enabled = rule::Always,
         .Run = [this] { OptionsSettings(); }});
  }

 private:
  template <class T>
  T* Bar(const char* name) {
    T* bar = m_ctx.Window()->findChild<T*>(name);
    if (!bar) throw std::logic_error(std::string("no bar ") + name);
    return bar;
  }

  void Background() {
    TImageView* view = m_ctx.ActiveView();
    if (!view) return;
    TColor color = view->Background();
    if (m_ctx.Dialogs().ChooseColor(color)) view->SetBackground(color);
  }

  TfrmSettings& Dialog() {
    if (!m_settings) {
      m_settings = std::make_unique<TfrmSettings>(
          m_ctx.Settings(), [this] { return m_ctx.Session().DefaultCaptureFolder; }, m_ctx.Window());
      m_settings->OnIncludeMouse = [this](bool on) { m_ctx.Action("IncludeMouse1")->setChecked(on); };
    }
    return *m_settings;
  }

  // The dialog, then the capture component's Delay (strictly converted)
  // and DrawCursor from AppSettings.
  void OptionsSettings() {
    Dialog().exec();
    // Whichever way the dialog closed: a delay that is no integer (empty,
    // too large) reaches the error box and both options stay as they were.
    int delay = 0;
    if (!StrictStrToInt(AppSettings.delaybeforecapturing, delay))
      throw std::runtime_error(InvalidIntegerMessage(AppSettings.delaybeforecapturing));
    // A negative wait (only pasted text can give one) would be endless.
    TScreenCapture& capture = m_ctx.ScreenCapture1();
    capture.Delay = delay < 0 ? 0 : delay;
    capture.DrawCursor = AppSettings.includemouseimage;
  }

  TCommandContext& m_ctx;
  std::unique_ptr<TfrmSettings> m_settings;
};

}  // namespace

std::unique_ptr<TCommandFamily> MakeOptionsCommands(TCommandContext& context) {
  return std::make_unique<TOptionsCommands>(context);
}

}  // namespace snapvane
