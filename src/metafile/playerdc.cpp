// SPDX-License-Identifier: GPL-3.0-or-later
#include "metafile/playerdc.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPathStroker>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <limits>

#include "imaging/dib.h"

namespace snapvane::metafile {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The platform's default palette: the 20 reserved system colours.
const TPalette& DefaultPalette() {
  // Built on the first call and kept until the process ends, so the reference stays valid. It
  // holds 20 entries and is never empty, which lets Color fall back on its entry 0, black.
  static const TPalette palette = [] {
    static const unsigned char kRgb[20][3] = {
        {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
        {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
        {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
        {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    TPalette p;
    for (const auto& c : kRgb) p.Entries.emplace_back(c[0], c[1], c[2]);
    return p;
  }();
  return palette;
}

// The composition of a binary raster operation (R2_*) on a painter; the
// ones that need no composition (copy, black, white, nop) draw over.
QPainter::CompositionMode Composition(int rop2) {
  // Black (1), white (16) and no-op (11) end in the default case: DevicePen and DeviceBrush swap
  // the colour for the first two, and StrokeDevice and FillDevice return before drawing for the
  // third. Any other code not listed is painted as a plain copy too.
  switch (rop2) {
    case 4:  // R2_NOTCOPYPEN
      return QPainter::RasterOp_NotSource;
    case 6:  // R2_NOT
      return QPainter::RasterOp_NotDestination;
    case 7:  // R2_XORPEN
      return QPainter::RasterOp_SourceXorDestination;
    case 9:  // R2_MASKPEN
      return QPainter::RasterOp_SourceAndDestination;
    case 15:  // R2_MERGEPEN
      return QPainter::RasterOp_SourceOrDestination;
    default:
      return QPainter::CompositionMode_SourceOver;
  }
}

// The binary operation a ternary raster operation (by its index, the
// third byte of its code) of source and destination comes down to
// (SRCAND, SRCPAINT, SRCINVERT, NOTSRCCOPY); R2_COPYPEN for SRCCOPY and
// the rest.
int Rop2OfSourceRop(std::uint32_t index) {
  // The callers cut the index out of the full code: SRCINVERT, 0x00660046, gives (0x00660046 >>
  // 16) & 0xFF = 0x66, which becomes 7 here and SourceXorDestination in Composition.
  switch (index) {
    case 0x88:  // SRCAND
      return 9;
    case 0xEE:  // SRCPAINT
      return 15;
    case 0x66:  // SRCINVERT
      return 7;
    case 0x33:  // NOTSRCCOPY
      return 4;
    default:
      return 13;
  }
}

// The area of a mask bitmap whose pixels are set (light), in its pixels.
QPainterPath MaskArea(const QImage& mask) {
  // Each row is cut into runs of light pixels, one rectangle of height 1 per run: light, light,
  // dark, light gives x 0 to 1 and x 3. The rows are read as QRgb, so the mask must be in a 32-bit
  // format, as DecodeDib returns it.
  QRegion region;
  for (int y = 0; y < mask.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
    for (int x = 0; x < mask.width();) {
      if (qGray(row[x]) < 128) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < mask.width() && qGray(row[x]) >= 128) ++x;
      region += QRect(start, y, x - start, 1);
    }
  }
  QPainterPath path;
  path.addRegion(region);
  return path;
}

// Stock objects of the platform, by index (the top bit of an EMF handle).
TObject StockObject(std::uint32_t i) {
  // The result is a value that SelectObject copies from. Index 9 and those above 19 give an empty
  // object, which matches none of the branches there, so selecting them changes nothing.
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
      // Style 5 is the null pen; DevicePen turns it into Qt::NoPen.
      p.Style = 5;
      return p;
    }
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17: {
      TLogFont f;
      f.Face = i == 10 || i == 11 || i == 16 ? QStringLiteral("Monospace") : QStringLiteral("Sans Serif");
      return f;
    }
    case 15:
      return DefaultPalette();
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

TPen LogPen(std::uint32_t style, double width, QColor color) {
  TPen pen;
  pen.Style = style;
  pen.Width = width;
  pen.Color = color;
  return pen;
}

TBrush LogBrush(std::uint32_t style, QColor color, std::uint32_t hatch) {
  TBrush b;
  // Style 3 needs a pattern image, which is not among the arguments, so it becomes a solid brush,
  // as do unknown styles above 6. Styles 5 and 6 are kept; as long as Pattern is null, DeviceBrush
  // paints them in the plain colour.
  b.Style = style == 3 || style > 6 ? 0 : style;
  b.Color = color;
  b.Hatch = hatch;
  return b;
}

TLogFont LogFont(std::int32_t height, std::int32_t width, std::int32_t escapement, std::int32_t weight,
                 const TMetaParams& p, std::size_t flags, QString face) {
  TLogFont f;
  f.Height = height;
  f.Width = width;
  f.Escapement = escapement;
  f.Weight = weight;
  // flags is the offset of four consecutive bytes: italic, underline, strike-out and character
  // set.
  f.Italic = p.U8(flags) != 0;
  f.Underline = p.U8(flags + 1) != 0;
  f.StrikeOut = p.U8(flags + 2) != 0;
  f.CharSet = p.U8(flags + 3);
  // The name comes from a fixed-size field, so whatever follows the first NUL is left-over data
  // and would spoil the font lookup.
  const qsizetype nul = face.indexOf(QChar(0));
  if (nul >= 0) face.truncate(nul);
  f.Face = face;
  return f;
}

TPlayer::TPlayer(const TMetafileDoc& doc, QImage& target, int width, int height)
    : m_doc(doc), m_target(target), m_painter(&target) {
  m_painter.setRenderHint(QPainter::Antialiasing, false);
  m_painter.setRenderHint(QPainter::TextAntialiasing, false);
  m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // At least one slot and at most kMaxMetafileObjects, whatever count the header claims. A WMF
  // keeps this size, since its creations look for a free slot; an EMF table grows in
  // CreateObjectEmf.
  m_objects.resize(std::min<std::uint32_t>(std::max<std::uint32_t>(doc.Objects, 1), kMaxMetafileObjects));
  if (doc.Kind == TMetafileKind::EMF) {
    // The picture frame (0.01 mm) on the reference device is what maps onto
    // the target; without a usable frame the bounds do.
    double x0 = doc.EmfBounds.Left, y0 = doc.EmfBounds.Top;
    // The bounds include their last pixel, hence the added 1: bounds from 0 to 99 are 100 pixels
    // wide.
    double x1 = doc.EmfBounds.Right + 1.0, y1 = doc.EmfBounds.Bottom + 1.0;
    if (doc.EmfFrame.Width() > 0 && doc.EmfFrame.Height() > 0 && doc.MillimetersCx > 0 &&
        doc.MillimetersCy > 0 && doc.DeviceCx > 0 && doc.DeviceCy > 0) {
      // Device pixels per 0.01 mm. A device of 1920 pixels and 480 mm gives 1920 / 48000 = 0.04,
      // so a frame edge at 10000 (100 mm) lies at pixel 400.
      const double kx = double(doc.DeviceCx) / (doc.MillimetersCx * 100.0);
      const double ky = double(doc.DeviceCy) / (doc.MillimetersCy * 100.0);
      x0 = doc.EmfFrame.Left * kx;
      y0 = doc.EmfFrame.Top * ky;
      x1 = doc.EmfFrame.Right * kx;
      y1 = doc.EmfFrame.Bottom * ky;
    }
    // With x0 = 10, x1 = 210 and a width of 400 the scale is 2, and x = 210 lands on (210 - 10) *
    // 2 = 400. The translation has to come first in the product, because QTransform applies the
    // left factor first. An empty range gets scale 1 instead of a division by zero.
    const double sx = x1 != x0 ? width / (x1 - x0) : 1.0, sy = y1 != y0 ? height / (y1 - y0) : 1.0;
    m_outer = QTransform::fromTranslate(-x0, -y0) * QTransform::fromScale(sx, sy);
  } else {
    // WMF: the window (initially the frame) maps onto the viewport, which
    // is in pixels of the picture at its own size (the device the records
    // of viewport origin and extent speak of); that maps onto the target.
    const int ownW = doc.OwnWidth > 0 ? doc.OwnWidth : width,
              ownH = doc.OwnHeight > 0 ? doc.OwnHeight : height;
    // Mode 8 scales the window onto the viewport independently in x and y.
    m_dc.MapMode = 8;
    m_dc.WinOrg = QPointF(doc.WmfFrame.Left, doc.WmfFrame.Top);
    m_dc.WinExt = QPointF(doc.WmfFrame.Width() ? doc.WmfFrame.Width() : 1,
                          doc.WmfFrame.Height() ? doc.WmfFrame.Height() : 1);
    m_dc.VpOrg = QPointF(0, 0);
    m_dc.VpExt = QPointF(ownW, ownH);
    // A picture of its own width 200 drawn 400 wide gets the factor 2 here. Viewport records go on
    // counting in the 200 pixels, and Total applies this factor last.
    m_outer = QTransform::fromScale(double(width) / ownW, double(height) / ownH);
  }
  TLogFont f;
  f.Face = QStringLiteral("Sans Serif");
  m_dc.Font = f;
}

// The painter is active on the target from construction until here, so the target image must
// outlive the player.
TPlayer::~TPlayer() { m_painter.end(); }

void TPlayer::SaveDC() {
  // Saves beyond 4096 are ignored, which bounds the memory that a file full of save records can
  // take.
  if (m_saved.size() < 4096) m_saved.push_back(m_dc);
}

void TPlayer::RestoreDC(int which) {
  // Negative: relative to the newest saved state; positive: absolute.
  std::int64_t index = which < 0 ? std::int64_t(m_saved.size()) + which : std::int64_t(which) - 1;
  if (index < 0 || index >= std::int64_t(m_saved.size())) return;
  m_dc = m_saved[static_cast<std::size_t>(index)];
  // The restored state is dropped together with those saved after it, so it has to be copied into
  // m_dc before this line.
  m_saved.resize(static_cast<std::size_t>(index));
}

// Gives the map from logical units to target pixels: world transform, then window and viewport,
// then m_outer. It is worked out anew on each call because records may change any of its inputs
// between two drawings.
QTransform TPlayer::Total() const {
  const TDC& d = m_dc;
  double sx = 1, sy = 1;
  // Window onto viewport (isotropic: the smaller scale both ways).
  auto windowScale = [&d, &sx, &sy] {
    sx = d.WinExt.x() != 0 ? d.VpExt.x() / d.WinExt.x() : 1;
    sy = d.WinExt.y() != 0 ? d.VpExt.y() / d.WinExt.y() : 1;
    if (d.MapMode == 7) {
      // The smaller factor is used both ways with the signs kept, so a flipped axis stays flipped:
      // 2 and -3 become 2 and -2.
      const double m = std::min(std::abs(sx), std::abs(sy));
      sx = std::copysign(m, sx);
      sy = std::copysign(m, sy);
    }
  };
  const bool wmf = m_doc.Kind == TMetafileKind::WMF;
  // Device pixels per millimetre of the reference device.
  const double px = m_doc.MillimetersCx > 0 ? double(m_doc.DeviceCx) / m_doc.MillimetersCx : 96 / 25.4;
  const double py = m_doc.MillimetersCy > 0 ? double(m_doc.DeviceCy) / m_doc.MillimetersCy : 96 / 25.4;
  // A WMF goes through the window and viewport whatever its map mode says. Its MapMode still
  // counts inside windowScale, where 7 makes the two scales equal.
  switch (wmf ? 8 : d.MapMode) {
    case 2:
      // One unit is 0.1 mm, so ten units make a millimetre. In modes 2 to 6 y grows upwards while
      // device rows grow downwards, hence the negative sy.
      sx = px / 10;
      sy = -py / 10;
      break;  // MM_LOMETRIC
    case 3:
      sx = px / 100;
      sy = -py / 100;
      break;  // MM_HIMETRIC
    case 4:
      // One unit is 0.01 inch, which is 0.254 mm.
      sx = px * 0.254;
      sy = -py * 0.254;
      break;  // MM_LOENGLISH
    case 5:
      sx = px * 0.0254;
      sy = -py * 0.0254;
      break;  // MM_HIENGLISH
    case 6:
      // One unit is 1/1440 inch: 1440 units give px * 25.4 pixels, one inch.
      sx = px * 25.4 / 1440;
      sy = -py * 25.4 / 1440;
      break;  // MM_TWIPS
    case 7:
    case 8:
      windowScale();
      break;
    default:
      break;
  }
  // The window origin is moved to zero, scaled, then placed at the viewport origin. With WinOrg.x
  // = 100, scale 2 and VpOrg.x = 10, x = 150 becomes (150 - 100) * 2 + 10 = 110.
  const QTransform page = QTransform::fromTranslate(-d.WinOrg.x(), -d.WinOrg.y()) *
                          QTransform::fromScale(sx, sy) * QTransform::fromTranslate(d.VpOrg.x(), d.VpOrg.y());
  // WMF has no world transform.
  return wmf ? page * m_outer : d.World * page * m_outer;
}

double TPlayer::Scale() const {
  const QTransform t = Total();
  // The square root of the determinant is the mean scale of lengths, independent of rotation and
  // flips: factors 2 in x and 8 in y give 4. DevicePen sizes pens and dashes with it.
  return std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
}

void TPlayer::SetValue(TDcValue which, std::uint32_t value) {
  switch (which) {
    case TDcValue::BkColor:
      // The colour is resolved through the palette selected at this moment; selecting another
      // palette later does not change it.
      m_dc.BkColor = Color(value);
      return;
    case TDcValue::TextColor:
      m_dc.TextColor = Color(value);
      return;
    case TDcValue::TextAlign:
      m_dc.TextAlign = value;
      return;
    default: {
      // The modes, in the order of TDcValue from MapMode on.
      static constexpr int TDC::*kModes[] = {&TDC::MapMode, &TDC::BkMode,   nullptr,    nullptr,
                                             nullptr,       &TDC::PolyFill, &TDC::Rop2, &TDC::ArcDir};
      // The enum value is the index, so the table must follow the order of TDcValue. The null
      // slots belong to the three values that the switch has already returned for; reading one
      // would dereference a null member pointer.
      m_dc.*kModes[static_cast<int>(which)] = static_cast<int>(value);
    }
  }
}

void TPlayer::SetPoint(TDcPoint which, QPointF value) {
  // In the order of TDcPoint; the last two move the origin they name.
  static constexpr QPointF TDC::*kPoints[] = {&TDC::WinOrg, &TDC::WinExt, &TDC::VpOrg,
                                              &TDC::VpExt,  &TDC::WinOrg, &TDC::VpOrg};
  QPointF& point = m_dc.*kPoints[static_cast<int>(which)];
  // The offset forms add to the origin: (10, 20) moved by (5, -5) becomes (15, 15). The others
  // replace the point.
  point = which == TDcPoint::OffsetWinOrg || which == TDcPoint::OffsetVpOrg ? point + value : value;
}

namespace {

// The records that set one value of the device context, and the window
// and viewport records (one point), of each format.
struct TValueRecord {
  std::uint32_t Type;
  TDcValue Value;
};
struct TPointRecord {
  std::uint32_t Type;
  TDcPoint Point;
};
constexpr TValueRecord kWmfValues[] = {{0x0103, TDcValue::MapMode},   {0x0102, TDcValue::BkMode},
                                       {0x0201, TDcValue::BkColor},   {0x0209, TDcValue::TextColor},
                                       {0x012E, TDcValue::TextAlign}, {0x0106, TDcValue::PolyFill},
                                       {0x0104, TDcValue::Rop2}};
constexpr TPointRecord kWmfPoints[] = {{0x020B, TDcPoint::WinOrg},       {0x020C, TDcPoint::WinExt},
                                       {0x020D, TDcPoint::VpOrg},        {0x020E, TDcPoint::VpExt},
                                       {0x020F, TDcPoint::OffsetWinOrg}, {0x0211, TDcPoint::OffsetVpOrg}};
constexpr TValueRecord kEmfValues[] = {
    {17, TDcValue::MapMode},   {18, TDcValue::BkMode},    {19, TDcValue::PolyFill}, {20, TDcValue::Rop2},
    {22, TDcValue::TextAlign}, {24, TDcValue::TextColor}, {25, TDcValue::BkColor},  {57, TDcValue::ArcDir}};
// EMF numbers each extent before its origin, the reverse of the WMF list above, and this table has
// no offset records.
constexpr TPointRecord kEmfPoints[] = {
    {9, TDcPoint::WinExt}, {10, TDcPoint::WinOrg}, {11, TDcPoint::VpExt}, {12, TDcPoint::VpOrg}};

template <typename T, std::size_t N>
const T* Find(const T (&table)[N], std::uint32_t type) {
  for (const T& r : table)
    if (r.Type == type) return &r;
  return nullptr;
}

}  // namespace

// Handles the records that do nothing but set a value or a point, by looking the type up in the
// tables of the format. False means that the type is in neither table and nothing was changed.
bool TPlayer::PlayStateRecord(const TMetaRecord& rec, const TMetaParams& p) {
  const bool wmf = m_doc.Kind == TMetafileKind::WMF;
  if (const TValueRecord* r = wmf ? Find(kWmfValues, rec.Type) : Find(kEmfValues, rec.Type)) {
    // WMF: a colour reference for the colours, else a 16-bit number.
    const bool colour = r->Value == TDcValue::BkColor || r->Value == TDcValue::TextColor;
    // The 16-bit read matters for WMF: a 32-bit one would take in the two bytes that follow the
    // number.
    SetValue(r->Value, !wmf || colour ? p.U32(0) : p.U16(0));
    return true;
  }
  if (const TPointRecord* r = wmf ? Find(kWmfPoints, rec.Type) : Find(kEmfPoints, rec.Type)) {
    // WMF stores y first, in 16 bits.
    SetPoint(r->Point, wmf ? QPointF(p.I16(2), p.I16(0)) : QPointF(p.I32(0), p.I32(4)));
    return true;
  }
  return false;
}

std::vector<QColor> TPlayer::PaletteColors(const TMetaParams& p, std::size_t o, std::size_t count) {
  std::vector<QColor> colors;
  // An entry takes four bytes, of which the first three are red, green and blue. Reading stops at
  // the first entry that the record does not hold completely, so the result may be shorter than
  // count.
  for (std::size_t i = 0; i < std::min(count, kMaxPaletteEntries) && p.Has(o + 4 * i, 4); ++i)
    colors.emplace_back(p.U8(o + 4 * i), p.U8(o + 4 * i + 1), p.U8(o + 4 * i + 2));
  return colors;
}

void TPlayer::ScaleExtent(bool viewport, double xNum, double xDenom, double yNum, double yDenom) {
  // A zero denominator leaves both axes as they were, not just its own.
  if (xDenom == 0 || yDenom == 0) return;
  QPointF& e = viewport ? m_dc.VpExt : m_dc.WinExt;
  // The extents are floating point, so nothing is cut off: 100 scaled by 1/3 stays 33.33, and
  // scaling by 3 brings it back to about 100.
  e = QPointF(e.x() * xNum / xDenom, e.y() * yNum / yDenom);
}

QColor TPlayer::Color(std::uint32_t colorRef) const {
  // A high byte of 1 marks a palette index in the low 16 bits: 0x01000005 means entry 5.
  if ((colorRef >> 24) != 1) return ColorRef(colorRef);
  const TObject* obj = m_dc.Palette == TDC::kStockPalette ? nullptr : Object(m_dc.Palette);
  const TPalette* palette = obj ? std::get_if<TPalette>(obj) : nullptr;
  // Covers an unselected palette, a slot that was emptied or refilled with another kind of object,
  // and a palette without entries. After this line there is at least one entry, which the fallback
  // to entry 0 below relies on.
  if (!palette || palette->Entries.empty()) palette = &DefaultPalette();
  const std::size_t index = colorRef & 0xFFFF;
  return palette->Entries[index < palette->Entries.size() ? index : 0];
}

// --- objects -------------------------------------------------------------------

void TPlayer::CreateObjectWmf(TObject obj) {
  // WMF creation records name no slot: the object goes into the lowest free one, and later records
  // refer to it by that number. With slots 0 to 2 taken and 1 deleted, the next object becomes 1.
  // Taking the slots in any other order would make later selections pick the wrong objects.
  for (TObject& slot : m_objects)
    if (std::holds_alternative<std::monostate>(slot)) {
      slot = std::move(obj);
      return;
    }
  // A full table: the platform fails the creation, and so do we.
}

void TPlayer::CreateObjectEmf(std::uint32_t index, TObject obj) {
  // Index 0 is not available to objects in an EMF, and the upper limit keeps a wild index from
  // growing the table without bound.
  if (index == 0 || index >= kMaxMetafileObjects) return;
  // Growing may move the table, so a pointer obtained from Object must not be kept across a
  // creation.
  if (index >= m_objects.size()) m_objects.resize(index + 1);
  m_objects[index] = std::move(obj);
}

// A non-null result can still point to an empty slot, so callers check the kind of object it
// holds.
const TObject* TPlayer::Object(std::uint32_t index) const {
  return index < m_objects.size() ? &m_objects[index] : nullptr;
}

// The device context gets a copy of the pen, brush or font, so deleting the object later does not
// affect drawing, and SaveDC stores it along with the rest. A region is mapped to device pixels at
// once; later changes of the mapping do not move the resulting clip.
void TPlayer::SelectObject(std::uint32_t index) {
  // Declared outside the branch because obj may point to it until the end of the method.
  TObject stock;
  const TObject* obj = nullptr;
  if (m_doc.Kind == TMetafileKind::EMF && (index & 0x80000000u)) {
    stock = StockObject(index & 0x7FFFFFFFu);
    obj = &stock;
  } else {
    obj = Object(index);
  }
  // An index outside the table keeps the current selection. Empty slots and palettes also pass
  // through the branches below without effect.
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
  // The palette is selected by index, not copied, so the selection has to be dropped with the
  // object; otherwise a new palette created in this slot would silently become the current one.
  if (index == m_dc.Palette) m_dc.Palette = TDC::kStockPalette;
}

void TPlayer::SelectPalette(std::uint32_t index) {
  if (m_doc.Kind == TMetafileKind::EMF && (index & 0x80000000u)) {
    m_dc.Palette = TDC::kStockPalette;
    return;
  }
  const TObject* obj = Object(index);
  // An index that names no palette keeps the current selection.
  if (obj && std::holds_alternative<TPalette>(*obj)) m_dc.Palette = index;
}

void TPlayer::SetPaletteEntries(std::uint32_t index, std::size_t start, const std::vector<QColor>& colors) {
  if (index >= m_objects.size()) return;
  // Overwrites existing entries and does not add any: four colours from start 14 in a palette of
  // 16 change entries 14 and 15, and the rest are ignored.
  if (auto* palette = std::get_if<TPalette>(&m_objects[index]))
    for (std::size_t i = 0; i < colors.size() && start + i < palette->Entries.size(); ++i)
      palette->Entries[start + i] = colors[i];
}

void TPlayer::ResizePalette(std::uint32_t index, std::size_t count) {
  if (index >= m_objects.size()) return;
  if (auto* palette = std::get_if<TPalette>(&m_objects[index]))
    palette->Entries.resize(std::min(count, kMaxPaletteEntries), Qt::black);
}

// --- paths -----------------------------------------------------------------------

void TPlayer::BeginPath() {
  // While this flag is set, the drawing methods that go through Shape, MoveTo, LineTo and PolyTo
  // add to m_path instead of painting. The path is kept in device pixels: each point is mapped
  // when it is added, so a change of the mapping affects just the points after it.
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
  // The polygon fill mode may have changed since BeginPath; the mode at the time of filling
  // decides.
  m_path.setFillRule(m_dc.PolyFill == 2 ? Qt::WindingFill : Qt::OddEvenFill);
  // The fill comes before the stroke so that the outline lies on top of it. Both need the path,
  // which is emptied afterwards.
  if (fill) FillDevice(m_path, m_dc.Brush);
  if (stroke) StrokeDevice(m_path);
  m_path = QPainterPath();
}

void TPlayer::SelectClipPath(int mode) {
  m_inPath = false;
  m_path.setFillRule(m_dc.PolyFill == 2 ? Qt::WindingFill : Qt::OddEvenFill);
  // The path is in device pixels already, as CombineClip expects, so it is not mapped again.
  CombineClip(m_path, mode);
  m_path = QPainterPath();
}

// --- clip ------------------------------------------------------------------------

void TPlayer::CombineClip(const QPainterPath& devicePath, int mode) {
  QPainterPath all;
  // Having no clip stands for the whole target, here with a margin of one pixel. The modes that
  // combine need such an area to start from: excluding a rectangle from an unlimited clip must
  // leave everything around it.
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
      // Exclusive or: what lies in one of the two areas but not in both.
      next = current.united(devicePath).subtracted(current.intersected(devicePath));
      break;
    case 4:
      next = current.subtracted(devicePath);
      break;
    case 5:
      next = devicePath;
      break;
    // An unknown mode leaves the clip untouched.
    default:
      return;
  }
  m_dc.Clip = next;
  // Set even when the result is empty. An empty clip hides everything, while HasClip = false hides
  // nothing, so the two must stay apart.
  m_dc.HasClip = true;
}

void TPlayer::ResetClip() {
  m_dc.HasClip = false;
  m_dc.Clip = QPainterPath();
}

void TPlayer::OffsetClip(QPointF logicalDelta) {
  if (!m_dc.HasClip) return;
  const QTransform t = Total();
  // The difference of two mapped points removes the translation and keeps scale and rotation: with
  // x mapped to 2x + 10, a delta of 5 gives 20 - 10 = 10 pixels. The clip itself is stored in
  // device pixels.
  const QPointF d = t.map(logicalDelta) - t.map(QPointF(0, 0));
  m_dc.Clip.translate(d);
}

// The clip is in device pixels, and Qt reads a clip path in the painter's current coordinates. So
// this must run before the painter is translated or given a transform, and between save and
// restore, as the callers do.
void TPlayer::ApplyClip(QPainter& p) const {
  if (m_dc.HasClip)
    p.setClipPath(m_dc.Clip);
  else
    p.setClipping(false);
}

void TPlayer::ApplyRop(QPainter& p) const { p.setCompositionMode(Composition(m_dc.Rop2)); }

// --- pens, brushes, fonts ---------------------------------------------------------

QPen TPlayer::DevicePen() const {
  const TPen& pen = m_dc.Pen;
  const std::uint32_t style = pen.Style & 0x0F;
  if (style == 5) return QPen(Qt::NoPen);
  QColor color = pen.Color;
  // Composition draws these two operations as a plain copy, so the colour itself has to make the
  // result black or white.
  if (m_dc.Rop2 == 1) color = Qt::black;   // R2_BLACK
  if (m_dc.Rop2 == 16) color = Qt::white;  // R2_WHITE
  double width = pen.Width * Scale();
  // Width 0 is Qt's pen of one device pixel at any scale. A plain pen of 1.4 pixels becomes such a
  // line; a geometric one of 1.2 keeps its width, and one of 0.8 does not.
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
    // Flat ends keep the dashes from reaching into their gaps.
    q.setCapStyle(Qt::FlatCap);
  }
  // Dashes: cosmetic pens in device pixels as the platform spaces them.
  if (width == 0 || pen.Geometric) {
    // Qt counts dash lengths in pen widths, and in pixels for a width of 0. So {18, 6} is 18
    // pixels on and 6 off for a thin pen, but 72 and 24 for a geometric pen 4 pixels wide.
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
        // The pen's own lengths are scaled to pixels and divided by the width to get Qt's unit:
        // length 10 at scale 2 with a 4-pixel pen is 20 / 4 = 5. The minimum of 1 keeps tiny
        // lengths from vanishing.
        for (double d : pen.Dashes)
          dashes.push_back(std::max(1.0, d * (width > 0 ? Scale() / width : Scale())));
        // Qt wants pairs of dash and gap, so the last length is repeated when the count is odd: 4,
        // 2, 3 becomes 4, 2, 3, 3.
        if (dashes.size() % 2) dashes.push_back(dashes.back());
        break;
      default:
        break;
    }
    // This also turns the pen style into CustomDashLine, which StrokeDevice checks to tell dashed
    // pens from solid ones.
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
      // The order of the table is the platform's hatch numbering; a number outside it gives a
      // solid fill.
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
        // The recolouring is done on a copy each time the brush is used, because the text and
        // background colours may have changed since it was selected. Dark pixels are the 0 bits,
        // light ones the 1 bits.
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
  // With an opaque background the gaps between the dashes show the background colour: a solid line
  // of the same width goes first and the dashes are drawn over it.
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

// Takes a path in device pixels and fills it by the path's own fill rule, so the caller sets that
// rule beforehand.
void TPlayer::FillDevice(const QPainterPath& device, const TBrush& brush) {
  const QBrush b = DeviceBrush(brush);
  if (b.style() == Qt::NoBrush || m_dc.Rop2 == 11) return;
  m_painter.save();
  ApplyClip(m_painter);
  ApplyRop(m_painter);
  m_painter.setPen(Qt::NoPen);
  // A hatch brush paints just its lines; in opaque mode the space between them is filled with the
  // background colour first.
  if (brush.Style == 2 && m_dc.BkMode == 2) m_painter.fillPath(device, m_dc.BkColor);
  m_painter.fillPath(device, b);
  m_painter.restore();
}

QFont TPlayer::DeviceFont(double& pixelHeight) const {
  const TLogFont& lf = m_dc.Font;
  const QTransform t = Total();
  // Mapping the height as a vector and taking its length gives the pixel size under rotation and
  // flips as well. The sign of Height is lost here and is looked at again below.
  const QPointF v = t.map(QPointF(0, lf.Height)) - t.map(QPointF(0, 0));
  double h = std::hypot(v.x(), v.y());
  // A height of 0 asks for the default size, taken as 16 pixels.
  if (lf.Height == 0) h = 16;
  h = std::clamp(h, 1.0, 4000.0);
  QFont font(lf.Face.isEmpty() ? QStringLiteral("Sans Serif") : lf.Face);
  font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferMatch));
  font.setPixelSize(std::max(1, int(std::lround(h))));
  if (lf.Height > 0) {
    // A positive height is the cell (ascent + descent), not the em.
    const QFontMetricsF fm(font);
    // The font is first set to h pixels to measure its cell, then reduced in proportion. For h =
    // 20 and a measured cell of 25 the size becomes 400 / 25 = 16, whose cell is about 20.
    if (fm.height() > 0) font.setPixelSize(std::max(1, int(std::lround(h * h / fm.height()))));
  }
  font.setWeight(QFont::Weight(std::clamp(lf.Weight == 0 ? 400 : lf.Weight, 100, 900)));
  font.setItalic(lf.Italic);
  font.setUnderline(lf.Underline);
  font.setStrikeOut(lf.StrikeOut);
  // A wanted average width is reached by stretching, in per cent: 10 pixels wanted where the font
  // has 8 gives 125. The metrics have to be taken after the final size is set, or the ratio would
  // be wrong.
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
  // Inside a path bracket the shape is just recorded; fill and stroke are ignored until the path
  // is used.
  if (m_inPath) {
    m_path.addPath(device);
    return;
  }
  if (fill) FillDevice(device, m_dc.Brush);
  if (stroke) StrokeDevice(device);
}

void TPlayer::Box(QRectF logical, int kind, QSizeF corner) {
  const QTransform t = Total();
  // Rounding to pixels makes sense for upright boxes alone, so rotated ones are mapped as general
  // paths. Boxes inside a path take this way too, since Shape does the recording. The corner size
  // is the full width and height of the corner ellipse, hence the halves.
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
  // A box mapped to 10 to 20 gets its outline from 10 to 19, which covers ten pixels with a
  // one-pixel pen. Without a pen nothing is taken off, and the fill reaches 20.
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
    // A path that starts without a move begins at the current position; otherwise Qt would start
    // the line at (0, 0).
    if (m_path.elementCount() == 0) m_path.moveTo(Total().map(m_dc.Cur));
    m_path.lineTo(Total().map(p));
  } else {
    QPainterPath line;
    line.moveTo(m_dc.Cur);
    line.lineTo(p);
    Shape(line, false, true);
  }
  // The position is kept in logical units and updated last, because the line starts from the old
  // one.
  m_dc.Cur = p;
}

void TPlayer::PolyTo(const std::vector<QPointF>& pts, bool bezier) {
  if (pts.empty()) return;
  const QTransform t = Total();
  QPainterPath line;
  // The same code extends the open path or builds a separate line that is stroked at the end.
  QPainterPath& target = m_inPath ? m_path : line;
  if (!m_inPath || m_path.elementCount() == 0) target.moveTo(t.map(m_dc.Cur));
  if (bezier) {
    std::size_t i = 0;
    // A curve takes three points, two controls and an end; one or two points left over are
    // dropped. Seven points give two curves, and the current position becomes the sixth point.
    // With fewer than three it stays where it was.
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
  // A box without width or height has no arc, and the angles below would divide by zero.
  if (rx <= 0 || ry <= 0) return;
  // Qt's angles run counter-clockwise on screen from three o'clock, on the
  // ellipse's own parameter; the platform's radial points give them.
  auto angle = [&](QPointF p) { return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180 / kPi; };
  // In a box of 200 x 100 with its centre at (100, 50), the point (100, 0) gives atan2(50 / 50,
  // 0), or 90 degrees, the top. Dividing by the radii makes any point on the same ray give the
  // same angle.
  const double a0 = angle(start), a1 = angle(end);
  double sweep = a1 - a0;
  // The sweep gets the sign of the direction: from 90 to 0 degrees it is -90 clockwise, while the
  // other way round it becomes -90 + 360 = 270.
  if (m_dc.ArcDir == 2) {  // clockwise
    while (sweep >= 0) sweep -= 360;
  } else {
    while (sweep <= 0) sweep += 360;
  }
  // Coinciding points mean the whole ellipse. The tolerance catches points that differ by a
  // rounding error, which could otherwise give a sweep close to 0.
  if (std::abs(start.x() - end.x()) < 1e-9 && std::abs(start.y() - end.y()) < 1e-9)
    sweep = m_dc.ArcDir == 2 ? -360 : 360;
  QPainterPath p;
  // Kind 2 is the pie, closed through the centre; 3 is the arc joined by a line to the current
  // position, which moves to its end; 1 is the chord, and the rest are open arcs. Just the chord
  // and the pie are filled.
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
  // A stroke runs centred on the outline, so it is made twice as wide and its outer half is cut
  // away by the intersection: a frame of 3 needs a stroke of 6. The larger of w and h is used on
  // all sides.
  s.setWidth(2 * std::max(1.0, std::max(w, h)));
  s.setJoinStyle(Qt::MiterJoin);
  const QPainterPath band = s.createStroke(device).intersected(device);
  FillDevice(band, brush);
}

void TPlayer::InvertDeviceRegion(const QPainterPath& device) {
  m_painter.save();
  ApplyClip(m_painter);
  // The operation reads the destination alone, so the black below is a placeholder; inverting the
  // same area twice restores it. The current brush and Rop2 play no part.
  m_painter.setCompositionMode(QPainter::RasterOp_NotDestination);
  m_painter.fillPath(device, Qt::black);
  m_painter.restore();
}

void TPlayer::SetPixel(QPointF p, QColor c) {
  const QPointF d = Total().map(p);
  m_painter.save();
  ApplyClip(m_painter);
  // Covers the one device pixel that contains the mapped point, whatever the scale: (5.7, 3.2)
  // paints pixel (5, 3).
  m_painter.fillRect(QRectF(std::floor(d.x()), std::floor(d.y()), 1, 1), c);
  m_painter.restore();
}

void TPlayer::Text(QPointF p, const QString& text, const std::vector<double>& dx, std::uint32_t options,
                   QRectF rect) {
  const QTransform t = Total();
  // With this flag the text starts at the current position instead of p, and the position moves on
  // at the end.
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
    // The rectangle narrows an existing clip. When there is none, ApplyClip has switched clipping
    // off and the rectangle becomes the clip. This happens before the translation below, since the
    // mapped rectangle is in device pixels.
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
    // The spacing array is in logical units and is scaled by xs. Characters beyond its end take
    // the font's own advance.
    const double a = static_cast<std::size_t>(i) < dx.size() ? dx[static_cast<std::size_t>(i)] * xs
                                                             : fm.horizontalAdvance(text.at(i));
    adv[static_cast<std::size_t>(i)] = a;
    total += a;
  }
  // Without spacing the string is drawn in one call, so its width is measured as a whole too; the
  // sum of single advances can differ from it through kerning.
  if (dx.empty()) total = fm.horizontalAdvance(text);
  double x0 = 0;
  const std::uint32_t h = m_dc.TextAlign & 0x06, v = m_dc.TextAlign & 0x18;
  // The alignment shifts the start of the text from the reference point: a width of 80 starts at
  // -40 when centred and at -80 when right-aligned.
  if (h == 6)
    x0 = -total / 2;  // TA_CENTER
  else if (h == 2)
    x0 = -total;                                                         // TA_RIGHT
  const double y0 = v == 24 ? 0 : v == 8 ? -fm.descent() : fm.ascent();  // baseline, bottom, top
  m_painter.translate(ref);
  // Escapement turns the baseline counter-clockwise (tenths of a degree);
  // a mapping that flips y turns it the other way on screen.
  const bool flipped = t.m22() < 0;
  // Moving the origin to the reference point first makes the text turn about that point. Qt turns
  // clockwise for positive angles, so an escapement of 900 in an unflipped mapping becomes -90
  // degrees.
  m_painter.rotate((flipped ? 1 : -1) * m_dc.Font.Escapement / 10.0 * (t.m11() < 0 ? -1 : 1));
  m_painter.setFont(font);
  // When the opaque rectangle has been painted already, the background behind the characters is
  // left out.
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
    // ref and total are in pixels, so the inverse mapping brings the end back to logical units.
    // The y of the current position stays as it was.
    const QPointF end = t.inverted().map(ref + QPointF(total, 0));
    m_dc.Cur = QPointF(end.x(), m_dc.Cur.y());
  }
}

// The image is placed by a transform from source pixels to device pixels: for a source from x =
// 10, 20 wide, and a destination from 100, 40 wide, source x = 15 goes to (15 - 10) * 2 + 100 =
// 110. A negative destination width gives a negative scale and so mirrors the image, while the
// area is normalized for the operations that just fill.
void TPlayer::Blit(QRectF dest, const QImage& image, QRectF src, std::uint32_t rop) {
  const QTransform t = Total();
  QPainterPath area;
  area.addRect(dest.normalized());
  m_painter.save();
  ApplyClip(m_painter);
  Raster(t.map(area), image, src, (rop >> 16) & 0xFF,
         QTransform::fromTranslate(-src.x(), -src.y()) *
             QTransform::fromScale(src.width() ? dest.width() / src.width() : 1,
                                   src.height() ? dest.height() / src.height() : 1) *
             QTransform::fromTranslate(dest.x(), dest.y()) * t);
  m_painter.restore();
}

// Changes the painter's composition mode and transform without putting them back, so callers wrap
// it in save and restore and apply the clip first. device is used by the operations without a
// source, sourceToDevice by those that draw the image.
void TPlayer::Raster(const QPainterPath& device, const QImage& image, QRectF src, std::uint32_t index,
                     const QTransform& sourceToDevice) {
  switch (index) {
    case 0x00:  // BLACKNESS
      m_painter.fillPath(device, Qt::black);
      break;
    case 0xFF:  // WHITENESS
      m_painter.fillPath(device, Qt::white);
      break;
    case 0xAA:  // the destination stays
      break;
    case 0x55:  // DSTINVERT
      m_painter.setCompositionMode(QPainter::RasterOp_NotDestination);
      m_painter.fillPath(device, Qt::black);
      break;
    case 0xF0:  // PATCOPY
    case 0x5A:  // PATINVERT
      if (index == 0x5A) m_painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      m_painter.fillPath(device, DeviceBrush(m_dc.Brush));
      break;
    default:
      // Operations that need a source draw nothing without one; the cases above work with a null
      // image.
      if (image.isNull()) break;
      m_painter.setCompositionMode(Composition(Rop2OfSourceRop(index)));
      m_painter.setTransform(sourceToDevice);
      // Both rectangles are the same because the transform set above does all the placing and
      // scaling.
      m_painter.drawImage(src.normalized(), image, src.normalized());
      break;
  }
}

void TPlayer::MaskBlit(QRectF dest, const QImage& image, QRectF src, std::uint32_t rop4, const QImage& mask,
                       QPointF maskAt) {
  if (mask.isNull()) {
    // Drops the top byte, the background operation: without a mask the foreground operation
    // applies everywhere.
    Blit(dest, image, src, rop4 & 0x00FFFFFFu);
    return;
  }
  const QTransform t = Total();
  const QTransform toDevice = QTransform::fromTranslate(-src.x(), -src.y()) *
                              QTransform::fromScale(src.width() ? dest.width() / src.width() : 1,
                                                    src.height() ? dest.height() / src.height() : 1) *
                              QTransform::fromTranslate(dest.x(), dest.y()) * t;
  MaskRaster(toDevice, image, src, rop4, mask, maskAt);
}

void TPlayer::MaskRaster(const QTransform& toDevice, const QImage& image, QRectF src, std::uint32_t rop4,
                         const QImage& mask, QPointF maskAt) {
  // The source rectangle and, inside it, where the mask is set (the mask
  // lies from maskAt over the source): the foreground operation there, the
  // background operation elsewhere.
  QPainterPath whole;
  whole.addRect(src.normalized());
  QPainterPath set;
  // Moves the mask so that its pixel maskAt falls on the top left of the source: with src.x = 10
  // and maskAt.x = 2, mask column 2 lands on 2 + 10 - 2 = 10. Parts outside the source are cut
  // off.
  if (!mask.isNull()) set = MaskArea(mask).translated(src.topLeft() - maskAt).intersected(whole);
  // 0xAACC0020 splits into the foreground 0xCC, a copy, and the background 0xAA, which keeps the
  // destination. With a null mask the set part is empty and the whole source is the other part, so
  // that part must get the foreground operation.
  const std::uint32_t fore = (rop4 >> 16) & 0xFF, back = mask.isNull() ? fore : (rop4 >> 24) & 0xFF;
  const QPainterPath parts[2] = {set, whole.subtracted(set)};
  const std::uint32_t ops[2] = {fore, back};
  for (int i = 0; i < 2; ++i) {
    if (parts[i].isEmpty() || ops[i] == 0xAA) continue;
    const QPainterPath device = toDevice.map(parts[i]);
    m_painter.save();
    ApplyClip(m_painter);
    // Raster draws the complete source rectangle, so the clip is what limits each operation to its
    // own part.
    m_painter.setClipPath(device, m_dc.HasClip ? Qt::IntersectClip : Qt::ReplaceClip);
    Raster(device, image, src, ops[i], toDevice);
    m_painter.restore();
  }
}

void TPlayer::BlitParallelogram(const QPointF dest[3], const QImage& image, QRectF src, const QImage& mask,
                                QPointF maskAt) {
  // The source sizes are divisors below.
  if (image.isNull() || src.width() == 0 || src.height() == 0) return;
  // Source (0, 0) to dest[0], its width along dest[1] - dest[0], its
  // height along dest[2] - dest[0].
  const QPointF u = (dest[1] - dest[0]) / src.width(), v = (dest[2] - dest[0]) / src.height();
  const QTransform toDevice = QTransform::fromTranslate(-src.x(), -src.y()) *
                              QTransform(u.x(), u.y(), v.x(), v.y(), dest[0].x(), dest[0].y()) * Total();
  // Without a mask the whole source is copied (SRCCOPY).
  MaskRaster(toDevice, image, src, mask.isNull() ? 0x00CC0020u : 0xAACC0020u, mask, maskAt);
}

void TPlayer::TransparentBlit(QRectF dest, const QImage& image, QRectF src, QColor transparent) {
  if (image.isNull()) return;
  // The format needs an alpha channel: matching pixels become fully transparent below, and the
  // copy in Blit is drawn with SourceOver, which leaves the destination there. The comparison
  // ignores alpha.
  QImage keyed = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = transparent.rgb() & 0xFFFFFF;
  for (int y = 0; y < keyed.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(keyed.scanLine(y));
    for (int x = 0; x < keyed.width(); ++x)
      if ((row[x] & 0xFFFFFF) == key) row[x] = 0;
  }
  Blit(dest, keyed, src, 0x00CC0020);
}

void TPlayer::AlphaBlend(QRectF dest, const QImage& image, QRectF src, int constant, bool perPixel) {
  if (image.isNull()) return;
  // The platform's blend takes premultiplied source pixels: destination =
  // source * constant + destination * (1 - source alpha * constant).
  QImage source = image.convertToFormat(perPixel ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (perPixel) {
    // A colour above its alpha is no premultiplied colour: capped.
    for (int y = 0; y < source.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(source.scanLine(y));
      for (int x = 0; x < source.width(); ++x) {
        const int a = qAlpha(row[x]);
        // With an alpha of 100 a red of 150 becomes 100. Premultiplied formats require this, and
        // blending could overflow otherwise.
        row[x] = qRgba(std::min(qRed(row[x]), a), std::min(qGreen(row[x]), a), std::min(qBlue(row[x]), a), a);
      }
    }
    // The values count as premultiplied already, so just the label of the format changes; a
    // conversion would multiply them by alpha a second time.
    source.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
  }
  const QTransform t = Total();
  QPainterPath area;
  area.addRect(dest.normalized());
  m_painter.save();
  ApplyClip(m_painter);
  // The mapped area is in device pixels, so the clip has to be set before the painter gets the
  // transform t two lines below.
  m_painter.setClipPath(t.map(area), m_dc.HasClip ? Qt::IntersectClip : Qt::ReplaceClip);
  m_painter.setOpacity(std::clamp(constant, 0, 255) / 255.0);
  m_painter.setTransform(t);
  m_painter.drawImage(dest, source, src);
  m_painter.restore();
}

void TPlayer::GradientRect(const TVertex& a, const TVertex& b, bool vertical) {
  const QTransform t = Total();
  QPainterPath area;
  area.addRect(QRectF(a.At, b.At).normalized());
  const QPainterPath device = t.map(area);
  // The end point shares one coordinate with a, so the colour changes along a single side of the
  // rectangle. It runs from a to b even when b lies to the left or above.
  const QPointF from = t.map(a.At),
                to = t.map(vertical ? QPointF(a.At.x(), b.At.y()) : QPointF(b.At.x(), a.At.y()));
  QLinearGradient gradient(from, to);
  gradient.setColorAt(0, a.Color);
  gradient.setColorAt(1, b.Color);
  m_painter.save();
  ApplyClip(m_painter);
  m_painter.fillPath(device, gradient);
  m_painter.restore();
}

void TPlayer::GradientTriangle(const TVertex& a, const TVertex& b, const TVertex& c) {
  const QTransform t = Total();
  const QPointF p0 = t.map(a.At), p1 = t.map(b.At), p2 = t.map(c.At);
  // Twice the signed area of the triangle. The weights are divided by it, so the sign cancels out
  // and the corners may come in either order. Zero means that they lie on one line.
  const double area = (p1.x() - p0.x()) * (p2.y() - p0.y()) - (p2.x() - p0.x()) * (p1.y() - p0.y());
  if (area == 0) return;
  // Each pixel centre inside the triangle gets the colours of the corners
  // weighted by its barycentric coordinates; only the part on the target
  // is computed.
  const QRect box = QRectF(QPointF(std::min({p0.x(), p1.x(), p2.x()}), std::min({p0.y(), p1.y(), p2.y()})),
                           QPointF(std::max({p0.x(), p1.x(), p2.x()}), std::max({p0.y(), p1.y(), p2.y()})))
                        .toAlignedRect()
                        .intersected(m_target.rect());
  if (box.isEmpty()) return;
  QImage patch(box.size(), QImage::Format_ARGB32);
  patch.fill(Qt::transparent);
  for (int y = 0; y < box.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(patch.scanLine(y));
    const double py = box.top() + y + 0.5;
    for (int x = 0; x < box.width(); ++x) {
      const double px = box.left() + x + 0.5;
      // For corners (0, 0), (4, 0), (0, 4) the divisor is 16, and the pixel centre (0.5, 0.5)
      // gives w0 = (12.25 - 0.25) / 16 = 0.75 and w1 = w2 = 0.125. A negative weight means that
      // the point lies outside.
      const double w0 = ((p1.x() - px) * (p2.y() - py) - (p2.x() - px) * (p1.y() - py)) / area;
      const double w1 = ((p2.x() - px) * (p0.y() - py) - (p0.x() - px) * (p2.y() - py)) / area;
      const double w2 = 1 - w0 - w1;
      if (w0 < 0 || w1 < 0 || w2 < 0) continue;
      auto mix = [&](int ca, int cb, int cc) { return std::clamp(int(w0 * ca + w1 * cb + w2 * cc), 0, 255); };
      row[x] = qRgb(mix(a.Color.red(), b.Color.red(), c.Color.red()),
                    mix(a.Color.green(), b.Color.green(), c.Color.green()),
                    mix(a.Color.blue(), b.Color.blue(), c.Color.blue()));
    }
  }
  m_painter.save();
  ApplyClip(m_painter);
  // Pixels outside the triangle stayed transparent, so the destination shows through there.
  m_painter.drawImage(box.topLeft(), patch);
  m_painter.restore();
}

QImage TPlayer::DecodeDib(const std::uint8_t* data, std::size_t size, std::int64_t bitsOffset) {
  TBitmap bmp;
  // Failure is reported as a null image, which the blit methods test for.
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

namespace snapvane::metafile {

QImage TPlayer::DecodeDibAlpha(const std::uint8_t* data, std::size_t size, std::int64_t bitsOffset) {
  // These readers do not check bounds, so they must not be called before the size test below has
  // shown that the 40 header bytes are there.
  auto u16 = [&](std::size_t o) { return std::uint32_t(data[o] | (data[o + 1] << 8)); };
  auto u32 = [&](std::size_t o) { return u16(o) | (u16(o + 2) << 16); };
  if (!data || size < 40) return {};
  const std::uint32_t header = u32(0), bits = u16(14), compression = u32(16);
  const std::int32_t width = static_cast<std::int32_t>(u32(4)), height = static_cast<std::int32_t>(u32(8));
  // Just plain uncompressed 32-bit bitmaps are read here for their fourth byte. Everything else
  // goes through DecodeDib and comes out opaque, or null when that fails.
  if (header < 40 || header > size || bits != 32 || compression != 0 || width <= 0 || height == 0 ||
      height == std::numeric_limits<std::int32_t>::min())
    return DecodeDib(data, size, bitsOffset).convertToFormat(QImage::Format_ARGB32);
  const std::int64_t h = std::abs(std::int64_t{height});
  // A negative offset means that the pixels follow directly after the header.
  const std::uint64_t at = bitsOffset >= 0 ? std::uint64_t(bitsOffset) : header;
  // Dividing the bytes left avoids a product that could overflow. For 2 x 2 pixels after a 40-byte
  // header, size 56 gives 16 / 4 / 2 = 2 rows and passes; 55 gives 1 and is refused. at > size is
  // tested first, or the subtraction would wrap around.
  if (std::uint64_t(width) * std::uint64_t(h) > (1ull << 26) || at > size ||
      (size - at) / 4 / std::uint64_t(width) < std::uint64_t(h))
    return {};
  QImage img(width, static_cast<int>(h), QImage::Format_ARGB32);
  if (img.isNull()) return {};
  // With a height of 3, image row 0 comes from stored row 2. Rows of 32-bit pixels need no
  // padding, so a row is width * 4 bytes.
  for (std::int64_t y = 0; y < h; ++y) {
    // Rows bottom-up unless the height is negative.
    const std::uint8_t* src =
        data + at + std::uint64_t(height > 0 ? h - 1 - y : y) * std::uint64_t(width) * 4;
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(static_cast<int>(y)));
    // The bytes are stored as blue, green, red, alpha. They are taken over unchanged; AlphaBlend
    // treats them as premultiplied.
    for (std::int32_t x = 0; x < width; ++x, src += 4) row[x] = qRgba(src[2], src[1], src[0], src[3]);
  }
  return img;
}

}  // namespace snapvane::metafile
