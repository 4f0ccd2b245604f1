// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/metafile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "formats/ioparams.h"

namespace snapvane {
namespace {

// Turns WMF and EMF bytes into a TMetafileDoc holding the raw data, a list of records located by
// offset, and the picture's own size in pixels. ReadMetafileStream collects the bytes,
// ParseMetafile decides the kind, and ParseWmf or ParseEmf walks the records, testing declared
// counts and offsets before a record is stored. Drawing is left to a renderer obtained through
// g_rendererSource. InstallMetafilePlayer has to be given a source first; until then
// MetafilePlayerFactory stays null. Records refer to doc.Data by position, so the two must be kept
// together.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22;
constexpr std::size_t kWmfHeaderSize = 18;
constexpr std::uint32_t kEmfSignature = 0x464D4520;      // " EMF"
constexpr std::uint32_t kEmfPlusSignature = 0x2B464D45;  // "EMF+"
constexpr std::size_t kEmfHeaderMin = 88;

// Built byte by byte, so the result is little-endian on any host and needs no alignment. The
// caller must have checked that the bytes exist.
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p) { return Get16(p) | (std::uint32_t{Get16(p + 2)} << 16); }

// Integer a * b / c rounded half away from zero (the Windows MulDiv rule),
// in 128 bits so that any header values fit; the result is capped far
// beyond any image side.
std::int64_t MulDivRound(__int128 a, __int128 b, __int128 c) {
  // A zero divisor yields 0 instead of a division trap.
  if (c == 0) return 0;
  const __int128 n = a * b;
  const bool negative = (n < 0) != (c < 0);
  const __int128 an = n < 0 ? -n : n, ac = c < 0 ? -c : c;
  // Rounding works on magnitudes and the sign is put back at the end: 5 * 1 / 2 becomes (5 + 1) /
  // 2 = 3, and -5 * 1 / 2 becomes -3.
  __int128 q = (an + ac / 2) / ac;
  constexpr __int128 kCap = __int128{1} << 40;
  if (q > kCap) q = kCap;
  return static_cast<std::int64_t>(negative ? -q : q);
}

// Turns a signed length into a usable side: -300 becomes 300, since a frame or window may run
// backwards. Anything beyond 2^30 in either direction becomes 2^30, which fits an int.
int ClampSide(std::int64_t v) {
  constexpr std::int64_t kMax = 1 << 30;
  if (v < -kMax || v > kMax) return static_cast<int>(kMax);
  return static_cast<int>(v < 0 ? -v : v);
}

std::string RecordName(const TMetafileDoc& doc, std::size_t index, const TMetaRecord& rec) {
  char buf[96];
  // The index is whatever the caller counts by: ParseWmf passes the number of records stored so
  // far, ParseEmf the position among all records, header and comments included.
  std::snprintf(buf, sizeof buf, "record %zu (type 0x%X at offset %u)", index, rec.Type, rec.Begin);
  (void)doc;
  return buf;
}

// Does [offset, offset + count * unit) lie within a block of size bytes?
bool Fits(std::uint64_t offset, std::uint64_t count, std::uint64_t unit, std::uint64_t size) {
  // This test must come first, because the next line subtracts offset from size in unsigned
  // arithmetic.
  if (offset > size) return false;
  // Dividing the remaining room avoids the overflow that count * unit could cause. With offset 2,
  // unit 4 and size 13 there is room for 11 / 4 = 2 items, so a count of 3 fails.
  if (unit != 0 && count > (size - offset) / unit) return false;
  return true;
}

// --- WMF ------------------------------------------------------------------------

bool CheckWmfRecord(const TMetafileDoc& doc, std::size_t index, const TMetaRecord& rec, std::string& reason) {
  const TMetaParams p(doc, rec);
  // Counts the parameter bytes after the record header; the offsets used below are relative to the
  // same point.
  const std::size_t n = p.Size();
  auto fail = [&](const std::string& what) {
    reason = RecordName(doc, index, rec) + ": " + what;
    return false;
  };
  switch (rec.Type) {
    case 0x0325:    // Polyline
    case 0x0324: {  // Polygon
      const std::uint32_t count = p.U16(0);
      // A 16-bit count is followed by points of two 16-bit coordinates, so two points need 2 + 8 =
      // 10 bytes.
      if (n < 2 || !Fits(2, count, 4, n))
        return fail("declares " + std::to_string(count) + " points, holds fewer");
      break;
    }
    case 0x0538: {  // PolyPolygon
      const std::uint32_t polys = p.U16(0);
      if (n < 2 || !Fits(2, polys, 2, n))
        return fail("declares " + std::to_string(polys) + " polygons, holds fewer");
      // The array of counts is known to fit by now, so the loop stays inside the record. Two
      // polygons of 3 and 4 points put the points at 2 + 4 = 6 and need 7 * 4 = 28 bytes more, 34
      // in all.
      std::uint64_t points = 0;
      for (std::uint32_t i = 0; i < polys; ++i) points += p.U16(2 + 2 * i);
      if (!Fits(2 + 2 * std::uint64_t{polys}, points, 4, n))
        return fail("polygon counts add up to " + std::to_string(points) + " points, the record holds fewer");
      break;
    }
    case 0x0521: {  // TextOut: count, string padded to even, y, x
      const std::uint32_t count = p.U16(0);
      // The string is rounded up to an even length and the 4 bytes of y and x follow it: a text of
      // 5 bytes needs 2 + 6 + 4 = 12.
      if (n < 2 || !Fits(2, (count + 1) / 2 * 2 + 4, 1, n))
        return fail("declares a text of " + std::to_string(count) + " bytes, holds fewer");
      break;
    }
    case 0x00F7:    // CreatePalette
    case 0x0037:    // SetPalEntries
    case 0x0436: {  // AnimatePalette: start, count, entries of 4 bytes
      const std::uint32_t count = p.U16(2);
      if (n < 4 || !Fits(4, count, 4, n))
        return fail("declares " + std::to_string(count) + " palette entries, holds fewer");
      break;
    }
    case 0x0A32: {  // ExtTextOut: y, x, count, options, [rect], string, [dx]
      if (n < 8) return fail("shorter than its fixed part");
      const std::uint32_t count = p.U16(4);
      // Either of the two option bits means that an 8-byte rectangle precedes the string, which
      // moves its start from 8 to 16.
      const std::uint32_t start = (p.U16(6) & 0x0006) ? 16 : 8;
      if (!Fits(start, count, 1, n))
        return fail("declares a text of " + std::to_string(count) + " bytes, holds fewer");
      break;
    }
    // Types without a case here are accepted without a test of their contents.
    default:
      break;
  }
  return true;
}

// Widens extent (Right, Bottom; Left and Top hold the last font height) by
// the points a drawing record reaches, for files that give no size.
void GrowExtent(const TMetaParams& p, std::uint16_t function, TMetaRect& extent) {
  // Moves the right and bottom edges outwards only, and stops at 32767, the largest signed 16-bit
  // coordinate.
  auto reach = [&](std::int64_t x, std::int64_t y) {
    if (x > extent.Right) extent.Right = static_cast<std::int32_t>(std::min<std::int64_t>(x, 32767));
    if (y > extent.Bottom) extent.Bottom = static_cast<std::int32_t>(std::min<std::int64_t>(y, 32767));
  };
  const std::int32_t fontHeight = extent.Top;
  switch (function) {
    case 0x02FB:  // CreateFontIndirect
      // A font height may be negative in Windows, where the sign only selects how the height is
      // measured, so the magnitude is kept.
      extent.Top = std::abs(p.I16(0));
      break;
    case 0x0214:
    case 0x0213:  // MoveTo, LineTo: y, x
      reach(p.I16(2), p.I16(0));
      break;
    case 0x041B:
    case 0x0418:
    case 0x061C:  // boxes: bottom, right, ...
      // Only the bottom right corner is looked at. In 0x061C two corner-ellipse values come first,
      // which shifts bottom from 0 to 4 and right from 2 to 6.
      reach(p.I16(function == 0x061C ? 6 : 2), p.I16(function == 0x061C ? 4 : 0));
      break;
    case 0x0325:
    case 0x0324:
      // CheckWmfRecord has already confirmed that all n points lie in the record, so this must run
      // after it.
      for (std::size_t i = 0, n = p.U16(0); i < n; ++i) reach(p.I16(2 + 4 * i), p.I16(4 + 4 * i));
      break;
    case 0x0521: {  // TextOut: the text's cell reaches right and down
      // The position follows the padded string: for n = 5, y is at 8 and x at 10. The width is an
      // estimate of half the font height per character, so 10 characters at height 20 reach 100
      // units to the right.
      const std::size_t n = p.U16(0), at = 2 + (n + 1) / 2 * 2;
      reach(p.I16(at + 2) + std::int64_t(n) * fontHeight / 2, p.I16(at) + fontHeight);
      break;
    }
    case 0x0A32:
      // Uses the same width estimate as TextOut, but here the position comes first and the count
      // is at 4.
      reach(p.I16(2) + std::int64_t(p.U16(4)) * fontHeight / 2, p.I16(0) + fontHeight);
      break;
    default:
      break;
  }
}

// Expects doc.Data to be filled already. Reads the optional placeable header, the standard header
// and then the records, and derives the own size last because it may depend on what the records
// contain. On failure reason is set and doc may be left partly filled.
bool ParseWmf(TMetafileDoc& doc, std::string& reason) {
  const std::vector<std::uint8_t>& d = doc.Data;
  std::size_t pos = 0;
  if (d.size() >= 4 && Get32(d.data()) == kPlaceableKey) {
    if (d.size() < kPlaceableSize) {
      reason = "truncated placeable metafile header";
      return false;
    }
    std::uint16_t sum = 0;
    // The checksum is the exclusive-or of the first ten 16-bit words, compared with the eleventh,
    // at byte 20.
    for (int i = 0; i < 10; ++i) sum ^= Get16(d.data() + 2 * i);
    if (sum == Get16(d.data() + 20)) {
      doc.Placeable = true;
      doc.WmfFrame.Left = static_cast<std::int16_t>(Get16(d.data() + 6));
      doc.WmfFrame.Top = static_cast<std::int16_t>(Get16(d.data() + 8));
      doc.WmfFrame.Right = static_cast<std::int16_t>(Get16(d.data() + 10));
      doc.WmfFrame.Bottom = static_cast<std::int16_t>(Get16(d.data() + 12));
      // Logical units per inch, used below to convert the frame to pixels.
      doc.WmfInch = Get16(d.data() + 14);
    } else {
      // A damaged checksum: the bounding box cannot be trusted, the size
      // comes from the drawing's own window records instead.
      doc.BadChecksum = true;
    }
    // The header is skipped whether or not its checksum matched, since the standard header follows
    // it in both cases.
    pos = kPlaceableSize;
  }
  // The subtraction cannot wrap: pos is either 0 or 22, and 22 only after the size test above.
  if (d.size() - pos < kWmfHeaderSize) {
    reason = "truncated WMF header";
    return false;
  }
  const std::uint8_t* h = d.data() + pos;
  const std::uint16_t type = Get16(h), headerWords = Get16(h + 2), version = Get16(h + 4);
  // The header length is given in 16-bit words, so 9 matches the 18 bytes of kWmfHeaderSize.
  if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300)) {
    reason = "not a Windows metafile (bad header)";
    return false;
  }
  // The size is stored in words; widening to 64 bits first keeps the doubling from overflowing.
  const std::uint64_t declaredBytes = std::uint64_t{Get32(h + 6)} * 2;
  // Some writers count the placeable header in the size as well; only a
  // size beyond the whole file is a truncated file.
  if (declaredBytes > d.size()) {
    reason = "truncated WMF: the header declares " + std::to_string(declaredBytes) +
             " bytes, the file holds " + std::to_string(d.size());
    return false;
  }
  doc.Objects = Get16(h + 10);
  pos += kWmfHeaderSize;

  // Only the first origin and the first extent define the picture's window. Later ones are kept as
  // ordinary records but do not change its size.
  bool haveOrg = false, haveExt = false;
  TMetaRect window, extent;
  while (pos < d.size()) {
    if (d.size() - pos < 6) {
      // Trailing padding shorter than a record header ends the drawing.
      break;
    }
    const std::uint64_t words = Get32(d.data() + pos);
    const std::uint16_t function = Get16(d.data() + pos + 4);
    TMetaRecord rec{function, static_cast<std::uint32_t>(pos), 0, static_cast<std::uint32_t>(pos + 6)};
    // Three words are the 6-byte record header. The lower bound also guarantees that pos advances,
    // as a size of 0 would otherwise repeat the loop forever.
    if (words < 3 || words * 2 > d.size() - pos) {
      reason = RecordName(doc, doc.Records.size(), rec) + ": declares " + std::to_string(words * 2) +
               " bytes, " + (words < 3 ? "less than its header" : "past the end of the file");
      return false;
    }
    rec.Size = static_cast<std::uint32_t>(words * 2);
    // The end record is not stored. A file that simply runs out of data without one is accepted
    // too.
    if (function == 0x0000) break;  // end of the drawing
    if (doc.Records.size() >= kMaxMetafileRecords) {
      reason = "more than " + std::to_string(kMaxMetafileRecords) + " records";
      return false;
    }
    // Has to precede the parameter reads below and the push, so that stored records have passed
    // their count checks.
    if (!CheckWmfRecord(doc, doc.Records.size(), rec, reason)) return false;
    const TMetaParams p(doc, rec);
    if (function == 0x020B && !haveOrg) {  // SetWindowOrg: y, x
      window.Left = p.I16(2);
      window.Top = p.I16(0);
      haveOrg = true;
    } else if (function == 0x020C && !haveExt) {  // SetWindowExt: y, x
      window.Right = p.I16(2);
      window.Bottom = p.I16(0);
      haveExt = true;
    }
    // Done for each record because only after the loop is it known whether a window extent was
    // given and this estimate is needed.
    GrowExtent(p, function, extent);
    doc.Records.push_back(rec);
    pos += rec.Size;
  }
  if (doc.Placeable) {
    // A zero value would make the division meaningless, so 1440 units per inch is assumed; a frame
    // 2880 units wide is then 2 inches, or 2 * DefaultDpiX pixels.
    const int inch = doc.WmfInch > 0 ? doc.WmfInch : 1440;
    doc.OwnWidth = ClampSide(MulDivRound(doc.WmfFrame.Width(), DefaultDpiX, inch));
    doc.OwnHeight = ClampSide(MulDivRound(doc.WmfFrame.Height(), DefaultDpiY, inch));
  } else {
    if (!haveExt) {
      // Neither a placeable header nor a window: a drawing in pixels from
      // (0, 0) to the furthest point it draws.
      window = TMetaRect{0, 0, extent.Right, extent.Bottom};
      if (window.Right <= 0 || window.Bottom <= 0) {
        reason = "WMF without a placeable header, window extent or drawing: its size is unknown";
        return false;
      }
    }
    // Without a placeable header there is no unit size: one logical unit
    // of the window is one pixel.
    doc.WmfFrame = {window.Left, window.Top, window.Left + window.Right, window.Top + window.Bottom};
    // A window extent may be negative when an axis is flipped. WmfFrame keeps that direction,
    // while ClampSide takes the magnitude for the pixel size.
    doc.OwnWidth = ClampSide(window.Right);
    doc.OwnHeight = ClampSide(window.Bottom);
  }
  return true;
}

// --- EMF ------------------------------------------------------------------------

bool CheckEmfBlock(const TMetaParams& p, std::size_t recordSize, std::size_t offField, std::size_t cbField) {
  // The field positions count from the end of the 8-byte record header, but the offset stored in
  // the field counts from the record's start. That is why it is compared with the whole record
  // size, not with the parameter size.
  const std::uint32_t off = p.U32(offField), cb = p.U32(cbField);
  // An empty block passes whatever its offset says, as a blit without a source bitmap has none.
  return cb == 0 || Fits(off, cb, 1, recordSize);
}

// A text of a text record at o (reference point, count, offset of the
// string, options, rectangle, offset of the spacing array; offsets from
// the record's start): what lies outside the record, or "".
std::string CheckEmfText(const TMetaParams& p, std::size_t o, std::uint32_t charSize,
                         std::size_t recordSize) {
  const std::uint32_t chars = p.U32(o + 8), offString = p.U32(o + 12), options = p.U32(o + 16),
                      offDx = p.U32(o + 36);
  if (chars != 0 && !Fits(offString, chars, charSize, recordSize))
    return "declares a text of " + std::to_string(chars) + " characters, holds fewer";
  // Option 0x2000 stores a horizontal and a vertical step for each character, so 10 characters
  // need 20 values of 4 bytes. An offset of 0 means that there is no spacing array.
  const std::uint64_t dxCount = std::uint64_t{chars} * ((options & 0x2000) ? 2 : 1);
  if (chars != 0 && offDx != 0 && !Fits(offDx, dxCount, 4, recordSize))
    return "its spacing array lies outside the record";
  return {};
}

// The EMF counterpart of CheckWmfRecord, called from ParseEmf before a record is stored. Each case
// first requires the fixed part, then tests the counts and offsets read from it; types without a
// case pass.
bool CheckEmfRecord(const TMetafileDoc& doc, std::size_t index, const TMetaRecord& rec, std::string& reason) {
  const TMetaParams p(doc, rec);
  const std::size_t n = p.Size();
  auto fail = [&](const std::string& what) {
    reason = RecordName(doc, index, rec) + ": " + what;
    return false;
  };
  // The sizes passed in exclude the 8-byte record header. For the poly records, 20 is a 16-byte
  // bounds rectangle plus a 4-byte count.
  auto needFixed = [&](std::size_t bytes) { return n >= bytes; };
  switch (rec.Type) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:  // poly records, 32-bit points
    case 85:
    case 86:
    case 87:
    case 88:
    case 89: {  // the same with 16-bit points
      if (!needFixed(20)) return fail("shorter than its fixed part");
      const std::uint32_t count = p.U32(16);
      // A point takes 4 bytes with 16-bit coordinates and 8 with 32-bit ones, so 10 points of type
      // 3 need 20 + 80 = 100 bytes.
      const std::uint32_t unit = rec.Type >= 85 ? 4 : 8;
      if (!Fits(20, count, unit, n))
        return fail("declares " + std::to_string(count) + " points, holds fewer");
      break;
    }
    case 7:
    case 8:
    case 90:
    case 91: {  // poly-poly records
      if (!needFixed(24)) return fail("shorter than its fixed part");
      const std::uint32_t polys = p.U32(16), points = p.U32(20);
      const std::uint32_t unit = rec.Type >= 90 ? 4 : 8;
      if (!Fits(24, polys, 4, n)) return fail("declares " + std::to_string(polys) + " polygons, holds fewer");
      if (!Fits(24 + 4 * std::uint64_t{polys}, points, unit, n))
        return fail("declares " + std::to_string(points) + " points, holds fewer");
      // Summed in 64 bits because 32-bit counts could wrap round to a small total and pass. Fewer
      // points than declared are accepted, more are not.
      std::uint64_t sum = 0;
      for (std::uint32_t i = 0; i < polys; ++i) sum += p.U32(24 + 4 * std::size_t{i});
      if (sum > points)
        return fail("polygon counts add up to " + std::to_string(sum) + " points, the record has " +
                    std::to_string(points));
      break;
    }
    case 56:
    case 92: {  // PolyDraw: points, then one type byte each
      if (!needFixed(20)) return fail("shorter than its fixed part");
      const std::uint32_t count = p.U32(16);
      // The point and its type byte are counted together: 4 + 1 or 8 + 1.
      const std::uint32_t unit = rec.Type == 92 ? 5 : 9;
      if (!Fits(20, count, unit, n))
        return fail("declares " + std::to_string(count) + " points, holds fewer");
      break;
    }
    case 83:
    case 84: {  // ExtTextOutA / ExtTextOutW
      if (!needFixed(68)) return fail("shorter than its fixed part");
      // The text description starts after the bounds, the graphics mode and two scales, 16 + 4 + 8
      // = 28 bytes, and is 40 bytes long, which gives the fixed part of 68. Its offsets count from
      // the record's start, hence rec.Size.
      const std::string text = CheckEmfText(p, 28, rec.Type == 84 ? 2 : 1, rec.Size);
      if (!text.empty()) return fail(text);
      break;
    }
    case 96:
    case 97: {  // PolyTextOutA / PolyTextOutW: count, then texts of 40 bytes
      if (!needFixed(32)) return fail("shorter than its fixed part");
      const std::uint32_t count = p.U32(28);
      if (!Fits(32, count, 40, n)) return fail("declares " + std::to_string(count) + " texts, holds fewer");
      for (std::uint32_t i = 0; i < count; ++i) {
        // Each 40-byte description is checked separately, since each has its own string and
        // spacing offsets.
        const std::string text = CheckEmfText(p, 32 + 40 * std::size_t{i}, rec.Type == 97 ? 2 : 1, rec.Size);
        if (!text.empty()) return fail(text);
      }
      break;
    }
    case 118: {  // GradientFill: vertices of 16 bytes, meshes of 8 (rectangles) or 12 (triangles)
      if (!needFixed(28)) return fail("shorter than its fixed part");
      const std::uint32_t vertices = p.U32(16), meshes = p.U32(20);
      if (!Fits(28, vertices, 16, n))
        return fail("declares " + std::to_string(vertices) + " vertices, holds fewer");
      // The meshes follow the vertices. Mode 2 means triangles with three 32-bit indices, 12
      // bytes; otherwise a mesh is a pair of indices, 8 bytes.
      if (!Fits(28 + 16 * std::uint64_t{vertices}, meshes, p.U32(24) == 2 ? 12 : 8, n))
        return fail("declares " + std::to_string(meshes) + " gradient meshes, holds fewer");
      break;
    }
    case 49:    // CreatePalette: index, version, 16-bit count, entries
    case 50: {  // SetPaletteEntries: index, start, 32-bit count, entries
      if (!needFixed(rec.Type == 49 ? 8 : 12)) return fail("shorter than its fixed part");
      // The two layouts differ: type 49 has a 16-bit count at 6 and entries from 8, type 50 a
      // 32-bit count at 8 and entries from 12.
      const std::uint32_t entries = rec.Type == 49 ? p.U16(6) : p.U32(8);
      if (!Fits(rec.Type == 49 ? 8 : 12, entries, 4, n))
        return fail("declares " + std::to_string(entries) + " palette entries, holds fewer");
      break;
    }
    case 76:
    case 77:   // BitBlt, StretchBlt
    case 114:  // AlphaBlend
    case 116:  // TransparentBlt
      // BitBlt has no source width and height, so its fixed part is 8 bytes shorter than that of
      // the other three.
      if (!needFixed(rec.Type == 76 ? 92 : 100)) return fail("shorter than its fixed part");
      // Two offset and size pairs are tested, the first for the bitmap header and the second for
      // its pixels.
      if (!CheckEmfBlock(p, rec.Size, 76, 80) || !CheckEmfBlock(p, rec.Size, 84, 88))
        return fail("its bitmap lies outside the record");
      break;
    case 78:    // MaskBlt: the source's bitmap, then the mask's
    case 79: {  // PlgBlt
      const std::size_t src = rec.Type == 78 ? 76 : 88, mask = rec.Type == 78 ? 104 : 116;
      // The mask's two pairs, 16 bytes, end the fixed part, so this one test also covers the
      // source fields before them.
      if (!needFixed(mask + 16)) return fail("shorter than its fixed part");
      if (!CheckEmfBlock(p, rec.Size, src, src + 4) || !CheckEmfBlock(p, rec.Size, src + 8, src + 12))
        return fail("its bitmap lies outside the record");
      if (!CheckEmfBlock(p, rec.Size, mask, mask + 4) || !CheckEmfBlock(p, rec.Size, mask + 8, mask + 12))
        return fail("its mask lies outside the record");
      break;
    }
    case 80:
    case 81:  // SetDIBitsToDevice, StretchDIBits
      if (!needFixed(rec.Type == 80 ? 68 : 72)) return fail("shorter than its fixed part");
      if (!CheckEmfBlock(p, rec.Size, 40, 44) || !CheckEmfBlock(p, rec.Size, 48, 52))
        return fail("its bitmap lies outside the record");
      break;
    case 93:
    case 94:  // CreateMonoBrush, CreateDIBPatternBrushPt
      if (!needFixed(24)) return fail("shorter than its fixed part");
      if (!CheckEmfBlock(p, rec.Size, 8, 12) || !CheckEmfBlock(p, rec.Size, 16, 20))
        return fail("its bitmap lies outside the record");
      break;
    case 95: {  // ExtCreatePen
      if (!needFixed(44)) return fail("shorter than its fixed part");
      if (!CheckEmfBlock(p, rec.Size, 4, 8) || !CheckEmfBlock(p, rec.Size, 12, 16))
        return fail("its bitmap lies outside the record");
      // The dash array follows the fixed part, one 32-bit value per entry.
      const std::uint32_t entries = p.U32(40);
      if (!Fits(44, entries, 4, n))
        return fail("declares " + std::to_string(entries) + " dash entries, holds fewer");
      break;
    }
    case 75:
    case 71:
    case 72:
    case 73:
    case 74: {  // region records
      // Type 75 begins with the size of the region data; the others have a 16-byte bounds
      // rectangle before it.
      const std::size_t cbField = rec.Type == 75 ? 0 : 16;
      // The data starts after fields that vary by type, such as the brush of type 71 or the brush,
      // width and height of type 72.
      const std::size_t dataAt = rec.Type == 75 ? 8 : rec.Type == 72 ? 32 : rec.Type == 71 ? 24 : 20;
      if (!needFixed(cbField + 4)) return fail("shorter than its fixed part");
      const std::uint32_t cb = p.U32(cbField);
      if (!Fits(dataAt, cb, 1, n)) return fail("its region data lies outside the record");
      // Empty region data is allowed. Otherwise a 32-byte header holds the number of rectangles at
      // 8, and each rectangle takes 16 bytes: three of them need 32 + 48 = 80.
      if (cb != 0) {
        if (cb < 32) return fail("its region header is short");
        const std::uint32_t rects = p.U32(dataAt + 8);
        if (!Fits(32, rects, 16, cb))
          return fail("declares " + std::to_string(rects) + " rectangles, holds fewer");
      }
      break;
    }
    case 70: {  // comment
      if (!needFixed(4)) return fail("shorter than its fixed part");
      if (!Fits(4, p.U32(0), 1, n)) return fail("its comment runs past the record");
      break;
    }
    default:
      break;
  }
  return true;
}

// Expects doc.Data to hold at least the 44 bytes that ParseMetafile tested. Reads the header
// fields, walks the records from the start of the file, then works out the own size from the frame
// or, without one, from the bounds.
bool ParseEmf(TMetafileDoc& doc, std::string& reason) {
  const std::vector<std::uint8_t>& d = doc.Data;
  const std::uint32_t headerSize = Get32(d.data() + 4);
  // The lower bound covers the fields read below: the last starts at 8 + 76 = 84 and ends at 88.
  if (headerSize < kEmfHeaderMin || headerSize > d.size()) {
    reason = "truncated EMF header";
    return false;
  }
  const std::uint8_t* h = d.data() + 8;
  auto rect = [](const std::uint8_t* p) {
    return TMetaRect{static_cast<std::int32_t>(Get32(p)), static_cast<std::int32_t>(Get32(p + 4)),
                     static_cast<std::int32_t>(Get32(p + 8)), static_cast<std::int32_t>(Get32(p + 12))};
  };
  doc.EmfBounds = rect(h);
  doc.EmfFrame = rect(h + 16);
  const std::uint32_t declaredBytes = Get32(h + 40), declaredRecords = Get32(h + 44);
  doc.Objects = Get16(h + 48);
  doc.DeviceCx = static_cast<std::int32_t>(Get32(h + 64));
  doc.DeviceCy = static_cast<std::int32_t>(Get32(h + 68));
  doc.MillimetersCx = static_cast<std::int32_t>(Get32(h + 72));
  doc.MillimetersCy = static_cast<std::int32_t>(Get32(h + 76));
  if (declaredBytes > d.size()) {
    reason = "truncated EMF: the header declares " + std::to_string(declaredBytes) +
             " bytes, the file holds " + std::to_string(d.size());
    return false;
  }
  if (declaredRecords > kMaxMetafileRecords) {
    reason = "the header declares " + std::to_string(declaredRecords) + " records, more than the limit of " +
             std::to_string(kMaxMetafileRecords);
    return false;
  }

  // The header is itself the first record, so the walk begins at 0 and not behind it.
  std::size_t pos = 0;
  bool ended = false;
  std::size_t count = 0;
  while (pos < d.size()) {
    if (d.size() - pos < 8) break;
    const std::uint32_t type = Get32(d.data() + pos), size = Get32(d.data() + pos + 4);
    TMetaRecord rec{type, static_cast<std::uint32_t>(pos), size, static_cast<std::uint32_t>(pos + 8)};
    // As in ParseWmf, the minimum size also makes sure that the loop moves forward.
    if (size < 8 || size > d.size() - pos) {
      reason = RecordName(doc, count, rec) + ": declares " + std::to_string(size) + " bytes, " +
               (size < 8 ? "less than its header" : "past the end of the file");
      return false;
    }
    if (count == 0 && type != 1) {
      reason = "not an enhanced metafile (no header record)";
      return false;
    }
    // Counts the header, comments and the end record too, so that the total can be compared with
    // the number the header declares.
    ++count;
    pos += size;
    if (type == 14) {  // end of the drawing
      ended = true;
      break;
    }
    if (count > kMaxMetafileRecords) {
      reason = "more than " + std::to_string(kMaxMetafileRecords) + " records";
      return false;
    }
    if (!CheckEmfRecord(doc, count - 1, rec, reason)) return false;
    if (type == 70) {
      const TMetaParams p(doc, rec);
      // EMF+ records travel inside comments; the EMF records after them
      // carry the same drawing for players without EMF+.
      if (p.U32(0) >= 4 && p.U32(4) == kEmfPlusSignature) ++doc.EmfPlusComments;
      continue;
    }
    // The header record was read above. With it, the comments and the end record left out, Records
    // holds what remains for the renderer.
    if (type == 1) continue;
    doc.Records.push_back(rec);
  }
  // A missing end record is tolerated when at least as many records were found as declared. With
  // 50 declared and 49 found, the file is rejected as truncated.
  if (!ended && declaredRecords > count) {
    reason = "truncated EMF: the header declares " + std::to_string(declaredRecords) +
             " records, the file holds " + std::to_string(count);
    return false;
  }

  // Own size: the frame (0.01 mm) at the screen resolution; a header
  // without a frame falls back to the bounds on the reference device.
  std::int64_t w = MulDivRound(doc.EmfFrame.Width(), DefaultDpiX, 2540);
  // There are 2540 hundredths of a millimetre in an inch, so a frame 25400 high is 10 inches, or
  // 10 * DefaultDpiY pixels.
  std::int64_t hgt = MulDivRound(doc.EmfFrame.Height(), DefaultDpiY, 2540);
  if (doc.EmfFrame.Width() <= 0 || doc.EmfFrame.Height() <= 0) {
    // The bounds include both edges, hence the added 1: pixels 0 to 99 make a width of 100.
    w = doc.EmfBounds.Width() + 1;
    hgt = doc.EmfBounds.Height() + 1;
    // Without a complete, positive device size the bounds are taken as pixels unscaled.
    if (doc.DeviceCx > 0 && doc.MillimetersCx > 0 && doc.DeviceCy > 0 && doc.MillimetersCy > 0) {
      // pixels * (mm / pixel) * (dpi / 25.4 mm)
      w = MulDivRound(__int128{w} * doc.MillimetersCx, DefaultDpiX * 10, std::int64_t{doc.DeviceCx} * 254);
      // Both sides are multiplied by 10 to keep 25.4 an integer. For 768 pixels on a device 768
      // pixels and 254 mm high this gives 10 * DefaultDpiY.
      hgt =
          MulDivRound(__int128{hgt} * doc.MillimetersCy, DefaultDpiY * 10, std::int64_t{doc.DeviceCy} * 254);
    }
    // Reversed bounds give an empty picture here; ClampSide would otherwise turn the negative
    // value into a positive side.
    if (w < 0) w = 0;
    if (hgt < 0) hgt = 0;
  }
  doc.OwnWidth = ClampSide(w);
  doc.OwnHeight = ClampSide(hgt);
  return true;
}

// --- The player in the file component's slot ------------------------------------------

TMetafileRendererSource g_rendererSource = nullptr;

// Holds one parsed document and the renderer chosen for it. Load must have succeeded before Draw,
// which calls m_renderer without testing it.
class TParsedMetafilePlayer : public TMetafilePlayer {
 public:
  bool Load(TStream& stream, int& width, int& height, bool& enhanced, std::string& reason) override {
    // The renderer is requested before the stream is touched, so a program without one fails
    // without consuming input. A reason given by the source is kept; the general text only fills
    // an empty one.
    m_renderer = g_rendererSource ? g_rendererSource(reason) : nullptr;
    if (!m_renderer) {
      if (reason.empty()) reason = "no metafile renderer in this program";
      return false;
    }
    if (!ReadMetafileStream(stream, m_doc, reason)) return false;
    // The output parameters are written only after a successful parse.
    width = m_doc.OwnWidth;
    height = m_doc.OwnHeight;
    enhanced = m_doc.Kind == TMetafileKind::EMF;
    return true;
  }
  void Draw(TBitmap& image, int width, int height) override { m_renderer(m_doc, image, width, height); }

 private:
  TMetafileRenderer m_renderer = nullptr;
  TMetafileDoc m_doc;
};

}  // namespace

// Stays null, meaning no player, until InstallMetafilePlayer receives a source.
TMetafilePlayerFactory MetafilePlayerFactory = nullptr;

// Describes a format with a load extension and a refusal text for saving; kEMFFormat follows the
// same pattern.
const TFormatModule kWMFFormat{
    .FileType = ftWMF,
    .FormatName = "Windows Metafile",
    .Extensions = "WMF",
    .LoadExtensions = ".wmf",
    .Metafile = true,
    .Refusal = "Can not save to WMF file format.",
};

const TFormatModule kEMFFormat{
    .FileType = ftEMF,
    .FormatName = "Enhanced Windows Metafile",
    .Extensions = "EMF",
    .LoadExtensions = ".emf",
    .Metafile = true,
    .Refusal = "Can not save to EMF file format.",
};

// Judges by the leading bytes only. The placeable key alone is enough, and ParseWmf reports damage
// behind it. An EMF cannot pass as a plain WMF, because its first four bytes, 1 as a 32-bit
// number, leave the header length word at 0 instead of 9.
bool LooksLikeMetafile(const std::uint8_t* data, std::size_t size) {
  if (size >= 4 && Get32(data) == kPlaceableKey) return true;
  if (size >= 44 && Get32(data) == 1 && Get32(data + 40) == kEmfSignature) return true;
  if (size >= kWmfHeaderSize) {
    const std::uint16_t type = Get16(data), words = Get16(data + 2), version = Get16(data + 4);
    return (type == 1 || type == 2) && words == 9 && (version == 0x0100 || version == 0x0300);
  }
  return false;
}

bool ParseMetafile(std::vector<std::uint8_t> data, TMetafileDoc& doc, std::string& reason) {
  // Resets everything first, so that reusing a doc leaves no records or flags from an earlier
  // parse.
  doc = TMetafileDoc();
  if (data.size() > kMaxMetafileBytes) {
    reason = "metafile larger than " + std::to_string(kMaxMetafileBytes) + " bytes";
    return false;
  }
  // The same EMF test as in LooksLikeMetafile, needed here to choose the parser; the two must be
  // changed together.
  if (data.size() >= 44 && Get32(data.data()) == 1 && Get32(data.data() + 40) == kEmfSignature) {
    doc.Kind = TMetafileKind::EMF;
    doc.Data = std::move(data);
    return ParseEmf(doc, reason);
  }
  if (!LooksLikeMetafile(data.data(), data.size())) {
    reason = data.size() < kWmfHeaderSize ? "file too short for a metafile" : "not a WMF or EMF file";
    return false;
  }
  doc.Kind = TMetafileKind::WMF;
  doc.Data = std::move(data);
  return ParseWmf(doc, reason);
}

bool ReadMetafileStream(TStream& stream, TMetafileDoc& doc, std::string& reason) {
  // Takes everything from the current position to the end, so a metafile may start inside a stream
  // but must be the last thing in it.
  const std::int64_t left = stream.Size() - stream.Position();
  // The negative case is excluded before the cast, which would turn it into a huge size. The limit
  // is applied before the buffer is allocated.
  if (left < 0 || static_cast<std::uint64_t>(left) > kMaxMetafileBytes) {
    reason = "metafile larger than " + std::to_string(kMaxMetafileBytes) + " bytes";
    return false;
  }
  std::vector<std::uint8_t> data(static_cast<std::size_t>(left));
  if (stream.Read(data.data(), data.size()) != data.size()) {
    reason = "could not read the metafile";
    return false;
  }
  return ParseMetafile(std::move(data), doc, reason);
}

// Passing null removes the player again.
void InstallMetafilePlayer(TMetafileRendererSource source) {
  g_rendererSource = source;
  if (!source) {
    MetafilePlayerFactory = nullptr;
    return;
  }
  // Players look up g_rendererSource when they load, not when they are created, so a source
  // installed later also serves players that already exist.
  MetafilePlayerFactory = []() -> std::unique_ptr<TMetafilePlayer> {
    return std::make_unique<TParsedMetafilePlayer>();
  };
}

}  // namespace snapvane
