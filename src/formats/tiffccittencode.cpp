// SPDX-License-Identifier: GPL-3.0-or-later
// The CCITT encoder: modified Huffman and two-dimensional lines.
#include <cstring>
#include <vector>

#include "formats/tiffccitt.h"
#include "formats/tiffccittcodes.h"

namespace snapvane {

using namespace ccitt;

// Reduces each 1-bit row to the positions where its colour changes, then codes the distances
// between them. Codes collect in a bit register; whole bytes move to m_bytes here, and up to 7
// bits stay pending, so lines join without padding unless Align is called. Both line coders finish
// by leaving their changes in m_ref for a following two-dimensional line.
void TCCITTEncoder::FlushWholeBytes() {
  while (m_count >= 8) {
    m_count -= 8;
    m_bytes.push_back(static_cast<std::uint8_t>(m_acc >> m_count));
  }
  m_acc &= (std::uint64_t{1} << m_count) - 1;
}

void TCCITTEncoder::Align() {
  if (m_count & 7) PutBits(0, 8 - (m_count & 7));
  FlushWholeBytes();
}

std::vector<std::uint8_t> TCCITTEncoder::TakeFullBytes() {
  FlushWholeBytes();
  std::vector<std::uint8_t> out;
  out.swap(m_bytes);
  return out;
}

void TCCITTEncoder::KeepLine(const std::uint8_t* line, int width) {
  // Must come after coding, because EncodeMRLine reads m_ref up to the end of the line. m_cur
  // receives the old list, which the next Changes call clears.
  m_ref.swap(m_cur);
  m_refLine.assign(line, line + (std::max(width, 0) + 7) / 8);
  m_refWidth = width;
}

void TCCITTEncoder::PutRun(int run, bool white) {
  while (run > 2560) {
    PutBits(kExtMakeup[12].bits, kExtMakeup[12].length);
    run -= 2560;
  }
  if (run >= 64) {
    const int m = run / 64;
    // Run 200 gives m = 3: the make-up code for 192, then the terminating code for 8. From m = 28
    // (run 1792) both colours share one table.
    const Code c = m <= 27 ? (white ? kWhiteMakeup[m - 1] : kBlackMakeup[m - 1]) : kExtMakeup[m - 28];
    PutBits(c.bits, c.length);
    run -= m * 64;
  }
  const Code t = white ? kWhiteTerm[run] : kBlackTerm[run];
  PutBits(t.bits, t.length);
}

void TCCITTEncoder::EncodeMHLine(const std::uint8_t* line, int width) {
  std::vector<int>& changes = m_cur;
  Changes(line, width, false, changes);
  int a0 = 0;
  bool white = true;
  for (std::size_t i = 0; a0 < width || i == 0; ++i) {
    const int a1 = changes[std::min(i, changes.size() - 1)];
    PutRun(a1 - a0, white);
    a0 = a1;
    white = !white;
    if (a0 >= width) break;
  }
  KeepLine(line, width);
}

void TCCITTEncoder::EncodeMRLine(const std::uint8_t* line, const std::uint8_t* ref, int width) {
  std::vector<int>& cur = m_cur;
  std::vector<int>& refc = m_ref;
  Changes(line, width, false, cur);
  const std::size_t bytes = static_cast<std::size_t>(std::max(width, 0) + 7) / 8;
  if (m_refWidth != width || std::memcmp(ref, m_refLine.data(), bytes) != 0) Changes(ref, width, false, refc);
  int a0 = -1;
  bool white = true;
  // a1: the first change of the coding line right of a0; b1 as the
  // decoder finds it. a0 only grows and stays below the width, which
  // closes both lists, so both indices walk forward and stop there.
  std::size_t ai = 0, ri = 0;
  const std::size_t refLast = refc.size() - 2;
  while (a0 < width) {
    while (cur[ai] <= a0) ++ai;
    const int a1 = cur[ai];
    const int a2 = cur[ai + 1];
    while (refc[ri] <= a0) ++ri;
    // b1 must be a change away from the current colour: even indices turn black, odd ones white.
    // With white current and ri = 3, bi becomes 4. The cap keeps bi + 1 inside the list.
    const std::size_t bi = std::min(ri + ((ri & 1) ^ (white ? 0u : 1u)), refLast);
    const int b1 = refc[bi], b2 = refc[bi + 1];
    if (b2 < a1) {
      PutBits(1, 4);  // pass
      a0 = b2;
    } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
      static const Code kV[7] = {{0x02, 7}, {0x02, 6}, {0x02, 3}, {0x01, 1}, {0x03, 3}, {0x03, 6}, {0x03, 7}};
      const Code c = kV[a1 - b1 + 3];
      PutBits(c.bits, c.length);
      a0 = a1;
      white = !white;
    } else {
      PutBits(1, 3);  // horizontal
      // a0 starts at -1, left of the first pixel; clamping it to 0 keeps that imaginary pixel out
      // of the first run.
      PutRun(a1 - std::max(a0, 0), white);
      PutRun(a2 - a1, !white);
      a0 = a2;
    }
  }
  KeepLine(line, width);
}

}  // namespace snapvane
