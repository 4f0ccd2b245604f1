// SPDX-License-Identifier: GPL-3.0-or-later
// A file format as one record: what the program calls it, the extensions
// each list knows it by, how its content is recognised, its reader and
// writer, and how the dialogs and the File commands treat it. Each format's
// module defines its record (k<FMT>Format in <fmt>.h); modules.cpp holds the
// one list of built-in records, and the registry, the file component's
// dispatch and detection, the extension tables and the dialog filters are
// queries over that list.
#pragma once

#include <cstdint>
#include <string>

#include "formats/ioparams.h"

namespace snapvane {

// What the file component knows of the data when it calls a reader.
struct TReadContext {
  // Bytes that belong to the image from the stream's position: the file
  // size for a file read, 0 for a stream read (the reader then relies on
  // the format's own lengths). PCX receives the stream size minus its
  // position or the block header's length instead.
  std::int64_t SizeHint = 0;
  bool FromFile = false;
};

// Reads one image at the stream's position; with paramsOnly it fills the
// parameters and decodes no pixels. Failures set Aborting through progress.
using TBuiltinReader = void (*)(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                                TProgressRec& progress, const TReadContext& context);
// Writes one image at the stream's position. Failures set Aborting.
using TBuiltinWriter = void (*)(TStream& stream, const TBitmap& bitmap, TIOParams& params,
                                TProgressRec& progress);
// Content test: does the stream (from its position) hold this format? It may
// move the stream; the caller puts it back.
using TContentTest = bool (*)(TStream& stream);

// When detection asks a module's content test.
enum class TDetectStage : std::uint8_t {
  dsNone,       // never detected by content
  dsSignature,  // a fixed signature: asked first, in list order
  dsLate,       // a weak test (no signature or a short one): asked after every signature
};

// The 12-byte block header a stream read or write of the format uses.
enum class TBlockHeader : std::uint8_t {
  bhNone,
  bhOptional,  // recognised on reading whatever StreamHeaders says (JPEG)
  bhRequired,  // read and written when StreamHeaders is set (TIFF)
  bhSized,     // as bhRequired; the reader also needs the data's length (PCX)
};

struct TFormatModule {
  TIOFileType FileType = ftUnknown;
  // Registry name and extensions: "TIFF Bitmap", "TIF;TIFF" (upper case,
  // ";"-separated, the first is the main one; FileTypeDescription and the
  // open dialog's lines are made from them).
  const char* FormatName = "";
  const char* Extensions = "";
  // Extensions (lower case with the dot, ";"-separated) a file name loads
  // and saves as this format by; they may differ from the registry's list.
  const char* LoadExtensions = "";
  const char* SaveExtensions = "";

  TContentTest IsFormat = nullptr;
  TDetectStage Detect = TDetectStage::dsNone;
  TBuiltinReader Read = nullptr;
  TBuiltinWriter Write = nullptr;
  // Read drawn by the metafile player (no stream reader of its own).
  bool Metafile = false;

  // Text added to "Name (EXT)" in FileTypeDescription (" LZW"), or null.
  const char* (*DescribeVariant)(const TIOParams& params) = nullptr;
  // Called before a file read: parameters the reader takes from the caller.
  void (*PrepareFileRead)(TIOParams& params, const std::string& fileName, TColor background) = nullptr;
  // The background an image read brings (the view takes it), or null.
  TColor (*ReadBackground)(const TIOParams& params) = nullptr;
  // The format keeps IPTC records in its marker list (stored before a
  // write, parsed after a parameter read).
  bool CarriesIPTC = false;
  TBlockHeader BlockHeader = TBlockHeader::bhNone;
  const char* BlockSignature = nullptr;  // 4 characters
  // The resolution read is passed to the attached view after a file read /
  // a stream read.
  bool ResolutionFromFile = true;
  bool ResolutionFromStream = false;

  // Listed in the open dialog (its line and "All graphics").
  bool InOpenDialog = true;
  // Place of the format in the save dialog's list (1 first; 0 not listed):
  // its line is "Name (EXT)" with the main extension's pattern, followed by
  // the extra lines, "Label|patterns" pairs joined by "|" (or null).
  int SaveDialogRank = 0;
  const char* SaveDialogExtraLines = nullptr;
  // Page bit of the save-parameter dialog (4 JPEG ... 256 TGA; 0 none) and
  // the extensions after whose Save As the File commands show it.
  int SavePage = 0;
  const char* SavePageExtensions = "";
  // What the File commands tell the user when asked to save in a format
  // that cannot be written ("Can not save to WMF file format."), or null.
  const char* Refusal = nullptr;
};

}  // namespace snapvane
