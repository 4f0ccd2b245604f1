// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/propertiesdialog.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/imagebox.h"

namespace snapvane {

// Formats what the properties dialog shows and lays out its window. The constructor builds a
// header, nine labels, an image box and an OK button; FillPropertiesDialog later turns one set of
// image parameters and a path into label texts. The three free functions hold the arithmetic and
// can be called without a dialog.
QString PowerOfTwoText(int bits) {
  if (bits < 0) return "0";
  // Decimal digits, least significant first, doubled bits times.
  std::string digits = "1";
  // Each pass doubles the whole number digit by digit: 16 is held as "61", 6 gives 2 with carry 1,
  // 1 gives 3, so "23" reads backwards as 32. Text digits have no integer limit, so large bit
  // counts cannot overflow.
  for (int i = 0; i < bits; ++i) {
    int carry = 0;
    for (char& d : digits) {
      const int v = (d - '0') * 2 + carry;
      d = static_cast<char>('0' + v % 10);
      carry = v / 10;
    }
    if (carry) digits.push_back(static_cast<char>('0' + carry));
  }
  return QString::fromStdString(std::string(digits.rbegin(), digits.rend()));
}

QString FileSizeText(qint64 bytes) {
  return bytes < 1024 ? QStringLiteral("File: %1 bytes").arg(bytes)
                      : QStringLiteral("File: %1 Kb").arg(bytes / 1024);
}

// Rows are rounded up to whole 4-byte units: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 *
// 4 = 32 bytes. The 64-bit d keeps the products from overflowing int.
qint64 ImageMemoryBytes(int bitsPerSample, int samplesPerPixel, int width, int height) {
  const qint64 d = samplesPerPixel == 1 && bitsPerSample == 1 ? 1 : 24;
  return (d * width + 31) / 32 * 4 * height;
}

TPropertiesDlg::TPropertiesDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("PropertiesDlg");
  setWindowTitle("Properties");
  // A fixed frame: no resizing, no extra title buttons.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  auto* column = new QVBoxLayout(this);
  Header = new QLabel("Image Properties ...", this);
  Header->setObjectName("Header");
  Header->setAutoFillBackground(true);
  QPalette pal = Header->palette();
  pal.setColor(QPalette::Window, QColor(0x00, 0x80, 0xFF));  // colour value 16744448
  pal.setColor(QPalette::WindowText, Qt::white);
  Header->setPalette(pal);
  QFont bold = Header->font();
  bold.setBold(true);
  Header->setFont(bold);
  Header->setMargin(6);
  column->addWidget(Header);

  auto* row = new QHBoxLayout();
  auto* box = new QFrame(this);
  box->setObjectName("LabelBox");
  box->setFrameStyle(QFrame::Box | QFrame::Sunken);
  auto* labels = new QVBoxLayout(box);
  // Both arrays run in the same order; a new label needs an entry in each and a larger loop count.
  QLabel** all[] = {&txtFilename, &txtSize, &txtColors, &txtFileSize,     &txtmem,
                    &txtFileType, &txtDPI,  &txtDPIY,   &txtColorMapCount};
  const char* names[] = {"txtFilename", "txtSize", "txtColors", "txtFileSize",     "txtmem",
                         "txtFileType", "txtDPI",  "txtDPIY",   "txtColorMapCount"};
  for (int i = 0; i < 9; ++i) {
    *all[i] = new QLabel(box);
    (*all[i])->setObjectName(names[i]);
    (*all[i])->setTextFormat(Qt::PlainText);
    (*all[i])->setMinimumWidth(260);
    labels->addWidget(*all[i]);
  }
  row->addWidget(box, 1);
  auto* side = new QVBoxLayout();
  ImageBox1 = new TImageBox(this);
  ImageBox1->setObjectName("ImageBox1");
  ImageBox1->setFixedSize(83, 73);
  side->addWidget(ImageBox1);
  side->addStretch(1);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("OKBtn");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  side->addWidget(ok);
  row->addLayout(side);
  column->addLayout(row);
  // The dialog follows its size hint, so longer texts set later widen the window although the user
  // cannot resize it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TPropertiesDlg::FillPropertiesDialog(const TIOParams* params, const QString& filePath) {
  for (QLabel* l :
       {txtFilename, txtSize, txtColors, txtFileSize, txtmem, txtFileType, txtDPI, txtDPIY, txtColorMapCount})
    l->clear();
  // Null parameters leave the labels blank, since the clearing above has already run.
  if (!params) return;
  const int w = params->Width, h = params->Height;
  const int bps = params->BitsPerSample, spp = params->SamplesPerPixel;
  const int bits = spp * bps;
  txtFilename->setText(QFileInfo(filePath).fileName());
  txtSize->setText(QStringLiteral("%1 x %2 pixel").arg(w).arg(h));
  // 3 samples of 8 bits give "16777216 Colors (24 bit)"; 4 of 8 get the fixed phrase instead of 2
  // to the power 32.
  const QString count = spp == 4 && bps == 8 ? QStringLiteral(" 16 million colors ") : PowerOfTwoText(bits);
  txtColors->setText(count + " Colors (" + QString::number(bits) + " bit)");
  const QString file = FileSizeText(QFileInfo(filePath).size());
  txtFileSize->setText(file);
  const qint64 m = ImageMemoryBytes(bps, spp, w, h);
  txtmem->setText(file + (m < 1024 ? QStringLiteral("   Mem: %1 bytes").arg(m)
                                   : QStringLiteral("   Mem: %1 Kb").arg(m / 1024)));
  txtFileType->setText(QString::fromStdString(params->FileTypeDescription()));
  txtDPI->setText(QStringLiteral("%1 x %2 dpi").arg(params->DpiX).arg(params->DpiY));
}

}  // namespace snapvane
