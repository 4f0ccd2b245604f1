// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "imaging/imageproc.h"
#include "imaging/parallel.h"

namespace snapvane {

namespace {

inline std::uint8_t Clamp255(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Blend of the previous pixel p (weight a) and the current pixel q (weight
// b = 4096 - a), each channel rounded halves to even and clamped. a is
// negative when a shift was rounded up, so the sums may leave 0..255.
struct Blender {
  int a, b;
  inline void operator()(const std::uint8_t* p, const std::uint8_t* q, std::uint8_t* out) const {
    // With a = 1024, p = 100 and q = 200 give 175. With a = -1024, b is 5120, so p = 0 and q = 255
    // give about 319, which the clamp brings back to 255.
    for (int c = 0; c < 3; ++c)
      out[c] = Clamp255(
          RoundDiv4096(static_cast<std::int64_t>(p[c]) * a + static_cast<std::int64_t>(q[c]) * b + 2048));
  }
};

inline void Put(std::uint8_t* d, const std::uint8_t* s) {
  d[0] = s[0];
  d[1] = s[1];
  d[2] = s[2];
}

void FillRow24(std::uint8_t* row, int width, const std::uint8_t* px) {
  for (int x = 0; x < width; ++x) Put(row + 3 * x, px);
}

}  // namespace

// Direction 1 flips top to bottom by copying whole rows, whatever the format. Any other value
// flips left to right, bit by bit for 1-bit images and in 3-byte pixels otherwise.
void MirrorBitmap(TBitmap& image, int direction) {
  const int w = image.Width(), h = image.Height();
  if (image.Empty()) return;
  TBitmap result(w, h, image.PixelFormat());
  const bool oneBit = image.PixelFormat() == TPixelFormat::pf1bit;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* d = result.ScanLine(y);
    if (direction == 1) {
      std::memcpy(d, image.ScanLine(h - 1 - y), static_cast<std::size_t>(image.RowLength()));
      continue;
    }
    const std::uint8_t* s = image.ScanLine(y);
    if (oneBit) {
      // The loop only sets bits, so the row must start at zero.
      std::memset(d, 0, static_cast<std::size_t>(result.RowLength()));
      for (int x = 0; x < w; ++x) {
        const int sx = w - 1 - x;
        // The leftmost pixel is the top bit of a byte: for w = 10, x = 0 reads sx = 9, which is
        // byte 1, mask 0x40.
        if (s[sx >> 3] & (0x80 >> (sx & 7))) d[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
      }
    } else {
      for (int x = 0; x < w; ++x) Put(d + 3 * x, s + 3 * (w - 1 - x));
    }
  }
  CopyBitmap(result, image);
}

void RotateQuarterCCW(const TBitmap& source, TBitmap& target) {
  const int w = source.Width(), h = source.Height();
  TBitmap result(h, w, TPixelFormat::pf24bit);
  // result(x, y) = source(W - 1 - y, x): result row y is source column W-1-y.
  ParallelFor(0, w, 64, [&](int lo, int hi) {
    // Each range writes only its own result rows and merely reads the source, so ranges need no
    // locking.
    for (int y = lo; y < hi; ++y) {
      std::uint8_t* d = result.ScanLine(y);
      const int sx = 3 * (w - 1 - y);
      for (int x = 0; x < h; ++x) Put(d + 3 * x, source.ScanLine(x) + sx);
    }
  });
  target = std::move(result);
}

void RotateQuarterCW(const TBitmap& source, TBitmap& target) {
  const int w = source.Width(), h = source.Height();
  TBitmap result(h, w, TPixelFormat::pf24bit);
  // result(x, y) = source(y, H - 1 - x): result row y is source column y, bottom up.
  ParallelFor(0, w, 64, [&](int lo, int hi) {
    for (int y = lo; y < hi; ++y) {
      std::uint8_t* d = result.ScanLine(y);
      for (int x = 0; x < h; ++x) Put(d + 3 * x, source.ScanLine(h - 1 - x) + 3 * y);
    }
  });
  target = std::move(result);
}

// The absolute values make the sizes the same for both signs of the angle. D and E are the empty
// rows and columns that passes 2 and 3 cut off at the top and left. For 100 x 50 at 30 degrees (t
// = 0.268, s = 0.5): W1 = 114, D = 7, H2a = 108, E = 14, H2 = 94, W3 = 112.
TShearSizes ShearSizes(int width, int height, double degrees) {
  const double theta = degrees * std::numbers::pi / 180.0;
  const double t = std::fabs(std::sin(theta / 2) / std::cos(theta / 2));
  const double s = std::fabs(std::sin(theta));
  TShearSizes z{};
  z.W1 = RoundToInt(height * t + width + 1);
  z.D = RoundToInt((z.W1 - width) * s);
  z.H2a = RoundToInt(s * z.W1 + height + 1);
  z.E = RoundToInt(t * (z.H2a - height - z.D));
  z.H2 = z.H2a - 2 * z.D;
  z.W3 = RoundToInt(t * z.H2 + z.W1 + 1 - 2 * z.E);
  return z;
}

namespace {

// Three-shear rotation of work (W x H, 24-bit) by angle (-45..45, not 0)
// into image.
void ShearRotate(const TBitmap& work, TBitmap& image, int angle, bool aa, TColor background,
                 const TProgressFn& progress) {
  const int W = work.Width(), H = work.Height();
  const double theta = angle * std::numbers::pi / 180.0;
  const double T = std::fabs(std::sin(theta / 2) / std::cos(theta / 2));
  const double S = std::fabs(std::sin(theta));
  const bool positive = theta > 0;
  const TShearSizes z = ShearSizes(W, H, angle);
  // Blue comes first, matching the byte order of a 24-bit pixel.
  const std::uint8_t F[3] = {static_cast<std::uint8_t>(GetBValue(background)),
                             static_cast<std::uint8_t>(GetGValue(background)),
                             static_cast<std::uint8_t>(GetRValue(background))};

  // One step per row or column of each pass; the extra 0.5 keeps the last report below 100.
  const double total = H + z.W1 + z.H2 + 0.5;
  // A pass of count items reports count times, spread over the pass as the
  // first range of its ParallelFor advances (only the calling thread runs
  // that range, so the reports keep their order); the rest when it ends.
  struct TPassProgress {
    const TProgressFn& progress;
    double total;
    // from counts the steps of the earlier passes, count those of this pass, and next is the first
    // step not yet reported.
    int from, count, next = 0;
    void Advance(int done, int items) {
      if (!progress || items <= 0) return;
      // Scales the range's progress to the whole pass: 2 of 4 items with count 114 gives 57, so
      // steps 0 to 56 are out. The product is taken in 64 bits to avoid overflow.
      const int target = static_cast<int>(static_cast<long long>(done) * count / items);
      for (; next < target; ++next) progress(static_cast<int>((from + next) * 100 / total));
    }
    void Finish() { Advance(1, 1); }
  };

  // Pass 1: rows of work into A (W1 x H), shifted right.
  TBitmap A(z.W1, H, TPixelFormat::pf24bit);
  TPassProgress pass1{progress, total, 0, H};
  ParallelFor(0, H, 16, [&](int lo, int hi) {
    for (int r = lo; r < hi; ++r) {
      if (lo == 0) pass1.Advance(r - lo, hi - lo);
      // Both forms shift right by zero or more: lower rows move furthest for a positive angle,
      // upper rows for a negative one.
      const double s = positive ? r * T : (H - r) * T;
      const int k = RoundToInt(s);
      std::uint8_t* d = A.ScanLine(r);
      const std::uint8_t* src = work.ScanLine(r);
      FillRow24(d, z.W1, F);
      const int x0 = std::max(0, -k), x1 = std::min(W, z.W1 - k);
      if (!aa) {
        if (x1 > x0) std::memcpy(d + 3 * (k + x0), src + 3 * x0, static_cast<std::size_t>(x1 - x0) * 3);
        continue;
      }
      // The part of the shift lost by rounding, in 1/4096 pixel. Row 3 with T = 0.26795 has s =
      // 0.8038 and k = 1, so a = -803 and b = 4899.
      const int a = static_cast<int>(std::trunc((s - k) * 4096));
      const Blender blend{a, 4096 - a};
      // Starting from the background blends the left edge into it.
      const std::uint8_t* p = F;
      for (int x = 0; x < W; ++x) {
        const std::uint8_t* q = src + 3 * x;
        const int t = k + x;
        if (t >= 0 && t < z.W1) blend(p, q, d + 3 * t);
        p = q;
      }
      // With a positive weight the last pixel spills into one more column, which is blended with
      // the background here.
      if (a > 0 && k + W < z.W1 && k + W >= 0) blend(p, F, d + 3 * (k + W));
    }
  });

  // Pass 2: columns of A into B (W1 x H2), shifted down. Columns are worked
  // in strips so that reads and writes stay within a few cache lines.
  pass1.Finish();
  TBitmap B(z.W1, z.H2, TPixelFormat::pf24bit);
  TPassProgress pass2{progress, total, H, z.W1};
  constexpr int kStrip = 32;
  const int strips = (z.W1 + kStrip - 1) / kStrip;
  ParallelFor(0, strips, 1, [&](int lo, int hi) {
    int off[kStrip], wa[kStrip];
    // The last pixel used in each column, so blending can run down all columns of a strip while
    // reading row by row. The pointers lead into A, which must stay alive and unchanged until this
    // pass ends.
    const std::uint8_t* prev[kStrip];
    for (int strip = lo; strip < hi; ++strip) {
      if (lo == 0) pass2.Advance(strip - lo, hi - lo);
      const int xb = strip * kStrip, xe = std::min(z.W1, xb + kStrip), n = xe - xb;
      for (int i = 0; i < n; ++i) {
        const int x = xb + i;
        // A positive angle pushes the left columns down furthest, a negative one the right
        // columns.
        const double s = positive ? (z.W1 - x) * S : x * S;
        const int k = RoundToInt(s);
        wa[i] = RoundToInt((s - k) * 4096);
        // Taking off D drops the empty rows at the top, so off may be negative and each target row
        // is checked against B's height.
        off[i] = k - z.D;
        prev[i] = F;
      }
      // The shifted columns do not cover the whole height of B, so the strip is filled first.
      for (int y = 0; y < z.H2; ++y) FillRow24(B.ScanLine(y) + 3 * xb, n, F);
      for (int y = 0; y < H; ++y) {
        const std::uint8_t* srow = A.ScanLine(y) + 3 * xb;
        for (int i = 0; i < n; ++i) {
          const int t = y + off[i];
          // Rows cut off at the top leave prev at the background, so the first visible pixel of a
          // column blends with it.
          if (t < 0 || t >= z.H2) continue;
          const std::uint8_t* q = srow + 3 * i;
          std::uint8_t* d = B.ScanLine(t) + 3 * (xb + i);
          if (aa) {
            Blender{wa[i], 4096 - wa[i]}(prev[i], q, d);
            prev[i] = q;
          } else {
            Put(d, q);
          }
        }
      }
      if (aa) {
        for (int i = 0; i < n; ++i) {
          const int t = off[i] + H;
          if (wa[i] > 0 && t < z.H2 && t >= 0)
            Blender{wa[i], 4096 - wa[i]}(prev[i], F, B.ScanLine(t) + 3 * (xb + i));
        }
      }
    }
  });

  // The calling thread reports only while it runs the first range, so the remaining steps are sent
  // once all ranges are done.
  pass2.Finish();
  // Pass 3: rows of B into the image (W3 x H2), shifted right.
  A = TBitmap();
  image.SetFillColor(background);
  image.SetHeight(z.H2);
  image.SetWidth(z.W3);
  // Pass 3 writes only the sheared span of each row; the corners keep this fill.
  image.Fill(background);
  TPassProgress pass3{progress, total, H + z.W1, z.H2};
  ParallelFor(0, z.H2, 16, [&](int lo, int hi) {
    for (int y = lo; y < hi; ++y) {
      if (lo == 0) pass3.Advance(y - lo, hi - lo);
      const double s = positive ? y * T : (z.H2 - y) * T;
      const int k = RoundToInt(s);
      const int a = RoundToInt((s - k) * 4096);
      const int o = k - z.E;
      const Blender blend{a, 4096 - a};
      std::uint8_t* d = image.ScanLine(y);
      const std::uint8_t* src = B.ScanLine(y);
      // Clips to source columns that land inside the image. In the 100 x 50 example at 30 degrees,
      // row 0 has o = -14, so columns 14..113 go to 0..99.
      const int x0 = std::max(0, -o), x1 = std::min(z.W1, z.W3 - o);
      if (!aa) {
        if (x1 > x0) std::memcpy(d + 3 * (x0 + o), src + 3 * x0, static_cast<std::size_t>(x1 - x0) * 3);
        continue;
      }
      const std::uint8_t* p = F;
      for (int x = x0; x < x1; ++x) {
        const std::uint8_t* q = src + 3 * x;
        blend(p, q, d + 3 * (x + o));
        p = q;
      }
      const int t = o + z.W1;
      if (a > 0 && t < z.W3 && t >= 0) blend(p, F, d + 3 * t);
    }
  });
  pass3.Finish();
}

}  // namespace

void RotateBitmap24(TBitmap& image, int angle, bool antialias, TColor background,
                    const TProgressFn& progress) {
  // The remainder lies in -359..359, so at most four quarter turns follow.
  angle %= 360;  // C++ % keeps the sign of the angle
  TBitmap work;
  if (angle >= -45 && angle <= 45) {
    CopyBitmap(image, work);
  } else if (angle > 45) {
    // Each turn reads image and writes work; the copy back happens only if another turn follows,
    // so the loop ends with the result in work. An angle of 200 goes to 110, then 20.
    for (;;) {
      RotateQuarterCCW(image, work);
      angle -= 90;
      if (angle <= 45) break;
      CopyBitmap(work, image);
    }
  } else {
    for (;;) {
      RotateQuarterCW(image, work);
      angle += 90;
      if (angle >= -45) break;
      CopyBitmap(work, image);
    }
  }
  // Multiples of 90 end here without loss and without progress reports. The shears would pad even
  // at angle 0, turning 100 x 50 into 102 x 51.
  if (angle == 0) {
    CopyBitmap(work, image);
    return;
  }
  ShearRotate(work, image, angle, antialias, background, progress);
}

// Walks the result and maps each pixel back to the source, so no holes appear. At 90 degrees ca =
// 0 and sa = -1: a 100 x 50 image becomes 50 x 100, and result pixel (0, 0) reads source pixel
// (99, 0).
void RotateBitmap1(TBitmap& image, int angle, bool fillWhite, const TProgressFn& progress) {
  const double phi = angle / -57.295779513082320877;
  const double ca = std::trunc(std::cos(phi) * 10000) / 10000;
  const double sa = std::trunc(std::sin(phi) * 10000) / 10000;
  const int W = image.Width(), H = image.Height();
  const int nw = static_cast<int>(std::trunc(std::fabs(W * ca) + std::fabs(H * sa)));
  const int nh = static_cast<int>(std::trunc(std::fabs(W * sa) + std::fabs(H * ca)));
  TBitmap result(nw, nh, TPixelFormat::pf1bit);
  // Centres are in pixel coordinates: a width of 50 has its centre at 24.5.
  const double cxN = nw / 2.0 - 0.5, cyN = nh / 2.0 - 0.5;
  const double cxS = W / 2.0 - 0.5, cyS = H / 2.0 - 0.5;
  for (int y = 0; y < nh; ++y) {
    std::uint8_t* d = result.ScanLine(y);
    std::memset(d, 0, static_cast<std::size_t>(result.RowLength()));
    const double dy = y - cyN;
    for (int x = 0; x < nw; ++x) {
      const double dx = x - cxN;
      // Truncation goes towards zero, so a position between -1 and 0 still reads column 0; the
      // same holds for rows below.
      const int sx = static_cast<int>(std::trunc(cxS + ca * dx + sa * dy));
      const int sy = static_cast<int>(std::trunc(cyS - sa * dx + ca * dy));
      bool bit;
      if (sx >= 0 && sx < W && sy >= 0 && sy < H)
        bit = (image.ScanLine(sy)[sx >> 3] & (0x80 >> (sx & 7))) != 0;
      else
        bit = fillWhite;
      if (bit) d[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
    if (progress) progress(static_cast<int>(y * 100.0 / nh));
  }
  CopyBitmap(result, image);
}

void ResizeCanvasBitmap(TBitmap& image, int width, int height, TColor background) {
  // A zero side leaves the image as it is.
  if (width == 0 || height == 0) return;
  image.SetFillColor(background);
  image.SetWidth(width);
  image.SetHeight(height);
}

// X2 and Y2 are exclusive. The target is reset before the image is read, so the two must be
// different bitmaps.
void CropToSelection(const TBitmap& image, const TSelection& selection, TBitmap& target) {
  const int x1 = selection.X1(), y1 = selection.Y1();
  const int w = selection.X2() - x1, h = selection.Y2() - y1;
  target = TBitmap();
  target.SetPixelFormat(image.PixelFormat());
  target.SetFillColor(kWhite);
  target.SetSize(w, h);
  if (target.Empty()) return;
  const auto polygons = selection.Polygons();
  auto copySpan = [&](int y, int xa, int xb) {
    const int sy = y + y1;
    if (sy < 0 || sy >= image.Height()) return;
    // Keeps x + x1 inside the image: with x1 = -5, a box 25 wide and an image 10 wide, only x =
    // 5..14 is copied.
    xa = std::max(xa, -x1);
    xb = std::min(xb, image.Width() - x1);
    for (int x = xa; x < xb; ++x) target.SetPixel(x, y, image.Pixel(x + x1, sy));
  };
  if (polygons.empty()) {
    for (int y = 0; y < h; ++y) copySpan(y, 0, w);
    return;
  }
  // Each polygon is a copy, shifted to the box's origin. Its spans are added to the target, so
  // several polygons give their union.
  for (auto polygon : polygons) {
    for (TPoint& p : polygon) {
      p.x -= x1;
      p.y -= y1;
    }
    TPolygonRegion region(polygon, w, h);
    if (image.PixelFormat() == TPixelFormat::pf24bit) {
      region.ForEachSpan([&](int y, int xa, int xb) {
        const int sy = y + y1;
        xa = std::max(xa, -x1);
        xb = std::min(xb, image.Width() - x1);
        // An empty span must stop here, as a negative length would turn into a huge size in
        // memcpy.
        if (sy < 0 || sy >= image.Height() || xa >= xb) return;
        std::memcpy(target.ScanLine(y) + 3 * xa, image.ScanLine(sy) + 3 * (xa + x1),
                    static_cast<std::size_t>(xb - xa) * 3);
      });
    } else {
      region.ForEachSpan(copySpan);
    }
  }
}

// ---------------------------------------------------------------------------
// TImageProc methods

void TImageProc::MirrorImage(int direction) {
  // A null result ends the method without EndOperation; the other two methods follow the same
  // pattern.
  TBitmap* image = BeginOperation({TPixelFormat::pf24bit, TPixelFormat::pf1bit});
  if (!image) return;
  MirrorBitmap(*image, direction);
  EndOperation();
}

void TImageProc::RotateImage(int angle, bool antialias) {
  TBitmap* image = BeginOperation({TPixelFormat::pf24bit, TPixelFormat::pf1bit});
  if (!image) return;
  // A 1-bit image ignores antialias, and its corners are set when OwnBackground() is not zero.
  if (image->PixelFormat() == TPixelFormat::pf1bit)
    RotateBitmap1(*image, angle, OwnBackground() != 0, ProgressFn());
  else
    RotateBitmap24(*image, angle, antialias, Background(), ProgressFn());
  EndOperation();
}

void TImageProc::ResizeCanvas(int width, int height) {
  TBitmap* image = BeginOperation({});
  if (!image) return;
  ResizeCanvasBitmap(*image, width, height, Background());
  EndOperation();
}

}  // namespace snapvane
