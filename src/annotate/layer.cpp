// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotate/layer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTransform>
#include <algorithm>
#include <cmath>

#include "annotate/render.h"
#include "imaging/draw.h"

namespace snapvane {

// Keeps the stack of annotation objects, index 0 at the bottom, and answers geometric questions
// about single objects. Edits name objects by the ids that Add hands out; an id that is not in the
// stack is skipped. PaintedBounds and HitsObject take their sizes from ObjectBox and
// ArrowHeadLength, as the painter does, so extents and hits follow what is drawn. State and
// SetState carry the whole stack together with the id counter.
bool IsRedaction(TAnnotKind kind) {
  return kind == TAnnotKind::RedactBox || kind == TAnnotKind::Pixelate || kind == TAnnotKind::Blur;
}

// Bounds, hit tests, handles and painting all ask here before they use Rotation, so on any other
// kind a stored angle has no effect.
bool CanRotate(TAnnotKind kind) {
  return kind == TAnnotKind::Rectangle || kind == TAnnotKind::Ellipse || kind == TAnnotKind::Text;
}

const char* KindName(TAnnotKind kind) {
  switch (kind) {
    case TAnnotKind::Arrow:
      return "arrow";
    case TAnnotKind::Line:
      return "line";
    case TAnnotKind::Rectangle:
      return "rectangle";
    case TAnnotKind::Ellipse:
      return "ellipse";
    case TAnnotKind::Pen:
      return "pen";
    case TAnnotKind::Highlighter:
      return "highlighter";
    case TAnnotKind::Text:
      return "text";
    case TAnnotKind::Step:
      return "step";
    case TAnnotKind::Spotlight:
      return "spotlight";
    case TAnnotKind::RedactBox:
      return "redact";
    case TAnnotKind::Pixelate:
      return "pixelate";
    case TAnnotKind::Blur:
      return "blur";
  }
  return "";
}

bool TAnnotationLayer::HasRedaction() const {
  return std::any_of(m_objects.begin(), m_objects.end(),
                     [](const TAnnotation& a) { return IsRedaction(a.Kind); });
}

// The index holds until the next edit that erases or reorders objects.
int TAnnotationLayer::IndexOf(int id) const {
  for (std::size_t i = 0; i < m_objects.size(); ++i)
    if (m_objects[i].Id == id) return static_cast<int>(i);
  return -1;
}

// An id already in the object is overwritten. A marker that brings a positive number keeps it,
// even if another marker has the same one.
int TAnnotationLayer::Add(TAnnotation object) {
  object.Id = m_nextId++;
  if (object.Kind == TAnnotKind::Step && object.Number <= 0) object.Number = NextStepNumber();
  m_objects.push_back(std::move(object));
  return m_objects.back().Id;
}

// The pointer leads into the vector: adding, removing or restoring objects can leave it dangling,
// and after a reorder it may show another object. Replace keeps it valid.
const TAnnotation* TAnnotationLayer::Find(int id) const {
  const int i = IndexOf(id);
  return i < 0 ? nullptr : &m_objects[static_cast<std::size_t>(i)];
}

bool TAnnotationLayer::Replace(const TAnnotation& object) {
  const int i = IndexOf(object.Id);
  if (i < 0) return false;
  m_objects[static_cast<std::size_t>(i)] = object;
  return true;
}

void TAnnotationLayer::Remove(const std::vector<int>& ids) {
  // The numbers are collected before the erase, because afterwards Find could no longer reach the
  // removed markers.
  std::vector<int> removedSteps;
  for (int id : ids)
    if (const TAnnotation* a = Find(id); a && a->Kind == TAnnotKind::Step) removedSteps.push_back(a->Number);
  std::erase_if(m_objects,
                [&](const TAnnotation& a) { return std::find(ids.begin(), ids.end(), a.Id) != ids.end(); });
  for (TAnnotation& a : m_objects) {
    if (a.Kind != TAnnotKind::Step) continue;
    // With markers 1, 2, 3, 4 and 2 and 3 removed, 4 has two removed numbers below it and becomes
    // 2. An equal number does not count, so a duplicate of a removed marker keeps its number.
    const int below = static_cast<int>(
        std::count_if(removedSteps.begin(), removedSteps.end(), [&](int n) { return n < a.Number; }));
    // Duplicates can push the result too low: removing three markers all numbered 2 would take a 3
    // to 0, so it stops at 1.
    a.Number = std::max(1, a.Number - below);
  }
}

void TAnnotationLayer::Move(const std::vector<int>& ids, QPointF delta) {
  for (TAnnotation& a : m_objects) {
    if (std::find(ids.begin(), ids.end(), a.Id) == ids.end()) continue;
    a.P1 += delta;
    a.P2 += delta;
    for (QPointF& p : a.Points) p += delta;
  }
}

void TAnnotationLayer::Raise(const std::vector<int>& ids) {
  auto picked = [&](const TAnnotation& a) { return std::find(ids.begin(), ids.end(), a.Id) != ids.end(); };
  // Walking from the top down moves a picked object at most one place: raising A and B in A, B, C
  // gives A, C, B and then C, A, B. Walking upwards would carry A along to the very top.
  for (std::size_t i = m_objects.size(); i-- > 1;)
    if (picked(m_objects[i - 1]) && !picked(m_objects[i])) std::swap(m_objects[i - 1], m_objects[i]);
}

void TAnnotationLayer::Lower(const std::vector<int>& ids) {
  auto picked = [&](const TAnnotation& a) { return std::find(ids.begin(), ids.end(), a.Id) != ids.end(); };
  // The mirror of Raise, so it walks upwards: lowering B and C in A, B, C gives B, A, C and then
  // B, C, A.
  for (std::size_t i = 1; i < m_objects.size(); ++i)
    if (picked(m_objects[i]) && !picked(m_objects[i - 1])) std::swap(m_objects[i - 1], m_objects[i]);
}

std::vector<int> TAnnotationLayer::Duplicate(const std::vector<int>& ids, QPointF offset) {
  // The copies are gathered first, since Add appends to the vector this loop walks and could
  // reallocate it.
  std::vector<TAnnotation> copies;
  for (const TAnnotation& a : m_objects)
    if (std::find(ids.begin(), ids.end(), a.Id) != ids.end()) copies.push_back(a);
  std::vector<int> made;
  for (TAnnotation c : copies) {
    c.P1 += offset;
    c.P2 += offset;
    for (QPointF& p : c.Points) p += offset;
    // Zero makes Add assign the next free number, so several copied markers count on from the
    // highest one.
    if (c.Kind == TAnnotKind::Step) c.Number = 0;
    made.push_back(Add(std::move(c)));
  }
  return made;
}

int TAnnotationLayer::NextStepNumber() const {
  int top = 0;
  // Gaps are not filled: markers 1 and 5 give 6.
  for (const TAnnotation& a : m_objects)
    if (a.Kind == TAnnotKind::Step) top = std::max(top, a.Number);
  return top + 1;
}

void TAnnotationLayer::SetStepNumber(int id, int number) {
  const int i = IndexOf(id);
  if (i >= 0 && m_objects[static_cast<std::size_t>(i)].Kind == TAnnotKind::Step)
    m_objects[static_cast<std::size_t>(i)].Number = std::max(1, number);
}

int TAnnotationLayer::HitTest(QPointF p, double tolerance) const {
  // From the top down, so the object seen in front wins. Ids start at 1, which leaves 0 free to
  // mean no hit.
  for (std::size_t i = m_objects.size(); i-- > 0;)
    if (HitsObject(m_objects[i], p, tolerance)) return m_objects[i].Id;
  return 0;
}

std::vector<int> TAnnotationLayer::ObjectsIn(const QRectF& r) const {
  std::vector<int> ids;
  const QRectF n = r.normalized();
  for (const TAnnotation& a : m_objects)
    if (n.contains(PaintedBounds(a))) ids.push_back(a.Id);
  return ids;
}

void TAnnotationLayer::SetState(TState state) {
  m_objects = std::move(state.Objects);
  // The counter goes back as well, so an id handed out after the saved state can be given to a
  // different object later.
  m_nextId = state.NextId;
}

namespace {

double SegmentDistance(QPointF p, QPointF a, QPointF b) {
  const QPointF d = b - a;
  const double len2 = QPointF::dotProduct(d, d);
  // t is the nearest point's place along the segment, held to its ends: for (0,0)-(10,0) and p
  // (13,4), t is 1.3, cut to 1, and the distance is 5. Equal ends give the plain distance to that
  // point.
  const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0) : 0.0;
  const QPointF e = p - (a + t * d);
  return std::hypot(e.x(), e.y());
}

// Maps p into the object's unrotated frame.
QPointF Unrotate(const TAnnotation& a, QPointF p) {
  if (a.Rotation == 0 || !CanRotate(a.Kind)) return p;
  const QPointF c = ObjectBox(a).center();
  QTransform t;
  // QTransform applies the last call first: move the centre to the origin, turn back, move it back
  // again.
  t.translate(c.x(), c.y()).rotate(-a.Rotation).translate(-c.x(), -c.y());
  return t.map(p);
}

}  // namespace

QRectF PaintedBounds(const TAnnotation& a) {
  const double half = a.Style.Width / 2 + 1;
  QRectF r;
  switch (a.Kind) {
    case TAnnotKind::Arrow: {
      // The head's base corners lie half a head length to each side of the shaft.
      const double head = ArrowHeadLength(a.Style.Width) / 2 + 1;
      r = QRectF(a.P1, a.P2).normalized().adjusted(-head, -head, head, head);
      break;
    }
    case TAnnotKind::Line:
      r = QRectF(a.P1, a.P2).normalized().adjusted(-half, -half, half, half);
      break;
    case TAnnotKind::Pen:
    case TAnnotKind::Highlighter: {
      if (a.Points.empty()) return {};
      double x1 = a.Points[0].x(), x2 = x1, y1 = a.Points[0].y(), y2 = y1;
      for (const QPointF& p : a.Points)
        x1 = std::min(x1, p.x()), x2 = std::max(x2, p.x()), y1 = std::min(y1, p.y()),
        y2 = std::max(y2, p.y());
      r = QRectF(QPointF(x1, y1), QPointF(x2, y2)).adjusted(-half, -half, half, half);
      break;
    }
    case TAnnotKind::Rectangle:
    case TAnnotKind::Ellipse:
      r = a.Box().adjusted(-half, -half, half, half);
      break;
    default:
      r = ObjectBox(a);
      break;
  }
  if (a.Rotation != 0 && CanRotate(a.Kind)) {
    const QPointF c = ObjectBox(a).center();
    QTransform t;
    t.translate(c.x(), c.y()).rotate(a.Rotation).translate(-c.x(), -c.y());
    // mapRect gives the upright box around the turned one: 100 by 20 turned by 90 degrees becomes
    // 20 by 100.
    r = t.mapRect(r);
  }
  return r;
}

bool HitsObject(const TAnnotation& a, QPointF p, double tolerance) {
  const QPointF q = Unrotate(a, p);
  const double reach = a.Style.Width / 2 + tolerance;
  switch (a.Kind) {
    case TAnnotKind::Arrow:
    case TAnnotKind::Line:
      return SegmentDistance(q, a.P1, a.P2) <=
             std::max(reach, a.Kind == TAnnotKind::Arrow ? ArrowHeadLength(a.Style.Width) / 4 : 0.0);
    case TAnnotKind::Pen:
    case TAnnotKind::Highlighter:
      // A single dot has no segment for the loop below, so it is tested as a segment of no length.
      if (a.Points.size() == 1) return SegmentDistance(q, a.Points[0], a.Points[0]) <= reach;
      for (std::size_t i = 1; i < a.Points.size(); ++i)
        if (SegmentDistance(q, a.Points[i - 1], a.Points[i]) <= reach) return true;
      return false;
    case TAnnotKind::Rectangle: {
      const QRectF b = a.Box();
      if (a.Style.Fill != TFillMode::Outline) return b.adjusted(-reach, -reach, reach, reach).contains(q);
      return b.adjusted(-reach, -reach, reach, reach).contains(q) &&
             !b.adjusted(reach, reach, -reach, -reach).contains(q);
    }
    case TAnnotKind::Ellipse: {
      const QRectF b = a.Box();
      const double rx = b.width() / 2, ry = b.height() / 2;
      // A flat ellipse would divide by zero below, so it is tested as the line it collapses to.
      if (rx <= 0 || ry <= 0) return SegmentDistance(q, b.topLeft(), b.bottomRight()) <= reach;
      const QPointF d = q - b.center();
      auto inside = [&](double grow) {
        const double ax = rx + grow, ay = ry + grow;
        if (ax <= 0 || ay <= 0) return false;
        return (d.x() * d.x()) / (ax * ax) + (d.y() * d.y()) / (ay * ay) <= 1;
      };
      if (a.Style.Fill != TFillMode::Outline) return inside(reach);
      // Hit between the grown and the shrunk ellipse: with radii 50 and reach 5, a point 52 from
      // the centre is inside 55 but outside 45. When the shrunk one vanishes, the whole inside
      // hits.
      return inside(reach) && !inside(-reach);
    }
    case TAnnotKind::Step: {
      const QRectF b = ObjectBox(a);
      const QPointF d = q - b.center();
      return std::hypot(d.x(), d.y()) <= b.width() / 2 + tolerance;
    }
    default:
      return ObjectBox(a).adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(q);
  }
}

}  // namespace snapvane
