// The four capture commands of the Capture menu: each opens a new page and
// fills it with what ScreenCapture1 grabs. The Capture menu's options
// (Copy To Clipboard, Minimize, Include Mouse) are bound with the window's
// own commands.
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTabWidget>

#include "app/formmain.h"
#include "app/statustext.h"

namespace snapvane {

void TFormMain::BindCaptureCommands() {
  BindCommand("CaptureDesktop1", [this] { RunCapture(TCaptureKind::Desktop); });
  BindCommand("CaptureActive1", [this] { RunCapture(TCaptureKind::ActiveWindow); });
  BindCommand("CaptureArea1", [this] { RunCapture(TCaptureKind::Region); });
  BindCommand("CaptureObject1", [this] { RunCapture(TCaptureKind::Object); });
}

TPage* TFormMain::RunCapture(TCaptureKind kind) {
  // Guarded: the region and object windows run an event loop of their own.
  QPointer<TPage> page = CreatePage();
  // The new empty tab is on screen before the capture starts: when the
  // window stays up (Minimize off) it is part of the picture.
  if (isVisible()) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    repaint();
  }

  if (kind == TCaptureKind::Region) {
    const int index = PageControl1->indexOf(page);
    CurrentFileName = QStringLiteral("Image %1.bmp").arg(index);
    // The name is lower-cased; the folder keeps its case, which on this
    // system names a different folder otherwise.
    const QString folder = CaptureFileFolder ? CaptureFileFolder() : QString();
    CurrentFilePath = folder + CurrentFileName.toLower();
  }

  // A failure of the display reaches the error box; the page stays hidden
  // and unmodified.
  std::unique_ptr<TBitmap> image;
  int icon = 0;
  switch (kind) {
    case TCaptureKind::Desktop:
      image = ScreenCapture1.CaptureDesktop();
      icon = 0;
      break;
    case TCaptureKind::ActiveWindow:
      image = ScreenCapture1.CaptureActiveWindow();
      icon = 1;
      break;
    case TCaptureKind::Region:
      image = ScreenCapture1.CaptureRegion();
      icon = 2;
      break;
    case TCaptureKind::Object:
      image = ScreenCapture1.CaptureObject();
      icon = 3;
      break;
  }

  if (!page) return nullptr;
  TImageView* view = page->View;
  if (image) {
    view->AssignImage(*image);
  } else {
    // A pick that was not confirmed leaves the page with its picture in
    // the background colour.
    view->Bitmap().Fill(view->Background());
    view->Update();
  }
  view->Tag = 1;
  SetPanelText(1, QString::fromStdString(SizeText(view->Bitmap())));
  SetPageIcon(page, icon);
  view->show();
  return page;
}

}  // namespace snapvane
