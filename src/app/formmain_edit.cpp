// Edit and view commands: undo, the clipboard, crop, the background colour.
// Every command attaches the processing component to the active page's
// view before it works on the image.
#include <QAction>
#include <QColorDialog>

#include "app/formmain.h"
#include "app/statustext.h"
#include "imaging/geometry.h"

namespace snapvane {

namespace {
// Connects the edit commands to handlers that work on the active page through one shared
// ImageProc1. That component acts on the view attached last, so a handler must attach its view
// before it stores, cuts or pastes. Cut, paste and crop store the undo image before they change
// the picture, and crop and undo then rewrite the size text. A view's Tag of 1 marks a picture not
// yet saved; a successful save sets it back to 0.
constexpr const char* kNoClipboardImage = "There is no image in the Clipboard.";
constexpr const char* kNothingToCrop = "Please select an area of the image to crop";
}  // namespace

void TFormMain::BindEditCommands() {
  ImageProc1.SetClipboard(&ClipboardBridge1);
  ScreenCapture1.SetClipboard(&ClipboardBridge1);
  // The colour is passed in as the dialog's first choice and is overwritten only when the user
  // confirms.
  ChooseColor = [this](TColor& color) {
    const QColor initial(GetRValue(color), GetGValue(color), GetBValue(color));
    const QColor c = QColorDialog::getColor(initial, this);
    // QColorDialog returns an invalid colour when it is cancelled.
    if (!c.isValid()) return false;
    color = RGB(c.red(), c.green(), c.blue());
    return true;
  };
  BindCommand("EditUndo1", [this] { EditUndo(); });
  BindCommand("EditCut1", [this] { EditCut(); });
  BindCommand("EditCopy1", [this] { EditCopy(); });
  BindCommand("EditPaste1", [this] { EditPaste(); });
  BindCommand("EditPasteSelection1", [this] { EditPasteSelection(); });
  BindCommand("EditPasteNew1", [this] { EditPasteNew(); });
  BindCommand("EditCrop1", [this] { EditCrop(); });
  BindCommand("OptionsBackground1", [this] { OptionsBackground(); });
}

void TFormMain::EditUndo() {
  TImageView* view = ActiveView();
  if (!view) return;
  ImageProc1.SetAttachedView(view);
  ImageProc1.RestoreUndoImage();
  RefreshCommands();
  // Undoing a crop changes the picture's dimensions, so the size text has to be rewritten.
  SetPanelText(1, QString::fromStdString(SizeText(view->Bitmap())));
  view->Update();
}

void TFormMain::EditCut() {
  TImageView* view = ActiveView();
  if (!view) return;
  ImageProc1.SetAttachedView(view);
  // Must come before the cut, or undo would bring back the picture with the hole in it.
  ImageProc1.StoreUndoImage();
  ImageProc1.CutSelection();
}

void TFormMain::EditCopy() {
  TImageView* view = ActiveView();
  if (!view) return;
  ImageProc1.SetAttachedView(view);
  if (view->SelectionVisible())
    ImageProc1.SelectionToClipboard();
  else
    ImageProc1.ImageToClipboard();
  RefreshCommands();
}

void TFormMain::EditPaste() {
  TPage* page = ActivePage();
  if (!page) return;
  // Tested before the undo image is stored, so a refused paste leaves the previous undo step in
  // place.
  if (!ClipboardHoldsPicture()) {
    ShowInfo(kNoClipboardImage);
    return;
  }
  ImageProc1.SetAttachedView(page->View);
  ImageProc1.StoreUndoImage();
  ImageProc1.PasteImage();
  // Pasted pages get icon 6; captures use 0 to 3 and opened files 5.
  SetPageIcon(page, 6);
  page->View->Tag = 1;
}

void TFormMain::EditPasteSelection() {
  TImageView* view = ActiveView();
  if (!view) return;
  if (!ClipboardHoldsPicture()) {
    ShowInfo(kNoClipboardImage);
    return;
  }
  ImageProc1.SetAttachedView(view);
  ImageProc1.PasteIntoSelection();
}

void TFormMain::EditPasteNew() {
  if (PageCount() > 0) ImageProc1.StoreUndoImage();
  if (!ClipboardHoldsPicture()) {
    ShowInfo(kNoClipboardImage);
    return;
  }
  // Made only after the clipboard test, so a refusal leaves no empty page behind.
  TPage* page = CreatePage();
  ImageProc1.SetAttachedView(page->View);
  ImageProc1.StoreUndoImage();
  ImageProc1.PasteImage();
  SetPageIcon(page, 6);
  page->View->Tag = 1;
  // A new page's view stays hidden until it is shown explicitly, here once the picture is in.
  page->View->show();
}

void TFormMain::EditCrop() {
  TPage* page = ActivePage();
  if (!page) return;
  TImageView* view = page->View;
  if (!view->HasSelection()) {
    ShowInfo(kNothingToCrop);
    return;
  }
  ImageProc1.SetAttachedView(view);
  ImageProc1.StoreUndoImage();
  // The crop goes to a separate bitmap because its source is the view's own picture.
  TBitmap cropped;
  CropToSelection(view->Bitmap(), view->Selection(), cropped);
  view->AssignImage(cropped);
  // The selection was drawn on the picture before the crop; kept, it would
  // point at other pixels of the smaller one.
  view->RemoveSelection();
  view->Tag = 1;
  view->Update();
  RefreshCommands();
  SetPanelText(1, QString::fromStdString(SizeText(view->Bitmap())));
  page->update();
}

void TFormMain::OptionsBackground() {
  TImageView* view = ActiveView();
  if (!view) return;
  TColor color = view->Background();
  // An empty ChooseColor is skipped, and a cancelled choice keeps the old background.
  if (ChooseColor && ChooseColor(color)) view->SetBackground(color);
}

}  // namespace snapvane
