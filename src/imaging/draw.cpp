// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/draw.h"

#include <algorithm>
#include <cmath>

namespace snapvane {
namespace {

// Calls f(x, y) for each pixel of the image whose centre is in the box
// [x1, x2] x [y1, y2] (image coordinates, clipped).
template <typename F>
void ForPixelsIn(TBitmap& image, double x1, double y1, double x2, double y2, F f) {
  // Pixel i has its centre at i + 0.5, hence the shift by 0.5. Rounding outward can admit a pixel
  // just outside the box: x1 = 2.2 gives column 1, whose centre is 1.5. So f has to test the
  // centre itself, as both callers do.
  const int ix1 = std::max(0, static_cast<int>(std::floor(x1 - 0.5)));
  const int iy1 = std::max(0, static_cast<int>(std::floor(y1 - 0.5)));
  const int ix2 = std::min(image.Width() - 1, static_cast<int>(std::ceil(x2 - 0.5)));
  const int iy2 = std::min(image.Height() - 1, static_cast<int>(std::ceil(y2 - 0.5)));
  for (int y = iy1; y <= iy2; ++y)
    for (int x = ix1; x <= ix2; ++x) f(x, y, x + 0.5, y + 0.5);
}

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

void FillTriangle(TBitmap& image, const double (&px)[3], const double (&py)[3], TColor color) {
  const double x1 = std::min({px[0], px[1], px[2]}), x2 = std::max({px[0], px[1], px[2]});
  const double y1 = std::min({py[0], py[1], py[2]}), y2 = std::max({py[0], py[1], py[2]});
  ForPixelsIn(image, x1, y1, x2, y2, [&](int x, int y, double cx, double cy) {
    // A centre is inside when no two edges see it on opposite sides, so the corners may run either
    // way round. A product of 0, a centre exactly on an edge line, never rejects a pixel.
    int sign = 0;
    for (int i = 0; i < 3; ++i) {
      const int j = (i + 1) % 3;
      const double c = Cross(px[j] - px[i], py[j] - py[i], cx - px[i], cy - py[i]);
      const int s = c > 0 ? 1 : (c < 0 ? -1 : 0);
      if (s != 0 && sign != 0 && s != sign) return;
      if (s != 0) sign = s;
    }
    image.SetPixel(x, y, color);
  });
}

}  // namespace

void DrawThickLine(TBitmap& image, double x1, double y1, double x2, double y2, double width, TColor color) {
  const double half = std::max(width, 1.0) / 2;
  const double dx = x2 - x1, dy = y2 - y1, len2 = dx * dx + dy * dy;
  ForPixelsIn(image, std::min(x1, x2) - half, std::min(y1, y2) - half, std::max(x1, x2) + half,
              std::max(y1, y2) + half, [&](int x, int y, double cx, double cy) {
                // t is the point of the segment nearest the pixel centre, 0 at the start and 1 at
                // the end. The clamp makes the ends round; a line of zero length has t = 0 and
                // becomes a disc.
                const double t =
                    len2 > 0 ? std::clamp(((cx - x1) * dx + (cy - y1) * dy) / len2, 0.0, 1.0) : 0;
                const double ex = cx - (x1 + t * dx), ey = cy - (y1 + t * dy);
                if (ex * ex + ey * ey <= half * half) image.SetPixel(x, y, color);
              });
}

void DrawRectangle(TBitmap& image, TPixelRect r, int width, TColor color, bool filled) {
  r = ClipRect(r, image.Width(), image.Height());
  if (r.W == 0) return;
  const int x2 = r.X + r.W, y2 = r.Y + r.H;
  // Borders that would meet or overlap are one solid fill: width 3 in a height of 6 gives 6 >= 6.
  if (filled || 2 * width >= std::min(r.W, r.H)) {
    image.FillRect(r.X, r.Y, x2, y2, color);
    return;
  }
  width = std::max(width, 1);
  image.FillRect(r.X, r.Y, x2, r.Y + width, color);
  image.FillRect(r.X, y2 - width, x2, y2, color);
  image.FillRect(r.X, r.Y, r.X + width, y2, color);
  image.FillRect(x2 - width, r.Y, x2, y2, color);
}

double ArrowHeadLength(double width) { return std::max(10.0, 4.0 * width); }

void DrawArrow(TBitmap& image, double x1, double y1, double x2, double y2, double width, TColor color) {
  const double dx = x2 - x1, dy = y2 - y1, len = std::hypot(dx, dy);
  // Without a length there is no direction to divide out, so only the line's dot is drawn.
  if (len <= 0) {
    DrawThickLine(image, x1, y1, x2, y2, width, color);
    return;
  }
  const double ux = dx / len, uy = dy / len;
  // A short arrow is all head: with length 6 and width 1 the head is cut from 10 to 6, and its
  // base lies at the tail.
  const double head = std::min(ArrowHeadLength(width), len), halfBase = head * 0.5;
  // The shaft stops inside the head so its round end does not show past
  // the triangle's base corners.
  const double bx = x2 - ux * head, by = y2 - uy * head;
  DrawThickLine(image, x1, y1, bx + ux * head * 0.5, by + uy * head * 0.5, width, color);
  // (-uy, ux) is the direction turned by a quarter, so the base corners sit halfBase to either
  // side of the shaft.
  const double px[3] = {x2, bx - uy * halfBase, bx + uy * halfBase};
  const double py[3] = {y2, by + ux * halfBase, by - ux * halfBase};
  FillTriangle(image, px, py, color);
}

}  // namespace snapvane
