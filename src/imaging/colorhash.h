// SPDX-License-Identifier: GPL-3.0-or-later
// A set of 24-bit colour values (red in bits 16-23, green 8-15, blue 0-7),
// hashed on their low index bits with chains for collisions. Used to count
// the colours of an image and to detect two-colour images.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/bitmap.h"

namespace snapvane {

class THash1 {
 public:
  // 2^bits buckets (callers pass 13: 8192 buckets); bits is kept to 1..24.
  explicit THash1(int bits = 13);

  // Adds key; true (and counted) when it was not present yet.
  bool Insert(std::uint32_t key);
  // Adds a key the caller knows is not present yet (no chain walk).
  void InsertNew(std::uint32_t key);
  bool Contains(std::uint32_t key) const;
  int Count() const { return m_count; }
  int Bits() const { return m_bits; }
  int BucketCount() const { return static_cast<int>(m_cells.size()); }

  // Bucket states.
  static constexpr std::uint8_t kEmpty = 0, kSingle = 1, kChain = 2;
  std::uint8_t State(int bucket) const { return m_states[static_cast<std::size_t>(bucket)]; }
  // Keys of a bucket in chain order (for tests and inspection).
  std::vector<std::uint32_t> BucketKeys(int bucket) const;

 private:
  struct TNode {
    std::uint32_t key;
    std::int32_t next;  // index into m_nodes, -1 at the end of a chain
  };
  int m_bits;
  std::uint32_t m_mask;
  // A key (state kSingle) or the index of the chain's first node (kChain).
  std::vector<std::uint32_t> m_cells;
  std::vector<std::uint8_t> m_states;
  // Chain nodes of all buckets, plus each chain's last node so appending
  // does not walk it twice.
  std::vector<TNode> m_nodes;
  std::vector<std::int32_t> m_tails;
  int m_count = 0;
};

// Pixel bytes (blue, green, red) read as one little-endian number.
inline std::uint32_t PixelKey(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16);
}

// Distinct colours of the area [x1, x2) x [y1, y2) (clipped to the image):
// 2 for any 1-bit image, 0 for formats other than 24-bit and 1-bit.
int CountColorsInArea(const TBitmap& image, int x1, int y1, int x2, int y2);
inline int CountColorsBitmap(const TBitmap& image) {
  return CountColorsInArea(image, 0, 0, image.Width(), image.Height());
}

}  // namespace snapvane
