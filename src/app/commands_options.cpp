// SPDX-License-Identifier: GPL-3.0-or-later
// The Options menu: Background Color, the tool-bar and status-bar switches
// and Settings.
#include <QAction>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolBar>

#include "app/commandfamilies.h"
#include "app/imageview.h"

namespace snapvane {

namespace {

class TOptionsCommands : public TCommandFamily {
 public:
  explicit TOptionsCommands(TCommandContext& context) : m_ctx(context) {}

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
         .Enabled = rule::Always});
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

  TCommandContext& m_ctx;
};

}  // namespace

std::unique_ptr<TCommandFamily> MakeOptionsCommands(TCommandContext& context) {
  return std::make_unique<TOptionsCommands>(context);
}

}  // namespace snapvane
