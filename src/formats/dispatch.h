// The built-in readers, writers and content tests, one entry per file type.
// Each format module (formats/<fmt>.h) provides Read<FMT>Stream and
// Write<FMT>Stream; dispatch.cpp holds one line per format calling them.
// A type whose module is not there yet has no entry: the file component
// then sets Aborting with "no reader for <format> files".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "formats/ioparams.h"

namespace snapvane {

// What the file component knows of the data when it calls a reader.
struct TReadContext {
  // Bytes that belong to the image from the stream's position: the file
  // size for a file read, 0 for a stream read (the reader then relies on
  // the format's own lengths). PCX receives the stream size minus its
  // position or the block header's length instead.
  std::int64_t SizeHint = 0;
  bool FromFile = false;
};

using TBuiltinReader = void (*)(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                                TProgressRec& progress, const TReadContext& context);
using TBuiltinWriter = void (*)(TStream& stream, const TBitmap& bitmap, TIOParams& params,
                                TProgressRec& progress);

// Reader / writer of a built-in type, null when none is built.
TBuiltinReader BuiltinReader(TIOFileType fileType);
TBuiltinWriter BuiltinWriter(TIOFileType fileType);

// Replaces the built-in reader and writer of a type for this process
// (tests use it to run the file component on small fake codecs); null
// restores the table's entry. Not for use while an operation runs.
void OverrideBuiltinCodec(TIOFileType fileType, TBuiltinReader reader, TBuiltinWriter writer);
void ResetBuiltinCodecs();

// Content tests of the side formats, in detection order (ICO, CUR, TGA,
// PXM); a test not built yet answers false.
bool BuiltinIsICO(TStream& stream);
bool BuiltinIsCUR(TStream& stream);
bool BuiltinIsTGA(TStream& stream);
bool BuiltinIsPXM(TStream& stream);

// Metafiles (WMF, EMF) are drawn by a player that fills this interface. Until
// one is installed, metafile loads set Aborting with a clear reason.
class TMetafilePlayer {
 public:
  virtual ~TMetafilePlayer() = default;
  // Reads the metafile; false (with reason) when it cannot be used.
  // width/height receive its own size in pixels; enhanced tells EMF from WMF.
  virtual bool Load(TStream& stream, int& width, int& height, bool& enhanced, std::string& reason) = 0;
  // Draws the loaded metafile at (0, 0) scaled to width x height into the
  // 24-bit image (already filled with the background).
  virtual void Draw(TBitmap& image, int width, int height) = 0;
};
// The process-wide player factory (null: no metafile support yet).
using TMetafilePlayerFactory = std::unique_ptr<TMetafilePlayer> (*)();
extern TMetafilePlayerFactory MetafilePlayerFactory;

}  // namespace snapvane
