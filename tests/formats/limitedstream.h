// SPDX-License-Identifier: GPL-3.0-or-later
// A memory stream that takes only the first bytes of the file it is
// written to (a full disk): a write that reaches past the limit stores what
// fits and reports the rest as not written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "formats/stream.h"

namespace snapvane::test {

class TLimitedStream : public TMemoryStream {
 public:
  explicit TLimitedStream(std::size_t limit) : m_limit(limit) {}
  std::size_t Write(const void* buffer, std::size_t count) override {
    const std::int64_t room = static_cast<std::int64_t>(m_limit) - Position();
    const std::size_t n = room <= 0 ? 0 : std::min<std::size_t>(count, static_cast<std::size_t>(room));
    return n ? TMemoryStream::Write(buffer, n) : 0;
  }

 private:
  std::size_t m_limit;
};

}  // namespace snapvane::test
