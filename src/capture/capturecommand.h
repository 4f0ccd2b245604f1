// SPDX-License-Identifier: GPL-3.0-or-later
// The GUI binary's capture command: `snapvane --capture KIND [--delay MS]
// [--cursor] [--no-hide] -o FILE` for any of the four kinds (region and
// object need the windows). Needs a QApplication.
#pragma once

#include <QStringList>

namespace snapvane {

// args are the words after --capture. Returns the process exit code: 0
// saved, 1 failure (message on stderr), 2 wrong arguments, 3 cancelled.
int RunCaptureCommand(const QStringList& args);

}  // namespace snapvane
