// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/modules.h"

#include "formats/bmp.h"
#include "formats/gif.h"
#include "formats/ico.h"
#include "formats/jpeg.h"
#include "formats/metafile.h"
#include "formats/pcx.h"
#include "formats/pngread.h"
#include "formats/pxm.h"
#include "formats/tga.h"
#include "formats/tiff.h"

namespace snapvane {

namespace {

// One row per built-in format. A new format adds its module's record here.
const TFormatModule* const kBuiltinModules[] = {
    &kTIFFFormat, &kGIFFormat, &kJPEGFormat, &kPCXFormat, &kBMPFormat, &kICOFormat,
    &kCURFormat,  &kPNGFormat, &kWMFFormat,  &kEMFFormat, &kTGAFormat, &kPXMFormat,
};

}  // namespace

std::span<const TFormatModule* const> BuiltinFormatModules() { return kBuiltinModules; }

const TFormatModule* FindFormatModule(TIOFileType fileType) {
  // An unknown type is turned away before the search, so a row that carries ftUnknown can never be
  // returned as a match.
  if (fileType == ftUnknown) return nullptr;
  for (const TFormatModule* m : kBuiltinModules)
    if (m->FileType == fileType) return m;
  return nullptr;
}

// Compares whole items, case included: ".tif" matches the first item of ".tif;.tiff" but ".ti"
// matches none. An empty extension is refused first, since it would equal an empty item such as
// the one in ".a;;.b".
bool ExtensionListHas(std::string_view list, std::string_view extension) {
  if (extension.empty()) return false;
  while (!list.empty()) {
    const std::size_t semi = list.find(';');
    if (list.substr(0, semi) == extension) return true;
    if (semi == std::string_view::npos) break;
    list.remove_prefix(semi + 1);
  }
  return false;
}

// The first row that lists the extension wins, so table order decides when two modules share one.
const TFormatModule* ModuleOfLoadExtension(std::string_view extension) {
  for (const TFormatModule* m : kBuiltinModules)
    if (ExtensionListHas(m->LoadExtensions, extension)) return m;
  return nullptr;
}

const TFormatModule* ModuleOfSaveExtension(std::string_view extension) {
  for (const TFormatModule* m : kBuiltinModules)
    if (ExtensionListHas(m->SaveExtensions, extension)) return m;
  return nullptr;
}

int SavePageOfExtension(std::string_view extension) {
  for (const TFormatModule* m : kBuiltinModules)
    if (ExtensionListHas(m->SavePageExtensions, extension)) return m->SavePage;
  return 0;
}

// Null has two meanings here: the extension can be saved, or no module loads it either. Callers
// tell them apart with ModuleOfSaveExtension.
const char* SaveRefusalOfExtension(std::string_view extension) {
  if (ModuleOfSaveExtension(extension)) return nullptr;
  const TFormatModule* m = ModuleOfLoadExtension(extension);
  return m ? m->Refusal : nullptr;
}

}  // namespace snapvane
