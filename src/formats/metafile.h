// SPDX-License-Identifier: GPL-3.0-or-later
// Windows metafiles (WMF, with or without the placeable header, and EMF):
// their format records, the player interface of the file component, the
// checked parse that every metafile goes through before it is drawn, and
// the hook slot of the renderer that draws it.
//
// The parse needs no display: it reads the header, works out the drawing's
// own size, and splits the file into records, each checked against the file
// and against its own declared size (point and polygon counts, bitmap and
// text offsets). What it hands on is a list of records whose parameters are
// known to lie inside the file, read through TMetaParams, which answers 0
// for anything past a record's end anyway. The renderer (Qt, outside
// formats/) plays the records; front ends put it into the slot at start.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <memory>

#include "formats/formatmodule.h"
#include "formats/ioparams.h"
#include "formats/stream.h"
#include "imaging/bitmap.h"

namespace snapvane {

// The file component draws metafiles (WMF, EMF) through a player that fills
// this interface. Until one is installed, metafile loads set Aborting with a
// clear reason.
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
// The process-wide player factory (null: no metafile support);
// InstallMetafilePlayer below fills it.
using TMetafilePlayerFactory = std::unique_ptr<TMetafilePlayer> (*)();
extern TMetafilePlayerFactory MetafilePlayerFactory;

// The metafile format modules: loaded by name through the player only (the
// content detection does not know them), never written.
extern const TFormatModule kWMFFormat;
extern const TFormatModule kEMFFormat;

// Largest metafile read (bytes) and largest number of records; both are far
// beyond any real drawing and keep a hostile file from exhausting memory.
constexpr std::size_t kMaxMetafileBytes = 256u << 20;
constexpr std::size_t kMaxMetafileRecords = 1u << 22;
// The largest object table a file may ask for (both formats count handles
// in 16 bits).
constexpr std::uint32_t kMaxMetafileObjects = 65535;

enum class TMetafileKind : std::uint8_t { WMF, EMF };

struct TMetaRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::int64_t Width() const { return std::int64_t{Right} - Left; }
  std::int64_t Height() const { return std::int64_t{Bottom} - Top; }
};

// One record: its type (WMF function number or EMF record type) and where
// its bytes lie in the file. Begin is the record's first byte (its header);
// parameters start at ParamBegin (6 bytes in for WMF, 8 for EMF). EMF
// offsets inside a record count from Begin, as the format defines them.
struct TMetaRecord {
  std::uint32_t Type = 0;
  std::uint32_t Begin = 0;
  std::uint32_t Size = 0;
  std::uint32_t ParamBegin = 0;
};

struct TMetafileDoc {
  TMetafileKind Kind = TMetafileKind::WMF;
  std::vector<std::uint8_t> Data;
  std::vector<TMetaRecord> Records;
  // Own size in pixels at the screen resolution (DefaultDpiX/Y).
  int OwnWidth = 0;
  int OwnHeight = 0;
  // Object table size: the WMF header's count, or the EMF header's handles.
  std::uint32_t Objects = 0;

  // WMF: the placeable header (when present and its checksum is right),
  // else the first window origin and extent records.
  bool Placeable = false;
  bool BadChecksum = false;  // a placeable header was there but ignored
  TMetaRect WmfFrame;        // logical units
  int WmfInch = 0;           // logical units per inch (placeable header)

  // EMF header: bounds in reference device pixels (inclusive), frame in
  // 0.01 mm, the reference device in pixels and millimetres.
  TMetaRect EmfBounds;
  TMetaRect EmfFrame;
  std::int32_t DeviceCx = 0, DeviceCy = 0;
  std::int32_t MillimetersCx = 0, MillimetersCy = 0;
  // Records that were EMF+ comments (skipped; the EMF records are drawn).
  std::uint32_t EmfPlusComments = 0;
};

// Checked little-endian access to one record's parameters: offsets count
// from the start of the parameters. Reads past the record give 0.
class TMetaParams {
 public:
  TMetaParams(const TMetafileDoc& doc, const TMetaRecord& rec)
      : m_data(doc.Data.data() + rec.Begin), m_size(rec.Size), m_param(rec.ParamBegin - rec.Begin) {}
  // Bytes of parameters.
  std::size_t Size() const { return m_size - m_param; }
  bool Has(std::size_t offset, std::size_t count) const {
    return offset <= Size() && count <= Size() - offset;
  }
  std::uint8_t U8(std::size_t o) const { return Has(o, 1) ? m_data[m_param + o] : 0; }
  std::uint16_t U16(std::size_t o) const {
    return Has(o, 2) ? static_cast<std::uint16_t>(m_data[m_param + o] | (m_data[m_param + o + 1] << 8)) : 0;
  }
  std::int16_t I16(std::size_t o) const { return static_cast<std::int16_t>(U16(o)); }
  std::uint32_t U32(std::size_t o) const {
    return Has(o, 4) ? static_cast<std::uint32_t>(U16(o) | (std::uint32_t{U16(o + 2)} << 16)) : 0;
  }
  std::int32_t I32(std::size_t o) const { return static_cast<std::int32_t>(U32(o)); }
  float F32(std::size_t o) const {
    const std::uint32_t bits = U32(o);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return std::isfinite(f) ? f : 0.0f;
  }
  // Pointer to count bytes at parameter offset o, or null.
  const std::uint8_t* Bytes(std::size_t o, std::size_t count) const {
    return Has(o, count) ? m_data + m_param + o : nullptr;
  }
  // The same, with the offset counted from the record's first byte (EMF's
  // own offsets to bitmaps and texts).
  const std::uint8_t* RecordBytes(std::size_t o, std::size_t count) const {
    return (o <= m_size && count <= m_size - o) ? m_data + o : nullptr;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_param;
};

// Does the block start like a metafile (placeable key, WMF header, or an
// EMF header record with its signature)?
bool LooksLikeMetafile(const std::uint8_t* data, std::size_t size);

// Parses data (taken over) into doc. False with a short reason when the file
// is not a metafile, is truncated, or a record does not hold what it
// declares.
bool ParseMetafile(std::vector<std::uint8_t> data, TMetafileDoc& doc, std::string& reason);

// The parse of the rest of a stream (at most kMaxMetafileBytes).
bool ReadMetafileStream(TStream& stream, TMetafileDoc& doc, std::string& reason);

// --- Renderer hook ------------------------------------------------------------
// Draws a parsed metafile scaled to width x height pixels with its frame at
// (0, 0), into image (24 bits, already filled with the background; it is
// one pixel smaller than width x height in each direction).
using TMetafileRenderer = void (*)(const TMetafileDoc& doc, TBitmap& image, int width, int height);
// Gives the renderer, loading it first if need be; null with a reason when
// there is none (a missing plug-in).
using TMetafileRendererSource = TMetafileRenderer (*)(std::string& reason);

// Puts the metafile player into the file component's slot: loads parse
// with ParseMetafile and draw with the renderer the source gives. The GUI
// passes a source that answers its own renderer; the command line one that
// loads the renderer plug-in on the first metafile.
void InstallMetafilePlayer(TMetafileRendererSource source);

}  // namespace snapvane
