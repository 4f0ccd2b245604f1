// SPDX-License-Identifier: GPL-3.0-or-later
// The Image and Colors commands, written against what they need of the
// window: the active page's view, the processing and file components, the
// progress bar, the status window, the status panels and the message box.
// The Image and Colors command families run each command through one of
// these functions.
#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace snapvane {

class TCommandContext;
class TImageIO;
class TImageProc;
class TImageView;
class TfrmStatus;

struct TImageCommandContext {
  QWidget* Parent = nullptr;     // parent of the dialogs
  TImageView* View = nullptr;    // the active page's view; null: the command does nothing
  TImageProc* Proc = nullptr;    // the window's processing component
  TImageIO* IO = nullptr;        // the window's file component
  TfrmStatus* Status = nullptr;  // "Processing ..." window
  // Shows the progress bar at position 0 (true) or hides it; the processing
  // component's progress events move it.
  std::function<void(bool on)> ShowProgress;
  std::function<void(int panel, const QString& text)> SetPanel;
  std::function<void(const QString& text)> ShowInfo;
  // Runs a modal dialog: true when it was accepted. Without one the dialog
  // runs its own modal loop.
  std::function<bool(QDialog& dialog)> RunDialog;
};

// The context of a command of the window's families, for the active page
// (View is null without one); status: the window's "Processing ..." window.
TImageCommandContext ImageCommandContext(TCommandContext& window, TfrmStatus* status = nullptr);

// Runs op (which works on ctx.Proc, attached to ctx.View) on a worker
// thread while the window keeps painting: the component's progress handler
// is called on the window's thread with the operation's progress, the view is repainted once the operation is
// done. Input to the window waits until then. What op throws is thrown here. undoStored: the command has just
// stored this very image as the undo image, so the operation need not copy it again.
void RunWithProgress(const TImageCommandContext& ctx, const std::function<void()>& op,
                     bool undoStored = false);
// True while RunWithProgress waits for its operation: commands and closing
// the window wait until the page's buffer is the window's again.
bool ImageOperationRunning();

// direction: 0 horizontal, 1 vertical.
void ImageFlip(const TImageCommandContext& ctx, int direction);
// Left (-90) and Right (90), antialiased.
void ImageRotateQuarter(const TImageCommandContext& ctx, int angle);
void ImageRotate(const TImageCommandContext& ctx);
void ImageResizeCanvas(const TImageCommandContext& ctx);
void ImageResample(const TImageCommandContext& ctx);
void ImageGrayScale(const TImageCommandContext& ctx);
void ImageTrueColor(const TImageCommandContext& ctx);
// 16 or 256 colours.
void ImageReduceColors(const TImageCommandContext& ctx, int colors);
void ImageCalcColors(const TImageCommandContext& ctx);
void ImageBlackWhite(const TImageCommandContext& ctx);
// The effects dialog with the effect pages (Effects...) or the adjustment
// pages (Brightness, Contrast).
constexpr int kEffectPages = 4000;
constexpr int kAdjustPages = 4190;
void ImageEffects(const TImageCommandContext& ctx);
void ImageBrightness(const TImageCommandContext& ctx);

// "The active image has N colors. "
QString ColorCountMessage(int count);

}  // namespace snapvane
