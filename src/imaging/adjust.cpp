// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/adjust.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "imaging/effects.h"
#include "imaging/imageproc.h"

namespace snapvane {

namespace {

// Colour adjustments on 24-bit bitmaps, in place. Is24 turns away other formats and empty images
// before any pixel is touched. Contrast, offsets, thresholds and level stretch depend on one
// channel value alone, so they fill a 256-entry table per channel and hand it to ApplyTables; the
// HSL and HSV shifts need the whole pixel and compute it inside ForEachPixel. Equalization first
// takes a luminance histogram, then writes its result to a second bitmap, because it reads
// neighbouring pixels. The TImageProc members at the end pass these functions to ApplyEffect as
// callbacks taking a bitmap and a progress function.
bool Is24(const TBitmap& image) { return image.PixelFormat() == TPixelFormat::pf24bit && !image.Empty(); }

// Takes an int so that callers can let a sum leave the byte range first: 270 gives 255 and -20
// gives 0, where a bare cast of 270 would wrap to 14.
std::uint8_t Clamp255(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Calls f(pixel) for every pixel (b, g, r bytes), reporting progress after
// each row over rows - 1 + 0.5.
template <class F>
void ForEachPixel(TBitmap& image, const TProgressFn& progress, F f) {
  const int w = image.Width(), h = image.Height();
  const double denominator = h - 1 + 0.5;
  for (int y = 0; y < h; ++y) {
    // The pointer is fetched again for each row because rows are padded to four bytes, so the next
    // row need not start where this one's pixels end.
    std::uint8_t* p = image.ScanLine(y);
    for (int x = 0; x < w; ++x, p += 3) f(p);
    // An empty callback is skipped. With 4 rows the denominator is 3.5, so the second row reports
    // 200 / 3.5, cut to 57.
    if (progress) progress(static_cast<int>((y + 1) * 100 / denominator));
  }
}

// One lookup table per channel (blue, green, red), applied to every pixel.
struct TChannelTables {
  std::uint8_t c[3][256];
};

void ApplyTables(TBitmap& image, const TChannelTables& t, const TProgressFn& progress) {
  ForEachPixel(image, progress, [&t](std::uint8_t* p) {
    // Table index and byte offset share the order blue, green, red; whoever fills a TChannelTables
    // must keep to it.
    p[0] = t.c[0][p[0]];
    p[1] = t.c[1][p[1]];
    p[2] = t.c[2][p[2]];
  });
}

}  // namespace

void ContrastImage(TBitmap& image, int contrast, const TMeanColor& pivot, const TProgressFn& progress) {
  if (!Is24(image)) return;
  // Contrast 10 doubles the distance from the mean and -25 halves it (1 - 5 / 10). At -100 the
  // factor is 0 and every value lands on the mean.
  const double f =
      contrast >= 0 ? contrast / 10.0 + 1.0 : 1.0 - std::sqrt(-static_cast<double>(contrast)) / 10.0;
  // Same order as the pixel bytes, so that c picks the matching mean and table.
  const int mean[3] = {pivot.b, pivot.g, pivot.r};
  TChannelTables t;
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) {
      // Trunc of a double that may lie far outside int for absurd inputs:
      // clamp in double first.
      const double d = std::clamp(std::trunc((v - mean[c]) * f), -1024.0, 1024.0);
      // With mean 100 and contrast 10, v = 130 gives 100 + 30 * 2 = 160. The 1024 limit changes no
      // result for a mean within 0..255, since such a distance already saturates the byte.
      t.c[c][v] = Clamp255(mean[c] + static_cast<int>(d));
    }
  ApplyTables(image, t, progress);
}

void OffsetRGB(TBitmap& image, int red, int green, int blue, const TProgressFn& progress) {
  if (!Is24(image)) return;
  // An offset of 255 either way already drives every value to an end of the range, so the clamp
  // alters no result and keeps v + offset from overflowing.
  const int offset[3] = {std::clamp(blue, -255, 255), std::clamp(green, -255, 255),
                         std::clamp(red, -255, 255)};
  TChannelTables t;
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) t.c[c][v] = Clamp255(v + offset[c]);
  ApplyTables(image, t, progress);
}

void BrightnessImage(TBitmap& image, int brightness, const TProgressFn& progress) {
  OffsetRGB(image, brightness, brightness, brightness, progress);
}

void ContrastBrightness(TBitmap& image, int contrast, int brightness, const TProgressFn& progress) {
  // Tested here as well as in the two steps, so that MeanColor is not run on an image they would
  // refuse.
  if (!Is24(image)) return;
  // The mean is taken before any pixel changes. Contrast clamps to bytes before brightness is
  // added, so values it has saturated move together afterwards. The progress callback runs through
  // its whole range twice.
  ContrastImage(image, contrast, MeanColor(image), progress);
  BrightnessImage(image, brightness, progress);
}

namespace {

// Gives one channel from a hue in turns. m1 is the channel's lowest and m2 its highest level: it
// rises over the first sixth of the turn, stays at m2 up to one half, falls until two thirds and
// rests at m1. Callers pass h between -1/3 and 4/3, so one step of 1 either way brings it into
// range.
double HueToChannel(double m1, double m2, double h) {
  if (h < 0.0) h += 1.0;
  if (h > 1.0) h -= 1.0;
  if (6.0 * h < 1.0) return m1 + (m2 - m1) * 6.0 * h;
  if (2.0 * h < 1.0) return m2;
  if (3.0 * h < 2.0) return m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6.0;
  return m1;
}

std::uint8_t UnitToByte(double v) {
  // Cuts the fraction instead of rounding: 0.5 * 255 = 127.5 gives 127. The clamp is done in
  // double because converting an out-of-range double to a byte is undefined.
  const double t = std::trunc(v * 255.0);
  return static_cast<std::uint8_t>(std::clamp(t, 0.0, 255.0));
}

}  // namespace

void AdjustHSL(TBitmap& image, int hue, int saturation, int luminosity, const TProgressFn& progress) {
  if (!Is24(image)) return;
  // The shifts are brought to the scale the pixel code works in: hue in turns, the other two as
  // fractions of 1.
  const double dh = hue / 360.0, ds = saturation / 100.0, dl = luminosity / 100.0;
  ForEachPixel(image, progress, [&](std::uint8_t* p) {
    const double r = p[2] / 255.0, g = p[1] / 255.0, b = p[0] / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double l = (mx + mn) / 2.0;
    // Greys keep hue 0 and saturation 0, so raising the saturation of a grey without a hue shift
    // tints it red.
    double h = 0.0, s = 0.0;
    if (mx != mn) {
      const double delta = mx - mn;
      // Neither divisor can be 0 here: mx and mn differ, so their sum lies strictly between 0 and
      // 2.
      s = l >= 0.5 ? delta / (2.0 - mx - mn) : delta / (mx + mn);
      if (mx == r)
        h = (g - b) / delta;
      else if (mx == g)
        h = (b - r) / delta + 2.0;
      else
        h = (r - g) / delta + 4.0;
      h /= 6.0;
      // Only the red branch can go negative, when blue exceeds green; the added turn brings it
      // back into 0..1.
      if (h < 0.0) h += 1.0;
    }
    // Blue at 240 degrees shifted by 180 stops at 360 degrees, which is red, instead of going
    // round to 60.
    const double h2 = std::clamp(h + dh, 0.0, 1.0);
    const double s2 = std::clamp(s + ds, 0.0, 1.0);
    const double l2 = std::clamp(l + dl, 0.0, 1.0);
    double rr, gg, bb;
    if (s2 == 0.0) {
      rr = gg = bb = l2;
    } else {
      // m2 and m1 lie equally far above and below l2. For l2 = 0.5 and s2 = 1 they are 1 and 0,
      // the full range.
      const double m2 = l2 <= 0.5 ? l2 * (1.0 + s2) : l2 + s2 - l2 * s2;
      const double m1 = 2.0 * l2 - m2;
      // Red and blue read the same curve a third of a turn ahead of and behind green.
      rr = HueToChannel(m1, m2, h2 + 1.0 / 3.0);
      gg = HueToChannel(m1, m2, h2);
      bb = HueToChannel(m1, m2, h2 - 1.0 / 3.0);
    }
    p[2] = UnitToByte(rr);
    p[1] = UnitToByte(gg);
    p[0] = UnitToByte(bb);
  });
}

void AdjustHSV(TBitmap& image, int hue, int saturation, int value, const TProgressFn& progress) {
  if (!Is24(image)) return;
  // Channel byte -> 0..99 and back, both rounded halves to even.
  int to99[256], from99[100];
  // The smaller scale merges neighbouring bytes: 128 becomes 49.69, so 50, and 50 goes back as
  // 128.79, so 129. Even zero shifts can therefore move a channel slightly.
  for (int v = 0; v < 256; ++v) to99[v] = RoundToInt(v / 255.0 * 99.0);
  for (int v = 0; v < 100; ++v) from99[v] = RoundToInt(v / 99.0 * 255.0);
  // Shifts far outside their ranges only ever clamp; keep the sums in int.
  hue = std::clamp(hue, -1000, 1000);
  saturation = std::clamp(saturation, -1000, 1000);
  value = std::clamp(value, -1000, 1000);
  ForEachPixel(image, progress, [&](std::uint8_t* px) {
    const int r = to99[px[2]], g = to99[px[1]], b = to99[px[0]];
    const int v = std::max({r, g, b}), m = std::min({r, g, b});
    const int delta = v - m;
    // As v is at most 99, any nonzero delta gives s of at least 1. So s != 0 below also means
    // delta != 0, and the hue divisions are defined.
    const int s = v > 0 ? delta * 99 / v : 0;
    int h = 0;
    if (s != 0) {
      if (r == v)
        h = (g - b) * 60 / delta;
      else if (g == v)
        h = (b - r) * 60 / delta + 120;
      else
        h = (r - g) * 60 / delta + 240;
      // The red branch yields -60..60; a negative hue such as -60 becomes 300.
      if (h < 0) h += 360;
    }
    // The upper limit of 359 keeps h2 / 60 within the six sectors 0..5.
    const int h2 = std::clamp(h + hue, 0, 359);
    const int s2 = std::clamp(s + saturation, 0, 99);
    const int v2 = std::clamp(v + value, 0, 99);
    int rr, gg, bb;
    if (s2 == 0) {
      rr = gg = bb = v2;
    } else {
      // k is the sector and f the degrees into it. 5940 is 60 * 99, undoing the scales of f and s2
      // in one division. For h2 = 30 and s2 = v2 = 99, t is 99 - 294030 / 5940 = 50.
      const int k = h2 / 60, f = h2 % 60, sv = s2 * v2;
      const int pp = v2 - sv / 99;
      const int q = v2 - f * sv / 5940;
      const int t = v2 - (60 - f) * sv / 5940;
      // In each sector one channel holds v2, one holds pp, and the third moves between them,
      // rising as t or falling as q.
      switch (k) {
        case 0:
          rr = v2, gg = t, bb = pp;
          break;
        case 1:
          rr = q, gg = v2, bb = pp;
          break;
        case 2:
          rr = pp, gg = v2, bb = t;
          break;
        case 3:
          rr = pp, gg = q, bb = v2;
          break;
        case 4:
          rr = t, gg = pp, bb = v2;
          break;
        default:
          rr = v2, gg = pp, bb = q;
          break;
      }
    }
    // rr, gg and bb stay within 0..99, the size of from99, because nothing larger than v2 is
    // subtracted from v2.
    px[2] = static_cast<std::uint8_t>(from99[rr]);
    px[1] = static_cast<std::uint8_t>(from99[gg]);
    px[0] = static_cast<std::uint8_t>(from99[bb]);
  });
}

void ThresholdChannels(TBitmap& image, TColor low, TColor high, const TProgressFn& progress) {
  if (!Is24(image)) return;
  // The table would map every value to itself here, so the pass is skipped, and with it the
  // progress calls.
  if ((low & 0xFFFFFF) == 0 && (high & 0xFFFFFF) == 0xFFFFFF) return;
  const int lo[3] = {GetBValue(low), GetGValue(low), GetRValue(low)};
  const int hi[3] = {GetBValue(high), GetGValue(high), GetRValue(high)};
  // Both steps per channel as one table: at or below low -> 0, then the
  // (possibly zeroed) value above high -> 255.
  TChannelTables t;
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) {
      // With low 50 and high 200, 50 becomes 0, 51 and 200 stay, and 201 becomes 255.
      int u = v <= lo[c] ? 0 : v;
      if (u > hi[c]) u = 255;
      t.c[c][v] = static_cast<std::uint8_t>(u);
    }
  ApplyTables(image, t, progress);
}

void StretchLevels(TBitmap& image, TColor low, TColor high, const TProgressFn& progress) {
  if (!Is24(image)) return;
  int lo[3] = {GetBValue(low), GetGValue(low), GetRValue(low)};
  int hi[3] = {GetBValue(high), GetGValue(high), GetRValue(high)};
  // hi is a divisor below, so it must not be 0.
  for (int& h : hi)
    if (h == 0) h = 1;
  if (hi[0] == lo[0] && hi[1] == lo[1] && hi[2] == lo[2]) return;
  TChannelTables t;
  for (int c = 0; c < 3; ++c) {
    // lo = 255 would make the divisor 0. With 1.0 in its place every v gives 0 or less, so the
    // whole channel ends at 0.
    const double d = lo[c] == 255 ? 1.0 : 255.0 - lo[c];
    int a[256], b[256];
    for (int v = 0; v < 256; ++v) {
      a[v] = std::clamp(RoundToInt((v - lo[c]) / d * 255.0), 0, 255);
      b[v] = std::clamp(RoundToInt(static_cast<double>(v) / hi[c] * 255.0), 0, 255);
    }
    // The two stretches are chained, each rounded on its own. With low 55 and high 200, v = 105
    // gives 63.75, so 64, and then 81.6, so 82.
    for (int v = 0; v < 256; ++v) t.c[c][v] = static_cast<std::uint8_t>(b[a[v]]);
  }
  ApplyTables(image, t, progress);
}

TEqualizeTables EqualizeTables(const std::uint64_t (&histogram)[256], std::uint64_t pixels) {
  // Below 256 pixels an output level stands for pixels / 256 of a pixel;
  // counting in 256ths keeps that share whole (and at least 1, so the
  // level loop always ends).
  const bool fractional = pixels < 256;
  const std::uint64_t unit = fractional ? 256 : 1;
  // The floor of 1 keeps the division below defined when pixels is 0.
  const std::uint64_t avg = std::max<std::uint64_t>(fractional ? pixels : pixels / 256, 1);
  TEqualizeTables t;
  std::uint64_t i = 0, s = 0;
  for (int v = 0; v < 256; ++v) {
    // i can pass 255, since pixels / 256 is rounded down: 511 pixels give avg 1 and up to 510
    // steps. Both tables are capped for that reason.
    t.left[v] = static_cast<int>(std::min<std::uint64_t>(i, 255));
    s += histogram[v] * unit;
    if (s > avg) {
      // The repeated subtraction "while s > avg: s -= avg, i += 1" at once.
      const std::uint64_t steps = (s - 1) / avg;
      // With avg 4 and s = 10, steps is 9 / 4 = 2 and s falls to 2, as 10, 6, 2 would. Using s - 1
      // leaves an exact multiple at avg: s = 8 takes one step and stays at 4. The remainder
      // carries over to the next luminance.
      s -= steps * avg;
      i += steps;
    }
    t.right[v] = static_cast<int>(std::min<std::uint64_t>(i, 255));
  }
  return t;
}

void EqualizeImage(TBitmap& image, const TProgressFn& progress) {
  if (!Is24(image)) return;
  const int w = image.Width(), h = image.Height();
  std::uint64_t histogram[256] = {};
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* p = image.ScanLine(y);
    for (int x = 0; x < w; ++x, p += 3) ++histogram[Luminance(p[2], p[1], p[0])];
  }
  const TEqualizeTables t =
      EqualizeTables(histogram, static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h));

  // The result goes to a second bitmap because each pixel reads its neighbours; writing in place
  // would feed changed values into later means.
  TBitmap out(w, h);
  const double denominator = h - 1 + 0.5;
  for (int y = 0; y < h; ++y) {
    // At the top and bottom the edge row stands in for the missing one, as xs does for columns, so
    // there are nine samples and the division by 9 holds.
    const std::uint8_t* rows[3] = {image.ScanLine(std::max(y - 1, 0)), image.ScanLine(y),
                                   image.ScanLine(std::min(y + 1, h - 1))};
    const std::uint8_t* self = rows[1];
    std::uint8_t* d = out.ScanLine(y);
    for (int x = 0; x < w; ++x, d += 3) {
      const int xs[3] = {3 * std::max(x - 1, 0), 3 * x, 3 * std::min(x + 1, w - 1)};
      int sum[3] = {0, 0, 0};
      for (const std::uint8_t* row : rows)
        for (int xi : xs) {
          sum[0] += row[xi];
          sum[1] += row[xi + 1];
          sum[2] += row[xi + 2];
        }
      const int mb = sum[0] / 9, mg = sum[1] / 9, mr = sum[2] / 9;
      const std::uint8_t* p = self + 3 * x;
      const int l = Luminance(p[2], p[1], p[0]);
      const int j = Luminance(mr, mg, mb);
      // A null table after the tests below means the neighbourhood's luminance lies within
      // left[l]..right[l]; the pixel then takes the 3 x 3 mean itself. Outside that range the
      // nearer end's table is applied to each channel.
      const int* table = nullptr;
      if (t.left[l] == t.right[l])
        table = t.left;
      else if (j > t.right[l])
        table = t.right;
      else if (j < t.left[l])
        table = t.left;
      if (table) {
        d[0] = static_cast<std::uint8_t>(table[p[0]]);
        d[1] = static_cast<std::uint8_t>(table[p[1]]);
        d[2] = static_cast<std::uint8_t>(table[p[2]]);
      } else {
        d[0] = static_cast<std::uint8_t>(mb);
        d[1] = static_cast<std::uint8_t>(mg);
        d[2] = static_cast<std::uint8_t>(mr);
      }
    }
    if (progress) progress(static_cast<int>((y + 1) * 100 / denominator));
  }
  CopyBitmap(out, image);
}

void EqualizationPage(TBitmap& image, TColor thresholdLow, TColor thresholdHigh, TColor levelLow,
                      TColor levelHigh, bool equalize, const TProgressFn& progress) {
  // Each step works on the previous one's output, so the order affects the result. The level
  // colours thus apply to values already thresholded, and a step that returns early leaves the
  // image for the next.
  ThresholdChannels(image, thresholdLow, thresholdHigh, progress);
  StretchLevels(image, levelLow, levelHigh, progress);
  if (equalize) EqualizeImage(image, progress);
}

// --- The processing component's effect operations ---------------------------

bool TImageProc::AdjustContrast(int contrast, int brightness) {
  // The settings are captured by value. The result is whatever ApplyEffect returns, as in the
  // members below.
  return ApplyEffect([=](TBitmap& area, const TProgressFn& progress) {
    ContrastBrightness(area, contrast, brightness, progress);
  });
}

bool TImageProc::AdjustRGB(int red, int green, int blue) {
  return ApplyEffect(
      [=](TBitmap& area, const TProgressFn& progress) { OffsetRGB(area, red, green, blue, progress); });
}

bool TImageProc::AdjustHSL(int hue, int saturation, int luminosity) {
  return ApplyEffect([=](TBitmap& area, const TProgressFn& progress) {
    // The qualification is needed: inside the class the unqualified name finds this member, whose
    // parameters differ, and hides the free function.
    snapvane::AdjustHSL(area, hue, saturation, luminosity, progress);
  });
}

bool TImageProc::AdjustHSV(int hue, int saturation, int value) {
  return ApplyEffect([=](TBitmap& area, const TProgressFn& progress) {
    snapvane::AdjustHSV(area, hue, saturation, value, progress);
  });
}

bool TImageProc::ThresholdChannels(TColor low, TColor high) {
  return ApplyEffect([=](TBitmap& area, const TProgressFn& progress) {
    snapvane::ThresholdChannels(area, low, high, progress);
  });
}

bool TImageProc::StretchLevels(TColor low, TColor high) {
  return ApplyEffect([=](TBitmap& area, const TProgressFn& progress) {
    snapvane::StretchLevels(area, low, high, progress);
  });
}

bool TImageProc::EqualizeImage() {
  return ApplyEffect(
      [](TBitmap& area, const TProgressFn& progress) { snapvane::EqualizeImage(area, progress); });
}

bool TImageProc::ApplyEqualization(TColor thresholdLow, TColor thresholdHigh, TColor levelLow,
                                   TColor levelHigh, bool equalize) {
  return ApplyEffect([=](TBitmap& area, const TProgressFn& progress) {
    // All the steps run within one ApplyEffect call, so they share one working bitmap.
    EqualizationPage(area, thresholdLow, thresholdHigh, levelLow, levelHigh, equalize, progress);
  });
}

}  // namespace snapvane
