// SPDX-License-Identifier: GPL-3.0-or-later
// The file commands and the File menu: New, Open, Close, File Close All,
// Save with the automatic names, Save As, Properties, Exit.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <optional>

#include "app/annotationeditor.h"
#include "app/appsettings.h"
#include "app/commandfamilies.h"
#include "app/imagebox.h"
#include "app/imagedialogs.h"
#include "app/imageview.h"
#include "app/propertiesdialog.h"
#include "app/saveparamsdialog.h"
#include "app/statustext.h"
#include "formats/imageio.h"
#include "formats/modules.h"
#include "formats/registry.h"
#include "imaging/imageproc.h"

namespace snapvane {

namespace {

// The name a page saved with Save As keeps for its later Saves (a page
// property, so it goes with the page). An empty name (a Save As that was
// cancelled afterwards) makes Save write nothing until a Save As is
// confirmed again.
constexpr const char* kSaveAsName = "SaveAsFileName";

std::string Utf8(const QString& s) { return s.toStdString(); }

class TFileCommands : public TCommandFamily {
 public:
  explicit TFileCommands(TCommandContext& context)
      : m_ctx(context),
        m_openDialog(TImageFileDialog::TKind::Open, context.Window()),
        m_saveDialog(TImageFileDialog::TKind::Save, context.Window()) {}

  void Declare(TCommandTable& t) override {
    using namespace place;
    t.AddMenu({.Name = "File1",
               .Caption = "&File",
               .Hint = "File related commands",
               .Place = {kMenuBar, 10},
               .Enabled = rule::Always});
    t.Add({.Name = "FileNew1",
           .Caption = "&New",
           .Hint = "New|Create a new file",
           .Shortcut = "Ctrl+N",
           .Icon = "new",
           // On no menu or button: the window carries its key.
           .Places = {{kWindow}},
           .Enabled = rule::Always,
           .Run = [this] { New(); }});
    t.Add({.Name = "FileOpen1",
           .Caption = "&Open",
           .Hint = "Open|Open a file",
           .Shortcut = "Ctrl+O",
           .Icon = "open",
           .Places = {{"File1", 10},
                      {kContextMenu, 60, true},
                      {kToolBar, 10},
                      {.In = kButtons, .At = 10, .Item = "btn_open", .Hint = "Open (Ctrl+O)"}},
           .Enabled = rule::Always,
           .Run = [this] { Open(); }});
    t.Add({.Name = "FileClose1",
           .Caption = "&Close",
           .Hint = "Close|Close current file",
           .Icon = "close",
           .Places = {{"File1", 20}, {kContextMenu, 140, true}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { Close(); }});
    t.Add({.Name = "FileCloseAll1",
           .Caption = "File Close All",
           .Hint = "Close All|Close all open files",
           .Icon = "closeall",
           .Places = {{"File1", 30}, {kContextMenu, 150}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { CloseAll(); }});
    t.Add({.Name = "FileSave1",
           .Caption = "&Save",
           .Hint = "Save|Save current file",
           .Shortcut = "Ctrl+S",
           .Icon = "save",
           .Places =
               {{"File1", 40},
                {kContextMenu, 70},
                {kToolBar, 20},
                {.In = kButtons, .At = 20, .Item = "btn_save", .Hint = "Save|Save current file  (Ctrl+S)"}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { Save(); }});
    t.Add({.Name = "FileSaveAs1",
           .Caption = "Save &As...",
           .Hint = "Save As|Save current file with different name",
           .Icon = "save",
           .Places = {{"File1", 50}, {kContextMenu, 80}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { SaveAs(); }});
    t.Add({.Name = "FileProperties1",
           .Caption = "&Properties...",
           .Hint = "Image properties",
           .Icon = "properties",
           .Places = {{"File1", 60}, {kContextMenu, 90, true}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { Properties(); }});
    t.Add({.Name = "FileExit1",
           .Caption = "E&xit",
           .Hint = "Exit|Exit application",
           .Icon = "exit",
           .Places =
               {{"File1", 90, true},
                {kContextMenu, 160, true},
                {.In = kTrayMenu, .At = 80, .SeparatorBefore = true, .Item = "pop_exit", .Caption = "Exit"},
                {.In = kButtons, .At = 110, .Item = "btn_exit", .Hint = "Exit Snapvane"}},
           .Enabled = rule::Always,
           .Run = [this] { m_ctx.Window()->close(); }});
  }

 private:
  void New();
  void Open();
  void Close();
  void CloseAll();
  void Save();
  void SaveAs();
  void Properties();
  // Asks about an unsaved active page; throws TAbort on Cancel. True when
  // the page is to be closed.
  bool MayClose(TPage* page);

  TCommandContext& m_ctx;
  TImageFileDialog m_openDialog;  // OpenImageDialog1
  TImageFileDialog m_saveDialog;  // SaveImageDialog1
};

}  // namespace

std::unique_ptr<TCommandFamily> MakeFileCommands(TCommandContext& context) {
  return std::make_unique<TFileCommands>(context);
}

void TFileCommands::Open() {
  TImageFileDialog& dialog = m_openDialog;
  dialog.FileName.clear();
  dialog.InitialDir.clear();
  dialog.DefaultExt = "bmp";
  if (!m_ctx.Dialogs().ChooseFile(dialog)) {
    dialog.FileName.clear();
    m_ctx.Session().LastOpenedFile.clear();
    return;
  }
  OpenPage(m_ctx, dialog.FileName);
}

void OpenPage(TCommandContext& context, const QString& path) {
  context.Session().LastOpenedFile = path;
  TPage* page = context.CreatePage();
  context.Session().CurrentFileName = QFileInfo(path).fileName();
  context.Session().CurrentFilePath = path;
  context.SetPageCaption(page, path);
  context.SetPageIcon(page, 5);
  page->View->Tag = 0;
  // A typed name with no file behind it leaves the page empty and hidden.
  if (!QFileInfo(path).isFile()) return;

  const std::string name = Utf8(path);
  std::string failure;
  {
    context.ShowProgress(true);
    const auto hide = qScopeGuard([&context] { context.ShowProgress(false); });
    context.ImageIO1().SetAttachedView(page->View);
    context.ImageIO1().LoadFromFile(name);
    if (context.ImageIO1().Aborting && ModuleOfLoadExtension(LowerExtension(name)))
      failure = context.ImageIO1().AbortReason;
  }
  page->View->Update();
  context.RefreshCommands();
  context.ImageIO1().ParamsFromFile(name);
  const TIOParams& params = context.ImageIO1().Params();
  if (params.FileType != ftUnknown)
    context.ShowFileStatus(
        {params.ColorMapCount, params.BitsPerSample, params.SamplesPerPixel, params.FileTypeDescription()});
  context.SetPanelText(1, QString::fromStdString(SizeText(page->View->Bitmap())));
  page->View->show();
  // A damaged file shows what could be read of it, and why the rest is missing.
  if (!failure.empty()) throw std::runtime_error("Cannot read \"" + name + "\": " + failure);
}

void TFileCommands::Save() {
  TPage* page = m_ctx.ActivePage();
  if (!page || !page->View) return;
  TImageView* view = page->View;
  m_ctx.ShowProgress(true);
  const auto hide = qScopeGuard([this] { m_ctx.ShowProgress(false); });
  m_ctx.ImageIO1().SetAttachedView(view);
  // The file takes the picture with its annotations painted in; they stay
  // editable on the page.
  const TImageView::TOutputScope output(*view);

  const QVariant saveAsName = page->property(kSaveAsName);
  if (saveAsName.isValid()) {
    m_ctx.Session().CurrentFileName = m_ctx.Session().CurrentFilePath = saveAsName.toString();
  } else {
    // Automatic naming: the last flag set wins; none set keeps the name.
    const int index = m_ctx.ActivePageIndex();
    const struct {
      bool on;
      const char* ext;
    } flags[] = {{AppSettings.defaultsaveingfileBMP, ".bmp"}, {AppSettings.defaultsaveingfileJPG, ".jpg"},
                 {AppSettings.defaultsaveingfileGIF, ".gif"}, {AppSettings.defaultsaveingfilePCX, ".pcx"},
                 {AppSettings.defaultsaveingfilePNG, ".png"}, {AppSettings.defaultsaveingfileTIF, ".tif"}};
    for (const auto& f : flags)
      if (f.on) m_ctx.Session().CurrentFileName = QStringLiteral("Image %1").arg(index) + f.ext;
    const QString folder = QString::fromStdString(AppSettings.defaultsaveingpath);
    // A folder that cannot be made shows up as the save's own failure.
    if (!folder.trimmed().isEmpty()) QDir().mkpath(folder.trimmed());
    // As stored: a folder without its trailing "/" runs into the name.
    m_ctx.Session().CurrentFilePath = folder + m_ctx.Session().CurrentFileName;
  }

  const std::string path = Utf8(m_ctx.Session().CurrentFilePath);
  const std::string ext = LowerExtension(path);
  bool go = false;
  if (const int pageSet = SavePageOfExtension(ext)) {
    // A page left empty (a typed name that had no file) would give a file
    // of no pixels that no reader takes.
    if (view->IsEmpty()) {
      view->Tag = 1;
      throw std::runtime_error("Cannot save \"" + path + "\": the page holds no picture");
    }
    go = ShowSaveParameters(
        m_ctx.ImageIO1(), pageSet, m_ctx.Window(),
        [this](TSaveParamsDialog& d) -> std::optional<bool> { return m_ctx.Dialogs().RunDialog(d); });
  } else if (const char* refusal = SaveRefusalOfExtension(ext)) {
    m_ctx.Dialogs().Inform(refusal);
  }
  if (!go) {
    view->Tag = 1;
    return;
  }
  // The file component writes through a temporary file: a failed save
  // leaves an existing file as it was.
  view->Tag = 1;
  if (view->Annotator().HoldsRedaction()) {
    // A redacted page keeps none of its source file's metadata blocks: a
    // JPEG's APPn blocks may hold a thumbnail of the unredacted picture.
    m_ctx.ImageIO1().Params().JPEG_MarkerList.Clear();
    m_ctx.ImageIO1().Params().IPTC_Info.Clear();
  }
  m_ctx.ImageIO1().SaveToFile(path);
  if (m_ctx.ImageIO1().Aborting) {
    throw std::runtime_error("Cannot save \"" + path + "\": " +
                             (m_ctx.ImageIO1().AbortReason.empty()
                                  ? std::string("the file could not be written")
                                  : m_ctx.ImageIO1().AbortReason));
  }
  m_ctx.SetPageCaption(page, m_ctx.Session().CurrentFilePath);
  m_ctx.SetPanelText(0, " " + QFileInfo(m_ctx.Session().CurrentFilePath).fileName() + " ");
  m_ctx.RefreshCommands();
  view->Tag = 0;
}

void TFileCommands::SaveAs() {
  TPage* page = m_ctx.ActivePage();
  if (!page || !page->View) return;
  m_ctx.ImageIO1().SetAttachedView(page->View);
  TImageFileDialog& dialog = m_saveDialog;
  dialog.FileName.clear();
  dialog.DefaultExt.clear();
  m_ctx.Session().ExeFolder = QCoreApplication::applicationDirPath() + "/";
  dialog.InitialDir = m_ctx.Session().ExeFolder;
  const TBitmap preview = page->View->OutputImage();
  dialog.PreviewImage = &preview;
  const bool chosen = m_ctx.Dialogs().ChooseFile(dialog);
  dialog.PreviewImage = nullptr;
  if (!chosen) {
    // The dialog's name was emptied: a page that saves under a chosen name
    // now has none.
    dialog.FileName.clear();
    if (page->property(kSaveAsName).isValid()) page->setProperty(kSaveAsName, QString());
    return;
  }
  m_ctx.Session().SaveAsChosen = true;
  const QString path = dialog.FileName;
  m_ctx.Session().CurrentFileName = m_ctx.Session().CurrentFilePath = path;
  m_ctx.SetPageCaption(page, QFileInfo(path).fileName());
  page->setProperty(kSaveAsName, path);
  Save();
}

void TFileCommands::Properties() {
  if (!QFileInfo(m_ctx.Session().CurrentFilePath).isFile()) {
    m_ctx.Dialogs().Inform("Image must be opened from disk to enable properties dialog");
    return;
  }
  TImageView* view = m_ctx.ActiveView();
  if (!view) return;
  m_ctx.ImageIO1().SetAttachedView(view);
  m_ctx.ImageProc1().SetAttachedView(view);
  TPropertiesDlg dialog(m_ctx.Window());
  dialog.ImageBox1->SetImage(view->Bitmap());
  // The labels describe the file itself: its parameters are read afresh,
  // so they never belong to another page's file or to a stale save.
  TImageIO reader;
  reader.ParamsFromFile(Utf8(m_ctx.Session().CurrentFilePath));
  const TIOParams* params =
      reader.Params().FileType != ftUnknown ? &reader.Params() : &m_ctx.ImageIO1().Params();
  dialog.FillPropertiesDialog(params, m_ctx.Session().CurrentFilePath);
  m_ctx.Dialogs().RunDialog(dialog);
}

// --- page commands ------------------------------------------------------

void TFileCommands::New() {
  TPage* page = m_ctx.CreatePage();
  TImageView* view = page->View;
  TImageProc& proc = m_ctx.ImageProc1();
  proc.SetAttachedView(view);
  m_ctx.SetPageCaption(page, QStringLiteral("Untitled%1").arg(m_ctx.PageIndex(page)));
  m_ctx.SetPageIcon(page, 6);
  proc.ResizeCanvas(640, 480);
  try {
    proc.ClearUndo();
    m_ctx.SetPanelText(1, QString::fromStdString(SizeText(view->Bitmap())));
  } catch (...) {
    Close();
    m_ctx.SetPanelText(1, "   ");
    return;
  }
  view->show();
  m_ctx.RefreshCommands();
}

bool TFileCommands::MayClose(TPage* page) {
  bool keep = false;
  if (!m_ctx.AskToSave(page, keep)) throw TAbort();
  return !keep;
}

void TFileCommands::Close() {
  TPage* page = m_ctx.ActivePage();
  if (!page) return;
  if (MayClose(page)) m_ctx.ClosePage();
}

void TFileCommands::CloseAll() {
  const int passes = m_ctx.PageCount();
  for (int i = 0; i < passes; ++i) {
    TPage* page = m_ctx.ActivePage();
    if (!page) break;
    if (MayClose(page)) m_ctx.ClosePage();
  }
}

}  // namespace snapvane
