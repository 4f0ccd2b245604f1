// SPDX-License-Identifier: GPL-3.0-or-later
// The Image menu: flip, resize, rotate and effects, with their tool-bar
// buttons and context-menu lines.
#include "app/commandfamilies.h"
#include "app/frmstat.h"
#include "app/imagecommands.h"

namespace snapvane {

namespace {

// Registers the Image menu, its Flip, Resize and Rotate submenus, two tool-bar drop-downs and the
// commands placed in them. Declare only fills in the table; the work happens later, when a
// command's Run calls Context() and passes the result to one of the image functions. Menus and
// commands refer to each other by name strings, so renaming one means changing each Place that
// mentions it. The Run lambdas capture this, so the object must outlive the table entries made
// from it.
class TImageCommands : public TCommandFamily {
 public:
  // The "Processing ..." window is made with the window and lives as long.
  explicit TImageCommands(TCommandContext& context)
      : m_ctx(context), m_status(new TfrmStatus(context.Window())) {}

  void Declare(TCommandTable& t) override {
    using namespace place;
    t.AddMenu({.Name = "Image1", .Caption = "&Image", .Place = {kMenuBar, 40}, .Enabled = rule::NeedsPage});
    t.AddMenu({.Name = "Flip1", .Caption = "Flip", .Place = {"Image1", 10}, .Enabled = rule::NeedsPage});
    t.AddMenu({.Name = "Resize1", .Caption = "Resize", .Place = {"Image1", 20}, .Enabled = rule::NeedsPage});
    t.AddMenu(
        {.Name = "Rotate1", .Caption = "Rotate...", .Place = {"Image1", 30}, .Enabled = rule::NeedsPage});
    // Default names ImageRotate1, which has no line inside this drop-down: its lines are Left at
    // 10 and Right at 20. The flip drop-down differs, as its default ImageVertFlip1 is also its
    // line at 10.
    t.AddMenu({.Name = "RotateDropDown",
               .Kind = TMenuKind::DropDown,
               .Place = {kToolBar, 120},
               .Button = "RotateButton",
               .Default = "ImageRotate1"});
    t.AddMenu({.Name = "FlipDropDown",
               .Kind = TMenuKind::DropDown,
               .Place = {kToolBar, 130},
               .Button = "FlipButton",
               .Default = "ImageVertFlip1"});

    // The second argument of ImageFlip picks the direction: 1 here for vertical, 0 in the next
    // command for horizontal.
    t.Add({.Name = "ImageVertFlip1",
           .Caption = "&Vertical",
           .Hint = "Flip image vertically",
           .Icon = "vflip",
           .Places = {{"Flip1", 10}, {"FlipDropDown", 10}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { ImageFlip(Context(), 1); }});
    t.Add({.Name = "ImageHorzFlip1",
           .Caption = "&Horzontal",
           .Hint = "Flip image horzontally",
           .Icon = "hflip",
           .Places = {{"Flip1", 20}, {"FlipDropDown", 20}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { ImageFlip(Context(), 0); }});
    // The menu place carries its own item name and a shorter caption, since the parent menu
    // already says Resize; the tool-bar place gives neither.
    t.Add(
        {.Name = "ImageResize1",
         .Caption = "Resize &Canvas...",
         .Hint = "Resize Canvas",
         .Icon = "resizecanvas",
         .Places = {{.In = "Resize1", .At = 10, .Item = "Canvas1", .Caption = "&Canvas..."}, {kToolBar, 150}},
         .Enabled = rule::NeedsPage,
         .Run = [this] { ImageResizeCanvas(Context()); }});
    t.Add({.Name = "ImageResample1",
           .Caption = "Resize &Image",
           .Hint = "Resize Image",
           .Icon = "resizeimage",
           .Places = {{.In = "Resize1", .At = 20, .Item = "Image2", .Caption = "&Image"}, {kToolBar, 140}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { ImageResample(Context()); }});
    t.Add({.Name = "ImageRotate1",
           .Caption = "&Rotate...",
           .Hint = "Rotate Image",
           .Icon = "rotate",
           .Places = {{"Rotate1", 10}, {kContextMenu, 110}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { ImageRotate(Context()); }});
    // Quarter turns share one function and differ by the sign of the angle: -90 for left, 90 for
    // right.
    t.Add({.Name = "ImageRotateLeft1",
           .Caption = "&Left",
           .Hint = "Rotate Image Left",
           .Icon = "rotleft",
           .Places = {{"Rotate1", 20}, {"RotateDropDown", 10}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { ImageRotateQuarter(Context(), -90); }});
    t.Add({.Name = "ImageRotateRight1",
           .Caption = "&Right",
           .Hint = "Rotate Image Right",
           .Icon = "rotright",
           .Places = {{"Rotate1", 30}, {"RotateDropDown", 20}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { ImageRotateQuarter(Context(), 90); }});
    t.Add({.Name = "ImageEffects1",
           .Caption = "&Effects...",
           .Hint = "Image Effects",
           .Icon = "effects",
           .Places = {{"Image1", 40}, {kContextMenu, 100}, {kToolBar, 110, true}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { ImageEffects(Context()); }});
  }

 private:
  // Built anew for each run, so this class holds no copy of it between commands.
  TImageCommandContext Context() { return ImageCommandContext(m_ctx, m_status); }

  // Held by reference: the context must outlive this object.
  TCommandContext& m_ctx;
  TfrmStatus* m_status;  // owned by the window
};

}  // namespace

// The class is local to this file, so other files create it through this function. Moving the
// returned pointer leaves the object in place, which keeps the captured this valid.
std::unique_ptr<TCommandFamily> MakeImageCommands(TCommandContext& context) {
  return std::make_unique<TImageCommands>(context);
}

}  // namespace snapvane
