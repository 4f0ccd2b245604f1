// SPDX-License-Identifier: GPL-3.0-or-later
// Colour adjustments of the effects dialog: contrast, brightness and the
// red, green and blue offsets; hue/saturation/lightness and hue/saturation/
// value shifts; per-channel thresholds, level stretch and histogram
// equalization. Each works in place on a 24-bit image and leaves any other
// format alone. Progress after each row r (from 1) is
// Trunc(r * 100 / (rows - 1 + 0.5)).
//
// TImageProc runs them through the effects write-back (effects.h), so they
// see a copy of the selection's bounding box.
#pragma once

#include "imaging/bitmap.h"
#include "imaging/bw.h"

namespace snapvane {

// Contrast -100..100 around a pivot colour: factor f = v / 10 + 1 for
// v >= 0, 1 - sqrt(-v) / 10 below; p' = m + Trunc((p - m) * f), clamped.
void ContrastImage(TBitmap& image, int contrast, const TMeanColor& pivot, const TProgressFn& progress = {});
// p' = p + offset per channel, clamped to 0..255 (brightness is the same
// offset on all three).
void OffsetRGB(TBitmap& image, int red, int green, int blue, const TProgressFn& progress = {});
void BrightnessImage(TBitmap& image, int brightness, const TProgressFn& progress = {});
// The Contrast page: contrast around the image's own mean colour, then
// brightness.
void ContrastBrightness(TBitmap& image, int contrast, int brightness, const TProgressFn& progress = {});

// Shifts in hue (degrees, -180..180), saturation and luminosity (-100..100),
// in double precision. The hue is clamped at its ends, never wrapped.
void AdjustHSL(TBitmap& image, int hue, int saturation, int luminosity, const TProgressFn& progress = {});
// Shifts in hue (degrees), saturation and value (-100..100) on an integer
// scale of 0..99; the hue is clamped to 0..359, never wrapped.
void AdjustHSV(TBitmap& image, int hue, int saturation, int value, const TProgressFn& progress = {});

// A channel at or below its low value becomes 0, then one above its high
// value becomes 255. low (0, 0, 0) with high (255, 255, 255) does nothing.
void ThresholdChannels(TBitmap& image, TColor low, TColor high, const TProgressFn& progress = {});
// Every channel value spread from low upwards over 0..255, then from 0 up
// to high over 0..255 (a high component of 0 counts as 1).
void StretchLevels(TBitmap& image, TColor low, TColor high, const TProgressFn& progress = {});

// The two luminance tables of the equalization: left[v] and right[v] are
// the output levels before and after the pixels of luminance v are counted.
struct TEqualizeTables {
  int left[256];
  int right[256];
};
// Tables from a luminance histogram of `pixels` pixels in all. Each output
// level stands for pixels div 256 pixels; below 256 pixels that share is a
// fraction, counted exactly in 256ths of a pixel (it gives the same tables
// as the whole-pixel count at 256 pixels).
TEqualizeTables EqualizeTables(const std::uint64_t (&histogram)[256], std::uint64_t pixels);
// Luminance histogram equalization with the 3 x 3 neighbourhood rule.
void EqualizeImage(TBitmap& image, const TProgressFn& progress = {});

// The Equalization page in its order: thresholds, level stretch, then the
// equalization when `equalize` is set.
void EqualizationPage(TBitmap& image, TColor thresholdLow, TColor thresholdHigh, TColor levelLow,
                      TColor levelHigh, bool equalize, const TProgressFn& progress = {});

}  // namespace snapvane
