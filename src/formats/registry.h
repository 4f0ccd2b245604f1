// SPDX-License-Identifier: GPL-3.0-or-later
// The format registry: the ordered list of known file formats with their
// names and extensions, and the queries the dialogs and the file component
// make of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/ioparams.h"

namespace snapvane {

struct TFileFormatInfo {
  TIOFileType FileType = ftUnknown;
  std::string FormatName;  // at most 80 characters
  std::string Extensions;  // upper case without dots, ";"-separated; first = main
  // Built-in formats have none: the file component calls their modules.
  TReadFunction ReadFunction = nullptr;
  TWriteFunction WriteFunction = nullptr;
  TTryFunction TryFunction = nullptr;
};

// Process-wide list, built on first use from the built-in format modules.
std::vector<TFileFormatInfo>& FormatRegistry();
// Adds a run-time format (FileType above ftPXM); names and extensions are
// cut to 80 characters, extensions upper-cased.
void RegisterFileFormat(TFileFormatInfo info);

// First record of the file type, or null.
const TFileFormatInfo* GetFileFormatInfo(TIOFileType fileType);
// Number of ";"-separated extensions of the type (0 when unknown).
int GetFileExtensionCount(TIOFileType fileType);
// Extension n (0-based) of the type, upper case without dot; empty when
// there is no such item.
std::string GetFileExtension(TIOFileType fileType, int n);
// First record (in order) listing the extension (with or without a leading
// dot, any case), or null.
const TFileFormatInfo* FindFormatByExtension(std::string_view extension);

// Filter text of the open dialog: "All graphics|*.tif;*.tiff;...|" then per
// format "TIFF Bitmap (TIF;TIFF)|*.tif;*.tiff", entries joined by "|".
std::string OpenDialogFilter();
// The same as (label, patterns) pairs, patterns lower case ("*.tif").
struct TFilterEntry {
  std::string Label;
  std::vector<std::string> Patterns;
};
std::vector<TFilterEntry> OpenDialogFilterEntries();
// The open dialog's lines: "All graphics", then the line of every format
// whose module is listed in the open dialog (run-time formats too), then
// the extra lines; "All graphics" holds the patterns of all of them.
std::vector<TFilterEntry> OpenDialogEntries(const std::vector<TFilterEntry>& extra = {});
// The save dialog's lines, in the modules' save-dialog order.
std::vector<TFilterEntry> SaveDialogEntries();

// Extension of a file name in lower case with its dot (".bmp"), or empty.
std::string LowerExtension(std::string_view fileName);

}  // namespace snapvane
