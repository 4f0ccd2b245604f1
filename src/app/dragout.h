// SPDX-License-Identifier: GPL-3.0-or-later
// Dragging a page out of the window: a drag that starts on a page's tab
// hands the page's output picture (the picture with its annotations painted
// in, never the picture under a redaction) to whatever takes the drop: a
// chat window or browser gets image/png or image/bmp, a file manager a
// text/uri-list naming a PNG file in a private folder of ours (mode 0700,
// removed when the window goes). Tabs, not the picture: a plain drag on the
// picture already selects, draws or scrolls, and Alt with a drag belongs to
// the window manager.
#pragma once

#include <QObject>
#include <QPoint>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "app/clipboardbridge.h"

class QTabBar;

namespace snapvane {

class TImageView;

constexpr const char* kMimeUriList = "text/uri-list";

// The dragged picture: image/png and image/bmp as the clipboard offers
// them, and text/uri-list of a PNG file written into folder (the name
// given, made safe) when a program first asks for it.
class TDragMimeData : public TPictureMimeData {
  Q_OBJECT
 public:
  TDragMimeData(std::vector<std::uint8_t> block, QString folder, QString fileName);
  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;
  // The file the URI names (written on the first request; empty before).
  QString FilePath() const { return m_written; }

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  QString m_folder, m_name;
  mutable QString m_written;
};

// The file name a page's caption gives a dragged picture: its base name
// without path separators, control characters or a leading dot, ".png"
// added; "Snapvane.png" when nothing is left.
QString DragFileName(const QString& caption);

// Watches a tab bar and starts the drag of a tab's page once the left
// button moved the start distance from a press on it.
class TTabDragOut : public QObject {
  Q_OBJECT
 public:
  // view(index) gives the page's view at a tab (null: nothing to drag).
  TTabDragOut(QTabBar* tabs, std::function<TImageView*(int)> view);
  ~TTabDragOut() override;
  // The private folder of the dragged files (empty before the first drag).
  QString Folder() const { return m_folder ? m_folder->path() : QString(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void StartDrag(int index);
  QTabBar* m_tabs;
  std::function<TImageView*(int)> m_view;
  std::unique_ptr<QTemporaryDir> m_folder;
  int m_serial = 0;
  int m_pressed = -1;
  QPoint m_pressAt;
};

}  // namespace snapvane
