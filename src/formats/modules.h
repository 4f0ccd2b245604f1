// SPDX-License-Identifier: GPL-3.0-or-later
// The one list of built-in format modules and the lookups made of it.
#pragma once

#include <span>
#include <string_view>

#include "formats/formatmodule.h"

namespace snapvane {

// Every built-in format, in registry order (the order of the open dialog's
// lines and of signature detection).
std::span<const TFormatModule* const> BuiltinFormatModules();

// The built-in module of a file type, or null.
const TFormatModule* FindFormatModule(TIOFileType fileType);
// The module that loads / saves files by a lower-case extension with its
// dot (".tif"), or null.
const TFormatModule* ModuleOfLoadExtension(std::string_view extension);
const TFormatModule* ModuleOfSaveExtension(std::string_view extension);
// True when the ";"-separated list holds the extension exactly.
bool ExtensionListHas(std::string_view list, std::string_view extension);

// Page bit of the save-parameter dialog the File commands show after a
// Save As to the lower-case extension (0 for none).
int SavePageOfExtension(std::string_view extension);
// What the user is told when asked to save to an extension of a format
// that cannot be written, or null.
const char* SaveRefusalOfExtension(std::string_view extension);

}  // namespace snapvane
