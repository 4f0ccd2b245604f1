// SPDX-License-Identifier: GPL-3.0-or-later
// The notification-area commands: Run As Tray Icon and the tray menu's
// Show Window (the tray menu's capture, hot-key, mouse and exit lines are
// declared by the capture and file commands). Both run the tray layer's
// tray mode (TTrayHost, TTrayHotKeys in the program); without a tray layer
// they stay disabled.
#include "app/commandfamilies.h"

namespace snapvane {

namespace {

class TTrayCommands : public TCommandFamily {
 public:
  explicit TTrayCommands(TCommandContext& context) : m_ctx(context) {}

  void Declare(TCommandTable& t) override {
    using namespace place;
    t.Add({.Name = "RunAsTrayIcon1",
           .Caption = "Run As Tray Icon",
           .Icon = "tray",
           .Places = {{"Options1", 10},
                      {.In = kButtons,
                       .At = 70,
                       .SeparatorBefore = true,
                       .Item = "btn_tray",
                       .Hint = "Run as system tray icon"}},
           .Enabled = [](const TCommandState& s) { return s.TrayHost; },
           .Run = [this] { m_ctx.Tray().ToggleTrayMode(); }});
    // Usable exactly while the window is hidden.
    t.Add({.Name = "pop_Showwindow",
           .Caption = "Show Window",
           .Places = {{kTrayMenu, 10}},
           .Enabled = [](const TCommandState& s) { return s.TrayHost && !s.WindowVisible; },
           .Run = [this] { m_ctx.Tray().ToggleTrayMode(); }});
  }

 private:
  TCommandContext& m_ctx;
};

}  // namespace

std::unique_ptr<TCommandFamily> MakeTrayCommands(TCommandContext& context) {
  return std::make_unique<TTrayCommands>(context);
}

}  // namespace snapvane
