// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up step of every front end: puts the GIF and TIFF LZW routines into
// the process-wide default codec slots, so GIF files and LZW-compressed TIFF
// files can be read and written.
#pragma once

namespace snapvane {

void InstallLZWCodecs();

}  // namespace snapvane
