// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/imagecommands.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "app/commandcontext.h"
#include "app/effectsdialog.h"
#include "app/frmconvbw.h"
#include "app/frmresres.h"
#include "app/frmrotate.h"
#include "app/frmstat.h"
#include "app/imageview.h"
#include "app/statustext.h"
#include "formats/imageio.h"
#include "imaging/imageproc.h"

namespace snapvane {

namespace {

// Stands in for the view while an operation runs on a worker thread: the
// operation reaches the view's buffer, background and selection, but its
// change notification (which repaints a widget) is kept for the user
// interface thread.
class TWorkerHost : public TImageHost {
 public:
  // The background is copied here on the window's thread. The operation then reads and writes this
  // copy, and RunWithProgress hands a changed colour back to the view once the worker has ended.
  explicit TWorkerHost(TImageView& view) : m_view(view), m_background(view.HostBackground()) {}
  TBitmap* HostImage() override { return m_view.HostImage(); }
  TColor HostBackground() const override { return m_background; }
  void SetHostBackground(TColor color) override { m_background = color; }
  const TSelection& HostSelection() const override { return m_view.HostSelection(); }
  const TSelectionMask& HostMask() const override { return m_view.HostMask(); }
  void HostImageChanged() override { m_changed = true; }
  bool Changed() const { return m_changed; }

 private:
  TImageView& m_view;
  TColor m_background;
  // Set by the operation on the worker thread and read by RunWithProgress after the join, which
  // then sends the notification to the view.
  std::atomic<bool> m_changed{false};
};

// Raised and lowered on the thread that calls RunWithProgress, around its waiting loop. A count
// rather than a flag keeps the answer right if one wait is nested in another.
int g_running = 0;

// The context's callbacks may be left unset. Calling an empty std::function throws, so these
// helpers test it first and do nothing without one.
void ShowProgress(const TImageCommandContext& ctx) {
  if (ctx.ShowProgress) ctx.ShowProgress(true);
}

void HideProgress(const TImageCommandContext& ctx) {
  if (ctx.ShowProgress) ctx.ShowProgress(false);
}

void Attach(const TImageCommandContext& ctx) { ctx.Proc->SetAttachedView(ctx.View); }

void SetPanel(const TImageCommandContext& ctx, int panel, const QString& text) {
  if (ctx.SetPanel) ctx.SetPanel(panel, text);
}

QString SizePanelText(const TImageView& view) { return QString::fromStdString(SizeText(view.Bitmap())); }
QString FormatPanelText(const TImageView& view) {
  return QString::fromStdString(PixelFormatText(view.Bitmap().PixelFormat()));
}

// A dialog made for one command: modal, released when the command ends.
bool RunDialog(const TImageCommandContext& ctx, QDialog& dialog) {
  if (ctx.RunDialog) return ctx.RunDialog(dialog);
  return dialog.exec() == QDialog::Accepted;
}

// The effects dialog runs through the context's dialog runner too: an
// answer that leaves it open counts as OK (accept) or Cancel (reject). It
// comes shown without modality; hidden first, the runner shows it modal.
bool RunEffects(const TImageCommandContext& ctx, int mask) {
  // The callback runs the dialog to its end inside OpenEffectsDialog. It captures ctx by
  // reference, which holds because ctx outlives that call.
  return OpenEffectsDialog(*ctx.Proc, mask, ctx.Parent, [&ctx](TEffectsDialog& dialog) {
    dialog.hide();
    const bool ok = RunDialog(ctx, dialog);
    if (!dialog.isVisible()) return;
    if (ok)
      dialog.accept();
    else
      dialog.reject();
  });
}

}  // namespace

bool ImageOperationRunning() { return g_running > 0; }

// View is the page active at this moment; a later page change does not alter the context. The
// callbacks hold a reference to window, so the context must not outlive it.
TImageCommandContext ImageCommandContext(TCommandContext& window, TfrmStatus* status) {
  TImageCommandContext ctx;
  ctx.Parent = window.Window();
  ctx.View = window.ActiveView();
  ctx.Proc = &window.ImageProc1();
  ctx.IO = &window.ImageIO1();
  ctx.Status = status;
  ctx.ShowProgress = [&window](bool on) { window.ShowProgress(on); };
  ctx.SetPanel = [&window](int panel, const QString& text) { window.SetPanelText(panel, text); };
  ctx.ShowInfo = [&window](const QString& text) { window.Dialogs().Inform(text); };
  ctx.RunDialog = [&window](QDialog& dialog) { return window.Dialogs().RunDialog(dialog); };
  return ctx;
}

void RunWithProgress(const TImageCommandContext& ctx, const std::function<void()>& op, bool undoStored) {
  TImageProc& proc = *ctx.Proc;
  TImageView& view = *ctx.View;
  TWorkerHost host(view);
  std::atomic<int> percent{0};
  const TProgressEvent saved = proc.OnProgress;
  // During the operation the handler just stores a number. The timer below passes it to the saved
  // handler on the window's thread, at most once per 20 ms however often the operation reports.
  proc.OnProgress = [&percent](void*, int p) { percent.store(p, std::memory_order_relaxed); };
  proc.SetAttachedView(&host);
  const bool autoUndo = proc.AutoUndo;
  // With the undo image already stored by the command, automatic undo is switched off for this run
  // and put back below.
  if (undoStored) proc.AutoUndo = false;
  // The buffer may be reallocated under the view's feet: the view keeps
  // its last picture on screen until the operation is done.
  view.setUpdatesEnabled(false);

  QEventLoop loop;
  QTimer tick;
  tick.setInterval(20);
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (saved) saved(nullptr, std::clamp(percent.load(std::memory_order_relaxed), 0, 100));
  });
  tick.start();
  std::exception_ptr failure;
  {
    // The jthread joins when this block ends. From there on the operation is over, and failure,
    // the host and the view's buffer can be read without a lock.
    std::jthread worker([&] {
      try {
        op();
      } catch (...) {
        // An exception that left the thread's function would end the program, so it is carried
        // over and thrown again at the end.
        failure = std::current_exception();
      }
      // Queued, so that quit is handled inside the loop. A direct call by an operation that
      // finishes before exec starts would be lost and the wait would not end.
      QMetaObject::invokeMethod(
          &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // Paint, timers and the window system go on; keys and clicks wait.
    ++g_running;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    --g_running;
  }
  tick.stop();
  // The component must let go of host before this function returns, since host lives on this stack
  // frame.
  proc.SetAttachedView(&view);
  proc.OnProgress = saved;
  proc.AutoUndo = autoUndo;
  if (host.HostBackground() != view.HostBackground()) view.SetHostBackground(host.HostBackground());
  // The timer may have missed the last value: an operation that goes from 60 to 100 between two
  // ticks would otherwise leave the bar at 60.
  if (saved) saved(nullptr, std::clamp(percent.load(), 0, 100));
  view.setUpdatesEnabled(true);
  // Sent after the join and after updates are enabled again, because it rebuilds the mask if
  // needed and emits ImageChanged on this thread.
  if (host.Changed()) view.HostImageChanged();
  view.Update();
  // Thrown last, when the component and the view are back in their normal state.
  if (failure) std::rethrow_exception(failure);
}

// Runs directly on the calling thread, without worker or progress bar. The undo image has to be
// stored before the picture is mirrored.
void ImageFlip(const TImageCommandContext& ctx, int direction) {
  if (!ctx.View) return;
  Attach(ctx);
  ctx.Proc->StoreUndoImage();
  ctx.IO->SetAttachedView(ctx.View);
  ctx.Proc->MirrorImage(direction);
}

void ImageRotateQuarter(const TImageCommandContext& ctx, int angle) {
  if (!ctx.View) return;
  Attach(ctx);
  ctx.IO->SetAttachedView(ctx.View);
  ctx.Proc->StoreUndoImage();
  ShowProgress(ctx);
  // The true at the end tells RunWithProgress that StoreUndoImage has already run, so the same
  // picture is not kept twice.
  RunWithProgress(
      ctx, [&] { ctx.Proc->RotateImage(angle, true); }, true);
  HideProgress(ctx);
  SetPanel(ctx, 1, SizePanelText(*ctx.View));
}

// No undo image is stored here. RunWithProgress is called without undoStored, so the component's
// own AutoUndo setting decides, and a cancelled dialog leaves the stored undo image as it was.
void ImageRotate(const TImageCommandContext& ctx) {
  if (!ctx.View) return;
  Attach(ctx);
  TfRotate dialog(ctx.Parent);
  ctx.IO->SetAttachedView(ctx.View);
  dialog.SetSource(*ctx.View);
  ShowProgress(ctx);
  if (RunDialog(ctx, dialog)) {
    // The answers are read out before the worker starts, so that the operation does not reach into
    // a widget from another thread.
    const int angle = dialog.Angle();
    const bool antialias = dialog.Antialias();
    RunWithProgress(ctx, [&] { ctx.Proc->RotateImage(angle, antialias); });
  }
  HideProgress(ctx);
  SetPanel(ctx, 1, SizePanelText(*ctx.View));
}

void ImageResizeCanvas(const TImageCommandContext& ctx) {
  if (!ctx.View) return;
  ShowProgress(ctx);
  Attach(ctx);
  ctx.Proc->StoreUndoImage();
  TfResize dialog(ctx.Parent);
  dialog.OriginalWidth = ctx.View->Bitmap().Width();
  dialog.OriginalHeight = ctx.View->Bitmap().Height();
  dialog.setWindowTitle("Canvas");
  dialog.SetHeaderText("  Canvas Size");
  dialog.CanvasMode = true;
  dialog.SetSource(&ctx.View->Bitmap(), ctx.View->Background());
  if (RunDialog(ctx, dialog)) {
    if (ctx.Status) ctx.Status->ShowStatus("Resizing canvas...");
    const int w = dialog.ChosenWidth(), h = dialog.ChosenHeight();
    // A width or height of zero or less skips the operation, and the picture keeps its size.
    if (w > 0 && h > 0)
      RunWithProgress(
          ctx, [&] { ctx.Proc->ResizeCanvas(w, h); }, true);
    HideProgress(ctx);
    if (ctx.Status) ctx.Status->hide();
    SetPanel(ctx, 1, SizePanelText(*ctx.View));
  } else {
    HideProgress(ctx);
  }
}

void ImageResample(const TImageCommandContext& ctx) {
  if (!ctx.View) return;
  Attach(ctx);
  ctx.Proc->StoreUndoImage();
  TfResize dialog(ctx.Parent);
  dialog.OriginalWidth = ctx.View->Bitmap().Width();
  dialog.OriginalHeight = ctx.View->Bitmap().Height();
  dialog.setWindowTitle("Resize");
  dialog.SetHeaderText("  Resize (Resample) image");
  dialog.CanvasMode = false;
  // The same dialog class serves the canvas command; these two flags select resampling, where the
  // filter choice is read as well.
  dialog.ResampleMode = true;
  dialog.SetSource(&ctx.View->Bitmap(), ctx.View->Background());
  ShowProgress(ctx);
  if (RunDialog(ctx, dialog)) {
    if (ctx.Status) ctx.Status->ShowStatus("Resizing image...");
    const int w = dialog.ChosenWidth(), h = dialog.ChosenHeight(), filter = dialog.FilterIndex();
    if (w > 0 && h > 0)
      RunWithProgress(
          ctx, [&] { ctx.Proc->ResampleImage(w, h, filter); }, true);
  }
  HideProgress(ctx);
  if (ctx.Status) ctx.Status->hide();
  SetPanel(ctx, 1, SizePanelText(*ctx.View));
}

void ImageGrayScale(const TImageCommandContext& ctx) {
  if (!ctx.View) return;
  Attach(ctx);
  ctx.Proc->StoreUndoImage();
  ShowProgress(ctx);
  RunWithProgress(
      ctx, [&] { ctx.Proc->MakeGray(); }, true);
  HideProgress(ctx);
  SetPanel(ctx, 4, "Grayscale " + FormatPanelText(*ctx.View));
}

void ImageTrueColor(const TImageCommandContext& ctx) {
  if (!ctx.View) return;
  Attach(ctx);
  ctx.Proc->StoreUndoImage();
  ShowProgress(ctx);
  RunWithProgress(
      ctx, [&] { ctx.Proc->MakeTrueColor(); }, true);
  HideProgress(ctx);
  SetPanel(ctx, 4, FormatPanelText(*ctx.View));
}

void ImageReduceColors(const TImageCommandContext& ctx, int colors) {
  if (!ctx.View) return;
  Attach(ctx);
  ctx.Proc->StoreUndoImage();
  ShowProgress(ctx);
  RunWithProgress(
      ctx, [&] { ctx.Proc->ReduceColors(colors); }, true);
  HideProgress(ctx);
  SetPanel(ctx, 4, FormatPanelText(*ctx.View));
  ctx.View->Update();
}

// Counting stores no undo image itself. count is written on the worker and read after
// RunWithProgress has joined it, so it needs no lock.
void ImageCalcColors(const TImageCommandContext& ctx) {
  if (!ctx.View) return;
  Attach(ctx);
  int count = 0;
  RunWithProgress(ctx, [&] { count = ctx.Proc->CountColors(); });
  if (ctx.ShowInfo) ctx.ShowInfo(ColorCountMessage(count));
}

QString ColorCountMessage(int count) { return QStringLiteral("The active image has %1 colors. ").arg(count); }

void ImageBlackWhite(const TImageCommandContext& ctx) {
  if (!ctx.View) return;
  Attach(ctx);
  ctx.Proc->StoreUndoImage();
  ShowProgress(ctx);
  {
    // The inner block destroys the dialog before the progress bar is hidden and the panel is set.
    TfConvBW dialog(ctx.Parent);
    if (RunDialog(ctx, dialog)) {
      // The dialog's area of the window is painted again before the work.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      if (dialog.Ordered()) {
        RunWithProgress(
            ctx, [&] { ctx.Proc->MakeBlackWhiteDither(); }, true);
      } else {
        const int threshold = dialog.Threshold();
        RunWithProgress(
            ctx, [&] { ctx.Proc->MakeBlackWhiteThreshold(threshold); }, true);
      }
    }
  }
  HideProgress(ctx);
  SetPanel(ctx, 4, "Black & White");
}

// The dialog works on ctx.Proc itself, so the component is attached and the undo image stored
// before it opens. ImageBrightness takes the same path with the other page set.
void ImageEffects(const TImageCommandContext& ctx) {
  if (!ctx.View) return;
  ShowProgress(ctx);
  Attach(ctx);
  ctx.Proc->StoreUndoImage();
  RunEffects(ctx, kEffectPages);
  HideProgress(ctx);
}

void ImageBrightness(const TImageCommandContext& ctx) {
  if (!ctx.View) return;
  Attach(ctx);
  ctx.Proc->StoreUndoImage();
  ShowProgress(ctx);
  RunEffects(ctx, kAdjustPages);
  HideProgress(ctx);
}

}  // namespace snapvane
