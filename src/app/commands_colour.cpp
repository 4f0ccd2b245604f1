// SPDX-License-Identifier: GPL-3.0-or-later
// The Colors menu: brightness and contrast, the colour conversions and the
// colour count, with the context menu's Color submenu.
#include "app/commandfamilies.h"
#include "app/imagecommands.h"

namespace snapvane {

namespace {

// Puts the colour operations into the command table and hands each one to a free image function
// when it is chosen. Declare adds the menus first, then the commands, which refer to their menus
// by name. The Run lambdas keep only the this pointer and call Context at the moment they run.
// They outlive Declare, so this object must live for as long as a command can still be triggered.
class TColourCommands : public TCommandFamily {
 public:
  explicit TColourCommands(TCommandContext& context) : m_ctx(context) {}

  void Declare(TCommandTable& t) override {
    using namespace place;
    t.AddMenu({.Name = "Colors1", .Caption = "C&olors", .Place = {kMenuBar, 50}, .Enabled = rule::NeedsPage});
    t.AddMenu({.Name = "Adjust1", .Caption = "Adjust", .Place = {"Colors1", 10}, .Enabled = rule::NeedsPage});
    // Color1 and its twin PopupColor1 are enabled even without a page; the commands inside them
    // carry NeedsPage themselves.
    t.AddMenu(
        {.Name = "Color1", .Caption = "Color", .Place = {"Colors1", 20, true}, .Enabled = rule::Always});
    t.AddMenu(
        {.Name = "PopupColor1", .Caption = "Color", .Place = {kContextMenu, 120}, .Enabled = rule::Always});

    // One command with three menu lines: Contrast1 and PopupBrightness1 have their own item names
    // and captions, but they trigger the same ImageBrightness call.
    t.Add(
        {.Name = "ImageBrightness1",
         .Caption = "&Brightness",
         .Hint = "Set image brightness",
         .Icon = "brightness",
         .Places = {{"Adjust1", 10},
                    {.In = "Adjust1", .At = 20, .Item = "Contrast1", .Caption = "&Contrast"},
                    {.In = kContextMenu, .At = 130, .Item = "PopupBrightness1", .Caption = "&Brightness..."}},
         .Enabled = rule::NeedsPage,
         .Run = [this] { ImageBrightness(Context()); }});
    t.Add({.Name = "ImageGrayScale1",
           .Caption = "&GrayScale",
           .Hint = "Convert to grayscale",
           .Icon = "gray",
           .Places = {{"Color1", 10}, {"PopupColor1", 10}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { ImageGrayScale(Context()); }});
    // Shares ImageReduceColors with Image256Color1; the number passed, 16 here and 256 there,
    // selects the result.
    t.Add({.Name = "Image16Color1",
           .Caption = "16 Color",
           .Hint = "Convert to 16 color",
           .Icon = "colors",
           .Places = {{"Color1", 20}, {"PopupColor1", 20}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { ImageReduceColors(Context(), 16); }});
    t.Add({.Name = "Image256Color1",
           .Caption = "256 Color",
           .Hint = "Convert to 256 color",
           .Icon = "colors",
           .Places = {{"Color1", 30}, {"PopupColor1", 30}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { ImageReduceColors(Context(), 256); }});
    t.Add({.Name = "ImageTrueColor1",
           .Caption = "&True Color",
           .Hint = "Convert to True Color",
           .Icon = "colors",
           .Places = {{"Color1", 40}, {"PopupColor1", 40}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { ImageTrueColor(Context()); }});
    // Sits directly on Colors1 at 30, after Adjust1 at 10 and Color1 at 20, and has no context
    // menu line.
    t.Add({.Name = "ImageCalcColors1",
           .Caption = "Calculate &Number of Image Colors",
           .Hint = "Calculate Number of Image Colors",
           .Places = {{"Colors1", 30}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { ImageCalcColors(Context()); }});
    // Offered after True Color in both Color submenus.
    t.Add({.Name = "ImageBW1",
           .Caption = "&Black && White",
           .Hint = "convert to black & white",
           .Places = {{"Color1", 50}, {"PopupColor1", 50}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { ImageBlackWhite(Context()); }});
  }

 private:
  // Called anew for each command, so no image context is kept from one run to the next.
  TImageCommandContext Context() { return ImageCommandContext(m_ctx); }

  // Not owned: the context must outlive this object.
  TCommandContext& m_ctx;
};

}  // namespace

std::unique_ptr<TCommandFamily> MakeColourCommands(TCommandContext& context) {
  return std::make_unique<TColourCommands>(context);
}

}  // namespace snapvane
