// SPDX-License-Identifier: GPL-3.0-or-later
// The workspace: pages and their views, RefreshCommands, the status panel
// texts, the close questions and the zoom box.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QProgressBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/annotationeditor.h"
#include "app/formmain.h"
#include "app/fullscreen.h"
#include "app/icons.h"
#include "app/statustext.h"

namespace snapvane {

namespace {
// Keeps one tab per picture: CreatePage builds a page with its own view, ConnectView routes that
// view's signals here, and RemovePage takes the page down again. The other methods mostly reach a
// view through ActiveView, so the current tab decides what they act on. RefreshCommands brings
// command states, panel texts and workspace colours in line with the current page, and is called
// after a change. The view's Tag holds the save state, where 1 means unsaved, and both close
// questions read it. The session's MouseInSelection flag links the separate mouse signals of one
// gesture.
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

int TFormMain::PageCount() const { return m_pages->count(); }
// The cast gives null for an index without a widget, so callers test the page and not the index.
TPage* TFormMain::Page(int index) const { return qobject_cast<TPage*>(m_pages->widget(index)); }
TPage* TFormMain::ActivePage() const { return qobject_cast<TPage*>(m_pages->currentWidget()); }
TImageView* TFormMain::ActiveView() const {
  TPage* p = ActivePage();
  return p ? p->View : nullptr;
}
int TFormMain::ActivePageIndex() const { return m_pages->currentIndex(); }
int TFormMain::PageIndex(const TPage* page) const { return m_pages->indexOf(page); }
void TFormMain::SetActivePage(int index) { m_pages->setCurrentIndex(index); }
QString TFormMain::PageCaption(int index) const { return m_pages->tabText(index); }

void TFormMain::SetPageCaption(TPage* page, const QString& caption) {
  m_pages->setTabText(m_pages->indexOf(page), caption);
}

// The index is kept on the page as well as drawn on the tab, since the tab itself holds only the
// finished icon.
void TFormMain::SetPageIcon(TPage* page, int imageIndex) {
  page->ImageIndex = imageIndex;
  m_pages->setTabIcon(m_pages->indexOf(page), TabIcon(imageIndex));
}

// Returns an empty page that is already the current tab, with its view still hidden. The caller
// has to put an image in, set Tag and show the view. RefreshCommands runs before that, so a caller
// that fills the page refreshes again afterwards.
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
  // The image reader follows the newest view; RemovePage detaches it again if that page goes
  // first.
  m_imageIO.SetAttachedView(view);
  m_imageIO.MsgLanguage = TMsgLanguage::msEnglish;
  m_imageIO.OnProgress = [this](void*, int percent) { m_progress->setValue(std::clamp(percent, 0, 100)); };

  const int index = m_pages->addTab(page, QString());
  m_pages->setCurrentIndex(index);
  m_newestPage = page;
  // The name uses the tab's zero-based position, so the first page is Image0. Positions are reused
  // after a page closes, so two tabs can carry the same name.
  m_pages->setTabText(index, QStringLiteral("Image%1").arg(index));
  RefreshCommands();
  return page;
}

// Connects one view for its whole life; call it once per view, or each handler would run twice.
// The double-click handler may hold the raw view pointer because the connection ends when the view
// is destroyed.
void TFormMain::ConnectView(TImageView* view) {
  connect(&view->Annotator(), &TAnnotationEditor::Changed, this, [this] { RefreshCommands(); });
  connect(view, &TImageView::MouseDownOnImage, this,
          [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint, QPoint g) {
            RunCommand([&] { OnViewMouseDown(b, m, g); });
          });
  connect(view, &TImageView::MouseMoveOnImage, this, [this](int x, int y) { OnViewMouseMove(x, y); });
  connect(view, &TImageView::MouseUpOnImage, this, [this](Qt::MouseButton) { OnViewMouseUp(); });
  connect(view, &TImageView::MouseInSelection, this, [this] { m_session.MouseInSelection = true; });
  connect(view, &TImageView::ImageDoubleClicked, this,
          [this, view] { RunCommand([&] { ShowFullScreen(this, *view, false); }); });
}

// Relies on MouseInSelection as the view's signals left it: a press inside the existing selection
// must not clear that selection, or it could not be grabbed.
void TFormMain::OnViewMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint globalPos) {
  TImageView* view = ActiveView();
  if (!view) return;
  view->setFocus();
  SetPanelText(2, kMousePressPanelText);
  SetPanelText(3, kMousePressPanelText);
  // A fresh press in rectangle mode starts a new selection; Shift keeps the
  // old one so the new rectangle is added to it.
  if (!m_session.MouseInSelection && view->MouseInteraction() == TMouseInteraction::miSelect &&
      !(modifiers & Qt::ShiftModifier)) {
    view->SetSelectionVisible(false);
    view->RemoveSelection();
    view->SetSelectionVisible(true);
  }
  // The menu needs screen coordinates, which is why the signal's second point is passed on. popup
  // returns at once, so nothing after it may rely on a choice having been made.
  if (button == Qt::RightButton && view->MouseInteraction() != TMouseInteraction::miZoom)
    Menu(place::kContextMenu)->popup(globalPos);
}

// Shows the position first, then replaces it with the selection's size if the pointer was reported
// inside a selection with a positive width and height.
void TFormMain::OnViewMouseMove(int x, int y) {
  SetPanelWidth(2, 100);
  SetPanelWidth(3, 100);
  SetPanelText(2, QStringLiteral(" Horz: %1 pixels ").arg(x));
  SetPanelText(3, QStringLiteral(" Vert: %1 pixels ").arg(y));
  TImageView* view = ActiveView();
  if (view && view->HasSelection() && m_session.MouseInSelection) {
    const TSelection& s = view->Selection();
    const int h = s.Y2() - s.Y1(), w = s.X2() - s.X1();
    if (h > 0 && w > 0) {
      SetPanelWidth(2, 160);
      SetPanelWidth(3, 100);
      SetPanelText(2, QStringLiteral("Selected: %1 x %2 pixels ").arg(h).arg(w));
      SetPanelText(3, QString());
    }
  }
  // The flag counts for one move only; the view has to report the pointer inside the selection
  // again before the next one.
  m_session.MouseInSelection = false;
}

void TFormMain::OnViewMouseUp() {
  m_session.MouseInSelection = false;
  SetPanelText(3, kMousePressPanelText);
}

// Safe to call with no page open: the panels then get the placeholder text and the tab control is
// hidden. While m_sampleClipboard is off, the last known clipboard answer stays in use.
void TFormMain::RefreshCommands() {
  const bool hasPage = PageCount() > 0;
  // The clipboard is sampled here only, as the paste commands expect.
  if (m_sampleClipboard) m_clipboardPicture = ClipboardHoldsPicture();
  ApplyRules(State());
  m_zoom->setEnabled(hasPage);

  TImageView* view = ActiveView();
  if (hasPage && view) {
    SetPanelText(1, Q(SizeText(view->Bitmap())));
    SetPanelText(4, Q(PixelFormatText(view->Bitmap().PixelFormat())));
  } else {
    for (int i = 1; i <= 4; ++i) SetPanelText(i, kNoPagePanelText);
  }
  m_pages->setVisible(hasPage);
  QPalette pal = m_central->palette();
  pal.setColor(QPalette::Window, hasPage ? QColor(0xC0, 0xC0, 0xC0) : QColor(0x80, 0x80, 0x80));
  m_central->setPalette(pal);
  update();
}

void TFormMain::OnPageChange() {
  TImageView* view = ActiveView();
  // A page whose image is not in yet leaves the session path and the image processor as they were.
  if (!view || view->IsEmpty()) return;
  m_session.CurrentFilePath = m_pages->tabText(m_pages->currentIndex());
  m_imageProc.SetAttachedView(view);
  RefreshCommands();
}

// Detaches everything that points at the page before deleting it, since the processor, the reader
// and m_newestPage would otherwise keep dangling pointers. An index without a page does nothing.
void TFormMain::RemovePage(int index, bool refresh) {
  TPage* page = Page(index);
  if (!page) return;
  if (m_imageProc.AttachedView() == page->View) m_imageProc.SetAttachedView(nullptr);
  if (m_imageIO.AttachedView() == page->View) m_imageIO.SetAttachedView(nullptr);
  if (m_newestPage == page) m_newestPage = nullptr;
  {
    // Silences the tab control so that no slot reacts to the intermediate tab or to a page being
    // deleted.
    const QSignalBlocker block(m_pages);
    m_pages->removeTab(index);
    delete page;
    const int m = m_pages->count();
    if (m > 0) {
      // The tab control makes the page after the closed one active (the
      // first when the last was closed); the window then steps back one,
      // wrapping to the last: the page before the closed one wins.
      const int next = index < m ? index : 0;
      // With four pages, closing index 2 leaves m = 3 and next = 2, so (2 - 1 + 3) % 3 = 1.
      // Closing index 0 gives (0 - 1 + 3) % 3 = 2, the last page. Adding m keeps the left side
      // from going negative.
      m_pages->setCurrentIndex((next - 1 + m) % m);
    }
  }
  // Stands in for the page-change signal blocked above. It can refresh the commands by itself, so
  // a false refresh only skips the extra call, which matters once the last page is gone.
  if (PageCount() > 0) OnPageChange();
  if (refresh) RefreshCommands();
}

// Closes without a question; asking is left to AskToSave.
void TFormMain::ClosePage() {
  const int index = ActivePageIndex();
  if (index < 0) return;
  RemovePage(index, true);
}

// Save As of the active page, run as part of the command that asked (its
// failures are that command's): true when the image was saved.
static bool SaveActivePageAs(TFormMain& form) {
  TPage* page = form.ActivePage();
  if (!page) return false;
  const TCommand* saveAs = form.Commands().Find("FileSaveAs1");
  if (!saveAs || !saveAs->Run) return false;
  saveAs->Run();
  // Run reports no result here, so Tag tells whether the page is now saved.
  return page->View->Tag == 0;
}

// Returns false only for Cancel. keep turns true on Yes, before the save runs, so it reports the
// answer and not how the save ended.
bool TFormMain::AskToSave(TPage* page, bool& keep) {
  keep = false;
  if (page->View->Tag != 1) return true;
  const QString caption = m_pages->tabText(m_pages->indexOf(page));
  switch (Dialogs().Ask(caption + " is not saved. Save it?", true)) {
    case TAnswer::Cancel:
      return false;
    case TAnswer::Yes:
      keep = true;
      SaveActivePageAs(*this);
      return true;
    default:
      return true;
  }
}

bool TFormMain::CloseQuery() {
  // Counted once up front because every pass removes a page. The active page is handled each time,
  // and RemovePage then activates the one before it. Pages closed before a Cancel stay closed.
  const int passes = PageCount();
  for (int i = 0; i < passes; ++i) {
    TPage* page = ActivePage();
    if (!page) break;
    if (page->View->Tag == 1) {
      const QString caption = m_pages->tabText(m_pages->currentIndex());
      switch (Dialogs().Ask(caption + " is not saved. Save it?", true)) {
        case TAnswer::Cancel:
          return false;
        case TAnswer::Yes:
          // A save the user cancelled keeps the program open with the page.
          if (!SaveActivePageAs(*this)) return false;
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
  // The product is the bits per pixel: 8 bits in 3 samples gives 24.
  SetPanelText(4, Q(ColorCountText(params.BitsPerSample * params.SamplesPerPixel)) + " colors");
  SetPanelText(5, "FileType: " + Q(params.FileTypeDescription) + " ");
}

// Accepts FIT, a whole number, or a number with one trailing percent sign. Other text throws
// before SetZoom, so the zoom stays as it was and the caller has to handle the exception.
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

}  // namespace snapvane
