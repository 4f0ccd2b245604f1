// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/tiffrows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "formats/packbits.h"
#include "formats/tiffifd.h"

namespace snapvane {

// --- Decoding -------------------------------------------------------------------

TRowDecoder::TRowDecoder(const TTIFFVars& v, const std::vector<std::uint8_t>& data, int width)
    : m_v(v), m_data(data), m_width(width), m_ccitt(data.data(), data.size(), v.fillOrder != kFillMSBFirst) {
  const std::int64_t perPlane = v.planar == kPlanarSeparate ? 1 : v.samples;
  std::int64_t bytes = perPlane * width * v.bits / 8;
  if ((v.bits == 4 && (width & 1)) || (v.bits == 1 && (width & 7))) ++bytes;
  m_rowBytes = static_cast<int>(std::min<std::int64_t>(bytes, kMaxTIFFRowBytes));
  // The fax decoders write a whole 1-bit line of the width, whatever the
  // sample layout claims (a page of 0 samples gives rows of no bytes).
  const std::size_t faxLine = static_cast<std::size_t>(std::max(width, 0) + 7) / 8;
  m_row.assign(std::max(static_cast<std::size_t>(m_rowBytes), faxLine) + 16, 0);
}

TRowDecoder::~TRowDecoder() {
  if (m_lzwState) m_v.lzw(nullptr, 0, 0, m_lzwState);
}

const std::uint8_t* TRowDecoder::NextView() {
  if (m_v.compression == kCompressLZW) return m_v.lzw(m_data.data(), m_data.size(), m_rowBytes, m_lzwState);
  return Next();
}

std::uint8_t* TRowDecoder::Next() {
  std::uint8_t* row = m_row.data();
  switch (m_v.compression) {
    case kCompressNone: {
      const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(m_rowBytes),
                                                     m_data.size() - std::min(m_pos, m_data.size()));
      if (take) std::memcpy(row, m_data.data() + m_pos, take);
      m_pos += take;
      break;
    }
    case kCompressCCITT1D:
      m_ccitt.DecodeMHLine(row, m_width);
      m_ccitt.AlignToByte();
      break;
    case kCompressGroup3:
      if (m_v.t4TwoD)
        m_ccitt.DecodeG3Line2DNext(row, m_width);
      else
        m_ccitt.DecodeMHLine(row, m_width);
      break;
    case kCompressGroup4:
      m_ccitt.DecodeMRLineNext(row, m_width);
      break;
    case kCompressLZW: {
      const std::uint8_t* r = m_v.lzw(m_data.data(), m_data.size(), m_rowBytes, m_lzwState);
      if (!r) return nullptr;
      std::memcpy(row, r, static_cast<std::size_t>(m_rowBytes));
      break;
    }
    case kCompressPackBits:
      m_pos += DecodePackBits(m_data.data() + std::min(m_pos, m_data.size()),
                              m_data.size() - std::min(m_pos, m_data.size()), row, m_rowBytes);
      break;
    default:
      return nullptr;  // JPEG and unknown compressions: no pixels
  }
  return row;
}

// --- Conversion into the image ----------------------------------------------------

namespace {

std::uint8_t Clamp(double v) {
  return v <= 0 ? 0 : v >= 1 ? 255 : static_cast<std::uint8_t>(std::trunc(std::sqrt(v) * 256));
}

void PutRGB(std::uint8_t* d, int r, int g, int b) {
  d[0] = static_cast<std::uint8_t>(b);
  d[1] = static_cast<std::uint8_t>(g);
  d[2] = static_cast<std::uint8_t>(r);
}

// Fax lines decode with 1 = white; other data is stored with 1 = black for
// WhiteIsZero. Group 4 BlackIsZero pages are inverted like Group 3 ones
// (libtiff agrees).
bool InvertsBilevel(const TTIFFVars& v) {
  const bool fax = v.compression == kCompressCCITT1D || v.compression == kCompressGroup3 ||
                   v.compression == kCompressGroup4;
  const bool plain =
      v.compression == kCompressNone || v.compression == kCompressLZW || v.compression == kCompressPackBits;
  return (v.photometric == kPhotoWhiteIsZero && plain) || (v.photometric == kPhotoBlackIsZero && fax);
}

// n bits of src into the 1-bit row dst from column x0: whole bytes at once
// when the row starts on a byte, the bits of a partial last byte one by one.
void ConvertBilevelRow(const TTIFFVars& v, const std::uint8_t* src, std::uint8_t* dst, int x0, int n) {
  const bool invert = InvertsBilevel(v);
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
}

// Samples below 8 bits unpacked into one byte each (as far as the row's
// bytes reach).
std::vector<std::uint8_t> UnpackSamples(const TTIFFVars& v, const std::uint8_t* src, int rowBytes,
                                        int count) {
  const int total = count * (v.planar == kPlanarSeparate ? 1 : v.samples);
  std::vector<std::uint8_t> unpacked(static_cast<std::size_t>(total), 0);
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
  return unpacked;
}

// One 8-bit CIE L*a*b* pixel into blue, green, red.
void PutLab(std::uint8_t* d, const std::uint8_t* p) {
  const int a8 = static_cast<std::int8_t>(p[1]) == -128 ? 128 : static_cast<std::int8_t>(p[1]);
  const int b8 = static_cast<std::int8_t>(p[2]) == -128 ? 128 : static_cast<std::int8_t>(p[2]);
  const double L = p[0] / 255.0 * 100, a = (a8 + 127) / 255.0 * 200 - 100, b = (b8 + 127) / 255.0 * 200 - 100;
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
  PutRGB(d, Clamp(2.69 * X - 1.276 * Y - 0.414 * Z), Clamp(-1.022 * X + 1.978 * Y + 0.044 * Z),
         Clamp(0.061 * X - 0.224 * Y + 1.163 * Z));
}

// n pixels of samples s (8 bits or more each, or unpacked) into the 24-bit
// row d. Any other combination leaves the row as it is.
void ConvertSamples(const TTIFFVars& v, const std::uint8_t* s, std::uint8_t* d, int n) {
  const int ph = v.photometric;
  const bool grey = ph == kPhotoWhiteIsZero || ph == kPhotoBlackIsZero;
  if (ph == kPhotoRGB && v.samples >= 3 && v.bits == 8) {
    const int k = v.samples;
    for (int x = 0; x < n; ++x, d += 3, s += k) PutRGB(d, s[0], s[1], s[2]);
  } else if (ph == kPhotoRGB && v.samples >= 3 && v.bits == 16) {
    const int hi = v.big ? 0 : 1;
    for (int x = 0; x < n; ++x) {
      const std::uint8_t* p = s + 2 * v.samples * x;
      PutRGB(d + 3 * x, p[hi], p[2 + hi], p[4 + hi]);
    }
  } else if (ph == kPhotoRGB && v.samples == 1 && v.bits == 16) {
    for (int x = 0; x < n; ++x) {
      const int val = s[2 * x] | (s[2 * x + 1] << 8);
      PutRGB(d + 3 * x, ((val >> 10) & 31) * 8, ((val >> 5) & 31) * 8, (val & 31) * 8);
    }
  } else if (ph == kPhotoPalette && v.samples == 1 && v.bits <= 8) {
    for (int x = 0; x < n; ++x) {
      const TRGB c = s[x] < v.colorMap.size() ? v.colorMap[s[x]] : TRGB{};  // indices past the map: black
      PutRGB(d + 3 * x, c.r, c.g, c.b);
    }
  } else if (grey && v.samples == 1 && (v.bits == 8 || v.bits == 4 || (v.bits < 8 && v.bits != 1))) {
    for (int x = 0; x < n; ++x) {
      int g = s[x];
      if (v.bits == 4) g *= 16;
      if (ph == kPhotoWhiteIsZero) g = 255 - g;
      PutRGB(d + 3 * x, g, g, g);
    }
  } else if (grey && v.samples == 1 && v.bits == 16 && v.compression == kCompressNone) {
    for (int x = 0; x < n; ++x) {
      // Samples in the file's byte order.
      int val = v.big ? (s[2 * x] << 8) | s[2 * x + 1] : s[2 * x] | (s[2 * x + 1] << 8);
      if (ph == kPhotoWhiteIsZero) val = 65535 - val;
      const int g = std::min(255, v.tessaravin ? val / 16 : val / 256);
      PutRGB(d + 3 * x, g, g, g);
    }
  } else if (ph == kPhotoSeparated && v.samples == 4 && v.bits == 8) {
    for (int x = 0; x < n; ++x) {
      const std::uint8_t* p = s + 4 * x;
      PutRGB(d + 3 * x, (255 - p[0]) * (255 - p[3]) / 255, (255 - p[1]) * (255 - p[3]) / 255,
             (255 - p[2]) * (255 - p[3]) / 255);
    }
  } else if (ph == kPhotoCIELab && v.samples == 3 && v.bits == 8) {
    for (int x = 0; x < n; ++x) PutLab(d + 3 * x, s + 3 * x);
  }
}

}  // namespace

void ConvertRow(const TTIFFVars& v, const std::uint8_t* src, int rowBytes, TBitmap& image, int y, int x0,
                int count) {
  if (y < 0 || y >= image.Height()) return;
  std::uint8_t* dst = image.ScanLine(y);
  const int n = std::max(0, std::min(count, image.Width() - x0));
  if (image.PixelFormat() == TPixelFormat::pf1bit) {
    ConvertBilevelRow(v, src, dst, x0, n);
    return;
  }
  if (v.bits < 8) {
    const std::vector<std::uint8_t> unpacked = UnpackSamples(v, src, rowBytes, count);
    ConvertSamples(v, unpacked.data(), dst + 3 * x0, n);
  } else {
    ConvertSamples(v, src, dst + 3 * x0, n);
  }
}

// --- Horizontal differencing --------------------------------------------------------

namespace {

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

}  // namespace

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

}  // namespace snapvane
