// SPDX-License-Identifier: GPL-3.0-or-later
// The reasons a read or write fails: one enumeration with one short text
// each, used by every reader and writer and by the file component. A reason
// may carry a detail (what was truncated, the compression number, the size):
// it replaces "{}" in the text, or follows the text after ": " when the text
// has no "{}". snapvane-cli prints the reason, the workspace's error box
// shows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace snapvane {

enum class TIOError : std::uint8_t {
  ieNone,
  ieMessage,            // "{}": a reason given as text (run-time formats, tests)
  ieLibrary,            // "{}": a message of the JPEG or PNG library, after the format ("PNG: ...")
  ieNotThisFormat,      // "not a {} file"
  ieTruncated,          // "truncated {}"
  ieCorrupt,            // "corrupt {}"
  ieInvalid,            // "invalid {}"
  ieUnsupported,        // "unsupported {}"
  ieImageTooLarge,      // "image too large: {}" (above the pixel limit)
  ieInvalidImageSize,   // "invalid image size: {}"
  ieTooLargeForFormat,  // "image too large for {}"
  ieEmptyImage,         // "empty image"
  ieNoDecoder,          // "no {} decoder installed"
  ieNoEncoder,          // "no {} encoder installed"
  ieShortWrite,         // "short write"
  ieOutOfMemory,        // "out of memory"
  ieNoReader,           // "no reader for {} files"
  ieNoWriter,           // "no writer for {} files"
  ieCannotSave,         // "cannot save {} files"
  ieNoStreamWriter,     // "cannot write {} to a stream"
  ieUnknownExtension,   // "unknown file extension: \"{}\""
  ieUnknownFormat,      // "unknown image format"
  ieMissingBlock,       // "missing {} block header"
  ieBlockTooLong,       // "image too long for a block header"
  ieNoMetafilePlayer,   // "no metafile player: WMF and EMF files cannot be read yet"
  ieMetafileStream,     // "metafiles cannot be read from a stream"
  ieBadMetafile,        // "unreadable metafile"
  ieEmptyMetafile,      // "metafile of zero size"
  ieWriteFailed,        // "write failed"
};
inline constexpr int kIOErrorCount = static_cast<int>(TIOError::ieWriteFailed) + 1;

// The text of a reason, "{}" marking where a detail goes.
std::string_view IOErrorText(TIOError error);
// The reason as the user reads it: the text with its detail.
std::string IOErrorMessage(TIOError error, std::string_view detail = {});

}  // namespace snapvane
