// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/boxquant.h"

#include <algorithm>

namespace snapvane {

// Builds a palette of at most 256 colours and a cell-to-index map from a 24-bit image. Pixels are
// counted into m_hist, whose totals per channel fill a first box covering the whole cube. Split
// then keeps replacing the highest-scoring box by two, trying SplitChannel on each channel, while
// Statistics supplies the means and scores that steer both choices. Finished boxes become palette
// entries and stamp their index on the cells they cover; other cells keep index 0. An empty image
// or another format leaves one box of zero score, so no split happens and each lookup gives black.
TBoxQuant::TBoxQuant(const TBitmap& image, int n) : m_hist(32768, 0), m_cellMap(32768, 0) {
  n = std::clamp(n, 1, 256);  // indices are kept in bytes
  m_palette.assign(static_cast<std::size_t>(n), TRGB24{0, 0, 0});
  TBox first;
  if (image.PixelFormat() == TPixelFormat::pf24bit && !image.Empty()) {
    const int w = image.Width();
    for (int y = 0; y < image.Height(); ++y) {
      const std::uint8_t* p = image.ScanLine(y);
      for (int x = 0; x < w; ++x, p += 3)
        ++m_hist[static_cast<std::size_t>(Cell(p[2] >> 3, p[1] >> 3, p[0] >> 3))];
    }
    m_total = static_cast<std::int64_t>(w) * image.Height();
  }
  for (int cell = 0; cell < 32768; ++cell) {
    const std::int64_t c = m_hist[static_cast<std::size_t>(cell)];
    if (c == 0) continue;
    first.hist[0][cell >> 10] += c;
    first.hist[1][(cell >> 5) & 31] += c;
    first.hist[2][cell & 31] += c;
  }
  first.count = m_total;
  Statistics(first);
  m_boxes.reserve(static_cast<std::size_t>(n));
  m_boxes.push_back(first);

  while (static_cast<int>(m_boxes.size()) < n) {
    int pick = -1;
    double best = 0;
    for (int k = 0; k < static_cast<int>(m_boxes.size()); ++k) {
      // Only a score above zero qualifies, so a box of uniform colour is passed over and the loop
      // ends early once no box has any spread left.
      if (m_boxes[static_cast<std::size_t>(k)].score > best) {
        best = m_boxes[static_cast<std::size_t>(k)].score;
        pick = k;
      }
    }
    if (pick < 0) break;
    // Zeroing the score retires a box that no channel can split. Each turn therefore adds a box or
    // retires one, which guarantees the loop ends.
    if (!Split(pick)) m_boxes[static_cast<std::size_t>(pick)].score = 0;
  }

  for (int i = 0; i < static_cast<int>(m_boxes.size()); ++i) {
    const TBox& box = m_boxes[static_cast<std::size_t>(i)];
    // Means are ordered red, green, blue but the palette entry is blue first, hence the reversed
    // indices. A mean of 12.5 rounds to the even 12 and gives 96; the highest mean, 31, gives 248.
    m_palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(RoundToInt(box.mean[2]) * 8),
                                              static_cast<std::uint8_t>(RoundToInt(box.mean[1]) * 8),
                                              static_cast<std::uint8_t>(RoundToInt(box.mean[0]) * 8)};
    for (int r = box.lo[0]; r < box.hi[0]; ++r)
      for (int g = box.lo[1]; g < box.hi[1]; ++g)
        for (int b = box.lo[2]; b < box.hi[2]; ++b)
          m_cellMap[static_cast<std::size_t>(Cell(r, g, b))] = static_cast<std::uint8_t>(i);
  }
}

// Adds up the squared deviations of the three channels, using sum(j*j*h) - mean*mean*count. Two
// pixels at levels 4 and 6 give 52 - 25 * 2 = 2.
void TBoxQuant::Statistics(TBox& box) const {
  box.score = 0;
  if (box.count == 0) return;
  for (int c = 0; c < 3; ++c) {
    double s1 = 0, s2 = 0;
    for (int j = box.lo[c]; j < box.hi[c]; ++j) {
      const double h = static_cast<double>(box.hist[c][j]);
      s1 += j * h;
      s2 += static_cast<double>(j) * j * h;
    }
    const double count = static_cast<double>(box.count);
    box.mean[c] = s1 / count;
    box.score += s2 - box.mean[c] * box.mean[c] * count;
  }
  // Dividing by the pixels of the whole image, not of the box, keeps scores comparable between
  // boxes and lets a populous box outrank a small one of equal variance.
  if (m_total > 0) box.score /= static_cast<double>(m_total);
}

bool TBoxQuant::SplitChannel(const TBox& box, int c, TBox& a, TBox& b) const {
  const int lo = box.lo[c], hi = box.hi[c];
  if (hi - lo <= 1) return false;
  const double m = box.mean[c];
  const double count = static_cast<double>(box.count);
  // Cuts are tried only from halfway between lower bound and mean to halfway between mean and
  // upper bound: bounds 0 and 32 with mean 10 give 5 to 21.
  const int start = RoundToInt((lo + m) * 0.5), end = RoundToInt((m + hi) * 0.5);
  std::int64_t sum = 0;
  for (int j = lo; j < start; ++j) sum += box.hist[c][j];
  double t = 0, best = -1;
  int cut = -1;
  std::int64_t cutSum = 0;
  // The running sum reaches the box count at its last non-empty cell, so e
  // never passes hi - 1; the bound only guards the table.
  for (int e = start; e <= end && e < 32; ++e) {
    sum += box.hist[c][e];
    // From here on the second part would be empty and the division below would be by zero.
    if (sum == box.count) break;
    t += static_cast<double>(box.hist[c][e]) * e / count;
    const double v = static_cast<double>(sum) / static_cast<double>(box.count - sum) * (m - t) * (m - t);
    if (v > best) {
      best = v;
      cut = e;
      cutSum = sum;
    }
  }
  // A cut with nothing below it can still be recorded, since its value 0 beats the initial -1, so
  // empty parts are refused here.
  if (cut < 0 || cutSum == 0 || cutSum == box.count) return false;

  a = TBox{};
  b = box;
  a.count = cutSum;
  b.count = box.count - cutSum;
  for (int k = 0; k < 3; ++k) {
    a.lo[k] = box.lo[k];
    a.hi[k] = box.hi[k];
  }
  // The cut level itself belongs to the first part; upper bounds are exclusive.
  a.hi[c] = cut + 1;
  b.lo[c] = cut + 1;
  // The first part's histograms come from the cells inside its bounds; the
  // second part keeps whatever the first did not take.
  for (int r = a.lo[0]; r < a.hi[0]; ++r)
    for (int g = a.lo[1]; g < a.hi[1]; ++g) {
      const std::int64_t* row = &m_hist[static_cast<std::size_t>(Cell(r, g, 0))];
      for (int bl = a.lo[2]; bl < a.hi[2]; ++bl) {
        const std::int64_t n = row[bl];
        if (n == 0) continue;
        a.hist[0][r] += n;
        a.hist[1][g] += n;
        a.hist[2][bl] += n;
      }
    }
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 32; ++j) b.hist[k][j] -= a.hist[k][j];
  for (TBox* part : {&a, &b}) {
    for (int k = 0; k < 3; ++k) {
      // Both parts shrink to their occupied levels, so later width tests and cut ranges ignore
      // empty margins.
      int l = 0, h = 32;
      while (l < 32 && part->hist[k][l] == 0) ++l;
      while (h > l && part->hist[k][h - 1] == 0) --h;
      part->lo[k] = l;
      part->hi[k] = h;
    }
    Statistics(*part);
  }
  return true;
}

bool TBoxQuant::Split(int k) {
  const TBox box = m_boxes[static_cast<std::size_t>(k)];
  TBox parts[3][2];
  double value[3];
  // The score of a successful trial stays far below kFailedTrial: a channel spanning 0 to 31 has
  // variance of at most 240.25, so three give at most 720.75.
  for (int c = 0; c < 3; ++c)
    value[c] =
        SplitChannel(box, c, parts[c][0], parts[c][1]) ? parts[c][0].score + parts[c][1].score : kFailedTrial;
  int win = -1;
  double best = kFailedTrial;
  for (int c = 0; c < 3; ++c)
    if (value[c] < best) {
      best = value[c];
      win = c;
    }
  if (win < 0) return false;
  m_boxes[static_cast<std::size_t>(k)] = parts[win][0];
  m_boxes.push_back(parts[win][1]);
  return true;
}

}  // namespace snapvane
