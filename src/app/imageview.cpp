// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/imageview.h"

#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "annotate/render.h"
#include "app/annotationeditor.h"
#include "capture/devicepixels.h"

namespace snapvane {
namespace {

// Zoom steps of the zoom mode, the same as the zoom box offers.
constexpr double kZoomSteps[] = {10,  20,  25,  30,  40,  50,  60,  70,  75,  80,  90,  100, 125,
                                 150, 175, 200, 250, 300, 400, 500, 600, 700, 800, 900, 1000};
// Measured in the view's own units, so the squares keep their size when the picture is zoomed.
constexpr int kChessSquare = 8;
constexpr int kCloseDistance = 4;  // view pixels from the first vertex that close a polygon

QColor ToQColor(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace

TImageView::TImageView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  // Without tracking, moves would arrive only while a button is held, and the position signal
  // needs them at other times too.
  viewport()->setMouseTracking(true);
  // Qt no longer clears the viewport before painting, so paintEvent has to cover the whole area;
  // PaintBackground does that.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  TrackExactPointer();
  // Painting and Update use m_annotator without a null check, so it is created here before either
  // can run.
  m_annotator = new TAnnotationEditor(*this);
  SetMouseInteraction(TMouseInteraction::miSelect);
  m_marchTimer.setInterval(100);
  connect(&m_marchTimer, &QTimer::timeout, this, [this] {
    // Eight steps equal one dash period (4 on, 4 off), so the jump from 7 to 0 cannot be seen.
    m_march = (m_march + 1) % 8;
    // The timer stops itself at the first tick without a visible selection, so code that hides or
    // clears one need not stop it.
    if (!HasSelection() || !m_selectionVisible) {
      m_marchTimer.stop();
      return;
    }
    // Only the outline's neighbourhood needs repainting.
    QRectF r(ImageToView(QPointF(m_selection.X1(), m_selection.Y1())),
             ImageToView(QPointF(m_selection.X2(), m_selection.Y2())));
    viewport()->update(r.normalized().toAlignedRect().adjusted(-2, -2, 2, 2));
  });
}

TImageView::~TImageView() = default;

// Repaints but does not emit ImageChanged itself; HostImageChanged is the path that does.
void TImageView::AssignImage(const TBitmap& source) {
  AssignBitmap(source, m_image);
  Update();
}

// Has to follow a change of the pixels. The new serial makes DisplayPicture convert again; without
// it an edit in place would keep showing the old picture.
void TImageView::Update() {
  ++m_pictureSerial;
  m_annotator->PictureChanged();
  UpdateScrollBars();
  viewport()->update();
}

// Converts the buffer once and reuses the result. The serial catches edits in place that were
// followed by Update, while address and size also catch a buffer that was replaced or resized
// without one.
const QImage& TImageView::DisplayPicture() const {
  if (m_displaySerial != m_pictureSerial || m_displayBits != m_image.Bits() ||
      m_display.width() != m_image.Width() || m_display.height() != m_image.Height()) {
    m_display = PictureToQImage(m_image);
    m_displaySerial = m_pictureSerial;
    m_displayBits = m_image.Bits();
  }
  return m_display;
}

TBitmap TImageView::OutputImage() const {
  // While a TOutputScope is active, m_image already contains the annotations; compositing again
  // would draw them twice.
  if (m_showingOutput) {
    TBitmap copy;
    CopyBitmap(m_image, copy);
    return copy;
  }
  return Composite(m_image, m_annotator->Layer());
}

// Puts the composite in the place of m_image for the life of the scope, so that code reading the
// view's bitmap gets picture and annotations together. Nothing is swapped inside another active
// scope, with an empty layer or with an empty picture.
TImageView::TOutputScope::TOutputScope(TImageView& view) : m_view(view) {
  if (view.m_showingOutput || view.m_annotator->Layer().Empty() || view.m_image.Empty()) return;
  // Must come before OutputImage, or what it adds to the layer would be missing from the
  // composite.
  view.m_annotator->CommitText();
  TBitmap output = view.OutputImage();
  m_picture = std::move(view.m_image);
  view.m_image = std::move(output);
  // m_swapped marks the scope that made the swap. A nested one leaves it false, and its destructor
  // then restores nothing.
  view.m_showingOutput = m_swapped = true;
  ++view.m_pictureSerial;
}

TImageView::TOutputScope::~TOutputScope() {
  if (!m_swapped) return;
  // The composite is dropped here together with any change made to it during the scope. The serial
  // moves on so that its converted copy is not shown again.
  m_view.m_image = std::move(m_picture);
  m_view.m_showingOutput = false;
  ++m_view.m_pictureSerial;
  m_view.viewport()->update();
}

void TImageView::HostImageChanged() {
  m_annotator->PictureChanged();
  // A mask of width 0 has not been created yet. One that is smaller than the new picture in either
  // direction is made again at the picture's size.
  if (m_mask.Width() != 0 && (m_mask.Width() < m_image.Width() || m_mask.Height() < m_image.Height()))
    SelectionChanged();
  Update();
  emit ImageChanged();
}

// The zoom counts device pixels: at 100 % one image pixel covers one device
// pixel, whatever Qt's scaling. The view's own coordinates are Qt units,
// Ratio() device pixels each; the scroll bars count device pixels.
double TImageView::Ratio() const {
  const double r = viewport()->devicePixelRatioF();
  // The result is used as a divisor, so a ratio of zero or less is replaced by 1.
  return r > 0 ? r : 1.0;
}

// Qt units per image pixel: 200 % on a screen with ratio 2 gives 200 / 100 / 2 = 1.
double TImageView::ViewScale() const { return m_zoom / 100.0 / Ratio(); }

QSizeF TImageView::ZoomedSize() const {
  const double z = ViewScale();
  return QSizeF(m_image.Width() * z, m_image.Height() * z);
}

// Gives the view position of the image's top left corner; the conversions between view and image,
// in painting and for the mouse, are based on it. An axis on which the image is smaller than the
// view is centred or starts at 0; otherwise it starts at minus the scroll position.
QPointF TImageView::Origin() const {
  // In device pixels, so that the image starts on a whole device pixel.
  const double r = Ratio();
  const double zw = m_image.Width() * m_zoom / 100.0, zh = m_image.Height() * m_zoom / 100.0;
  const double vw = viewport()->width() * r, vh = viewport()->height() * r;
  double x = zw < vw ? (m_centered ? (vw - zw) / 2.0 : 0.0) : -horizontalScrollBar()->value();
  double y = zh < vh ? (m_centered ? (vh - zh) / 2.0 : 0.0) : -verticalScrollBar()->value();
  // A 301 pixel image in an 800 pixel view would start at 249.5; rounding down gives 249 and keeps
  // the pixels sharp.
  return QPointF(std::floor(x) / r, std::floor(y) / r);
}

QRectF TImageView::ImageRectInView() const { return QRectF(Origin(), ZoomedSize()); }

// Rounds down rather than towards zero, so a point just left of the image gives -1 and not 0. The
// result is not limited to the image; callers check or clamp it.
QPoint TImageView::ViewToImage(QPointF v) const {
  const QPointF o = Origin();
  const double z = ViewScale();
  // A hair of tolerance: a device pixel's position divided by the ratio and
  // the zoom is the pixel's edge, not just below it.
  return QPoint(static_cast<int>(std::floor((v.x() - o.x()) / z + 1e-9)),
                static_cast<int>(std::floor((v.y() - o.y()) / z + 1e-9)));
}

QPointF TImageView::ImageToView(QPointF p) const {
  const QPointF o = Origin();
  const double z = ViewScale();
  return QPointF(o.x() + p.x() * z, o.y() + p.y() * z);
}

void TImageView::UpdateScrollBars() {
  const double r = Ratio();
  // Rounded up so that a partly covered last pixel can be scrolled to: 333 pixels at 50 % need
  // 167. The small subtraction keeps a rounding error from adding a pixel to a whole number.
  const int w = static_cast<int>(std::ceil(m_image.Width() * m_zoom / 100.0 - 1e-9)),
            h = static_cast<int>(std::ceil(m_image.Height() * m_zoom / 100.0 - 1e-9));
  const int vw = static_cast<int>(std::lround(viewport()->width() * r)),
            vh = static_cast<int>(std::lround(viewport()->height() * r));
  const int step = static_cast<int>(std::lround(20 * r));
  // The range is what does not fit: an image of 167 device pixels in a view of 100 scrolls from 0
  // to 67.
  horizontalScrollBar()->setRange(0, std::max(0, w - vw));
  horizontalScrollBar()->setPageStep(vw);
  horizontalScrollBar()->setSingleStep(step);
  verticalScrollBar()->setRange(0, std::max(0, h - vh));
  verticalScrollBar()->setPageStep(vh);
  verticalScrollBar()->setSingleStep(step);
}

void TImageView::SetZoom(double percent) {
  // Written as a negation so that NaN is refused along with zero and negative values; a zoom of 0
  // would lead to divisions by zero.
  if (!(percent > 0)) return;
  ZoomAround(percent, QPoint(viewport()->width() / 2, viewport()->height() / 2));
}

void TImageView::ZoomAround(double percent, QPoint at) {
  if (!(percent > 0)) return;
  // The image point under at stays there (positions in device pixels).
  const double r = Ratio();
  const double old = m_zoom / 100.0;
  const QPointF o = Origin();
  // With ratio 1, 100 %, scroll position 50 and at.x 100, the image point is 150. At 200 % the new
  // scroll position is 300 - 100 = 200, which puts point 150 under 100 again.
  const QPointF ip((at.x() - o.x()) * r / old, (at.y() - o.y()) * r / old);
  m_zoom = percent;
  // The ranges must be set first, because setValue limits a position to the range in force and the
  // old one may be too short for the larger picture.
  UpdateScrollBars();
  horizontalScrollBar()->setValue(static_cast<int>(std::lround(ip.x() * m_zoom / 100.0 - at.x() * r)));
  verticalScrollBar()->setValue(static_cast<int>(std::lround(ip.y() * m_zoom / 100.0 - at.y() * r)));
  viewport()->update();
  // Emitted here because scrollContentsBy signals only when a scroll bar really moves, which a
  // small picture does not cause.
  emit ViewChanged();
}

void TImageView::Fit() {
  if (m_image.Empty()) return;
  // Fitting removes the need for scroll bars, so measure without them.
  const QSize v = maximumViewportSize();
  const double r = Ratio();
  // The tighter direction decides: 1600 x 900 in 800 x 600 gives the smaller of 50 and 66.7, so 50
  // %. There is no upper limit, so a small picture is enlarged to fill the view.
  const double z =
      std::min(v.width() * r * 100.0 / m_image.Width(), v.height() * r * 100.0 / m_image.Height());
  m_zoom = z;
  UpdateScrollBars();
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  viewport()->update();
  emit ViewChanged();
}

void TImageView::ZoomIn(QPoint at) {
  // Used when no larger step exists: 1000 % goes to 1250 %. Below that the next step wins, for
  // example 33.3 % goes to 40 %. The tolerance in the loop keeps the present step from being
  // chosen again.
  double next = m_zoom * 1.25;
  for (double s : kZoomSteps)
    if (s > m_zoom + 1e-9) {
      next = s;
      break;
    }
  ZoomAround(next, at);
}

void TImageView::ZoomOut(QPoint at) {
  // Used below the smallest step: 10 % goes to 8 %. Otherwise the loop searches from the top for
  // the nearest smaller step.
  double next = m_zoom / 1.25;
  for (int i = static_cast<int>(std::size(kZoomSteps)) - 1; i >= 0; --i)
    if (kZoomSteps[i] < m_zoom - 1e-9) {
      next = kZoomSteps[i];
      break;
    }
  // Above the table the zoom shrinks by the same factor but stops at the largest step: 2000 % goes
  // to 1600 %, and 1100 % to 1000 % rather than 880 %.
  if (m_zoom > kZoomSteps[std::size(kZoomSteps) - 1] + 1e-9)
    next = std::max(kZoomSteps[std::size(kZoomSteps) - 1], m_zoom / 1.25);
  // Repeated steps end at 1 %, so the zoom does not approach zero.
  ZoomAround(std::max(next, 1.0), at);
}

void TImageView::SetCentered(bool centered) {
  m_centered = centered;
  viewport()->update();
}

void TImageView::SetBackground(TColor color) {
  // Keeps the three colour bytes and drops whatever the top byte holds.
  m_background = color & 0xFFFFFF;
  viewport()->update();
}

void TImageView::SetBackgroundStyle(TBackgroundStyle style) {
  m_backgroundStyle = style;
  viewport()->update();
}

void TImageView::SetScrollBars(bool both) {
  const Qt::ScrollBarPolicy p = both ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  setHorizontalScrollBarPolicy(p);
  setVerticalScrollBarPolicy(p);
}

void TImageView::SetZoomFilter(bool on) {
  m_zoomFilter = on;
  viewport()->update();
}

QCursor TImageView::ZoomInCursor() {
  static const QCursor cursor = [] {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The wide white strokes go first and the narrow black ones over them, so the glass has a
    // light rim and shows on dark and light pictures.
    for (int pass = 0; pass < 2; ++pass) {
      p.setPen(QPen(pass == 0 ? Qt::white : Qt::black, pass == 0 ? 4.0 : 2.0));
      p.drawEllipse(QPointF(12, 12), 8, 8);
      p.drawLine(QPointF(18, 18), QPointF(28, 28));
      p.drawLine(QPointF(8, 12), QPointF(16, 12));
      p.drawLine(QPointF(12, 8), QPointF(12, 16));
    }
    // The hot spot is the centre of the lens, so the zoom happens around the point seen in it.
    return QCursor(pm, 12, 12);
  }();
  return cursor;
}

void TImageView::SetMouseInteraction(TMouseInteraction mode) {
  // Leaving the polygon mode closes a polygon still being clicked; otherwise it would stay open in
  // a mode where clicks no longer add to it.
  if (m_polygonOpen && mode != TMouseInteraction::miSelectPolygon) FinishPolygon();
  m_interaction = mode;
  switch (mode) {
    case TMouseInteraction::miSelect:
    case TMouseInteraction::miSelectCircle:
    case TMouseInteraction::miSelectPolygon:
      viewport()->setCursor(Qt::CrossCursor);
      break;
    case TMouseInteraction::miZoom:
      viewport()->setCursor(ZoomInCursor());
      break;
    case TMouseInteraction::miAnnotate:
      m_annotator->UpdateCursor(viewport()->mapFromGlobal(QCursor::pos()));
      break;
    default:
      viewport()->setCursor(Qt::OpenHandCursor);
      break;
  }
}

// Hides or shows the outline and leaves the shape itself alone. InSelection answers false while it
// is hidden.
void TImageView::SetSelectionVisible(bool visible) {
  m_selectionVisible = visible;
  if (visible && HasSelection()) m_marchTimer.start();
  viewport()->update();
}

// Brings the mask in line with m_selection and must follow a finished change of the shape, because
// InSelection reads the mask and not the outline. DragShape does not call it, so the mask lags
// behind until the button is released.
void TImageView::SelectionChanged() {
  if (m_mask.Width() != m_image.Width() || m_mask.Height() != m_image.Height())
    m_mask.Create(m_image.Width(), m_image.Height(), 1);
  m_mask.Rebuild(m_selection);
  if (HasSelection() && m_selectionVisible) m_marchTimer.start();
  viewport()->update();
}

void TImageView::RemoveSelection() {
  m_selection.Clear();
  // Both flags are cleared as well, so that a later click or release does not go on with the shape
  // just removed.
  m_polygonOpen = false;
  m_drawing = false;
  SelectionChanged();
}

QRect TImageView::SelectionRect() const {
  // Without a selection the whole picture is the answer, so an empty picture gives an empty
  // rectangle.
  if (!HasSelection()) return QRect(0, 0, m_image.Width(), m_image.Height());
  // X2 and Y2 are the edges past the last pixel, while QRect counts both corners as inside. From
  // 10 to 20 the result covers the pixels 10 to 19, a width of 10.
  return QRect(QPoint(m_selection.X1(), m_selection.Y1()), QPoint(m_selection.X2(), m_selection.Y2()))
      .adjusted(0, 0, -1, -1);
}

bool TImageView::InSelection(QPoint ip) const {
  return HasSelection() && m_selectionVisible && m_mask.IsSet(ip.x(), ip.y());
}

// --- painting ---------------------------------------------------------

void TImageView::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  const QRect area = event->rect();
  // At 100 % the annotation editor may hold the picture with the objects
  // below the ones being edited already painted in: then only those are
  // painted over it.
  const QImage* composed = m_showingOutput || m_image.Empty() ? nullptr : m_annotator->Composed();
  const QImage& source = composed ? *composed : DisplayPicture();
  // An update of a few strips (an annotation's outline being dragged) draws
  // the picture behind those strips only, not behind their bounding box.
  const QRegion region = event->region();
  // Beyond 64 rectangles the bounding box is painted once instead of drawing the picture many
  // times.
  if (region.rectCount() > 1 && region.rectCount() <= 64) {
    for (const QRect& r : region) {
      PaintBackground(p, r);
      PaintImage(p, r, source);
    }
  } else {
    PaintBackground(p, area);
    PaintImage(p, area, source);
  }
  if (!m_showingOutput) {
    const QPointF o = Origin();
    const double z = ViewScale();
    // The repainted area in image pixels, one pixel wider on each side so that rounding does not
    // cut off an object at the border.
    const QRectF imageArea((area.left() - o.x()) / z - 1, (area.top() - o.y()) / z - 1,
                           (area.width()) / z + 2, area.height() / z + 2);
    m_annotator->Paint(p, imageArea, composed != nullptr);
  }
  // The outline comes last so that picture and annotations do not cover it.
  PaintSelection(p);
}

void TImageView::PaintBackground(QPainter& p, const QRect& area) {
  const QColor bg = ToQColor(m_background);
  if (m_backgroundStyle == TBackgroundStyle::bsSolid) {
    p.fillRect(area, bg);
    return;
  }
  // Chessboard of the background colour and the colour halfway to grey.
  const QColor other((bg.red() + 128) / 2, (bg.green() + 128) / 2, (bg.blue() + 128) / 2);
  p.fillRect(area, bg);
  // Squares are counted from the viewport's corner, not from the area's, so that separately
  // repainted parts fit together. An area from 20 to 35 touches the columns 2 to 4.
  const int x0 = area.left() / kChessSquare, x1 = area.right() / kChessSquare;
  const int y0 = area.top() / kChessSquare, y1 = area.bottom() / kChessSquare;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if ((x + y) & 1) p.fillRect(x * kChessSquare, y * kChessSquare, kChessSquare, kChessSquare, other);
}

void TImageView::PaintImage(QPainter& p, const QRect& area, const QImage& source) {
  if (m_image.Empty() || source.isNull()) return;
  const QPointF o = Origin();
  const double z = ViewScale();
  const int w = source.width(), h = source.height();
  // The part of the image behind the area to repaint, in image pixels.
  int ix0 = static_cast<int>(std::floor((area.left() - o.x()) / z));
  int iy0 = static_cast<int>(std::floor((area.top() - o.y()) / z));
  // QRect's right edge is its last pixel, hence the + 1. Rounding outwards takes in pixels that
  // are partly covered: at scale 4 and origin 0, view pixels 10 to 21 need the image columns 2 to
  // 5.
  int ix1 = static_cast<int>(std::ceil((area.right() + 1 - o.x()) / z));
  int iy1 = static_cast<int>(std::ceil((area.bottom() + 1 - o.y()) / z));
  ix0 = std::clamp(ix0, 0, w);
  iy0 = std::clamp(iy0, 0, h);
  ix1 = std::clamp(ix1, 0, w);
  iy1 = std::clamp(iy1, 0, h);
  // The area lies wholly beside the image, so the background is all that shows there.
  if (ix0 >= ix1 || iy0 >= iy1) return;
  // Computed from whole image pixels rather than from the area, so that strips painted separately
  // scale exactly as a full repaint would.
  const QRectF target(o.x() + ix0 * z, o.y() + iy0 * z, (ix1 - ix0) * z, (iy1 - iy0) * z);
  // At 100 % each image pixel is one device pixel: nothing to smooth.
  p.setRenderHint(QPainter::SmoothPixmapTransform, m_zoomFilter && std::abs(m_zoom - 100.0) > 1e-9);
  p.drawImage(target, source, QRectF(ix0, iy0, ix1 - ix0, iy1 - iy0));
}

void TImageView::PaintSelection(QPainter& p) {
  if (!HasSelection() || !m_selectionVisible) return;
  QPainterPath path;
  const std::vector<std::vector<TPoint>> polys = m_selection.Polygons();
  for (std::size_t i = 0; i < polys.size(); ++i) {
    if (polys[i].empty()) continue;
    QPolygonF q;
    for (const TPoint& pt : polys[i]) q << ImageToView(QPointF(pt.x, pt.y));
    // The polygon being clicked stays open until it is closed.
    if (!(m_polygonOpen && i + 1 == polys.size())) q << q.front();
    path.addPolygon(q);
  }
  // Two dashed pens half a period apart march along the outline.
  QPen pen1(ToQColor(SelColor1), 0);
  pen1.setDashPattern({4, 4});
  pen1.setDashOffset(-m_march);
  QPen pen2(ToQColor(SelColor2), 0);
  pen2.setDashPattern({4, 4});
  pen2.setDashOffset(4 - m_march);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);
  p.setPen(pen1);
  p.drawPath(path);
  p.setPen(pen2);
  p.drawPath(path);
}

void TImageView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TImageView::scrollContentsBy(int, int) {
  // Repaints the whole viewport at the new scroll position, since Origin reads the scroll bars
  // during painting.
  viewport()->update();
  emit ViewChanged();
}

bool TImageView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QPoint ip = ViewToImage(help->pos());
    // The position may lie beside the image, as ViewToImage does not limit it, so it is checked
    // before the pixel is read.
    if (m_showHint && !m_image.Empty() && ip.x() >= 0 && ip.y() >= 0 && ip.x() < m_image.Width() &&
        ip.y() < m_image.Height()) {
      const TColor c = m_image.Pixel(ip.x(), ip.y());
      QToolTip::showText(help->globalPos(),
                         QStringLiteral("%1, %2  RGB %3 %4 %5")
                             .arg(ip.x())
                             .arg(ip.y())
                             .arg(GetRValue(c))
                             .arg(GetGValue(c))
                             .arg(GetBValue(c)),
                         viewport());
    } else {
      QToolTip::hideText();
    }
    // Reports the event as handled, so the base class does not process the tooltip again.
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

// --- mouse --------------------------------------------------------------

void TImageView::BeginShape(QMouseEvent* event) {
  // m_base holds what the new shape is added to: the present selection with Shift, otherwise
  // nothing. The break separates the new outline from the one before it.
  if ((event->modifiers() & Qt::ShiftModifier) && HasSelection()) {
    m_base = m_selection;
    m_base.AddBreak();
  } else {
    m_base = TSelection();
  }
  m_pressView = ExactPosition(viewport(), event);
}

void TImageView::DragShape(QPointF pos, Qt::KeyboardModifiers modifiers) {
  // Each move starts again from m_base, so the shape of the previous move is replaced instead of
  // added.
  m_selection = m_base;
  const int w = m_image.Width(), h = m_image.Height();
  if (m_interaction == TMouseInteraction::miSelect) {
    const QPoint s = ViewToImage(m_pressView), e = ViewToImage(pos);
    // A press and release within one pixel column or row encloses nothing, so no rectangle is
    // added.
    if (s.x() != e.x() && s.y() != e.y()) m_selection.AddRectangle(s.x(), s.y(), e.x(), e.y(), w, h);
  } else if (m_interaction == TMouseInteraction::miSelectCircle) {
    // The ellipse is laid out in the view's device pixels.
    const double r = Ratio();
    const QPoint c(static_cast<int>(std::lround(m_pressView.x() * r)),
                   static_cast<int>(std::lround(m_pressView.y() * r)));
    // The press point is the centre and the pointer's distance gives the radii: 30 units at ratio
    // 2 are 60 device pixels. The callback brings each outline point back to image pixels. With
    // Control the larger radius counts for both, which makes a circle.
    int rx = static_cast<int>(std::lround(std::abs(pos.x() - m_pressView.x()) * r)),
        ry = static_cast<int>(std::lround(std::abs(pos.y() - m_pressView.y()) * r));
    if (modifiers & Qt::ControlModifier) rx = ry = std::max(rx, ry);
    if (rx > 0 && ry > 0)
      m_selection.AddEllipse(c.x(), c.y(), rx, ry, w, h, [this, r](TPoint p) {
        const QPoint q = ViewToImage(QPointF(p.x / r, p.y / r));
        return TPoint{q.x(), q.y()};
      });
  }
  viewport()->update();
}

void TImageView::FinishPolygon() {
  if (!m_polygonOpen) return;
  // Cleared before the signals below, so that handlers find the polygon closed.
  m_polygonOpen = false;
  // A polygon needs three vertices; fewer select nothing.
  std::vector<std::vector<TPoint>> polys = m_selection.Polygons();
  // A discarded polygon gives way to m_base, so an earlier selection extended with Shift survives.
  if (!polys.empty() && polys.back().size() < 3) m_selection = m_base;
  if (m_selection.HasSelection()) m_selection.SetMade(true);
  SelectionChanged();
  emit SelectionFinished();
}

void TImageView::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const QPoint ip = ViewToImage(ExactPosition(viewport(), event));
  // These signals go out before the press is handled, so listeners also hear of one that the
  // annotation editor then takes.
  if (InSelection(ip) || m_polygonOpen) emit MouseInSelection();
  emit MouseDownOnImage(event->button(), event->modifiers(), ip, event->globalPosition().toPoint());
  if (m_interaction == TMouseInteraction::miAnnotate && !m_image.Empty() && m_annotator->MousePress(event))
    return;
  const bool left = event->button() == Qt::LeftButton;
  // The middle button scrolls in the other modes as well. In the zoom mode the left button starts
  // the same way, and the release decides whether it was a click or a drag.
  if (event->button() == Qt::MiddleButton ||
      (left && (m_interaction == TMouseInteraction::miScroll || m_interaction == TMouseInteraction::miNone ||
                m_interaction == TMouseInteraction::miZoom))) {
    m_dragScroll = true;
    m_dragLast = pos;
    m_pressView = pos;
    if (m_interaction != TMouseInteraction::miZoom) viewport()->setCursor(Qt::ClosedHandCursor);
    return;
  }
  if (m_interaction == TMouseInteraction::miZoom && event->button() == Qt::RightButton) {
    ZoomOut(pos);
    return;
  }
  if (!left || m_image.Empty()) return;
  switch (m_interaction) {
    case TMouseInteraction::miSelect:
    case TMouseInteraction::miSelectCircle:
      BeginShape(event);
      m_drawing = true;
      break;
    case TMouseInteraction::miSelectPolygon: {
      // Vertices lie on pixel edges, so the full width and height are allowed: in a 100 pixel
      // image, 100 is the right border.
      const QPoint c(std::clamp(ip.x(), 0, m_image.Width()), std::clamp(ip.y(), 0, m_image.Height()));
      if (!m_polygonOpen) {
        BeginShape(event);
        m_selection = m_base;
        m_selection.AddPoint({c.x(), c.y()});
        m_polygonOpen = true;
      } else {
        const std::vector<TPoint> last = m_selection.Polygons().back();
        const QPointF first = ImageToView(QPointF(last.front().x, last.front().y));
        // The distance is measured in the view, so closing is equally easy at any zoom. A click 5
        // units from the first vertex adds a vertex, and one 4 units away closes the shape once it
        // has three.
        if (last.size() >= 3 && QLineF(first, QPointF(pos)).length() <= kCloseDistance)
          FinishPolygon();
        else
          m_selection.AddPoint({c.x(), c.y()});
      }
      viewport()->update();
      break;
    }
    default:
      break;
  }
}

void TImageView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const QPointF exact = ExactPosition(viewport(), event);
  if (m_interaction == TMouseInteraction::miAnnotate && !m_dragScroll) m_annotator->MouseMove(event);
  if (m_drawing) DragShape(exact, event->modifiers());
  if (m_dragScroll) {
    // Measured from the previous move and subtracted from the scroll position, so that the picture
    // follows the pointer. The ratio turns view units into the scroll bars' device pixels.
    const QPoint d = pos - m_dragLast;
    m_dragLast = pos;
    const double r = Ratio();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() -
                                    static_cast<int>(std::lround(d.x() * r)));
    verticalScrollBar()->setValue(verticalScrollBar()->value() - static_cast<int>(std::lround(d.y() * r)));
  }
  const QPoint ip = ViewToImage(exact);
  if (m_drawing || m_polygonOpen || InSelection(ip)) emit MouseInSelection();
  // The position may lie outside the image; the receiver has to allow for that.
  emit MouseMoveOnImage(ip.x(), ip.y());
}

void TImageView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (m_interaction == TMouseInteraction::miAnnotate && !m_dragScroll && m_annotator->MouseRelease(event)) {
    emit MouseUpOnImage(event->button());
    return;
  }
  if (m_drawing && event->button() == Qt::LeftButton) {
    // Takes the release point into the shape even if no move came right before it. The mask is
    // rebuilt and SelectionFinished sent once the shape is final.
    DragShape(ExactPosition(viewport(), event), event->modifiers());
    m_drawing = false;
    if (m_selection.HasSelection()) m_selection.SetMade(true);
    SelectionChanged();
    emit SelectionFinished();
  }
  if (m_dragScroll) {
    m_dragScroll = false;
    // A click without a drag zooms in at the click.
    if (m_interaction == TMouseInteraction::miZoom && event->button() == Qt::LeftButton &&
        (pos - m_pressView).manhattanLength() < 3)
      ZoomIn(pos);
    // Choosing the same mode again puts back the cursor that the press may have changed to the
    // closed hand.
    SetMouseInteraction(m_interaction);
  }
  emit MouseUpOnImage(event->button());
}

void TImageView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (m_interaction == TMouseInteraction::miAnnotate && m_annotator->DoubleClick(event)) return;
  if (m_interaction == TMouseInteraction::miZoom) {
    // Two quick clicks in the zoom mode are two zoom steps.
    if (event->button() == Qt::LeftButton) ZoomIn(event->position().toPoint());
    if (event->button() == Qt::RightButton) ZoomOut(event->position().toPoint());
    return;
  }
  if (m_interaction == TMouseInteraction::miSelectPolygon && m_polygonOpen) {
    // The double click's point is the last vertex (once, whether or not a
    // press came with it).
    const QPoint ip = ViewToImage(ExactPosition(viewport(), event));
    const TPoint v{std::clamp(ip.x(), 0, m_image.Width()), std::clamp(ip.y(), 0, m_image.Height())};
    if (m_selection.Points().empty() || !(m_selection.Points().back() == v)) m_selection.AddPoint(v);
    FinishPolygon();
    return;
  }
  if (event->button() == Qt::LeftButton) emit ImageDoubleClicked();
}

void TImageView::keyPressEvent(QKeyEvent* event) {
  // The editor gets the key first in its mode; what it does not use goes on to the polygon keys
  // and then to the scroll area.
  if (m_interaction == TMouseInteraction::miAnnotate && m_annotator->KeyPress(event)) return;
  if (m_polygonOpen && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    FinishPolygon();
    return;
  }
  if (m_polygonOpen && event->key() == Qt::Key_Escape) {
    // Returns to the selection from before the polygon. SelectionFinished is not emitted, because
    // nothing was completed.
    m_selection = m_base;
    m_polygonOpen = false;
    SelectionChanged();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

}  // namespace snapvane
