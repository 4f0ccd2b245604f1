// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "formats/paramfields.h"
#include "formats/stream.h"

namespace snapvane {

// --- colour lists -------------------------------------------------------------

namespace {

// Lets the user edit the encoding parameters of an image before it is saved, with one tab per file
// format and a live preview. Controls are tied to parameter fields by object name, while the
// colour lists go through tables that pair each line with a bit depth. A change restarts a short
// timer; when it fires, the active page is applied to a separate set of parameters, the image is
// encoded to memory and decoded again for display. The caller's parameters are written on accept,
// from the active page alone. ShowSaveParameters prepares the bitmap and runs the dialog or a hook
// in its place.
struct TChoice {
  const char* Text;
  int Bits;
  int Samples;
};

// A row's position is the line number in the combo box, so the order here is part of the mapping
// in DepthOfChoice and ChoiceOfDepth. The GIF rows carry 0 samples, which ApplyTo takes as "leave
// the sample count alone". A page without a colour list, such as JPEG, gets the empty table. The
// tables are static, so the returned reference stays valid.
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

// Must stay in the order of the enumeration values: m_pages is filled by position in this array
// but also indexed by the page's value.
constexpr TSaveParamsPage kPages[kSaveParamsPageCount] = {
    TSaveParamsPage::JPEG, TSaveParamsPage::TIFF, TSaveParamsPage::GIF, TSaveParamsPage::BMP,
    TSaveParamsPage::PCX,  TSaveParamsPage::PNG,  TSaveParamsPage::TGA};

const char* const kTIFFCompressions[] = {"UNCOMPRESSED", "CCITT1D", "G3FAX1D", "G3FAX2D", "G4FAX",
                                         "LZW",          "OLDJPEG", "JPEG",    "PACKBITS"};
// The position of a name is the value stored in the field, and ApplyTIFFPhotometricRules compares
// it with the tp constants, so the entries cannot be reordered or sorted.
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

// The object name given here is what later ties the control to its field in FieldOfControl. A
// misspelt name raises no error; the control is just left out of loading and applying.
QComboBox* NewCombo(QWidget* parent, const char* name, const QStringList& items) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->addItems(items);
  return combo;
}

// Without an explicit range a QSpinBox accepts 0 to 99 and silently clamps values set outside it.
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

QString Bytes(qint64 n) { return QString::number(n) + " bytes"; }

}  // namespace

// Has no Q_OBJECT, so changes are reported through a std::function instead of a signal and the
// type is found with dynamic_cast rather than qobject_cast. It stands outside the unnamed
// namespace because the dialog's own declarations refer to it.
class TColorButton : public QPushButton {
 public:
  TColorButton(QWidget* parent, const char* name) : QPushButton(parent) {
    setObjectName(name);
    setFixedSize(60, 22);
    connect(this, &QPushButton::clicked, this, [this] {
      const QColor chosen = QColorDialog::getColor(QColor(m_color.r, m_color.g, m_color.b), this);
      // A cancelled colour dialog returns an invalid colour, which leaves the button as it was.
      if (chosen.isValid()) SetColor(MakeRGB(chosen.red(), chosen.green(), chosen.blue()));
    });
  }
  TRGB Color() const { return m_color; }
  // OnChange runs even when the colour is the same as before. It is still empty while the dialog
  // first loads its fields, as WatchChanges sets it later.
  void SetColor(TRGB color) {
    m_color = color;
    update();
    if (OnChange) OnChange();
  }
  std::function<void()> OnChange;

 protected:
  // The base class draws the button first and the colour goes on top, 5 pixels in from each edge:
  // on a 60 x 22 button the patch is 50 x 12.
  void paintEvent(QPaintEvent* event) override {
    QPushButton::paintEvent(event);
    QPainter p(this);
    p.fillRect(rect().adjusted(5, 5, -5, -5), QColor(m_color.r, m_color.g, m_color.b));
  }

 private:
  TRGB m_color{};
};

namespace {

// A control edits the field its object name names (ParamFields()); other
// controls (the colour lists, the slider) have names no field has.
const TParamField* FieldOfControl(const QWidget* control) {
  const std::string name = control->objectName().toStdString();
  const TParamField* f = name.empty() ? nullptr : FindParamField(name);
  // Needs a field that can be set and whose name matches exactly. The callers walk all child
  // widgets, so this test also drops layout helpers and inner parts such as the editor inside a
  // spin box.
  return f && f->Set && name == f->Name ? f : nullptr;
}

// Shows the field's value in its control. Numbers and enumeration values
// (the combo line of the value) come first in the field's text.
void LoadControl(QWidget* control, const TParamField& f, const TIOParams& p) {
  const std::string value = f.Get(p);
  // atoi stops at the first character that is not a digit, so a number followed by a description
  // still gives the number. Text without a leading number gives 0.
  const int number = std::atoi(value.c_str());
  if (auto* spin = qobject_cast<QSpinBox*>(control)) {
    spin->setValue(number);
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    // A value with no matching line clears the selection instead of picking a wrong one;
    // ApplyControl then skips the combo and the field keeps its value.
    combo->setCurrentIndex(number >= 0 && number < combo->count() ? number : -1);
  } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
    check->setChecked(value == "true");
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    // Removes one surrounding pair of quotes for editing: "abc" with its quotes has 5 characters,
    // and substr(1, 3) leaves abc. The length test stops a single quote character from counting as
    // both ends.
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    edit->setText(QString::fromStdString(quoted ? value.substr(1, value.size() - 2) : value));
  } else if (auto* button = dynamic_cast<TColorButton*>(control)) {
    TColor c = 0;
    // Text that does not parse as a colour leaves the button's present colour in place.
    if (ParseColorText(value, c)) button->SetColor(TColor2TRGB(c));
  }
}

// Stores the control's value into its field; a combo with no line chosen
// leaves the field alone.
void ApplyControl(const QWidget* control, const TParamField& f, TIOParams& p) {
  // The value goes through text, the form the field's Set takes: a check box gives "true" or
  // "false", a combo its line number, a colour its parts in decimal, such as "255,128,0".
  std::string value;
  if (const auto* spin = qobject_cast<const QSpinBox*>(control)) {
    value = std::to_string(spin->value());
  } else if (const auto* combo = qobject_cast<const QComboBox*>(control)) {
    if (combo->currentIndex() < 0) return;
    value = std::to_string(combo->currentIndex());
  } else if (const auto* check = qobject_cast<const QCheckBox*>(control)) {
    value = check->isChecked() ? "true" : "false";
  } else if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
    value = edit->text().toStdString();
  } else if (const auto* button = dynamic_cast<const TColorButton*>(control)) {
    const TRGB c = button->Color();
    value = std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
  } else {
    return;
  }
  f.Set(p, value);
}

}  // namespace

// TColorButton is defined in this source file, so code that sees just its forward declaration
// reads and sets the colour through these two functions.
TRGB TSaveParamsDialog::ButtonColor(const TColorButton* button) { return button->Color(); }
void TSaveParamsDialog::SetButtonColor(TColorButton* button, TRGB color) { button->SetColor(color); }

// JPEG has the value 0 and so bit 4, TIFF 8, and so on up to TGA with 4 << 6 = 256. Bit 1 is kept
// apart: the constructor reads it as "show every page".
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

// Indexed by the page's value, so the titles must follow the enumeration. The title also becomes
// the page widget's object name.
QString PageTitle(TSaveParamsPage page) {
  static const char* const titles[] = {"JPEG", "TIFF", "GIF", "BMP", "PCX", "PNG", "TGA"};
  return QString::fromLatin1(titles[static_cast<int>(page)]);
}

QStringList ColorChoices(TSaveParamsPage page) {
  QStringList list;
  for (const TChoice& c : Choices(page)) list << QString::fromLatin1(c.Text);
  return list;
}

// A combo with nothing selected passes -1 and gets the empty depth, which ApplyTo recognises by
// its zero bit count. The same happens for pages with an empty table.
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
      // One sample of 4 bits has no line on these pages and gives -1, so the list starts with
      // nothing selected.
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
  // Has to come before BuildPreview, which shows m_source and measures its size.
  CopyBitmap(image, m_source);

  auto* row = new QHBoxLayout(this);
  auto* left = new QVBoxLayout();
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  PageControl->setUsesScrollButtons(false);  // every page's tab in sight
  // Every page is built, including those without a tab, because LoadFields and WatchChanges walk
  // all of m_pages without testing for null. A pageSet of 132 (4 + 128) shows JPEG and PNG; an odd
  // pageSet shows all seven.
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
  // Runs before WatchChanges connects the controls, so filling them does not count as a change by
  // the user. The first preview is requested explicitly at the end of the constructor.
  LoadFields();
  m_previewTimer.setSingleShot(true);
  m_previewTimer.setInterval(150);
  connect(&m_previewTimer, &QTimer::timeout, this, &TSaveParamsDialog::UpdatePreview);
  WatchChanges();
  // Connected after the tabs were added, since adding the first tab already changes the current
  // one.
  connect(PageControl, &QTabWidget::currentChanged, this, [this] { SchedulePreview(); });
  // The keyboard starts on the page's first option (its colour list, or
  // the JPEG quality): one key picks a line, Return confirms.
  if (PageControl->count() > 0) FirstControl(ActivePage())->setFocus();
  resize(920, 540);
  SchedulePreview();
}

// addTab gave the shown pages a parent that deletes them, so the parent test leaves those alone.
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
  // The two controls drive each other without looping, because Qt emits valueChanged only on a
  // real change: spin box 80 sets the slider to 80, which sets the spin box to 80 again and ends
  // there. Their ranges must stay equal, or one would clamp the other. The spin box alone carries
  // a field name, so it is the one loaded and applied.
  connect(JPEGQuality, &QSpinBox::valueChanged, JPEGQualitySlider, &QSlider::setValue);
  connect(JPEGQualitySlider, &QSlider::valueChanged, JPEGQuality, &QSpinBox::setValue);
  auto* quality = new QHBoxLayout();
  quality->addWidget(JPEGQuality);
  quality->addWidget(JPEGQualitySlider, 1);
  form->addRow("Quality", quality);
  // As with the other combos that carry a field name, the line number is the stored value, so
  // entries must keep the order of the field's enumeration.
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
  // Filled from the depth table rather than from a field; LoadFields selects its line and ApplyTo
  // turns the line back into a depth.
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
  // activated fires for a choice made by the user and not for setCurrentIndex, so loading the
  // fields does not trigger the rules as if the user had chosen.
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
  // The unit is a hundredth of a second, so 250 means 2.5 seconds.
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
  // The ten lines map directly to the values 0 to 9: "NONE" is 0 and "MAX" is 9.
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
  // Both views get the same settings, so equal scroll positions can show equal parts of images of
  // the same size.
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
  // The cast comes before the multiplication, so the product is formed in 64 bits and cannot
  // overflow int for large images.
  m_originalSize = static_cast<qint64>(m_source.RowLength()) * m_source.Height();
  OriginalSizeLabel->setText("Original size: " + Bytes(m_originalSize));
  // Locked, the two previews show the same part of the image.
  for (const auto& pair : {std::pair{SourceView, ResultView}, std::pair{ResultView, SourceView}}) {
    // Named copies: Clang before 16 cannot capture structured bindings.
    TImageView* from = pair.first;
    TImageView* to = pair.second;
    // Each view is the source of one pair and the target of the other, so scrolling either one
    // moves its partner.
    connect(from->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this, from, to] { SyncScroll(from, to); });
    connect(from->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this, from, to] { SyncScroll(from, to); });
  }
  // Switching the lock on lines the result up with the original at once instead of waiting for the
  // next scroll.
  connect(LockPreview, &QToolButton::toggled, this, [this](bool on) {
    if (on) SyncScroll(SourceView, ResultView);
  });
  return box;
}

// Moving the target's scroll bars emits valueChanged, which calls this again in the other
// direction; m_syncing stops that. Without it, a source at 500 and a target limited to 300 would
// end with the source pulled back to 300.
void TSaveParamsDialog::SyncScroll(TImageView* from, TImageView* to) {
  if (!LockPreview->isChecked() || m_syncing) return;
  m_syncing = true;
  to->horizontalScrollBar()->setValue(from->horizontalScrollBar()->value());
  to->verticalScrollBar()->setValue(from->verticalScrollBar()->value());
  m_syncing = false;
}

void TSaveParamsDialog::LoadFields() {
  const TIOParams& p = m_params;
  for (QWidget* page : m_pages)
    for (QWidget* control : page->findChildren<QWidget*>())
      if (const TParamField* f = FieldOfControl(control)) LoadControl(control, *f, p);
  // The colour lists have no field of their own, so their lines are worked out from the depth
  // shared by all pages.
  const int bps = p.BitsPerSample, spp = p.SamplesPerPixel;
  for (const TSaveParamsPage page : kPages)
    if (QComboBox* colours = ColoursOf(page)) colours->setCurrentIndex(ChoiceOfDepth(page, bps, spp));
  // Must follow the loop above, since the photometric value may override the line just selected
  // for TIFF. Passing false keeps a loaded black-and-white line where the list is free.
  ApplyTIFFPhotometricRules(false);
}

QComboBox* TSaveParamsDialog::ColoursOf(TSaveParamsPage page) const {
  switch (page) {
    case TSaveParamsPage::JPEG:
      return nullptr;
    case TSaveParamsPage::TIFF:
      return TIFFColors;
    case TSaveParamsPage::GIF:
      return GIFColors;
    case TSaveParamsPage::BMP:
      return BMPColors;
    case TSaveParamsPage::PCX:
      return PCXColors;
    case TSaveParamsPage::PNG:
      return PNGColors;
    case TSaveParamsPage::TGA:
      return TGAColors;
  }
  return nullptr;
}

void TSaveParamsDialog::TIFFPhotometricChosen(int) { ApplyTIFFPhotometricRules(true); }

// CMYK, YCbCr and CIE L*a*b* pages are always true colour, the two grey
// interpretations always black and white: the list is fixed and disabled
// for them. Any other choice frees the list (a black-and-white line turns
// into true colour when the user picks such an interpretation).
void TSaveParamsDialog::ApplyTIFFPhotometricRules(bool chosen) {
  // The line number is compared directly with the tp constants. With no line chosen it is -1,
  // matches none of them and frees the list.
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

// Lists the pages in tab order; pages that were built but not added do not appear.
QList<TSaveParamsPage> TSaveParamsDialog::VisiblePages() const {
  QList<TSaveParamsPage> list;
  for (int i = 0; i < PageControl->count(); ++i)
    for (int k = 0; k < kSaveParamsPageCount; ++k)
      if (PageControl->widget(i) == m_pages[k]) list << kPages[k];
  return list;
}

// With no tabs the current widget is null and the answer is JPEG, so callers that act on the page
// check the tab count first.
TSaveParamsPage TSaveParamsDialog::ActivePage() const {
  for (int k = 0; k < kSaveParamsPageCount; ++k)
    if (PageControl->currentWidget() == m_pages[k]) return kPages[k];
  return TSaveParamsPage::JPEG;
}

void TSaveParamsDialog::SetActivePage(TSaveParamsPage page) {
  const int index = PageControl->indexOf(m_pages[static_cast<int>(page)]);
  // indexOf gives -1 for a page without a tab, and the request is then ignored.
  if (index >= 0) PageControl->setCurrentIndex(index);
}

// Writes the active page's controls into p; edits made on other tabs are not carried over. Both
// the preview and accept use it, each with its own target, so the preview shows what accepting
// would store.
void TSaveParamsDialog::ApplyTo(TIOParams& p) const {
  if (PageControl->count() == 0) return;
  const TSaveParamsPage page = ActivePage();
  for (const QWidget* control : m_pages[static_cast<int>(page)]->findChildren<QWidget*>())
    if (const TParamField* f = FieldOfControl(control)) ApplyControl(control, *f, p);
  // A CMYK page is always four samples of 8 bits; otherwise the colour
  // line chosen gives the depth (none chosen: the depth stays).
  if (page == TSaveParamsPage::TIFF && p.TIFF_PhotometInterpret == tpCMYK) {
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 4;
  } else if (const QComboBox* colours = ColoursOf(page)) {
    const TColorDepth d = DepthOfChoice(page, colours->currentIndex());
    // Zero bits mean that no line was chosen, and both depth fields are left alone.
    if (d.BitsPerSample != 0) {
      p.BitsPerSample = d.BitsPerSample;
      // GIF lines have 0 samples: choosing "16" sets 4 bits and keeps the sample count already in
      // p.
      if (d.SamplesPerPixel != 0) p.SamplesPerPixel = d.SamplesPerPixel;
    }
  }
}

void TSaveParamsDialog::accept() {
  // A pending preview would be wasted work once the dialog closes.
  m_previewTimer.stop();
  ApplyTo(m_params);
  QDialog::accept();
}

void TSaveParamsDialog::WatchChanges() {
  const auto schedule = [this] { SchedulePreview(); };
  // Every page, shown or not (pages not shown have no parent).
  for (QWidget* page : m_pages) {
    // currentIndexChanged also fires when the program moves the line, so a colour line forced by
    // the TIFF rules refreshes the preview too.
    for (QComboBox* c : page->findChildren<QComboBox*>())
      connect(c, &QComboBox::currentIndexChanged, this, schedule);
    for (QSpinBox* s : page->findChildren<QSpinBox*>()) connect(s, &QSpinBox::valueChanged, this, schedule);
    for (QCheckBox* c : page->findChildren<QCheckBox*>()) connect(c, &QCheckBox::toggled, this, schedule);
    // findChildren searches all levels and also returns the editors inside spin boxes, so one edit
    // may call schedule twice. Restarting the timer merges such calls.
    for (QLineEdit* e : page->findChildren<QLineEdit*>()) connect(e, &QLineEdit::textChanged, this, schedule);
  }
  for (TColorButton* b : {GIFTranspColor, GIFBackground, PNGBackground, TGABackground})
    b->OnChange = schedule;
}

// Starting a running timer begins its 150 ms again, so a dragged slider or quick typing leads to
// one encoding after the last change rather than one per step.
void TSaveParamsDialog::SchedulePreview() { m_previewTimer.start(); }

void TSaveParamsDialog::UpdatePreview() {
  // Drops a pending run, so a direct call is not followed by a second, identical update.
  m_previewTimer.stop();
  // The old result is cleared first; if encoding or decoding fails, the view shows an empty image
  // instead of one made with earlier options. A size of -1 means there is none.
  m_result = TBitmap();
  m_compressedSize = -1;
  if (PageControl->count() > 0 && !m_source.Empty()) {
    const TIOFileType type = PageFileType(ActivePage());
    TImageIO writer;
    writer.AssignParams(m_params);
    // The edits go into the writer's parameters and not into m_params, which the dialog changes in
    // accept alone, so cancelling needs no undo.
    ApplyTo(writer.Params());
    writer.SetAttachedBitmap(&m_source);
    TMemoryStream stream;
    std::string reason;
    try {
      writer.SaveToStream(stream, type);
      // A save can fail in two ways, by an exception or by the Aborting flag; both end up as a
      // reason shown beside the size label.
      if (writer.Aborting) reason = writer.AbortReason;
    } catch (const std::exception& e) {
      reason = e.what();
    }
    if (reason.empty()) {
      m_compressedSize = stream.Size();
      // The stream is decoded again with the writer's parameters, so the view shows the effect of
      // reduced colours or lossy compression on the real output.
      TImageIO reader;
      reader.AssignParams(writer.Params());
      reader.SetAttachedBitmap(&m_result);
      // Writing left the position at the end of the data; reading has to start at the beginning.
      stream.SetPosition(0);
      try {
        reader.LoadFromStreamFormat(stream, type);
      } catch (const std::exception&) {
        // Drops a partly decoded image. The size stays on show, because the encoding itself
        // succeeded.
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
  // The result may now have different scroll ranges, so it is lined up with the original again;
  // without the lock this does nothing.
  SyncScroll(SourceView, ResultView);
}

// --- ShowSaveParameters ----------------------------------------------------------

bool ShowSaveParameters(TImageIO& io, int pageSet, QWidget* parent, const TSaveParamsHook& hook) {
  TBitmap* image = io.AttachedBitmap();
  if (!image) return false;
  bool converted = false;
  // The dialog works on 1-bit and 24-bit images, so other formats are converted here. This changes
  // the caller's attached bitmap itself, and the change stays even if the dialog is cancelled.
  if (image->PixelFormat() != TPixelFormat::pf1bit && image->PixelFormat() != TPixelFormat::pf24bit) {
    image->SetPixelFormat(TPixelFormat::pf24bit);
    converted = true;
  }
  const int pages = SaveParametersPageSet(pageSet, io.Params().FileType);
  bool ok = false;
  // An empty page set opens no dialog and makes the function return false, just as cancelling
  // does.
  if (pages != 0) {
    TSaveParamsDialog dialog(io.Params(), *image, pages, (io.DialogOptions & sdoLockPreview) != 0, parent);
    std::optional<bool> answer;
    // A hook may answer in place of the user. True goes through accept, so the page is applied to
    // the parameters; false leaves them unchanged; no answer opens the dialog modally.
    if (hook) answer = hook(dialog);
    if (answer) {
      if (*answer) dialog.accept();
      ok = *answer;
    } else {
      ok = dialog.exec() == QDialog::Accepted;
    }
  }
  // The view is told about the converted bitmap whatever the answer was, since the conversion is
  // not undone.
  if (converted && io.AttachedView()) io.AttachedView()->HostImageChanged();
  return ok;
}

}  // namespace snapvane
