// SPDX-License-Identifier: GPL-3.0-or-later
// TAnnotationLayer: the editable objects above one page's picture, bottom
// to top, with the edits the tools make (add, move, restyle, delete,
// raise, lower, duplicate), the numbering of step markers and the hit
// tests of the select tool. Painting is in render.h, undo in history.h.
#pragma once

#include <vector>

#include "annotate/annotation.h"

namespace snapvane {

class TAnnotationLayer {
 public:
  const std::vector<TAnnotation>& Objects() const { return m_objects; }
  bool Empty() const { return m_objects.empty(); }
  bool HasRedaction() const;

  // Adds on top and returns the new id; a step marker with Number 0 takes
  // the next number of the page.
  int Add(TAnnotation object);
  const TAnnotation* Find(int id) const;
  // Replaces the object of the same id (geometry, style, text); false when
  // there is none.
  bool Replace(const TAnnotation& object);
  // Removes the objects; the step markers numbered above a removed one move
  // down, so the numbers stay 1, 2, 3 ...
  void Remove(const std::vector<int>& ids);
  void Clear() { m_objects.clear(); }
  void Move(const std::vector<int>& ids, QPointF delta);
  // One place up (towards the top) or down, keeping the others' order.
  void Raise(const std::vector<int>& ids);
  void Lower(const std::vector<int>& ids);
  // Copies on top, shifted by offset; returns the copies' ids in order.
  std::vector<int> Duplicate(const std::vector<int>& ids, QPointF offset);
  // The number the next step marker takes: one more than the highest.
  int NextStepNumber() const;
  // Sets a marker's number; the others keep theirs.
  void SetStepNumber(int id, int number);

  // The topmost object under p (image pixels) within tolerance pixels of its
  // line or inside its area; 0 when none.
  int HitTest(QPointF p, double tolerance) const;
  // Objects whose painted extent lies wholly inside r, bottom to top.
  std::vector<int> ObjectsIn(const QRectF& r) const;

  // Whole state, for the undo history.
  struct TState {
    std::vector<TAnnotation> Objects;
    int NextId = 1;
    friend bool operator==(const TState&, const TState&) = default;
  };
  TState State() const { return {m_objects, m_nextId}; }
  void SetState(TState state);

 private:
  int IndexOf(int id) const;
  std::vector<TAnnotation> m_objects;
  int m_nextId = 1;
};

// The extent an object paints (line widths, arrow head, text box and
// rotation included), in image pixels.
QRectF PaintedBounds(const TAnnotation& object);
// Whether p lies on the object (its line within tolerance, its area).
bool HitsObject(const TAnnotation& object, QPointF p, double tolerance);

}  // namespace snapvane
