// SPDX-License-Identifier: GPL-3.0-or-later
// Windows icon (.ico) and cursor (.cur) files: a directory of images, each a
// bitmap information header, a colour table, the colour bitmap and the
// 1-bit transparency mask. Read only.
#pragma once

#include "formats/formatmodule.h"
#include "formats/ioparams.h"

namespace snapvane {

// Content tests: at least 23 bytes, a directory header of type 1 (icon) or
// 2 (cursor) with a non-zero count, and entries with a zero reserved byte, a
// non-zero data size and a data offset past the entry. Leave the stream
// where it was.
bool IsICOStream(TStream& stream);
bool IsCURStream(TStream& stream);

// Reads image ICO_ImageIndex of an icon file (a file starting "BM" is read
// as a BMP); transparent pixels take ICO_Background. An index out of range
// reads nothing and is no error.
void ReadICOStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress);
// Reads image CUR_ImageIndex of a cursor file with its hot spot;
// transparent pixels take CUR_Background.
void ReadCURStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress);

// The icon and cursor format modules.
extern const TFormatModule kICOFormat;
extern const TFormatModule kCURFormat;

}  // namespace snapvane
