// The program's own icon set (icons/*.svg, compiled into the executable).
#pragma once

#include <QIcon>
#include <QString>

namespace snapvane {

// Registers the compiled icon resources (needed once: the shell is a static
// library).
void InitAppResources();
QIcon AppIcon(const QString& name);
// Tab icons by their index: 0 desktop, 1 active window, 2 region, 3 window
// object, 5 opened from a file, 6 new or pasted image.
QIcon TabIcon(int imageIndex);

}  // namespace snapvane
