// SPDX-License-Identifier: GPL-3.0-or-later
// Compositing of a premultiplied ARGB cursor into a capture.
#include <algorithm>

#include "platform/desktop.h"

namespace snapvane {

namespace {

// dst * (255 - a) / 255 + src, rounded, for one premultiplied channel.
inline int Over(int src, int dst, int alpha) {
  // Adding 127 before the division rounds to nearest: src 50 over dst 200 at alpha 128 gives 25527
  // / 255 = 100, plus 50 = 150. The cap matters when a colour exceeds its alpha, since the sum
  // would otherwise wrap in the callers' byte casts.
  return std::min(255, src + (dst * (255 - alpha) + 127) / 255);
}

}  // namespace

void DrawCursorImage(const TCursorImage& cursor, int originX, int originY, TBitmap& target) {
  if (cursor.width <= 0 || cursor.height <= 0 || target.Empty()) return;
  // The loops index pixels unchecked, so a short array draws nothing at all. Widening before
  // multiplying keeps the product out of int range trouble.
  if (cursor.pixels.size() < static_cast<std::size_t>(cursor.width) * static_cast<std::size_t>(cursor.height))
    return;
  const int left = cursor.x - cursor.xhot - originX;
  const int top = cursor.y - cursor.yhot - originY;
  // Clips in cursor coordinates: left = -3 starts at column 3, which lands on target column 0. A
  // cursor wholly outside leaves an empty range.
  const int x1 = std::max(0, -left), y1 = std::max(0, -top);
  const int x2 = std::min(cursor.width, target.Width() - left);
  const int y2 = std::min(cursor.height, target.Height() - top);
  const TPixelFormat format = target.PixelFormat();
  const bool direct = format == TPixelFormat::pf32bit || format == TPixelFormat::pf24bit;
  const int step = format == TPixelFormat::pf32bit ? 4 : 3;
  for (int cy = y1; cy < y2; ++cy) {
    const std::uint32_t* src = cursor.pixels.data() + static_cast<std::size_t>(cy) * cursor.width;
    const int ty = cy + top;
    for (int cx = x1; cx < x2; ++cx) {
      const std::uint32_t argb = src[cx];
      const int a = static_cast<int>(argb >> 24);
      // A pixel with zero alpha but some colour still adds light to the target, so only all-zero
      // pixels are skipped.
      if (a == 0 && (argb & 0xFFFFFF) == 0) continue;  // fully transparent
      const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
      const int tx = cx + left;
      if (direct) {
        std::uint8_t* p = target.ScanLine(ty) + tx * step;
        // Bytes lie blue, green, red; a 32-bit pixel's fourth byte stays as it was.
        p[0] = static_cast<std::uint8_t>(Over(b, p[0], a));
        p[1] = static_cast<std::uint8_t>(Over(g, p[1], a));
        p[2] = static_cast<std::uint8_t>(Over(r, p[2], a));
      } else {
        const TColor d = target.Pixel(tx, ty);
        target.SetPixel(tx, ty,
                        RGB(Over(r, GetRValue(d), a), Over(g, GetGValue(d), a), Over(b, GetBValue(d), a)));
      }
    }
  }
}

}  // namespace snapvane
