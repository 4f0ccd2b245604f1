#include "app/saveparamsdialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>

#include "app/imageview.h"
#include "formats/stream.h"

namespace snapvane {

// --- colour lists -------------------------------------------------------------

namespace {

struct TChoice {
  const char* Text;
  int Bits;
  int Samples;
};

const std::vector<TChoice>& Choices(TSaveParamsPage page) {
  static const std::vector<TChoice> none;
  static const std::vector<TChoice> tiff = {
      {"B/W", 1, 1}, {"16", 4, 1}, {"256", 8, 1}, {"65536", 16, 1}, {"16M", 8, 3}};
  static const std::vector<TChoice> gif = {{"B/W", 1, 0}, {"4", 2, 0},  {"8", 3, 0},   {"16", 4, 0},
                                           {"32", 5, 0},  {"64", 6, 0}, {"128", 7, 0}, {"256", 8, 0}};
  static const std::vector<TChoice> bmp = {{"B/W", 1, 1},   {"16", 4, 1},  {"256", 8, 1},
                                           {"65536", 5, 3}, {"16M", 8, 3}, {"16M (32bit)", 8, 3}};
  static const std::vector<TChoice> pcx = {{"B/W", 1, 1}, {"16", 4, 1}, {"256", 8, 1}, {"16M", 8, 3}};
  static const std::vector<TChoice> three = {{"B/W", 1, 1}, {"256", 8, 1}, {"16M", 8, 3}};
  switch (page) {
    case TSaveParamsPage::TIFF:
      return tiff;
    case TSaveParamsPage::GIF:
      return gif;
    case TSaveParamsPage::BMP:
      return bmp;
    case TSaveParamsPage::PCX:
      return pcx;
    case TSaveParamsPage::PNG:
    case TSaveParamsPage::TGA:
      return three;
    default:
      return none;
  }
}

constexpr TSaveParamsPage kPages[kSaveParamsPageCount] = {
    TSaveParamsPage::JPEG, TSaveParamsPage::TIFF, TSaveParamsPage::GIF, TSaveParamsPage::BMP,
    TSaveParamsPage::PCX,  TSaveParamsPage::PNG,  TSaveParamsPage::TGA};

const char* const kTIFFCompressions[] = {"UNCOMPRESSED", "CCITT1D", "G3FAX1D", "G3FAX2D", "G4FAX",
                                         "LZW",          "OLDJPEG", "JPEG",    "PACKBITS"};
const char* const kTIFFPhotometrics[] = {"WHITEISZERO", "BLACKISZERO", "RGB",   "RGBPALETTE",
                                         "TRANSPMASK",  "CMYK",        "YCBCR", "CIELAB"};

QStringList Texts(std::initializer_list<const char*> items) {
  QStringList list;
  for (const char* i : items) list << QString::fromLatin1(i);
  return list;
}
template <std::size_t N>
QStringList Texts(const char* const (&items)[N]) {
  QStringList list;
  for (const char* i : items) list << QString::fromLatin1(i);
  return list;
}

QComboBox* NewCombo(QWidget* parent, const char* name, const QStringList& items) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->addItems(items);
  return combo;
}

QSpinBox* NewSpin(QWidget* parent, const char* name, int minimum, int maximum) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(minimum, maximum);
  return spin;
}

QCheckBox* NewCheck(QWidget* parent, const char* name, const char* text) {
  auto* check = new QCheckBox(QString::fromLatin1(text), parent);
  check->setObjectName(name);
  return check;
}

QLineEdit* NewEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return edit;
}

// Combo index of an enumeration value (out-of-range values show nothing).
int EnumIndex(int value, int count) { return value >= 0 && value < count ? value : -1; }

QString Bytes(qint64 n) { return QString::number(n) + " bytes"; }

}  // namespace

class TColorButton : public QPushButton {
 public:
  TColorButton(QWidget* parent, const char* name) : QPushButton(parent) {
    setObjectName(name);
    setFixedSize(60, 22);
    connect(this, &QPushButton::clicked, this, [this] {
      const QColor chosen = QColorDialog::getColor(QColor(m_color.r, m_color.g, m_color.b), this);
      if (chosen.isValid()) SetColor(MakeRGB(chosen.red(), chosen.green(), chosen.blue()));
    });
  }
  TRGB Color() const { return m_color; }
  void SetColor(TRGB color) {
    m_color = color;
    update();
    if (OnChange) OnChange();
  }
  std::function<void()> OnChange;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPushButton::paintEvent(event);
    QPainter p(this);
    p.fillRect(rect().adjusted(5, 5, -5, -5), QColor(m_color.r, m_color.g, m_color.b));
  }

 private:
  TRGB m_color{};
};

TRGB TSaveParamsDialog::ButtonColor(const TColorButton* button) { return button->Color(); }
void TSaveParamsDialog::SetButtonColor(TColorButton* button, TRGB color) { button->SetColor(color); }

int PageSetBit(TSaveParamsPage page) { return 4 << static_cast<int>(page); }

TIOFileType PageFileType(TSaveParamsPage page) {
  switch (page) {
    case TSaveParamsPage::JPEG:
      return ftJPEG;
    case TSaveParamsPage::TIFF:
      return ftTIFF;
    case TSaveParamsPage::GIF:
      return ftGIF;
    case TSaveParamsPage::BMP:
      return ftBMP;
    case TSaveParamsPage::PCX:
      return ftPCX;
    case TSaveParamsPage::PNG:
      return ftPNG;
    case TSaveParamsPage::TGA:
      return ftTGA;
  }
  return ftUnknown;
}

QString PageTitle(TSaveParamsPage page) {
  static const char* const titles[] = {"JPEG", "TIFF", "GIF", "BMP", "PCX", "PNG", "TGA"};
  return QString::fromLatin1(titles[static_cast<int>(page)]);
}

QStringList ColorChoices(TSaveParamsPage page) {
  QStringList list;
  for (const TChoice& c : Choices(page)) list << QString::fromLatin1(c.Text);
  return list;
}

TColorDepth DepthOfChoice(TSaveParamsPage page, int line) {
  const auto& c = Choices(page);
  if (line < 0 || line >= static_cast<int>(c.size())) return {};
  return {c[static_cast<std::size_t>(line)].Bits, c[static_cast<std::size_t>(line)].Samples};
}

int ChoiceOfDepth(TSaveParamsPage page, int bitsPerSample, int samplesPerPixel) {
  switch (page) {
    case TSaveParamsPage::GIF:
      return bitsPerSample >= 1 && bitsPerSample <= 8 ? bitsPerSample - 1 : -1;
    case TSaveParamsPage::PNG:
    case TSaveParamsPage::TGA:
      if (samplesPerPixel != 1) return 2;  // "16M"
      return bitsPerSample == 1 ? 0 : bitsPerSample == 8 ? 1 : -1;
    default:
      break;
  }
  const auto& c = Choices(page);
  for (std::size_t i = 0; i < c.size(); ++i)
    if (c[i].Bits == bitsPerSample && c[i].Samples == samplesPerPixel) return static_cast<int>(i);
  if (page == TSaveParamsPage::BMP || page == TSaveParamsPage::PCX) return 0;
  return -1;
}

// --- the dialog ------------------------------------------------------------------

TSaveParamsDialog::TSaveParamsDialog(TIOParams& params, const TBitmap& image, int pageSet, bool lockPreview,
                                     QWidget* parent)
    : QDialog(parent), m_params(params) {
  setObjectName("SaveParamsDialog");
  setWindowTitle("Parameters preview");
  CopyBitmap(image, m_source);

  auto* row = new QHBoxLayout(this);
  auto* left = new QVBoxLayout();
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  PageControl->setUsesScrollButtons(false);  // every page's tab in sight
  for (int i = 0; i < kSaveParamsPageCount; ++i) {
    m_pages[i] = BuildPage(kPages[i]);
    m_pages[i]->setObjectName(PageTitle(kPages[i]));
    if ((pageSet & 1) || (pageSet & PageSetBit(kPages[i])))
      PageControl->addTab(m_pages[i], PageTitle(kPages[i]));
  }
  left->addWidget(PageControl, 1);
  auto* buttons = new QHBoxLayout();
  OkButton = new QPushButton("OK", this);
  OkButton->setObjectName("OkButton");
  OkButton->setDefault(true);
  CancelButton = new QPushButton("Cancel", this);
  CancelButton->setObjectName("CancelButton");
  buttons->addStretch(1);
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  left->addLayout(buttons);
  row->addLayout(left, 0);
  row->addWidget(BuildPreview(), 1);
  connect(OkButton, &QPushButton::clicked, this, &TSaveParamsDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &TSaveParamsDialog::reject);

  LockPreview->setChecked(lockPreview);
  LoadFields();
  m_previewTimer.setSingleShot(true);
  m_previewTimer.setInterval(150);
  connect(&m_previewTimer, &QTimer::timeout, this, &TSaveParamsDialog::UpdatePreview);
  WatchChanges();
  connect(PageControl, &QTabWidget::currentChanged, this, [this] { SchedulePreview(); });
  // The keyboard starts on the page's first option (its colour list, or
  // the JPEG quality): one key picks a line, Return confirms.
  if (PageControl->count() > 0) FirstControl(ActivePage())->setFocus();
  resize(920, 540);
  SchedulePreview();
}

TSaveParamsDialog::~TSaveParamsDialog() {
  // Pages not shown have no parent: they go with the dialog.
  for (QWidget* page : m_pages)
    if (page && !page->parent()) delete page;
}

QWidget* TSaveParamsDialog::FirstControl(TSaveParamsPage page) const {
  switch (page) {
    case TSaveParamsPage::JPEG:
      return JPEGQuality;
    case TSaveParamsPage::TIFF:
      return TIFFCompression;
    case TSaveParamsPage::GIF:
      return GIFColors;
    case TSaveParamsPage::BMP:
      return BMPColors;
    case TSaveParamsPage::PCX:
      return PCXColors;
    case TSaveParamsPage::PNG:
      return PNGColors;
    case TSaveParamsPage::TGA:
      break;
  }
  return TGAColors;
}

QWidget* TSaveParamsDialog::BuildPage(TSaveParamsPage page) {
  switch (page) {
    case TSaveParamsPage::JPEG:
      return BuildJPEGPage();
    case TSaveParamsPage::TIFF:
      return BuildTIFFPage();
    case TSaveParamsPage::GIF:
      return BuildGIFPage();
    case TSaveParamsPage::BMP:
      return BuildBMPPage();
    case TSaveParamsPage::PCX:
      return BuildPCXPage();
    case TSaveParamsPage::PNG:
      return BuildPNGPage();
    case TSaveParamsPage::TGA:
      break;
  }
  return BuildTGAPage();
}

QWidget* TSaveParamsDialog::BuildJPEGPage() {
  auto* page = new QWidget();
  auto* form = new QFormLayout(page);
  JPEGQuality = NewSpin(page, "JPEG_Quality", 0, 100);
  JPEGQualitySlider = new QSlider(Qt::Horizontal, page);
  JPEGQualitySlider->setObjectName("JPEG_QualitySlider");
  JPEGQualitySlider->setRange(0, 100);
  connect(JPEGQuality, &QSpinBox::valueChanged, JPEGQualitySlider, &QSlider::setValue);
  connect(JPEGQualitySlider, &QSlider::valueChanged, JPEGQuality, &QSpinBox::setValue);
  auto* quality = new QHBoxLayout();
  quality->addWidget(JPEGQuality);
  quality->addWidget(JPEGQualitySlider, 1);
  form->addRow("Quality", quality);
  JPEGColorSpace = NewCombo(page, "JPEG_ColorSpace", Texts({"RGB", "GrayScale", "YCbCr", "CMYK", "YCbCrK"}));
  form->addRow("Color space", JPEGColorSpace);
  JPEGDCTMethod = NewCombo(page, "JPEG_DCTMethod", Texts({"ISLOW", "IFAST", "FLOAT"}));
  form->addRow("DCT method", JPEGDCTMethod);
  JPEGSmooth = NewSpin(page, "JPEG_Smooth", 0, 100);
  form->addRow("Smoothing", JPEGSmooth);
  JPEGOptimalHuffman = NewCheck(page, "JPEG_OptimalHuffman", "Optimal Huffman");
  form->addRow(JPEGOptimalHuffman);
  JPEGProgressive = NewCheck(page, "JPEG_Progressive", "Progressive");
  form->addRow(JPEGProgressive);
  return page;
}

QWidget* TSaveParamsDialog::BuildTIFFPage() {
  auto* page = new QWidget();
  auto* form = new QFormLayout(page);
  TIFFCompression = NewCombo(page, "TIFF_Compression", Texts(kTIFFCompressions));
  form->addRow("Compression", TIFFCompression);
  TIFFPhotometInterpret = NewCombo(page, "TIFF_PhotometInterpret", Texts(kTIFFPhotometrics));
  form->addRow("Photometric", TIFFPhotometInterpret);
  TIFFColors = NewCombo(page, "TIFF_Colors", ColorChoices(TSaveParamsPage::TIFF));
  form->addRow("Colors", TIFFColors);
  TIFFImageIndex = NewSpin(page, "TIFF_ImageIndex", 0, INT_MAX);
  form->addRow("Image index", TIFFImageIndex);
  TIFFXPos = NewSpin(page, "TIFF_XPos", INT_MIN, INT_MAX);
  form->addRow("X position", TIFFXPos);
  TIFFYPos = NewSpin(page, "TIFF_YPos", INT_MIN, INT_MAX);
  form->addRow("Y position", TIFFYPos);
  TIFFDocumentName = NewEdit(page, "TIFF_DocumentName");
  form->addRow("Document name", TIFFDocumentName);
  TIFFImageDescription = NewEdit(page, "TIFF_ImageDescription");
  form->addRow("Image description", TIFFImageDescription);
  TIFFPageName = NewEdit(page, "TIFF_PageName");
  form->addRow("Page name", TIFFPageName);
  TIFFPageNumber = NewSpin(page, "TIFF_PageNumber", 0, 65535);
  form->addRow("Page number", TIFFPageNumber);
  TIFFPageCount = NewSpin(page, "TIFF_PageCount", 0, 65535);
  form->addRow("Page count", TIFFPageCount);
  connect(TIFFPhotometInterpret, &QComboBox::activated, this, &TSaveParamsDialog::TIFFPhotometricChosen);
  return page;
}

QWidget* TSaveParamsDialog::BuildGIFPage() {
  auto* page = new QWidget();
  auto* form = new QFormLayout(page);
  GIFColors = NewCombo(page, "GIF_Colors", ColorChoices(TSaveParamsPage::GIF));
  form->addRow("Colors", GIFColors);
  GIFImageIndex = NewSpin(page, "GIF_ImageIndex", 0, INT_MAX);
  form->addRow("Image index", GIFImageIndex);
  GIFXPos = NewSpin(page, "GIF_XPos", INT_MIN, INT_MAX);
  form->addRow("X position", GIFXPos);
  GIFYPos = NewSpin(page, "GIF_YPos", INT_MIN, INT_MAX);
  form->addRow("Y position", GIFYPos);
  GIFDelayTime = NewSpin(page, "GIF_DelayTime", 0, 65535);
  form->addRow("Delay time (1/100 s)", GIFDelayTime);
  GIFFlagTranspColor = NewCheck(page, "GIF_FlagTranspColor", "Transparent color");
  GIFTranspColor = new TColorButton(page, "GIF_TranspColor");
  form->addRow(GIFFlagTranspColor, GIFTranspColor);
  GIFBackground = new TColorButton(page, "GIF_Background");
  form->addRow("Background", GIFBackground);
  GIFInterlaced = NewCheck(page, "GIF_Interlaced", "Interlaced");
  form->addRow(GIFInterlaced);
  return page;
}

QWidget* TSaveParamsDialog::BuildBMPPage() {
  auto* page = new QWidget();
  auto* form = new QFormLayout(page);
  BMPColors = NewCombo(page, "BMP_Colors", ColorChoices(TSaveParamsPage::BMP));
  form->addRow("Colors", BMPColors);
  BMPCompression = NewCombo(page, "BMP_Compression", Texts({"UNCOMPRESSED", "RLE"}));
  form->addRow("Compression", BMPCompression);
  return page;
}

QWidget* TSaveParamsDialog::BuildPCXPage() {
  auto* page = new QWidget();
  auto* form = new QFormLayout(page);
  PCXColors = NewCombo(page, "PCX_Colors", ColorChoices(TSaveParamsPage::PCX));
  form->addRow("Colors", PCXColors);
  PCXCompression = NewCombo(page, "PCX_Compression", Texts({"UNCOMPRESSED", "RLE"}));
  form->addRow("Compression", PCXCompression);
  return page;
}

QWidget* TSaveParamsDialog::BuildPNGPage() {
  auto* page = new QWidget();
  auto* form = new QFormLayout(page);
  PNGColors = NewCombo(page, "PNG_Colors", ColorChoices(TSaveParamsPage::PNG));
  form->addRow("Colors", PNGColors);
  PNGBackground = new TColorButton(page, "PNG_Background");
  form->addRow("Background", PNGBackground);
  PNGFilter = NewCombo(page, "PNG_Filter", Texts({"NONE", "SUB", "PAETH"}));
  form->addRow("Filter", PNGFilter);
  PNGCompression =
      NewCombo(page, "PNG_Compression", Texts({"NONE", "1", "2", "3", "4", "5", "6", "7", "8", "MAX"}));
  form->addRow("Compression", PNGCompression);
  PNGInterlaced = NewCheck(page, "PNG_Interlaced", "Interlaced");
  form->addRow(PNGInterlaced);
  return page;
}

QWidget* TSaveParamsDialog::BuildTGAPage() {
  auto* page = new QWidget();
  auto* form = new QFormLayout(page);
  TGAColors = NewCombo(page, "TGA_Colors", ColorChoices(TSaveParamsPage::TGA));
  form->addRow("Colors", TGAColors);
  TGABackground = new TColorButton(page, "TGA_Background");
  form->addRow("Background", TGABackground);
  TGAImageName = NewEdit(page, "TGA_ImageName");
  form->addRow("Name", TGAImageName);
  TGADescriptor = NewEdit(page, "TGA_Descriptor");
  form->addRow("Description", TGADescriptor);
  TGACompressed = NewCheck(page, "TGA_Compressed", "Compressed");
  form->addRow(TGACompressed);
  return page;
}

QWidget* TSaveParamsDialog::BuildPreview() {
  auto* box = new QWidget(this);
  box->setObjectName("PreviewArea");
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  auto makeView = [box](const char* name) {
    auto* view = new TImageView(box);
    view->setObjectName(name);
    view->SetCentered(true);
    view->SetScrollBars(true);
    view->SetMouseInteraction(TMouseInteraction::miScroll);
    view->SetBackgroundStyle(TBackgroundStyle::bsChessboard);
    view->setMinimumSize(240, 160);
    return view;
  };
  auto* views = new QHBoxLayout();
  auto* sourceColumn = new QVBoxLayout();
  sourceColumn->addWidget(new QLabel("Original", box));
  SourceView = makeView("SourcePreview");
  sourceColumn->addWidget(SourceView, 1);
  OriginalSizeLabel = new QLabel(box);
  OriginalSizeLabel->setObjectName("OriginalSize");
  sourceColumn->addWidget(OriginalSizeLabel);
  auto* resultColumn = new QVBoxLayout();
  resultColumn->addWidget(new QLabel("Result", box));
  ResultView = makeView("ResultPreview");
  resultColumn->addWidget(ResultView, 1);
  CompressedSizeLabel = new QLabel(box);
  CompressedSizeLabel->setObjectName("CompressedSize");
  resultColumn->addWidget(CompressedSizeLabel);
  views->addLayout(sourceColumn, 1);
  views->addLayout(resultColumn, 1);
  column->addLayout(views, 1);
  LockPreview = new QToolButton(box);
  LockPreview->setObjectName("LockPreview");
  LockPreview->setText("Lock preview");
  LockPreview->setCheckable(true);
  LockPreview->setToolTip("Scroll both previews together");
  column->addWidget(LockPreview, 0, Qt::AlignLeft);

  SourceView->AssignImage(m_source);
  m_originalSize = static_cast<qint64>(m_source.RowLength()) * m_source.Height();
  OriginalSizeLabel->setText("Original size: " + Bytes(m_originalSize));
  // Locked, the two previews show the same part of the image.
  for (const auto& pair : {std::pair{SourceView, ResultView}, std::pair{ResultView, SourceView}}) {
    // Named copies: Clang before 16 cannot capture structured bindings.
    TImageView* from = pair.first;
    TImageView* to = pair.second;
    connect(from->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this, from, to] { SyncScroll(from, to); });
    connect(from->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this, from, to] { SyncScroll(from, to); });
  }
  connect(LockPreview, &QToolButton::toggled, this, [this](bool on) {
    if (on) SyncScroll(SourceView, ResultView);
  });
  return box;
}

void TSaveParamsDialog::SyncScroll(TImageView* from, TImageView* to) {
  if (!LockPreview->isChecked() || m_syncing) return;
  m_syncing = true;
  to->horizontalScrollBar()->setValue(from->horizontalScrollBar()->value());
  to->verticalScrollBar()->setValue(from->verticalScrollBar()->value());
  m_syncing = false;
}

void TSaveParamsDialog::LoadFields() {
  const TIOParams& p = m_params;
  const int bps = p.BitsPerSample, spp = p.SamplesPerPixel;
  // JPEG
  JPEGQuality->setValue(std::clamp(p.JPEG_Quality, 0, 100));
  JPEGColorSpace->setCurrentIndex(EnumIndex(p.JPEG_ColorSpace, 5));
  JPEGDCTMethod->setCurrentIndex(EnumIndex(p.JPEG_DCTMethod, 3));
  JPEGOptimalHuffman->setChecked(p.JPEG_OptimalHuffman);
  JPEGSmooth->setValue(std::clamp(p.JPEG_Smooth, 0, 100));
  JPEGProgressive->setChecked(p.JPEG_Progressive);
  // TIFF
  TIFFCompression->setCurrentIndex(EnumIndex(p.TIFF_Compression, 9));
  TIFFImageIndex->setValue(p.TIFF_ImageIndex);
  TIFFPhotometInterpret->setCurrentIndex(EnumIndex(p.TIFF_PhotometInterpret, 8));
  TIFFColors->setCurrentIndex(ChoiceOfDepth(TSaveParamsPage::TIFF, bps, spp));
  ApplyTIFFPhotometricRules(false);
  TIFFXPos->setValue(p.TIFF_XPos);
  TIFFYPos->setValue(p.TIFF_YPos);
  TIFFDocumentName->setText(QString::fromStdString(p.TIFF_DocumentName));
  TIFFImageDescription->setText(QString::fromStdString(p.TIFF_ImageDescription));
  TIFFPageName->setText(QString::fromStdString(p.TIFF_PageName));
  TIFFPageNumber->setValue(p.TIFF_PageNumber);
  TIFFPageCount->setValue(p.TIFF_PageCount);
  // GIF
  GIFColors->setCurrentIndex(ChoiceOfDepth(TSaveParamsPage::GIF, bps, spp));
  GIFImageIndex->setValue(p.GIF_ImageIndex);
  GIFXPos->setValue(p.GIF_XPos);
  GIFYPos->setValue(p.GIF_YPos);
  GIFDelayTime->setValue(p.GIF_DelayTime);
  GIFFlagTranspColor->setChecked(p.GIF_FlagTranspColor);
  GIFTranspColor->SetColor(p.GIF_TranspColor);
  GIFInterlaced->setChecked(p.GIF_Interlaced);
  GIFBackground->SetColor(p.GIF_Background);
  // BMP, PCX
  BMPColors->setCurrentIndex(ChoiceOfDepth(TSaveParamsPage::BMP, bps, spp));
  BMPCompression->setCurrentIndex(EnumIndex(p.BMP_Compression, 2));
  PCXColors->setCurrentIndex(ChoiceOfDepth(TSaveParamsPage::PCX, bps, spp));
  PCXCompression->setCurrentIndex(EnumIndex(p.PCX_Compression, 2));
  // PNG
  PNGColors->setCurrentIndex(ChoiceOfDepth(TSaveParamsPage::PNG, bps, spp));
  PNGBackground->SetColor(p.PNG_Background);
  PNGInterlaced->setChecked(p.PNG_Interlaced);
  PNGFilter->setCurrentIndex(EnumIndex(p.PNG_Filter, 3));
  PNGCompression->setCurrentIndex(EnumIndex(p.PNG_Compression, 10));
  // TGA
  TGAColors->setCurrentIndex(ChoiceOfDepth(TSaveParamsPage::TGA, bps, spp));
  TGABackground->SetColor(p.TGA_Background);
  TGACompressed->setChecked(p.TGA_Compressed);
  TGAImageName->setText(QString::fromStdString(p.TGA_ImageName));
  TGADescriptor->setText(QString::fromStdString(p.TGA_Descriptor));
}

void TSaveParamsDialog::TIFFPhotometricChosen(int) { ApplyTIFFPhotometricRules(true); }

// CMYK, YCbCr and CIE L*a*b* pages are always true colour, the two grey
// interpretations always black and white: the list is fixed and disabled
// for them. Any other choice frees the list (a black-and-white line turns
// into true colour when the user picks such an interpretation).
void TSaveParamsDialog::ApplyTIFFPhotometricRules(bool chosen) {
  const int photometric = TIFFPhotometInterpret->currentIndex();
  if (photometric == tpCMYK || photometric == tpYCbCr || photometric == tpCIELab) {
    TIFFColors->setCurrentIndex(4);  // "16M"
    TIFFColors->setEnabled(false);
  } else if (photometric == tpWhiteIsZero || photometric == tpBlackIsZero) {
    TIFFColors->setCurrentIndex(0);  // "B/W"
    TIFFColors->setEnabled(false);
  } else {
    TIFFColors->setEnabled(true);
    if (chosen && TIFFColors->currentIndex() == 0) TIFFColors->setCurrentIndex(4);
  }
}

QList<TSaveParamsPage> TSaveParamsDialog::VisiblePages() const {
  QList<TSaveParamsPage> list;
  for (int i = 0; i < PageControl->count(); ++i)
    for (int k = 0; k < kSaveParamsPageCount; ++k)
      if (PageControl->widget(i) == m_pages[k]) list << kPages[k];
  return list;
}

TSaveParamsPage TSaveParamsDialog::ActivePage() const {
  for (int k = 0; k < kSaveParamsPageCount; ++k)
    if (PageControl->currentWidget() == m_pages[k]) return kPages[k];
  return TSaveParamsPage::JPEG;
}

void TSaveParamsDialog::SetActivePage(TSaveParamsPage page) {
  const int index = PageControl->indexOf(m_pages[static_cast<int>(page)]);
  if (index >= 0) PageControl->setCurrentIndex(index);
}

void TSaveParamsDialog::ApplyTo(TIOParams& p) const {
  if (PageControl->count() == 0) return;
  const TSaveParamsPage page = ActivePage();
  auto colours = [&](const QComboBox* list) {
    const TColorDepth d = DepthOfChoice(page, list->currentIndex());
    if (d.BitsPerSample == 0) return;  // no line chosen: the depth stays
    p.BitsPerSample = d.BitsPerSample;
    if (d.SamplesPerPixel != 0) p.SamplesPerPixel = d.SamplesPerPixel;
  };
  auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
  auto index = [](const QComboBox* c, int fallback) {
    return c->currentIndex() >= 0 ? c->currentIndex() : fallback;
  };
  switch (page) {
    case TSaveParamsPage::JPEG:
      p.JPEG_Quality = JPEGQuality->value();
      p.JPEG_ColorSpace = static_cast<TJPEGColorSpace>(index(JPEGColorSpace, p.JPEG_ColorSpace));
      p.JPEG_DCTMethod = static_cast<TJPEGDCTMethod>(index(JPEGDCTMethod, p.JPEG_DCTMethod));
      p.JPEG_OptimalHuffman = JPEGOptimalHuffman->isChecked();
      p.JPEG_Smooth = JPEGSmooth->value();
      p.JPEG_Progressive = JPEGProgressive->isChecked();
      break;
    case TSaveParamsPage::TIFF:
      p.TIFF_Compression = static_cast<TTIFFCompression>(index(TIFFCompression, p.TIFF_Compression));
      p.TIFF_ImageIndex = TIFFImageIndex->value();
      p.TIFF_PhotometInterpret =
          static_cast<TTIFFPhotometric>(index(TIFFPhotometInterpret, p.TIFF_PhotometInterpret));
      p.TIFF_XPos = TIFFXPos->value();
      p.TIFF_YPos = TIFFYPos->value();
      p.TIFF_DocumentName = text(TIFFDocumentName);
      p.TIFF_ImageDescription = text(TIFFImageDescription);
      p.TIFF_PageName = text(TIFFPageName);
      p.TIFF_PageNumber = TIFFPageNumber->value();
      p.TIFF_PageCount = TIFFPageCount->value();
      if (p.TIFF_PhotometInterpret == tpCMYK) {
        p.BitsPerSample = 8;
        p.SamplesPerPixel = 4;
      } else {
        colours(TIFFColors);
      }
      break;
    case TSaveParamsPage::GIF:
      p.GIF_ImageIndex = GIFImageIndex->value();
      p.GIF_XPos = GIFXPos->value();
      p.GIF_YPos = GIFYPos->value();
      p.GIF_DelayTime = GIFDelayTime->value();
      p.GIF_FlagTranspColor = GIFFlagTranspColor->isChecked();
      p.GIF_TranspColor = GIFTranspColor->Color();
      p.GIF_Interlaced = GIFInterlaced->isChecked();
      p.GIF_Background = GIFBackground->Color();
      colours(GIFColors);
      break;
    case TSaveParamsPage::BMP:
      p.BMP_Compression = static_cast<TBMPCompression>(index(BMPCompression, p.BMP_Compression));
      colours(BMPColors);
      break;
    case TSaveParamsPage::PCX:
      p.PCX_Compression = static_cast<TPCXCompression>(index(PCXCompression, p.PCX_Compression));
      colours(PCXColors);
      break;
    case TSaveParamsPage::PNG:
      p.PNG_Background = PNGBackground->Color();
      p.PNG_Interlaced = PNGInterlaced->isChecked();
      p.PNG_Filter = static_cast<TPNGFilter>(index(PNGFilter, p.PNG_Filter));
      p.PNG_Compression = index(PNGCompression, p.PNG_Compression);
      colours(PNGColors);
      break;
    case TSaveParamsPage::TGA:
      p.TGA_Background = TGABackground->Color();
      p.TGA_Compressed = TGACompressed->isChecked();
      p.TGA_ImageName = text(TGAImageName);
      p.TGA_Descriptor = text(TGADescriptor);
      colours(TGAColors);
      break;
  }
}

void TSaveParamsDialog::accept() {
  m_previewTimer.stop();
  ApplyTo(m_params);
  QDialog::accept();
}

void TSaveParamsDialog::WatchChanges() {
  const auto schedule = [this] { SchedulePreview(); };
  // Every page, shown or not (pages not shown have no parent).
  for (QWidget* page : m_pages) {
    for (QComboBox* c : page->findChildren<QComboBox*>())
      connect(c, &QComboBox::currentIndexChanged, this, schedule);
    for (QSpinBox* s : page->findChildren<QSpinBox*>()) connect(s, &QSpinBox::valueChanged, this, schedule);
    for (QCheckBox* c : page->findChildren<QCheckBox*>()) connect(c, &QCheckBox::toggled, this, schedule);
    for (QLineEdit* e : page->findChildren<QLineEdit*>()) connect(e, &QLineEdit::textChanged, this, schedule);
  }
  for (TColorButton* b : {GIFTranspColor, GIFBackground, PNGBackground, TGABackground})
    b->OnChange = schedule;
}

void TSaveParamsDialog::SchedulePreview() { m_previewTimer.start(); }

void TSaveParamsDialog::UpdatePreview() {
  m_previewTimer.stop();
  m_result = TBitmap();
  m_compressedSize = -1;
  if (PageControl->count() > 0 && !m_source.Empty()) {
    const TIOFileType type = PageFileType(ActivePage());
    TImageIO writer;
    writer.AssignParams(m_params);
    ApplyTo(writer.Params());
    writer.SetAttachedBitmap(&m_source);
    TMemoryStream stream;
    std::string reason;
    try {
      writer.SaveToStream(stream, type);
      if (writer.Aborting) reason = writer.AbortReason;
    } catch (const std::exception& e) {
      reason = e.what();
    }
    if (reason.empty()) {
      m_compressedSize = stream.Size();
      TImageIO reader;
      reader.AssignParams(writer.Params());
      reader.SetAttachedBitmap(&m_result);
      stream.SetPosition(0);
      try {
        reader.LoadFromStreamFormat(stream, type);
      } catch (const std::exception&) {
        m_result = TBitmap();
      }
    }
    CompressedSizeLabel->setText(reason.empty()
                                     ? "Compressed size: " + Bytes(m_compressedSize)
                                     : "Compressed size: - (" + QString::fromStdString(reason) + ")");
  } else {
    CompressedSizeLabel->setText("Compressed size: -");
  }
  ResultView->AssignImage(m_result);
  SyncScroll(SourceView, ResultView);
}

// --- ShowSaveParameters ----------------------------------------------------------

bool ShowSaveParameters(TImageIO& io, int pageSet, QWidget* parent, const TSaveParamsHook& hook) {
  TBitmap* image = io.AttachedBitmap();
  if (!image) return false;
  bool converted = false;
  if (image->PixelFormat() != TPixelFormat::pf1bit && image->PixelFormat() != TPixelFormat::pf24bit) {
    image->SetPixelFormat(TPixelFormat::pf24bit);
    converted = true;
  }
  const int pages = SaveParametersPageSet(pageSet, io.Params().FileType);
  bool ok = false;
  if (pages != 0) {
    TSaveParamsDialog dialog(io.Params(), *image, pages, (io.DialogOptions & sdoLockPreview) != 0, parent);
    std::optional<bool> answer;
    if (hook) answer = hook(dialog);
    if (answer) {
      if (*answer) dialog.accept();
      ok = *answer;
    } else {
      ok = dialog.exec() == QDialog::Accepted;
    }
  }
  if (converted && io.AttachedView()) io.AttachedView()->HostImageChanged();
  return ok;
}

}  // namespace snapvane
