// SPDX-License-Identifier: GPL-3.0-or-later
// The user manual and the program: every command a user can reach (menus,
// picture buttons, the Settings dialog's options) is described in it, and
// the real program opens the copy the build puts beside it.
#include <QAction>
#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QToolButton>

#include "app/frmsetting.h"
#include "edittesting.h"
#include "modaltesting.h"
#include "opentesting.h"

namespace snapvane {
namespace {

using test::TOpenRecorder;

// The text of every page of the manual, as a reader sees it.
QString ManualText() {
  QString all;
  QDirIterator it(SNAPVANE_SOURCE_DIR "/docs/manual", {"*.html"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    f.open(QIODevice::ReadOnly);
    all += QTextDocumentFragment::fromHtml(QString::fromUtf8(f.readAll())).toPlainText() + "\n";
  }
  return all.simplified();
}

// A caption as shown: mnemonics gone ("&&" is a plain "&").
QString Shown(QString caption) {
  caption.replace("&&", "\x01");
  caption.remove('&');
  caption.replace("\x01", "&");
  return caption.simplified();
}

void MenuCaptions(const QMenu* menu, QStringList& out) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator() || a->text().isEmpty()) continue;
    out << Shown(a->text());
    if (a->menu()) MenuCaptions(a->menu(), out);
  }
}

class Manual : public test::EditFixture {};

TEST_F(Manual, DescribesEveryMenuItemButtonAndSetting) {
  const QString manual = ManualText();
  ASSERT_GT(manual.size(), 1000);
  QStringList captions;
  for (QAction* a : form->menuBar()->actions()) {
    captions << Shown(a->text());
    if (a->menu()) MenuCaptions(a->menu(), captions);
  }
  MenuCaptions(form->Menu("PopupMenu1"), captions);
  MenuCaptions(form->Menu("PopupMenu_Tray"), captions);
  for (QToolButton* b : test::Named<QFrame>(*form, "Panel1")->findChildren<QToolButton*>())
    captions << b->toolTip();
  // The Settings dialog's options, as Settings shows them.
  bool shown = false;
  test::OnNextModal<TfrmSettings>([&](TfrmSettings* settings) {
    shown = true;
    for (QCheckBox* c : settings->findChildren<QCheckBox*>()) captions << c->text();
    for (QRadioButton* r : settings->findChildren<QRadioButton*>()) captions << r->text();
    for (QLabel* l : settings->findChildren<QLabel*>())
      captions << l->text().simplified().remove(QRegularExpression(" *:$"));
    settings->reject();
  });
  form->Trigger("Settings1");
  ASSERT_TRUE(shown);
  captions.removeDuplicates();
  for (const QString& c : captions)
    EXPECT_TRUE(manual.contains(c, Qt::CaseSensitive))
        << "the manual does not mention \"" << c.toStdString() << "\"";
}

TEST_F(Manual, TheRealProgramOpensTheCopyBesideItInTheBuildTree) {
  const QString manual = SNAPVANE_BINARY_DIR "/src/app/Help/index.html";
  ASSERT_TRUE(QFileInfo::exists(manual)) << "the build copies the manual beside the program";
  TOpenRecorder& opener = TOpenRecorder::Get();
  opener.Clear();
  QProcess program;
  test::StartProgram(program, path);  // inherits the PATH with the recording opener
  ASSERT_TRUE(program.waitForStarted(5000));
  QStringList windows;
  ASSERT_TRUE(
      test::Until([&] { return !(windows = test::ProgramWindows(program, "^Snapvane$")).isEmpty(); }, 10000));
  test::Xdotool({"windowactivate", "--sync", windows[0]});
  QTest::qWait(300);
  test::Xdotool({"key", "--clearmodifiers", "alt+h"});
  QTest::qWait(300);
  test::Xdotool({"key", "Return"});  // Help > Help Contents
  const bool opened = opener.WaitOpened(1, 8000);
  test::StopProgram(program);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opener.Opened(),
            QStringList{QUrl::fromLocalFile(QFileInfo(manual).canonicalFilePath()).toString()});
  opener.Clear();
}

}  // namespace
}  // namespace snapvane
