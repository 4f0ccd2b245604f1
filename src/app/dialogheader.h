// SPDX-License-Identifier: GPL-3.0-or-later
// The header band of the program's small dialogs: bold white text on the
// blue of colour value 16744448.
#pragma once

#include <QLabel>

namespace snapvane {

inline QLabel* MakeDialogHeader(QWidget* parent, const QString& text) {
  auto* header = new QLabel(text, parent);
  header->setObjectName("Header");
  header->setAutoFillBackground(true);
  QPalette pal = header->palette();
  pal.setColor(QPalette::Window, QColor(0x00, 0x80, 0xFF));
  pal.setColor(QPalette::WindowText, Qt::white);
  header->setPalette(pal);
  QFont bold = header->font();
  bold.setBold(true);
  header->setFont(bold);
  header->setMargin(6);
  return header;
}

}  // namespace snapvane
