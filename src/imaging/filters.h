// SPDX-License-Identifier: GPL-3.0-or-later
// Neighbourhood filters of the effects dialog: the 3 x 3 user filter with its
// presets and filter files, the morph filters (maximum, minimum, opening,
// closing) and the Rotate page's mirror-then-rotate sequence.
// TImageProc wraps the operations in its common frame (imageproc.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "imaging/bitmap.h"

namespace snapvane {

// Nine coefficients k0..k8 by rows (above, the pixel's row, below; each left
// to right), then the divisor. A divisor of 0 counts as 1.
struct TFilterRecord {
  std::array<std::int32_t, 9> k{};
  std::int32_t divisor = 0;
  friend bool operator==(const TFilterRecord&, const TFilterRecord&) = default;
};

struct TFilterPreset {
  const char* name;
  TFilterRecord record;
};

// The nine presets in list order: "None", "Blur", "Edges", "Emboss",
// "High Pass 1".."3", "Low Pass 1", "Low Pass 2".
const std::array<TFilterPreset, 9>& FilterPresets();
// Finds a preset by its name (exact, or ignoring case and with '-' / '_'
// standing for the space, so "high-pass-1" works on a command line).
bool FindFilterPreset(std::string_view name, TFilterRecord& record);

// 3 x 3 convolution of every channel of a 24-bit image (others unchanged):
// sum div divisor, truncated, clamped to 0..255; outside rows and columns
// repeat the nearest ones. Progress Trunc(r * 100 / (rows - 1 + 0.5)).
void ApplyUserFilter(TBitmap& image, const TFilterRecord& filter, const TProgressFn& progress = {});

// Morph filter positions.
enum TMorphFilter : int { mfMaximum = 0, mfMinimum = 1, mfOpening = 2, mfClosing = 3 };

// Every pixel of a 24-bit image takes the colour of the brightest (maximum)
// or darkest (minimum) pixel of its (2r + 1) x (2r + 1) window; opening is
// minimum then maximum, closing maximum then minimum. Ties go to the first
// pixel in reading order of the window; the maximum keeps the centre pixel
// when the whole window has luminance 0. Runs in time independent of r.
// Any other position does nothing.
void ApplyMorphFilter(TBitmap& image, int windowSize, int position, const TProgressFn& progress = {});

constexpr std::size_t kFilterFileSize = 43;

// Filter file: the bytes 1, 3, 3 and the record as ten 32-bit little-endian
// integers (43 bytes). LoadFilterFile reads the record only from a file with
// that header and all 40 record bytes; any other file leaves the record as it
// was and returns false. Throws std::runtime_error when the file cannot be
// opened.
bool LoadFilterFile(const std::string& fileName, TFilterRecord& record);
// The same on bytes in memory (bytes past the 43rd are ignored, as a reader
// of the file stops there).
bool DecodeFilterFile(const std::uint8_t* data, std::size_t size, TFilterRecord& record);
std::array<std::uint8_t, kFilterFileSize> EncodeFilterFile(const TFilterRecord& record);
// Writes a complete new file beside the target and renames it over the target,
// so an existing file is only replaced by a whole one. Throws
// std::runtime_error on failure (the target is then untouched).
void SaveFilterFile(const std::string& fileName, const TFilterRecord& record);

// The Rotate page: mirror horizontally and/or vertically, then rotate by angle
// degrees with antialiasing, through the processing component's MirrorImage
// and RotateImage (24-bit or 1-bit images). background fills the corners.
void ApplyRotatePage(TBitmap& image, bool horizontally, bool vertically, int angle, TColor background,
                     const TProgressFn& progress = {});

}  // namespace snapvane
