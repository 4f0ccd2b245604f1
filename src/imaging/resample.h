// SPDX-License-Identifier: GPL-3.0-or-later
// Resampling to a new size: a plain nearest-pixel stretch (filter 0 and
// every 1-bit image) and a separable two-pass convolution with one of six
// kernels in double precision. TImageProc::ResampleImage wraps it.
#pragma once

#include <vector>

#include "imaging/bitmap.h"

namespace snapvane {

// Filter numbers, in the order of the resize dialog's list.
enum TResampleFilter : int {
  rfNone = 0,
  rfTriangle = 1,
  rfHermite = 2,
  rfBell = 3,
  rfBSpline = 4,
  rfLanczos3 = 5,
  rfMitchell = 6,
};
constexpr int kResampleFilterCount = 7;

// Support radius of a filter (0 for rfNone and unknown numbers).
double FilterReach(int filter);
// Kernel value k(x) of a filter; 0 outside its support.
double FilterKernel(int filter, double x);

// One source pixel and its weight in an output pixel.
struct TContributor {
  int pixel;
  double weight;
};
using TContributorList = std::vector<TContributor>;

// Contribution lists of every output index for scaling srcSize pixels to
// dstSize along one direction. Output i is centred on source position
// i / scale (no half-pixel offset); weights are not normalised and exact
// zeros are dropped. Indices beyond an edge are mirrored at it; a source so
// small that the mirror still falls outside takes the nearest edge pixel.
std::vector<TContributorList> Contributions(int srcSize, int dstSize, int filter);

// Nearest-pixel stretch of the whole source into the whole result (24-bit
// or 1-bit, both in the same format): result pixel x samples source pixel
// x * srcWidth div dstWidth, and likewise for rows.
void StretchBitmap(const TBitmap& source, TBitmap& result);

// The filter path: source and result 24-bit, result already sized. A source
// with a zero side or smaller than 2 x 2 in both directions leaves the
// result untouched. Progress after each row of the first pass and each
// column of the second, over DW + SH + 0.5. Large images are split over
// threads; the result and the order of the progress reports do not depend
// on it (threads 0 = as many as the machine has, 1 = the calling thread).
void FilterResampleBitmap(const TBitmap& source, TBitmap& result, int filter,
                          const TProgressFn& progress = {}, int threads = 0);

// The second pass uses AVX2 where the processor has it; false forces the
// portable loops (tests compare the two; the results are the same).
void AllowResampleAvx2(bool allow);

// The whole operation on one image: sizes (a single negative size follows
// from the other keeping the aspect, integer division), stretch or filter
// path, result copied back. Returns false and leaves the image alone when
// nothing can be done: both sizes negative, a resulting size below 1, an
// empty image, an unknown filter number, a format other than 24 or 1 bit.
bool ResampleBitmap(TBitmap& image, int width, int height, int filter, const TProgressFn& progress = {},
                    int threads = 0);

}  // namespace snapvane
