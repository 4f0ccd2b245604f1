// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/dispatch.h"

#include <vector>

#include "formats/modules.h"

namespace snapvane {

namespace {

// Picks the reader, writer or content test of a built-in type. Reader and writer lookups try a
// process-wide override list first and use the format module's record only when the type has no
// entry there; content tests go straight to the record.
struct TOverride {
  TIOFileType FileType;
  TBuiltinReader Read;
  TBuiltinWriter Write;
};

std::vector<TOverride>& Overrides() {
  static std::vector<TOverride> overrides;
  return overrides;
}

// The pointer leads into the vector, so it holds only until the list next changes.
const TOverride* FindOverride(TIOFileType fileType) {
  for (const TOverride& e : Overrides())
    if (e.FileType == fileType) return &e;
  return nullptr;
}

bool ModuleTest(TIOFileType fileType, TStream& stream) {
  const TFormatModule* m = FindFormatModule(fileType);
  return m && m->IsFormat && m->IsFormat(stream);
}

}  // namespace

void OverrideBuiltinCodec(TIOFileType fileType, TBuiltinReader reader, TBuiltinWriter writer) {
  auto& o = Overrides();
  // Dropping the old entry first keeps at most one per type.
  std::erase_if(o, [&](const TOverride& e) { return e.FileType == fileType; });
  // An entry replaces both functions: with a reader alone, BuiltinWriter returns null, not the
  // module's writer.
  if (reader || writer) o.push_back({fileType, reader, writer});
}

void ResetBuiltinCodecs() { Overrides().clear(); }

TBuiltinReader BuiltinReader(TIOFileType fileType) {
  if (const TOverride* o = FindOverride(fileType)) return o->Read;
  const TFormatModule* m = FindFormatModule(fileType);
  return m ? m->Read : nullptr;
}

TBuiltinWriter BuiltinWriter(TIOFileType fileType) {
  if (const TOverride* o = FindOverride(fileType)) return o->Write;
  const TFormatModule* m = FindFormatModule(fileType);
  return m ? m->Write : nullptr;
}

bool BuiltinIsICO(TStream& stream) { return ModuleTest(ftICO, stream); }
bool BuiltinIsCUR(TStream& stream) { return ModuleTest(ftCUR, stream); }
bool BuiltinIsTGA(TStream& stream) { return ModuleTest(ftTGA, stream); }
bool BuiltinIsPXM(TStream& stream) { return ModuleTest(ftPXM, stream); }

}  // namespace snapvane
