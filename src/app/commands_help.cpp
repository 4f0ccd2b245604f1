// SPDX-License-Identifier: GPL-3.0-or-later
// Printing, help and about: Print Setup and Print of the File menu, the
// Help menu (the manual, the homepage, support) and the about box.
#include <QAction>
#include <QTimer>
#include <QUrl>

#include "app/appsettings.h"
#include "app/commandfamilies.h"
#include "app/frmaboutsoft.h"
#include "app/helplinks.h"
#include "app/imageview.h"
#include "app/printing.h"

namespace snapvane {

namespace {

class THelpCommands : public TCommandFamily {
 public:
  explicit THelpCommands(TCommandContext& context) : m_ctx(context) {
    // The about box lives for the whole run, made once the window has been
    // drawn (About asking earlier makes it at once).
    QTimer::singleShot(300, m_ctx.Window(), [this] { About(); });
  }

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
           .Enabled = rule::Always,
           .Run = [this] { m_ctx.Printing1().PrintSetup(m_ctx.Window()); }});
    t.Add({.Name = "Print1",
           .Caption = "&Print",
           .Hint = "Print|Print image",
           .Icon = "print",
           .Places = {{"File1", 80}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { Print(); }});
    t.Add(
        {.Name = "HelpContents1",
         .Caption = "Help Contents",
         .Hint = "Help Contents|Display Component Help Contents",
         .Icon = "help",
         .Places = {{"Help1", 10},
                    {.In = kButtons, .At = 90, .SeparatorBefore = true, .Item = "btn_help", .Hint = "Help"}},
         .Enabled = rule::Always,
         .Run = [this] { HelpContents(); }});
    t.Add({.Name = "VisitHomepage1",
           .Caption = "Visit Homepage ->",
           .Icon = "homepage",
           .Places = {{"Help1", 20, true},
                      {.In = kButtons, .At = 100, .Item = "btn_homepage", .Hint = "Homepage"}},
           .Enabled = rule::Always,
           .Run = [] { OpenUrl(HomepageUrl(AppSettings.homepageaddress)); }});
    t.Add({.Name = "Support1",
           .Caption = "Support",
           .Icon = "support",
           .Places = {{"Help1", 30}},
           .Enabled = rule::Always,
           .Run = [] { OpenUrl(SupportUrl(AppSettings.supportaddress)); }});
    t.Add({.Name = "HelpAbout1",
           .Caption = "&About...",
           .Icon = "about",
           .Places = {{"Help1", 40, true}},
           .Enabled = rule::Always,
           .Run = [this] { About().exec(); }});
  }

 private:
  void Print() {
    TImageView* view = m_ctx.ActiveView();
    if (!view) return;
    // The printer takes the picture with its annotations painted in.
    m_ctx.Printing1().Print(view->OutputImage());
  }

  void HelpContents() {
    // A missing manual is ignored.
    const QString path = HelpFilePath(m_ctx.Session().ProgramFolder);
    if (!path.isEmpty()) OpenUrl(QUrl::fromLocalFile(path));
  }

  TfrmAbout& About() {
    if (!m_about) {
      m_about = std::make_unique<TfrmAbout>(m_ctx.Window());
      // The links run the Help menu's commands (their failures reach the
      // error box).
      m_about->OnHomepage = [this] { m_ctx.Action("VisitHomepage1")->trigger(); };
      m_about->OnSupport = [this] { m_ctx.Action("Support1")->trigger(); };
    }
    return *m_about;
  }

  TCommandContext& m_ctx;
  std::unique_ptr<TfrmAbout> m_about;
};

}  // namespace

std::unique_ptr<TCommandFamily> MakeHelpCommands(TCommandContext& context) {
  return std::make_unique<THelpCommands>(context);
}

}  // namespace snapvane
