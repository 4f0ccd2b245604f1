// One line per built-in format. The engineer of a format module adds its
// #include and replaces its "not built yet" line with the calls into the
// module; the file component reports "no reader for ... files" / "no
// writer for ... files" for any type still without an entry.
#include "formats/dispatch.h"

#include <vector>

// Format modules:
#include "formats/bmp.h"
#include "formats/gif.h"
#include "formats/ico.h"
#include "formats/jpeg.h"
#include "formats/pcx.h"
#include "formats/pngread.h"
#include "formats/pngwrite.h"
#include "formats/pxm.h"
#include "formats/tga.h"
#include "formats/tiff.h"

namespace snapvane {

TMetafilePlayerFactory MetafilePlayerFactory = nullptr;

namespace {

// Wraps a call in a function of the built-in reader / writer signature;
// the call sees stream, bitmap, params, paramsOnly, progress and context.
#define SNAPVANE_READER(call)                                                                      \
  [](TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly, TProgressRec& progress, \
     const TReadContext& context) {                                                                \
    (void)stream, (void)bitmap, (void)params, (void)paramsOnly, (void)progress, (void)context;     \
    call;                                                                                          \
  }
#define SNAPVANE_WRITER(call)                                                             \
  [](TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress) { \
    (void)stream, (void)bitmap, (void)params, (void)progress;                             \
    call;                                                                                 \
  }

struct TCodecEntry {
  TIOFileType FileType;
  TBuiltinReader Read;
  TBuiltinWriter Write;
};

const TCodecEntry kCodecs[] = {
    {ftTIFF, SNAPVANE_READER(ReadTIFFStream(stream, bitmap, params, paramsOnly, progress)),
     SNAPVANE_WRITER(WriteTIFFStream(stream, bitmap, params, progress))},
    {ftGIF, SNAPVANE_READER(ReadGIFStream(stream, bitmap, params, paramsOnly, progress)),
     SNAPVANE_WRITER(WriteGIFStream(stream, bitmap, params, progress))},
    {ftJPEG, SNAPVANE_READER(ReadJPEGStream(stream, bitmap, params, paramsOnly, progress)),
     SNAPVANE_WRITER(WriteJPEGStream(stream, bitmap, params, progress))},
    // PCX (context.SizeHint is the PCX data length):
    {ftPCX, SNAPVANE_READER(ReadPCXStream(stream, bitmap, params, paramsOnly, progress, context.SizeHint)),
     SNAPVANE_WRITER(WritePCXStream(stream, bitmap, params, progress))},
    // BMP (context.SizeHint is the file size for files, 0 for streams):
    {ftBMP, SNAPVANE_READER(ReadBMPStream(stream, bitmap, context.SizeHint, paramsOnly, progress, params)),
     SNAPVANE_WRITER(WriteBMPStream(stream, bitmap, params, progress))},
    {ftICO, SNAPVANE_READER(ReadICOStream(stream, bitmap, params, paramsOnly, progress)), nullptr},
    {ftCUR, SNAPVANE_READER(ReadCURStream(stream, bitmap, params, paramsOnly, progress)), nullptr},
    {ftPNG, SNAPVANE_READER(ReadPNGStream(stream, bitmap, params, paramsOnly, progress)),
     SNAPVANE_WRITER(WritePNGStream(stream, bitmap, params, progress))},
    {ftTGA, SNAPVANE_READER(ReadTGAStream(stream, bitmap, params, paramsOnly, progress)),
     SNAPVANE_WRITER(WriteTGAStream(stream, bitmap, params, progress))},
    {ftPXM, SNAPVANE_READER(ReadPXMStream(stream, bitmap, params, paramsOnly, progress)),
     SNAPVANE_WRITER(WritePXMStream(stream, bitmap, params, progress))},
    {ftUnknown, nullptr, nullptr},  // end of the table
};

#undef SNAPVANE_READER
#undef SNAPVANE_WRITER

std::vector<TCodecEntry>& Overrides() {
  static std::vector<TCodecEntry> overrides;
  return overrides;
}

const TCodecEntry* Find(TIOFileType fileType) {
  for (const TCodecEntry& e : Overrides())
    if (e.FileType == fileType) return &e;
  for (const TCodecEntry& e : kCodecs)
    if (e.FileType == fileType && fileType != ftUnknown) return &e;
  return nullptr;
}

}  // namespace

void OverrideBuiltinCodec(TIOFileType fileType, TBuiltinReader reader, TBuiltinWriter writer) {
  auto& o = Overrides();
  std::erase_if(o, [&](const TCodecEntry& e) { return e.FileType == fileType; });
  if (reader || writer) o.push_back({fileType, reader, writer});
}

void ResetBuiltinCodecs() { Overrides().clear(); }

TBuiltinReader BuiltinReader(TIOFileType fileType) {
  const TCodecEntry* e = Find(fileType);
  return e ? e->Read : nullptr;
}

TBuiltinWriter BuiltinWriter(TIOFileType fileType) {
  const TCodecEntry* e = Find(fileType);
  return e ? e->Write : nullptr;
}

// Content tests of the side formats (replace "false" by the module's test).
bool BuiltinIsICO(TStream& stream) { return IsICOStream(stream); }
bool BuiltinIsCUR(TStream& stream) { return IsCURStream(stream); }
bool BuiltinIsTGA(TStream& stream) { return IsTGAStream(stream); }
bool BuiltinIsPXM(TStream& stream) { return IsPXMStream(stream); }

}  // namespace snapvane
