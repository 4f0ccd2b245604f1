// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/rle.h"

#include <algorithm>
#include <cstring>

namespace snapvane {

// --- BMP decoding ------------------------------------------------------------

void DecodeBMPRLE(const std::uint8_t* data, std::size_t size, int width, int height, TBMPRLEKind kind,
                  TBMPRLESink& sink) {
  if (width <= 0 || height <= 0) return;
  TByteCursor in(data, size);
  const bool rle4 = kind == TBMPRLEKind::RLE4;
  // Sized for the longest RLE4 literal: 255 indices take 128 bytes, and unpacking both halves of
  // each byte writes 256 entries, one more than is used.
  std::uint8_t idx[256];
  std::uint8_t lit[128];
  int x = 0, row = 0;
  // Emits count indices starting at x, clipped to the row; x stops at width.
  auto put = [&](int count) {
    const int n = std::min(count, width - x);
    if (n > 0) sink.Pixels(row, x, idx, n);
    // Indices past the right edge are dropped, not wrapped to the next row; with width 10 and x 8,
    // a run of 5 draws 2 and leaves x at 10.
    x = std::min(x + count, width);
  };
  while (row < height) {
    std::uint8_t n, v;
    if (!in.U8(n) || !in.U8(v)) break;
    if (n > 0) {
      if (rle4) {
        // The two nibbles alternate, high one first: count 5 with value 0x12 gives 1, 2, 1, 2, 1.
        for (int i = 0; i < n; ++i) idx[i] = (i & 1) ? (v & 15) : (v >> 4);
      } else {
        std::memset(idx, v, n);
      }
      put(n);
      continue;
    }
    if (v == 0) {  // end of line
      ++row;
      x = 0;
      // The sink is told the number of the row about to start and can end the decoding by
      // answering false.
      if (row >= height || !sink.EndOfLine(row)) break;
    } else if (v == 1) {  // end of bitmap
      break;
    } else if (v == 2) {  // delta
      std::uint8_t dx, dy;
      if (!in.U8(dx) || !in.U8(dy)) break;
      x = std::min(x + dx, width);
      // Rows passed over by a delta get no EndOfLine call. A jump beyond the last row ends the
      // outer loop before anything more is drawn.
      row += dy;
    } else {  // literal stretch of v indices, its bytes padded to an even count
      // For RLE4 with v = 5 this is 3 bytes, whose sixth nibble is unused; as 3 is odd, a padding
      // byte follows.
      const int bytes = rle4 ? (v + 1) / 2 : v;
      const std::size_t have = std::min<std::size_t>(static_cast<std::size_t>(bytes), in.Remaining());
      if (rle4) {
        in.Bytes(lit, have);
        for (std::size_t i = 0; i < have; ++i) {
          idx[2 * i] = lit[i] >> 4;
          idx[2 * i + 1] = lit[i] & 15;
        }
        // With the data cut short, what did arrive is still drawn: v = 5 with 2 bytes left gives 4
        // indices, and decoding then stops.
        put(std::min<int>(v, static_cast<int>(have) * 2));
      } else {
        in.Bytes(idx, have);
        put(static_cast<int>(have));
      }
      if (have < static_cast<std::size_t>(bytes)) break;
      if (bytes & 1) in.Skip(1);
    }
  }
}

// --- BMP encoding ------------------------------------------------------------

namespace {

// Emits the literal stretch d[lit..pos) in pieces of at most 255 indices.
void FlushBMPLiteral(const std::uint8_t* d, int lit, int pos, bool rle4, std::vector<std::uint8_t>& out) {
  while (lit < pos) {
    const int n = std::min(pos - lit, 255);
    const std::uint8_t* p = d + lit;
    if (!rle4) {
      // After a zero byte the values 0, 1 and 2 mean end of line, end of bitmap and delta, so
      // stretches of one or two indices have to be written as runs.
      if (n == 1) {
        out.insert(out.end(), {1, p[0]});
      } else if (n == 2) {
        out.insert(out.end(), {1, p[0], 1, p[1]});
      } else {
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), p, p + n);
        if (n & 1) out.push_back(0);
      }
    } else {
      if (n == 1) {
        out.insert(out.end(), {1, static_cast<std::uint8_t>(p[0] << 4)});
      } else if (n == 2) {
        // A single run of two is enough here, since its alternating nibbles carry two different
        // indices.
        out.insert(out.end(), {2, static_cast<std::uint8_t>((p[0] << 4) | (p[1] & 15))});
      } else {
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(n));
        const int packed = (n + 1) / 2;
        for (int i = 0; i < packed; ++i) {
          const std::uint8_t hi = static_cast<std::uint8_t>(p[2 * i] << 4);
          // An odd count has no partner for its last index; the test keeps the read inside the
          // stretch and fills the low nibble with 0.
          const std::uint8_t lo = 2 * i + 1 < n ? (p[2 * i + 1] & 15) : 0;
          out.push_back(static_cast<std::uint8_t>(hi | lo));
        }
        if (packed & 1) out.push_back(0);
      }
    }
    lit += n;
  }
}

void EncodeBMPRow(const std::uint8_t* d, int w, bool rle4, std::vector<std::uint8_t>& out) {
  int pos = 0, lit = 0;
  while (pos < w) {
    if (pos - lit > 255) {
      FlushBMPLiteral(d, lit, pos, rle4, out);
      lit = pos;
    }
    if (pos + 1 < w && d[pos] == d[pos + 1]) {
      FlushBMPLiteral(d, lit, pos, rle4, out);
      int run = 1;
      while (run < 255 && pos + run < w && d[pos + run] == d[pos]) ++run;
      // Both nibbles hold the same index, so the alternation in an RLE4 run repeats one colour.
      const std::uint8_t v = rle4 ? static_cast<std::uint8_t>((d[pos] << 4) | (d[pos] & 15)) : d[pos];
      out.push_back(static_cast<std::uint8_t>(run));
      out.push_back(v);
      pos += run;
      lit = pos;
    } else {
      ++pos;
    }
  }
  FlushBMPLiteral(d, lit, pos, rle4, out);
  out.push_back(0);
  out.push_back(0);
}

}  // namespace

void EncodeBMPRLE8Row(const std::uint8_t* indices, int width, std::vector<std::uint8_t>& out) {
  EncodeBMPRow(indices, width, false, out);
}

void EncodeBMPRLE4Row(const std::uint8_t* indices, int width, std::vector<std::uint8_t>& out) {
  EncodeBMPRow(indices, width, true, out);
}

// --- TGA ---------------------------------------------------------------------

void EncodeTGARLERow(const std::uint8_t* pixels, int count, int bytesPerPixel,
                     std::vector<std::uint8_t>& out) {
  // Each call starts afresh, so no packet crosses from one row into the next.
  const std::size_t bpp = static_cast<std::size_t>(bytesPerPixel);
  auto px = [&](int i) { return pixels + static_cast<std::size_t>(i) * bpp; };
  auto same = [&](int a, int b) { return std::memcmp(px(a), px(b), bpp) == 0; };
  int i = 0;
  while (i < count) {
    int run = 1;
    while (run < 128 && i + run < count && same(i + run, i)) ++run;
    if (run >= 2) {
      // The low seven bits hold the length less one and the top bit marks a run: 3 equal pixels
      // give 130.
      out.push_back(static_cast<std::uint8_t>((run - 1) | 128));
      out.insert(out.end(), px(i), px(i) + bpp);
      i += run;
      continue;
    }
    // Raw stretch: take the next pixel while it differs from the one after
    // it; the row's last pixel joins a stretch that reaches it.
    int j = i + 1;
    while (j - i < 128 && j + 1 < count && !same(j, j + 1)) ++j;
    // The loop above compares with a following pixel, which the last one lacks. Pixels A B C thus
    // end as one raw packet of 3, while A B C C gives a raw packet of 2 and a run of 2.
    if (j == count - 1 && j - i < 128) ++j;
    out.push_back(static_cast<std::uint8_t>(j - i - 1));
    out.insert(out.end(), px(i), px(j));
    i = j;
  }
}

// Packets may cross rows: m_left, m_run and m_value carry the unfinished one to the next call. If
// 4 pixels are missing and a run of 10 begins, 4 are written and 6 stay in m_left. A result below
// count means the data ended early.
int TTGARLEDecoder::DecodeRow(TStreamReader& in, std::uint8_t* row, int count) {
  const std::size_t bpp = static_cast<std::size_t>(m_bpp);
  int filled = 0;
  while (filled < count) {
    if (m_left == 0) {
      const int p = in.Get();
      if (p < 0) break;
      m_left = (p & 127) + 1;
      m_run = (p & 128) != 0;
      if (m_run && !in.ReadBuffer(m_value, bpp)) {
        m_left = 0;
        break;
      }
    }
    const int n = std::min(m_left, count - filled);
    std::uint8_t* dst = row + static_cast<std::size_t>(filled) * bpp;
    if (m_run) {
      for (int k = 0; k < n; ++k) std::memcpy(dst + static_cast<std::size_t>(k) * bpp, m_value, bpp);
    } else {
      const std::size_t want = static_cast<std::size_t>(n) * bpp;
      const std::size_t got = in.Read(dst, want);
      if (got < want) {
        // Counts whole pixels only: 7 bytes at 3 bytes per pixel add 2.
        filled += static_cast<int>(got / bpp);
        m_left = 0;
        break;
      }
    }
    m_left -= n;
    filled += n;
  }
  return filled;
}

}  // namespace snapvane
