// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/effectsdialog.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

#include "app/imageview.h"
#include "imaging/effects.h"
#include "imaging/imageproc.h"

namespace snapvane {

namespace {

// Shows the effects dialog and carries its result back to the caller. A changed control on the
// active page leads through RequestPreview to the preview engine, and PreviewDone copies the
// engine's answer into the two views. Pressing OK instead stops the engine and runs the active
// page's effect on the full source in a worker thread, while a nested event loop keeps the window
// painting. m_applying marks that time and turns away previews, a second OK and attempts to close.
// OpenEffectsDialog wraps the whole run in a session, which it commits after OK and cancels
// otherwise.
TEffectsPage* MakePage(int bit, QWidget* parent) {
  switch (bit) {
    case epContrast:
      return new TContrastPage(parent);
    case epHSV:
      return new THSVPage(parent);
    case epHSL:
      return new THSLPage(parent);
    case epRGB:
      return new TRGBPage(parent);
    case epUserFilter:
      return new TUserFilterPage(parent);
    case epEqualization:
      return new TEqualizationPage(parent);
    case epBumpMap:
      return new TBumpMapPage(parent);
    case epLens:
      return new TLensPage(parent);
    case epWave:
      return new TWavePage(parent);
    case epMorphFilters:
      return new TMorphFiltersPage(parent);
    case epRotate:
      return new TRotatePage(parent);
    case epFFT:
      return new TFftPage(parent);
    default:
      return nullptr;
  }
}

TImageView* MakeView(QWidget* parent, const char* name) {
  auto* view = new TImageView(parent);
  view->setObjectName(name);
  view->SetCentered(true);
  view->SetScrollBars(true);
  view->SetBackgroundStyle(TBackgroundStyle::bsChessboard);
  view->SetShowHint(false);
  view->setMinimumSize(260, 200);
  view->setFocusPolicy(Qt::NoFocus);
  return view;
}

}  // namespace

// Previews read m_shared, a copy taken here, so they do not depend on m_source, which accept
// changes in place. The source is held by reference and must outlive the dialog.
TEffectsDialog::TEffectsDialog(TBitmap& source, int mask, TColor background, QWidget* parent)
    : QDialog(parent),
      m_source(source),
      m_shared(std::make_shared<const TBitmap>(source)),
      m_engine(new TPreviewEngine(this)) {
  setObjectName("EffectsDialog");
  setWindowTitle("Effects");
  m_engine->SetSource(m_shared);

  auto* column = new QVBoxLayout(this);
  auto* views = new QHBoxLayout;
  auto* sourceColumn = new QVBoxLayout;
  auto* resultColumn = new QVBoxLayout;
  SourceView = MakeView(this, "SourceView");
  SourceView->SetMouseInteraction(TMouseInteraction::miNone);
  ResultView = MakeView(this, "ResultView");
  ResultView->SetMouseInteraction(TMouseInteraction::miNone);
  sourceColumn->addWidget(new QLabel("Source", this));
  sourceColumn->addWidget(SourceView, 1);
  resultColumn->addWidget(new QLabel("Result", this));
  resultColumn->addWidget(ResultView, 1);
  views->addLayout(sourceColumn, 1);
  views->addLayout(resultColumn, 1);
  column->addLayout(views, 1);

  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  for (int bit : EffectsPageBits()) {
    // A mask of 6 gives the Contrast (2) and HSV (4) pages. With bit 0 set the other bits no
    // longer matter.
    if (!(mask & epAll) && !(mask & bit)) continue;
    TEffectsPage* page = MakePage(bit, PageControl);
    page->Background = background;
    m_pages.push_back(page);
    PageControl->addTab(page, page->Caption());
    connect(page, &TEffectsPage::Changed, this, [this, page] {
      // A page behind another tab may change its controls without starting a preview.
      if (page == ActivePage()) RequestPreview();
    });
  }
  column->addWidget(PageControl);

  auto* bottom = new QHBoxLayout;
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(true);
  // Keeps its room so the buttons do not move when it appears.
  QSizePolicy keep = ProgressBar->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  ProgressBar->setSizePolicy(keep);
  ProgressBar->hide();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  OkButton = buttons->button(QDialogButtonBox::Ok);
  OkButton->setObjectName("OkButton");
  CancelButton = buttons->button(QDialogButtonBox::Cancel);
  CancelButton->setObjectName("CancelButton");
  bottom->addWidget(ProgressBar, 1);
  bottom->addWidget(buttons);
  column->addLayout(bottom);
  connect(buttons, &QDialogButtonBox::accepted, this, &TEffectsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TEffectsDialog::reject);

  connect(m_engine, &TPreviewEngine::Done, this, &TEffectsDialog::PreviewDone);
  connect(PageControl, &QTabWidget::currentChanged, this, &TEffectsDialog::PageChosen);
  connect(SourceView, &TImageView::MouseDownOnImage, this,
          [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint p, QPoint) {
            // Until a first preview has arrived there is no shown input, and so no scale to
            // convert the position with.
            if (button != Qt::LeftButton || !ActivePage() || m_shownInput == nullptr) return;
            if (p.x() < 0 || p.y() < 0 || p.x() >= m_shownInput->Width() || p.y() >= m_shownInput->Height())
              return;
            // Dividing by the scale leads back to full resolution: at a scale of 0.25, a press at
            // x = 100 on the copy becomes x = 400 on the source.
            ActivePage()->SourcePressed(
                QPoint(static_cast<int>(p.x() / m_shownScaleX), static_cast<int>(p.y() / m_shownScaleY)));
          });
  ResultView->installEventFilter(this);
  // Each resize restarts the wait, so a window being dragged to a new size asks for one preview
  // once it has rested for 120 ms.
  m_resizeTimer.setSingleShot(true);
  m_resizeTimer.setInterval(120);
  connect(&m_resizeTimer, &QTimer::timeout, this, &TEffectsDialog::RequestPreview);

  resize(900, 620);
  if (!m_pages.isEmpty()) {
    // The first tab became current before currentChanged was connected, so PageChosen has not run
    // for it and its reset happens here. No preview starts yet, because RequestPreview returns
    // while the dialog is hidden.
    m_reset.insert(m_pages.front());
    m_pages.front()->Reset(m_source);
    m_pages.front()->FirstControl()->setFocus();
  }
}

// Stops the engine while the members still exist. The engine itself is a child object and is
// deleted later, by the base destructor.
TEffectsDialog::~TEffectsDialog() { m_engine->Stop(); }

QList<TEffectsPage*> TEffectsDialog::VisiblePages() const { return m_pages; }

TEffectsPage* TEffectsDialog::ActivePage() const {
  return qobject_cast<TEffectsPage*>(PageControl->currentWidget());
}

TEffectsPage* TEffectsDialog::Page(int bit) const {
  for (TEffectsPage* page : m_pages)
    if (page->Bit() == bit) return page;
  return nullptr;
}

void TEffectsDialog::SetActivePage(int bit) {
  if (TEffectsPage* page = Page(bit)) PageControl->setCurrentWidget(page);
}

void TEffectsDialog::PageChosen(int) {
  TEffectsPage* page = ActivePage();
  if (!page) return;
  // Only the first visit resets a page, so values set earlier are still there when the user comes
  // back to its tab.
  if (!m_reset.contains(page)) {
    m_reset.insert(page);
    page->Reset(m_source);
  }
  // The keyboard follows to the new page unless it is on the tabs.
  if (!PageControl->tabBar()->hasFocus()) page->FirstControl()->setFocus();
  RequestPreview();
}

QSize TEffectsDialog::PreviewBox() const {
  // The maximum viewport size leaves scroll bars out of account, so the box does not change when
  // they come and go.
  const QSize box = ResultView->maximumViewportSize();
  return {std::max(1, box.width()), std::max(1, box.height())};
}

void TEffectsDialog::RequestPreview() {
  TEffectsPage* page = ActivePage();
  if (!page || m_applying || !isVisible()) return;
  const QSize box = PreviewBox();
  const QSize size = PreviewSize(m_shared->Width(), m_shared->Height(), box.width(), box.height());
  if (size.isEmpty()) return;
  // The two scales are taken from the whole-pixel preview size, so rounding can make them differ
  // slightly. A source 4000 wide shown 400 wide gives 0.1.
  const double sx = static_cast<double>(size.width()) / m_shared->Width();
  const double sy = static_cast<double>(size.height()) / m_shared->Height();
  TPreviewFn fn = page->Preview(sx, sy);
  // The request carries the page's bit, which PreviewDone uses to find the page again.
  const quint64 number =
      m_engine->Request(size, [fn, bit = page->Bit()](const TBitmap& in, TPreviewOutput& out) {
        fn(in, out);
        out.page = bit;
      });
  emit PreviewRequested(number);
}

void TEffectsDialog::PreviewDone(quint64 number, std::shared_ptr<const TBitmap> input,
                                 std::shared_ptr<const TPreviewOutput> out) {
  // A preview finished after a newer one was shown is dropped; an older one
  // still shows while newer changes are computed, so a drag keeps moving.
  if (number <= m_shown || m_applying) return;
  m_shown = number;
  // The pointer tells whether this is the reduced copy already on show. The scales change together
  // with it, so a press on the source view is converted with the scale of the picture the user
  // sees.
  if (input && input != m_shownInput) {
    m_shownInput = input;
    m_shownScaleX = static_cast<double>(input->Width()) / m_shared->Width();
    m_shownScaleY = static_cast<double>(input->Height()) / m_shared->Height();
    CopyBitmap(*input, SourceView->Bitmap());
    SourceView->Update();
  }
  CopyBitmap(out->result, ResultView->Bitmap());
  if (out->result.Empty()) ResultView->Bitmap() = TBitmap();
  ResultView->Update();
  // The result goes to the page that asked for it, which need not be the active one if the tab
  // changed in the meantime.
  for (TEffectsPage* page : m_pages)
    if (page->Bit() == out->page) page->ShowPreview(*out);
  emit PreviewShown(number);
}

const TBitmap& TEffectsDialog::PreviewSource() const { return SourceView->Bitmap(); }
const TBitmap& TEffectsDialog::PreviewResult() const { return ResultView->Bitmap(); }

void TEffectsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The first preview once the views have their size.
  QTimer::singleShot(0, this, &TEffectsDialog::RequestPreview);
}

bool TEffectsDialog::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed. It still goes on to the view, which has to handle its own resize.
  if (watched == ResultView && event->type() == QEvent::Resize && isVisible()) m_resizeTimer.start();
  return QDialog::eventFilter(watched, event);
}

void TEffectsDialog::closeEvent(QCloseEvent* event) {
  // While applying, the worker uses m_source and local variables of accept, so the dialog must
  // stay until the worker has been joined.
  if (m_applying) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TEffectsDialog::reject() {
  if (m_applying) return;
  m_engine->Stop();
  QDialog::reject();
}

void TEffectsDialog::accept() {
  TEffectsPage* page = ActivePage();
  if (m_applying || !page) return;
  // Set before the nested loop starts, since that loop delivers events that could otherwise lead
  // back into this method or show a late preview.
  m_applying = true;
  m_engine->Stop();
  // The effect is built here, on the user-interface thread, before the worker starts.
  const TEffectFn effect = page->Effect();
  PageControl->setEnabled(false);
  OkButton->setEnabled(false);
  CancelButton->setEnabled(false);
  ProgressBar->setValue(0);
  ProgressBar->show();

  // The effect runs on a worker so the dialog keeps painting its progress;
  // the progress handler is called here, on the user-interface thread.
  std::atomic<int> percent{-1};
  std::atomic<bool> done{false};
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      // Only the latest percentage is kept: if 10, 11 and 12 arrive between two polls, only 12 is
      // reported.
      effect(m_source, [&](int p) { percent.store(p, std::memory_order_relaxed); });
    } catch (...) {
      // An exception leaving the thread function would end the program, so it is kept and read
      // after the join.
      error = std::current_exception();
    }
    done.store(true, std::memory_order_release);
  });
  QEventLoop loop;
  QTimer poll;
  int reported = -1;
  auto report = [&] {
    const int p = percent.load(std::memory_order_relaxed);
    if (p == reported || p < 0) return;
    reported = p;
    // The bar is held to its range, while the handler receives the value as the effect gave it.
    ProgressBar->setValue(std::clamp(p, 0, 100));
    if (OnApplyProgress) OnApplyProgress(p);
  };
  connect(&poll, &QTimer::timeout, &loop, [&] {
    report();
    if (done.load(std::memory_order_acquire)) loop.quit();
  });
  poll.start(15);
  // If the worker finishes between this check and the loop's start, the next poll sees the flag
  // and quits the loop.
  if (!done.load(std::memory_order_acquire)) loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  // Picks up a percentage stored after the last poll, or one from an effect that ended before the
  // first.
  report();
  // Cleared before the dialog ends, because closeEvent ignores a close while it is set.
  m_applying = false;
  if (error) {
    // The source may be partly changed by now. Ending as cancelled makes OpenEffectsDialog drop
    // the session instead of committing it.
    m_error = error;
    QDialog::reject();
    return;
  }
  QDialog::accept();
}

bool OpenEffectsDialog(TImageProc& proc, int mask, QWidget* parent, const TEffectsDialogHook& hook) {
  bool anyPage = false;
  // Agrees with the constructor's choice of pages, so a mask such as 0 or 8192 returns before a
  // session is opened.
  for (int bit : EffectsPageBits()) anyPage = anyPage || (mask & (bit | epAll)) != 0;
  if (!anyPage) return false;
  TEffectsSession session;
  if (!session.Open(proc)) return false;
  bool confirmed = false;
  std::exception_ptr error;
  {
    // The dialog refers to the session's source, so this block destroys it before the session is
    // committed or cancelled. The outcome and the error are copied out first.
    TEffectsDialog dialog(session.Source(), mask, proc.Background(), parent);
    dialog.OnApplyProgress = [&proc](int percent) { proc.Progress(percent); };
    if (hook) {
      dialog.show();
      hook(dialog);
      if (dialog.isVisible()) dialog.reject();
      confirmed = dialog.result() == QDialog::Accepted;
    } else {
      confirmed = dialog.exec() == QDialog::Accepted;
    }
    error = dialog.Error();
  }
  if (error || !confirmed) {
    // The session is cancelled before the error is thrown on to the caller.
    session.Cancel();
    if (error) std::rethrow_exception(error);
    return false;
  }
  session.Commit();
  return true;
}

}  // namespace snapvane
