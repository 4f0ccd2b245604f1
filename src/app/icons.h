// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own icon set (icons/*.svg, compiled into the executable).
#pragma once

#include <QIcon>
#include <QString>

namespace snapvane {

// Registers the compiled icon resources (needed once: the shell is a static
// library).
void InitAppResources();
QIcon AppIcon(const QString& name);
// The window's own icon (the "app" picture) at 16, 32, 64 and 128 pixels.
QIcon WindowIcon();
// Tab icons by their index: 0 desktop, 1 active window, 2 region, 3 window
// object, 5 opened from a file, 6 new or pasted image.
QIcon TabIcon(int imageIndex);

}  // namespace snapvane
