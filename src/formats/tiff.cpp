// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/tiff.h"
#include "formats/codecio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "formats/limits.h"
#include "formats/packbits.h"
#include "formats/safesave.h"
#include "formats/tiffccitt.h"
#include "imaging/bw.h"
#include "imaging/palette.h"

namespace snapvane {

namespace {

enum : int { kASCII = 2, kSHORT = 3, kLONG = 4, kRATIONAL = 5 };
// Longest row the decoders accept (rows are checked before decoding).
constexpr std::int64_t kMaxRowBytes = 1 << 28;

struct TEntry {
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::uint8_t value[4] = {};  // raw value field
};

// Byte-order aware reads of a page's values.
class TIFFReader {
 public:
  TIFFReader(TStream& s, std::int64_t start, bool big) : m_s(s), m_start(start), m_big(big) {}
  std::uint16_t U16(const std::uint8_t* p) const {
    return m_big ? static_cast<std::uint16_t>((p[0] << 8) | p[1])
                 : static_cast<std::uint16_t>(p[0] | (p[1] << 8));
  }
  std::uint32_t U32(const std::uint8_t* p) const {
    return m_big
               ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3]
               : std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                     (std::uint32_t{p[3]} << 24);
  }
  static int TypeSize(int type) { return type == kSHORT ? 2 : type == kLONG ? 4 : type == kRATIONAL ? 8 : 1; }
  // The entry's values as bytes: held in the entry when they fit in 4
  // bytes, else at the offset. Empty when they lie outside the stream.
  std::vector<std::uint8_t> Bytes(const TEntry& e) {
    const std::uint64_t n =
        static_cast<std::uint64_t>(e.count) * static_cast<std::uint64_t>(TypeSize(e.type));
    if (n <= 4) return std::vector<std::uint8_t>(e.value, e.value + n);
    const std::int64_t at = m_start + U32(e.value);
    if (n > static_cast<std::uint64_t>(std::max<std::int64_t>(0, m_s.Size() - at))) return {};
    std::vector<std::uint8_t> out(static_cast<std::size_t>(n));
    m_s.SetPosition(at);
    out.resize(m_s.Read(out.data(), out.size()));
    return out;
  }
  std::vector<std::uint32_t> Numbers(const TEntry& e) {
    const std::vector<std::uint8_t> b = Bytes(e);
    std::vector<std::uint32_t> out;
    const int sz = e.type == kSHORT ? 2 : 4;
    for (std::size_t p = 0; p + static_cast<std::size_t>(sz) <= b.size(); p += static_cast<std::size_t>(sz))
      out.push_back(sz == 2 ? U16(b.data() + p) : U32(b.data() + p));
    return out;
  }
  double Rational(const TEntry& e) {
    const std::vector<std::uint8_t> b = Bytes(e);
    if (b.size() < 8) return 0;
    const std::uint32_t num = U32(b.data()), den = U32(b.data() + 4);
    return static_cast<double>(num) / (den == 0 ? 1 : den);
  }
  std::string Text(const TEntry& e) {
    const std::vector<std::uint8_t> b = Bytes(e);
    std::string s(b.begin(), b.end());
    const std::size_t z = s.find('\0');
    if (z != std::string::npos) s.resize(z);
    return s;
  }

  TStream& m_s;
  std::int64_t m_start;
  bool m_big;
};

// What the row decoders need of a page.
struct TTIFFVars {
  int width = 0, height = 0;
  int bits = 1, samples = 1;
  int compression = 1, photometric = 2, fillOrder = 1, planar = 1;
  int predictor = 1;
  bool t4TwoD = false;
  bool tessaravin = false;
  bool big = false;
  std::vector<TRGB> colorMap;
  TTIFFLZWDecoder lzw = nullptr;
};

// Decodes the rows of one strip or tile into the image.
class TRowDecoder {
 public:
  TRowDecoder(const TTIFFVars& v, const std::vector<std::uint8_t>& data, int width)
      : m_v(v), m_data(data), m_width(width), m_ccitt(data.data(), data.size(), v.fillOrder != 1) {
    const std::int64_t perPlane = v.planar == 2 ? 1 : v.samples;
    std::int64_t bytes = perPlane * width * v.bits / 8;
    if ((v.bits == 4 && (width & 1)) || (v.bits == 1 && (width & 7))) ++bytes;
    m_rowBytes = static_cast<int>(std::min<std::int64_t>(bytes, kMaxRowBytes));
    // The fax decoders write a whole 1-bit line of the width, whatever the
    // sample layout claims (a page of 0 samples gives rows of no bytes).
    const std::size_t faxLine = static_cast<std::size_t>(std::max(width, 0) + 7) / 8;
    m_row.assign(std::max(static_cast<std::size_t>(m_rowBytes), faxLine) + 16, 0);
  }
  ~TRowDecoder() {
    if (m_lzwState) m_v.lzw(nullptr, 0, 0, m_lzwState);
  }
  int RowBytes() const { return m_rowBytes; }
  // The next row's bytes, read only (LZW rows straight from the decoder's
  // buffer, without a copy), or null when the data cannot deliver it.
  const std::uint8_t* NextView() {
    if (m_v.compression == 5) return m_v.lzw(m_data.data(), m_data.size(), m_rowBytes, m_lzwState);
    return Next();
  }
  // The next row's bytes in a buffer of the decoder's own (16 bytes longer
  // than the row), or null when the data cannot deliver it.
  std::uint8_t* Next() {
    std::uint8_t* row = m_row.data();
    switch (m_v.compression) {
      case 1: {
        const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(m_rowBytes),
                                                       m_data.size() - std::min(m_pos, m_data.size()));
        if (take) std::memcpy(row, m_data.data() + m_pos, take);
        m_pos += take;
        break;
      }
      case 2:
        m_ccitt.DecodeMHLine(row, m_width);
        m_ccitt.AlignToByte();
        break;
      case 3:
        if (m_v.t4TwoD)
          m_ccitt.DecodeG3Line2DNext(row, m_width);
        else
          m_ccitt.DecodeMHLine(row, m_width);
        break;
      case 4:
        m_ccitt.DecodeMRLineNext(row, m_width);
        break;
      case 5: {
        const std::uint8_t* r = m_v.lzw(m_data.data(), m_data.size(), m_rowBytes, m_lzwState);
        if (!r) return nullptr;
        std::memcpy(row, r, static_cast<std::size_t>(m_rowBytes));
        break;
      }
      case 32773:
        m_pos += DecodePackBits(m_data.data() + std::min(m_pos, m_data.size()),
                                m_data.size() - std::min(m_pos, m_data.size()), row, m_rowBytes);
        break;
      default:
        return nullptr;  // JPEG and unknown compressions: no pixels
    }
    return row;
  }

 private:
  const TTIFFVars& m_v;
  const std::vector<std::uint8_t>& m_data;
  int m_width;
  int m_rowBytes = 0;
  std::size_t m_pos = 0;
  std::vector<std::uint8_t> m_row;
  TCCITTDecoder m_ccitt;
  void* m_lzwState = nullptr;
};

std::uint8_t Clamp(double v) {
  return v <= 0 ? 0 : v >= 1 ? 255 : static_cast<std::uint8_t>(std::trunc(std::sqrt(v) * 256));
}

// Converts one decoded row (count pixels) into the image row at column x0.
void ConvertRow(const TTIFFVars& v, const std::uint8_t* src, int rowBytes, TBitmap& image, int y, int x0,
                int count) {
  if (y < 0 || y >= image.Height()) return;
  std::uint8_t* dst = image.ScanLine(y);
  const int n = std::max(0, std::min(count, image.Width() - x0));
  auto put = [&](int x, int r, int g, int b) {
    std::uint8_t* p = dst + 3 * (x0 + x);
    p[0] = static_cast<std::uint8_t>(b);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(r);
  };
  if (image.PixelFormat() == TPixelFormat::pf1bit) {
    // Fax lines decode with 1 = white; other data is stored with 1 = black
    // for WhiteIsZero. Group 4 BlackIsZero pages are inverted like Group 3
    // ones (libtiff agrees).
    const bool invert =
        (v.photometric == 0 && (v.compression == 1 || v.compression == 5 || v.compression == 32773)) ||
        (v.photometric == 1 && (v.compression == 2 || v.compression == 3 || v.compression == 4));
    // Whole bytes at once when the row starts on a byte; the bits of a
    // partial last byte one by one.
    int x = 0;
    if ((x0 & 7) == 0) {
      std::uint8_t* d = dst + (x0 >> 3);
      const int whole = n / 8;
      if (invert)
        for (int i = 0; i < whole; ++i) d[i] = static_cast<std::uint8_t>(~src[i]);
      else
        std::memcpy(d, src, static_cast<std::size_t>(whole));
      x = whole * 8;
    }
    for (; x < n; ++x) {
      bool bit = (src[x >> 3] >> (7 - (x & 7))) & 1;
      if (invert) bit = !bit;
      const int tx = x0 + x;
      if (bit)
        dst[tx >> 3] |= static_cast<std::uint8_t>(0x80 >> (tx & 7));
      else
        dst[tx >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (tx & 7)));
    }
    return;
  }
  // Unpack samples below 8 bits into one byte each.
  std::vector<std::uint8_t> unpacked;
  const std::uint8_t* s = src;
  if (v.bits < 8) {
    const int total = count * (v.planar == 2 ? 1 : v.samples);
    unpacked.assign(static_cast<std::size_t>(total), 0);
    for (int i = 0; i < total; ++i) {
      const std::int64_t bit = static_cast<std::int64_t>(i) * v.bits;
      if ((bit + v.bits + 7) / 8 > rowBytes) break;
      int val = 0;
      for (int k = 0; k < v.bits; ++k) {
        const std::int64_t b = bit + k;
        val = (val << 1) | ((src[b >> 3] >> (7 - (b & 7))) & 1);
      }
      unpacked[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(val);
    }
    s = unpacked.data();
  }
  const int ph = v.photometric;
  if (ph == 2 && v.samples >= 3 && v.bits == 8) {
    const int k = v.samples;
    std::uint8_t* d = dst + 3 * x0;
    for (int x = 0; x < n; ++x, d += 3, s += k) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  } else if (ph == 2 && v.samples >= 3 && v.bits == 16) {
    const int hi = v.big ? 0 : 1;
    for (int x = 0; x < n; ++x) {
      const std::uint8_t* p = s + 2 * v.samples * x;
      put(x, p[hi], p[2 + hi], p[4 + hi]);
    }
  } else if (ph == 2 && v.samples == 1 && v.bits == 16) {
    for (int x = 0; x < n; ++x) {
      const int val = s[2 * x] | (s[2 * x + 1] << 8);
      put(x, ((val >> 10) & 31) * 8, ((val >> 5) & 31) * 8, (val & 31) * 8);
    }
  } else if (ph == 3 && v.samples == 1 && v.bits <= 8) {
    for (int x = 0; x < n; ++x) {
      const TRGB c = s[x] < v.colorMap.size() ? v.colorMap[s[x]] : TRGB{};  // indices past the map: black
      put(x, c.r, c.g, c.b);
    }
  } else if ((ph == 0 || ph == 1) && v.samples == 1 &&
             (v.bits == 8 || v.bits == 4 || (v.bits < 8 && v.bits != 1))) {
    for (int x = 0; x < n; ++x) {
      int g = s[x];
      if (v.bits == 4) g *= 16;
      if (ph == 0) g = 255 - g;
      put(x, g, g, g);
    }
  } else if ((ph == 0 || ph == 1) && v.samples == 1 && v.bits == 16 && v.compression == 1) {
    for (int x = 0; x < n; ++x) {
      // Samples in the file's byte order.
      int val = v.big ? (s[2 * x] << 8) | s[2 * x + 1] : s[2 * x] | (s[2 * x + 1] << 8);
      if (ph == 0) val = 65535 - val;
      const int g = std::min(255, v.tessaravin ? val / 16 : val / 256);
      put(x, g, g, g);
    }
  } else if (ph == 5 && v.samples == 4 && v.bits == 8) {
    for (int x = 0; x < n; ++x) {
      const std::uint8_t* p = s + 4 * x;
      put(x, (255 - p[0]) * (255 - p[3]) / 255, (255 - p[1]) * (255 - p[3]) / 255,
          (255 - p[2]) * (255 - p[3]) / 255);
    }
  } else if (ph == 8 && v.samples == 3 && v.bits == 8) {
    for (int x = 0; x < n; ++x) {
      const std::uint8_t* p = s + 3 * x;
      const int a8 = static_cast<std::int8_t>(p[1]) == -128 ? 128 : static_cast<std::int8_t>(p[1]);
      const int b8 = static_cast<std::int8_t>(p[2]) == -128 ? 128 : static_cast<std::int8_t>(p[2]);
      const double L = p[0] / 255.0 * 100, a = (a8 + 127) / 255.0 * 200 - 100,
                   b = (b8 + 127) / 255.0 * 200 - 100;
      const double fy = (L + 16) / 116;
      double X, Y, Z;
      if (L >= 7.9996) {
        Y = fy * fy * fy;
        X = std::pow(fy + a / 500, 3);
        Z = std::pow(fy - b / 200, 3);
      } else {
        Y = L / 903.3;
        X = Y + a / 3893.5;
        Z = Y - b / 1557.4;
      }
      put(x, Clamp(2.69 * X - 1.276 * Y - 0.414 * Z), Clamp(-1.022 * X + 1.978 * Y + 0.044 * Z),
          Clamp(0.061 * X - 0.224 * Y + 1.163 * Z));
    }
  }
  // Any other combination leaves the row as it is.
}

// 8-bit RGB rows with horizontal differencing: the sums and the change to
// blue, green, red order in one pass, from the decoded row to the image.
// r, g, b carry the sums of the pixels before.
void UndoPredictorRGB8Plain(const std::uint8_t* s, std::uint8_t* d, int width, unsigned r, unsigned g,
                            unsigned b) {
  // Sums in whole registers (their low bytes are the samples): byte-sized
  // ones make the compiler merge partial registers.
  for (int x = 0; x < width; ++x, s += 3, d += 3) {
    r += s[0];
    g += s[1];
    b += s[2];
    d[0] = static_cast<std::uint8_t>(b);
    d[1] = static_cast<std::uint8_t>(g);
    d[2] = static_cast<std::uint8_t>(r);
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Five pixels a step (SSSE3): the sums within the 15 bytes by three
// shifted adds, plus the last sums of the step before spread over all five,
// then one shuffle into blue, green, red. The 16-byte load and store reach
// one byte into the next pixel, which the next step writes again; the loop
// stops while both still fit in the row and the rest goes plainly.
__attribute__((target("ssse3"))) void UndoPredictorRGB8Shuffle(const std::uint8_t* s, std::uint8_t* d,
                                                               int width) {
  const __m128i spread = _mm_setr_epi8(12, 13, 14, 12, 13, 14, 12, 13, 14, 12, 13, 14, 12, 13, 14, 15);
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  __m128i carry = _mm_setzero_si128();
  int x = 0;
  for (; x + 6 <= width; x += 5, s += 15, d += 15) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    v = _mm_add_epi8(v, _mm_slli_si128(v, 3));
    v = _mm_add_epi8(v, _mm_slli_si128(v, 6));
    v = _mm_add_epi8(v, _mm_slli_si128(v, 12));
    v = _mm_add_epi8(v, carry);
    carry = _mm_shuffle_epi8(v, spread);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_shuffle_epi8(v, order));
  }
  unsigned r = 0, g = 0, b = 0;
  if (x > 0) r = d[-1], g = d[-2], b = d[-3];  // the last pixel written
  UndoPredictorRGB8Plain(s, d, width - x, r, g, b);
}
#endif

void UndoPredictorRGB8(const std::uint8_t* s, std::uint8_t* d, int width) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool shuffle = __builtin_cpu_supports("ssse3");
  if (shuffle) {
    UndoPredictorRGB8Shuffle(s, d, width);
    return;
  }
#endif
  UndoPredictorRGB8Plain(s, d, width, 0, 0, 0);
}

// Horizontal differencing undone in place (LZW data with Predictor 2).
void UndoPredictor(const TTIFFVars& v, std::uint8_t* row, int width) {
  if (v.bits == 8 && v.samples == 3) {
    std::uint8_t r = row[0], g = row[1], b = row[2];
    for (int x = 1; x < width; ++x) {
      std::uint8_t* p = row + 3 * x;
      p[0] = r = static_cast<std::uint8_t>(p[0] + r);
      p[1] = g = static_cast<std::uint8_t>(p[1] + g);
      p[2] = b = static_cast<std::uint8_t>(p[2] + b);
    }
  } else if (v.bits == 8 && (v.samples == 1 || v.samples == 4)) {
    const int n = v.samples;
    for (int i = n; i < width * n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - n]);
  } else if (v.bits == 16 && v.samples == 3) {
    auto get = [&](int i) {
      return v.big ? (row[2 * i] << 8) | row[2 * i + 1] : row[2 * i] | (row[2 * i + 1] << 8);
    };
    auto set = [&](int i, int val) {
      if (v.big) {
        row[2 * i] = static_cast<std::uint8_t>(val >> 8);
        row[2 * i + 1] = static_cast<std::uint8_t>(val);
      } else {
        row[2 * i] = static_cast<std::uint8_t>(val);
        row[2 * i + 1] = static_cast<std::uint8_t>(val >> 8);
      }
    };
    for (int x = 1; x < width; ++x)
      for (int c = 0; c < 3; ++c) set(x * 3 + c, (get(x * 3 + c) + get((x - 1) * 3 + c)) & 0xFFFF);
  }
}

// Reads a strip or tile's bytes (clamped to the stream).
std::vector<std::uint8_t> ReadBlock(TStream& s, std::int64_t start, std::uint32_t offset, std::uint32_t count,
                                    bool haveCount) {
  const std::int64_t at = start + offset;
  const std::int64_t avail = std::max<std::int64_t>(0, s.Size() - at);
  std::int64_t n = (!haveCount || count == 0) ? avail : std::min<std::int64_t>(count, avail);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<std::int64_t>(0, n)));
  s.SetPosition(at);
  data.resize(s.Read(data.data(), data.size()));
  return data;
}

}  // namespace

int ReadTIFFStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress) {
  const std::int64_t start = stream.Position();
  std::uint8_t head[8];
  if (stream.Read(head, 8) != 8 ||
      !((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M'))) {
    progress.Abort(TIOError::ieNotThisFormat, "TIFF");
    return 0;
  }
  const bool big = head[0] == 'M';
  TIFFReader r(stream, start, big);
  std::uint32_t offset = r.U32(head + 4);
  std::map<int, TEntry> tags;
  bool found = false;
  int count = 0;
  std::set<std::uint32_t> seen;
  // Walk the chain; an offset met before (a loop) or outside the file ends it.
  while (offset != 0 && !seen.count(offset) && count < 65536) {
    seen.insert(offset);
    stream.SetPosition(start + offset);
    std::uint8_t n2[2];
    if (stream.Read(n2, 2) != 2) break;
    const int entries = r.U16(n2);
    if (count == params.TIFF_ImageIndex) {
      for (int i = 0; i < entries; ++i) {
        std::uint8_t e[12];
        if (stream.Read(e, 12) != 12) break;
        TEntry t;
        t.type = r.U16(e + 2);
        t.count = r.U32(e + 4);
        std::memcpy(t.value, e + 8, 4);
        tags.emplace(r.U16(e), t);  // the first of repeated tags wins
      }
      found = true;
    } else {
      stream.Seek(static_cast<std::int64_t>(entries) * 12, TSeekOrigin::soCurrent);
    }
    std::uint8_t next[4];
    ++count;
    if (stream.Read(next, 4) != 4) break;
    offset = r.U32(next);
  }
  if (!found) return count;

  auto has = [&](int tag) { return tags.count(tag) != 0; };
  auto num = [&](int tag, std::uint32_t def) {
    if (!has(tag)) return def;
    const auto v = r.Numbers(tags[tag]);
    return v.empty() ? def : v[0];
  };
  auto list = [&](int tag) { return has(tag) ? r.Numbers(tags[tag]) : std::vector<std::uint32_t>{}; };

  TTIFFVars v;
  v.big = big;
  v.width = static_cast<int>(std::min<std::uint32_t>(num(256, 0), 0x7FFFFFFF));
  v.height = static_cast<int>(std::min<std::uint32_t>(num(257, 0), 0x7FFFFFFF));
  const auto bitsList = list(258);
  v.bits = bitsList.empty() ? 1 : static_cast<int>(bitsList[0]);
  for (auto b : bitsList)
    if (static_cast<int>(b) != v.bits) {
      progress.Abort(TIOError::ieUnsupported, "TIFF samples of different sizes");
      return count;
    }
  v.compression = static_cast<int>(num(259, 1));
  v.photometric = static_cast<int>(num(262, 2));
  v.fillOrder = static_cast<int>(num(266, 1));
  v.samples = static_cast<int>(std::min<std::uint32_t>(num(277, 1), 16));
  std::uint32_t rowsPerStrip = num(278, static_cast<std::uint32_t>(v.height));
  if (rowsPerStrip == 0xFFFFFFFFu || rowsPerStrip == 0) rowsPerStrip = static_cast<std::uint32_t>(v.height);
  v.planar = static_cast<int>(num(284, 1));
  v.t4TwoD = (num(292, 0) & 1) != 0;
  v.predictor = static_cast<int>(num(317, 1));
  if (has(305)) v.tessaravin = r.Text(tags[305]).rfind("Tessaravin v1.1", 0) == 0;
  if (v.samples == 1 && v.bits == 1 && v.compression >= 1 && v.compression <= 4 && v.photometric == 2)
    v.photometric = 0;
  const bool unit3 = num(296, 2) == 3;
  const double f = unit3 ? 2.54 : 1;

  // Parameters.
  switch (v.compression) {
    case 1:
      params.TIFF_Compression = tcUncompressed;
      break;
    case 2:
      params.TIFF_Compression = tcCCITT1D;
      break;
    case 3:
      params.TIFF_Compression = v.t4TwoD ? tcG3Fax2D : tcG3Fax1D;
      break;
    case 4:
      params.TIFF_Compression = tcG4Fax;
      break;
    case 5:
      params.TIFF_Compression = tcLZW;
      break;
    case 6:
      params.TIFF_Compression = tcOldJPEG;
      break;
    case 7:
      params.TIFF_Compression = tcJPEG;
      break;
    case 32773:
      params.TIFF_Compression = tcPackBits;
      break;
    default:
      break;
  }
  if (v.photometric >= 0 && v.photometric <= 6)
    params.TIFF_PhotometInterpret = static_cast<TTIFFPhotometric>(v.photometric);
  if (v.photometric == 8) params.TIFF_PhotometInterpret = tpCIELab;
  params.TIFF_PlanarConf = v.planar;
  params.TIFF_DocumentName = has(269) ? r.Text(tags[269]) : "";
  params.TIFF_ImageDescription = has(270) ? r.Text(tags[270]) : "";
  params.TIFF_PageName = has(285) ? r.Text(tags[285]) : "";
  const auto page = list(297);
  params.TIFF_PageNumber = page.size() > 0 ? static_cast<int>(page[0] & 0xFFFF) : 0;
  params.TIFF_PageCount = page.size() > 1 ? static_cast<int>(page[1] & 0xFFFF) : 0;
  // Values beyond the range of the fields are cut to it.
  auto truncInt = [](double d) {
    return static_cast<int>(std::clamp(std::trunc(d), -2147483648.0, 2147483647.0));
  };
  params.TIFF_XPos = has(286) ? truncInt(r.Rational(tags[286]) * f) : 0;
  params.TIFF_YPos = has(287) ? truncInt(r.Rational(tags[287]) * f) : 0;
  params.BitsPerSample = v.bits;
  params.SamplesPerPixel = v.samples;
  params.Width = v.width;
  params.Height = v.height;
  const int dx = has(282) ? truncInt(r.Rational(tags[282]) * f) : 0;
  const int dy = has(283) ? truncInt(r.Rational(tags[283]) * f) : 0;
  params.DpiX = dx ? dx : DefaultDpiX;
  params.DpiY = dy ? dy : DefaultDpiY;
  params.TIFF_ImageCount = count;
  if (has(320) && v.bits <= 8) {
    const auto m = r.Numbers(tags[320]);
    const std::size_t n = std::size_t{1} << v.bits;
    if (m.size() >= 3 * n) {
      for (std::size_t i = 0; i < n; ++i)
        v.colorMap.push_back(MakeRGB(static_cast<int>(m[i] >> 8), static_cast<int>(m[n + i] >> 8),
                                     static_cast<int>(m[2 * n + i] >> 8)));
      params.SetColorMap(v.colorMap);
    }
  }
  if (v.compression == 5) {
    v.lzw = params.TIFF_LZWDecoder ? params.TIFF_LZWDecoder : DefaultTIFFLZWDecoder;
    if (!v.lzw) {
      progress.Abort(TIOError::ieNoDecoder, "TIFF LZW");
      return count;
    }
  }
  if (paramsOnly) return count;

  // Palette pages of one bit go through 24 bits with their two colours.
  const bool oneBit = v.samples == 1 && v.bits == 1 && v.photometric != 3;
  if (v.width <= 0 || v.height <= 0) {
    progress.Abort(TIOError::ieInvalid, "TIFF page: no pixels");
    return count;
  }
  if (!CheckImageSize(v.width, v.height, progress)) return count;
  if (v.bits < 1 || v.bits > 16 ||
      static_cast<std::int64_t>(v.samples) * v.width * v.bits / 8 >= kMaxRowBytes) {
    progress.Abort(TIOError::ieUnsupported, "TIFF sample layout");
    return count;
  }
  TBitmap image;
  image.SetSize(1, 1);
  image.SetPixelFormat(oneBit ? TPixelFormat::pf1bit : TPixelFormat::pf24bit);
  image.SetSize(v.width, v.height);
  if (v.samples == 1 && v.bits == 1 && v.photometric == 3) v.bits = 1;

  progress.Begin(v.height);
  int rowsDone = 0;
  auto afterRow = [&]() {
    ++rowsDone;
    progress.Report(rowsDone);
    return !progress.IsAborting();
  };
  const std::int32_t tileW = has(322) ? static_cast<std::int32_t>(num(322, 0)) : -1;
  const std::int32_t tileH = has(323) ? static_cast<std::int32_t>(num(323, 0)) : -1;
  bool failed = false;
  if (tileW > 0 || tileH > 0) {
    if (v.planar == 2) {
      progress.Abort(TIOError::ieUnsupported, "planar TIFF tiles");
      return count;
    }
    const auto offsets = list(324);
    const auto counts = list(325);
    if (tileW <= 0 || tileH <= 0 || tileW > 65536 || tileH > 65536 ||
        !ImageSizeAllowed(static_cast<std::int64_t>(v.width) + tileW,
                          static_cast<std::int64_t>(v.height) + tileH)) {
      progress.Abort(TIOError::ieInvalid, "TIFF tile size");
      return count;
    }
    // Room for whole edge tiles.
    image.SetSize(v.width + tileW, v.height + tileH);
    int col = 0, row = 0;
    for (std::size_t t = 0; t < offsets.size() && row < v.height && !failed; ++t) {
      const auto data =
          ReadBlock(stream, start, offsets[t], t < counts.size() ? counts[t] : 0, t < counts.size());
      TRowDecoder dec(v, data, tileW);
      for (int y = 0; y < tileH; ++y) {
        const std::uint8_t* src = dec.Next();
        if (!src) {
          if (v.compression == 5) failed = true;
          break;
        }
        std::vector<std::uint8_t> tmp(src, src + dec.RowBytes() + 8);
        if (v.predictor == 2 && v.compression == 5) UndoPredictor(v, tmp.data(), tileW);
        ConvertRow(v, tmp.data(), dec.RowBytes(), image, row + y, col, tileW);
      }
      col += tileW;
      if (col >= v.width) {
        col = 0;
        row += tileH;
        for (int k = 0; k < tileH && rowsDone < v.height; ++k)
          if (!afterRow()) break;
      }
      if (progress.IsAborting()) break;
    }
    image.SetSize(v.width, v.height);
  } else if (has(273)) {
    const auto offsets = list(273);
    const auto counts = list(279);
    if (v.planar == 1) {
      std::int64_t y0 = 0;
      for (std::size_t s = 0; s < offsets.size() && y0 < v.height && !failed; ++s) {
        const auto data =
            ReadBlock(stream, start, offsets[s], s < counts.size() ? counts[s] : 0, s < counts.size());
        TRowDecoder dec(v, data, v.width);
        const int rows = std::min<std::int64_t>(rowsPerStrip, v.height - y0);
        const bool lzwPredicted = v.predictor == 2 && v.compression == 5;
        const bool rgb8 = v.photometric == 2 && v.samples == 3 && v.bits == 8 && !oneBit;
        for (int y = 0; y < rows; ++y) {
          if (lzwPredicted && rgb8) {
            // The common screenshot case: straight from the decoder's bytes
            // into the image.
            const std::uint8_t* src = dec.NextView();
            if (!src) {
              failed = true;
              break;
            }
            UndoPredictorRGB8(src, image.ScanLine(static_cast<int>(y0 + y)), v.width);
          } else if (!lzwPredicted) {
            const std::uint8_t* src = dec.NextView();
            if (!src) {
              if (v.compression == 5) failed = true;
              break;
            }
            ConvertRow(v, src, dec.RowBytes(), image, static_cast<int>(y0 + y), 0, v.width);
          } else {
            std::uint8_t* src = dec.Next();
            if (!src) {
              failed = true;
              break;
            }
            UndoPredictor(v, src, v.width);
            ConvertRow(v, src, dec.RowBytes(), image, static_cast<int>(y0 + y), 0, v.width);
          }
          if (!afterRow()) break;
        }
        if (progress.IsAborting()) break;
        y0 += rowsPerStrip;
      }
    } else if (v.photometric == 2 && v.samples == 3 && v.bits == 8) {
      // Planar RGB: three equal thirds of strips, decoded side by side.
      const std::size_t third = offsets.size() / 3;
      TTIFFVars plane = v;
      plane.samples = 1;
      std::int64_t y0 = 0;
      for (std::size_t s = 0; s < third && y0 < v.height && !failed; ++s) {
        std::vector<std::uint8_t> data[3];
        for (int c = 0; c < 3; ++c) {
          const std::size_t k = c * third + s;
          data[c] =
              ReadBlock(stream, start, offsets[k], k < counts.size() ? counts[k] : 0, k < counts.size());
        }
        TRowDecoder dr(plane, data[0], v.width), dg(plane, data[1], v.width), db(plane, data[2], v.width);
        const int rows = std::min<std::int64_t>(rowsPerStrip, v.height - y0);
        for (int y = 0; y < rows; ++y) {
          std::uint8_t* pr = dr.Next();
          std::uint8_t* pg = dg.Next();
          std::uint8_t* pb = db.Next();
          if (!pr || !pg || !pb) {
            if (v.compression == 5) failed = true;
            break;
          }
          if (v.predictor == 2 && v.compression == 5) {
            UndoPredictor(plane, pr, v.width);
            UndoPredictor(plane, pg, v.width);
            UndoPredictor(plane, pb, v.width);
          }
          std::uint8_t* d = image.ScanLine(y0 + y);
          for (int x = 0; x < v.width; ++x) {
            d[3 * x] = pb[x];
            d[3 * x + 1] = pg[x];
            d[3 * x + 2] = pr[x];
          }
          if (!afterRow()) break;
        }
        y0 += rowsPerStrip;
      }
    }
  }
  if (failed) {
    progress.Abort(TIOError::ieCorrupt, "TIFF LZW data");
    return count;
  }
  bitmap = std::move(image);
  return count;
}

int CountTIFFPages(const std::string& fileName) {
  try {
    TFileStream s(fileName, TFileMode::fmOpenRead);
    TIOParams p;
    p.TIFF_ImageIndex = -1;  // walk only
    TProgressRec progress;
    TBitmap none;
    return ReadTIFFStream(s, none, p, true, progress);
  } catch (...) {
    return 0;
  }
}

// ---------------------------------------------------------------------------
// Writer

namespace {

class TIFDWriter {
 public:
  TIFDWriter(TStream& s, std::int64_t start, TProgressRec& p) : m_s(s), m_start(start), m_p(p) {}
  void Put(const void* data, std::size_t n) {
    if (!m_p.IsAborting() && !m_s.WriteBuffer(data, n)) m_p.Abort(TIOError::ieShortWrite);
  }
  std::uint32_t Here() const { return static_cast<std::uint32_t>(m_s.Position() - m_start); }
  // Values of up to 4 bytes go into the entry; longer ones are written at
  // the current position and the entry holds their offset.
  void Entry(int tag, int type, std::uint32_t count, const std::vector<std::uint8_t>& bytes) {
    std::uint8_t e[12] = {};
    e[0] = static_cast<std::uint8_t>(tag);
    e[1] = static_cast<std::uint8_t>(tag >> 8);
    e[2] = static_cast<std::uint8_t>(type);
    for (int i = 0; i < 4; ++i) e[4 + i] = static_cast<std::uint8_t>(count >> (8 * i));
    if (bytes.size() <= 4) {
      std::memcpy(e + 8, bytes.data(), bytes.size());
    } else {
      const std::uint32_t at = Here();
      for (int i = 0; i < 4; ++i) e[8 + i] = static_cast<std::uint8_t>(at >> (8 * i));
      Put(bytes.data(), bytes.size());
    }
    m_entries.insert(m_entries.end(), e, e + 12);
    ++m_count;
  }
  void Short(int tag, std::vector<int> values) {
    std::vector<std::uint8_t> b;
    for (int v : values) {
      b.push_back(static_cast<std::uint8_t>(v));
      b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    Entry(tag, kSHORT, static_cast<std::uint32_t>(values.size()), b);
  }
  void Long(int tag, std::uint32_t v) {
    Entry(tag, kLONG, 1,
          {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
           static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
  }
  void Rational(int tag, std::uint32_t num, std::uint32_t den) {
    std::vector<std::uint8_t> b;
    for (std::uint32_t v : {num, den})
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    Entry(tag, kRATIONAL, 1, b);
  }
  void Text(int tag, const std::string& s) {
    std::vector<std::uint8_t> b(s.begin(), s.end());
    b.push_back(0);
    Entry(tag, kASCII, static_cast<std::uint32_t>(b.size()), b);
  }
  // Patches the value field of entry index i.
  void Patch(int i, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
      m_entries[static_cast<std::size_t>(12 * i + 8 + k)] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  int Count() const { return m_count; }
  const std::vector<std::uint8_t>& Entries() const { return m_entries; }

 private:
  TStream& m_s;
  std::int64_t m_start;
  TProgressRec& m_p;
  std::vector<std::uint8_t> m_entries;
  int m_count = 0;
};

}  // namespace

void WriteTIFFStream(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
  const std::int64_t start = stream.Position();
  const int w = bitmap.Width(), h = bitmap.Height();
  if (w <= 0 || h <= 0) {
    progress.Abort(TIOError::ieEmptyImage);
    return;
  }
  const bool bilevel = params.BitsPerSample == 1 && params.SamplesPerPixel == 1;
  TBitmap temp;
  const TBitmap* image = &bitmap;
  if (bilevel) {
    if (bitmap.PixelFormat() != TPixelFormat::pf1bit) {
      if (std::optional<TTwoColorImage> two = DetectTwoColors(bitmap)) {
        temp = std::move(two->image);
      } else {
        CopyBitmap(bitmap, temp);
        BlackWhiteDither(temp);
      }
      image = &temp;
    }
  } else if (bitmap.PixelFormat() != TPixelFormat::pf24bit) {
    CopyBitmap(bitmap, temp);
    temp.SetPixelFormat(TPixelFormat::pf24bit);
    image = &temp;
  }
  enum Kind { kGrey, kCMYK, kRGB, kFax } kind = kRGB;
  if (params.TIFF_PhotometInterpret == tpWhiteIsZero || params.TIFF_PhotometInterpret == tpBlackIsZero)
    kind = kGrey;
  if (params.TIFF_PhotometInterpret == tpCMYK) kind = kCMYK;
  int compression = 1;
  bool t4 = false;
  TTIFFLZWEncoder lzw = nullptr;
  switch (params.TIFF_Compression) {
    case tcCCITT1D:
      compression = 2;
      break;
    case tcG3Fax1D:
      compression = 3;
      break;
    case tcG3Fax2D:
      compression = 3, t4 = true;
      break;
    case tcG4Fax:
      compression = 4;
      break;
    case tcLZW:
      lzw = params.TIFF_LZWEncoder ? params.TIFF_LZWEncoder : DefaultTIFFLZWEncoder;
      compression = lzw ? 5 : 1;
      break;
    case tcPackBits:
      compression = 32773;
      break;
    default:
      break;
  }
  if (compression >= 2 && compression <= 4) {
    if (bilevel) {
      kind = kFax;
    } else {
      compression = 1;
      kind = kRGB;
      t4 = false;
    }
  }
  const bool predictor = compression == 5 && params.BitsPerSample == 8 &&
                         (params.SamplesPerPixel == 1 || params.SamplesPerPixel == 3) && !bilevel;
  // Fax data has white as 0: invert a copy.
  if (kind == kFax) {
    if (image != &temp) {
      CopyBitmap(*image, temp);
      image = &temp;
    }
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = temp.ScanLine(y);
      for (int i = 0; i < temp.RowLength(); ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
    }
  }
  const int samples = bilevel ? 1 : kind == kCMYK ? 4 : 3;

  TIFDWriter ifd(stream, start, progress);
  const std::uint8_t zeros[8] = {};
  ifd.Put(zeros, 8);
  ifd.Long(256, static_cast<std::uint32_t>(w));
  ifd.Long(257, static_cast<std::uint32_t>(h));
  if (bilevel)
    ifd.Short(258, {1});
  else
    ifd.Short(258, std::vector<int>(static_cast<std::size_t>(samples), 8));
  ifd.Short(259, {compression});
  if (bilevel) {
    // Bits stay 1 = white unless fax coding inverted them. The RGB kind is
    // written as BlackIsZero too: without the tag a bilevel page counts as
    // WhiteIsZero and would read back inverted.
    ifd.Short(262, {kind == kFax ? 0 : 1});
  } else {
    ifd.Short(262, {kind == kCMYK ? 5 : 2});
  }
  if (!params.TIFF_DocumentName.empty()) ifd.Text(269, params.TIFF_DocumentName);
  if (!params.TIFF_ImageDescription.empty()) ifd.Text(270, params.TIFF_ImageDescription);
  const int stripEntry = ifd.Count();
  ifd.Long(273, 0);
  const std::uint32_t dataStart = ifd.Here();

  // Pixel data.
  TMemoryStream lzwOut;
  void* lzwState = nullptr;
  TCCITTEncoder fax;
  std::vector<std::uint8_t> ref(static_cast<std::size_t>((w + 7) / 8), 0),
      line(static_cast<std::size_t>(w) * 4 + 8);
  std::vector<std::uint8_t> packed;
  const double per = 100.0 / h;
  for (int y = 0; y < h && !progress.IsAborting(); ++y) {
    if (progress.OnProgress) progress.OnProgress(progress.Sender, static_cast<int>(y * per));
    if (progress.IsAborting()) break;
    const std::uint8_t* src = image->ScanLine(y);
    int n;
    if (bilevel) {
      n = (w + 7) / 8;
      std::memcpy(line.data(), src, static_cast<std::size_t>(n));
    } else if (predictor && kind != kCMYK && samples == 3) {
      // RGB order and horizontal differences in one pass.
      n = w * 3;
      std::uint8_t* d = line.data();
      std::uint8_t pr = 0, pg = 0, pb = 0;
      for (int x = 0; x < w; ++x, src += 3, d += 3) {
        const std::uint8_t b = src[0], g = src[1], r = src[2];
        d[0] = static_cast<std::uint8_t>(r - pr);
        d[1] = static_cast<std::uint8_t>(g - pg);
        d[2] = static_cast<std::uint8_t>(b - pb);
        pr = r;
        pg = g;
        pb = b;
      }
    } else {
      n = w * samples;
      for (int x = 0; x < w; ++x) {
        const int b = src[3 * x], g = src[3 * x + 1], r = src[3 * x + 2];
        std::uint8_t* d = line.data() + samples * x;
        if (kind == kCMYK) {
          int m = std::max({r, g, b});
          if (m == 0) m = 1;
          d[0] = static_cast<std::uint8_t>(255 - r * 255 / m);
          d[1] = static_cast<std::uint8_t>(255 - g * 255 / m);
          d[2] = static_cast<std::uint8_t>(255 - b * 255 / m);
          d[3] = static_cast<std::uint8_t>(255 - m);
        } else {
          d[0] = static_cast<std::uint8_t>(r);
          d[1] = static_cast<std::uint8_t>(g);
          d[2] = static_cast<std::uint8_t>(b);
        }
      }
      if (predictor)
        for (int x = w - 1; x > 0; --x)
          for (int c = 0; c < samples; ++c)
            line[static_cast<std::size_t>(samples * x + c)] =
                static_cast<std::uint8_t>(line[static_cast<std::size_t>(samples * x + c)] -
                                          line[static_cast<std::size_t>(samples * (x - 1) + c)]);
    }
    switch (compression) {
      case 1:
        ifd.Put(line.data(), static_cast<std::size_t>(n));
        break;
      case 2:
        fax.EncodeMHLine(line.data(), w);
        fax.Align();
        break;
      case 3:
        if (t4) {
          fax.PutEOL();
          if (y == 0) {
            fax.PutBits(1, 1);
            fax.EncodeMHLine(line.data(), w);
          } else {
            fax.PutBits(0, 1);
            fax.EncodeMRLine(line.data(), ref.data(), w);
          }
        } else {
          // Group 3 lines start with an end-of-line code: decoders find
          // the lines by them (without, libtiff reads the page as broken).
          fax.PutEOL();
          fax.EncodeMHLine(line.data(), w);
        }
        break;
      case 4:
        fax.EncodeMRLine(line.data(), ref.data(), w);
        break;
      case 5:
        lzw(line.data(), n, lzwOut, lzwState);
        break;
      case 32773:
        packed.clear();
        EncodePackBits(line.data(), n, packed);
        ifd.Put(packed.data(), packed.size());
        break;
    }
    if (compression >= 2 && compression <= 4) {
      std::memcpy(ref.data(), line.data(), ref.size());
      if (fax.Bytes().size() > (1u << 16)) {
        auto bytes = fax.TakeFullBytes();
        ifd.Put(bytes.data(), bytes.size());
      }
    }
    if (compression == 5 && lzwOut.Size() > (1 << 16)) {
      ifd.Put(lzwOut.Bytes().data(), lzwOut.Bytes().size());
      lzwOut.Clear();
    }
  }
  if (compression == 3 && t4) fax.PutEOL();
  if (compression == 4) {
    fax.PutEOL();
    fax.PutEOL();
  }
  if (compression >= 2 && compression <= 4) {
    fax.Align();
    ifd.Put(fax.Bytes().data(), fax.Bytes().size());
  }
  if (compression == 5) {
    lzw(nullptr, 0, lzwOut, lzwState);
    ifd.Put(lzwOut.Bytes().data(), lzwOut.Bytes().size());
  }
  if (progress.IsAborting()) return;
  const std::uint32_t dataBytes = ifd.Here() - dataStart;
  ifd.Patch(stripEntry, dataStart);
  ifd.Short(277, {samples});
  ifd.Long(278, static_cast<std::uint32_t>(h));
  ifd.Long(279, dataBytes);
  ifd.Rational(282, static_cast<std::uint32_t>(std::max(params.DpiX, 0)), 1);
  ifd.Rational(283, static_cast<std::uint32_t>(std::max(params.DpiY, 0)), 1);
  if (!params.TIFF_PageName.empty()) ifd.Text(285, params.TIFF_PageName);
  ifd.Rational(286, static_cast<std::uint32_t>(std::max(params.TIFF_XPos, 0)) * 10000u, 10000);
  ifd.Rational(287, static_cast<std::uint32_t>(std::max(params.TIFF_YPos, 0)) * 10000u, 10000);
  if (compression == 3) ifd.Long(292, t4 ? 1 : 0);
  ifd.Short(296, {2});
  if (params.TIFF_PageNumber != 0 || params.TIFF_PageCount != 0)
    ifd.Short(297, {params.TIFF_PageNumber, params.TIFF_PageCount});
  if (predictor) ifd.Short(317, {2});
  if (ifd.Here() & 1) ifd.Put(zeros, 1);
  const std::uint32_t ifdOffset = ifd.Here();
  const std::uint16_t entries = static_cast<std::uint16_t>(ifd.Count());
  const std::uint8_t cnt[2] = {static_cast<std::uint8_t>(entries), static_cast<std::uint8_t>(entries >> 8)};
  ifd.Put(cnt, 2);
  ifd.Put(ifd.Entries().data(), ifd.Entries().size());
  ifd.Put(zeros, 4);
  if (progress.IsAborting()) return;
  const std::int64_t end = stream.Position();
  stream.SetPosition(start);
  const std::uint8_t header[8] = {'I',
                                  'I',
                                  42,
                                  0,
                                  static_cast<std::uint8_t>(ifdOffset),
                                  static_cast<std::uint8_t>(ifdOffset >> 8),
                                  static_cast<std::uint8_t>(ifdOffset >> 16),
                                  static_cast<std::uint8_t>(ifdOffset >> 24)};
  ifd.Put(header, 8);
  stream.SetPosition(end);
}

void WriteTIFFFile(const std::string& fileName, const TBitmap& bitmap, TIOParams& params,
                   TProgressRec& progress) {
  TSafeFileWriter writer(fileName);
  WriteTIFFStream(writer.Stream(), bitmap, params, progress);
  if (progress.IsAborting()) return;
  std::string reason;
  if (!writer.Commit(reason)) progress.Abort(TIOError::ieMessage, reason);
}

// --- Format module ---------------------------------------------------------------

namespace {

bool IsTIFF(TStream& stream) {
  const TSignatureProbe p(stream);
  return (p.StreamSize > 12 && p.Starts("TIFF\0", 5)) ||
         (p.StreamSize > 8 && (p.Starts("II", 2) || p.Starts("MM", 2)));
}

const char* TIFFVariant(const TIOParams& params) {
  static const char* const kNames[] = {" Uncompressed",   " Huffman",     " Group 3 Fax",
                                       " Group 3 Fax 2D", " Group 4 Fax", " LZW",
                                       " Jpeg v.5",       " Jpeg",        " PackBits RLE"};
  return params.TIFF_Compression <= tcPackBits ? kNames[params.TIFF_Compression] : nullptr;
}

void ReadTIFFModule(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                    TProgressRec& progress, const TReadContext& context) {
  (void)context;
  ReadTIFFStream(stream, bitmap, params, paramsOnly, progress);
}

}  // namespace

const TFormatModule kTIFFFormat{
    .FileType = ftTIFF,
    .FormatName = "TIFF Bitmap",
    .Extensions = "TIF;TIFF",
    .LoadExtensions = ".tif;.tiff",
    .SaveExtensions = ".tif;.tiff",
    .IsFormat = IsTIFF,
    .Detect = TDetectStage::dsSignature,
    .Read = ReadTIFFModule,
    .Write = WriteTIFFStream,
    .DescribeVariant = TIFFVariant,
    .BlockHeader = TBlockHeader::bhRequired,
    .BlockSignature = "TIFF",
    .ResolutionFromStream = true,
    .SaveDialogRank = 3,
    .SavePage = 8,
    .SavePageExtensions = ".tif",
};

}  // namespace snapvane
