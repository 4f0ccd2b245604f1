// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotate/render.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPolygonF>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "imaging/draw.h"

namespace snapvane {

// Turns annotation objects into pixels. ObjectBox and ObjectFont give the geometry that painting
// shares with the bounds, the hit tests and the editor. Redactions become images computed from the
// picture, which TPatchCache keeps for as long as their inputs stay equal. PaintLayer walks the
// stack from the bottom, draws those patches and the spotlight dimming itself and leaves the other
// kinds to PaintObject. Composite runs the same painting on a copy of the picture and converts the
// result back to a bitmap.
QFont ObjectFont(const TAnnotation& a) {
  QFont font(a.Style.FontFamily);
  font.setPixelSize(std::max(1, a.Style.FontSize));
  font.setBold(a.Style.Bold);
  font.setItalic(a.Style.Italic);
  return font;
}

// Font size 20 gives 32; size 5 would give 8 and is raised to 12.
double StepDiameter(const TAnnotation& a) { return std::max(12.0, a.Style.FontSize * 1.6); }

QRectF ObjectBox(const TAnnotation& a) {
  if (a.Kind == TAnnotKind::Text) {
    const QFontMetricsF m(ObjectFont(a));
    const QStringList lines = a.Text.split('\n');
    double w = 0;
    for (const QString& line : lines) w = std::max(w, m.horizontalAdvance(line));
    // The height counts line spacings, the same step PaintObject takes from line to line, so box
    // and text agree. P2 plays no part for text.
    const double h = m.lineSpacing() * static_cast<double>(std::max<qsizetype>(1, lines.size()));
    const double pad = a.Style.TextBox ? a.Style.BoxPadding : 0;
    // The least width of 2 leaves an empty text with a box that still has some area.
    return QRectF(a.P1, QSizeF(std::max(w, 2.0) + 2 * pad, h + 2 * pad));
  }
  if (a.Kind == TAnnotKind::Step) {
    // P1 is the marker's centre here, not a corner.
    const double d = StepDiameter(a);
    return QRectF(a.P1.x() - d / 2, a.P1.y() - d / 2, d, d);
  }
  return a.Box();
}

TPixelRect RedactionPixels(const TAnnotation& a) {
  const QRectF b = a.Box();
  // Rounded outwards so that partly covered pixels are hidden too: a box from 10.2 to 20.1 covers
  // 10 to 21, a width of 11.
  const double x1 = std::floor(b.left()), y1 = std::floor(b.top());
  const double x2 = std::ceil(b.right()), y2 = std::ceil(b.bottom());
  // Converting a double beyond the range of int is undefined behaviour, so the value is limited
  // before the cast.
  auto clampInt = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
  return {clampInt(x1), clampInt(y1), clampInt(x2 - x1), clampInt(y2 - y1)};
}

QImage PictureToQImage(const TBitmap& picture) {
  if (picture.Empty()) return {};
  if (picture.PixelFormat() == TPixelFormat::pf24bit) {
    // This image only borrows the picture's memory. The conversion to another format below
    // allocates its own pixels, so the result can outlive the picture.
    const QImage wrap(picture.Bits(), picture.Width(), picture.Height(), picture.RowLength(),
                      QImage::Format_BGR888);
    return wrap.convertToFormat(QImage::Format_RGB32);
  }
  TBitmap wide;
  // Other formats are widened in a copy, as the picture is const; the second call then takes the
  // 24-bit branch.
  CopyBitmap(picture, wide);
  wide.SetPixelFormat(TPixelFormat::pf24bit);
  return PictureToQImage(wide);
}

TBitmap PictureFromQImage(const QImage& image) {
  TBitmap out(image.width(), image.height());
  const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
  // Only the pixel bytes of a row are copied, because the padding at the row ends may differ
  // between the two images.
  const std::size_t row = static_cast<std::size_t>(image.width()) * 3;
  for (int y = 0; y < image.height(); ++y) std::copy_n(bgr.constScanLine(y), row, out.ScanLine(y));
  return out;
}

QImage RedactedPatch(const TBitmap& picture, const TAnnotation& a, TPixelRect* placed) {
  const TPixelRect want = RedactionPixels(a);
  const TPixelRect r = ClipRect(want, picture.Width(), picture.Height());
  // Set before the early return, so the caller gets the clipped area even with a null image.
  if (placed) *placed = r;
  if (r.W == 0) return {};
  TBitmap area(r.W, r.H);
  if (a.Kind == TAnnotKind::RedactBox) {
    // The solid box takes nothing from the picture, only the object's colour.
    area.Fill(RGB(a.Style.Color.red(), a.Style.Color.green(), a.Style.Color.blue()));
  } else {
    // Copy the area out of the picture (widened to 24 bits) and redact it in
    // place; the pixelate grid keeps its origin at the box's corner.
    for (int y = 0; y < r.H; ++y) {
      std::uint8_t* d = area.ScanLine(y);
      if (picture.PixelFormat() == TPixelFormat::pf24bit) {
        std::copy_n(picture.ScanLine(r.Y + y) + static_cast<std::size_t>(r.X) * 3,
                    static_cast<std::size_t>(r.W) * 3, d);
      } else {
        for (int x = 0; x < r.W; ++x) area.SetPixel(x, y, picture.Pixel(r.X + x, r.Y + y));
      }
    }
    // The uncut box as seen from the clipped area: if it starts 5 pixels left of the picture,
    // local.X is -5 and the blocks fall where they would in the whole box.
    const TPixelRect local{want.X - r.X, want.Y - r.Y, want.W, want.H};
    // Both effects work on area alone, which holds just the pixels under the box, so nothing from
    // around it is mixed in.
    if (a.Kind == TAnnotKind::Pixelate)
      PixelateRect(area, local, std::clamp(a.Style.Strength, kMinPixelateBlock, kMaxPixelateBlock));
    else
      BlurRect(area, {0, 0, r.W, r.H}, std::clamp(a.Style.Strength, kMinBlurRadius, kMaxBlurRadius));
  }
  return PictureToQImage(area);
}

const QImage& TPatchCache::Patch(const TBitmap& picture, unsigned serial, const TAnnotation& a,
                                 TPixelRect& placed) {
  // A new id gets an entry with a null image, which forces the computation below.
  TEntry& e = m_patches[a.Id];
  const TPixelRect rect = RedactionPixels(a);
  const QRgb color = a.Style.Color.rgb();
  // The colour matters for the solid box alone; comparing it for the others would redo patches for
  // nothing. A changed picture is noticed through serial only, so the caller must give it a new
  // one. Ids can be reused, which is why kind and area are compared as well.
  if (e.Image.isNull() || e.Serial != serial || e.Kind != a.Kind || !(e.Rect == rect) ||
      e.Strength != a.Style.Strength || (a.Kind == TAnnotKind::RedactBox && e.Color != color)) {
    e = TEntry{serial, a.Kind, rect, a.Style.Strength, color, {}, {}};
    e.Image = RedactedPatch(picture, a, &e.Placed);
  }
  // The returned reference stays good until this id is recomputed or the cache is cleared; entries
  // for other ids do not move it.
  placed = e.Placed;
  return e.Image;
}

const QImage* TPatchCache::Find(unsigned serial, const TAnnotation& a, TPixelRect& placed) const {
  const auto it = m_patches.find(a.Id);
  if (it == m_patches.end()) return nullptr;
  const TEntry& e = it->second;
  // This must stay the same test as in Patch, or a stale image would be shown as current. On a
  // miss placed is left untouched.
  if (e.Image.isNull() || e.Serial != serial || e.Kind != a.Kind || !(e.Rect == RedactionPixels(a)) ||
      e.Strength != a.Style.Strength || (a.Kind == TAnnotKind::RedactBox && e.Color != a.Style.Color.rgb()))
    return nullptr;
  placed = e.Placed;
  return &e.Image;
}

namespace {

void PaintArrowHead(QPainter& p, QPointF from, QPointF to, double width, const QColor& color) {
  const QPointF d = to - from;
  const double len = std::hypot(d.x(), d.y());
  if (len <= 0) return;
  const QPointF u = d / len, n(-u.y(), u.x());
  // A short arrow gets a smaller head, so its base does not fall behind the start point. From
  // (0,0) to (10,0) with a head of 4, the base lies at x 6 and its corners at y 2 and -2.
  const double head = std::min(ArrowHeadLength(width), len);
  const QPointF base = to - u * head;
  const QPolygonF tri({to, base + n * head * 0.5, base - n * head * 0.5});
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPolygon(tri);
}

QPen LinePen(const TAnnotation& a, const QColor& color) {
  // The lower limit matters because Qt draws a pen of width 0 one device pixel wide at every zoom.
  QPen pen(color, std::max(0.5, a.Style.Width), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  return pen;
}

}  // namespace

void PaintObject(QPainter& p, const TAnnotation& a) {
  p.save();
  if (a.Rotation != 0 && CanRotate(a.Kind)) {
    // The turn is about the box centre, the same pivot that PaintedBounds and the hit test use;
    // changing one alone would part the picture from its clickable area.
    const QPointF c = ObjectBox(a).center();
    p.translate(c);
    p.rotate(a.Rotation);
    p.translate(-c);
  }
  const TAnnotStyle& s = a.Style;
  switch (a.Kind) {
    case TAnnotKind::Arrow: {
      const QPointF d = a.P2 - a.P1;
      const double len = std::hypot(d.x(), d.y());
      QPointF shaftEnd = a.P2;
      // The shaft stops half a head before the tip, otherwise its round cap would stick out past
      // the point.
      if (len > 0) shaftEnd = a.P2 - d / len * std::min(ArrowHeadLength(s.Width), len) * 0.5;
      p.setPen(LinePen(a, s.Color));
      p.drawLine(a.P1, shaftEnd);
      PaintArrowHead(p, a.P1, a.P2, s.Width, s.Color);
      break;
    }
    case TAnnotKind::Line:
      p.setPen(LinePen(a, s.Color));
      p.drawLine(a.P1, a.P2);
      break;
    case TAnnotKind::Rectangle:
    case TAnnotKind::Ellipse: {
      p.setPen(s.Fill == TFillMode::Filled
                   ? QPen(Qt::NoPen)
                   : QPen(s.Color, s.Width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      p.setBrush(s.Fill == TFillMode::Outline ? QBrush(Qt::NoBrush) : QBrush(s.FillColor));
      if (a.Kind == TAnnotKind::Rectangle)
        p.drawRect(a.Box());
      else
        p.drawEllipse(a.Box());
      break;
    }
    case TAnnotKind::Pen:
    case TAnnotKind::Highlighter: {
      QColor color = s.Color;
      double width = s.Width;
      if (a.Kind == TAnnotKind::Highlighter) {
        // Multiplied: dark text under the mark stays dark, white turns to
        // the marker colour.
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        width = std::max(width, 4.0);
      }
      QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
      p.setPen(pen);
      // A polyline needs two points to show anything; drawPoint with the round cap leaves a dot
      // for a single click.
      if (a.Points.size() == 1)
        p.drawPoint(a.Points[0]);
      else
        p.drawPolyline(a.Points.data(), static_cast<int>(a.Points.size()));
      break;
    }
    case TAnnotKind::Text: {
      const QRectF box = ObjectBox(a);
      if (s.TextBox) {
        p.setPen(Qt::NoPen);
        p.setBrush(s.FillColor);
        p.drawRect(box);
      }
      p.setFont(ObjectFont(a));
      p.setPen(s.Color);
      const double pad = s.TextBox ? s.BoxPadding : 0;
      const QFontMetricsF m(ObjectFont(a));
      const QStringList lines = a.Text.split('\n');
      // drawText takes the baseline, so the first line starts one ascent below the top.
      double y = box.top() + pad + m.ascent();
      for (const QString& line : lines) {
        p.drawText(QPointF(box.left() + pad, y), line);
        y += m.lineSpacing();
      }
      break;
    }
    case TAnnotKind::Step: {
      const QRectF box = ObjectBox(a);
      p.setPen(Qt::NoPen);
      p.setBrush(s.Color);
      p.drawEllipse(box);
      QFont font = ObjectFont(a);
      font.setBold(true);
      p.setFont(font);
      // Digits are black on light markers and white on others; a lightness of exactly 160 still
      // gets white.
      p.setPen(s.Color.lightness() > 160 ? Qt::black : Qt::white);
      p.drawText(box, Qt::AlignCenter, QString::number(a.Number));
      break;
    }
    default:
      break;
  }
  p.restore();
}

void PaintLayer(QPainter& p, const TAnnotationLayer& layer, const TLayerPaint& how) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, how.Smooth);
  p.setRenderHint(QPainter::TextAntialiasing, how.Smooth);
  const std::vector<TAnnotation>& objects = layer.Objects();
  const QSize size = how.Picture ? QSize(how.Picture->Width(), how.Picture->Height()) : how.Size;
  bool spotlightDone = false;
  const std::size_t end = std::min(how.End, objects.size());
  for (std::size_t i = 0; i < end; ++i) {
    const TAnnotation& a = objects[i];
    // Spotlights are noted before Begin and Skip are checked: if the first one lies below Begin, a
    // later one inside the range must not dim the picture a second time.
    if (a.Kind == TAnnotKind::Spotlight && spotlightDone) continue;
    if (a.Kind == TAnnotKind::Spotlight) spotlightDone = true;
    if (i < how.Begin || (how.Skip != 0 && a.Id == how.Skip)) continue;
    // A spotlight is exempt because its dimming reaches far outside its own box.
    if (!how.Area.isNull() && a.Kind != TAnnotKind::Spotlight && !PaintedBounds(a).intersects(how.Area))
      continue;
    if (IsRedaction(a.Kind)) {
      TPixelRect placed;
      QImage own;
      const QImage* patch = nullptr;
      if (how.Cache && how.Picture) {
        patch = &how.Cache->Patch(*how.Picture, how.Serial, a, placed);
      } else if (how.Cache) {
        // Without the picture a patch can only be looked up, so it must have been put in the cache
        // beforehand; otherwise the redaction is left out below.
        patch = how.Cache->Find(how.Serial, a, placed);
      } else if (how.Picture) {
        // own is declared outside this branch so that the pointer to it lasts until the drawing.
        own = RedactedPatch(*how.Picture, a, &placed);
        patch = &own;
      }
      if (!patch || patch->isNull()) continue;
      // Whole pixels, no smoothing: the patch covers exactly its area.
      p.save();
      p.setRenderHint(QPainter::SmoothPixmapTransform, false);
      p.setRenderHint(QPainter::Antialiasing, false);
      p.drawImage(QRectF(placed.X, placed.Y, placed.W, placed.H), *patch);
      p.restore();
    } else if (a.Kind == TAnnotKind::Spotlight) {
      // All spotlights together dim one area: the picture outside every one
      // of them, at the first spotlight's place in the stack.
      if (size.isEmpty()) continue;
      QPainterPath dim;
      dim.addRect(QRectF(0, 0, size.width(), size.height()));
      QPainterPath holes;
      for (const TAnnotation& s : objects)
        if (s.Kind == TAnnotKind::Spotlight) holes.addRect(s.Box());
      // simplified merges overlapping holes first; under the path's odd-even fill, the overlap of
      // two spotlights would otherwise count as outside and be dimmed.
      dim = dim.subtracted(holes.simplified());
      p.save();
      p.setPen(Qt::NoPen);
      // Strength is a percentage turned into alpha, so 50 gives 127. The first spotlight's value
      // applies to the whole dimming.
      p.setBrush(QColor(0, 0, 0, std::clamp(a.Style.Strength, 0, 100) * 255 / 100));
      p.drawPath(dim);
      p.restore();
    } else {
      PaintObject(p, a);
    }
  }
  p.restore();
}

TBitmap Composite(const TBitmap& picture, const TAnnotationLayer& layer) {
  TBitmap out;
  if (layer.Empty() || picture.Empty()) {
    // The plain copy skips the way through QImage, so the picture is not converted.
    CopyBitmap(picture, out);
    return out;
  }
  QImage canvas = PictureToQImage(picture);
  {
    // The block ends the painter before the canvas is read.
    QPainter p(&canvas);
    PaintLayer(p, layer, {.Picture = &picture});
  }
  return PictureFromQImage(canvas);
}

}  // namespace snapvane
