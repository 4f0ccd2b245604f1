// The metafile formats (WMF, EMF): drawn by a player behind an interface,
// their format records, and the process-wide player factory.
#pragma once

#include <memory>
#include <string>

#include "formats/formatmodule.h"
#include "formats/ioparams.h"

namespace snapvane {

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

// The metafile format modules (loaded by name through the player only).
extern const TFormatModule kWMFFormat;
extern const TFormatModule kEMFFormat;

}  // namespace snapvane
