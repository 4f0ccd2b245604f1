// SPDX-License-Identifier: GPL-3.0-or-later
// PackBits, the byte-oriented run-length code of TIFF (compression 32773),
// on raw bytes without the file around them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace snapvane {

// PackBits: runs of 4 to 128 equal bytes as (1 - run, value), everything
// else in literal blocks of at most 128 bytes, (count - 1, bytes).
void EncodePackBits(const std::uint8_t* data, int count, std::vector<std::uint8_t>& out);
// Decodes until count bytes are produced or the data ends; returns the
// number of data bytes used. Missing bytes of the row are left as they are.
std::size_t DecodePackBits(const std::uint8_t* data, std::size_t size, std::uint8_t* row, int count);

}  // namespace snapvane
