// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/annotationeditor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QThreadPool>
#include <QTransform>
#include <algorithm>
#include <cmath>

#include "app/imageview.h"
#include "capture/devicepixels.h"

namespace snapvane {
namespace {

// Turns mouse, keyboard and text input into edits of the annotation layer and paints the layer
// with its selection marks. Geometry is held in image pixels; the sizes here are view pixels and
// are converted through the view's scale. A drag saves the layer in MousePress, changes it live in
// MouseMove and becomes one history step in MouseRelease, while most other changes go through
// Edit. Text is typed into a child widget that BeginText opens and CommitText closes. To keep
// repaints cheap, redaction patches and an image of the objects below the edited ones are kept.
constexpr double kHandleSize = 8;       // view pixels
constexpr double kRotateDistance = 24;  // view pixels above the top edge
constexpr double kHitSlop = 4;          // view pixels around a line that still hit it

// Kinds whose size is set by P1 and P2 and which get eight resize handles. Text takes its size
// from its font and a step marker from its font size, so both are left out.
bool IsBoxKind(TAnnotKind k) {
  return k == TAnnotKind::Rectangle || k == TAnnotKind::Ellipse || k == TAnnotKind::Spotlight ||
         IsRedaction(k);
}
bool IsLineKind(TAnnotKind k) { return k == TAnnotKind::Arrow || k == TAnnotKind::Line; }

bool Contains(const std::vector<int>& ids, int id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Maps the unrotated frame to the page and stays the identity for an unturned object, which
// ApplyHandle checks.
QTransform RotationOf(const TAnnotation& a) {
  QTransform t;
  if (a.Rotation == 0 || !CanRotate(a.Kind)) return t;
  const QPointF c = ObjectBox(a).center();
  t.translate(c.x(), c.y()).rotate(a.Rotation).translate(-c.x(), -c.y());
  return t;
}

}  // namespace

TAnnotKind ToolKind(TAnnotTool tool) {
  switch (tool) {
    case TAnnotTool::Arrow:
      return TAnnotKind::Arrow;
    case TAnnotTool::Line:
      return TAnnotKind::Line;
    case TAnnotTool::Rectangle:
      return TAnnotKind::Rectangle;
    case TAnnotTool::Ellipse:
      return TAnnotKind::Ellipse;
    case TAnnotTool::Pen:
      return TAnnotKind::Pen;
    case TAnnotTool::Highlighter:
      return TAnnotKind::Highlighter;
    case TAnnotTool::Text:
      return TAnnotKind::Text;
    case TAnnotTool::Step:
      return TAnnotKind::Step;
    case TAnnotTool::Spotlight:
      return TAnnotKind::Spotlight;
    case TAnnotTool::RedactBox:
      return TAnnotKind::RedactBox;
    case TAnnotTool::Pixelate:
      return TAnnotKind::Pixelate;
    case TAnnotTool::Blur:
      return TAnnotKind::Blur;
    case TAnnotTool::Select:
      // Select draws nothing. MousePress deals with it before it asks for a new object, so the
      // value returned below is just a fallback.
      break;
  }
  return TAnnotKind::Rectangle;
}

TAnnotToolSettings& AnnotToolSettings() {
  // One object for the whole program, made on the first call, so all editors share the chosen tool
  // and styles.
  static TAnnotToolSettings settings;
  return settings;
}

// The view becomes the Qt parent and deletes the editor along with itself.
TAnnotationEditor::TAnnotationEditor(TImageView& view) : QObject(&view), m_view(view) {}

TAnnotationEditor::~TAnnotationEditor() = default;

QPointF TAnnotationEditor::ToImage(QPointF v) const {
  const QPointF o = m_view.ImageRectInView().topLeft();
  // With the picture's corner at (20,10) in the view and scale 2, view point (60,50) is image
  // point (20,20).
  return (v - o) / m_view.ViewScale();
}

QPointF TAnnotationEditor::ToView(QPointF p) const { return m_view.ImageToView(p); }

// Divided by the scale so the slop stays 4 pixels on screen: at scale 2 it is 2 image pixels.
double TAnnotationEditor::Tolerance() const { return kHitSlop / m_view.ViewScale(); }

void TAnnotationEditor::Repaint() { m_view.viewport()->update(); }

QRectF TAnnotationEditor::ExtentOf(const std::vector<int>& ids) const {
  QRectF r;
  for (int id : ids)
    if (const TAnnotation* a = m_layer.Find(id))
      r = r.isNull() ? PaintedBounds(*a) : r.united(PaintedBounds(*a));
  return r;
}

// Covers what a change to these objects can touch on screen, with their marks, as tightly as is
// practical. Called before and after an edit, the two regions together make up the repaint.
QRegion TAnnotationEditor::RegionOf(const std::vector<int>& ids) const {
  QRegion region;
  const double margin = kHandleSize / 2 + 3;
  for (int id : ids) {
    const TAnnotation* a = m_layer.Find(id);
    if (!a) continue;
    const QRectF b = PaintedBounds(*a);
    QRegion r(QRectF(ToView(b.topLeft()), ToView(b.bottomRight()))
                  .adjusted(-margin, -margin, margin, margin)
                  .toAlignedRect());
    // A turned outline is left out, because the hole cut below is an upright rectangle and would
    // take away parts of the slanted edges.
    const bool hollow = (a->Kind == TAnnotKind::Rectangle || a->Kind == TAnnotKind::Ellipse) &&
                        a->Style.Fill == TFillMode::Outline && a->Rotation == 0;
    if (hollow) {
      // The inside the outline leaves alone: for an ellipse the rectangle
      // inscribed in its inner edge.
      const QRectF box = a->Box();
      const double inset = a->Style.Width / 2 + 2;
      // The largest rectangle inside an ellipse of the box's shape is 0.707 of its size, so each
      // side gives up 0.293 of the half size: about 14.6 pixels for a width of 100.
      const double k = a->Kind == TAnnotKind::Ellipse ? (1 - M_SQRT1_2) : 0;
      const QRectF inner = box.adjusted(inset + box.width() / 2 * k, inset + box.height() / 2 * k,
                                        -inset - box.width() / 2 * k, -inset - box.height() / 2 * k);
      // Keep the selection marks' room inside the corners and edges.
      const QRectF v = QRectF(ToView(inner.topLeft()), ToView(inner.bottomRight()))
                           .adjusted(margin, margin, -margin, -margin);
      // A small object may have no inside left after the insets, and then its full rectangle is
      // repainted.
      if (v.width() > 0 && v.height() > 0) r -= QRegion(v.toAlignedRect());
    }
    // This handle sits outside the painted bounds, so it needs its own square, 15 pixels wide with
    // the margin of 7.
    if (CanRotate(a->Kind)) {
      // The rotation handle above the top edge.
      const QPointF h = ToView(RotationOf(*a).map(
          QPointF(ObjectBox(*a).center().x(), ObjectBox(*a).top() - kRotateDistance / m_view.ViewScale())));
      r += QRect(QPoint(static_cast<int>(h.x() - margin), static_cast<int>(h.y() - margin)),
                 QSize(static_cast<int>(2 * margin + 1), static_cast<int>(2 * margin + 1)));
    }
    region += r;
  }
  return region;
}

void TAnnotationEditor::RepaintRegion(const QRegion& region) {
  if (!region.isEmpty()) m_view.viewport()->update(region.intersected(m_view.viewport()->rect()));
}

// Coarser than RegionOf: one rectangle with 34 view pixels (24 + 8 + 2) added on each side, enough
// for the rotation handle whichever way a turned object points it.
void TAnnotationEditor::RepaintImageRect(const QRectF& area) {
  if (area.isNull()) return;
  // Handles (and the rotation handle above a box) reach this far outside.
  const double margin = kRotateDistance + kHandleSize + 2;
  const QRectF v(ToView(area.topLeft()), ToView(area.bottomRight()));
  const QRect r = v.normalized().adjusted(-margin, -margin, margin, margin).toAlignedRect();
  m_view.viewport()->update(r.intersected(m_view.viewport()->rect()));
}

void TAnnotationEditor::Notify() {
  Repaint();
  emit Changed();
}

void TAnnotationEditor::SetSelected(std::vector<int> ids) {
  // Ids whose object is gone are dropped here, so callers may pass a list that has become
  // outdated.
  std::erase_if(ids, [&](int id) { return !m_layer.Find(id); });
  const bool same = ids == m_selected;
  // A new selection ends the run of arrow key moves, and Split stops counting those objects as
  // being edited.
  if (!same) m_keyMoved = false;
  // The old extent has to be taken before m_selected is overwritten, or the old marks would stay
  // on screen.
  QRectF changed = ExtentOf(m_selected).united(ExtentOf(ids));
  m_selected = std::move(ids);
  // Selection marks only: the area of the objects that gained or lost them.
  if (!same) RepaintImageRect(changed);
  // Sent even when the selection is the same; Undo and Redo count on it to announce their change.
  emit Changed();
}

TAnnotStyle TAnnotationEditor::CurrentStyle() const {
  // With several objects selected, the first one found speaks for all; with none, the style for
  // new objects is given.
  for (int id : m_selected)
    if (const TAnnotation* a = m_layer.Find(id)) return a->Style;
  return AnnotToolSettings().Style;
}

// Wraps a change into one history step: the state is taken before the change and recorded against
// the layer after it. The callback must change the layer it is given and nothing else that undo
// should bring back.
void TAnnotationEditor::Edit(const QString& label, const std::function<void(TAnnotationLayer&)>& change) {
  const auto before = m_layer.State();
  m_keyMoved = false;
  change(m_layer);
  m_history.Record(label, before, m_layer);
  // The change may have removed selected objects, so their ids go before the listeners look at the
  // selection.
  std::erase_if(m_selected, [&](int id) { return !m_layer.Find(id); });
  Notify();
}

void TAnnotationEditor::Restyle(const std::function<void(TAnnotStyle&)>& change) {
  if (m_selected.empty()) return;
  Edit(tr("Change style"), [&](TAnnotationLayer& layer) {
    for (int id : m_selected)
      if (const TAnnotation* a = layer.Find(id)) {
        // The layer hands out const objects, so a copy is changed and put back under its id. All
        // selected objects share one history step.
        TAnnotation copy = *a;
        change(copy.Style);
        layer.Replace(copy);
      }
  });
}

void TAnnotationEditor::DeleteSelected() {
  if (m_selected.empty()) return;
  const std::vector<int> ids = m_selected;
  // The selection needs no clearing here, since Edit drops the ids that are gone.
  Edit(tr("Delete"), [&](TAnnotationLayer& layer) { layer.Remove(ids); });
}

void TAnnotationEditor::RaiseSelected() {
  Edit(tr("Bring forward"), [&](TAnnotationLayer& layer) { layer.Raise(m_selected); });
}

void TAnnotationEditor::LowerSelected() {
  Edit(tr("Send backward"), [&](TAnnotationLayer& layer) { layer.Lower(m_selected); });
}

void TAnnotationEditor::DuplicateSelected() {
  if (m_selected.empty()) return;
  std::vector<int> copies;
  // The callback runs inside Edit, before it returns, so copies is filled by the time it is
  // selected. Selecting the copies means that duplicating again starts from them and moves on by
  // another 10 pixels.
  Edit(tr("Duplicate"),
       [&](TAnnotationLayer& layer) { copies = layer.Duplicate(m_selected, QPointF(10, 10)); });
  SetSelected(copies);
}

void TAnnotationEditor::Undo() {
  // Text still being typed is committed first and becomes a step of its own, so it is part of the
  // layer the history works on.
  CommitText();
  m_keyMoved = false;
  // The host's picture is passed along because a step can concern it as well as the layer; the
  // picture is announced as changed only when the call returns true.
  if (m_history.Undo(m_layer, *m_view.HostImage())) {
    PictureChanged();
    m_view.HostImageChanged();
  }
  // The step may have changed any object: the layer is shown again.
  Repaint();
  // Looks like a no-op, but it drops the ids the step removed and emits Changed.
  SetSelected(m_selected);
}

void TAnnotationEditor::Redo() {
  // As in Undo, an open text is settled before the history touches the layer.
  CommitText();
  m_keyMoved = false;
  if (m_history.Redo(m_layer, *m_view.HostImage())) {
    PictureChanged();
    m_view.HostImageChanged();
  }
  // The step may have changed any object: the layer is shown again.
  Repaint();
  SetSelected(m_selected);
}

bool TAnnotationEditor::Merge() {
  CommitText();
  // Asked before the merge, while the objects are still in the layer.
  const bool redaction = m_layer.HasRedaction();
  if (!m_history.Merge(*m_view.HostImage(), m_layer)) return false;
  // Once set, a later merge without redactions does not clear it.
  m_mergedRedaction = m_mergedRedaction || redaction;
  m_selected.clear();
  PictureChanged();
  m_view.HostImageChanged();
  emit Changed();
  return true;
}

// --- painting ------------------------------------------------------------

std::vector<QPointF> TAnnotationEditor::Handles(const TAnnotation& a) const {
  // For lines, handle 0 is P1 and handle 1 is P2; ApplyHandle relies on this order.
  if (IsLineKind(a.Kind)) return {a.P1, a.P2};
  if (!IsBoxKind(a.Kind) && a.Kind != TAnnotKind::Text) return {};
  std::vector<QPointF> h;
  const QRectF b = ObjectBox(a);
  const QTransform t = RotationOf(a);
  if (IsBoxKind(a.Kind)) {
    const QPointF c = b.center();
    // Clockwise from the top left corner: even indices are corners, odd ones edge middles, 7 is
    // the left edge. ApplyHandle and UpdateCursor work from these numbers, so the order must not
    // change alone.
    for (QPointF p : {b.topLeft(), QPointF(c.x(), b.top()), b.topRight(), QPointF(b.right(), c.y()),
                      b.bottomRight(), QPointF(c.x(), b.bottom()), b.bottomLeft(), QPointF(b.left(), c.y())})
      h.push_back(t.map(p));
  } else {
    // Eight unusable entries keep the rotation handle at index 8, as it is for boxes. Those who
    // read the list skip entries that are not a number.
    h.assign(8, QPointF(qQNaN(), qQNaN()));  // text: rotation only, its size comes from the font
  }
  if (CanRotate(a.Kind))
    h.push_back(t.map(QPointF(b.center().x(), b.top() - kRotateDistance / m_view.ViewScale())));
  return h;
}

int TAnnotationEditor::HandleAt(QPointF ip) const {
  // Handles belong to a single selected object; with several selected, a press moves them instead.
  if (m_selected.size() != 1) return -1;
  const TAnnotation* a = m_layer.Find(m_selected[0]);
  if (!a) return -1;
  const std::vector<QPointF> h = Handles(*a);
  const QPointF v = ToView(ip);
  for (std::size_t i = 0; i < h.size(); ++i) {
    if (std::isnan(h[i].x())) continue;
    const QPointF d = ToView(h[i]) - v;
    // Compared in view pixels, 5 to each side of the centre, so a handle is as easy to catch at
    // any zoom. Where handles of a small box overlap, the lower index wins.
    if (std::abs(d.x()) <= kHandleSize / 2 + 1 && std::abs(d.y()) <= kHandleSize / 2 + 1)
      return static_cast<int>(i);
  }
  return -1;
}

// Finds the lowest object being edited. Those below it stay still and can come from a ready image:
// with objects 1, 2, 3, 4 and 3 being dragged, the split is 2. With nothing being edited it is the
// size of the stack.
std::size_t TAnnotationEditor::Split() const {
  const std::vector<TAnnotation>& objects = m_layer.Objects();
  std::vector<int> live;
  // A rubber band changes no object, so it leaves nothing live.
  if (m_drag == TDrag::Move)
    live = m_selected;
  else if (m_drag != TDrag::None && m_drag != TDrag::Band)
    live = {m_dragId};
  if (m_textEdit) live.push_back(m_editing.Id);
  if (m_keyMoved) live.insert(live.end(), m_selected.begin(), m_selected.end());
  std::size_t split = objects.size();
  bool spotlight = false;
  for (std::size_t i = 0; i < objects.size(); ++i)
    if (Contains(live, objects[i].Id)) {
      split = std::min(split, i);
      spotlight = spotlight || objects[i].Kind == TAnnotKind::Spotlight;
    }
  // The dimming is painted at the first spotlight's place with the holes of them all, so editing
  // any spotlight changes the picture from there up.
  if (spotlight)
    for (std::size_t i = 0; i < split; ++i)
      if (objects[i].Kind == TAnnotKind::Spotlight) split = i;
  return split;
}

// Gives the picture with the objects below the split painted in, or null when there is none yet or
// the zoom is not 100%. It does not wait: a missing image is started on a worker and a later call
// picks it up.
const QImage* TAnnotationEditor::Composed() {
  if (m_view.Zoom() != 100.0 || m_view.Bitmap().Empty()) return nullptr;
  const std::vector<TAnnotation>& objects = m_layer.Objects();
  const std::size_t split = Split();
  if (split == 0) return &m_view.DisplayPicture();
  const unsigned serial = m_view.PictureSerial();
  // The objects themselves are compared, not just their ids, so a change of style or place below
  // the split makes the image outdated. The size test also keeps the comparison within both lists.
  auto matches = [&](const TComposed& c) {
    return c.Serial == serial && c.Below.size() == split &&
           std::equal(c.Below.begin(), c.Below.end(), objects.begin());
  };
  if (!m_composed.Image.isNull() && matches(m_composed)) return &m_composed.Image;
  if (m_building) return nullptr;  // one job at a time; the next starts when it ends
  // The job paints from copies: the display picture (shared, never written
  // to), the objects below the split and the redactions' patches, made
  // here first so the worker never needs the picture itself.
  const QImage base = m_view.DisplayPicture();
  TAnnotationLayer below;
  // The id counter of 1 is of no matter, as this layer is painted and gets no new objects.
  below.SetState(
      {std::vector<TAnnotation>(objects.begin(), objects.begin() + static_cast<std::ptrdiff_t>(split)), 1});
  for (const TAnnotation& a : below.Objects())
    if (IsRedaction(a.Kind)) {
      TPixelRect placed;
      // Done before the lambda copies m_patches, so the copy holds these patches and the worker
      // finds them under the same serial.
      m_patches.Patch(m_view.Bitmap(), m_serial, a, placed);
    }
  auto job = std::make_shared<TComposed>();
  job->Serial = serial;
  job->Below = below.Objects();
  m_building = job;
  QPointer<TAnnotationEditor> self(this);
  // Copied to a local because the worker must not read the editor's members, which may change or
  // vanish meanwhile.
  const unsigned patchSerial = m_serial;
  QThreadPool::globalInstance()->start(
      [job, base, below = std::move(below), patches = m_patches, patchSerial, self]() mutable {
        // A deep copy of its own, so painting does not touch the image the view is showing.
        QImage image = base.copy();
        {
          // The inner block ends the painter before the image is moved away.
          QPainter p(&image);
          PaintLayer(p, below, {.Size = image.size(), .Serial = patchSerial, .Cache = &patches});
        }
        job->Image = std::move(image);
        // Handed back on the editor's thread; dropped if the editor is gone.
        QMetaObject::invokeMethod(
            qApp,
            [job, self] {
              // A different or cleared m_building means this job is no longer the one waited for.
              // The pointer is checked here on the GUI thread, where the editor also lives, so it
              // cannot vanish between test and use.
              if (!self || self->m_building != job) return;
              self->m_composed = std::move(*job);
              self->m_building.reset();
            },
            Qt::QueuedConnection);
      });
  return nullptr;
}

// When composed is set, the background already shows the objects below the split, so painting
// starts there; painting them twice would darken highlights and translucent colours.
void TAnnotationEditor::Paint(QPainter& p, const QRectF& imageArea, bool composed) {
  // A rubber band can be drawn over an empty layer, so that case goes on.
  if (m_layer.Empty() && m_drag != TDrag::Band) return;
  const QPointF o = m_view.ImageRectInView().topLeft();
  const double z = m_view.ViewScale();
  p.save();
  p.translate(o);
  p.scale(z, z);
  // Objects may reach past the picture's edge, and the clip keeps them off the area around it.
  p.setClipRect(imageArea.intersected(QRectF(0, 0, m_view.Bitmap().Width(), m_view.Bitmap().Height())));
  // The text being edited is shown by the editor, not twice.
  PaintLayer(p, m_layer,
             {.Picture = &m_view.Bitmap(),
              .Serial = m_serial,
              .Cache = &m_patches,
              .Area = imageArea,
              .Begin = composed ? Split() : 0,
              .Skip = m_textEdit ? m_editing.Id : 0});
  p.restore();

  // Selection marks in view pixels: a dashed box around each selected
  // object, the handles of a single one.
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  QPen dash(QColor(0, 120, 215), 1, Qt::DashLine);
  for (int id : m_selected) {
    const TAnnotation* a = m_layer.Find(id);
    if (!a) continue;
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    // The dashed box stays upright even around a turned object, since it is drawn from its bounds.
    const QRectF b = PaintedBounds(*a);
    p.drawRect(QRectF(ToView(b.topLeft()), ToView(b.bottomRight())));
  }
  if (m_selected.size() == 1)
    if (const TAnnotation* a = m_layer.Find(m_selected[0])) {
      const std::vector<QPointF> h = Handles(*a);
      for (std::size_t i = 0; i < h.size(); ++i) {
        if (std::isnan(h[i].x())) continue;
        const QPointF v = ToView(h[i]);
        p.setPen(QPen(QColor(0, 120, 215), 1));
        p.setBrush(Qt::white);
        const QRectF r(v.x() - kHandleSize / 2, v.y() - kHandleSize / 2, kHandleSize, kHandleSize);
        // The rotation handle is round to set it apart from the square resize handles.
        if (i == 8)
          p.drawEllipse(r);
        else
          p.drawRect(r);
      }
    }
  if (m_drag == TDrag::Band) {
    p.setPen(QPen(QColor(0, 120, 215), 1, Qt::DotLine));
    p.setBrush(QColor(0, 120, 215, 40));
    // Dragging up or to the left gives the band a negative size, which is turned round for
    // drawing.
    p.drawRect(QRectF(ToView(m_band.topLeft()), ToView(m_band.bottomRight())).normalized());
  }
  p.restore();
}

// --- mouse -------------------------------------------------------------------

TAnnotation TAnnotationEditor::NewObject(QPointF at) const {
  const TAnnotToolSettings& s = AnnotToolSettings();
  TAnnotation a;
  a.Kind = ToolKind(s.Tool);
  // The object starts without a size; a drag then moves P2.
  a.P1 = a.P2 = at;
  a.Style = s.Style;
  switch (a.Kind) {
    case TAnnotKind::Highlighter:
      a.Style.Color = QColor(255, 230, 0);
      // Four times the line width but at least 12: a width of 2 gives 12, a width of 5 gives 20.
      a.Style.Width = std::max(12.0, s.Style.Width * 4);
      break;
    case TAnnotKind::Pixelate:
      // Strength means something different for each kind: block size here, radius for blur,
      // percentage of dimming for the spotlight. Each one therefore comes from its own setting.
      a.Style.Strength = s.PixelateBlock;
      break;
    case TAnnotKind::Blur:
      a.Style.Strength = s.BlurRadius;
      break;
    case TAnnotKind::Spotlight:
      a.Style.Strength = s.SpotlightDim;
      break;
    case TAnnotKind::RedactBox:
      a.Style.Color = s.RedactColor;
      break;
    default:
      break;
  }
  // A stroke needs a first point from the start, because MouseMove measures from the last one.
  if (a.Kind == TAnnotKind::Pen || a.Kind == TAnnotKind::Highlighter) a.Points = {at};
  return a;
}

bool TAnnotationEditor::MousePress(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  // Has to come before m_before is taken: otherwise the finished text would be missing from that
  // state, and a cancelled drag would throw it away.
  if (m_textEdit) CommitText();
  m_view.setFocus();
  const QPointF ip = ToImage(ExactPosition(m_view.viewport(), event));
  m_pressImage = m_lastImage = ip;
  m_before = m_layer.State();
  const TAnnotToolSettings& s = AnnotToolSettings();
  if (s.Tool == TAnnotTool::Select) {
    // Handles come before objects, since they stick out of their object and may lie over another
    // one.
    const int handle = HandleAt(ip);
    if (handle >= 0) {
      m_handle = handle;
      m_dragId = m_selected[0];
      // Resizing and turning work from this copy on each move, so rounding does not build up and a
      // box can be dragged through itself and back.
      m_original = *m_layer.Find(m_dragId);
      m_drag = handle == 8 ? TDrag::Rotate : TDrag::Handle;
      return true;
    }
    const int hit = m_layer.HitTest(ip, Tolerance());
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (hit) {
      if (shift) {
        // Shift adds the object to the selection or takes it out.
        std::vector<int> ids = m_selected;
        if (Contains(ids, hit))
          std::erase(ids, hit);
        else
          ids.push_back(hit);
        SetSelected(ids);
      } else if (!Contains(m_selected, hit)) {
        // An object already in the selection leaves it as it is, so that a group can be dragged by
        // any of its members.
        SetSelected({hit});
      }
      // If Shift has just taken the object out, there is nothing to drag.
      m_drag = Contains(m_selected, hit) ? TDrag::Move : TDrag::None;
      return true;
    }
    // With Shift the selection stays, and MouseRelease adds what the band catches.
    if (!shift) SetSelected({});
    m_drag = TDrag::Band;
    m_band = QRectF(ip, ip);
    return true;
  }
  TAnnotation a = NewObject(ip);
  if (a.Kind == TAnnotKind::Text) {
    m_drag = TDrag::None;
    // Nothing enters the layer yet; CommitText adds the object if some text was typed.
    BeginText(a, true);
    return true;
  }
  if (a.Kind == TAnnotKind::Step) {
    int id = 0;
    // A marker is finished by the press, so it goes through Edit; its number is assigned by Add.
    Edit(tr("Step marker"), [&](TAnnotationLayer& layer) { id = layer.Add(a); });
    SetSelected({id});
    m_drag = TDrag::None;
    return true;
  }
  // Added straight to the layer, without a history step: MouseRelease records it or goes back to
  // m_before.
  m_dragId = m_layer.Add(a);
  m_drag = (a.Kind == TAnnotKind::Pen || a.Kind == TAnnotKind::Highlighter) ? TDrag::Stroke : TDrag::Create;
  // Taken before the selection is replaced, so that the marks of the old one are wiped.
  const QRectF unmarked = ExtentOf(m_selected);
  m_selected = {m_dragId};
  // A new spotlight dims the whole picture at once.
  if (a.Kind == TAnnotKind::Spotlight)
    Repaint();
  else
    RepaintImageRect(unmarked.united(ExtentOf(m_selected)));
  return true;
}

void TAnnotationEditor::ApplyHandle(TAnnotation& a, int handle, QPointF ip) const {
  if (IsLineKind(a.Kind)) {
    (handle == 0 ? a.P1 : a.P2) = ip;
    return;
  }
  // Resizing works in the object's unrotated frame.
  const QTransform turn = RotationOf(m_original);
  // The pointer is turned back into the box's own frame, where its edges are upright.
  const QPointF q = turn.inverted().map(ip);
  QRectF b = m_original.Box();
  // A corner moves two edges and an edge handle one: 0 sets left and top, 3 only the right. An
  // edge dragged past its opposite gives a negative size until the release.
  if (handle == 0 || handle == 6 || handle == 7) b.setLeft(q.x());
  if (handle == 2 || handle == 3 || handle == 4) b.setRight(q.x());
  if (handle == 0 || handle == 1 || handle == 2) b.setTop(q.y());
  if (handle == 4 || handle == 5 || handle == 6) b.setBottom(q.y());
  if (!turn.isIdentity()) {
    // A turned box turns about its own centre, which the resize moves by d:
    // shifted by R(d) - d, every point the resize left in place (the
    // opposite corner or edge) stays where it was on the page, and the
    // dragged handle stays under the pointer.
    const QPointF d = b.center() - m_original.Box().center();
    // For a box of 100 by 50 turned by 90 degrees and widened by 20 on the right, d is (10,0) and
    // its turned form (0,10). The shift of (-10,10) puts the middle of the left edge back where it
    // was on the page.
    const QPointF turned = QTransform().rotate(m_original.Rotation).map(d);
    b.translate(turned - d);
  }
  a.P1 = b.topLeft();
  a.P2 = b.bottomRight();
}

bool TAnnotationEditor::MouseMove(QMouseEvent* event) {
  const QPointF ip = ToImage(ExactPosition(m_view.viewport(), event));
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  // Only what the drag changes is repainted: the objects where they were
  // and where they are now (or the rubber band).
  const std::vector<int> affected = m_drag == TDrag::Move ? m_selected : std::vector<int>{m_dragId};
  const QRectF band = m_band.normalized();
  // Taken before the change, while the objects are still at their old place.
  const QRegion before = m_drag == TDrag::Band ? QRegion() : RegionOf(affected);
  switch (m_drag) {
    case TDrag::None:
      UpdateCursor(event->position());
      // With no drag under way, the move is claimed when a drawing tool is active or an object
      // lies under the pointer.
      return AnnotToolSettings().Tool != TAnnotTool::Select || m_layer.HitTest(ip, Tolerance());
    case TDrag::Move:
      // Each move adds only the step since the last one, which is why m_lastImage must be updated
      // below.
      m_layer.Move(m_selected, ip - m_lastImage);
      break;
    case TDrag::Create: {
      TAnnotation a = *m_layer.Find(m_dragId);
      QPointF end = ip;
      const QPointF d = ip - a.P1;
      if (shift && IsLineKind(a.Kind)) {
        // Lines snap to multiples of 45 degrees.
        const double angle = std::round(std::atan2(d.y(), d.x()) / (M_PI / 4)) * (M_PI / 4);
        const double len = std::hypot(d.x(), d.y());
        end = a.P1 + QPointF(std::cos(angle), std::sin(angle)) * len;
      } else if (shift) {
        // Boxes become squares (circles).
        const double side = std::max(std::abs(d.x()), std::abs(d.y()));
        end = a.P1 + QPointF(d.x() < 0 ? -side : side, d.y() < 0 ? -side : side);
      }
      a.P2 = end;
      m_layer.Replace(a);
      break;
    }
    case TDrag::Stroke: {
      TAnnotation a = *m_layer.Find(m_dragId);
      const QPointF d = ToView(ip) - ToView(a.Points.back());
      // Points less than 1.5 view pixels from the last one are left out, which keeps strokes short
      // in memory; zoomed in, finer detail is kept.
      if (std::hypot(d.x(), d.y()) >= 1.5) a.Points.push_back(ip);
      m_layer.Replace(a);
      break;
    }
    case TDrag::Handle: {
      TAnnotation a = m_original;
      ApplyHandle(a, m_handle, ip);
      m_layer.Replace(a);
      break;
    }
    case TDrag::Rotate: {
      TAnnotation a = m_original;
      const QPointF c = ObjectBox(a).center();
      // The handle sits above the box, where atan2 gives -90 because y grows downwards; adding 90
      // makes that no rotation. A pointer to the right gives 90.
      double angle = std::atan2(ip.y() - c.y(), ip.x() - c.x()) * 180 / M_PI + 90;
      if (shift) angle = std::round(angle / 15) * 15;
      // Brings the angle into the range from 0 up to but not including 360: -90 becomes 270.
      a.Rotation = std::fmod(angle + 360, 360);
      m_layer.Replace(a);
      break;
    }
    case TDrag::Band:
      m_band.setBottomRight(ip);
      break;
  }
  m_lastImage = ip;
  if (m_drag == TDrag::Band)
    RepaintImageRect(band.united(m_band.normalized()));
  else
    RepaintRegion(before + RegionOf(affected));
  return true;
}

bool TAnnotationEditor::MouseRelease(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_drag == TDrag::None) return false;
  const TDrag drag = m_drag;
  // Cleared first, so whatever runs from the calls and signals below finds no drag under way.
  m_drag = TDrag::None;
  const std::vector<int> affected = drag == TDrag::Move ? m_selected : std::vector<int>{m_dragId};
  const QRectF before = drag == TDrag::Band ? m_band.normalized() : ExtentOf(affected);
  switch (drag) {
    case TDrag::Create: {
      const TAnnotation* a = m_layer.Find(m_dragId);
      const QPointF d = ToView(a->P2) - ToView(a->P1);
      // A click without a drag draws nothing.
      if (std::hypot(d.x(), d.y()) < 3) {
        // Read now, because restoring the state below destroys the object a points to.
        const bool spotlight = a->Kind == TAnnotKind::Spotlight;
        // Takes the object and its id back, and no history step is left behind.
        m_layer.SetState(m_before);
        m_selected.clear();
        if (spotlight)
          Repaint();
        else
          RepaintImageRect(before);
        emit Changed();
        return true;
      }
      // Lines keep their two ends as drawn, since the arrow head belongs to P2. The other kinds
      // get the corners that Box() reports.
      if (!IsLineKind(a->Kind)) {
        TAnnotation n = *a;
        const QRectF b = n.Box();
        n.P1 = b.topLeft();
        n.P2 = b.bottomRight();
        m_layer.Replace(n);
      }
      // m_before dates from the press, so the whole drag is undone in one step. The pointer is
      // still good, as Replace writes in place.
      m_history.Record(tr("Draw %1").arg(QString::fromLatin1(KindName(a->Kind))), m_before, m_layer);
      break;
    }
    case TDrag::Stroke:
      m_history.Record(tr("Draw"), m_before, m_layer);
      break;
    case TDrag::Move:
      m_history.Record(tr("Move"), m_before, m_layer);
      break;
    case TDrag::Handle: {
      TAnnotation a = *m_layer.Find(m_dragId);
      // As after drawing, a box that was dragged through itself gets its corners from Box() again.
      if (!IsLineKind(a.Kind)) {
        const QRectF b = a.Box();
        a.P1 = b.topLeft();
        a.P2 = b.bottomRight();
        m_layer.Replace(a);
      }
      m_history.Record(tr("Resize"), m_before, m_layer);
      break;
    }
    case TDrag::Rotate:
      m_history.Record(tr("Rotate"), m_before, m_layer);
      break;
    case TDrag::Band: {
      std::vector<int> ids = (event->modifiers() & Qt::ShiftModifier) ? m_selected : std::vector<int>{};
      // An object is caught when its painted extent lies wholly in the band; the check avoids
      // listing one twice that Shift kept.
      for (int id : m_layer.ObjectsIn(m_band))
        if (!Contains(ids, id)) ids.push_back(id);
      SetSelected(ids);
      break;
    }
    case TDrag::None:
      break;
  }
  RepaintImageRect(before.united(ExtentOf(affected)));
  emit Changed();
  return true;
}

bool TAnnotationEditor::DoubleClick(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  const int hit = m_layer.HitTest(ToImage(ExactPosition(m_view.viewport(), event)), Tolerance());
  const TAnnotation* a = hit ? m_layer.Find(hit) : nullptr;
  // A double click elsewhere counts as handled while a drawing tool is active, and is passed on
  // with the select tool.
  if (!a || a->Kind != TAnnotKind::Text) return AnnotToolSettings().Tool != TAnnotTool::Select;
  SetSelected({hit});
  // The pointer into the layer is still valid here, because selecting does not change the layer,
  // and BeginText keeps a copy.
  BeginText(*a, false);
  return true;
}

void TAnnotationEditor::UpdateCursor(QPointF viewPos) {
  const TAnnotTool tool = AnnotToolSettings().Tool;
  Qt::CursorShape shape = Qt::CrossCursor;
  if (tool == TAnnotTool::Text) {
    shape = Qt::IBeamCursor;
  } else if (tool == TAnnotTool::Select) {
    const QPointF ip = ToImage(viewPos);
    const int handle = HandleAt(ip);
    // Tested before the remainders below, as 8 % 4 is 0 and would pass for a corner. Opposite
    // handles differ by 4 and share a cursor: 0 and 4 one diagonal, 2 and 6 the other, 1 and 5
    // vertical, 3 and 7 horizontal.
    if (handle == 8)
      shape = Qt::PointingHandCursor;
    else if (handle >= 0)
      shape = (handle % 4 == 0)
                  ? Qt::SizeFDiagCursor
                  : (handle % 4 == 2 ? Qt::SizeBDiagCursor
                                     : (handle % 4 == 1 ? Qt::SizeVerCursor : Qt::SizeHorCursor));
    else if (m_layer.HitTest(ip, Tolerance()))
      shape = Qt::SizeAllCursor;
    else
      shape = Qt::ArrowCursor;
  }
  m_view.viewport()->setCursor(shape);
}

bool TAnnotationEditor::KeyPress(QKeyEvent* event) {
  // Without a selection the keys are left to the view.
  if (m_selected.empty()) return false;
  QPointF step;
  // One image pixel per press, or ten with Shift.
  const double n = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
  switch (event->key()) {
    case Qt::Key_Left:
      step = {-n, 0};
      break;
    case Qt::Key_Right:
      step = {n, 0};
      break;
    case Qt::Key_Up:
      step = {0, -n};
      break;
    case Qt::Key_Down:
      step = {0, n};
      break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      DeleteSelected();
      return true;
    case Qt::Key_Escape:
      SetSelected({});
      return true;
    default:
      return false;
  }
  // Like a drag: the objects' old and new areas repaint, and while the
  // keys keep moving them they count as edited, so the picture with the
  // objects below them stays valid from one press to the next.
  const QRegion before = RegionOf(m_selected);
  // The state before this one press, so each press is recorded as a move of its own.
  const TAnnotationLayer::TState state = m_layer.State();
  m_layer.Move(m_selected, step);
  m_history.Record(tr("Move"), state, m_layer);
  // Lasts until the selection changes or an edit, undo or redo comes; until then Split treats the
  // selected objects as live.
  m_keyMoved = true;
  RepaintRegion(before + RegionOf(m_selected));
  emit Changed();
  return true;
}

// --- text -----------------------------------------------------------------

namespace {

// Ends the edit on focus loss; Escape abandons it, Ctrl+Return keeps it.
class TTextKeys : public QObject {
 public:
  TTextKeys(TAnnotationEditor& editor, QObject* parent) : QObject(parent), m_editor(editor) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape) {
        // The mark goes on the widget because CommitText also does the closing; it reads the mark
        // and then leaves the layer alone.
        static_cast<QPlainTextEdit*>(watched)->setProperty("abandoned", true);
        m_editor.CommitText();
        return true;
      }
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
          (key->modifiers() & Qt::ControlModifier)) {
        m_editor.CommitText();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      // Queued so the widget is not hidden and given up in the middle of its own focus event. If
      // the text was committed by then, CommitText finds nothing open and returns.
      QMetaObject::invokeMethod(
          &m_editor, [e = &m_editor] { e->CommitText(); }, Qt::QueuedConnection);
    }
    // Other events go on to the widget, including the focus loss itself.
    return false;
  }

 private:
  TAnnotationEditor& m_editor;
};

}  // namespace

void TAnnotationEditor::BeginText(const TAnnotation& object, bool isNew) {
  // Work goes on with a copy; the layer keeps the old text until CommitText, and Paint leaves that
  // object out meanwhile.
  m_editing = object;
  m_editingNew = isNew;
  auto* edit = new QPlainTextEdit(m_view.viewport());
  edit->setObjectName(QStringLiteral("AnnotTextEdit"));
  edit->setFrameShape(QFrame::NoFrame);
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont font = ObjectFont(object);
  // The widget does not scale with the view, so the font does: size 20 at scale 1.5 becomes 30
  // pixels, and at least 1 at tiny scales.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(object.Style.FontSize * m_view.ViewScale()))));
  edit->setFont(font);
  // Without the document's usual margin the typed text starts close to where it will be painted.
  edit->document()->setDocumentMargin(0);
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Text, object.Style.Color);
  // Text without a box gets a mostly opaque white ground while it is typed; the finished object
  // has none.
  pal.setColor(QPalette::Base, object.Style.TextBox ? object.Style.FillColor : QColor(255, 255, 255, 200));
  edit->setPalette(pal);
  edit->setPlainText(object.Text);
  const QPointF at = ToView(object.P1);
  // Grows the widget with its text, because wrapping and scroll bars are off. The spare character
  // widths leave room for the next letter before the text would scroll.
  const auto fit = [edit] {
    const QFontMetrics m(edit->font());
    int w = 40, lines = 0;
    for (const QString& line : edit->toPlainText().split('\n'))
      w = std::max(w, m.horizontalAdvance(line) + m.averageCharWidth() * 2), ++lines;
    edit->resize(w + 4, m.lineSpacing() * std::max(1, lines) + 6);
  };
  // The widget is also the context of the connection, so it ends when the widget is deleted.
  connect(edit, &QPlainTextEdit::textChanged, edit, fit);
  fit();
  edit->move(at.toPoint());
  // The filter is a child of the widget and is deleted with it.
  edit->installEventFilter(new TTextKeys(*this, edit));
  edit->show();
  edit->setFocus();
  edit->moveCursor(QTextCursor::End);
  // From here on Paint skips the object and CommitText has something to close.
  m_textEdit = edit;
  Repaint();
}

void TAnnotationEditor::CommitText() {
  // Several events can end the same edit, such as Ctrl+Return and the focus loss that follows; the
  // later call stops here.
  if (!m_textEdit) return;
  QPlainTextEdit* edit = m_textEdit;
  // Cleared before the widget is hidden, since hiding it moves the focus and can lead back here.
  m_textEdit = nullptr;
  const bool abandoned = edit->property("abandoned").toBool();
  const QString text = edit->toPlainText();
  edit->hide();
  // Deleted later, because this may run inside the widget's own event filter.
  edit->deleteLater();
  if (!abandoned) {
    TAnnotation a = m_editing;
    a.Text = text;
    // New text is added, and a new one left blank leaves no trace. An existing text is replaced,
    // or removed if it was emptied. Blanks are trimmed for this test only; the text is stored as
    // typed.
    if (m_editingNew && !text.trimmed().isEmpty()) {
      int id = 0;
      Edit(tr("Text"), [&](TAnnotationLayer& layer) { id = layer.Add(a); });
      // Set directly, as the Notify at the end announces it along with the rest.
      m_selected = {id};
    } else if (!m_editingNew && text.trimmed().isEmpty()) {
      Edit(tr("Delete"), [&](TAnnotationLayer& layer) { layer.Remove({a.Id}); });
    } else if (!m_editingNew) {
      Edit(tr("Edit text"), [&](TAnnotationLayer& layer) { layer.Replace(a); });
    }
  }
  m_view.setFocus();
  // Needed for an abandoned edit too, so that the object hidden during typing is painted again.
  Notify();
}

}  // namespace snapvane
