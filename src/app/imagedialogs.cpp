// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/imagedialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/imagebox.h"
#include "formats/imageio.h"

namespace snapvane {

namespace {

// Runs the open and save dialogs and fills the preview beside their file list. The format entries
// are turned into filter lists once and then shared. Execute loads a Qt file dialog from the
// object's public values and, when the user accepts, writes path and filter back, so that one
// object carries its filter from run to run. When opening, a change of file goes through the pane
// to PreviewOfFile; when saving, the pane shows PreviewImage once.
QList<TImageFilter> MakeFilters(const std::vector<TFilterEntry>& entries) {
  QList<TImageFilter> list;
  for (const TFilterEntry& e : entries) {
    TImageFilter filter{QString::fromStdString(e.Label), {}};
    for (const std::string& p : e.Patterns) filter.Patterns.push_back(QString::fromStdString(p));
    list.push_back(std::move(filter));
  }
  return list;
}

// The division drops the remainder: 1023 gives "1023 bytes" and 1536 gives "1 Kb".
QString SizeInKb(qint64 bytes) {
  return bytes < 1024 ? QStringLiteral("%1 bytes").arg(bytes) : QStringLiteral("%1 Kb").arg(bytes / 1024);
}

// The preview pane beside the file list.
class TPreviewPane : public QWidget {
 public:
  explicit TPreviewPane(QWidget* parent) : QWidget(parent) {
    setObjectName("PreviewPane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 0, 0, 0);
    Box = new TImageBox(this);
    Box->setObjectName("PreviewImage");
    Box->setFixedSize(180, 160);
    Size = new QLabel(this);
    Size->setObjectName("PreviewSize");
    Type = new QLabel(this);
    Type->setObjectName("PreviewType");
    Type->setWordWrap(true);
    Bytes = new QLabel(this);
    Bytes->setObjectName("PreviewFileSize");
    for (QLabel* l : {Size, Type, Bytes}) l->setTextFormat(Qt::PlainText);
    column->addWidget(Box);
    column->addWidget(Size);
    column->addWidget(Type);
    column->addWidget(Bytes);
    column->addStretch(1);
    setFixedWidth(192);
  }
  // The texts are set even when Ok is false, since a file can be described without its picture
  // being decoded. Clearing the box keeps the previous file's picture from staying beside them.
  void ShowFile(const QString& path) {
    const TFilePreview preview = PreviewOfFile(path);
    if (preview.Ok)
      Box->SetImage(preview.Image);
    else
      Box->Clear();
    Size->setText(preview.SizeText);
    Type->setText(preview.TypeText);
    Bytes->setText(preview.FileSize);
  }
  // Type and Bytes are left alone: the image has not been written yet, so there is no file to
  // describe.
  void ShowImage(const TBitmap& image) {
    Box->SetImage(image);
    Size->setText(QStringLiteral("%1 x %2 pixels").arg(image.Width()).arg(image.Height()));
  }
  TImageBox* Box;
  QLabel* Size;
  QLabel* Type;
  QLabel* Bytes;
};

}  // namespace

// The format list's lines; the open dialog also offers video files.
const QList<TImageFilter>& OpenImageFilters() {
  // Built at the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const QList<TImageFilter> list =
      MakeFilters(OpenDialogEntries({{"Video for Windows (AVI)", {"*.avi"}}}));
  return list;
}

const QList<TImageFilter>& SaveImageFilters() {
  static const QList<TImageFilter> list = MakeFilters(SaveDialogEntries());
  return list;
}

QString QtFilterText(const TImageFilter& filter) {
  return filter.Description + " (" + filter.Patterns.join(' ') + ")";
}

// Fills the result step by step and returns early with what is known so far: nothing for a path
// that is no file, the size alone for an unknown type, all texts but no picture when decoding is
// skipped or fails.
TFilePreview PreviewOfFile(const QString& path) {
  TFilePreview preview;
  const QFileInfo info(path);
  if (!info.isFile()) return preview;
  preview.FileSize = SizeInKb(info.size());
  const std::string name = path.toStdString();
  TImageIO io;
  io.ParamsFromFile(name);
  const TIOParams& p = io.Params();
  if (p.FileType == ftUnknown) return preview;
  preview.TypeText = QString::fromStdString(p.FileTypeDescription());
  // The depth is per pixel: 8 bits in each of 3 samples give "24 bit".
  preview.SizeText = QStringLiteral("%1 x %2 pixels, %3 bit")
                         .arg(p.Width)
                         .arg(p.Height)
                         .arg(p.BitsPerSample * p.SamplesPerPixel);
  if (info.size() > kPreviewFileLimit) return preview;
  TBitmap image;
  io.SetAttachedBitmap(&image);
  try {
    io.LoadFromFile(name);
  } catch (const std::exception&) {
    return preview;
  }
  // A damaged file shows what could be decoded of it.
  if (image.Empty()) return preview;
  preview.Image = std::move(image);
  preview.Ok = true;
  return preview;
}

TImageFileDialog::TImageFileDialog(TKind kind, QWidget* parent) : m_kind(kind), m_parent(parent) {}

bool TImageFileDialog::Execute() {
  // A hook takes over the whole run, so neither a Qt dialog is built nor OnShow called.
  if (Hook) return Hook(*this);
  const QList<TImageFilter>& filters = m_kind == TKind::Open ? OpenImageFilters() : SaveImageFilters();
  QStringList names;
  for (const TImageFilter& f : filters) names << QtFilterText(f);

  QFileDialog dialog(m_parent);
  dialog.setObjectName(m_kind == TKind::Open ? "OpenImageDialog1" : "SaveImageDialog1");
  dialog.setWindowTitle(m_kind == TKind::Open ? "Open" : "Save As");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setAcceptMode(m_kind == TKind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  // A typed name that does not exist is returned too (it opens an empty
  // page); the save dialog asks before replacing a file.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(names);
  // FilterIndex counts from 1 and may come from outside the list's range: 0 selects the first
  // line, a number past the end the last one. The list must not be empty.
  const int index = std::clamp(FilterIndex, 1, static_cast<int>(names.size()));
  dialog.selectNameFilter(names[index - 1]);
  dialog.setDefaultSuffix(DefaultExt);
  if (!InitialDir.isEmpty()) dialog.setDirectory(InitialDir);
  if (!FileName.isEmpty()) dialog.selectFile(FileName);

  auto* pane = new TPreviewPane(&dialog);
  // The pane takes a new column to the right of Qt's own and spans the rows, which relies on the
  // non-native dialog having a grid layout.
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
    grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
  if (m_kind == TKind::Open) {
    QObject::connect(&dialog, &QFileDialog::currentChanged, pane,
                     [pane](const QString& p) { pane->ShowFile(p); });
    // A full path typed into the name box is previewed as well.
    if (auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit"))
      QObject::connect(edit, &QLineEdit::textChanged, pane, [pane](const QString& text) {
        // A relative name is ignored here because QFileInfo would resolve it against the program's
        // working directory, not the folder shown in the dialog.
        if (QFileInfo(text).isAbsolute() && QFileInfo(text).isFile()) pane->ShowFile(text);
      });
  } else if (PreviewImage) {
    pane->ShowImage(*PreviewImage);
  }
  dialog.resize(860, 460);
  if (OnShow) OnShow(&dialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  // The members change only after an accepted run; a cancelled one leaves FileName and FilterIndex
  // as they were.
  FileName = chosen.front();
  // With the patterns hidden the dialog may answer with the description
  // alone ("All graphics"): either form names the line.
  const QString selected = dialog.selectedNameFilter();
  // Turns the selected line back into the 1-based index. If no line matches, the old index is
  // kept.
  for (int i = 0; i < names.size(); ++i)
    if (selected == names[i] || selected == filters[i].Description) {
      FilterIndex = i + 1;
      break;
    }
  return true;
}

}  // namespace snapvane
