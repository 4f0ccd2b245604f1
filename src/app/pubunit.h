// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers of the shell shared by several dialogs.
#pragma once

#include <QString>

class QWidget;

namespace snapvane {

// The desktop's folder browser with the given title, owned by owner: the
// chosen folder's path with surrounding blanks removed, or an empty text
// when nothing was chosen.
QString BrowseForFolder(QWidget* owner, const QString& title);

// A leading "~" or "~/" of a typed path becomes the home folder.
QString ExpandHomeFolder(const QString& path);

}  // namespace snapvane
