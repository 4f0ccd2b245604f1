// SPDX-License-Identifier: GPL-3.0-or-later
// The readers and writers the file component calls for a built-in type: the
// format module's own, unless a test replaced them for the process.
#pragma once

#include "formats/formatmodule.h"
#include "formats/ioparams.h"
#include "formats/metafile.h"

namespace snapvane {

// Reader / writer of a built-in type, null when it has none.
TBuiltinReader BuiltinReader(TIOFileType fileType);
TBuiltinWriter BuiltinWriter(TIOFileType fileType);

// Replaces the built-in reader and writer of a type for this process
// (tests use it to run the file component on small fake codecs); null
// restores the module's own. Not for use while an operation runs.
void OverrideBuiltinCodec(TIOFileType fileType, TBuiltinReader reader, TBuiltinWriter writer);
void ResetBuiltinCodecs();

// Content tests of the weak-signature formats (ICO, CUR, TGA, PXM).
bool BuiltinIsICO(TStream& stream);
bool BuiltinIsCUR(TStream& stream);
bool BuiltinIsTGA(TStream& stream);
bool BuiltinIsPXM(TStream& stream);

}  // namespace snapvane
