// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dragout.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTabBar>
#include <QUrl>

#include "annotate/render.h"
#include "app/annotationeditor.h"
#include "app/imageview.h"
#include "imaging/dib.h"

namespace snapvane {

// Carries a page's picture out of the program by dragging its tab. The event filter of TTabDragOut
// remembers a left press on a tab and calls StartDrag once the pointer has moved far enough; that
// renders the page and wraps it in a TDragMimeData. Image formats are answered by the base class,
// while a request for the URI list writes a PNG into the drag's own sub-folder.
TDragMimeData::TDragMimeData(std::vector<std::uint8_t> block, QString folder, QString fileName)
    : TPictureMimeData(std::move(block)), m_folder(std::move(folder)), m_name(std::move(fileName)) {}

QStringList TDragMimeData::formats() const { return {kMimePng, kMimeBmp, kMimeUriList}; }

bool TDragMimeData::hasFormat(const QString& mimeType) const { return formats().contains(mimeType); }

QVariant TDragMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
  if (mimeType != QLatin1String(kMimeUriList)) return TPictureMimeData::retrieveData(mimeType, type);
  // Later requests reuse the path of the first successful write. A failure leaves m_written empty,
  // so the next request tries again.
  if (m_written.isEmpty()) {
    const QByteArray png = TPictureMimeData::retrieveData(kMimePng, type).toByteArray();
    if (png.isEmpty()) return {};
    const QString path = QDir(m_folder).filePath(m_name);
    QFile file(path);
    // A new file only (the folder is ours alone), readable by its owner.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(png) != png.size() ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
      // A partial file left behind would make NewOnly refuse the next attempt.
      file.remove();
      return {};
    }
    file.close();
    m_written = path;
  }
  // The URI list format ends each line with CR LF, and encoding turns a space in the path into
  // %20.
  return QByteArray(QUrl::fromLocalFile(m_written).toEncoded() + "\r\n");
}

// For ".hidden" the base name is empty, so the whole caption is used, the dot is dropped and the
// result is "hidden.png". "shot.v2.png" loses only its last suffix and gives "shot.v2.png" again.
QString DragFileName(const QString& caption) {
  QString name = QFileInfo(caption).completeBaseName();
  if (name.isEmpty()) name = caption;
  QString safe;
  for (const QChar c : name)
    if (c != '/' && c != '\\' && c.unicode() >= 0x20 && c.unicode() != 0x7F) safe += c;
  while (safe.startsWith('.')) safe.remove(0, 1);
  safe = safe.trimmed().left(200);
  return (safe.isEmpty() ? QStringLiteral("Snapvane") : safe) + QStringLiteral(".png");
}

// The tab bar is the parent, so it deletes this object along with itself.
TTabDragOut::TTabDragOut(QTabBar* tabs, std::function<TImageView*(int)> view)
    : QObject(tabs), m_tabs(tabs), m_view(std::move(view)) {
  tabs->installEventFilter(this);
}

TTabDragOut::~TTabDragOut() = default;

bool TTabDragOut::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_tabs) return false;
  if (event->type() == QEvent::MouseButtonPress) {
    auto* e = static_cast<QMouseEvent*>(event);
    // tabAt gives -1 beside the tabs, the same value that means no press is pending.
    m_pressed = e->button() == Qt::LeftButton ? m_tabs->tabAt(e->position().toPoint()) : -1;
    m_pressAt = e->position().toPoint();
  } else if (event->type() == QEvent::MouseButtonRelease) {
    m_pressed = -1;
  } else if (event->type() == QEvent::MouseMove && m_pressed >= 0) {
    auto* e = static_cast<QMouseEvent*>(event);
    // Catches a release that never reached this filter.
    if (!(e->buttons() & Qt::LeftButton)) {
      // The distance is the sum of both axes: from (10, 10) to (16, 14) is 6 + 4 = 10.
      m_pressed = -1;
    } else if ((e->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
      const int index = m_pressed;
      // Cleared first, because the drag runs its own event loop and further moves must not start a
      // second one.
      m_pressed = -1;
      StartDrag(index);
      return true;
    }
  }
  return false;
}

void TTabDragOut::StartDrag(int index) {
  TImageView* view = m_view(index);
  if (!view || view->Bitmap().Empty()) return;
  if (!m_folder) {
    // QTemporaryDir makes the folder readable by its owner only.
    m_folder = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath("snapvane-drag-XXXXXX"));
    if (!m_folder->isValid()) {
      // Dropped so that the next drag tries to create the folder again.
      m_folder.reset();
      return;
    }
  }
  // Each drag its own sub-folder: a file handed out earlier stays as it was.
  const QString sub = QString::number(++m_serial);
  if (!QDir(m_folder->path())
           .mkdir(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
    return;
  // Must come before OutputImage, so that text still being entered is part of the picture.
  view->Annotator().CommitText();
  const TBitmap output = view->OutputImage();
  auto* data = new TDragMimeData(EncodeDIB(output), QDir(m_folder->path()).filePath(sub),
                                 DragFileName(m_tabs->tabText(index)));
  auto* drag = new QDrag(m_tabs);
  // The drag takes ownership of data.
  drag->setMimeData(data);
  // A small picture of the page under the pointer.
  const QImage shown = PictureToQImage(output).scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  drag->setPixmap(QPixmap::fromImage(shown));
  drag->setHotSpot(QPoint(shown.width() / 2, shown.height() / 2));
  // Only copying is offered, so a receiver is not invited to move the file.
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

}  // namespace snapvane
