// SPDX-License-Identifier: GPL-3.0-or-later
// Integer line walker: every point from the start up to, not including, the
// end, one step along the longer axis at a time (the points a line
// digitiser hands its callback).
#pragma once

#include <cstdlib>

namespace snapvane {

template <class Visit>
void WalkLine(int x1, int y1, int x2, int y2, Visit visit) {
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  const int steps = dx > dy ? dx : dy;
  // Bresenham: err tracks the distance to the ideal line along the minor axis.
  int x = x1, y = y1;
  int err = (dx > dy ? dx : -dy) / 2;
  for (int i = 0; i < steps; ++i) {
    visit(x, y);
    const int e = err;
    if (e > -dx) {
      err -= dy;
      x += sx;
    }
    if (e < dy) {
      err += dx;
      y += sy;
    }
  }
}

}  // namespace snapvane
