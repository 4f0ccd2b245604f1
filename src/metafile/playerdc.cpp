// SPDX-License-Identifier: GPL-3.0-or-later
#include "metafile/playerdc.h"

#include <QFontMetricsF>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>

#include "imaging/dib.h"

namespace snapvane::metafile {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Stock objects of the platform, by index (the top bit of an EMF handle).
TObject StockObject(std::uint32_t i) {
  TBrush b;
  switch (i) {
    case 0:
      b.Color = Qt::white;
      return b;
    case 1:
      b.Color = QColor(192, 192, 192);
      return b;
    case 2:
      b.Color = QColor(128, 128, 128);
      return b;
    case 3:
      b.Color = QColor(64, 64, 64);
      return b;
    case 4:
      b.Color = Qt::black;
      return b;
    case 5:
      b.Style = 1;
      return b;
    case 6: {
      TPen p;
      p.Color = Qt::white;
      return p;
    }
    case 7:
      return TPen{};
    case 8: {
      TPen p;
      p.Style = 5;
      return p;
    }
    case 10:
    case 11:
    case 16: {
      TLogFont f;
      f.Face = QStringLiteral("Monospace");
      return f;
    }
    case 12:
    case 13:
    case 14:
    case 17: {
      TLogFont f;
      f.Face = QStringLiteral("Sans Serif");
      return f;
    }
    case 15:
      return TPalette{};
    case 18:
      b.Color = Qt::white;
      return b;  // DC brush
    case 19:
      return TPen{};  // DC pen
    default:
      return std::monostate{};
  }
}

}  // namespace

TPlayer::TPlayer(const TMetafileDoc& doc, QImage& target, int width, int height)
    : m_doc(doc), m_target(target), m_painter(&target) {
  m_painter.setRenderHint(QPainter::Antialiasing, false);
  m_painter.setRenderHint(QPainter::TextAntialiasing, false);
  m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  m_objects.resize(std::min<std::uint32_t>(std::max<std::uint32_t>(doc.Objects, 1), kMaxMetafileObjects));
  if (doc.Kind == TMetafileKind::EMF) {
    // The picture frame (0.01 mm) on the reference device is what maps onto
    // the target; without a usable frame the bounds do.
    double x0 = doc.EmfBounds.Left, y0 = doc.EmfBounds.Top;
    double x1 = doc.EmfBounds.Right + 1.0, y1 = doc.EmfBounds.Bottom + 1.0;
    if (doc.EmfFrame.Width() > 0 && doc.EmfFrame.Height() > 0 && doc.MillimetersCx > 0 &&
        doc.MillimetersCy > 0 && doc.DeviceCx > 0 && doc.DeviceCy > 0) {
      const double kx = double(doc.DeviceCx) / (doc.MillimetersCx * 100.0);
      const double ky = double(doc.DeviceCy) / (doc.MillimetersCy * 100.0);
      x0 = doc.EmfFrame.Left * kx;
      y0 = doc.EmfFrame.Top * ky;
      x1 = doc.EmfFrame.Right * kx;
      y1 = doc.EmfFrame.Bottom * ky;
    }
    const double sx = x1 != x0 ? width / (x1 - x0) : 1.0, sy = y1 != y0 ? height / (y1 - y0) : 1.0;
    m_outer = QTransform::fromTranslate(-x0, -y0) * QTransform::fromScale(sx, sy);
  } else {
    // WMF: the window (initially the frame) maps onto the whole target.
    m_dc.MapMode = 8;
    m_dc.WinOrg = QPointF(doc.WmfFrame.Left, doc.WmfFrame.Top);
    m_dc.WinExt = QPointF(doc.WmfFrame.Width() ? doc.WmfFrame.Width() : 1,
                          doc.WmfFrame.Height() ? doc.WmfFrame.Height() : 1);
    m_dc.VpOrg = QPointF(0, 0);
    m_dc.VpExt = QPointF(width, height);
  }
  TLogFont f;
  f.Face = QStringLiteral("Sans Serif");
  m_dc.Font = f;
}

TPlayer::~TPlayer() { m_painter.end(); }

void TPlayer::SaveDC() {
  if (m_saved.size() < 4096) m_saved.push_back(m_dc);
}

void TPlayer::RestoreDC(int which) {
  // Negative: relative to the newest saved state; positive: absolute.
  std::int64_t index = which < 0 ? std::int64_t(m_saved.size()) + which : std::int64_t(which) - 1;
  if (index < 0 || index >= std::int64_t(m_saved.size())) return;
  m_dc = m_saved[static_cast<std::size_t>(index)];
  m_saved.resize(static_cast<std::size_t>(index));
}

QTransform TPlayer::Total() const {
  const TDC& d = m_dc;
  double sx = 1, sy = 1;
  if (m_doc.Kind == TMetafileKind::WMF) {
    sx = d.WinExt.x() != 0 ? d.VpExt.x() / d.WinExt.x() : 1;
    sy = d.WinExt.y() != 0 ? d.VpExt.y() / d.WinExt.y() : 1;
    if (d.MapMode == 7) {
      const double m = std::min(std::abs(sx), std::abs(sy));
      sx = std::copysign(m, sx);
      sy = std::copysign(m, sy);
    }
    return QTransform::fromTranslate(-d.WinOrg.x(), -d.WinOrg.y()) * QTransform::fromScale(sx, sy) *
           QTransform::fromTranslate(d.VpOrg.x(), d.VpOrg.y());
  }
  // Device pixels per millimetre of the reference device.
  const double px = m_doc.MillimetersCx > 0 ? double(m_doc.DeviceCx) / m_doc.MillimetersCx : 96 / 25.4;
  const double py = m_doc.MillimetersCy > 0 ? double(m_doc.DeviceCy) / m_doc.MillimetersCy : 96 / 25.4;
  switch (d.MapMode) {
    case 2:
      sx = px / 10;
      sy = -py / 10;
      break;  // MM_LOMETRIC
    case 3:
      sx = px / 100;
      sy = -py / 100;
      break;  // MM_HIMETRIC
    case 4:
      sx = px * 0.254;
      sy = -py * 0.254;
      break;  // MM_LOENGLISH
    case 5:
      sx = px * 0.0254;
      sy = -py * 0.0254;
      break;  // MM_HIENGLISH
    case 6:
      sx = px * 25.4 / 1440;
      sy = -py * 25.4 / 1440;
      break;  // MM_TWIPS
    case 7:
    case 8:
      sx = d.WinExt.x() != 0 ? d.VpExt.x() / d.WinExt.x() : 1;
      sy = d.WinExt.y() != 0 ? d.VpExt.y() / d.WinExt.y() : 1;
      if (d.MapMode == 7) {
        const double m = std::min(std::abs(sx), std::abs(sy));
        sx = std::copysign(m, sx);
        sy = std::copysign(m, sy);
      }
      break;
    default:
      break;
  }
  const QTransform page = QTransform::fromTranslate(-d.WinOrg.x(), -d.WinOrg.y()) *
                          QTransform::fromScale(sx, sy) * QTransform::fromTranslate(d.VpOrg.x(), d.VpOrg.y());
  return d.World * page * m_outer;
}

double TPlayer::Scale() const {
  const QTransform t = Total();
  return std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
}

// --- objects -------------------------------------------------------------------

void TPlayer::CreateObjectWmf(TObject obj) {
  for (TObject& slot : m_objects)
    if (std::holds_alternative<std::monostate>(slot)) {
      slot = std::move(obj);
      return;
    }
  // A full table: the platform fails the creation, and so do we.
}

void TPlayer::CreateObjectEmf(std::uint32_t index, TObject obj) {
  if (index == 0 || index >= kMaxMetafileObjects) return;
  if (index >= m_objects.size()) m_objects.resize(index + 1);
  m_objects[index] = std::move(obj);
}

const TObject* TPlayer::Object(std::uint32_t index) const {
  return index < m_objects.size() ? &m_objects[index] : nullptr;
}

void TPlayer::SelectObject(std::uint32_t index) {
  TObject stock;
  const TObject* obj = nullptr;
  if (m_doc.Kind == TMetafileKind::EMF && (index & 0x80000000u)) {
    stock = StockObject(index & 0x7FFFFFFFu);
    obj = &stock;
  } else {
    obj = Object(index);
  }
  if (!obj) return;
  if (auto* pen = std::get_if<TPen>(obj))
    m_dc.Pen = *pen;
  else if (auto* brush = std::get_if<TBrush>(obj))
    m_dc.Brush = *brush;
  else if (auto* font = std::get_if<TLogFont>(obj))
    m_dc.Font = *font;
  else if (auto* rgn = std::get_if<TRegion>(obj)) {
    // WMF SelectObject of a region sets the clip.
    CombineClip(rgn->Device ? m_outer.map(rgn->Path) : Total().map(rgn->Path), 5);
  }
}

void TPlayer::DeleteObject(std::uint32_t index) {
  if (index < m_objects.size()) m_objects[index] = std::monostate{};
}

// --- paths -----------------------------------------------------------------------

void TPlayer::BeginPath() {
  m_inPath = true;
  m_path = QPainterPath();
  m_path.setFillRule(m_dc.PolyFill == 2 ? Qt::WindingFill : Qt::OddEvenFill);
}

void TPlayer::AbortPath() {
  m_inPath = false;
  m_path = QPainterPath();
}

void TPlayer::CloseFigure() {
  if (m_inPath) m_path.closeSubpath();
}

void TPlayer::FillPath(bool stroke, bool fill) {
  m_inPath = false;
  m_path.setFillRule(m_dc.PolyFill == 2 ? Qt::WindingFill : Qt::OddEvenFill);
  if (fill) FillDevice(m_path, m_dc.Brush);
  if (stroke) StrokeDevice(m_path);
  m_path = QPainterPath();
}

void TPlayer::SelectClipPath(int mode) {
  m_inPath = false;
  m_path.setFillRule(m_dc.PolyFill == 2 ? Qt::WindingFill : Qt::OddEvenFill);
  CombineClip(m_path, mode);
  m_path = QPainterPath();
}

// --- clip ------------------------------------------------------------------------

void TPlayer::CombineClip(const QPainterPath& devicePath, int mode) {
  QPainterPath all;
  all.addRect(QRectF(-1, -1, m_target.width() + 2.0, m_target.height() + 2.0));
  const QPainterPath current = m_dc.HasClip ? m_dc.Clip : all;
  QPainterPath next;
  switch (mode) {
    case 1:
      next = current.intersected(devicePath);
      break;
    case 2:
      next = current.united(devicePath);
      break;
    case 3:
      next = current.united(devicePath).subtracted(current.intersected(devicePath));
      break;
    case 4:
      next = current.subtracted(devicePath);
      break;
    case 5:
      next = devicePath;
      break;
    default:
      return;
  }
  m_dc.Clip = next;
  m_dc.HasClip = true;
}

void TPlayer::ResetClip() {
  m_dc.HasClip = false;
  m_dc.Clip = QPainterPath();
}

void TPlayer::OffsetClip(QPointF logicalDelta) {
  if (!m_dc.HasClip) return;
  const QTransform t = Total();
  const QPointF d = t.map(logicalDelta) - t.map(QPointF(0, 0));
  m_dc.Clip.translate(d);
}

void TPlayer::ApplyClip(QPainter& p) const {
  if (m_dc.HasClip)
    p.setClipPath(m_dc.Clip);
  else
    p.setClipping(false);
}

void TPlayer::ApplyRop(QPainter& p) const {
  switch (m_dc.Rop2) {
    case 7:
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      break;  // R2_XORPEN
    case 6:
      p.setCompositionMode(QPainter::RasterOp_NotDestination);
      break;  // R2_NOT
    case 9:
      p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
      break;  // R2_MASKPEN
    case 15:
      p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
      break;  // R2_MERGEPEN
    case 4:
      p.setCompositionMode(QPainter::RasterOp_NotSource);
      break;  // R2_NOTCOPYPEN
    default:
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      break;
  }
}

// --- pens, brushes, fonts ---------------------------------------------------------

QPen TPlayer::DevicePen() const {
  const TPen& pen = m_dc.Pen;
  const std::uint32_t style = pen.Style & 0x0F;
  if (style == 5) return QPen(Qt::NoPen);
  QColor color = pen.Color;
  if (m_dc.Rop2 == 1) color = Qt::black;   // R2_BLACK
  if (m_dc.Rop2 == 16) color = Qt::white;  // R2_WHITE
  double width = pen.Width * Scale();
  if (width < 1.5 && !(pen.Geometric && width > 1)) width = 0;  // one device pixel
  QPen q(color);
  q.setWidthF(width);
  if (width > 0) {
    // Geometric pens carry their caps and joins; old pens wider than a
    // pixel are drawn with round ends.
    const std::uint32_t cap = pen.Geometric ? (pen.Style & 0x0F00) : 0;
    const std::uint32_t join = pen.Geometric ? (pen.Style & 0xF000) : 0;
    q.setCapStyle(cap == 0x100 ? Qt::SquareCap : cap == 0x200 ? Qt::FlatCap : Qt::RoundCap);
    q.setJoinStyle(join == 0x1000 ? Qt::BevelJoin : join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin);
  } else {
    q.setCapStyle(Qt::FlatCap);
  }
  // Dashes: cosmetic pens in device pixels as the platform spaces them.
  if (width == 0 || pen.Geometric) {
    QList<qreal> dashes;
    switch (style) {
      case 1:
        dashes = {18, 6};
        break;
      case 2:
        dashes = {3, 3};
        break;
      case 3:
        dashes = {9, 6, 3, 6};
        break;
      case 4:
        dashes = {9, 3, 3, 3, 3, 3};
        break;
      case 7:
        for (double d : pen.Dashes)
          dashes.push_back(std::max(1.0, d * (width > 0 ? Scale() / width : Scale())));
        if (dashes.size() % 2) dashes.push_back(dashes.back());
        break;
      default:
        break;
    }
    if (!dashes.isEmpty()) q.setDashPattern(dashes);
  }
  return q;
}

QBrush TPlayer::DeviceBrush(const TBrush& brush) const {
  QColor color = brush.Color;
  if (m_dc.Rop2 == 1) color = Qt::black;
  if (m_dc.Rop2 == 16) color = Qt::white;
  switch (brush.Style) {
    case 1:
      return QBrush(Qt::NoBrush);
    case 2: {
      static const Qt::BrushStyle kHatch[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                              Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
      return QBrush(color, brush.Hatch < 6 ? kHatch[brush.Hatch] : Qt::SolidPattern);
    }
    case 3:
    case 5:
    case 6:
      if (!brush.Pattern.isNull()) {
        if (!brush.MonoPattern) return QBrush(brush.Pattern);
        // A 1-bit pattern paints its 0 bits in the text colour and its 1
        // bits in the background colour.
        QImage img = brush.Pattern.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y) {
          auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
          for (int x = 0; x < img.width(); ++x)
            row[x] = qGray(row[x]) < 128 ? m_dc.TextColor.rgb() : m_dc.BkColor.rgb();
        }
        return QBrush(img);
      }
      return QBrush(color);
    default:
      return QBrush(color);
  }
}

void TPlayer::StrokeDevice(const QPainterPath& device) {
  const QPen pen = DevicePen();
  if (pen.style() == Qt::NoPen || m_dc.Rop2 == 11) return;  // R2_NOP
  m_painter.save();
  ApplyClip(m_painter);
  ApplyRop(m_painter);
  m_painter.setBrush(Qt::NoBrush);
  if (m_dc.BkMode == 2 && pen.style() == Qt::CustomDashLine) {
    QPen gap(m_dc.BkColor);
    gap.setWidthF(pen.widthF());
    m_painter.setPen(gap);
    m_painter.drawPath(device);
  }
  m_painter.setPen(pen);
  m_painter.drawPath(device);
  m_painter.restore();
}

void TPlayer::FillDevice(const QPainterPath& device, const TBrush& brush) {
  const QBrush b = DeviceBrush(brush);
  if (b.style() == Qt::NoBrush || m_dc.Rop2 == 11) return;
  m_painter.save();
  ApplyClip(m_painter);
  ApplyRop(m_painter);
  m_painter.setPen(Qt::NoPen);
  if (brush.Style == 2 && m_dc.BkMode == 2) m_painter.fillPath(device, m_dc.BkColor);
  m_painter.fillPath(device, b);
  m_painter.restore();
}

QFont TPlayer::DeviceFont(double& pixelHeight) const {
  const TLogFont& lf = m_dc.Font;
  const QTransform t = Total();
  const QPointF v = t.map(QPointF(0, lf.Height)) - t.map(QPointF(0, 0));
  double h = std::hypot(v.x(), v.y());
  if (lf.Height == 0) h = 16;
  h = std::clamp(h, 1.0, 4000.0);
  QFont font(lf.Face.isEmpty() ? QStringLiteral("Sans Serif") : lf.Face);
  font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferMatch));
  font.setPixelSize(std::max(1, int(std::lround(h))));
  if (lf.Height > 0) {
    // A positive height is the cell (ascent + descent), not the em.
    const QFontMetricsF fm(font);
    if (fm.height() > 0) font.setPixelSize(std::max(1, int(std::lround(h * h / fm.height()))));
  }
  font.setWeight(QFont::Weight(std::clamp(lf.Weight == 0 ? 400 : lf.Weight, 100, 900)));
  font.setItalic(lf.Italic);
  font.setUnderline(lf.Underline);
  font.setStrikeOut(lf.StrikeOut);
  if (lf.Width != 0) {
    const QPointF w = t.map(QPointF(lf.Width, 0)) - t.map(QPointF(0, 0));
    const QFontMetricsF fm(font);
    if (fm.averageCharWidth() > 0)
      font.setStretch(
          std::clamp(int(std::lround(100 * std::hypot(w.x(), w.y()) / fm.averageCharWidth())), 1, 4000));
  }
  pixelHeight = font.pixelSize();
  return font;
}

// --- primitives ---------------------------------------------------------------------

void TPlayer::Shape(const QPainterPath& logical, bool fill, bool stroke) {
  QPainterPath device = Total().map(logical);
  device.setFillRule(m_dc.PolyFill == 2 ? Qt::WindingFill : Qt::OddEvenFill);
  if (m_inPath) {
    m_path.addPath(device);
    return;
  }
  if (fill) FillDevice(device, m_dc.Brush);
  if (stroke) StrokeDevice(device);
}

void TPlayer::Box(QRectF logical, int kind, QSizeF corner) {
  const QTransform t = Total();
  if (t.isRotating() || m_inPath) {
    QPainterPath p;
    if (kind == 0)
      p.addRect(logical.normalized());
    else if (kind == 1)
      p.addEllipse(logical.normalized());
    else
      p.addRoundedRect(logical.normalized(), corner.width() / 2, corner.height() / 2);
    Shape(p, true, true);
    return;
  }
  // The platform's boxes exclude their right and bottom edge: the outline
  // runs along the last pixel inside.
  QRectF d = t.mapRect(logical.normalized());
  d = QRectF(QPointF(std::round(d.left()), std::round(d.top())),
             QPointF(std::round(d.right()), std::round(d.bottom())));
  const QPen pen = DevicePen();
  const double inset = pen.style() == Qt::NoPen ? 0 : 1;
  QRectF outline = d.adjusted(0, 0, -inset, -inset);
  const double cw = std::abs(t.m11()) * corner.width(), ch = std::abs(t.m22()) * corner.height();
  QPainterPath fillPath, strokePath;
  if (kind == 0) {
    fillPath.addRect(d.adjusted(0, 0, -inset, -inset));
    strokePath.addRect(outline);
  } else if (kind == 1) {
    fillPath.addEllipse(outline);
    strokePath.addEllipse(outline);
  } else {
    fillPath.addRoundedRect(outline, cw / 2, ch / 2);
    strokePath.addRoundedRect(outline, cw / 2, ch / 2);
  }
  FillDevice(fillPath, m_dc.Brush);
  StrokeDevice(strokePath);
}

void TPlayer::MoveTo(QPointF p) {
  m_dc.Cur = p;
  if (m_inPath) m_path.moveTo(Total().map(p));
}

void TPlayer::LineTo(QPointF p) {
  if (m_inPath) {
    if (m_path.elementCount() == 0) m_path.moveTo(Total().map(m_dc.Cur));
    m_path.lineTo(Total().map(p));
  } else {
    QPainterPath line;
    line.moveTo(m_dc.Cur);
    line.lineTo(p);
    Shape(line, false, true);
  }
  m_dc.Cur = p;
}

void TPlayer::PolyTo(const std::vector<QPointF>& pts, bool bezier) {
  if (pts.empty()) return;
  const QTransform t = Total();
  QPainterPath line;
  QPainterPath& target = m_inPath ? m_path : line;
  if (!m_inPath || m_path.elementCount() == 0) target.moveTo(t.map(m_dc.Cur));
  if (bezier) {
    std::size_t i = 0;
    for (; i + 2 < pts.size(); i += 3) target.cubicTo(t.map(pts[i]), t.map(pts[i + 1]), t.map(pts[i + 2]));
    m_dc.Cur = i ? pts[i - 1] : m_dc.Cur;
  } else {
    for (const QPointF& p : pts) target.lineTo(t.map(p));
    m_dc.Cur = pts.back();
  }
  if (!m_inPath) StrokeDevice(line);
}

void TPlayer::ArcShape(QRectF box, QPointF start, QPointF end, int kind) {
  box = box.normalized();
  const QPointF c = box.center();
  const double rx = box.width() / 2, ry = box.height() / 2;
  if (rx <= 0 || ry <= 0) return;
  // Qt's angles run counter-clockwise on screen from three o'clock, on the
  // ellipse's own parameter; the platform's radial points give them.
  auto angle = [&](QPointF p) { return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180 / kPi; };
  const double a0 = angle(start), a1 = angle(end);
  double sweep = a1 - a0;
  if (m_dc.ArcDir == 2) {  // clockwise
    while (sweep >= 0) sweep -= 360;
  } else {
    while (sweep <= 0) sweep += 360;
  }
  if (std::abs(start.x() - end.x()) < 1e-9 && std::abs(start.y() - end.y()) < 1e-9)
    sweep = m_dc.ArcDir == 2 ? -360 : 360;
  QPainterPath p;
  if (kind == 2) {
    p.moveTo(c);
    p.arcTo(box, a0, sweep);
    p.closeSubpath();
  } else if (kind == 3) {
    p.moveTo(m_dc.Cur);
    p.arcTo(box, a0, sweep);
    m_dc.Cur = p.currentPosition();
  } else {
    p.arcMoveTo(box, a0);
    p.arcTo(box, a0, sweep);
    if (kind == 1) p.closeSubpath();
  }
  Shape(p, kind == 1 || kind == 2, true);
}

void TPlayer::FillDeviceRegion(const QPainterPath& device, const TBrush& brush) { FillDevice(device, brush); }

void TPlayer::FrameDeviceRegion(const QPainterPath& device, const TBrush& brush, double w, double h) {
  // The frame is the region less the region shrunk by the frame's width.
  QPainterPathStroker s;
  s.setWidth(2 * std::max(1.0, std::max(w, h)));
  s.setJoinStyle(Qt::MiterJoin);
  const QPainterPath band = s.createStroke(device).intersected(device);
  FillDevice(band, brush);
}

void TPlayer::InvertDeviceRegion(const QPainterPath& device) {
  m_painter.save();
  ApplyClip(m_painter);
  m_painter.setCompositionMode(QPainter::RasterOp_NotDestination);
  m_painter.fillPath(device, Qt::black);
  m_painter.restore();
}

void TPlayer::SetPixel(QPointF p, QColor c) {
  const QPointF d = Total().map(p);
  m_painter.save();
  ApplyClip(m_painter);
  m_painter.fillRect(QRectF(std::floor(d.x()), std::floor(d.y()), 1, 1), c);
  m_painter.restore();
}

void TPlayer::Text(QPointF p, const QString& text, const std::vector<double>& dx, std::uint32_t options,
                   QRectF rect) {
  const QTransform t = Total();
  const bool updateCp = (m_dc.TextAlign & 1) != 0;
  const QPointF ref = t.map(updateCp ? m_dc.Cur : p);
  m_painter.save();
  ApplyClip(m_painter);
  if (options & 0x2) {  // ETO_OPAQUE
    m_painter.fillPath(t.map([&] {
      QPainterPath r;
      r.addRect(rect.normalized());
      return r;
    }()),
                       m_dc.BkColor);
  }
  if (options & 0x4) {  // ETO_CLIPPED
    QPainterPath r;
    r.addRect(rect.normalized());
    m_painter.setClipPath(t.map(r), m_dc.HasClip ? Qt::IntersectClip : Qt::ReplaceClip);
  }
  double px = 0;
  const QFont font = DeviceFont(px);
  const QFontMetricsF fm(font);
  // Character advances in device pixels: the spacing array when given.
  const QPointF ux = t.map(QPointF(1, 0)) - t.map(QPointF(0, 0));
  const double xs = std::hypot(ux.x(), ux.y());
  std::vector<double> adv(static_cast<std::size_t>(text.size()));
  double total = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const double a = static_cast<std::size_t>(i) < dx.size() ? dx[static_cast<std::size_t>(i)] * xs
                                                             : fm.horizontalAdvance(text.at(i));
    adv[static_cast<std::size_t>(i)] = a;
    total += a;
  }
  if (dx.empty()) total = fm.horizontalAdvance(text);
  double x0 = 0;
  const std::uint32_t h = m_dc.TextAlign & 0x06, v = m_dc.TextAlign & 0x18;
  if (h == 6)
    x0 = -total / 2;  // TA_CENTER
  else if (h == 2)
    x0 = -total;                                                         // TA_RIGHT
  const double y0 = v == 24 ? 0 : v == 8 ? -fm.descent() : fm.ascent();  // baseline, bottom, top
  m_painter.translate(ref);
  // Escapement turns the baseline counter-clockwise (tenths of a degree);
  // a mapping that flips y turns it the other way on screen.
  const bool flipped = t.m22() < 0;
  m_painter.rotate((flipped ? 1 : -1) * m_dc.Font.Escapement / 10.0 * (t.m11() < 0 ? -1 : 1));
  m_painter.setFont(font);
  if (m_dc.BkMode == 2 && !(options & 0x2))
    m_painter.fillRect(QRectF(x0, y0 - fm.ascent(), total, fm.height()), m_dc.BkColor);
  m_painter.setPen(m_dc.TextColor);
  if (dx.empty()) {
    m_painter.drawText(QPointF(x0, y0), text);
  } else {
    double x = x0;
    for (qsizetype i = 0; i < text.size(); ++i) {
      m_painter.drawText(QPointF(x, y0), QString(text.at(i)));
      x += adv[static_cast<std::size_t>(i)];
    }
  }
  m_painter.restore();
  if (updateCp) {
    const QPointF end = t.inverted().map(ref + QPointF(total, 0));
    m_dc.Cur = QPointF(end.x(), m_dc.Cur.y());
  }
}

void TPlayer::Blit(QRectF dest, const QImage& image, QRectF src, std::uint32_t rop) {
  const QTransform t = Total();
  QPainterPath area;
  area.addRect(dest.normalized());
  const QPainterPath device = t.map(area);
  m_painter.save();
  ApplyClip(m_painter);
  switch (rop) {
    case 0x00000042:
      m_painter.fillPath(device, Qt::black);
      break;  // BLACKNESS
    case 0x00FF0062:
      m_painter.fillPath(device, Qt::white);
      break;          // WHITENESS
    case 0x00550009:  // DSTINVERT
      m_painter.setCompositionMode(QPainter::RasterOp_NotDestination);
      m_painter.fillPath(device, Qt::black);
      break;
    case 0x00F00021:  // PATCOPY
    case 0x005A0049:  // PATINVERT
      if (rop == 0x005A0049) m_painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      m_painter.fillPath(device, DeviceBrush(m_dc.Brush));
      break;
    default:
      if (image.isNull()) break;
      switch (rop) {
        case 0x008800C6:
          m_painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
          break;  // SRCAND
        case 0x00EE0086:
          m_painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
          break;  // SRCPAINT
        case 0x00660046:
          m_painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
          break;  // SRCINVERT
        case 0x00330008:
          m_painter.setCompositionMode(QPainter::RasterOp_NotSource);
          break;  // NOTSRCCOPY
        default:
          break;  // SRCCOPY and the rest copy the source
      }
      m_painter.setTransform(t);
      m_painter.drawImage(dest, image, src);
      break;
  }
  m_painter.restore();
}

QImage TPlayer::DecodeDib(const std::uint8_t* data, std::size_t size, std::int64_t bitsOffset) {
  TBitmap bmp;
  if (!data || !snapvane::DecodeDIB(data, size, bmp, nullptr, bitsOffset, 1ull << 26)) return {};
  QImage img(bmp.Width(), bmp.Height(), QImage::Format_RGB32);
  if (img.isNull()) return {};
  for (int y = 0; y < bmp.Height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < bmp.Width(); ++x) {
      const TColor c = bmp.Pixel(x, y);
      row[x] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
    }
  }
  return img;
}

}  // namespace snapvane::metafile
