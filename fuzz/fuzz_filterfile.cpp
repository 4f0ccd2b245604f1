// SPDX-License-Identifier: GPL-3.0-or-later
// Filter files of the user filter: DecodeFilterFile must accept exactly the
// 1, 3, 3 header with a whole record, leave the record alone otherwise, and
// re-encode what it accepted to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imaging/filters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  snapvane::TFilterRecord record{{7, 7, 7, 7, 7, 7, 7, 7, 7}, 7};
  const snapvane::TFilterRecord before = record;
  if (snapvane::DecodeFilterFile(data, size, record)) {
    const auto bytes = snapvane::EncodeFilterFile(record);
    if (size < bytes.size() || std::memcmp(bytes.data(), data, bytes.size()) != 0) std::abort();
  } else if (!(record == before)) {
    std::abort();
  }
  return 0;
}
