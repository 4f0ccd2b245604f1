// SPDX-License-Identifier: GPL-3.0-or-later
// Plays the records of an EMF. Offsets to bitmaps and texts count from the
// record's first byte; parameters (TMetaParams) from after its header.
#include <QString>

#include "metafile/playerdc.h"

namespace snapvane::metafile {
namespace {

QPointF PtL(const TMetaParams& p, std::size_t o) { return QPointF(p.I32(o), p.I32(o + 4)); }
QPointF PtS(const TMetaParams& p, std::size_t o) { return QPointF(p.I16(o), p.I16(o + 2)); }
QRectF BoxL(const TMetaParams& p, std::size_t o) { return QRectF(PtL(p, o), PtL(p, o + 8)); }

std::vector<QPointF> Points(const TMetaParams& p, std::size_t o, std::size_t count, bool small) {
  std::vector<QPointF> pts;
  pts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) pts.push_back(small ? PtS(p, o + 4 * i) : PtL(p, o + 8 * i));
  return pts;
}

QPainterPath Poly(const std::vector<QPointF>& pts, bool close, bool bezier) {
  QPainterPath path;
  if (pts.empty()) return path;
  path.moveTo(pts[0]);
  if (bezier) {
    for (std::size_t i = 1; i + 2 < pts.size(); i += 3) path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
  } else {
    for (std::size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
  }
  if (close) path.closeSubpath();
  return path;
}

QTransform Xform(const TMetaParams& p, std::size_t o) {
  return QTransform(p.F32(o), p.F32(o + 4), p.F32(o + 8), p.F32(o + 12), p.F32(o + 16), p.F32(o + 20));
}

// Region data (header of 32 bytes, then rectangles) in device units.
QPainterPath RegionPath(const TMetaParams& p, std::size_t at, std::uint32_t cb) {
  QPainterPath path;
  if (cb < 32) return path;
  const std::uint32_t n = p.U32(at + 8);
  for (std::uint32_t i = 0; i < n && 32 + 16 * std::uint64_t{i} + 16 <= cb; ++i)
    path.addRect(QRectF(PtL(p, at + 32 + 16 * i), PtL(p, at + 40 + 16 * i)));
  return path;
}

// The DIB of a record given by its (offset, size) fields of the header and
// of the bits, both counted from the record start; with its alpha channel
// when asked (AlphaBlend).
QImage RecordDib(const TMetaParams& p, std::size_t offBmiField, bool alpha = false) {
  const std::uint32_t offBmi = p.U32(offBmiField), cbBmi = p.U32(offBmiField + 4);
  const std::uint32_t offBits = p.U32(offBmiField + 8), cbBits = p.U32(offBmiField + 12);
  if (cbBmi == 0) return {};
  const std::uint8_t* bmi = p.RecordBytes(offBmi, cbBmi);
  const std::uint8_t* bits = p.RecordBytes(offBits, cbBits);
  if (!bmi || !bits) return {};
  std::vector<std::uint8_t> block(bmi, bmi + cbBmi);
  block.insert(block.end(), bits, bits + cbBits);
  return alpha ? TPlayer::DecodeDibAlpha(block.data(), block.size(), cbBmi)
               : TPlayer::DecodeDib(block.data(), block.size(), cbBmi);
}

bool IsMono(const TMetaParams& p, std::size_t offBmiField) {
  const std::uint8_t* bmi = p.RecordBytes(p.U32(offBmiField), 16);
  return bmi && (bmi[14] | (bmi[15] << 8)) == 1;
}

QString Utf16(const std::uint8_t* s, std::size_t chars) {
  QString out;
  if (!s) return out;
  out.reserve(static_cast<qsizetype>(chars));
  for (std::size_t i = 0; i < chars; ++i)
    out.append(QChar(static_cast<char16_t>(s[2 * i] | (s[2 * i + 1] << 8))));
  return out;
}

// A text record (reference point, count, offset of the string, options,
// rectangle, offset of the spacing array) at o; the offsets count from the
// record's start.
void Text(const TMetaParams& p, TPlayer& player, bool wide, std::size_t o) {
  const QPointF ref = PtL(p, o);
  const std::uint32_t chars = p.U32(o + 8), offString = p.U32(o + 12), options = p.U32(o + 16),
                      offDx = p.U32(o + 36);
  const QRectF rect = BoxL(p, o + 20);
  QString text;
  if (wide) {
    text = Utf16(p.RecordBytes(offString, std::size_t{chars} * 2), chars);
  } else if (const std::uint8_t* s = p.RecordBytes(offString, chars)) {
    text = QString::fromLatin1(reinterpret_cast<const char*>(s), static_cast<qsizetype>(chars));
  }
  std::vector<double> dx;
  const std::size_t step = (options & 0x2000) ? 8 : 4;  // ETO_PDY: pairs of x and y advances
  if (offDx != 0 && p.RecordBytes(offDx, chars * step)) {
    const std::uint8_t* d = p.RecordBytes(offDx, chars * step);
    for (std::uint32_t i = 0; i < chars; ++i) {
      const std::uint8_t* e = d + step * i;
      dx.push_back(
          static_cast<std::int32_t>(e[0] | (e[1] << 8) | (e[2] << 16) | (std::uint32_t{e[3]} << 24)));
    }
  }
  player.Text(ref, text, dx, options, rect);
}

// A vertex of a gradient fill: x, y, then red, green, blue and alpha of 16
// bits each (the top 8 bits count).
TPlayer::TVertex Vertex(const TMetaParams& p, std::size_t o) {
  return {PtL(p, o), QColor(p.U16(o + 8) >> 8, p.U16(o + 10) >> 8, p.U16(o + 12) >> 8)};
}

void GradientFill(const TMetaParams& p, TPlayer& player) {
  // bounds, vertex count, mesh count, mode, vertices, meshes
  const std::uint32_t vertices = p.U32(16), meshes = p.U32(20), mode = p.U32(24);
  if (mode > 2) return;
  const std::size_t meshAt = 28 + 16 * std::size_t{vertices}, meshSize = mode == 2 ? 12 : 8;
  for (std::uint32_t i = 0; i < meshes && p.Has(meshAt + meshSize * i, meshSize); ++i) {
    const std::size_t m = meshAt + meshSize * i;
    const std::uint32_t a = p.U32(m), b = p.U32(m + 4), c = mode == 2 ? p.U32(m + 8) : 0;
    if (a >= vertices || b >= vertices || c >= vertices) continue;
    if (mode == 2)
      player.GradientTriangle(Vertex(p, 28 + 16 * a), Vertex(p, 28 + 16 * b), Vertex(p, 28 + 16 * c));
    else
      player.GradientRect(Vertex(p, 28 + 16 * a), Vertex(p, 28 + 16 * b), mode == 1);
  }
}

}  // namespace

void PlayEmf(const TMetafileDoc& doc, TPlayer& player) {
  for (const TMetaRecord& rec : doc.Records) {
    const TMetaParams p(doc, rec);
    if (player.PlayStateRecord(rec, p)) continue;
    TDC& dc = player.Dc();
    switch (rec.Type) {
      case 2:
      case 3:
      case 4:
      case 5:
      case 6:
      case 85:
      case 86:
      case 87:
      case 88:
      case 89: {  // PolyBezier, Polygon, Polyline, PolyBezierTo, PolylineTo (32/16-bit)
        const bool small = rec.Type >= 85;
        const std::uint32_t t = small ? rec.Type - 83 : rec.Type;
        const std::vector<QPointF> pts = Points(p, 20, p.U32(16), small);
        if (t >= 5)
          player.PolyTo(pts, t == 5);
        else
          player.Shape(Poly(pts, t == 3, t == 2), t == 3, true);
        break;
      }
      case 7:
      case 8:
      case 90:
      case 91: {  // PolyPolyline, PolyPolygon
        const bool small = rec.Type >= 90;
        const bool polygon = rec.Type == 8 || rec.Type == 91;
        const std::uint32_t polys = p.U32(16);
        std::size_t o = 24 + 4 * std::size_t{polys};
        QPainterPath path;
        for (std::uint32_t i = 0; i < polys; ++i) {
          const std::size_t n = p.U32(24 + 4 * i);
          path.addPath(Poly(Points(p, o, n, small), polygon, false));
          o += n * (small ? 4 : 8);
        }
        player.Shape(path, polygon, true);
        break;
      }
      case 56:
      case 92: {  // PolyDraw
        const bool small = rec.Type == 92;
        const std::uint32_t n = p.U32(16);
        const std::vector<QPointF> pts = Points(p, 20, n, small);
        const std::size_t typesAt = 20 + std::size_t{n} * (small ? 4 : 8);
        QPainterPath path;
        path.moveTo(dc.Cur);
        for (std::uint32_t i = 0; i < n; ++i) {
          const std::uint8_t type = p.U8(typesAt + i);
          if ((type & 6) == 6)
            path.moveTo(pts[i]);
          else if ((type & 6) == 4 && i + 2 < n) {
            path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
            i += 2;
          } else
            path.lineTo(pts[i]);
          if (type & 1) path.closeSubpath();
        }
        if (n) dc.Cur = pts.back();
        player.Shape(path, false, true);
        break;
      }
      case 31:  // ScaleViewportExtEx, ScaleWindowExtEx: xNum, xDenom, yNum, yDenom
      case 32:
        player.ScaleExtent(rec.Type == 31, p.I32(0), p.I32(4), p.I32(8), p.I32(12));
        break;
      case 15:
        player.SetPixel(PtL(p, 0), player.Color(p.U32(8)));
        break;
      case 26:
        player.OffsetClip(PtL(p, 0));
        break;
      case 27:
        player.MoveTo(PtL(p, 0));
        break;
      case 29:
      case 30: {  // ExcludeClipRect, IntersectClipRect
        QPainterPath r;
        r.addRect(BoxL(p, 0).normalized());
        player.CombineClip(player.Total().map(r), rec.Type == 30 ? 1 : 4);
        break;
      }
      case 33:
        player.SaveDC();
        break;
      case 34:
        player.RestoreDC(p.I32(0));
        break;
      case 35:
        dc.World = Xform(p, 0);
        break;
      case 36: {
        const QTransform x = Xform(p, 0);
        switch (p.U32(24)) {
          case 1:
            dc.World = QTransform();
            break;
          case 2:
            dc.World = x * dc.World;
            break;
          case 3:
            dc.World = dc.World * x;
            break;
          case 4:
            dc.World = x;
            break;
          default:
            break;
        }
        break;
      }
      case 37:
        player.SelectObject(p.U32(0));
        break;
      case 38:  // CreatePen: index, style, width (x), colour
        player.CreateObjectEmf(p.U32(0), LogPen(p.U32(4), p.I32(8), player.Color(p.U32(16))));
        break;
      case 95: {  // ExtCreatePen
        TPen pen;
        pen.Style = p.U32(20);
        pen.Width = p.U32(24);
        pen.Geometric = (pen.Style & 0x000F0000) == 0x00010000;
        if (!pen.Geometric) pen.Width = 0;
        pen.Color = player.Color(p.U32(32));
        if (p.U32(28) == 1) pen.Style = (pen.Style & ~0x0Fu) | 5;  // a null brush draws nothing
        const std::uint32_t entries = p.U32(40);
        for (std::uint32_t i = 0; i < entries && i < 64; ++i) pen.Dashes.push_back(p.U32(44 + 4 * i));
        player.CreateObjectEmf(p.U32(0), pen);
        break;
      }
      case 39:  // CreateBrushIndirect: index, style, colour, hatch
        player.CreateObjectEmf(p.U32(0), LogBrush(p.U32(4), player.Color(p.U32(8)), p.U32(12)));
        break;
      case 93:
      case 94: {  // CreateMonoBrush, CreateDIBPatternBrushPt
        TBrush b;
        b.Style = 5;
        b.Pattern = RecordDib(p, 8);
        b.MonoPattern = rec.Type == 93 || IsMono(p, 8);
        player.CreateObjectEmf(p.U32(0), b);
        break;
      }
      case 82:  // ExtCreateFontIndirectW: index, then the fields of the font
        player.CreateObjectEmf(
            p.U32(0), LogFont(p.I32(4), p.I32(8), p.I32(12), p.I32(20), p, 24, Utf16(p.Bytes(32, 64), 32)));
        break;
      case 49:  // CreatePalette: index, version, count, entries
        player.CreateObjectEmf(p.U32(0), TPalette{player.PaletteColors(p, 8, p.U16(6))});
        break;
      case 48:
        player.SelectPalette(p.U32(0));
        break;
      case 50:  // SetPaletteEntries: index, start, count, entries
        player.SetPaletteEntries(p.U32(0), p.U32(4), player.PaletteColors(p, 12, p.U32(8)));
        break;
      case 51:  // ResizePalette: index, count
        player.ResizePalette(p.U32(0), p.U32(4));
        break;
      case 40:
        player.DeleteObject(p.U32(0));
        break;
      case 41: {  // AngleArc: centre, radius, start and sweep angles
        const QPointF c = PtL(p, 0);
        const double r = p.U32(8);
        const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
        QPainterPath path;
        path.moveTo(dc.Cur);
        path.arcTo(box, p.F32(12), p.F32(16));
        dc.Cur = path.currentPosition();
        player.Shape(path, false, true);
        break;
      }
      case 42:
        player.Box(BoxL(p, 0), 1);
        break;
      case 43:
        player.Box(BoxL(p, 0), 0);
        break;
      case 44:
        player.Box(BoxL(p, 0), 2, QSizeF(p.I32(16), p.I32(20)));
        break;
      case 45:
      case 46:
      case 47:
      case 55:  // Arc, Chord, Pie, ArcTo
        player.ArcShape(BoxL(p, 0), PtL(p, 16), PtL(p, 24),
                        rec.Type == 45   ? 0
                        : rec.Type == 46 ? 1
                        : rec.Type == 47 ? 2
                                         : 3);
        break;
      case 54:
        player.LineTo(PtL(p, 0));
        break;
      case 59:
        player.BeginPath();
        break;
      case 60:
        player.EndPath();
        break;
      case 61:
        player.CloseFigure();
        break;
      case 62:
        player.FillPath(false, true);
        break;
      case 63:
        player.FillPath(true, true);
        break;
      case 64:
        player.FillPath(true, false);
        break;
      case 67:
        player.SelectClipPath(p.I32(0));
        break;
      case 68:
        player.AbortPath();
        break;
      case 71:
      case 74: {  // FillRgn (with a brush), PaintRgn (the selected brush)
        const std::uint32_t cb = p.U32(16);
        TBrush brush = dc.Brush;
        if (rec.Type == 71) {
          const TObject* o = player.Object(p.U32(20));
          if (const TBrush* b = o ? std::get_if<TBrush>(o) : nullptr) brush = *b;
        }
        player.FillDeviceRegion(player.Outer().map(RegionPath(p, rec.Type == 71 ? 24 : 20, cb)), brush);
        break;
      }
      case 72: {  // FrameRgn
        const TObject* o = player.Object(p.U32(20));
        if (const TBrush* b = o ? std::get_if<TBrush>(o) : nullptr)
          player.FrameDeviceRegion(player.Outer().map(RegionPath(p, 32, p.U32(16))), *b, p.I32(24),
                                   p.I32(28));
        break;
      }
      case 73:
        player.InvertDeviceRegion(player.Outer().map(RegionPath(p, 20, p.U32(16))));
        break;
      case 75: {  // ExtSelectClipRgn: size, mode, region (reference device units)
        const std::uint32_t cb = p.U32(0), mode = p.U32(4);
        if (mode == 5 && cb == 0)
          player.ResetClip();
        else
          player.CombineClip(player.Outer().map(RegionPath(p, 8, cb)), static_cast<int>(mode));
        break;
      }
      case 83:
      case 84:  // ExtTextOutA / W: bounds, graphics mode, x and y scale, the text
        Text(p, player, rec.Type == 84, 28);
        break;
      case 96:
      case 97: {  // PolyTextOutA / W: bounds, graphics mode, scales, count, texts
        const std::uint32_t count = p.U32(28);
        for (std::uint32_t i = 0; i < count && p.Has(32 + 40 * std::size_t{i}, 40); ++i)
          Text(p, player, rec.Type == 97, 32 + 40 * std::size_t{i});
        break;
      }
      case 118:
        GradientFill(p, player);
        break;
      case 76:
      case 77:     // BitBlt, StretchBlt
      case 78:     // MaskBlt
      case 114:    // AlphaBlend
      case 116: {  // TransparentBlt
        // bounds, destination, raster operation (or its stand-in), source
        // origin and transform, source bitmap; then the source size
        // (stretching records) or the mask (MaskBlt).
        const QRectF dest(p.I32(16), p.I32(20), p.I32(24), p.I32(28));
        const std::uint32_t rop = p.U32(32);
        const bool stretch = rec.Type != 76 && rec.Type != 78;
        const QImage img = RecordDib(p, 76, rec.Type == 114);
        const QRectF src(p.I32(36), p.I32(40), stretch ? p.I32(92) : dest.width(),
                         stretch ? p.I32(96) : dest.height());
        if (rec.Type == 78)
          player.MaskBlit(dest, img, src, rop, RecordDib(p, 104), PtL(p, 92));
        else if (rec.Type == 114)  // the blend: operation, flags, constant alpha, AC_SRC_ALPHA
          player.AlphaBlend(dest, img, src, (rop >> 16) & 0xFF, (rop >> 24) & 1);
        else if (rec.Type == 116)
          player.TransparentBlit(dest, img, src, ColorRef(rop));
        else
          player.Blit(dest, img, src, rop);
        break;
      }
      case 79: {  // PlgBlt: bounds, three corners, source, transform, bitmap, mask
        const QPointF corners[3] = {PtL(p, 16), PtL(p, 24), PtL(p, 32)};
        player.BlitParallelogram(corners, RecordDib(p, 88),
                                 QRectF(p.I32(40), p.I32(44), p.I32(48), p.I32(52)), RecordDib(p, 116),
                                 PtL(p, 104));
        break;
      }
      case 81: {  // StretchDIBits
        const QImage img = RecordDib(p, 40);
        const QRectF dest(p.I32(16), p.I32(20), p.I32(64), p.I32(68));
        const double sx = p.I32(24), sy = p.I32(28), sw = p.I32(32), sh = p.I32(36);
        // A bottom-up bitmap counts its source rows from the bottom.
        player.Blit(dest, img, QRectF(sx, img.height() - sy - sh, sw, sh), p.U32(60));
        break;
      }
      case 80: {  // SetDIBitsToDevice: in device units of the reference device
        const QImage img = RecordDib(p, 40);
        const double w = p.I32(32), h = p.I32(36);
        const QRectF dest(p.I32(16), p.I32(20), w, h);
        player.Blit(dest, img, QRectF(p.I32(24), img.height() - p.I32(28) - h, w, h), 0x00CC0020);
        break;
      }
      default:
        break;  // unknown and unneeded records are skipped
    }
  }
}

}  // namespace snapvane::metafile
