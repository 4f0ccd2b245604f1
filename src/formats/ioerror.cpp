// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/ioerror.h"

namespace snapvane {

// Turns a failure code into the message a user reads. The first function maps each code to a fixed
// template, and the second looks for "{}" in that template and merges the caller's detail into it.
// Neither keeps state, so the result depends only on the arguments.
std::string_view IOErrorText(TIOError error) {
  switch (error) {
    case TIOError::ieNone:
      return "";
    case TIOError::ieMessage:
    case TIOError::ieLibrary:
      return "{}";
    case TIOError::ieNotThisFormat:
      return "not a {} file";
    case TIOError::ieTruncated:
      return "truncated {}";
    case TIOError::ieCorrupt:
      return "corrupt {}";
    case TIOError::ieInvalid:
      return "invalid {}";
    case TIOError::ieUnsupported:
      return "unsupported {}";
    case TIOError::ieImageTooLarge:
      return "image too large: {}";
    case TIOError::ieInvalidImageSize:
      return "invalid image size: {}";
    case TIOError::ieTooLargeForFormat:
      return "image too large for {}";
    case TIOError::ieEmptyImage:
      return "empty image";
    case TIOError::ieNoDecoder:
      return "no {} decoder installed";
    case TIOError::ieNoEncoder:
      return "no {} encoder installed";
    case TIOError::ieShortWrite:
      return "short write";
    case TIOError::ieOutOfMemory:
      return "out of memory";
    case TIOError::ieNoReader:
      return "no reader for {} files";
    case TIOError::ieNoWriter:
      return "no writer for {} files";
    case TIOError::ieCannotSave:
      return "cannot save {} files";
    case TIOError::ieNoStreamWriter:
      return "cannot write {} to a stream";
    case TIOError::ieUnknownExtension:
      return "unknown file extension: \"{}\"";
    case TIOError::ieUnknownFormat:
      return "unknown image format";
    case TIOError::ieMissingBlock:
      return "missing {} block header";
    case TIOError::ieBlockTooLong:
      return "image too long for a block header";
    case TIOError::ieNoMetafilePlayer:
      return "no metafile player: WMF and EMF files cannot be read yet";
    case TIOError::ieMetafileStream:
      return "metafiles cannot be read from a stream";
    case TIOError::ieBadMetafile:
      return "unreadable metafile";
    case TIOError::ieEmptyMetafile:
      return "metafile of zero size";
    case TIOError::ieWriteFailed:
      return "write failed";
  }
  // Reached only by a value outside the enumeration. With no default case above, compilers that
  // check enum switches can report a reason added without a text.
  return "";
}

// For ieTruncated with "LZW data" the mark is at 10, so "truncated " plus the detail plus an empty
// tail gives "truncated LZW data".
std::string IOErrorMessage(TIOError error, std::string_view detail) {
  const std::string_view text = IOErrorText(error);
  const std::size_t mark = text.find("{}");
  std::string message;
  if (mark == std::string_view::npos) {
    message.assign(text);
    // An empty detail adds no separator, so ieShortWrite alone stays "short write".
    if (!detail.empty()) {
      message += ": ";
      message += detail;
    }
  } else {
    message.assign(text.substr(0, mark));
    // The detail goes in verbatim after the search, so braces inside it are not expanded.
    message += detail;
    message += text.substr(mark + 2);
  }
  return message;
}

}  // namespace snapvane
