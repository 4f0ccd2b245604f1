// File commands: Open, Save with the automatic names, Save As, Properties.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QScopeGuard>

#include "app/formmain.h"
#include "app/imagebox.h"
#include "app/imagedialogs.h"
#include "app/propertiesdialog.h"
#include "app/saveparamsdialog.h"
#include "app/statustext.h"
#include "formats/modules.h"
#include "formats/registry.h"

namespace snapvane {

namespace {

// The name a page saved with Save As keeps for its later Saves (a page
// property, so it goes with the page). An empty name (a Save As that was
// cancelled afterwards) makes Save write nothing until a Save As is
// confirmed again.
constexpr const char* kSaveAsName = "SaveAsFileName";

std::string Utf8(const QString& s) { return s.toStdString(); }

}  // namespace

void TFormMain::BindFileCommands() {
  OpenImageDialog1 = std::make_shared<TImageFileDialog>(TImageFileDialog::TKind::Open, this);
  SaveImageDialog1 = std::make_shared<TImageFileDialog>(TImageFileDialog::TKind::Save, this);
  BindCommand("FileOpen1", [this] { FileOpen(); });
  BindCommand("FileSave1", [this] { FileSave(); });
  BindCommand("FileSaveAs1", [this] { FileSaveAs(); });
  BindCommand("FileProperties1", [this] { FileProperties(); });
  // The region capture names its page after the folder of the file opened
  // last, else the executable's folder recorded by Save As.
  CaptureFileFolder = [this] {
    const QString last = OpenImageDialog1->FileName;
    if (!last.isEmpty()) return QFileInfo(last).path() + "/";
    return ExeFolder;
  };
}

void TFormMain::FileOpen() {
  TImageFileDialog& dialog = *OpenImageDialog1;
  dialog.FileName.clear();
  dialog.InitialDir.clear();
  dialog.DefaultExt = "bmp";
  if (!dialog.Execute()) {
    dialog.FileName.clear();
    return;
  }
  const QString path = dialog.FileName;
  TPage* page = CreatePage();
  CurrentFileName = QFileInfo(path).fileName();
  CurrentFilePath = path;
  SetPageCaption(page, path);
  SetPageIcon(page, 5);
  page->View->Tag = 0;
  // A typed name with no file behind it leaves the page empty and hidden.
  if (!QFileInfo(path).isFile()) return;

  const std::string name = Utf8(path);
  std::string failure;
  {
    ProgressBar1->show();
    const auto hide = qScopeGuard([this] {
      ProgressBar1->setValue(0);
      ProgressBar1->hide();
    });
    ImageIO1.SetAttachedView(page->View);
    ImageIO1.LoadFromFile(name);
    if (ImageIO1.Aborting && ModuleOfLoadExtension(LowerExtension(name))) failure = ImageIO1.AbortReason;
  }
  page->View->Update();
  RefreshCommands();
  ImageIO1.ParamsFromFile(name);
  const TIOParams& params = ImageIO1.Params();
  if (params.FileType != ftUnknown)
    ShowFileStatus(
        {params.ColorMapCount, params.BitsPerSample, params.SamplesPerPixel, params.FileTypeDescription()});
  SetPanelText(1, QString::fromStdString(SizeText(page->View->Bitmap())));
  page->View->show();
  // A damaged file shows what could be read of it, and why the rest is missing.
  if (!failure.empty()) throw std::runtime_error("Cannot read \"" + name + "\": " + failure);
}

void TFormMain::FileSave() {
  TPage* page = ActivePage();
  if (!page || !page->View) return;
  TImageView* view = page->View;
  ProgressBar1->show();
  const auto hide = qScopeGuard([this] {
    ProgressBar1->setValue(0);
    ProgressBar1->hide();
  });
  ImageIO1.SetAttachedView(view);

  const QVariant saveAsName = page->property(kSaveAsName);
  if (saveAsName.isValid()) {
    CurrentFileName = CurrentFilePath = saveAsName.toString();
  } else {
    // Automatic naming: the last flag set wins; none set keeps the name.
    const int index = ActivePageIndex();
    const struct {
      bool on;
      const char* ext;
    } flags[] = {{AppSettings.defaultsaveingfileBMP, ".bmp"}, {AppSettings.defaultsaveingfileJPG, ".jpg"},
                 {AppSettings.defaultsaveingfileGIF, ".gif"}, {AppSettings.defaultsaveingfilePCX, ".pcx"},
                 {AppSettings.defaultsaveingfilePNG, ".png"}, {AppSettings.defaultsaveingfileTIF, ".tif"}};
    for (const auto& f : flags)
      if (f.on) CurrentFileName = QStringLiteral("Image %1").arg(index) + f.ext;
    const QString folder = QString::fromStdString(AppSettings.defaultsaveingpath);
    // A folder that cannot be made shows up as the save's own failure.
    if (!folder.trimmed().isEmpty()) QDir().mkpath(folder.trimmed());
    // As stored: a folder without its trailing "/" runs into the name.
    CurrentFilePath = folder + CurrentFileName;
  }

  const std::string path = Utf8(CurrentFilePath);
  const std::string ext = LowerExtension(path);
  bool go = false;
  if (const int pageSet = SavePageOfExtension(ext)) {
    // A page left empty (a typed name that had no file) would give a file
    // of no pixels that no reader takes.
    if (view->IsEmpty()) {
      view->Tag = 1;
      throw std::runtime_error("Cannot save \"" + path + "\": the page holds no picture");
    }
    go = ShowSaveParameters(ImageIO1, pageSet, this, SaveParamsHook);
  } else if (const char* refusal = SaveRefusalOfExtension(ext)) {
    ShowInfo(refusal);
  }
  if (!go) {
    view->Tag = 1;
    return;
  }
  // The file component writes through a temporary file: a failed save
  // leaves an existing file as it was.
  view->Tag = 1;
  ImageIO1.SaveToFile(path);
  if (ImageIO1.Aborting) {
    throw std::runtime_error(
        "Cannot save \"" + path + "\": " +
        (ImageIO1.AbortReason.empty() ? std::string("the file could not be written") : ImageIO1.AbortReason));
  }
  SetPageCaption(page, CurrentFilePath);
  SetPanelText(0, " " + QFileInfo(CurrentFilePath).fileName() + " ");
  RefreshCommands();
  view->Tag = 0;
}

bool TFormMain::FileSaveAs() {
  TPage* page = ActivePage();
  if (!page || !page->View) return false;
  ImageIO1.SetAttachedView(page->View);
  TImageFileDialog& dialog = *SaveImageDialog1;
  dialog.FileName.clear();
  dialog.DefaultExt = SaveDefaultExt;
  ExeFolder = QCoreApplication::applicationDirPath() + "/";
  dialog.InitialDir = ExeFolder;
  dialog.PreviewImage = &page->View->Bitmap();
  const bool chosen = dialog.Execute();
  dialog.PreviewImage = nullptr;
  if (!chosen) {
    // The dialog's name was emptied: a page that saves under a chosen name
    // now has none.
    dialog.FileName.clear();
    if (page->property(kSaveAsName).isValid()) page->setProperty(kSaveAsName, QString());
    return false;
  }
  SaveAsChosen = true;
  const QString path = dialog.FileName;
  CurrentFileName = CurrentFilePath = path;
  SetPageCaption(page, QFileInfo(path).fileName());
  page->setProperty(kSaveAsName, path);
  FileSave();
  return page->View->Tag == 0;
}

void TFormMain::FileProperties() {
  if (!QFileInfo(CurrentFilePath).isFile()) {
    ShowInfo("Image must be opened from disk to enable properties dialog");
    return;
  }
  TImageView* view = ActiveView();
  if (!view) return;
  ImageIO1.SetAttachedView(view);
  ImageProc1.SetAttachedView(view);
  TPropertiesDlg dialog(this);
  dialog.ImageBox1->SetImage(view->Bitmap());
  // The labels describe the file itself: its parameters are read afresh,
  // so they never belong to another page's file or to a stale save.
  TImageIO reader;
  reader.ParamsFromFile(Utf8(CurrentFilePath));
  const TIOParams* params = reader.Params().FileType != ftUnknown ? &reader.Params() : &ImageIO1.Params();
  dialog.FillPropertiesDialog(params, CurrentFilePath);
  if (PropertiesHook) {
    PropertiesHook(dialog);
    return;
  }
  dialog.exec();
}

}  // namespace snapvane
