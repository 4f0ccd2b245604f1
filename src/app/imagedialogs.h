// SPDX-License-Identifier: GPL-3.0-or-later
// The open and save dialogs of the workspace: non-native Qt file dialogs
// (the same on every desktop) with the image filter lists, a default
// extension, a filter index kept from one run to the next, and a preview
// pane: the file under the cursor with its size and type when opening, the
// image being saved when saving.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "imaging/bitmap.h"

class QLabel;
class QWidget;

namespace snapvane {

class TImageView;

// One filter line: what the list shows and the wildcard patterns.
struct TImageFilter {
  QString Description;
  QStringList Patterns;  // "*.tif", "*.tiff"
};

// The open dialog's list ("All graphics" first) and the save dialog's list.
const QList<TImageFilter>& OpenImageFilters();
const QList<TImageFilter>& SaveImageFilters();
// "TIFF Bitmap (TIF;TIFF) (*.tif *.tiff)": the filter text Qt's dialog takes.
QString QtFilterText(const TImageFilter& filter);

// What the open dialog's preview says of a file: "640 x 480 pixels",
// the file type and its size; empty when the file cannot be read.
struct TFilePreview {
  bool Ok = false;
  TBitmap Image;
  QString SizeText;  // "640 x 480 pixels, 24 bit"
  QString TypeText;  // "Windows Bitmap (BMP) ver.3"
  QString FileSize;  // "12 Kb"
};
// Reads the file for the preview (files above kPreviewFileLimit bytes are
// described by their size only).
TFilePreview PreviewOfFile(const QString& path);
constexpr qint64 kPreviewFileLimit = 64LL * 1024 * 1024;

class TImageFileDialog {
 public:
  enum class TKind { Open, Save };
  explicit TImageFileDialog(TKind kind, QWidget* parent = nullptr);
  TKind Kind() const { return m_kind; }

  // The values a run starts with and the path it returns.
  QString FileName;
  QString InitialDir;
  QString DefaultExt;  // without the dot; empty for none
  // 1-based, as the lists count; kept from one run to the next.
  int FilterIndex = 1;
  // The image the save dialog previews (not owned; may be null).
  const TBitmap* PreviewImage = nullptr;

  // Runs the dialog modally; true when the user chose a file (FileName is
  // then its full path and FilterIndex the filter in use).
  bool Execute();
  // Replaces the modal run (tests, scripted use): it sees and changes the
  // dialog's values and answers as Execute would.
  std::function<bool(TImageFileDialog&)> Hook;
  // Called with the Qt dialog just before it runs (tests drive the real
  // dialog through it).
  std::function<void(QWidget* dialog)> OnShow;

 private:
  TKind m_kind;
  QWidget* m_parent;
};

}  // namespace snapvane
