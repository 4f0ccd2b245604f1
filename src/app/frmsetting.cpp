// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frmsetting.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/pubunit.h"

namespace snapvane {

namespace {

// Edits one group of application settings through a modal-style form with a digit-only edit and a
// clickable colour swatch. Each show loads the keys from the store into the shared AppSettings and
// from there into the controls. The user then changes the controls alone, and the swatch and
// browse handlers write nothing but their own control. OkClick checks the folder first and then
// lets WriteDialogSettings carry the controls back to AppSettings and the store.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

// In hex this is 0xFF8000 with red in the lowest byte: red 0x00, green 0x80, blue 0xFF.
constexpr TColor kHeaderColor = 16744448;  // RGB(0, 128, 255)

}  // namespace

void TDigitEdit::keyPressEvent(QKeyEvent* event) {
  // A typed character is printable text without Ctrl, Alt or Meta; editing
  // keys (arrows, Delete) carry none, and the clipboard shortcuts are
  // shortcuts, not characters: they pass.
  const QString text = event->text();
  const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  // Enter and Escape carry control characters, which isPrint refuses, so they still reach
  // QLineEdit and, through it, the dialog's own key handling.
  if (event->key() != Qt::Key_Backspace && !shortcut && !text.isEmpty() && text.at(0).isPrint()) {
    // One key event can carry several characters; a single non-digit among them drops the whole
    // text, so "1a" enters nothing.
    for (QChar c : text)
      if (c < u'0' || c > u'9') {
        // Accepting the event without calling the base class swallows the character and keeps it
        // from going on to the parent widget.
        event->accept();
        return;
      }
  }
  QLineEdit::keyPressEvent(event);
}

TSwatchPanel::TSwatchPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // Without this the frame would not paint the palette's Window colour, which is how SetColor
  // shows the swatch.
  setAutoFillBackground(true);
  setCursor(Qt::PointingHandCursor);
  SetColor(0);
}

void TSwatchPanel::SetColor(TColor color) {
  // Only the three colour bytes are kept, so Color() stays within 0 to 0xFFFFFF: a stored -1 turns
  // into 0xFFFFFF, white, and is written back as that.
  m_color = color & 0xFFFFFF;
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(GetRValue(m_color), GetGValue(m_color), GetBValue(m_color)));
  setPalette(pal);
}

void TSwatchPanel::mousePressEvent(QMouseEvent* event) {
  // The signal goes out on the press, not the release, and other mouse buttons are passed to the
  // base class without it.
  if (event->button() == Qt::LeftButton) emit Clicked();
  QFrame::mousePressEvent(event);
}

// Builds and connects the controls without reading the store. Values set here, such as the delay
// of 500 and the checked BMP button, last only until the first show, when ReadDialogSettings
// replaces them. The store is held by reference and must outlive the dialog; defaultFolder may be
// an empty function.
TfrmSettings::TfrmSettings(TSettingsStore& store, std::function<std::string()> defaultFolder, QWidget* parent)
    : QDialog(parent), m_store(store), m_defaultFolder(std::move(defaultFolder)) {
  setObjectName("frmSettings");
  setWindowTitle("Settings");
  // A fixed frame with the system menu only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(338, 325);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 8);
  column->setSpacing(4);

  Header = new QLabel("Snapvane", this);
  Header->setObjectName("Header");
  Header->setAutoFillBackground(true);
  Header->setFixedHeight(30);
  Header->setContentsMargins(10, 0, 0, 0);
  QFont bold = Header->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 2);
  Header->setFont(bold);
  QPalette hp = Header->palette();
  hp.setColor(QPalette::Window,
              QColor(GetRValue(kHeaderColor), GetGValue(kHeaderColor), GetBValue(kHeaderColor)));
  hp.setColor(QPalette::WindowText, Qt::white);
  Header->setPalette(hp);
  column->addWidget(Header);

  auto* body = new QVBoxLayout();
  body->setContentsMargins(10, 0, 10, 0);
  body->setSpacing(3);
  column->addLayout(body, 1);

  auto* capture = new QGroupBox("Capture", this);
  capture->setObjectName("GroupBox1");
  auto* cap = new QVBoxLayout(capture);
  cap->setContentsMargins(8, 4, 8, 4);
  cap->setSpacing(2);
  chk_Includemouse = new QCheckBox("Include mouse image", capture);
  chk_Includemouse->setObjectName("chk_Includemouse");
  chk_playsound = new QCheckBox("Play sound when capturing", capture);
  chk_playsound->setObjectName("chk_playsound");
  cap->addWidget(chk_Includemouse);
  cap->addWidget(chk_playsound);
  auto* delayRow = new QHBoxLayout();
  delayRow->addWidget(new QLabel("Delay", capture));
  edScreenDelay = new TDigitEdit("500", capture);
  edScreenDelay->setObjectName("edScreenDelay");
  edScreenDelay->setFixedWidth(60);
  delayRow->addWidget(edScreenDelay);
  delayRow->addWidget(new QLabel("milliseconds before capturing", capture));
  delayRow->addStretch(1);
  cap->addLayout(delayRow);
  body->addWidget(capture);

  auto* color = new QGroupBox("Color", this);
  color->setObjectName("GroupBox2");
  auto* col = new QHBoxLayout(color);
  col->setContentsMargins(8, 2, 8, 2);
  col->addWidget(new QLabel("Image View Background Color ", color));
  Panel2 = new TSwatchPanel(color);
  Panel2->setObjectName("Panel2");
  Panel2->setFixedSize(25, 25);
  col->addWidget(Panel2);
  col->addStretch(1);
  body->addWidget(color);

  body->addWidget(new QLabel("Default Saving Path :", this));
  auto* folderRow = new QHBoxLayout();
  edSaveDirectory = new QLineEdit(Q(m_defaultFolder ? m_defaultFolder() : std::string()), this);
  edSaveDirectory->setObjectName("edSaveDirectory");
  btnBrowse = new QPushButton("...", this);
  btnBrowse->setObjectName("btnBrowse");
  btnBrowse->setFixedWidth(28);
  // A push button in a dialog normally becomes the default while it has the focus. With that
  // switched off here and on Cancel, Enter stays with OK.
  btnBrowse->setAutoDefault(false);
  folderRow->addWidget(edSaveDirectory, 1);
  folderRow->addWidget(btnBrowse);
  body->addLayout(folderRow);

  body->addWidget(new QLabel("Default File Format :", this));
  auto* formats = new QHBoxLayout();
  // The buttons all get the dialog as parent, which is what makes Qt treat them as one exclusive
  // group. Moving one to another parent would let two formats be checked together.
  auto radio = [this, formats](const char* name, const char* text) {
    auto* r = new QRadioButton(text, this);
    r->setObjectName(name);
    formats->addWidget(r);
    return r;
  };
  rbBMP = radio("rbBMP", "BMP");
  rbJPG = radio("rbJPG", "JPG");
  rbGIF = radio("rbGIF", "GIF");
  rbPCX = radio("rbPCX", "PCX");
  rbPNG = radio("rbPNG", "PNG");
  rbTIF = radio("rbTIF", "TIF");
  rbBMP->setChecked(true);
  formats->addStretch(1);
  body->addLayout(formats);
  body->addStretch(1);

  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(10, 0, 10, 0);
  buttons->addStretch(1);
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setAutoDefault(false);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  column->addLayout(buttons);

  // OK goes through OkClick instead of straight to accept, so a refused folder can keep the dialog
  // open.
  connect(btnOK, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Panel2, &TSwatchPanel::Clicked, this, [this] { SwatchClick(); });
  connect(btnBrowse, &QPushButton::clicked, this, [this] { BrowseClick(); });
}

void TfrmSettings::showEvent(QShowEvent* event) {
  // The controls are filled before the base class handles the show, and edits left over from a
  // cancelled run are replaced.
  ReadDialogSettings();
  QDialog::showEvent(event);
}

void TfrmSettings::ReadDialogSettings() {
  // The default folder is asked for again on each read, so a changed answer is picked up; without
  // a function the default path is empty.
  TAppSettings d = DefaultAppSettings(m_defaultFolder ? m_defaultFolder() : std::string());
  // This is a reference to the shared settings, so the reads below change them at once, and Cancel
  // does not put the earlier values back.
  TAppSettings& s = AppSettings;
  s.includemouseimage = m_store.ReadBool("includemouseimage", d.includemouseimage);
  s.playsoundwhencapturing = m_store.ReadBool("playsoundwhencapturing", d.playsoundwhencapturing);
  s.delaybeforecapturing = m_store.ReadString("delaybeforecapturing", d.delaybeforecapturing);
  s.imageviewbackgroundcolor = static_cast<TColor>(
      m_store.ReadInt("imageviewbackgroundcolor", static_cast<int>(d.imageviewbackgroundcolor)));
  s.defaultsaveingfileBMP = m_store.ReadBool("defaultsaveingfileBMP", d.defaultsaveingfileBMP);
  s.defaultsaveingfileJPG = m_store.ReadBool("defaultsaveingfileJPG", d.defaultsaveingfileJPG);
  s.defaultsaveingfileGIF = m_store.ReadBool("defaultsaveingfileGIF", d.defaultsaveingfileGIF);
  s.defaultsaveingfilePCX = m_store.ReadBool("defaultsaveingfilePCX", d.defaultsaveingfilePCX);
  s.defaultsaveingfilePNG = m_store.ReadBool("defaultsaveingfilePNG", d.defaultsaveingfilePNG);
  s.defaultsaveingfileTIF = m_store.ReadBool("defaultsaveingfileTIF", d.defaultsaveingfileTIF);
  s.defaultsaveingpath = m_store.ReadString("defaultsaveingpath", d.defaultsaveingpath);

  chk_Includemouse->setChecked(s.includemouseimage);
  chk_playsound->setChecked(s.playsoundwhencapturing);
  edScreenDelay->setText(Q(s.delaybeforecapturing));
  Panel2->SetColor(s.imageviewbackgroundcolor);
  // One after the other, so the last flag that is set wins; with none set
  // no button is checked (the group lets go of its check for this).
  QRadioButton* const buttons[] = {rbBMP, rbJPG, rbGIF, rbPCX, rbPNG, rbTIF};
  // The flags must stand in the same order as the buttons above, since the loop below pairs them
  // by index.
  const bool flags[] = {s.defaultsaveingfileBMP, s.defaultsaveingfileJPG, s.defaultsaveingfileGIF,
                        s.defaultsaveingfilePCX, s.defaultsaveingfilePNG, s.defaultsaveingfileTIF};
  // Qt ignores setChecked(false) on the checked button of an exclusive group. Exclusivity is
  // therefore off while each button is cleared and on again before the flags are applied.
  for (QRadioButton* b : buttons) {
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setAutoExclusive(true);
  }
  // With the BMP and PNG flags both set, BMP is checked first and PNG then unchecks it; a later OK
  // saves PNG as the only true flag.
  for (int i = 0; i < 6; ++i)
    if (flags[i]) buttons[i]->setChecked(true);
  edSaveDirectory->setText(Q(s.defaultsaveingpath));
}

// Copies the controls as they stand, without checking them: OkClick has to settle the folder text
// beforehand. The delay stays text all the way. If no format button is checked, all six format
// flags are saved as false.
void TfrmSettings::WriteDialogSettings() {
  TAppSettings& s = AppSettings;
  s.includemouseimage = chk_Includemouse->isChecked();
  s.playsoundwhencapturing = chk_playsound->isChecked();
  s.delaybeforecapturing = Utf8(edScreenDelay->text());
  s.imageviewbackgroundcolor = Panel2->Color();
  s.defaultsaveingfileBMP = rbBMP->isChecked();
  s.defaultsaveingfileJPG = rbJPG->isChecked();
  s.defaultsaveingfileGIF = rbGIF->isChecked();
  s.defaultsaveingfilePCX = rbPCX->isChecked();
  s.defaultsaveingfilePNG = rbPNG->isChecked();
  s.defaultsaveingfileTIF = rbTIF->isChecked();
  s.defaultsaveingpath = Utf8(edSaveDirectory->text());

  // The store is written from AppSettings rather than from the controls, so both receive the same
  // values.
  m_store.WriteBool("includemouseimage", s.includemouseimage);
  m_store.WriteBool("playsoundwhencapturing", s.playsoundwhencapturing);
  m_store.WriteString("delaybeforecapturing", s.delaybeforecapturing);
  m_store.WriteInt("imageviewbackgroundcolor", static_cast<int>(s.imageviewbackgroundcolor));
  m_store.WriteBool("defaultsaveingfileBMP", s.defaultsaveingfileBMP);
  m_store.WriteBool("defaultsaveingfileJPG", s.defaultsaveingfileJPG);
  m_store.WriteBool("defaultsaveingfileGIF", s.defaultsaveingfileGIF);
  m_store.WriteBool("defaultsaveingfilePCX", s.defaultsaveingfilePCX);
  m_store.WriteBool("defaultsaveingfilePNG", s.defaultsaveingfilePNG);
  m_store.WriteBool("defaultsaveingfileTIF", s.defaultsaveingfileTIF);
  m_store.WriteString("defaultsaveingpath", s.defaultsaveingpath);
  // Called last, so a handler that looks at AppSettings already finds the new values. The callback
  // is optional.
  if (OnIncludeMouse) OnIncludeMouse(s.includemouseimage);
}

void TfrmSettings::OkClick() {
  // A leading "~/" names the home folder; the edit takes the expanded path.
  const QString trimmed = ExpandHomeFolder(edSaveDirectory->text().trimmed());
  // The folder is made before the absolute-path test, so a relative path
  // is created (in the current folder) and still refused.
  if (!trimmed.isEmpty() && QDir().mkpath(trimmed) && QDir::isAbsolutePath(trimmed)) {
    // A missing final slash is added: "/tmp/shots" becomes "/tmp/shots/". The second branch serves
    // input such as "~/shots/", which has its slash but was changed by the expansion. Both put the
    // result in the edit, because WriteDialogSettings takes the path from there.
    if (!trimmed.endsWith('/'))
      edSaveDirectory->setText(trimmed + '/');
    else if (trimmed != edSaveDirectory->text().trimmed())
      edSaveDirectory->setText(trimmed);
    WriteDialogSettings();
    accept();
    return;
  }
  // Reached for an empty, relative or uncreatable folder. Nothing has been written and accept was
  // not called, so the dialog stays open with the entries intact.
  QMessageBox::warning(this, "Snapvane", "Cannot create output folder.", QMessageBox::Ok);
  edSaveDirectory->setFocus();
}

void TfrmSettings::SwatchClick() {
  const TColor c = Panel2->Color();
  const QColor chosen =
      QColorDialog::getColor(QColor(GetRValue(c), GetGValue(c), GetBValue(c)), this, QString());
  // A cancelled colour dialog returns an invalid colour, and the swatch then keeps its own. A
  // chosen one reaches AppSettings only through OK.
  if (chosen.isValid()) Panel2->SetColor(RGB(chosen.red(), chosen.green(), chosen.blue()));
}

void TfrmSettings::BrowseClick() {
  const QString folder = BrowseForFolder(this, "Select Folder:");
  // An empty answer leaves the typed path alone. A chosen folder gets its final slash and its
  // checks later, in OkClick.
  if (!folder.isEmpty()) edSaveDirectory->setText(folder);
}

}  // namespace snapvane
