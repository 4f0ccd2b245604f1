// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/tiffccitt.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

// The line decoder's helpers are inlined so its bit register stays in
// registers.
#if defined(__GNUC__)
#define SNAPVANE_INLINE __attribute__((always_inline))
#else
#define SNAPVANE_INLINE
#endif

namespace snapvane {

namespace {

struct Code {
  std::uint16_t bits;
  std::uint8_t length;
};

// Terminating codes, runs 0 to 63.
constexpr Code kWhiteTerm[64] = {
    {0x35, 8}, {0x07, 6}, {0x07, 4}, {0x08, 4}, {0x0B, 4}, {0x0C, 4}, {0x0E, 4}, {0x0F, 4},
    {0x13, 5}, {0x14, 5}, {0x07, 5}, {0x08, 5}, {0x08, 6}, {0x03, 6}, {0x34, 6}, {0x35, 6},
    {0x2A, 6}, {0x2B, 6}, {0x27, 7}, {0x0C, 7}, {0x08, 7}, {0x17, 7}, {0x03, 7}, {0x04, 7},
    {0x28, 7}, {0x2B, 7}, {0x13, 7}, {0x24, 7}, {0x18, 7}, {0x02, 8}, {0x03, 8}, {0x1A, 8},
    {0x1B, 8}, {0x12, 8}, {0x13, 8}, {0x14, 8}, {0x15, 8}, {0x16, 8}, {0x17, 8}, {0x28, 8},
    {0x29, 8}, {0x2A, 8}, {0x2B, 8}, {0x2C, 8}, {0x2D, 8}, {0x04, 8}, {0x05, 8}, {0x0A, 8},
    {0x0B, 8}, {0x52, 8}, {0x53, 8}, {0x54, 8}, {0x55, 8}, {0x24, 8}, {0x25, 8}, {0x58, 8},
    {0x59, 8}, {0x5A, 8}, {0x5B, 8}, {0x4A, 8}, {0x4B, 8}, {0x32, 8}, {0x33, 8}, {0x34, 8}};
constexpr Code kBlackTerm[64] = {
    {0x37, 10}, {0x02, 3},  {0x03, 2},  {0x02, 2},  {0x03, 3},  {0x03, 4},  {0x02, 4},  {0x03, 5},
    {0x05, 6},  {0x04, 6},  {0x04, 7},  {0x05, 7},  {0x07, 7},  {0x04, 8},  {0x07, 8},  {0x18, 9},
    {0x17, 10}, {0x18, 10}, {0x08, 10}, {0x67, 11}, {0x68, 11}, {0x6C, 11}, {0x37, 11}, {0x28, 11},
    {0x17, 11}, {0x18, 11}, {0xCA, 12}, {0xCB, 12}, {0xCC, 12}, {0xCD, 12}, {0x68, 12}, {0x69, 12},
    {0x6A, 12}, {0x6B, 12}, {0xD2, 12}, {0xD3, 12}, {0xD4, 12}, {0xD5, 12}, {0xD6, 12}, {0xD7, 12},
    {0x6C, 12}, {0x6D, 12}, {0xDA, 12}, {0xDB, 12}, {0x54, 12}, {0x55, 12}, {0x56, 12}, {0x57, 12},
    {0x64, 12}, {0x65, 12}, {0x52, 12}, {0x53, 12}, {0x24, 12}, {0x37, 12}, {0x38, 12}, {0x27, 12},
    {0x28, 12}, {0x58, 12}, {0x59, 12}, {0x2B, 12}, {0x2C, 12}, {0x5A, 12}, {0x66, 12}, {0x67, 12}};
// Make-up codes, runs 64 to 1728 in steps of 64.
constexpr Code kWhiteMakeup[27] = {
    {0x1B, 5}, {0x12, 5}, {0x17, 6}, {0x37, 7}, {0x36, 8}, {0x37, 8}, {0x64, 8}, {0x65, 8}, {0x68, 8},
    {0x67, 8}, {0xCC, 9}, {0xCD, 9}, {0xD2, 9}, {0xD3, 9}, {0xD4, 9}, {0xD5, 9}, {0xD6, 9}, {0xD7, 9},
    {0xD8, 9}, {0xD9, 9}, {0xDA, 9}, {0xDB, 9}, {0x98, 9}, {0x99, 9}, {0x9A, 9}, {0x18, 6}, {0x9B, 9}};
constexpr Code kBlackMakeup[27] = {{0x0F, 10}, {0xC8, 12}, {0xC9, 12}, {0x5B, 12}, {0x33, 12}, {0x34, 12},
                                   {0x35, 12}, {0x6C, 13}, {0x6D, 13}, {0x4A, 13}, {0x4B, 13}, {0x4C, 13},
                                   {0x4D, 13}, {0x72, 13}, {0x73, 13}, {0x74, 13}, {0x75, 13}, {0x76, 13},
                                   {0x77, 13}, {0x52, 13}, {0x53, 13}, {0x54, 13}, {0x55, 13}, {0x5A, 13},
                                   {0x5B, 13}, {0x64, 13}, {0x65, 13}};
// Make-up codes of both colours, runs 1792 to 2560.
constexpr Code kExtMakeup[13] = {{0x08, 11}, {0x0C, 11}, {0x0D, 11}, {0x12, 12}, {0x13, 12},
                                 {0x14, 12}, {0x15, 12}, {0x16, 12}, {0x17, 12}, {0x1C, 12},
                                 {0x1D, 12}, {0x1E, 12}, {0x1F, 12}};

// Decoding table over the next 13 bits: run (make-up runs are >= 64) and
// code length; length 0 marks no code.
struct Entry {
  std::int16_t run = 0;
  std::uint8_t length = 0;
};
using RunTable = std::array<Entry, 8192>;

constexpr RunTable BuildTable(const Code* term, const Code* makeup) {
  RunTable t{};
  auto add = [&](Code c, int run) {
    const int shift = 13 - c.length;
    for (int v = c.bits << shift; v < ((c.bits + 1) << shift); ++v)
      t[static_cast<std::size_t>(v)] = {static_cast<std::int16_t>(run), c.length};
  };
  for (int i = 0; i < 64; ++i) add(term[i], i);
  for (int i = 0; i < 27; ++i) add(makeup[i], 64 * (i + 1));
  for (int i = 0; i < 13; ++i) add(kExtMakeup[i], 1792 + 64 * i);
  return t;
}

// Built while compiling: the decoder reaches them without a guard or a
// register for their address.
constexpr RunTable kWhiteRuns = BuildTable(kWhiteTerm, kWhiteMakeup);
constexpr RunTable kBlackRuns = BuildTable(kBlackTerm, kBlackMakeup);
const RunTable& WhiteTable() { return kWhiteRuns; }
const RunTable& BlackTable() { return kBlackRuns; }

// Two-dimensional modes.
// Changing elements of a line (1 = white when whiteIsOne, else 0 = white):
// positions where the colour differs from the pixel on the left, the
// imaginary pixel left of the line being white; then width twice.
void Changes(const std::uint8_t* line, int width, bool whiteIsOne, std::vector<int>& out) {
  out.clear();
  const std::size_t bytes = static_cast<std::size_t>(width + 7) / 8;
  // Bits that differ from the current colour, 57 or more at a time from a
  // big-endian word at x: the first of them is the next change.
  std::uint64_t colour = whiteIsOne ? ~std::uint64_t{0} : 0;  // the bits of the current colour
  int x = 0;
  while (x < width) {
    const std::size_t at = static_cast<std::size_t>(x >> 3);
    std::uint64_t w = 0;
    if (at + 8 <= bytes) {
      std::memcpy(&w, line + at, 8);
    } else {
      std::memcpy(&w, line + at, bytes - at);  // the rest reads as zeros
    }
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    const int shift = x & 7;
    const int valid = std::min(64 - shift, width - x);
    std::uint64_t d = (w ^ colour) << shift;
    d &= ~std::uint64_t{0} << (64 - valid);  // valid >= 1
    if (d == 0) {
      x += valid;
      continue;
    }
    x += std::countl_zero(d);
    out.push_back(x);
    colour = ~colour;
  }
  out.push_back(width);
  out.push_back(width);
}

// Two-dimensional mode codes by the next 7 bits: the kind of mode, the
// code length and, for vertical modes, the offset of a1 from b1. One path
// serves every vertical mode, so the common codes do not branch apart.
enum ModeKind : std::uint8_t { kmVertical, kmPass, kmHorizontal, kmExtension, kmInvalid };
struct ModeEntry {
  std::uint8_t kind, length;
  std::int8_t offset;
};
constexpr std::array<ModeEntry, 128> BuildModeTable() {
  std::array<ModeEntry, 128> t{};
  for (int p = 0; p < 128; ++p) {
    ModeEntry e{kmInvalid, 1, 0};
    if (p >> 6 == 1)
      e = {kmVertical, 1, 0};
    else if (p >> 4 == 3)
      e = {kmVertical, 3, 1};
    else if (p >> 4 == 2)
      e = {kmVertical, 3, -1};
    else if (p >> 4 == 1)
      e = {kmHorizontal, 3, 0};
    else if (p >> 3 == 1)
      e = {kmPass, 4, 0};
    else if (p >> 1 == 3)
      e = {kmVertical, 6, 2};
    else if (p >> 1 == 2)
      e = {kmVertical, 6, -2};
    else if (p == 3)
      e = {kmVertical, 7, 3};
    else if (p == 2)
      e = {kmVertical, 7, -3};
    else if (p == 1)
      e = {kmExtension, 7, 0};
    t[static_cast<std::size_t>(p)] = e;
  }
  return t;
}
constexpr std::array<ModeEntry, 128> kModeTable = BuildModeTable();

// Bits most significant first through a 64-bit register: avail bits of acc
// (from its top) are the data at pos. Bits past the end read as 0, as the
// data has 8 bytes of zero padding and a register filled at or past the
// end is all zeros.
struct TBitRegister {
  const std::uint8_t* data;
  std::uint64_t bits;  // length of the data in bits
  std::uint64_t pos;
  std::uint64_t acc = 0;
  int avail = 0;
  void Refill() {
    if (pos >= bits) {
      acc = 0;
      avail = 64;
      return;
    }
    std::uint64_t v;
    std::memcpy(&v, data + (pos >> 3), 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    const int shift = static_cast<int>(pos & 7);
    acc = v << shift;
    avail = 64 - shift;
  }
  // n <= 32.
  std::uint32_t Peek(int n) {
    if (avail < n) Refill();
    return static_cast<std::uint32_t>(acc >> (64 - n));
  }
  // n <= the n of the last Peek.
  void Skip(int n) {
    pos += static_cast<unsigned>(n);
    acc <<= n;
    avail -= n;
  }
};

// Renders changes (increasing, inside the line; runs alternate white,
// black, ..., starting white) into a line with 1 = white. Each change
// flips one bit of a 64-pixel word; a prefix XOR along the word then turns
// the flips into colours, the last colour carried into the next word.
void Render(const int* changes, std::size_t n, int width, std::uint8_t* line) {
  if (width <= 0) return;
  const int bytes = (width + 7) / 8;
  const int words = (width + 63) / 64;
  std::size_t ci = 0;
  std::uint64_t carry = ~std::uint64_t{0};  // white before the line
  for (int k = 0; k < words; ++k) {
    const int base = k * 64;
    std::uint64_t x = 0;
    for (; ci < n && changes[ci] < base + 64; ++ci) x ^= std::uint64_t{1} << (63 - (changes[ci] - base));
    x ^= x >> 1;
    x ^= x >> 2;
    x ^= x >> 4;
    x ^= x >> 8;
    x ^= x >> 16;
    x ^= x >> 32;
    x ^= carry;
    carry = std::uint64_t{0} - (x & 1);
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    const int at = k * 8;
    if (bytes - at >= 8)
      std::memcpy(line + at, &x, 8);
    else
      std::memcpy(line + at, &x, static_cast<std::size_t>(bytes - at));
  }
  // Bits past the width are 0.
  if (width & 7) line[bytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - (width & 7)));
}

}  // namespace

TCCITTDecoder::TCCITTDecoder(const std::uint8_t* data, std::size_t size, bool lsbFirst)
    : m_data(size + 8, 0), m_bits(static_cast<std::uint64_t>(size) * 8) {
  if (size) std::memcpy(m_data.data(), data, size);
  if (lsbFirst) {
    for (std::size_t i = 0; i < size; ++i) {
      std::uint8_t b = m_data[i], r = 0;
      for (int k = 0; k < 8; ++k) r = static_cast<std::uint8_t>(r | (((b >> k) & 1) << (7 - k)));
      m_data[i] = r;
    }
  }
}

std::uint32_t TCCITTDecoder::Peek(int n) const {
  // n <= 32; bits past the end read as 0 (padding, and a clamp far past it).
  if (m_pos >= m_bits) return 0;
  const std::size_t byte = static_cast<std::size_t>(m_pos >> 3);
  std::uint64_t v;
  std::memcpy(&v, m_data.data() + byte, 8);  // the data has 8 bytes of padding
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  v <<= (m_pos & 7);
  return static_cast<std::uint32_t>(v >> (64 - n));
}

int TCCITTDecoder::EOLLength() const {
  // 000000000001, possibly after fill zeros (up to 32 bits in all).
  if (Peek(11) != 0 || m_pos + 12 > m_bits) return 0;
  const std::uint32_t v = Peek(32);
  if (v == 0) return 0;
  const int n = std::countl_zero(v) + 1;
  return n >= 12 && m_pos + static_cast<unsigned>(n) <= m_bits ? n : 0;
}

int TCCITTDecoder::ReadRun(bool white) {
  const RunTable& t = white ? WhiteTable() : BlackTable();
  int total = 0;
  for (;;) {
    if (m_pos >= m_bits) return total > 0 ? total : -1;
    const std::uint32_t p = Peek(13);
    // No run code starts with 8 zero bits; an end-of-line code does.
    if ((p >> 5) == 0 && EOLLength()) return -2;
    const Entry e = t[p];
    if (e.length == 0) return -1;
    Skip(e.length);
    total += e.run;
    if (e.run < 64) return total;
  }
}

void TCCITTDecoder::BeginLine(int width) {
  // The -1 in front, at most width changes (they increase inside the line)
  // and the three closing entries.
  const std::size_t need = static_cast<std::size_t>(std::max(width, 0)) + 6;
  if (m_cur.size() < need) m_cur.resize(need);
  m_cur[0] = -1;
  m_curCount = 0;
}

bool TCCITTDecoder::DecodeMHLine(std::uint8_t* line, int width) {
  while (int n = EOLLength()) Skip(n);  // end-of-line codes at the start
  if (m_pos >= m_bits) {
    Render(nullptr, 0, width, line);
    return false;
  }
  BeginLine(width);
  int a0 = 0;
  bool white = true;
  while (a0 < width) {
    const int run = ReadRun(white);
    if (run == -2) {
      Skip(EOLLength());
      break;
    }
    if (run < 0) {
      Skip(1);  // an invalid code: step past one bit and end the line
      break;
    }
    a0 = std::min(width, a0 + run);
    AddChange(a0, width);
    white = !white;
  }
  // The rest of the line takes the current colour: no further change.
  FinishLine(line, width);
  return true;
}

bool TCCITTDecoder::DecodeMRLine(std::uint8_t* line, const std::uint8_t* ref, int width) {
  Changes(ref, width, true, m_refChanges);
  m_refChanges.push_back(width);  // the third closing entry
  return DecodeMR(line, m_refChanges.data(), width);
}

bool TCCITTDecoder::DecodeMRLineNext(std::uint8_t* line, int width) {
  if (m_prevWidth != width) {
    // All white before the first line.
    if (m_prev.size() < 4) m_prev.resize(4);
    m_prev[0] = -1;
    m_prev[1] = m_prev[2] = m_prev[3] = width;
    m_prevWidth = width;
  }
  return DecodeMR(line, m_prev.data() + 1, width);
}

void TCCITTDecoder::FinishLine(std::uint8_t* line, int width) {
  // The changes are already what a line's bytes would give (AddChange):
  // they become the next reference, closed by the width three times.
  int* const c = m_cur.data() + 1;
  Render(c, m_curCount, width, line);
  c[m_curCount] = c[m_curCount + 1] = c[m_curCount + 2] = width;
  m_cur.swap(m_prev);
  m_prevWidth = width;
}

bool TCCITTDecoder::DecodeMR(std::uint8_t* line, const int* ref, int width) {
  if (m_pos >= m_bits) {
    Render(nullptr, 0, width, line);
    return false;
  }
  BeginLine(width);
  // The bits are read through a 64-bit register refilled from the data;
  // the changes found live in locals while the line decodes. Uncompressed
  // mode reads bits through m_pos and adds changes through m_curCount,
  // both stored before the call.
  TBitRegister in{m_data.data(), m_bits, m_pos};
  in.Refill();
  // Changes go to out; the -1 in front of them makes "the change before"
  // always readable.
  int* const first = m_cur.data() + 1;
  int* out = first;
  auto add = [&](int x) SNAPVANE_INLINE {
    if (x >= width) return;
    if (out[-1] == x)
      --out;
    else
      *out++ = x;
  };
  // Whether an end-of-line code (after fill zeros, 32 bits in all) is next,
  // as EOLLength() finds it.
  auto eolAhead = [&]() SNAPVANE_INLINE -> bool {
    if (in.pos + 12 > in.bits) return false;
    const std::uint32_t v = in.Peek(32);
    if ((v >> 21) != 0 || v == 0) return false;
    return std::countl_zero(v) + 1 >= 12 &&
           in.pos + static_cast<unsigned>(std::countl_zero(v) + 1) <= in.bits;
  };
  // A run: make-up codes then a terminating code; -1 on an invalid code or
  // no data, -2 on an end-of-line code (not consumed).
  auto readRun = [&](bool whiteRun) SNAPVANE_INLINE -> int {
    const RunTable& t = whiteRun ? kWhiteRuns : kBlackRuns;
    int total = 0;
    for (;;) {
      if (in.pos >= in.bits) return total > 0 ? total : -1;
      const std::uint32_t p = in.Peek(13);
      // No run code starts with 8 zero bits; an end-of-line code does.
      if ((p >> 5) == 0) [[unlikely]] {
        if (eolAhead()) return -2;
      }
      const Entry e = t[p];
      if (e.length == 0) return -1;
      in.Skip(e.length);
      total += e.run;
      if (e.run < 64) return total;
    }
  };
  // b1 is the first change right of a0 whose colour is the opposite of the
  // current one (even entries turn black). a0 only grows, so the index of
  // the first change right of a0 only moves forward; it stops at the first
  // closing width at the latest, as a0 stays below the width, and b1, b2
  // read at most the other two.
  std::size_t ri = 0;
  int a0 = -1;
  unsigned black = 0;  // the current colour
  while (a0 < width) {
    if (in.pos >= in.bits) break;
    const std::uint32_t p = in.Peek(7);
    if (p == 0) [[unlikely]] {
      if (eolAhead()) break;  // left for the next line
    }
    const ModeEntry me = kModeTable[p];
    in.Skip(me.length);
    if (me.kind == kmVertical || me.kind == kmPass) {
      while (ref[ri] <= a0) ++ri;
      const std::size_t i = ri + ((ri & 1) ^ black);
      if (me.kind == kmPass) {
        a0 = ref[i + 1];
        continue;
      }
      const int a1 = std::clamp(ref[i] + me.offset, std::max(a0, 0), width);
      add(a1);
      a0 = a1;
      black ^= 1;
    } else if (me.kind == kmHorizontal) {
      const int start = std::max(a0, 0);
      const int r1 = readRun(black == 0);
      const int r2 = r1 >= 0 ? readRun(black != 0) : -1;
      if (r1 < 0 || r2 < 0) break;
      const int a1 = std::min(width, start + r1), a2 = std::min(width, a1 + r2);
      add(a1);
      add(a2);
      a0 = a2;
    } else if (me.kind == kmExtension) [[unlikely]] {
      m_pos = in.pos + 3;  // the extension's three bits; 111 enters uncompressed mode
      m_curCount = static_cast<std::size_t>(out - first);
      bool white = black == 0;
      Uncompressed(a0, white, width);
      black = white ? 0 : 1;
      in.pos = m_pos;
      in.Refill();
      out = first + m_curCount;
    } else {
      break;
    }
  }
  m_pos = in.pos;
  m_curCount = static_cast<std::size_t>(out - first);
  FinishLine(line, width);
  return true;
}

void TCCITTDecoder::Uncompressed(int& a0, bool& white, int width) {
  // Uncompressed mode: 1, 01, ..., 00001 are 0 to 4 white pixels and one
  // black; 000001 is five white pixels; 0000001T to 00000000001T leave the
  // mode after 0 to 4 white pixels, T giving the colour of what follows.
  int x = std::max(a0, 0);
  auto paint = [&](bool w, int n) {
    for (int k = 0; k < n && x < width; ++k, ++x)
      if (w != white) {
        AddChange(x, width);
        white = w;
      }
  };
  while (x < width && m_pos < m_bits) {
    int zeros = 0;
    while (zeros < 11 && Peek(1) == 0 && m_pos < m_bits) {
      ++zeros;
      Skip(1);
    }
    if (zeros <= 4) {
      Skip(1);
      paint(true, zeros);
      paint(false, 1);
    } else if (zeros == 5) {
      Skip(1);
      paint(true, 5);
    } else if (zeros <= 10) {
      Skip(1);
      paint(true, zeros - 6);
      const bool nextWhite = Bit() == 0;
      if (nextWhite != white) {
        AddChange(x, width);
        white = nextWhite;
      }
      break;
    } else {
      break;
    }
  }
  a0 = x;
}

bool TCCITTDecoder::DecodeG3Line2D(std::uint8_t* line, const std::uint8_t* ref, int width) {
  bool oneD = false;
  if (int n = EOLLength()) {
    Skip(n);
    oneD = Bit() == 1;
    // A second end-of-line (end of the page): nothing more to decode.
    while (int m = EOLLength()) {
      Skip(m);
      oneD = Bit() == 1;
    }
  }
  return oneD ? DecodeMHLine(line, width) : DecodeMRLine(line, ref, width);
}

bool TCCITTDecoder::DecodeG3Line2DNext(std::uint8_t* line, int width) {
  bool oneD = false;
  if (int n = EOLLength()) {
    Skip(n);
    oneD = Bit() == 1;
    while (int m = EOLLength()) {
      Skip(m);
      oneD = Bit() == 1;
    }
  }
  return oneD ? DecodeMHLine(line, width) : DecodeMRLineNext(line, width);
}

// ---------------------------------------------------------------------------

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
      PutRun(a1 - std::max(a0, 0), white);
      PutRun(a2 - a1, !white);
      a0 = a2;
    }
  }
  KeepLine(line, width);
}

}  // namespace snapvane
