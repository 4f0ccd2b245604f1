// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/pubunit.h"

#include <QDir>
#include <QFileDialog>

namespace snapvane {

// Asks for a folder through Qt's dialog and expands typed home paths by text alone.
QString BrowseForFolder(QWidget* owner, const QString& title) {
  return QFileDialog::getExistingDirectory(owner, title).trimmed();
}

QString ExpandHomeFolder(const QString& path) {
  if (path == QLatin1String("~")) return QDir::homePath();
  // mid(1) keeps the slash: "~/a" gives home plus "/a".
  if (path.startsWith(QLatin1String("~/"))) return QDir::homePath() + path.mid(1);
  return path;
}

}  // namespace snapvane
