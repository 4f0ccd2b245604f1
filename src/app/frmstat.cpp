// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frmstat.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/dialogheader.h"

namespace snapvane {

// Builds a small modeless window with a header and one status line. ShowStatus can be called
// repeatedly while work is running; each call replaces the line and brings the window to the
// front.
TfrmStatus::TfrmStatus(QWidget* parent) : QDialog(parent) {
  setObjectName("frmStatus");
  setWindowTitle("Processing ...");
  // A dialog frame without border icons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(false);
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
  auto* column = new QVBoxLayout(this);
  Header = MakeDialogHeader(this, " Processing Image....");
  column->addWidget(Header);
  lblStatus = new QLabel(this);
  lblStatus->setObjectName("lblStatus");
  column->addWidget(lblStatus);
  resize(296, 84);
}

void TfrmStatus::ShowStatus(const QString& text) {
  lblStatus->setText(text);
  show();
  raise();
  // repaint draws immediately, whereas update would wait for an event loop that busy work may be
  // holding up.
  lblStatus->repaint();
}

}  // namespace snapvane
