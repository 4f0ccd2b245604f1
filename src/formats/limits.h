// SPDX-License-Identifier: GPL-3.0-or-later
// The largest image a reader will allocate, and the check readers make
// before allocating anything sized by the file.
#pragma once

#include <cstdint>

namespace snapvane {

struct TProgressRec;

// Default limit: 2^28 pixels (16384 x 16384), about 768 MiB at 24 bits.
constexpr std::uint64_t kDefaultMaxImagePixels = 1ull << 28;

// Process-wide limit in pixels (width x height); 0 restores the default.
std::uint64_t MaxImagePixels();
void SetMaxImagePixels(std::uint64_t pixels);

// True when a width x height image may be allocated. Otherwise sets
// Aborting with the reason "image too large: W x H" (or "invalid image
// size: W x H" for a negative side) and returns false. Zero sides pass: an
// empty image allocates nothing and each reader decides what it means.
bool CheckImageSize(std::int64_t width, std::int64_t height, TProgressRec& progress);
// The same test without a progress record.
bool ImageSizeAllowed(std::int64_t width, std::int64_t height);

}  // namespace snapvane
