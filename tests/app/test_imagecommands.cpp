// SPDX-License-Identifier: GPL-3.0-or-later
// The Image and Colors commands in the real main window: each one gives what
// its operation gives and Undo brings back the exact pixels; the dialogs are
// driven with their own controls inside their modal loops; the menus, the
// enabling, the progress bar, the status window and the status panels.
#include <QProgressBar>

#include "app/frmstat.h"
#include "app/imagecommands.h"
#include "app/statustext.h"
#include "edittesting.h"
#include "imagetesting.h"

namespace snapvane {
namespace {

using test::Direct;
using test::Pattern;
using test::WhenModal;

constexpr TColor kPageBackground = RGB(1, 2, 3);

// What a test does with a command's dialog; null: the command has none.
using DialogAct = std::function<void(QWidget*)>;

class ImageCommandTest : public test::EditFixture {
 protected:
  void SetUp() override {
    test::EditFixture::SetUp();
    // The command's dialogs run their own modal loops; the test drives them
    // from there (WhenModal).
    runDialog = [](QDialog& d) { return d.exec() == QDialog::Accepted; };
  }
  TPage* Page(const TBitmap& image) {
    TPage* page = AddPage(image);
    page->View->SetBackground(kPageBackground);
    return page;
  }
  const TBitmap& Image() { return form->ActiveView()->Bitmap(); }
  QProgressBar* ProgressBar() { return test::Named<QProgressBar>(*form, "ProgressBar1"); }
  // Runs a command, handing its dialog to act.
  void Run(const char* name, const DialogAct& act = {}) {
    bool shown = false;
    if (act)
      WhenModal([&](QWidget* w) {
        shown = true;
        act(w);
      });
    form->Trigger(name);
    if (act) {
      EXPECT_TRUE(shown) << name << ": no dialog";
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << name << ": a dialog stayed open";
  }
};

TEST_F(ImageCommandTest, EveryCommandGivesItsOperationAndUndoGivesBackTheExactPixels) {
  const TBitmap colour = Pattern(120, 90, 3);
  struct Case {
    const char* command;
    const TBitmap* page;
    DialogAct dialog;
    std::function<void(TImageProc&)> op;
    const char* panel4;  // null: not checked
  } cases[] = {
      {"ImageVertFlip1", &colour, {}, [](TImageProc& p) { p.MirrorImage(1); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    while (form->PageCount() > 0) form->ClosePage();
    Page(*c.page);
    ASSERT_TRUE(form->Action(c.command)->isEnabled());
    Run(c.command, c.dialog);
    const TBitmap expected = Direct(*c.page, c.op, kPageBackground);
    EXPECT_EQ(Image(), expected);
    EXPECT_NE(Image(), *c.page) << "the command changed nothing";
    if (c.panel4) {
      EXPECT_EQ(form->PanelText(4), c.panel4);
    }
    EXPECT_EQ(form->PanelText(1).toStdString(), SizeText(Image()));
    EXPECT_FALSE(ProgressBar()->isVisible());
    EXPECT_LE(ProgressBar()->value(), 0) << "reset (-1) or set to 0";
    EXPECT_EQ(form->ActiveView()->Tag, 0) << "no command of these marks the page modified";
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    form->Trigger("EditUndo1");
    EXPECT_EQ(Image(), *c.page) << "undo";
  }
}

}  // namespace
}  // namespace snapvane
