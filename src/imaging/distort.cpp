// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/distort.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "imaging/imageproc.h"

namespace snapvane {

namespace {

// Applies three effects in place to 24-bit images: a wave and a lens that fetch each pixel from a
// displaced position, and a bump map that lights pixels by the slope of their brightness. Because
// an output pixel may depend on neighbours already overwritten, each effect first secures its
// input: the wave copies the image, the lens collects its result in a separate block, and the bump
// map tables the luminance. Images of another format or without pixels are left unchanged. The
// TImageProc methods at the end pass their arguments to these functions through ApplyEffect.
constexpr double kPi = std::numbers::pi;

// Trunc(v) limited to lo..hi; NaN counts as lo. Done in floating point so
// that a far position never overflows the integer conversion.
int TruncClamp(double v, int lo, int hi) {
  const double t = std::trunc(v);
  if (!(t >= lo)) return lo;
  if (t >= hi) return hi;
  return static_cast<int>(t);
}

// The callers also rely on the emptiness test: with width and height at least 1, limits such as w
// - 1 are valid and h can be a divisor.
bool Is24(const TBitmap& image) { return image.PixelFormat() == TPixelFormat::pf24bit && !image.Empty(); }

}  // namespace

// ---------------------------------------------------------------------------
// Wave

void WaveImage(TBitmap& image, int amplitude, int waveLength, int phase, bool reflective,
               const TProgressFn& progress) {
  // A wave length of 0 would divide by zero below. An amplitude of 0 would make the reflective
  // mode fetch the centre for every pixel.
  if (!Is24(image) || amplitude == 0 || waveLength == 0) return;
  TBitmap source;
  CopyBitmap(image, source);
  const int w = image.Width(), h = image.Height();
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  const double hw = w / 2.0, hh = h / 2.0;
  // The shorter side is stretched so that the rings are circles.
  double sx = 1, sy = 1;
  // For a 200 x 100 image sy is 2, so a point 50 rows from the centre gets the same distance as
  // one 100 columns away. The stretch is divided out again when the source position is computed.
  if (hw < hh)
    sx = hh / hw;
  else if (hw > hh)
    sy = hw / hh;
  const double a = amplitude;
  const double phi = phase * kPi / 180;
  // Rows here count from the bottom row (0) upwards.
  auto row = [&](int iy) { return source.ScanLine(h - 1 - iy); };
  for (int y = 0; y < h; ++y) {
    std::uint8_t* out = image.ScanLine(h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const double dx = (x - cx) * sx, dy = (y - cy) * sy;
      const double d = std::sqrt(dx * dx + dy * dy);
      // One full period spans 2 * waveLength units of distance: with waveLength 10 the pattern
      // repeats every 20. phase shifts it in degrees.
      const double t = std::sin(d / (2.0 * waveLength) * (2 * kPi) + phi);
      double px, py;
      // The amplitude means different things in the two modes. Reflective scales the offset from
      // the centre, so amplitude 5 at t = 1 samples five times as far out. Otherwise it is a shift
      // along both axes, 5 units each in stretched coordinates.
      if (reflective) {
        const double D = std::fabs(t) * a;
        px = D * dx / sx + cx;
        py = D * dy / sy + cy;
      } else {
        const double D = t * a;
        px = (D + dx) / sx + cx;
        py = (D + dy) / sy + cy;
      }
      // Clamped first to w - 2, then to 0 (a 1-pixel-wide image samples 0, 1).
      const double tx = std::trunc(px), ty = std::trunc(py);
      // The limits are tested on the floating-point value, so only a position already in range is
      // converted to int.
      const int ix = tx > w - 2 ? std::max(w - 2, 0) : (tx < 0 ? 0 : static_cast<int>(tx));
      const int iy = ty > h - 2 ? std::max(h - 2, 0) : (ty < 0 ? 0 : static_cast<int>(ty));
      double fx = px - tx, fy = py - ty;
      // Truncation goes towards zero, which leaves a negative fraction for negative positions.
      // Adding 1 keeps the blend weights within 0..1: px = -0.3 gives ix = 0 and fx = 0.7.
      if (fx < 0) fx += 1;
      if (fy < 0) fy += 1;
      // Neighbours outside the image count as 0.
      const bool hasX1 = ix + 1 < w, hasY1 = iy + 1 < h;
      const std::uint8_t* r0 = row(iy);
      const std::uint8_t* r1 = hasY1 ? row(iy + 1) : nullptr;
      for (int c = 0; c < 3; ++c) {
        const double c00 = r0[3 * ix + c];
        const double c10 = hasX1 ? r0[3 * (ix + 1) + c] : 0;
        const double c01 = r1 ? r1[3 * ix + c] : 0;
        const double c11 = r1 && hasX1 ? r1[3 * (ix + 1) + c] : 0;
        // Bilinear blend: first along x in both rows, then along y. The four weights add up to 1,
        // so the clamp only has rounding errors to catch.
        const double v = (1 - fy) * ((1 - fx) * c00 + fx * c10) + fy * ((1 - fx) * c01 + fx * c11);
        out[3 * x + c] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    }
    if (progress) progress(static_cast<int>(y * 100.0 / h));
  }
}

// ---------------------------------------------------------------------------
// Lens

namespace {

// Where a ray through the cap at distance X from its axis (cap height z) meets
// the image plane, for refraction index n.
double Refract(double X, double z, double n) {
  const double len = std::sqrt(X * X + z * z);
  // On the axis at height 0 the ratio would be 0 / 0, so the angle is set to a right angle,
  // meaning no tilt.
  const double alpha = len > 0 ? std::acos(std::clamp(X / len, -1.0, 1.0)) : kPi / 2;
  const double gamma = std::asin(std::clamp(std::sin(kPi / 2 - alpha) / n, -1.0, 1.0));
  // The ray is bent by the difference between the incoming angle and gamma. With n = 1 both are
  // equal and X comes back unchanged. With X = z = 1 and n = 2 they are 45 and about 20.7 degrees,
  // giving about 0.55: a point nearer the axis is fetched, which magnifies.
  return X - std::tan(kPi / 2 - alpha - gamma) * z;
}

}  // namespace

void LensImage(TBitmap& image, int x, int y, int width, int height, double refraction,
               const TProgressFn& progress) {
  if (!Is24(image)) return;
  const double n = refraction >= 1 ? refraction : 1;  // NaN too
  const int w = image.Width(), h = image.Height();
  // 64-bit centres keep the sums with half the width and height from overflowing int.
  const std::int64_t cx = x, cy = y;
  const int x1 = static_cast<int>(std::clamp<std::int64_t>(cx - width / 2, 0, w - 1));
  const int y1 = static_cast<int>(std::clamp<std::int64_t>(cy - height / 2, 0, h - 1));
  const int x2 = static_cast<int>(std::clamp<std::int64_t>(cx + width / 2, 0, w - 1));
  const int y2 = static_cast<int>(std::clamp<std::int64_t>(cy + height / 2, 0, h - 1));
  const int rw = x2 - x1, rh = y2 - y1;
  // Also the way out for sizes of 1 or less: width 1 halves to 0, and a negative width puts x2
  // left of x1 or on it.
  if (rw <= 0 || rh <= 0) return;
  // The half axes come from the clipped rectangle, so a lens reaching over the image edge is
  // fitted into what remains instead of being cut off.
  const double a = rw / 2.0, b = rh / 2.0, r = std::min(a, b);
  // The block reads the unchanged image and replaces its rectangle at the end.
  std::vector<TRGB24> block(static_cast<std::size_t>(rw) * static_cast<std::size_t>(rh));
  auto pixel = [&](int px, int py) { return reinterpret_cast<const TRGB24*>(image.ScanLine(py))[px]; };
  for (int u = 0; u < rw; ++u) {
    // Offsets are taken at pixel centres: with rw = 4 they run -1.5, -0.5, 0.5, 1.5. Y below is
    // measured upwards in the same way.
    const double X = u - a + 0.5;
    for (int i = 0; i < rh; ++i) {
      const double Y = b - i - 0.5;
      int sx = x1 + u, sy = y1 + i;
      // True inside the ellipse with half axes a and b. Pixels in the corners keep their own
      // position and are copied as they are.
      if (b * b - b * b * X * X / (a * a) > Y * Y) {
        // Height of the cap: r in the centre, falling to 0 at the rim. The max catches a slightly
        // negative value from rounding.
        const double z = std::sqrt(std::max(0.0, (1 - X * X / (a * a) - Y * Y / (b * b)) * r * r));
        // Each axis is refracted on its own. Adding a turns the offset back into a column, and
        // truncation drops the half: with n = 1, ox + a is u + 0.5 and gives column u again.
        const double ox = Refract(X, z, n), oy = Refract(Y, z, n);
        // Columns and rows are clamped to the image size, so the offset
        // position can still pass the last column or row: keep it inside.
        sx = std::min(x1 + TruncClamp(ox + a, 0, w - 1), w - 1);
        sy = std::min(y1 + TruncClamp(b - oy, 0, h - 1), h - 1);
      }
      block[static_cast<std::size_t>(i) * rw + u] = pixel(sx, sy);
    }
    if (progress) progress(static_cast<int>((u + 1) * 100.0 / rw));
  }
  for (int i = 0; i < rh; ++i)
    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(i) * rw, rw,
                reinterpret_cast<TRGB24*>(image.ScanLine(y1 + i)) + x1);
}

// ---------------------------------------------------------------------------
// Bump map

const std::array<std::uint8_t, 256 * 256>& BumpLightTable() {
  // Built once, on the first call, and shared by later ones.
  static const std::array<std::uint8_t, 256 * 256> kTable = [] {
    std::array<std::uint8_t, 256 * 256> t{};
    for (int i = 0; i < 256; ++i)
      for (int j = 0; j < 256; ++j) {
        // Brightness falls linearly from the middle entry to 0 at a distance of 128. Entry (192,
        // 128) has nx = 0.5, so v = 0.5 and the value is 128. The middle itself would give 256 and
        // is capped at 255.
        const double nx = (i - 128) / 128.0, ny = (j - 128) / 128.0;
        const double v = std::max(0.0, 1 - std::sqrt(nx * nx + ny * ny));
        t[static_cast<std::size_t>(i * 256 + j)] =
            static_cast<std::uint8_t>(std::min(255, static_cast<int>(v * 256)));
      }
    return t;
  }();
  return kTable;
}

void BumpMapImage(TBitmap& image, int x, int y, int width, int height, TColor lightColor, int quantity,
                  const TProgressFn& progress) {
  if (!Is24(image) || width == 0 || height == 0) return;
  const int w = image.Width(), h = image.Height();
  const auto& table = BumpLightTable();
  const std::size_t W = static_cast<std::size_t>(w);
  std::vector<std::uint8_t> lum(W * static_cast<std::size_t>(h));
  for (int py = 0; py < h; ++py) {
    const std::uint8_t* p = image.ScanLine(py);
    for (int px = 0; px < w; ++px)
      lum[py * W + px] = static_cast<std::uint8_t>(Luminance(p[3 * px + 2], p[3 * px + 1], p[3 * px]));
  }
  // quantity is the percentage of the original colour that is kept, and the light gets the rest:
  // 30 gives weights 0.3 and 0.7.
  const double q = quantity / 100.0, p = (100.0 - quantity) / 100.0;
  const double cr = GetRValue(lightColor) / 255.0, cg = GetGValue(lightColor) / 255.0,
               cb = GetBValue(lightColor) / 255.0;
  // Clamping comes before the conversion because the weighted sum can leave the byte range, for
  // instance with a quantity above 100.
  auto channel = [](double v) { return static_cast<std::uint8_t>(std::clamp(RoundHalfEven(v), 0.0, 255.0)); };
  for (int py = 0; py < h; ++py) {
    std::uint8_t* out = image.ScanLine(py);
    const std::uint8_t* l = lum.data() + py * W;
    const std::uint8_t* above = lum.data() + std::max(py - 1, 0) * W;
    const std::uint8_t* below = lum.data() + std::min(py + 1, h - 1) * W;
    // The distance from the light is scaled so that height rows make 128 steps, the radius of the
    // table. Flat areas farther away than that get no light.
    const double ty = std::trunc((py - static_cast<double>(y)) / height * 128);
    for (int px = 0; px < w; ++px) {
      // At the borders the pixel itself stands in for the missing neighbour, so the slope there
      // covers one step instead of two.
      const int gx = l[std::min(px + 1, w - 1)] - l[std::max(px - 1, 0)];
      const int gy = below[px] - above[px];
      const double tx = std::trunc((px - static_cast<double>(x)) / width * 128);
      // The slope shifts the lookup as if the light had moved. On a flat area with width 100, a
      // pixel 50 columns right of x has tx = 64 and i = 64, half the full light. The clamp keeps
      // steep slopes and far pixels inside the table.
      const int i = static_cast<int>(std::clamp(gx + 128 - tx, 0.0, 255.0));
      const int j = static_cast<int>(std::clamp(gy + 128 - ty, 0.0, 255.0));
      const double light = table[static_cast<std::size_t>(i * 256 + j)] * p;
      out[3 * px + 2] = channel(out[3 * px + 2] * q + light * cr);
      out[3 * px + 1] = channel(out[3 * px + 1] * q + light * cg);
      out[3 * px] = channel(out[3 * px] * q + light * cb);
    }
    if (progress) progress(static_cast<int>((py + 1) * 100.0 / (h - 1 + 0.5)));
  }
}

// ---------------------------------------------------------------------------
// Processing component

bool TImageProc::WaveImage(int amplitude, int waveLength, int phase, bool reflective) {
  return ApplyEffect([=](TBitmap& area, const TProgressFn& progress) {
    // The namespace prefix is required: without it the name would resolve to this member function,
    // which takes other arguments.
    snapvane::WaveImage(area, amplitude, waveLength, phase, reflective, progress);
  });
}

bool TImageProc::LensImage(int x, int y, int width, int height, double refraction) {
  // x and y count from the top left corner of the area bitmap that is handed in.
  return ApplyEffect([=](TBitmap& area, const TProgressFn& progress) {
    snapvane::LensImage(area, x, y, width, height, refraction, progress);
  });
}

bool TImageProc::BumpMapImage(int x, int y, int width, int height, TColor lightColor, int quantity) {
  return ApplyEffect([=](TBitmap& area, const TProgressFn& progress) {
    snapvane::BumpMapImage(area, x, y, width, height, lightColor, quantity, progress);
  });
}

}  // namespace snapvane
