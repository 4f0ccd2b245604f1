// SPDX-License-Identifier: GPL-3.0-or-later
// Box-splitting colour quantizer on a 32 x 32 x 32 histogram (5 bits per
// channel): boxes of cells are split, the box of largest variance first, at
// the cut that best separates its mean, until n boxes exist or none can be
// split. Each box's mean is a palette colour; a cell map answers lookups.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/bitmap.h"

namespace snapvane {

class TBoxQuant {
 public:
  // A box of cells: per channel (0 red, 1 green, 2 blue) a lower bound and
  // an exclusive upper bound in 5-bit units, a 32-entry histogram and the
  // mean; the pixel count and the score (variance sum over the pixel count).
  struct TBox {
    double score = 0;
    double mean[3] = {0, 0, 0};
    std::int64_t count = 0;
    std::int64_t hist[3][32] = {};
    int lo[3] = {0, 0, 0};
    int hi[3] = {32, 32, 32};
  };

  // Value a failed channel trial counts as; only trials below it can win.
  static constexpr double kFailedTrial = 17523.6;

  // Builds up to n boxes (n >= 1) for a 24-bit image.
  TBoxQuant(const TBitmap& image, int n);

  // Entry i: (Round(mean) * 8) of box i for each channel, blue, green, red.
  // Entries beyond BoxCount() are black.
  const std::vector<TRGB24>& Palette() const { return m_palette; }
  int BoxCount() const { return static_cast<int>(m_boxes.size()); }
  const TBox& Box(int i) const { return m_boxes[static_cast<std::size_t>(i)]; }

  // Palette index of the cell (r >> 3, g >> 3, b >> 3).
  int Lookup(int b, int g, int r) const {
    return m_cellMap[static_cast<std::size_t>(Cell((r & 0xFF) >> 3, (g & 0xFF) >> 3, (b & 0xFF) >> 3))];
  }
  static int Cell(int r5, int g5, int b5) { return (r5 << 10) | (g5 << 5) | b5; }

 private:
  void Statistics(TBox& box) const;
  // Splits box along channel c into a and b; false when it cannot.
  bool SplitChannel(const TBox& box, int c, TBox& a, TBox& b) const;
  bool Split(int k);

  std::int64_t m_total = 0;          // N, pixels of the image
  std::vector<std::int64_t> m_hist;  // 32768 cells, red5 * 1024 + green5 * 32 + blue5
  std::vector<TBox> m_boxes;
  std::vector<TRGB24> m_palette;
  std::vector<std::uint8_t> m_cellMap;
};

}  // namespace snapvane
