// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up step of snapvane-cli: fills the metafile player slot with one
// that loads the Qt renderer plug-in only when a metafile is read.
#pragma once

#include <string>

#include "imaging/bitmap.h"

namespace snapvane::cli {

void InstallMetafilePlugin();

// The plug-in's text drawing (for --op text), loaded on first use; null
// with a reason when the plug-in cannot be loaded.
using TTextDrawer = int (*)(TBitmap* image, int x, int y, int pixelSize, unsigned color, const char* utf8);
TTextDrawer LoadTextDrawer(std::string& reason);

}  // namespace snapvane::cli
