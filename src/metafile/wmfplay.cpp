// SPDX-License-Identifier: GPL-3.0-or-later
// Plays the records of a WMF. Parameters are stored in reverse order of
// the drawing call's arguments (the last argument first).
#include <QString>

#include "metafile/playerdc.h"

namespace snapvane::metafile {
namespace {

// Replays a WMF by walking its records in file order and turning each into calls on the player,
// which holds the device context and the object table. Records that set a single value or point
// are taken by PlayStateRecord; the switch handles the others, reading 16-bit parameters at byte
// offsets. The helpers before it decode strings, points, boxes, regions and pattern brushes. Order
// matters: a created object takes the lowest free slot, so earlier creations and deletions decide
// what a later index refers to.
QString Ansi(const std::uint8_t* p, std::size_t n) {
  if (!p) return {};
  std::size_t len = 0;
  while (len < n && p[len]) ++len;
  return QString::fromLatin1(reinterpret_cast<const char*>(p), static_cast<qsizetype>(len));
}

// Points are stored x first, unlike the reversed single coordinates of records such as MoveTo.
QPointF Pt(const TMetaParams& p, std::size_t o) { return QPointF(p.I16(o), p.I16(o + 2)); }

// Rectangle stored as bottom, right, top, left.
QRectF BoxAt(const TMetaParams& p, std::size_t o) {
  // The words 50, 100, 10, 20 give left 20, top 10, right 100, bottom 50. The corners are not put
  // in order here, so width or height can be negative.
  return QRectF(QPointF(p.I16(o + 6), p.I16(o + 4)), QPointF(p.I16(o + 2), p.I16(o)));
}

std::vector<QPointF> Points(const TMetaParams& p, std::size_t o, std::size_t count) {
  std::vector<QPointF> pts;
  // Both callers take count from a 16-bit field, so at most 65535 points are reserved.
  pts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) pts.push_back(Pt(p, o + 4 * i));
  return pts;
}

QPainterPath Polygon(const std::vector<QPointF>& pts, bool close) {
  QPainterPath path;
  // An empty list gives an empty path, as there is no first point to move to.
  if (pts.empty()) return path;
  path.moveTo(pts[0]);
  for (std::size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
  if (close) path.closeSubpath();
  return path;
}

// A region object: header, bounding box, then scans of (left, right) pairs.
TRegion Region(const TMetaParams& p) {
  TRegion r;
  const int scans = p.I16(10);
  std::size_t o = 22;
  // A record cut short ends the loop at the first scan whose six leading bytes are absent; the
  // scans read so far are kept.
  for (int s = 0; s < scans && p.Has(o, 6); ++s) {
    const int count = p.U16(o);
    const double top = p.I16(o + 2), bottom = p.I16(o + 4);
    for (int i = 0; i + 1 < count && p.Has(o + 6 + 2 * i, 4); i += 2)
      r.Path.addRect(QRectF(QPointF(p.I16(o + 6 + 2 * i), top), QPointF(p.I16(o + 8 + 2 * i), bottom)));
    // A scan is count, top, bottom, the count values, then one more word. With count 2 that is 6 +
    // 4 + 2 = 12 bytes, so a scan at 22 is followed by one at 34.
    o += 6 + 2 * static_cast<std::size_t>(count) + 2;
  }
  // Without scans the bounding box itself is the region.
  if (scans == 0) r.Path.addRect(QRectF(QPointF(p.I16(14), p.I16(16)), QPointF(p.I16(18), p.I16(20))));
  return r;
}

// The old pattern brush: the 14 bytes of a device bitmap (type, width,
// height, bytes per row, planes, bits per pixel, an unused pointer), 18
// reserved bytes, then its rows top down.
// Monochrome bitmaps paint with the text and background colours; colour
// ones of 8 bits or less have no colour table and play in grey.
TBrush OldPatternBrush(const TMetaParams& p) {
  TBrush b;
  b.Style = 3;
  const int width = p.I16(2), height = p.I16(4), rowBytes = p.I16(6), bits = p.U8(9);
  const std::size_t at = 32;
  // The size limit bounds the image allocated below, and a row must hold all its pixels: 10 pixels
  // of 24 bits need at least 30 bytes per row.
  if (width <= 0 || height <= 0 || width > 256 || height > 256 || rowBytes <= 0 ||
      (bits != 1 && bits != 24) || std::int64_t{rowBytes} * 8 < std::int64_t{width} * bits ||
      !p.Has(at, std::size_t(rowBytes) * height)) {
    b.Style = 0;
    b.Color = QColor(128, 128, 128);  // a pattern that cannot be read: a mid grey
    return b;
  }
  QImage img(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    const std::size_t r = at + std::size_t(y) * rowBytes;
    for (int x = 0; x < width; ++x) {
      if (bits == 1) {
        // The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5.
        row[x] = (p.U8(r + x / 8) >> (7 - x % 8)) & 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
      } else {
        const std::size_t c = r + 3 * std::size_t(x);
        // Colour pixels are stored blue, green, red.
        row[x] = qRgb(p.U8(c + 2), p.U8(c + 1), p.U8(c));
      }
    }
  }
  b.Pattern = img;
  b.MonoPattern = bits == 1;
  return b;
}

// Bitmap records with and without a bitmap share function numbers; the
// short form's size in words is the high byte of the function plus 3.
bool HasBitmap(const TMetaRecord& rec) { return rec.Size / 2 != (rec.Type >> 8) + 3u; }

}  // namespace

void PlayWmf(const TMetafileDoc& doc, TPlayer& player) {
  for (const TMetaRecord& rec : doc.Records) {
    const TMetaParams p(doc, rec);
    if (player.PlayStateRecord(rec, p)) continue;
    TDC& dc = player.Dc();
    switch (rec.Type) {
      case 0x001E:
        player.SaveDC();
        break;
      case 0x0127:
        // Read as signed because the platform's RestoreDC counts negative values back from the
        // current state.
        player.RestoreDC(p.I16(0));
        break;
      case 0x0410:  // ScaleWindowExt: yDenom, yNum, xDenom, xNum
      case 0x0412:  // ScaleViewportExt
        // The words 2, 1, 4, 3 scale x by 3/4 and y by 1/2.
        player.ScaleExtent(rec.Type == 0x0412, p.I16(6), p.I16(4), p.I16(2), p.I16(0));
        break;
      case 0x0214:
        player.MoveTo(QPointF(p.I16(2), p.I16(0)));
        break;
      case 0x0213:
        player.LineTo(QPointF(p.I16(2), p.I16(0)));
        break;
      case 0x041B:
        player.Box(BoxAt(p, 0), 0);
        break;
      case 0x0418:
        player.Box(BoxAt(p, 0), 1);
        break;
      case 0x061C:
        // The corner height and width come first, which moves the box to offset 4.
        player.Box(BoxAt(p, 4), 2, QSizeF(p.I16(2), p.I16(0)));
        break;
      case 0x0817:  // Arc, Chord, Pie: end, start, box
      case 0x0830:
      case 0x081A:
        player.ArcShape(BoxAt(p, 8), QPointF(p.I16(6), p.I16(4)), QPointF(p.I16(2), p.I16(0)),
                        rec.Type == 0x0817   ? 0
                        : rec.Type == 0x0830 ? 1
                                             : 2);
        break;
      case 0x0325:
      case 0x0324: {
        const bool polygon = rec.Type == 0x0324;
        player.Shape(Polygon(Points(p, 2, p.U16(0)), polygon), polygon, true);
        break;
      }
      case 0x0538: {
        const std::size_t polys = p.U16(0);
        QPainterPath path;
        // The counts of all polygons precede the points. Two polygons of 3 and 4 points have
        // counts at 2 and 4, and points from 6 and from 18.
        std::size_t o = 2 + 2 * polys;
        for (std::size_t i = 0; i < polys; ++i) {
          const std::size_t n = p.U16(2 + 2 * i);
          path.addPath(Polygon(Points(p, o, n), true));
          o += 4 * n;
        }
        // All polygons go out as one shape, so where they overlap they are filled together and not
        // one over the other.
        player.Shape(path, true, true);
        break;
      }
      case 0x0521: {  // TextOut
        const std::size_t n = p.U16(0);
        // The string is padded to an even length: 5 characters take 6 bytes, so y is at 8 and x at
        // 10.
        const std::size_t at = 2 + (n + 1) / 2 * 2;
        player.Text(QPointF(p.I16(at + 2), p.I16(at)), Ansi(p.Bytes(2, n), n), {}, 0, {});
        break;
      }
      case 0x0A32: {  // ExtTextOut
        const std::size_t n = p.U16(4);
        const std::uint16_t options = p.U16(6);
        std::size_t o = 8;
        QRectF rect;
        // The rectangle is stored only when the opaque (2) or clipped (4) option is set; without
        // it the string starts at 8.
        if (options & 0x0006) {
          rect = QRectF(QPointF(p.I16(8), p.I16(10)), QPointF(p.I16(12), p.I16(14)));
          o = 16;
        }
        const QString text = Ansi(p.Bytes(o, n), n);
        std::vector<double> dx;
        const std::size_t dxAt = o + (n + 1) / 2 * 2;
        // The spacing array is optional. Unless all n values are present dx stays empty.
        if (p.Has(dxAt, 2 * n))
          for (std::size_t i = 0; i < n; ++i) dx.push_back(p.I16(dxAt + 2 * i));
        player.Text(QPointF(p.I16(2), p.I16(0)), text, dx, options, rect);
        break;
      }
      case 0x041F:
        player.SetPixel(QPointF(p.I16(6), p.I16(4)), player.Color(p.U32(0)));
        break;
      case 0x02FA:  // CreatePenIndirect: style, width (x, y), colour
        // The width is stored as a point of which only x is used, so the colour starts at 6. It is
        // resolved against the palette selected now; later palette changes do not reach the pen.
        player.CreateObjectWmf(LogPen(p.U16(0), p.I16(2), player.Color(p.U32(6))));
        break;
      case 0x02FC:  // CreateBrushIndirect: style, colour, hatch
        player.CreateObjectWmf(LogBrush(p.U16(0), player.Color(p.U32(2)), p.U16(6)));
        break;
      case 0x0142: {  // DIBCreatePatternBrush: style, usage, DIB
        TBrush b;
        b.Style = 5;
        b.Pattern = TPlayer::DecodeDib(p.Bytes(4, p.Size() - 4), p.Size() - 4);
        // Offset 14 of the bitmap header is its bits per pixel; 1 marks a monochrome pattern.
        b.MonoPattern = !b.Pattern.isNull() && p.U16(4 + 14) == 1;
        player.CreateObjectWmf(b);
        break;
      }
      case 0x01F9:  // CreatePatternBrush (old bitmap form)
        player.CreateObjectWmf(OldPatternBrush(p));
        break;
      case 0x02FB: {  // CreateFontIndirect: height, width, escapement, orientation, weight, flags, face
        // The face name may be cut short by the record's end: a record of 24 bytes leaves 6 for
        // it, one of 18 or fewer none.
        const std::size_t faceBytes = std::min<std::size_t>(32, p.Size() > 18 ? p.Size() - 18 : 0);
        player.CreateObjectWmf(
            LogFont(p.I16(0), p.I16(2), p.I16(4), p.I16(8), p, 10, Ansi(p.Bytes(18, faceBytes), faceBytes)));
        break;
      }
      case 0x00F7:  // CreatePalette: start, count, entries
        player.CreateObjectWmf(TPalette{player.PaletteColors(p, 4, p.U16(2))});
        break;
      case 0x0234:  // SelectPalette
        player.SelectPalette(p.U16(0));
        break;
      case 0x0037:  // SetPalEntries: start, count, entries (of the selected palette)
      case 0x0436:  // AnimatePalette: the same
        // The record names no palette, so the change goes to the one selected in the device
        // context.
        player.SetPaletteEntries(dc.Palette, p.U16(0), player.PaletteColors(p, 4, p.U16(2)));
        break;
      case 0x0139:  // ResizePalette
        player.ResizePalette(dc.Palette, p.U16(0));
        break;
      case 0x06FF:
        player.CreateObjectWmf(Region(p));
        break;
      case 0x012D:
        player.SelectObject(p.U16(0));
        break;
      case 0x01F0:
        player.DeleteObject(p.U16(0));
        break;
      case 0x012C: {  // SelectClipRegion
        // An index that does not hold a region removes the clip. A region replaces it (mode 5),
        // mapped with the transform of this moment, so later mapping changes do not move it.
        const TObject* o = player.Object(p.U16(0));
        if (const TRegion* r = o ? std::get_if<TRegion>(o) : nullptr)
          player.CombineClip(player.Total().map(r->Path), 5);
        else
          player.ResetClip();
        break;
      }
      case 0x0416:
      case 0x0415: {  // IntersectClipRect / ExcludeClipRect
        QPainterPath r;
        // The corners may come in either order, so they are sorted first.
        r.addRect(BoxAt(p, 0).normalized());
        player.CombineClip(player.Total().map(r), rec.Type == 0x0416 ? 1 : 4);
        break;
      }
      case 0x0220:
        player.OffsetClip(QPointF(p.I16(2), p.I16(0)));
        break;
      case 0x0228:    // FillRegion: region, brush
      case 0x012B: {  // PaintRegion: region
        const TObject* o = player.Object(p.U16(0));
        const TRegion* r = o ? std::get_if<TRegion>(o) : nullptr;
        if (!r) break;
        // Starts from the selected brush, which PaintRegion uses; FillRegion replaces it only when
        // its index holds a brush.
        TBrush brush = dc.Brush;
        if (rec.Type == 0x0228) {
          const TObject* bo = player.Object(p.U16(2));
          if (const TBrush* b = bo ? std::get_if<TBrush>(bo) : nullptr) brush = *b;
        }
        player.FillDeviceRegion(player.Total().map(r->Path), brush);
        break;
      }
      case 0x0429: {  // FrameRegion: region, brush, height, width
        const TObject* o = player.Object(p.U16(0));
        const TObject* bo = player.Object(p.U16(2));
        const TRegion* r = o ? std::get_if<TRegion>(o) : nullptr;
        const TBrush* b = bo ? std::get_if<TBrush>(bo) : nullptr;
        // The region is mapped to pixels, so the frame's logical width and height are scaled to
        // pixels too.
        if (r && b)
          player.FrameDeviceRegion(player.Total().map(r->Path), *b, p.I16(6) * player.Scale(),
                                   p.I16(4) * player.Scale());
        break;
      }
      case 0x012A: {  // InvertRegion
        const TObject* o = player.Object(p.U16(0));
        if (const TRegion* r = o ? std::get_if<TRegion>(o) : nullptr)
          player.InvertDeviceRegion(player.Total().map(r->Path));
        break;
      }
      case 0x061D: {  // PatBlt: rop, height, width, y, x
        const QRectF dest(p.I16(10), p.I16(8), p.I16(6), p.I16(4));
        player.Blit(dest, QImage(), {}, p.U32(0));
        break;
      }
      case 0x0F43: {  // StretchDIBits
        const QImage img = TPlayer::DecodeDib(p.Bytes(22, p.Size() - 22), p.Size() - 22);
        const QRectF dest(p.I16(20), p.I16(18), p.I16(16), p.I16(14));
        const int sh = p.I16(6), sw = p.I16(8), sy = p.I16(10), sx = p.I16(12);
        // The source y counts from the bottom of the bitmap, while the decoded image is top-down.
        // For height 100, sy 10 and sh 30 the source starts at row 100 - 10 - 30 = 60.
        player.Blit(dest, img, QRectF(sx, img.height() - sy - sh, sw, sh), p.U32(0));
        break;
      }
      case 0x0B41:    // DIBStretchBlt
      case 0x0940: {  // DIBBitBlt
        const bool stretch = rec.Type == 0x0B41;
        // For DIBBitBlt the high byte is 9, so a record of 9 + 3 = 12 words has no bitmap.
        if (HasBitmap(rec)) {
          const std::size_t at = stretch ? 20 : 16;
          const QImage img = TPlayer::DecodeDib(p.Bytes(at, p.Size() - at), p.Size() - at);
          QRectF dest, src;
          if (stretch) {
            dest = QRectF(p.I16(18), p.I16(16), p.I16(14), p.I16(12));
            src = QRectF(p.I16(10), p.I16(8), p.I16(6), p.I16(4));
          } else {
            dest = QRectF(p.I16(14), p.I16(12), p.I16(10), p.I16(8));
            // DIBBitBlt does not scale and stores no source size, so the destination's width and
            // height serve for both.
            src = QRectF(p.I16(6), p.I16(4), p.I16(10), p.I16(8));
          }
          player.Blit(dest, img, src, p.U32(0));
        } else {
          // Without a bitmap an extra word stands before the height, so each destination offset is
          // 2 higher than above.
          const QRectF dest = stretch ? QRectF(p.I16(20), p.I16(18), p.I16(16), p.I16(14))
                                      : QRectF(p.I16(16), p.I16(14), p.I16(12), p.I16(10));
          player.Blit(dest, QImage(), {}, p.U32(0));
        }
        break;
      }
      case 0x0D33: {  // SetDIBitsToDevice
        const QImage img = TPlayer::DecodeDib(p.Bytes(18, p.Size() - 18), p.Size() - 18);
        const int h = p.I16(10), w = p.I16(12);
        const QRectF dest(p.I16(16), p.I16(14), w, h);
        // The source y is flipped as for StretchDIBits. The record carries no raster operation, so
        // a plain source copy is passed.
        player.Blit(dest, img, QRectF(p.I16(8), img.height() - p.I16(6) - h, w, h), 0x00CC0020);
        break;
      }
      default:
        break;  // unknown and unneeded records are skipped
    }
  }
}

}  // namespace snapvane::metafile
