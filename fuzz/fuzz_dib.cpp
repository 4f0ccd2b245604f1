// SPDX-License-Identifier: GPL-3.0-or-later
// Clipboard bitmap blocks: DecodeDIB must fail cleanly on anything.
#include <cstddef>
#include <cstdint>

#include "imaging/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  snapvane::TBitmap out;
  // Small pixel limit so the fuzzer explores headers, not allocations.
  if (snapvane::DecodeDIB(data, size, out, nullptr, -1, 1u << 18)) {
    volatile std::uint8_t sink = out.Empty() ? 0 : out.ScanLine(out.Height() - 1)[0];
    (void)sink;
  }
  return 0;
}
