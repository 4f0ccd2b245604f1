// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/tiffccitt.h"
#include "formats/tiffccittcodes.h"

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

using namespace ccitt;

namespace {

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

}  // namespace snapvane
