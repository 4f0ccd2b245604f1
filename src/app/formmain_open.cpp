// SPDX-License-Identifier: GPL-3.0-or-later
// Files from outside the window: named on the command line, handed over by
// a second start, or dropped on the window (with pictures dropped as data);
// and the capture commands a second start asks for.
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "app/clipboardbridge.h"
#include "app/commandfamilies.h"
#include "app/formmain.h"
#include "app/statustext.h"

namespace snapvane {

namespace {

// The local files among dropped URLs.
QStringList DroppedFiles(const QMimeData* data) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

bool HoldsPicture(const QMimeData* data) {
  if (!data) return false;
  if (data->hasImage()) return true;
  for (const QString& format : data->formats())
    if (format.startsWith("image/")) return true;
  return false;
}

}  // namespace

void TFormMain::OpenFiles(const QStringList& paths) {
  for (const QString& path : paths)
    RunCommand([this, &path] {
      if (!QFileInfo(path).isFile())
        throw std::runtime_error("Cannot open file \"" + path.toStdString() + "\"");
      OpenPage(*this, path);
    });
  if (!paths.isEmpty()) InstanceActivate();
}

void TFormMain::CapturePage(int kind) {
  static const char* const kActions[] = {"CaptureDesktop1", "CaptureActive1", "CaptureArea1",
                                         "CaptureObject1"};
  if (kind < 0 || kind >= 4) return;
  if (QAction* action = Action(kActions[kind])) action->trigger();
}

void TFormMain::dragEnterEvent(QDragEnterEvent* event) {
  // A page dragged out by its tab and let go over the window stays a drag
  // out: it does not open as another page.
  if (event->source()) return;
  const QMimeData* data = event->mimeData();
  if (!DroppedFiles(data).isEmpty() || HoldsPicture(data)) event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  const QStringList files = DroppedFiles(data);
  if (!files.isEmpty()) {
    event->acceptProposedAction();
    // After the drop has finished: the other program is not kept waiting
    // while an error box is open.
    QTimer::singleShot(0, this, [this, files] { OpenFiles(files); });
    return;
  }
  // Picture data (a picture dragged out of another program) is read now,
  // while the drop's data is there.
  TBitmap picture;
  if (!ImageFromMimeData(data, picture)) return;
  event->acceptProposedAction();
  TPage* page = CreatePage();
  page->View->AssignImage(picture);
  SetPageIcon(page, 6);
  page->View->Tag = 1;
  page->View->show();
  RefreshCommands();
  SetPanelText(1, QString::fromStdString(SizeText(page->View->Bitmap())));
}

}  // namespace snapvane
