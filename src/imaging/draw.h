// SPDX-License-Identifier: GPL-3.0-or-later
// Plain shapes drawn straight into a 24-bit picture (the command line's
// rectangle and arrow): solid colour, no smoothing, every pixel whose
// centre lies inside the shape is set.
#pragma once

#include "imaging/bitmap.h"
#include "imaging/redact.h"

namespace snapvane {

// A line of the given width (at least 1) with round ends.
void DrawThickLine(TBitmap& image, double x1, double y1, double x2, double y2, double width, TColor color);

// The outline of r drawn inside it with the given width; filled: the whole
// rectangle.
void DrawRectangle(TBitmap& image, TPixelRect r, int width, TColor color, bool filled);

// The length of the arrow head along the shaft for a line width.
double ArrowHeadLength(double width);

// A line from (x1, y1) to (x2, y2) ending in a filled triangular head at
// (x2, y2).
void DrawArrow(TBitmap& image, double x1, double y1, double x2, double y2, double width, TColor color);

}  // namespace snapvane
