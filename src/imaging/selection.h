// SPDX-License-Identifier: GPL-3.0-or-later
// The selection a view keeps: polygons of image coordinates separated by
// break markers, their bounding box, and the 1-bit mask filled from them
// with the even-odd rule.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

namespace snapvane {

struct TPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Separates polygons in a selection's point list.
constexpr TPoint SelectionBreak{0xFFFFF, 0xFFFFF};
inline bool IsSelectionBreak(const TPoint& p) { return p == SelectionBreak; }

class TSelection {
 public:
  // Point list with markers; count is points().size().
  const std::vector<TPoint>& Points() const { return m_points; }
  int Count() const { return static_cast<int>(m_points.size()); }
  int X1() const { return m_x1; }
  int Y1() const { return m_y1; }
  int X2() const { return m_x2; }
  int Y2() const { return m_y2; }
  bool Made() const { return m_made; }
  void SetMade(bool made) { m_made = made; }
  // True as soon as a point has been added.
  bool HasSelection() const { return m_has; }

  // Appends a vertex and keeps the bounding box: the second point makes the
  // box the two points ordered, every later one widens it.
  void AddPoint(TPoint p);
  // Appends a marker unless the list is empty or already ends in one.
  void AddBreak();
  // Removes everything (the remove-selection operation).
  void Clear();

  // Rectangle from a drag: start (xs, ys), end (xe + 1, ye + 1), clamped to
  // 0..width / 0..height and ordered. A zero-length drag adds nothing.
  // Returns whether a shape was added.
  bool AddRectangle(int xs, int ys, int xe, int ye, int width, int height);
  // Ellipse around (cx, cy) with radii rx, ry, in the caller's coordinates;
  // toImage converts each vertex to image coordinates before it is clamped
  // to 0..width / 0..height. Returns whether a shape was added.
  template <class ToImage>
  bool AddEllipse(int cx, int cy, int rx, int ry, int width, int height, ToImage toImage);
  bool AddEllipse(int cx, int cy, int rx, int ry, int width, int height) {
    return AddEllipse(cx, cy, rx, ry, width, height, [](TPoint p) { return p; });
  }

  // Splits the point list into polygons (runs between markers).
  std::vector<std::vector<TPoint>> Polygons() const;

  // A single polygon of exactly 4 points whose edges alternate strictly
  // between vertical and horizontal, starting with last -> first.
  bool IsRectangle() const;

 private:
  std::vector<TPoint> m_points;
  int m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
  int m_vertices = 0;  // non-marker points added
  bool m_made = false;
  bool m_has = false;
};

// Vertex positions of an ellipse: N = Trunc(min(rx, ry) * 2 pi) div 4, at
// least 3; vertex l is (Trunc(cos(2 pi l / N) * rx + cx), Trunc(sin(...) * ry + cy)).
std::vector<TPoint> EllipseVertices(int cx, int cy, int rx, int ry);

template <class ToImage>
bool TSelection::AddEllipse(int cx, int cy, int rx, int ry, int width, int height, ToImage toImage) {
  if (rx <= 0 && ry <= 0) return false;
  for (TPoint p : EllipseVertices(cx, cy, rx, ry)) {
    TPoint q = toImage(p);
    q.x = q.x < 0 ? 0 : (q.x > width ? width : q.x);
    q.y = q.y < 0 ? 0 : (q.y > height ? height : q.y);
    AddPoint(q);
  }
  return true;
}

// 1-bit (or 8-bit) mask of the selected pixels, stored bottom row first like
// a device-independent bitmap.
class TSelectionMask {
 public:
  TSelectionMask() = default;
  TSelectionMask(int width, int height, int bitsPerPixel = 1) { Create(width, height, bitsPerPixel); }
  void Create(int width, int height, int bitsPerPixel = 1);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int BitsPerPixel() const { return m_bpp; }
  int RowLength() const { return m_rowLength; }
  int MinX() const { return m_minX; }
  int MinY() const { return m_minY; }
  int MaxX() const { return m_maxX; }
  int MaxY() const { return m_maxY; }
  const std::vector<std::uint8_t>& Bits() const { return m_bits; }

  bool IsSet(int x, int y) const;
  void Set(int x, int y);

  // Clears the bits and resets the extent.
  void Clear();
  // Rebuilds the mask from a selection: clear, then fill every polygon.
  void Rebuild(const TSelection& selection);
  // Fills one polygon with 1 (even-odd rule), widening the extent and
  // growing the mask when a vertex lies beyond it.
  void FillPolygon(const std::vector<TPoint>& polygon);

 private:
  void Grow(int width, int height);
  std::uint8_t* Row(int y) {
    return m_bits.data() + static_cast<std::size_t>(m_height - 1 - y) * m_rowLength;
  }
  const std::uint8_t* Row(int y) const {
    return m_bits.data() + static_cast<std::size_t>(m_height - 1 - y) * m_rowLength;
  }

  int m_width = 0, m_height = 0, m_bpp = 1, m_rowLength = 0;
  int m_minX = INT_MAX, m_minY = INT_MAX, m_maxX = 0, m_maxY = 0;
  std::vector<std::uint8_t> m_bits;
};

// A clip region made of polygons with the alternate (even-odd) fill rule: a
// pixel belongs to it when its centre lies inside an odd number of edges.
// Stored as sorted spans per row; used by crop, cut, gray conversion and the
// effects write-back.
class TPolygonRegion {
 public:
  struct Span {
    int x1, x2;  // [x1, x2)
  };
  TPolygonRegion() = default;
  // Region of one polygon, clipped to [0, width) x [0, height).
  TPolygonRegion(const std::vector<TPoint>& polygon, int width, int height);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  const std::vector<Span>& Row(int y) const { return m_rows[static_cast<std::size_t>(y)]; }
  bool Contains(int x, int y) const;
  bool IsEmpty() const;

  // Calls f(y, x1, x2) for every span.
  template <class F>
  void ForEachSpan(F f) const {
    for (int y = 0; y < m_height; ++y)
      for (const Span& s : m_rows[static_cast<std::size_t>(y)]) f(y, s.x1, s.x2);
  }

 private:
  int m_width = 0, m_height = 0;
  std::vector<std::vector<Span>> m_rows;
};

}  // namespace snapvane
