// SPDX-License-Identifier: GPL-3.0-or-later
// Printing, help and about: Print Setup and Print of the File menu, the
// Help menu.
#include "app/commandfamilies.h"

namespace snapvane {

namespace {

class THelpCommands : public TCommandFamily {
 public:
  explicit THelpCommands(TCommandContext& context) : m_ctx(context) {}

  void Declare(TCommandTable& t) override {
    using namespace place;
    t.AddMenu({.Name = "Help1",
               .Caption = "&Help",
               .Hint = "Help topics",
               .Place = {kMenuBar, 90},
               .Enabled = rule::Always});
    t.Add({.Name = "PrintSetup1",
           .Caption = "Print &Setup",
           .Hint = "Print Setup|Setup printer",
           .Icon = "printsetup",
           .Places = {{"File1", 70, true}},
           .Enabled = rule::Always});
    t.Add({.Name = "Print1",
           .Caption = "&Print",
           .Hint = "Print|Print image",
           .Icon = "print",
           .Places = {{"File1", 80}},
           .Enabled = rule::NeedsPage});
    t.Add(
        {.Name = "HelpContents1",
         .Caption = "Help Contents",
         .Hint = "Help Contents|Display Component Help Contents",
         .Icon = "help",
         .Places = {{"Help1", 10},
                    {.In = kButtons, .At = 90, .SeparatorBefore = true, .Item = "btn_help", .Hint = "Help"}},
         .Enabled = rule::Always});
    t.Add({.Name = "VisitHomepage1",
           .Caption = "Visit Homepage ->",
           .Icon = "homepage",
           .Places = {{"Help1", 20, true},
                      {.In = kButtons, .At = 100, .Item = "btn_homepage", .Hint = "Homepage"}},
           .Enabled = rule::Always});
    t.Add({.Name = "Support1",
           .Caption = "Support",
           .Icon = "support",
           .Places = {{"Help1", 30}},
           .Enabled = rule::Always});
    t.Add({.Name = "HelpAbout1",
           .Caption = "&About...",
           .Icon = "about",
           .Places = {{"Help1", 40, true}},
           .Enabled = rule::Always});
  }

 private:
  [[maybe_unused]] TCommandContext& m_ctx;
};

}  // namespace

std::unique_ptr<TCommandFamily> MakeHelpCommands(TCommandContext& context) {
  return std::make_unique<THelpCommands>(context);
}

}  // namespace snapvane
