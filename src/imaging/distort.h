// SPDX-License-Identifier: GPL-3.0-or-later
// Geometric and relief effects of the effects dialog: wave, lens and bump
// map. All work on 24-bit images and leave other formats unchanged.
// TImageProc wraps them in its common frame (imageproc.h).
#pragma once

#include <array>
#include <cstdint>

#include "imaging/bitmap.h"

namespace snapvane {

// Ripples the image in rings around its centre: every pixel is resampled
// (bilinear, truncated) from a position displaced by amplitude * sin(...)
// along its ring; phase in degrees. Amplitude or wave length 0 changes
// nothing. Progress Trunc(y * 100 / H) after row y counted from 0.
void WaveImage(TBitmap& image, int amplitude, int waveLength, int phase, bool reflective,
               const TProgressFn& progress = {});

// The pixels under an elliptical glass cap centred on (x, y), width x height,
// come from refracted positions; refraction is the index (below 1 counts as
// 1). The cap is cut to the image; every source position stays inside it.
// Progress once per column of the cap, ending at 100.
void LensImage(TBitmap& image, int x, int y, int width, int height, double refraction,
               const TProgressFn& progress = {});

// Light table of the bump map: T[i][j] = Trunc((1 - |(i - 128, j - 128)| / 128)
// * 256), 0 outside the disc, 255 at the centre.
const std::array<std::uint8_t, 256 * 256>& BumpLightTable();

// Lights the image as a relief whose height is its luminance: every channel
// becomes Round(channel * Q / 100 + light * (100 - Q) / 100 * colour / 255),
// clamped. A light width or height of 0 changes nothing. Progress
// Trunc(y * 100 / (H - 1 + 0.5)) after row y counted from 1.
void BumpMapImage(TBitmap& image, int x, int y, int width, int height, TColor lightColor, int quantity,
                  const TProgressFn& progress = {});

}  // namespace snapvane
