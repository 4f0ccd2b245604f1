// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up step of snapvane-cli: fills the metafile player slot with one
// that loads the Qt renderer plug-in only when a metafile is read.
#pragma once

namespace snapvane::cli {

void InstallMetafilePlugin();

}  // namespace snapvane::cli
