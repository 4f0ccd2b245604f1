// SPDX-License-Identifier: GPL-3.0-or-later
// The picture a screenshot portal hands over as a file:// URI. Only a
// local regular file (no link as its last part, no device, no pipe) of a
// bounded size is read, and only through our own PNG reader.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "imaging/bitmap.h"

namespace snapvane {

// The largest file taken (a 16-bit RGBA PNG of a large desktop stays well
// below it).
inline constexpr std::int64_t kMaxPortalPictureBytes = std::int64_t{1} << 30;

// Reads the picture at uri into picture (24-bit). False with a reason for
// the user when the URI is not a local file, the file is not a regular
// one, too large, or not a readable PNG picture.
bool ReadPortalPicture(const QString& uri, TBitmap& picture, std::string& error,
                       std::int64_t maxBytes = kMaxPortalPictureBytes);

}  // namespace snapvane
