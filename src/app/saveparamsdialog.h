// SPDX-License-Identifier: GPL-3.0-or-later
// The save-parameter dialog: one page of options per format (JPEG, TIFF,
// GIF, BMP, PCX, PNG, TGA) over the file component's parameters record,
// and a live preview of the image as it will look once saved with these
// options, made by really encoding it into memory and decoding it again,
// with the original and the encoded size.
#pragma once

#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

#include "formats/imageio.h"
#include "imaging/bitmap.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace snapvane {

class TImageView;

// The pages, in the order the dialog shows them.
enum class TSaveParamsPage { JPEG, TIFF, GIF, BMP, PCX, PNG, TGA };
constexpr int kSaveParamsPageCount = 7;

// Bit of a page in the page set (4 JPEG ... 256 TGA) and its file type.
int PageSetBit(TSaveParamsPage page);
TIOFileType PageFileType(TSaveParamsPage page);
QString PageTitle(TSaveParamsPage page);

// The colour list of a page (empty for JPEG), what a line means as
// BitsPerSample x SamplesPerPixel, and the line a pair selects when the
// dialog opens (-1 for none). GIF lines set BitsPerSample only (their
// SamplesPerPixel reads 0). CMYK on the TIFF page overrides the list (8 x 4).
QStringList ColorChoices(TSaveParamsPage page);
struct TColorDepth {
  int BitsPerSample = 0;
  int SamplesPerPixel = 0;
};
TColorDepth DepthOfChoice(TSaveParamsPage page, int line);
int ChoiceOfDepth(TSaveParamsPage page, int bitsPerSample, int samplesPerPixel);

// A push button showing a colour; a click opens the colour dialog.
class TColorButton;

class TSaveParamsDialog : public QDialog {
  Q_OBJECT
 public:
  // pageSet as the file component resolves it (1 all, 4 JPEG ... 256 TGA;
  // element 2 already replaced by the page of the file type). The image is
  // copied into the dialog's source preview.
  TSaveParamsDialog(TIOParams& params, const TBitmap& image, int pageSet, bool lockPreview,
                    QWidget* parent = nullptr);
  ~TSaveParamsDialog() override;

  // Pages shown, in order, and the active one.
  QList<TSaveParamsPage> VisiblePages() const;
  TSaveParamsPage ActivePage() const;
  void SetActivePage(TSaveParamsPage page);

  // Writes the fields of the active page (and its colour choice) into
  // target; OK writes them into the dialog's record.
  void ApplyTo(TIOParams& target) const;
  void accept() override;

  // Encodes the source with the options shown now, decodes the result into
  // the result preview and updates the size labels (runs on its own a
  // moment after every change).
  void UpdatePreview();
  qint64 OriginalSize() const { return m_originalSize; }
  qint64 CompressedSize() const { return m_compressedSize; }  // -1 when the encoding failed
  const TBitmap& ResultImage() const { return m_result; }
  bool PreviewPending() const { return m_previewTimer.isActive(); }

  // --- controls (named after the fields they edit) ---
  QTabWidget* PageControl = nullptr;
  // JPEG
  QSpinBox* JPEGQuality = nullptr;
  QSlider* JPEGQualitySlider = nullptr;
  QComboBox* JPEGColorSpace = nullptr;
  QComboBox* JPEGDCTMethod = nullptr;
  QCheckBox* JPEGOptimalHuffman = nullptr;
  QSpinBox* JPEGSmooth = nullptr;
  QCheckBox* JPEGProgressive = nullptr;
  // TIFF
  QComboBox* TIFFCompression = nullptr;
  QSpinBox* TIFFImageIndex = nullptr;
  QComboBox* TIFFPhotometInterpret = nullptr;
  QComboBox* TIFFColors = nullptr;
  QSpinBox* TIFFXPos = nullptr;
  QSpinBox* TIFFYPos = nullptr;
  QLineEdit* TIFFDocumentName = nullptr;
  QLineEdit* TIFFImageDescription = nullptr;
  QLineEdit* TIFFPageName = nullptr;
  QSpinBox* TIFFPageNumber = nullptr;
  QSpinBox* TIFFPageCount = nullptr;
  // GIF
  QComboBox* GIFColors = nullptr;
  QSpinBox* GIFImageIndex = nullptr;
  QSpinBox* GIFXPos = nullptr;
  QSpinBox* GIFYPos = nullptr;
  QSpinBox* GIFDelayTime = nullptr;
  QCheckBox* GIFFlagTranspColor = nullptr;
  TColorButton* GIFTranspColor = nullptr;
  QCheckBox* GIFInterlaced = nullptr;
  TColorButton* GIFBackground = nullptr;
  // BMP
  QComboBox* BMPColors = nullptr;
  QComboBox* BMPCompression = nullptr;
  // PCX
  QComboBox* PCXColors = nullptr;
  QComboBox* PCXCompression = nullptr;
  // PNG
  QComboBox* PNGColors = nullptr;
  TColorButton* PNGBackground = nullptr;
  QCheckBox* PNGInterlaced = nullptr;
  QComboBox* PNGFilter = nullptr;
  QComboBox* PNGCompression = nullptr;
  // TGA
  QComboBox* TGAColors = nullptr;
  TColorButton* TGABackground = nullptr;
  QCheckBox* TGACompressed = nullptr;
  QLineEdit* TGAImageName = nullptr;
  QLineEdit* TGADescriptor = nullptr;
  // Preview
  QToolButton* LockPreview = nullptr;
  TImageView* SourceView = nullptr;
  TImageView* ResultView = nullptr;
  QLabel* OriginalSizeLabel = nullptr;
  QLabel* CompressedSizeLabel = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

  // Colour of a colour button (tests and scripted use set them directly).
  static TRGB ButtonColor(const TColorButton* button);
  static void SetButtonColor(TColorButton* button, TRGB color);

 private:
  QWidget* BuildPage(TSaveParamsPage page);
  QWidget* FirstControl(TSaveParamsPage page) const;
  QWidget* BuildJPEGPage();
  QWidget* BuildTIFFPage();
  QWidget* BuildGIFPage();
  QWidget* BuildBMPPage();
  QWidget* BuildPCXPage();
  QWidget* BuildPNGPage();
  QWidget* BuildTGAPage();
  QWidget* BuildPreview();
  // Shows the record in every page's controls (each bound to its field by
  // its object name), then the colour lines and the TIFF rules.
  void LoadFields();
  // The colour list of a page (null for JPEG).
  QComboBox* ColoursOf(TSaveParamsPage page) const;
  void TIFFPhotometricChosen(int index);
  void ApplyTIFFPhotometricRules(bool chosen);
  void SchedulePreview();
  void WatchChanges();
  void SyncScroll(TImageView* from, TImageView* to);

  TIOParams& m_params;
  TBitmap m_source;
  TBitmap m_result;
  qint64 m_originalSize = 0;
  qint64 m_compressedSize = 0;
  QWidget* m_pages[kSaveParamsPageCount] = {};
  QTimer m_previewTimer;
  bool m_syncing = false;
};

// Shows the dialog for the file component's attached image and parameters
// (nothing attached, or a page set that leaves no page: false, nothing
// shown). A 15/16/32-bit image is first made 24-bit. True when the user
// confirmed with OK; the active page's fields are then in io.Params().
// hook, when given, is called with the dialog just before it is shown; an
// answer it gives stands for the user's (true applies the active page as
// the OK button does) and the dialog is then not shown; no answer runs it.
using TSaveParamsHook = std::function<std::optional<bool>(TSaveParamsDialog& dialog)>;
bool ShowSaveParameters(TImageIO& io, int pageSet, QWidget* parent = nullptr,
                        const TSaveParamsHook& hook = {});

}  // namespace snapvane
