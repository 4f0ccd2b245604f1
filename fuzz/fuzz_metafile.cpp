// SPDX-License-Identifier: GPL-3.0-or-later
// Metafile parse (WMF with and without the placeable header, EMF): any
// input must be refused with a reason or give records that lie inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace snapvane;
  TMetafileDoc doc;
  std::string reason;
  if (!ParseMetafile(std::vector<std::uint8_t>(data, data + size), doc, reason)) {
    if (reason.empty()) std::abort();  // every refusal says why
    return 0;
  }
  // Every record lies inside the file, and reading each parameter through
  // the checked accessor stays inside its record.
  unsigned sink = 0;
  for (const TMetaRecord& rec : doc.Records) {
    if (rec.Begin > doc.Data.size() || rec.Size > doc.Data.size() - rec.Begin) std::abort();
    const TMetaParams p(doc, rec);
    for (std::size_t o = 0; o < p.Size() + 4 && o < 64; o += 2) sink += p.U32(o);
  }
  volatile unsigned keep = sink;
  (void)keep;
  return 0;
}
