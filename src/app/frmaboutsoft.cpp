// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frmaboutsoft.h"

#include <QFrame>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include "app/appsettings.h"
#include "app/icons.h"
#include "formats/libversions.h"

namespace snapvane {

// Draws the about box with fixed coordinates and makes two labels behave as links. A click travels
// from TLinkLabel's Clicked signal to the OnHomepage or OnSupport callback, which the owner of the
// box supplies. Texts that stay the same are set in the constructor, while the product line and
// the position are renewed on each show.
TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, Qt::blue);
  setPalette(pal);
  setCursor(Qt::PointingHandCursor);
}

// A click counts when the left button is released inside the label, so sliding off before letting
// go cancels it.
void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Clicked();
  QLabel::mouseReleaseEvent(event);
}

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
  setObjectName("frmAbout");
  setWindowTitle("About");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // The size is fixed because every child is placed by hand; a longer text or a new row needs its
  // coordinates adjusted here.
  setFixedSize(340, 245);

  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(12, 12, 32, 32);
  Image1->setPixmap(WindowIcon().pixmap(32, 32));

  Label7 = new QLabel(this);
  Label7->setObjectName("Label7");
  QFont bold = Label7->font();
  bold.setBold(true);
  bold.setPointSize(10);
  Label7->setFont(bold);
  Label7->setTextFormat(Qt::PlainText);
  // Left without text here, as showEvent fills it from the settings.
  Label7->setGeometry(56, 12, 190, 32);

  BitBtn1 = new QPushButton("OK", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setDefault(true);
  BitBtn1->setGeometry(255, 12, 75, 27);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

  // Draws a sunken line from x 10 to 330, which leaves 10 pixels on each side of the 340 wide box.
  auto rule = [this](int y) {
    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setGeometry(10, y, 320, 2);
  };
  rule(54);
  Label9 = new TLinkLabel("Visite Snapvane Homepage", this);
  Label9->setObjectName("Label9");
  Label9->move(56, 64);
  Label9->adjustSize();
  Label10 = new TLinkLabel("Technical support", this);
  Label10->setObjectName("Label10");
  Label10->move(56, 86);
  Label10->adjustSize();
  connect(Label9, &TLinkLabel::Clicked, this, [this] {
    // Tested at click time, so the callback may be assigned after construction. Calling an empty
    // std::function would throw.
    if (OnHomepage) OnHomepage();
  });
  connect(Label10, &TLinkLabel::Clicked, this, [this] {
    if (OnSupport) OnSupport();
  });
  rule(110);

  Notices = new QLabel(NoticeText(), this);
  Notices->setObjectName("Notices");
  Notices->setTextFormat(Qt::PlainText);
  Notices->setWordWrap(true);
  Notices->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QFont small = Notices->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  Notices->setFont(small);
  // Ends at 116 + 122 = 238, within the height of 245. Wrapped text that needs more lines than fit
  // is cut off.
  Notices->setGeometry(12, 116, 318, 122);
}

// qVersion gives the Qt found at run time, not the one compiled against. All values go into a
// single arg call, which replaces the markers in one pass, so a percent sign inside a version text
// is not taken for a marker.
QString TfrmAbout::NoticeText() {
  const auto s = [](const std::string& v) { return QString::fromStdString(v); };
  return QStringLiteral(
             "Version %1\n"
             "Built with: Qt %2 (GNU LGPL 3); libjpeg-turbo %3 (IJG licence and BSD 3-clause); "
             "libpng %4 (libpng licence); zlib %5 (zlib licence); xcb %6 (MIT/X11 licence); "
             "libcanberra (GNU LGPL 2.1).")
      .arg(QStringLiteral(SNAPVANE_VERSION), QString::fromLatin1(qVersion()), s(JpegLibraryVersion()),
           s(PngLibraryVersion()), s(ZlibLibraryVersion()), QStringLiteral(SNAPVANE_XCB_VERSION));
}

// Centres the box on the primary screen's free area, whatever screen the parent is on. Without a
// primary screen the position is left alone.
void TfrmAbout::showEvent(QShowEvent* event) {
  Label7->setText(QString::fromStdString(AppSettings.aboutsoftname));
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  QDialog::showEvent(event);
}

}  // namespace snapvane
