// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/colorhash.h"

#include <algorithm>

namespace snapvane {

THash1::THash1(int bits) : m_bits(std::clamp(bits, 1, 24)) {
  const std::size_t n = std::size_t{1} << m_bits;
  m_mask = static_cast<std::uint32_t>(n - 1);
  m_cells.assign(n, 0);
  m_states.assign(n, kEmpty);
}

bool THash1::Insert(std::uint32_t key) {
  const std::size_t b = key & m_mask;
  switch (m_states[b]) {
    case kEmpty:
      m_cells[b] = key;
      m_states[b] = kSingle;
      break;
    case kSingle: {
      if (m_cells[b] == key) return false;
      // The bucket becomes a chain of two nodes, the old key first.
      const auto first = static_cast<std::int32_t>(m_nodes.size());
      m_nodes.push_back({m_cells[b], first + 1});
      m_nodes.push_back({key, -1});
      m_tails.resize(m_cells.size(), -1);
      m_tails[b] = first + 1;
      m_cells[b] = static_cast<std::uint32_t>(first);
      m_states[b] = kChain;
      break;
    }
    default: {
      for (std::int32_t i = static_cast<std::int32_t>(m_cells[b]); i >= 0;
           i = m_nodes[static_cast<std::size_t>(i)].next)
        if (m_nodes[static_cast<std::size_t>(i)].key == key) return false;
      const auto node = static_cast<std::int32_t>(m_nodes.size());
      m_nodes.push_back({key, -1});
      m_nodes[static_cast<std::size_t>(m_tails[b])].next = node;
      m_tails[b] = node;
      break;
    }
  }
  ++m_count;
  return true;
}

void THash1::InsertNew(std::uint32_t key) {
  const std::size_t b = key & m_mask;
  if (m_states[b] == kChain) {
    const auto node = static_cast<std::int32_t>(m_nodes.size());
    m_nodes.push_back({key, -1});
    m_nodes[static_cast<std::size_t>(m_tails[b])].next = node;
    m_tails[b] = node;
    ++m_count;
    return;
  }
  Insert(key);  // empty or single: no walk anyway
}

bool THash1::Contains(std::uint32_t key) const {
  const std::size_t b = key & m_mask;
  if (m_states[b] == kEmpty) return false;
  if (m_states[b] == kSingle) return m_cells[b] == key;
  for (std::int32_t i = static_cast<std::int32_t>(m_cells[b]); i >= 0;
       i = m_nodes[static_cast<std::size_t>(i)].next)
    if (m_nodes[static_cast<std::size_t>(i)].key == key) return true;
  return false;
}

std::vector<std::uint32_t> THash1::BucketKeys(int bucket) const {
  std::vector<std::uint32_t> keys;
  const auto b = static_cast<std::size_t>(bucket);
  if (b >= m_cells.size() || m_states[b] == kEmpty) return keys;
  if (m_states[b] == kSingle) return {m_cells[b]};
  for (std::int32_t i = static_cast<std::int32_t>(m_cells[b]); i >= 0;
       i = m_nodes[static_cast<std::size_t>(i)].next)
    keys.push_back(m_nodes[static_cast<std::size_t>(i)].key);
  return keys;
}

int CountColorsInArea(const TBitmap& image, int x1, int y1, int x2, int y2) {
  if (image.PixelFormat() == TPixelFormat::pf1bit) return 2;
  if (image.PixelFormat() != TPixelFormat::pf24bit) return 0;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, image.Width());
  y2 = std::min(y2, image.Height());
  THash1 set(13);
  if (x1 >= x2 || y1 >= y2) return 0;
  // A bit per possible colour (2 MiB) says whether the set holds it already,
  // so a repeated colour costs one bit test and a new one goes straight to
  // the end of its chain: photographs put tens of keys on every bucket.
  // Neighbouring pixels very often share a colour, which skips even the bit.
  std::vector<std::uint64_t> seen(std::size_t{1} << 18, 0);
  std::uint32_t last = 0xFFFFFFFF;
  for (int y = y1; y < y2; ++y) {
    const std::uint8_t* p = image.ScanLine(y) + 3 * x1;
    for (int x = x1; x < x2; ++x, p += 3) {
      const std::uint32_t key = PixelKey(p);
      if (key == last) continue;
      last = key;
      std::uint64_t& word = seen[key >> 6];
      const std::uint64_t bit = std::uint64_t{1} << (key & 63);
      if (word & bit) continue;
      word |= bit;
      set.InsertNew(key);
    }
  }
  return set.Count();
}

}  // namespace snapvane
