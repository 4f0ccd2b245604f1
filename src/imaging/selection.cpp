// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/selection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace snapvane {

// ---------------------------------------------------------------------------
// TSelection

void TSelection::AddPoint(TPoint p) {
  // When the buffer is full, room for at least 64 more points is reserved, so a long run of calls
  // does not reallocate at each one.
  if (m_points.capacity() == m_points.size()) m_points.reserve(m_points.size() + 64);
  m_points.push_back(p);
  // Set before the break test, so a break passed in here is stored and sets m_has too, but it
  // counts neither as a vertex nor towards the bounds.
  m_has = true;
  if (IsSelectionBreak(p)) return;
  ++m_vertices;
  // The first vertex seeds the box. Taking min and max against the zeros left by Clear() would
  // pull the origin into it: a first point at x = 50 would leave m_x1 at 0.
  if (m_vertices == 1) {
    m_x1 = m_x2 = p.x;
    m_y1 = m_y2 = p.y;
  } else {
    m_x1 = std::min(m_x1, p.x);
    m_x2 = std::max(m_x2, p.x);
    m_y1 = std::min(m_y1, p.y);
    m_y2 = std::max(m_y2, p.y);
  }
}

void TSelection::AddBreak() {
  if (m_points.empty() || IsSelectionBreak(m_points.back())) return;
  m_points.push_back(SelectionBreak);
}

void TSelection::Clear() {
  m_points.clear();
  m_x1 = m_y1 = m_x2 = m_y2 = 0;
  m_vertices = 0;
  m_made = false;
  m_has = false;
}

// The corners are inclusive pixels, while the stored right and bottom edges are exclusive, hence
// the + 1: xs = 2, xe = 5 gives edges 2 and 6, four pixels wide. Edges may therefore equal width
// or height. A rectangle wholly outside collapses to zero size and returns false before any point
// is added. The corners join the polygon still open, so a separate shape needs AddBreak() first.
bool TSelection::AddRectangle(int xs, int ys, int xe, int ye, int width, int height) {
  auto clamp = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
  int x1 = clamp(xs, width), y1 = clamp(ys, height);
  int x2 = clamp(xe + 1, width), y2 = clamp(ye + 1, height);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x1 == x2 || y1 == y2) return false;
  AddPoint({x1, y1});
  AddPoint({x2, y1});
  AddPoint({x2, y2});
  AddPoint({x1, y2});
  return true;
}

std::vector<TPoint> EllipseVertices(int cx, int cy, int rx, int ry) {
  const double twoPi = 2.0 * std::numbers::pi;
  // About one vertex per four pixels of the smaller radius's circumference: radius 10 gives
  // trunc(62.8) = 62, and 62 / 4 = 15. Tiny radii are raised to a triangle.
  int n = static_cast<int>(std::trunc(std::min(rx, ry) * twoPi)) / 4;
  if (n < 3) n = 3;
  std::vector<TPoint> pts;
  pts.reserve(static_cast<std::size_t>(n));
  for (int l = 0; l < n; ++l) {
    const double a = twoPi * l / n;
    pts.push_back({static_cast<int>(std::trunc(std::cos(a) * rx + cx)),
                   static_cast<int>(std::trunc(std::sin(a) * ry + cy))});
  }
  return pts;
}

std::vector<std::vector<TPoint>> TSelection::Polygons() const {
  std::vector<std::vector<TPoint>> out;
  std::vector<TPoint> cur;
  for (const TPoint& p : m_points) {
    if (IsSelectionBreak(p)) {
      if (!cur.empty()) out.push_back(std::move(cur));
      // A moved-from vector has an unspecified content, so it must be cleared before it collects
      // the next polygon.
      cur.clear();
    } else {
      cur.push_back(p);
    }
  }
  // The last polygon needs no closing break.
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// Four closed edges that alternate between vertical and horizontal can only form a rectangle.
// Exactly four points are required, so even a trailing break makes the answer false.
bool TSelection::IsRectangle() const {
  if (m_points.size() != 4) return false;
  for (const TPoint& p : m_points)
    if (IsSelectionBreak(p)) return false;
  // Edge i runs from point (i + 3) % 4 to point i: the first is last -> first.
  bool expectVertical = true;
  bool first = true;
  for (int i = 0; i < 4; ++i) {
    const TPoint& a = m_points[static_cast<std::size_t>((i + 3) % 4)];
    const TPoint& b = m_points[static_cast<std::size_t>(i)];
    const bool vertical = a.x == b.x && a.y != b.y;
    const bool horizontal = a.y == b.y && a.x != b.x;
    if (!vertical && !horizontal) return false;
    // The first edge may have either direction; it only fixes which one the next must have.
    if (first) {
      expectVertical = vertical;
      first = false;
    } else if (vertical != expectVertical) {
      return false;
    }
    expectVertical = !expectVertical;
  }
  return true;
}

// ---------------------------------------------------------------------------
// TSelectionMask

void TSelectionMask::Create(int width, int height, int bitsPerPixel) {
  m_width = std::max(width, 0);
  m_height = std::max(height, 0);
  m_bpp = bitsPerPixel == 8 ? 8 : 1;
  // One-bit rows are padded to whole 32-bit words, 8-bit rows are not: width 33 takes 8 bytes in
  // the first case and 33 in the second.
  m_rowLength = m_bpp == 1 ? ((m_width + 31) / 32) * 4 : m_width;
  m_bits.assign(static_cast<std::size_t>(m_rowLength) * static_cast<std::size_t>(m_height), 0);
  // A minimum above the maximum marks empty bounds, and the first vertex replaces both minimums.
  m_minX = m_minY = INT_MAX;
  m_maxX = m_maxY = 0;
}

void TSelectionMask::Clear() {
  std::fill(m_bits.begin(), m_bits.end(), 0);
  m_minX = m_minY = INT_MAX;
  m_maxX = m_maxY = 0;
}

bool TSelectionMask::IsSet(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return false;
  const std::uint8_t* row = Row(y);
  if (m_bpp == 8) return row[x] != 0;
  // The leftmost pixel is the highest bit: x = 10 tests 0x20 in byte 1.
  return (row[x >> 3] & (0x80 >> (x & 7))) != 0;
}

void TSelectionMask::Set(int x, int y) {
  // FillPolygon() relies on this check to drop pixels at negative coordinates.
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  std::uint8_t* row = Row(y);
  if (m_bpp == 8)
    row[x] = 0xFF;
  else
    row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
}

void TSelectionMask::Grow(int width, int height) {
  width = std::max(width, m_width);
  height = std::max(height, m_height);
  if (width == m_width && height == m_height) return;
  TSelectionMask grown;
  grown.Create(width, height, m_bpp);
  // Copied by pixel, because a new width can change the row length.
  for (int y = 0; y < m_height; ++y)
    for (int x = 0; x < m_width; ++x)
      if (IsSet(x, y)) grown.Set(x, y);
  // Create() reset the bounds and Set() does not maintain them, so they are carried over by hand.
  grown.m_minX = m_minX;
  grown.m_minY = m_minY;
  grown.m_maxX = m_maxX;
  grown.m_maxY = m_maxY;
  *this = std::move(grown);
}

void TSelectionMask::Rebuild(const TSelection& selection) {
  Clear();
  // Set() only turns pixels on, so overlapping polygons unite; the even-odd rule applies within
  // one polygon only.
  for (const auto& polygon : selection.Polygons()) FillPolygon(polygon);
}

namespace {

struct Edge {
  int x;     // current x
  int yLow;  // lower end (exclusive row where the edge leaves)
  int dx, dy;
  int err;
  int slopeKey;  // Δx for tie-breaking by slope
};

}  // namespace

void TSelectionMask::FillPolygon(const std::vector<TPoint>& polygon) {
  if (polygon.empty()) return;
  int minY = INT_MAX, maxY = INT_MIN;
  for (const TPoint& p : polygon) {
    m_minX = std::min(m_minX, p.x);
    m_minY = std::min(m_minY, p.y);
    m_maxX = std::max(m_maxX, p.x);
    m_maxY = std::max(m_maxY, p.y);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  // The bounds hold vertex coordinates, so a vertex at x = 100 grows a mask 100 wide to 101.
  if (m_maxX + 1 > m_width || m_maxY + 1 > m_height) Grow(m_maxX + 1, m_maxY + 1);

  // Edge table bucketed by upper y.
  std::vector<std::vector<Edge>> buckets(static_cast<std::size_t>(maxY - minY + 1));
  const std::size_t n = polygon.size();
  for (std::size_t i = 0; i < n; ++i) {
    TPoint a = polygon[i];
    TPoint b = polygon[(i + 1) % n];
    if (a.y == b.y) continue;
    // Edges must point down: the stepping below divides by dy and needs it positive.
    if (a.y > b.y) std::swap(a, b);
    Edge e{a.x, b.y, b.x - a.x, b.y - a.y, 0, b.x - a.x};
    buckets[static_cast<std::size_t>(a.y - minY)].push_back(e);
  }

  std::vector<Edge> active;
  for (int y = minY; y <= maxY; ++y) {
    // Drop the edges that end here, advance the others.
    std::vector<Edge> kept;
    kept.reserve(active.size());
    for (Edge e : active) {
      // An edge covers its upper row but not its lower one, so where one edge ends and the next
      // begins the vertex counts once and the crossings stay paired.
      if (e.yLow == y) continue;
      e.x += e.dx / e.dy;
      // err holds the fraction of x in units of 1 / (2 * dy), and x moves once it passes half a
      // pixel. With dx = 3, dy = 4, err goes to 6, so x steps to 1 and err to -2; next err is 4,
      // no step; then 10, so x becomes 2.
      e.err += 2 * (e.dx % e.dy);
      if (e.err > e.dy) {
        e.x += 1;
        e.err -= 2 * e.dy;
      } else if (e.err < -e.dy) {
        e.x -= 1;
        e.err += 2 * e.dy;
      }
      kept.push_back(e);
    }
    active.swap(kept);
    // New edges join after the advance, so their first row uses the vertex's own x.
    for (const Edge& e : buckets[static_cast<std::size_t>(y - minY)]) active.push_back(e);
    std::stable_sort(active.begin(), active.end(), [](const Edge& a, const Edge& b) {
      if (a.x != b.x) return a.x < b.x;
      // Ties by slope: the edge heading further left first.
      return static_cast<long long>(a.dx) * b.dy < static_cast<long long>(b.dx) * a.dy;
    });
    // Pixels between crossings 0-1, 2-3 and so on are inside; the right crossing is excluded.
    for (std::size_t k = 0; k + 1 < active.size(); k += 2) {
      const int xa = active[k].x, xb = active[k + 1].x - 1;
      for (int x = xa; x <= xb; ++x) Set(x, y);
    }
  }
}

// ---------------------------------------------------------------------------
// TPolygonRegion

TPolygonRegion::TPolygonRegion(const std::vector<TPoint>& polygon, int width, int height)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_rows(static_cast<std::size_t>(m_height)) {
  const std::size_t n = polygon.size();
  if (n < 3) return;
  int minY = INT_MAX, maxY = INT_MIN;
  for (const TPoint& p : polygon) {
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  const int yStart = std::max(minY, 0), yEnd = std::min(maxY, m_height);  // rows [yStart, yEnd)
  std::vector<double> xs;
  for (int y = yStart; y < yEnd; ++y) {
    // Sample at the pixel centre: a pixel is inside when (x + 0.5, y + 0.5)
    // is inside under the even-odd rule.
    const double cy = y + 0.5;
    xs.clear();
    for (std::size_t i = 0; i < n; ++i) {
      const TPoint& a = polygon[i];
      const TPoint& b = polygon[(i + 1) % n];
      if (a.y == b.y) continue;
      // Vertices are integers and cy ends in .5, so no vertex lies on the sample line and the
      // crossings come in pairs.
      const bool crosses = (a.y <= cy) != (b.y <= cy);
      if (!crosses) continue;
      xs.push_back(a.x + (cy - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    auto& spans = m_rows[static_cast<std::size_t>(y)];
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
      // Pixels whose centre x + 0.5 lies in [xa, xb).
      int x1 = static_cast<int>(std::ceil(xs[k] - 0.5));
      // Crossings at 2.5 and 6.2 give x1 = 2 and x2 = 6, pixels 2 to 5.
      int x2 = static_cast<int>(std::ceil(xs[k + 1] - 0.5));
      x1 = std::max(x1, 0);
      x2 = std::min(x2, m_width);
      if (x1 < x2) spans.push_back({x1, x2});
    }
  }
}

bool TPolygonRegion::Contains(int x, int y) const {
  if (y < 0 || y >= m_height) return false;
  // x needs no range check, since the spans were clipped to the width.
  for (const Span& s : m_rows[static_cast<std::size_t>(y)])
    if (x >= s.x1 && x < s.x2) return true;
  return false;
}

bool TPolygonRegion::IsEmpty() const {
  // Empty spans are not stored, so one entry in any row proves a pixel.
  for (const auto& r : m_rows)
    if (!r.empty()) return false;
  return true;
}

}  // namespace snapvane
