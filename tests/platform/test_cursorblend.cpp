// SPDX-License-Identifier: GPL-3.0-or-later
// Cursor compositing checked against its definition: a premultiplied
// cursor pixel over the capture gives src + dst x (255 - alpha) / 255,
// rounded to the nearest level and clipped at 255, over backgrounds that
// are not black; and what the cursor covers beyond the capture's right
// edge is clipped, never written into the row's padding or the next row.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "platform/desktop.h"

namespace snapvane {
namespace {

int Composite(int src, int dst, int alpha) {
  return static_cast<int>(std::min(255.0, std::round(src + dst * (255.0 - alpha) / 255.0)));
}

TEST(CursorBlend, PremultipliedPixelsOverAnyBackgroundRoundToTheNearestLevel) {
  std::mt19937 rng(17);
  for (const TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
    for (int trial = 0; trial < 400; ++trial) {
      // Alpha and colour: premultiplied (channel <= alpha) mostly; some
      // pixels brighter than their alpha (additive cursors) too.
      const int a = trial < 4 ? std::array<int, 4>{0, 1, 254, 255}[trial] : static_cast<int>(rng() % 256);
      auto channel = [&] {
        return trial % 7 == 0 ? static_cast<int>(rng() % 256) : static_cast<int>(rng() % (a + 1));
      };
      const int r = channel(), g = channel(), b = channel();
      if (a == 0 && r == 0 && g == 0 && b == 0) continue;
      const TColor under =
          RGB(static_cast<int>(rng() % 256), static_cast<int>(rng() % 256), static_cast<int>(rng() % 256));
      TBitmap target(3, 1, format);
      target.Fill(under);
      TCursorImage c;
      c.width = c.height = 1;
      c.x = 1;
      c.pixels = {static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
                  static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b)};
      DrawCursorImage(c, 0, 0, target);
      const TColor got = target.Pixel(1, 0);
      SCOPED_TRACE("alpha " + std::to_string(a) + " rgb " + std::to_string(r) + "," + std::to_string(g) +
                   "," + std::to_string(b));
      ASSERT_EQ(GetRValue(got), Composite(r, GetRValue(under), a));
      ASSERT_EQ(GetGValue(got), Composite(g, GetGValue(under), a));
      ASSERT_EQ(GetBValue(got), Composite(b, GetBValue(under), a));
      ASSERT_EQ(target.Pixel(0, 0), under);
      ASSERT_EQ(target.Pixel(2, 0), under);
    }
  }
}

TEST(CursorBlend, OpaquePixelsPastTheRightEdgeTouchNeitherPaddingNorTheNextRow) {
  // 24-bit rows of 5 pixels have one byte of padding; 32-bit rows none, so
  // there the next row's first pixel is the first thing overwritten.
  for (const TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
    TBitmap target(5, 3, format);
    target.Fill(RGB(10, 20, 30));
    const int used = 5 * (format == TPixelFormat::pf32bit ? 4 : 3);
    for (int y = 0; y < 3; ++y)
      for (int p = used; p < target.RowLength(); ++p) target.ScanLine(y)[p] = 0xA5;
    TCursorImage c;
    c.width = 4;
    c.height = 2;
    c.x = 3;  // columns 3 to 6 of rows 0 and 1: two of them inside
    c.y = 0;
    c.pixels.assign(8, 0xFFFFFFFFu);
    DrawCursorImage(c, 0, 0, target);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(target.Pixel(x, y), y < 2 && x >= 3 ? kWhite : RGB(10, 20, 30)) << x << "," << y;
      for (int p = used; p < target.RowLength(); ++p)
        EXPECT_EQ(target.ScanLine(y)[p], 0xA5) << "padding of row " << y;
    }
  }
}

}  // namespace
}  // namespace snapvane
