// The workspace: pages and their views, RefreshCommands, the status panel
// texts, New, Close, File Close All and the close query.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/formmain.h"
#include "app/fullscreen.h"
#include "app/icons.h"
#include "app/statustext.h"

namespace snapvane {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Commands usable exactly while a page exists.
const char* const kPageCommands[] = {
    "FileClose1",       "FileCloseAll1",     "FileSave1",          "FileSaveAs1",     "FileProperties1",
    "EditCopy1",        "EditCut1",          "EditCrop1",          "EditUndo1",       "ImageGrayScale1",
    "ImageBW1",         "Image16Color1",     "Image256Color1",     "ImageTrueColor1", "ImageBrightness1",
    "ImageEffects1",    "ImageRotate1",      "ImageCalcColors1",   "ImageResize1",    "ImageResample1",
    "ImageVertFlip1",   "ViewFullScreen1",   "OptionsBackground1", "Print1",          "ImageHorzFlip1",
    "ImageRotateLeft1", "ImageRotateRight1", "ActualPixel1",       "SelectRect1",     "SelectCircle1",
    "SelectPolygon1",   "SelectMove1",       "SelectZoom1",        "SelectNone1",
};

}  // namespace

int TFormMain::PageCount() const { return PageControl1->count(); }
TPage* TFormMain::Page(int index) const { return qobject_cast<TPage*>(PageControl1->widget(index)); }
TPage* TFormMain::ActivePage() const { return qobject_cast<TPage*>(PageControl1->currentWidget()); }
TImageView* TFormMain::ActiveView() const {
  TPage* p = ActivePage();
  return p ? p->View : nullptr;
}
int TFormMain::ActivePageIndex() const { return PageControl1->currentIndex(); }
void TFormMain::SetActivePage(int index) { PageControl1->setCurrentIndex(index); }
QString TFormMain::PageCaption(int index) const { return PageControl1->tabText(index); }

void TFormMain::SetPageCaption(TPage* page, const QString& caption) {
  PageControl1->setTabText(PageControl1->indexOf(page), caption);
}

void TFormMain::SetPageIcon(TPage* page, int imageIndex) {
  page->ImageIndex = imageIndex;
  PageControl1->setTabIcon(PageControl1->indexOf(page), TabIcon(imageIndex));
}

TPage* TFormMain::CreatePage() {
  auto* page = new TPage();
  page->setObjectName("TabSheet");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* view = new TImageView(page);
  view->setObjectName("ImageView");
  view->SetCentered(true);
  view->SetShowHint(true);
  view->SetScrollBars(true);
  view->SetMouseInteraction(TMouseInteraction::miSelect);
  view->SetZoomFilter(false);
  view->SelColor1 = 0x0000FF;
  view->SelColor2 = 0xFFFFFF;
  view->SetBackgroundStyle(TBackgroundStyle::bsSolid);
  view->SetBackground(AppSettings.imageviewbackgroundcolor);
  view->Tag = 0;
  layout->addWidget(view);
  page->View = view;
  ConnectView(view);
  // The command that fills the page shows the view once its image is in.
  view->hide();
  ImageIO1.SetAttachedView(view);
  ImageIO1.MsgLanguage = TMsgLanguage::msEnglish;
  ImageIO1.OnProgress = [this](void*, int percent) { ProgressBar1->setValue(std::clamp(percent, 0, 100)); };

  const int index = PageControl1->addTab(page, QString());
  PageControl1->setCurrentIndex(index);
  NewestPage = page;
  NewestView = view;
  PageControl1->setTabText(index, QStringLiteral("Image%1").arg(index));
  RefreshCommands();
  return page;
}

void TFormMain::ConnectView(TImageView* view) {
  connect(view, &TImageView::MouseDownOnImage, this,
          [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint ip, QPoint g) {
            RunCommand([&] { OnViewMouseDown(b, m, ip, g); });
          });
  connect(view, &TImageView::MouseMoveOnImage, this, [this](int x, int y) { OnViewMouseMove(x, y); });
  connect(view, &TImageView::MouseUpOnImage, this, [this](Qt::MouseButton) { OnViewMouseUp(); });
  connect(view, &TImageView::MouseInSelection, this, [this] { MouseInSelection = true; });
  connect(view, &TImageView::ImageDoubleClicked, this,
          [this, view] { RunCommand([&] { ShowFullScreen(this, *view, false); }); });
}

void TFormMain::OnViewMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint,
                                QPoint globalPos) {
  TImageView* view = ActiveView();
  if (!view) return;
  view->setFocus();
  SetPanelText(2, kMousePressPanelText);
  SetPanelText(3, kMousePressPanelText);
  // A fresh press in rectangle mode starts a new selection; Shift keeps the
  // old one so the new rectangle is added to it.
  if (!MouseInSelection && view->MouseInteraction() == TMouseInteraction::miSelect &&
      !(modifiers & Qt::ShiftModifier)) {
    view->SetSelectionVisible(false);
    view->RemoveSelection();
    view->SetSelectionVisible(true);
  }
  if (button == Qt::RightButton && view->MouseInteraction() != TMouseInteraction::miZoom)
    m_popup->popup(globalPos);
}

void TFormMain::OnViewMouseMove(int x, int y) {
  SetPanelWidth(2, 100);
  SetPanelWidth(3, 100);
  SetPanelText(2, QStringLiteral(" Horz: %1 pixels ").arg(x));
  SetPanelText(3, QStringLiteral(" Vert: %1 pixels ").arg(y));
  TImageView* view = ActiveView();
  if (view && view->HasSelection() && MouseInSelection) {
    const TSelection& s = view->Selection();
    const int h = s.Y2() - s.Y1(), w = s.X2() - s.X1();
    if (h > 0 && w > 0) {
      SetPanelWidth(2, 160);
      SetPanelWidth(3, 100);
      SetPanelText(2, QStringLiteral("Selected: %1 x %2 pixels ").arg(h).arg(w));
      SetPanelText(3, QString());
    }
  }
  MouseInSelection = false;
}

void TFormMain::OnViewMouseUp() {
  MouseInSelection = false;
  SetPanelText(3, kMousePressPanelText);
}

bool TFormMain::CommandAllowed(const QString& name, bool hasPage, bool picture) const {
  if (name == "EditPaste1" || name == "EditPasteSelection1") return picture && hasPage;
  if (name == "EditPasteNew1") return picture;
  if (name == "pop_Showwindow") return !isVisible();
  for (const char* n : kPageCommands)
    if (name == QLatin1String(n)) return hasPage;
  return true;
}

void TFormMain::RefreshCommands() {
  const bool hasPage = PageCount() > 0;
  // The clipboard is sampled here only, as the paste commands expect.
  const bool picture =
      m_sampleClipboard ? (m_clipboardPicture = ClipboardHoldsPicture()) : m_clipboardPicture;
  // Every bound command is usable unless it needs a page or a picture.
  for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
    if (!m_twins.contains(it.key())) SetCommandEnabled(it.key(), CommandAllowed(it.key(), hasPage, picture));
  ZoomCombo->setEnabled(hasPage);
  ToggleSelect->setEnabled(hasPage);
  for (const char* m : {"Flip1", "Rotate1", "Resize1", "Adjust1", "Image1", "Colors1", "Select1", "View1"})
    if (QMenu* menu = Menu(m)) menu->menuAction()->setEnabled(hasPage);

  TImageView* view = ActiveView();
  if (hasPage && view) {
    SetPanelText(1, Q(SizeText(view->Bitmap())));
    SetPanelText(4, Q(PixelFormatText(view->Bitmap().PixelFormat())));
  } else {
    for (int i = 1; i <= 4; ++i) SetPanelText(i, kNoPagePanelText);
  }
  PageControl1->setVisible(hasPage);
  QPalette pal = m_central->palette();
  pal.setColor(QPalette::Window, hasPage ? QColor(0xC0, 0xC0, 0xC0) : QColor(0x80, 0x80, 0x80));
  m_central->setPalette(pal);
  update();
}

void TFormMain::OnPageChange() {
  TImageView* view = ActiveView();
  if (!view || view->IsEmpty()) return;
  CurrentFilePath = PageControl1->tabText(PageControl1->currentIndex());
  ImageProc1.SetAttachedView(view);
  RefreshCommands();
}

void TFormMain::RemovePage(int index, bool refresh) {
  TPage* page = Page(index);
  if (!page) return;
  if (ImageProc1.AttachedView() == page->View) ImageProc1.SetAttachedView(nullptr);
  if (ImageIO1.AttachedView() == page->View) ImageIO1.SetAttachedView(nullptr);
  if (NewestPage == page) {
    NewestPage = nullptr;
    NewestView = nullptr;
  }
  {
    const QSignalBlocker block(PageControl1);
    PageControl1->removeTab(index);
    delete page;
    const int m = PageControl1->count();
    if (m > 0) {
      // The tab control makes the page after the closed one active (the
      // first when the last was closed); the window then steps back one,
      // wrapping to the last: the page before the closed one wins.
      const int next = index < m ? index : 0;
      PageControl1->setCurrentIndex((next - 1 + m) % m);
    }
  }
  if (PageCount() > 0) OnPageChange();
  if (refresh) RefreshCommands();
}

void TFormMain::ClosePage() {
  const int index = ActivePageIndex();
  if (index < 0) return;
  RemovePage(index, true);
}

// --- page commands ------------------------------------------------------

void TFormMain::FileNew() {
  TPage* page = CreatePage();
  TImageView* view = page->View;
  ImageProc1.SetAttachedView(view);
  const int index = PageControl1->indexOf(page);
  PageControl1->setTabText(index, QStringLiteral("Untitled%1").arg(index));
  SetPageIcon(page, 6);
  ImageProc1.ResizeCanvas(640, 480);
  try {
    ImageProc1.ClearUndo();
    SetPanelText(1, Q(SizeText(view->Bitmap())));
  } catch (...) {
    FileClose();
    SetPanelText(1, "   ");
    return;
  }
  view->show();
  RefreshCommands();
}

bool TFormMain::SaveActivePage() {
  if (SaveAsHook) return SaveAsHook();
  return FileSaveAs();
}

// Asks about an unsaved page. Returns false on Cancel (the caller aborts);
// keep tells whether the page stays open.
bool TFormMain::AskToSave(TPage* page, bool& keep) {
  keep = false;
  if (page->View->Tag != 1) return true;
  const QString caption = PageControl1->tabText(PageControl1->indexOf(page));
  switch (Ask(caption + " is not saved. Save it?", true)) {
    case TAnswer::Cancel:
      return false;
    case TAnswer::Yes:
      keep = true;
      SaveActivePage();
      return true;
    default:
      return true;
  }
}

void TFormMain::FileClose() {
  TPage* page = ActivePage();
  if (!page) return;
  bool keep = false;
  if (!AskToSave(page, keep)) throw TAbort();
  if (!keep) ClosePage();
}

void TFormMain::FileCloseAll() {
  const int passes = PageCount();
  for (int i = 0; i < passes; ++i) {
    TPage* page = ActivePage();
    if (!page) break;
    bool keep = false;
    if (!AskToSave(page, keep)) throw TAbort();
    if (!keep) ClosePage();
  }
}

bool TFormMain::CloseQuery() {
  const int passes = PageCount();
  for (int i = 0; i < passes; ++i) {
    TPage* page = ActivePage();
    if (!page) break;
    if (page->View->Tag == 1) {
      const QString caption = PageControl1->tabText(PageControl1->currentIndex());
      switch (Ask(caption + " is not saved. Save it?", true)) {
        case TAnswer::Cancel:
          return false;
        case TAnswer::Yes:
          // A save the user cancelled keeps the program open with the page.
          if (!SaveActivePage()) return false;
          break;
        default:
          break;
      }
    }
    RemovePage(ActivePageIndex(), false);
  }
  return true;
}

void TFormMain::ShowFileStatus(const TFileStatusInfo& params) {
  SetPanelText(2, QStringLiteral("ColorMapCount: %1 ").arg(params.ColorMapCount));
  SetPanelText(3, QStringLiteral("BitsPerSample: %1 ").arg(params.BitsPerSample));
  SetPanelText(4, Q(ColorCountText(params.BitsPerSample * params.SamplesPerPixel)) + " colors");
  SetPanelText(5, "FileType: " + Q(params.FileTypeDescription) + " ");
}

// --- view commands -----------------------------------------------------------

void TFormMain::SetSelectMode(const QString& action, TMouseInteraction mode) {
  Action(action)->setChecked(true);
  TImageView* view = ActiveView();
  if (!view) return;
  view->SetMouseInteraction(mode);
  if (action == "SelectNone1") {
    view->SetSelectionVisible(false);
    view->RemoveSelection();
    view->SetSelectionVisible(true);
  }
}

void TFormMain::ZoomBoxChange(const QString& text) {
  TImageView* view = ActiveView();
  if (!view) return;
  if (text == "FIT") {
    view->Fit();
    return;
  }
  // A typed "150" means 150 per cent as much as "150%" does.
  int percent = 0;
  const std::string number = (text.endsWith('%') ? text.chopped(1) : text).toStdString();
  if (!StrictStrToInt(number, percent)) throw std::runtime_error(InvalidIntegerMessage(number));
  view->SetZoom(percent);
}

void TFormMain::BindOwnCommands() {
  BindCommand("FileNew1", [this] { FileNew(); });
  BindCommand("FileClose1", [this] { FileClose(); });
  BindCommand("FileCloseAll1", [this] { FileCloseAll(); });
  BindCommand("FileExit1", [this] { close(); });
  BindCommand("SelectRect1", [this] { SetSelectMode("SelectRect1", TMouseInteraction::miSelect); });
  BindCommand("SelectCircle1", [this] { SetSelectMode("SelectCircle1", TMouseInteraction::miSelectCircle); });
  BindCommand("SelectPolygon1",
              [this] { SetSelectMode("SelectPolygon1", TMouseInteraction::miSelectPolygon); });
  BindCommand("SelectMove1", [this] { SetSelectMode("SelectMove1", TMouseInteraction::miScroll); });
  BindCommand("SelectZoom1", [this] { SetSelectMode("SelectZoom1", TMouseInteraction::miZoom); });
  BindCommand("SelectNone1", [this] { SetSelectMode("SelectNone1", TMouseInteraction::miScroll); });
  BindCommand("ActualPixel1", [this] {
    if (TImageView* v = ActiveView()) v->SetZoom(100);
  });
  BindCommand("ViewFullScreen1", [this] {
    if (TImageView* v = ActiveView()) ShowFullScreen(this, *v, true);
  });
  BindCommand("Toolbar1", [this] {
    // The action has already flipped its check: it is the new visibility.
    ToolBar2->setVisible(Action("Toolbar1")->isChecked());
    WriteMainSettings();
  });
  BindCommand("Statusbar2", [this] {
    statusBar()->setVisible(Action("Statusbar2")->isChecked());
    WriteMainSettings();
  });
  BindCommand("Automatic1", [this] {
    ScreenCapture1.Auto = Action("Automatic1")->isChecked();
    WriteMainSettings();
  });
  BindCommand("OptionsAutomatic1", [this] { Action("Automatic1")->trigger(); });
  BindCommand("Minimize1", [this] {
    ScreenCapture1.Minimize = Action("Minimize1")->isChecked();
    WriteMainSettings();
  });
  BindCommand("OptionsMinimize1", [this] { Action("Minimize1")->trigger(); });
  BindCommand("IncludeMouse1", [this] {
    WriteMainSettings();
    ScreenCapture1.DrawCursor = AppSettings.includemouseimage;
  });
  BindCommand("EnableHot1", [this] {
    const bool on = Action("EnableHot1")->isChecked();
    SetCaptureShortcuts(on);
    if (on && RegisterHotKeys) RegisterHotKeys();
    if (!on && UnregisterHotKeys) UnregisterHotKeys();
    WriteMainSettings();
  });
  BindEditCommands();
  BindCaptureCommands();
  BindFileCommands();
  BindHelpCommands();
}

}  // namespace snapvane
