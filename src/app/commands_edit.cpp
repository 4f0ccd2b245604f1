// SPDX-License-Identifier: GPL-3.0-or-later
// The edit commands and the Edit menu: undo, the clipboard, crop. Every
// command attaches the processing component to the active page's view
// before it works on the image.
#include <QAction>

#include "app/clipboardbridge.h"
#include "app/commandfamilies.h"
#include "app/imageview.h"
#include "app/statustext.h"
#include "imaging/geometry.h"
#include "imaging/imageproc.h"

namespace snapvane {

namespace {

// Runs the edit commands on the active page, or on a new page for a paste into a new image.
// Declare binds each command to a private handler, and the handlers share one processing
// component, ImageProc1, which works on whichever view was attached last. A handler therefore
// attaches its own view before it changes or copies a picture. Where a handler stores an undo
// image for that view, it does so after attaching and before the change. Refusals are told to the
// user through Dialogs.
constexpr const char* kNoClipboardImage = "There is no image in the Clipboard.";
constexpr const char* kNothingToCrop = "Please select an area of the image to crop";
constexpr const char* kNothingToCopy = "The image is empty: there is nothing to copy.";
constexpr const char* kNothingToCut = "The image is empty: there is nothing to cut.";

class TEditCommands : public TCommandFamily {
 public:
  explicit TEditCommands(TCommandContext& context) : m_ctx(context) {}

  void Declare(TCommandTable& t) override {
    using namespace place;
    t.AddMenu({.Name = "Edit1",
               .Caption = "&Edit",
               .Hint = "Edit commands",
               .Place = {kMenuBar, 20},
               .Enabled = rule::Always});
    // Paste1 is a submenu placed among the commands of Edit1: at 30 it falls between Copy at 20
    // and Crop at 40.
    t.AddMenu({.Name = "Paste1", .Caption = "&Paste", .Place = {"Edit1", 30}, .Enabled = rule::Always});
    t.Add({.Name = "EditCut1",
           .Caption = "Cut",
           .Hint = "Cut|Cut selection to clipboard",
           .Icon = "cut",
           .Places = {{"Edit1", 10}, {kContextMenu, 10}, {kToolBar, 30, true}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { Cut(); }});
    t.Add({.Name = "EditCopy1",
           .Caption = "&Copy",
           .Hint = "Copy|Copies the selection and puts it on the Clipboard",
           .Shortcut = "Ctrl+C",
           .Icon = "copy",
           .Places = {{"Edit1", 20}, {kContextMenu, 20}, {kToolBar, 40}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { Copy(); }});
    // Shares Ctrl+V with EditPasteNewKey1. Their rules must not hold at the same time: this one
    // needs an open page, the other needs none. If both were enabled, Qt would find the key
    // ambiguous and trigger neither.
    t.Add({.Name = "EditPaste1",
           .Caption = "&Paste clipboard to active image",
           .Hint = "Paste|Inserts Clipboard contents",
           .Shortcut = "Ctrl+V",
           .Icon = "paste",
           .Places = {{"Paste1", 10}, {kContextMenu, 30}, {kToolBar, 50}},
           .Enabled = rule::NeedsPageAndPicture,
           .Run = [this] { Paste(); }});
    t.Add({.Name = "EditPasteSelection1",
           .Caption = "Paste to &selection",
           .Hint = "Paste clipboard to selected area",
           .Icon = "pastesel",
           .Places = {{"Paste1", 20}, {kContextMenu, 40}, {kToolBar, 60}},
           .Enabled = rule::NeedsPageAndPicture,
           .Run = [this] { PasteSelection(); }});
    // Needs a picture in the clipboard but no page, since PasteNew makes the page itself.
    t.Add({.Name = "EditPasteNew1",
           .Caption = "Paste clipboard into new image",
           .Shortcut = "Ctrl+Shift+V",
           .Icon = "pastenew",
           .Places = {{"Paste1", 30}},
           .Enabled = rule::NeedsPicture,
           .Run = [this] { PasteNew(); }});
    // Ctrl+V while no page is open: the paste into the active image is
    // disabled then, so the key is free for a paste into a new image.
    t.Add({.Name = "EditPasteNewKey1",
           .Caption = "Paste clipboard into new image",
           .Shortcut = "Ctrl+V",
           .Places = {{place::kWindow}},
           .Enabled = [](const TCommandState& s) { return !s.HasPage; },
           .Run = [this] { PasteNew(); }});
    t.Add({.Name = "EditCrop1",
           .Caption = "Crop",
           .Hint = "Crop|Crop the image to the selected area",
           .Icon = "crop",
           .Places = {{"Edit1", 40, true}, {kToolBar, 90}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { Crop(); }});
    t.Add({.Name = "EditUndo1",
           .Caption = "Undo",
           .Hint = "Undo|Undo last change",
           .Icon = "undo",
           .Places = {{"Edit1", 50, true}, {kContextMenu, 50}, {kToolBar, 70, true}},
           .Enabled = rule::NeedsPage,
           .Run = [this] { Undo(); }});
  }

 private:
  void Undo();
  void Cut();
  void Copy();
  void Paste();
  void PasteSelection();
  void PasteNew();
  void Crop();

  // Held by reference, so the context must outlive this object and the lambdas that reach it.
  TCommandContext& m_ctx;
};

// The restored picture may differ in size from the present one, as after a crop, so the size panel
// is filled only after RestoreUndoImage.
void TEditCommands::Undo() {
  TImageView* view = m_ctx.ActiveView();
  if (!view) return;
  TImageProc& proc = m_ctx.ImageProc1();
  proc.SetAttachedView(view);
  proc.RestoreUndoImage();
  m_ctx.RefreshCommands();
  m_ctx.SetPanelText(1, QString::fromStdString(SizeText(view->Bitmap())));
  view->Update();
}

void TEditCommands::Cut() {
  TImageView* view = m_ctx.ActiveView();
  if (!view) return;
  // An empty picture offers nothing a program could read.
  if (view->Bitmap().Empty()) {
    m_ctx.Dialogs().Inform(kNothingToCut);
    return;
  }
  TImageProc& proc = m_ctx.ImageProc1();
  proc.SetAttachedView(view);
  // Must come before CutSelection, or the stored image would already lack the part that was cut.
  proc.StoreUndoImage();
  proc.CutSelection();
}

void TEditCommands::Copy() {
  TImageView* view = m_ctx.ActiveView();
  if (!view) return;
  if (view->Bitmap().Empty()) {
    m_ctx.Dialogs().Inform(kNothingToCopy);
    return;
  }
  TImageProc& proc = m_ctx.ImageProc1();
  proc.SetAttachedView(view);
  // The clipboard takes the picture with its annotations painted in.
  const TImageView::TOutputScope output(*view);
  // A visible selection limits the copy to its area; otherwise the whole picture goes. Both
  // branches run while the output scope above is alive, which lasts to the end of the method.
  if (view->SelectionVisible())
    proc.SelectionToClipboard();
  else
    proc.ImageToClipboard();
  m_ctx.RefreshCommands();
}

void TEditCommands::Paste() {
  TPage* page = m_ctx.ActivePage();
  if (!page) return;
  // Asked again although the command has an enabling rule: another program can change the
  // clipboard at any time. The check comes before the undo image is stored, so a refused paste
  // changes neither the picture nor its undo.
  if (!ClipboardHoldsPicture()) {
    m_ctx.Dialogs().Inform(kNoClipboardImage);
    return;
  }
  TImageProc& proc = m_ctx.ImageProc1();
  proc.SetAttachedView(page->View);
  proc.StoreUndoImage();
  proc.PasteImage();
  m_ctx.SetPageIcon(page, 6);
  // Save sets Tag back to 0 once the file is written; until then 1 marks the picture as changed.
  page->View->Tag = 1;
  // The pasted picture brings its own size and depth.
  m_ctx.RefreshCommands();
}

void TEditCommands::PasteSelection() {
  TImageView* view = m_ctx.ActiveView();
  if (!view) return;
  // A refusal returns before the view is attached, so the processing component is left as it was.
  if (!ClipboardHoldsPicture()) {
    m_ctx.Dialogs().Inform(kNoClipboardImage);
    return;
  }
  TImageProc& proc = m_ctx.ImageProc1();
  proc.SetAttachedView(view);
  proc.PasteIntoSelection();
  // Without a selection the paste replaces the whole picture.
  m_ctx.RefreshCommands();
}

void TEditCommands::PasteNew() {
  TImageProc& proc = m_ctx.ImageProc1();
  if (m_ctx.PageCount() > 0) proc.StoreUndoImage();
  if (!ClipboardHoldsPicture()) {
    m_ctx.Dialogs().Inform(kNoClipboardImage);
    return;
  }
  // The page is created only after the clipboard check, so a refusal leaves no empty tab behind.
  TPage* page = m_ctx.CreatePage();
  // From here on the processing component works on the new page; without this call the paste would
  // go to the view attached before.
  proc.SetAttachedView(page->View);
  proc.StoreUndoImage();
  proc.PasteImage();
  m_ctx.SetPageIcon(page, 6);
  page->View->Tag = 1;
  // Shown last, when the view already holds the pasted picture.
  page->View->show();
  m_ctx.RefreshCommands();
}

void TEditCommands::Crop() {
  TPage* page = m_ctx.ActivePage();
  if (!page) return;
  TImageView* view = page->View;
  // Crop has no fallback to the whole picture, unlike Copy, so it stops here without a selection.
  if (!view->HasSelection()) {
    m_ctx.Dialogs().Inform(kNothingToCrop);
    return;
  }
  TImageProc& proc = m_ctx.ImageProc1();
  proc.SetAttachedView(view);
  proc.StoreUndoImage();
  TBitmap cropped;
  // The result goes into a separate bitmap, so the source stays whole while it is read. The
  // selection is still needed here and may be removed only afterwards.
  CropToSelection(view->Bitmap(), view->Selection(), cropped);
  view->AssignImage(cropped);
  // The selection was drawn on the picture before the crop; kept, it would
  // point at other pixels of the smaller one.
  view->RemoveSelection();
  view->Tag = 1;
  view->Update();
  m_ctx.RefreshCommands();
  // Read after AssignImage, so it gives the new size: a 640 by 480 picture cropped to 200 by 100
  // is reported as 200 by 100.
  m_ctx.SetPanelText(1, QString::fromStdString(SizeText(view->Bitmap())));
  page->update();
}

}  // namespace

// The caller owns the returned family and must keep the context alive for as long as it.
std::unique_ptr<TCommandFamily> MakeEditCommands(TCommandContext& context) {
  return std::make_unique<TEditCommands>(context);
}

}  // namespace snapvane
