// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/ioerror.h"

#include <gtest/gtest.h>

#include <set>

#include "formats/imageio.h"

namespace snapvane {
namespace {

// Checks the error codes of the file formats and the messages built from them. IOErrorText gives
// the fixed text of a code, IOErrorMessage joins it with a detail, and TProgressRec keeps the
// first reason given to Abort. The last test follows that reason from a codec up to the AbortError
// and AbortReason of TImageIO.
TEST(IOError, EveryReasonHasItsOwnText) {
  std::set<std::string> texts;
  // The loop starts at 1 to pass over ieNone, whose text must be empty and is checked after it.
  for (int i = 1; i < kIOErrorCount; ++i) {
    const auto e = static_cast<TIOError>(i);
    const std::string text(IOErrorText(e));
    EXPECT_FALSE(text.empty()) << i;
    // The two text-only reasons share "{}"; every other text is its own.
    if (e != TIOError::ieMessage && e != TIOError::ieLibrary) {
      EXPECT_TRUE(texts.insert(text).second) << text;
    }
  }
  EXPECT_EQ(IOErrorText(TIOError::ieNone), "");
}

TEST(IOError, DetailFillsTheMarkOrFollowsTheText) {
  // A detail takes the place of the {} mark; a text without a mark gets it after a colon, as in
  // "short write: disk full". An empty detail adds no colon, but it still replaces the mark, which
  // leaves the space at the end of "truncated ".
  const struct {
    TIOError error;
    const char* detail;
    const char* message;
  } kCases[] = {
      {TIOError::ieTruncated, "strip", "truncated strip"},
      {TIOError::ieUnsupported, "TIFF compression 7", "unsupported TIFF compression 7"},
      {TIOError::ieImageTooLarge, "70000 x 70000", "image too large: 70000 x 70000"},
      {TIOError::ieNotThisFormat, "GIF", "not a GIF file"},
      {TIOError::ieNoReader, "GIF", "no reader for GIF files"},
      {TIOError::ieUnknownExtension, ".xyz", "unknown file extension: \".xyz\""},
      {TIOError::ieShortWrite, "", "short write"},
      {TIOError::ieShortWrite, "disk full", "short write: disk full"},
      {TIOError::ieMessage, "bad header", "bad header"},
      {TIOError::ieTruncated, "", "truncated "},
  };
  for (const auto& c : kCases) EXPECT_EQ(IOErrorMessage(c.error, c.detail), c.message);
}

TEST(IOError, TheFirstReasonOfAnOperationIsKeptWithItsCode) {
  TProgressRec rec;
  rec.Abort(TIOError::ieTruncated, "PCX header");
  // A second Abort must change neither the code nor the text, since later failures often just
  // follow from the first.
  rec.Abort(TIOError::ieShortWrite);
  EXPECT_TRUE(rec.IsAborting());
  EXPECT_EQ(rec.AbortError(), TIOError::ieTruncated);
  EXPECT_EQ(rec.AbortReason(), "truncated PCX header");

  TProgressRec text;
  text.Abort("bad header");
  EXPECT_EQ(text.AbortError(), TIOError::ieMessage);
}

// The file component gives the codec's code with the text, and a new
// operation starts without one.
TEST(IOError, FileComponentReportsTheCodecsReason) {
  const struct {
    TIOFileType type;
    std::vector<std::uint8_t> bytes;
    TIOError error;
    const char* reason;
  } kCases[] = {
      {ftGIF,
       {'n', 'o', 't', ' ', 'a', ' ', 'g', 'i', 'f', '!', '!', '!', '!', '!', '!'},
       TIOError::ieNotThisFormat,
       "not a GIF file"},
      {ftPCX, {10, 5, 1}, TIOError::ieTruncated, "truncated PCX header"},
      {ftPXM,
       {'P', '6', '\n', '7', '0', '0', '0', '0', ' ', '7', '0', '0', '0', '0', '\n', '2', '5', '5', '\n'},
       TIOError::ieImageTooLarge,
       "image too large: 70000 x 70000"},
      {ftWMF, {1, 2, 3}, TIOError::ieMetafileStream, "metafiles cannot be read from a stream"},
  };
  for (const auto& c : kCases) {
    TBitmap image;
    TImageIO io;
    io.SetAttachedBitmap(&image);
    TMemoryStream in(c.bytes);
    // The format is given by the caller, so the chosen reader gets these bytes even when they are
    // plainly something else.
    io.LoadFromStreamFormat(in, c.type);
    EXPECT_TRUE(io.Aborting) << c.reason;
    EXPECT_EQ(io.AbortError, c.error) << c.reason;
    EXPECT_EQ(io.AbortReason, c.reason);
    TMemoryStream out;
    // The same component is used again on purpose: the save must clear the flag and the code that
    // the failed load left behind.
    io.SaveToStream(out, ftBMP);
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(io.AbortError, TIOError::ieNone);
  }
}

}  // namespace
}  // namespace snapvane
