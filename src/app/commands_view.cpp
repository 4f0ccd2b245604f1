// SPDX-License-Identifier: GPL-3.0-or-later
// The selection modes (the Selection menu and the Toggle Select drop-down)
// and the View menu: Full Screen, Actual Pixel.
#include <QAction>

#include "app/commandfamilies.h"
#include "app/fullscreen.h"
#include "app/imageview.h"

namespace snapvane {

namespace {

// Registers the Selection and View menus, the Toggle Select drop-down and their commands. The
// selection modes come from one table: a loop turns each row into a checkable command of a shared
// group, whose Run calls SetSelectMode to check the action and pass the mode to the active view.
// Full Screen and Actual Pixel work on the active view directly and do nothing when there is none.
class TViewCommands : public TCommandFamily {
 public:
  explicit TViewCommands(TCommandContext& context) : m_ctx(context) {}

  void Declare(TCommandTable& t) override {
    using namespace place;
    t.AddMenu(
        {.Name = "Select1", .Caption = "&Selection", .Place = {kMenuBar, 60}, .Enabled = rule::NeedsPage});
    t.AddMenu({.Name = "View1", .Caption = "&View", .Place = {kMenuBar, 70}, .Enabled = rule::NeedsPage});
    t.AddMenu({.Name = "SelectDropDown",
               .Hint = "Toggle Select",
               .Kind = TMenuKind::DropDown,
               .Place = {kToolBar, 80},
               .Enabled = rule::NeedsPage,
               .Button = "ToggleSelect",
               .Icon = "select"});

    // One row per selection command. InDropDown is the position in the drop-down, with 0 marking
    // the row that gets a specially named line there instead.
    struct TMode {
      const char* Name;
      const char* Caption;
      const char* Hint;
      const char* Icon;
      TMouseInteraction Mode;
      TPlace InMenu;
      int InDropDown;
    };
    // SelectMove1 and SelectNone1 share miScroll, so a mode alone does not identify a command;
    // that is why the name travels with it. Names are string literals, so the pointers captured
    // below stay valid after Declare returns.
    static const TMode kModes[] = {
        {"SelectRect1",
         "&Rectangle",
         "Select Rectangle",
         "selrect",
         TMouseInteraction::miSelect,
         {"Select1", 10},
         20},
        {"SelectCircle1",
         "&Circle",
         "Select circle",
         "selcircle",
         TMouseInteraction::miSelectCircle,
         {"Select1", 20},
         30},
        {"SelectPolygon1",
         "&Polygon",
         "Select polygon",
         "selpolygon",
         TMouseInteraction::miSelectPolygon,
         {"Select1", 30},
         50},
        {"SelectMove1",
         "&Move",
         "Move Selection",
         "selmove",
         TMouseInteraction::miScroll,
         {"Select1", 40, true},
         40},
        {"SelectZoom1", "&Zoom", "Zoom to selection", "zoom", TMouseInteraction::miZoom, {"Select1", 50}, 10},
        {"SelectNone1",
         "Select None",
         "Select none",
         "selnone",
         TMouseInteraction::miScroll,
         {"Select1", 60, true},
         0},
    };
    for (const TMode& m : kModes) {
      // The starting check is chosen by mode, so exactly one row may use miSelect; a second one
      // would start checked too.
      TCommand c{.Name = m.Name,
                 .Caption = m.Caption,
                 .Hint = m.Hint,
                 .Icon = m.Icon,
                 .Check = m.Mode == TMouseInteraction::miSelect ? TCheck::On : TCheck::Off,
                 .Group = "SelectionModes",
                 .Places = {m.InMenu},
                 .Enabled = rule::NeedsPage,
                 .Run = [this, name = m.Name, mode = m.Mode] { SetSelectMode(name, mode); }};
      // Rows with a position go in as they are, for example Zoom at 10 and Rectangle at 20. Select
      // None has 0 and lands at 60 with its own item name and caption.
      if (m.InDropDown)
        c.Places.push_back({"SelectDropDown", m.InDropDown});
      else
        c.Places.push_back(
            {.In = "SelectDropDown", .At = 60, .Item = "SelectNoneDropDown", .Caption = "Select &None"});
      t.Add(std::move(c));
    }

    t.Add({.Name = "ViewFullScreen1",
           .Caption = "&Full Screen",
           .Hint = "View Full Screen",
           .Icon = "fullscreen",
           .Places = {{"View1", 10}, {kToolBar, 100, true}},
           .Enabled = rule::NeedsPage,
           .Run = [this] {
             if (TImageView* v = m_ctx.ActiveView()) ShowFullScreen(m_ctx.Window(), *v, true);
           }});
    t.Add({.Name = "ActualPixel1",
           .Caption = "Actual Pixel",
           .Icon = "actual",
           .Places = {{"View1", 20}},
           .Enabled = rule::NeedsPage,
           .Run = [this] {
             if (TImageView* v = m_ctx.ActiveView()) v->SetZoom(100);
           }});
  }

 private:
  // The action is checked before the view is looked up, so the menu shows the chosen mode even
  // when no view is there to take it.
  void SetSelectMode(const QString& name, TMouseInteraction mode) {
    m_ctx.Action(name)->setChecked(true);
    TImageView* view = m_ctx.ActiveView();
    if (!view) return;
    view->SetMouseInteraction(mode);
    // Compared by name because Move sets the same mode but must keep the selection. Visibility is
    // off only during the removal and ends up on, whatever it was before.
    if (name == "SelectNone1") {
      view->SetSelectionVisible(false);
      view->RemoveSelection();
      view->SetSelectionVisible(true);
    }
  }

  TCommandContext& m_ctx;
};

}  // namespace

// Gives other files their way to the class, which is local to this one.
std::unique_ptr<TCommandFamily> MakeViewCommands(TCommandContext& context) {
  return std::make_unique<TViewCommands>(context);
}

}  // namespace snapvane
