// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/giflzw.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/codecio.h"
#include "formats/ioparams.h"

namespace snapvane {

namespace {

constexpr int kMaxCodes = 4096;

// Where decoded pixels go: rows top to bottom, or the four interlace passes
// (rows 0, 8, 16, ...; 4, 12, ...; 2, 6, ...; 1, 3, 5, ...). After the last
// pass the rows start again from the top with step 1, so surplus data of an
// interlaced image lands on the image from its top row on; surplus data of
// a plain image is dropped.
class PixelSink {
 public:
  PixelSink(std::uint8_t* data, int width, int height, bool interlaced)
      : m_data(data), m_width(width), m_height(height), m_interlaced(interlaced) {}

  // False once no further pixel can ever be stored.
  bool Open() const { return m_open; }

  void Put(const std::uint8_t* pixels, int count) {
    while (count > 0 && m_open) {
      const int n = std::min(count, m_width - m_col);
      if (m_row < m_height)
        std::memcpy(m_data + static_cast<std::size_t>(m_row) * m_width + m_col, pixels, n);
      m_col += n;
      pixels += n;
      count -= n;
      if (m_col == m_width) NextRow();
    }
  }

 private:
  void NextRow() {
    m_col = 0;
    if (!m_interlaced) {
      if (++m_row >= m_height) m_open = false;
      return;
    }
    m_row += m_step;
    while (m_row >= m_height) {
      if (m_pass == 4) {
        // Surplus beyond a second full image is dropped (it would only
        // overwrite the first row again and again).
        m_open = false;
        return;
      }
      if (m_pass != 0) m_step /= 2;
      ++m_pass;
      m_row = m_step / 2;
    }
  }

  std::uint8_t* m_data;
  int m_width, m_height;
  bool m_interlaced;
  int m_col = 0, m_row = 0, m_pass = 0, m_step = 8;
  bool m_open = true;
};

// The image data after its code size byte: every sub-block up to the
// terminator or the end of the stream, joined.
std::vector<std::uint8_t> GatherSubBlocks(TStreamReader& in) {
  std::vector<std::uint8_t> gathered;
  for (;;) {
    std::uint8_t count;
    if (!in.U8(count) || count == 0) break;
    const std::size_t old = gathered.size();
    gathered.resize(old + count);
    const std::size_t got = in.Read(gathered.data() + old, count);
    gathered.resize(old + got);
    if (got < count) break;
  }
  return gathered;
}

// Decodes the codes of minimum code size m in gathered (bits past the end
// read as zero, as padding) into the sink. False on corrupt data.
bool DecodeCodes(std::vector<std::uint8_t>& gathered, int m, PixelSink& sink) {
  const std::uint64_t totalBits = static_cast<std::uint64_t>(gathered.size()) * 8;
  gathered.resize(gathered.size() + 16, 0);

  const int clear = 1 << m, end = clear + 1;
  int codeWidth = m + 1, nextFree = end + 1, limit = 1 << (m + 1);
  bool tableFull = false;
  std::uint64_t bitPos = 0;
  const std::uint8_t* bytes = gathered.data();
  auto readCode = [&]() {
    std::uint64_t v;
    std::memcpy(&v, bytes + (bitPos >> 3), 8);  // little-endian hosts
    const int code = static_cast<int>((v >> (bitPos & 7)) & ((1u << codeWidth) - 1));
    bitPos += static_cast<unsigned>(codeWidth);
    return code;
  };
  auto usedUp = [&]() { return bitPos >= totalBits; };

  // String table: prefix, last pixel, first pixel and length of each code.
  std::uint16_t prefix[kMaxCodes];
  std::uint8_t suffix[kMaxCodes], first[kMaxCodes];
  std::uint16_t length[kMaxCodes];
  for (int i = 0; i < clear; ++i) {
    prefix[i] = 0;
    suffix[i] = first[i] = static_cast<std::uint8_t>(i);
    length[i] = 1;
  }
  // A string is written back to front into the end of the stack, so it
  // comes out in order.
  std::uint8_t stack[kMaxCodes + 1];
  auto emit = [&](int code) {
    const int len = length[code];
    std::uint8_t* out = stack + sizeof(stack) - len;
    for (int i = len - 1; i > 0; --i) {
      out[i] = suffix[code];
      code = prefix[code];
    }
    out[0] = static_cast<std::uint8_t>(code);
    sink.Put(out, len);
  };
  auto addEntry = [&](int prev, std::uint8_t pixel) {
    if (tableFull) return;  // a deferred clear: decode without new entries
    prefix[nextFree] = static_cast<std::uint16_t>(prev);
    suffix[nextFree] = pixel;
    first[nextFree] = first[prev];
    length[nextFree] = static_cast<std::uint16_t>(length[prev] + 1);
    ++nextFree;
    if (nextFree == limit) {
      if (codeWidth < 12) {
        limit *= 2;
        ++codeWidth;
      } else {
        tableFull = true;
      }
    }
  };

  // The state before the first code is the one a clear code leaves, so a
  // stream that does not start with a clear code still decodes.
  int prev = -1;
  int code = readCode();
  for (;;) {
    if (code == end) return true;
    if (code == clear) {
      codeWidth = m + 1;
      nextFree = end + 1;
      limit = 1 << (m + 1);
      tableFull = false;
      do {
        if (usedUp()) return true;
        code = readCode();
      } while (code == clear);
      if (code == end) return false;
      if (code >= nextFree) code = 0;
      prev = code;
      emit(code);
    } else if (prev < 0) {
      // First code of a stream without a leading clear code.
      if (code >= nextFree) code = 0;
      prev = code;
      emit(code);
    } else if (code < nextFree) {
      addEntry(prev, first[code]);
      prev = code;
      emit(code);
    } else if (code == nextFree && !tableFull) {
      addEntry(prev, first[prev]);
      prev = code;
      emit(code);
    } else {
      return false;
    }
    if (!sink.Open() || usedUp()) return true;
    code = readCode();
  }
}

}  // namespace

void DecodeGIFRaster(TStream& stream, int height, int width, bool interlaced, std::uint8_t* data) {
  const std::int64_t start = stream.Position();
  // The data is read through a buffered reader; the stream is put back
  // after the last byte read (the terminator), or to the start on failure.
  TStreamReader in(stream);
  std::uint8_t m = 0;
  if (!in.U8(m) || m < 2 || m > 9) {
    stream.SetPosition(start);
    return;
  }
  std::vector<std::uint8_t> gathered = GatherSubBlocks(in);
  in.Sync();
  if (gathered.empty()) return;  // moved on: not a failure
  if (width <= 0 || height <= 0 || !data) return;
  PixelSink sink(data, width, height, interlaced);
  if (!DecodeCodes(gathered, m, sink)) stream.SetPosition(start);
}

namespace {

constexpr int kHashSize = 5003;  // prime

class Encoder {
 public:
  Encoder(TStream& stream, int initialWidth)
      : m_stream(stream),
        m_initWidth(initialWidth),
        m_width(initialWidth),
        m_largest((1 << initialWidth) - 1),
        m_clear(1 << (initialWidth - 1)),
        m_end(m_clear + 1),
        m_nextFree(m_clear + 2) {}

  void Run(const std::uint8_t* data, int width, int height, bool interlaced) {
    std::fill(std::begin(m_hash), std::end(m_hash), -1);
    const std::int64_t total = static_cast<std::int64_t>(width) * height;
    if (total <= 0) {
      // Nothing to code: a clear code and the end code still make valid data.
      Output(m_clear);
      Output(m_end);
      return;
    }
    // Pixel order: rows, or the four interlace passes over rows inside the image.
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(height));
    if (interlaced) {
      static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int r = kStart[pass]; r < height; r += kStep[pass]) rows.push_back(r);
    } else {
      for (int r = 0; r < height; ++r) rows.push_back(r);
    }
    int prefix = data[static_cast<std::size_t>(rows[0]) * width];
    Output(m_clear);
    bool firstPixel = true;
    for (int r : rows) {
      const std::uint8_t* row = data + static_cast<std::size_t>(r) * width;
      for (int x = 0; x < width; ++x) {
        if (firstPixel) {
          firstPixel = false;
          continue;
        }
        const int v = row[x];
        const std::int32_t key = (v << 12) + prefix;
        int slot = (v << 4) ^ prefix;
        if (m_hash[slot] == key) {
          prefix = m_codes[slot];
          continue;
        }
        if (m_hash[slot] >= 0) {
          const int disp = slot == 0 ? 1 : kHashSize - slot;
          bool found = false;
          do {
            slot -= disp;
            if (slot < 0) slot += kHashSize;
            if (m_hash[slot] == key) {
              found = true;
              break;
            }
          } while (m_hash[slot] > 0);
          if (found) {
            prefix = m_codes[slot];
            continue;
          }
        }
        Output(prefix);
        prefix = v;
        if (m_nextFree < kMaxCodes) {
          m_codes[slot] = static_cast<std::uint16_t>(m_nextFree++);
          m_hash[slot] = key;
        } else {
          std::fill(std::begin(m_hash), std::end(m_hash), -1);
          m_nextFree = m_clear + 2;
          m_clearPending = true;
          Output(m_clear);
        }
      }
    }
    Output(prefix);
    Output(m_end);
  }

 private:
  void Output(int code) {
    m_acc |= static_cast<std::uint64_t>(code) << m_bits;
    m_bits += m_width;
    while (m_bits >= 8) {
      Append(static_cast<std::uint8_t>(m_acc));
      m_acc >>= 8;
      m_bits -= 8;
    }
    if (m_clearPending) {
      m_width = m_initWidth;
      m_largest = (1 << m_width) - 1;
      m_clearPending = false;
    } else if (m_nextFree > m_largest) {
      ++m_width;
      m_largest = m_width == 12 ? kMaxCodes : (1 << m_width) - 1;
    }
    if (code == m_end) {
      if (m_bits > 0) Append(static_cast<std::uint8_t>(m_acc));
      m_acc = 0;
      m_bits = 0;
      Flush();
    }
  }
  void Append(std::uint8_t b) {
    m_packet[m_count++] = b;
    if (m_count >= 254) Flush();
  }
  void Flush() {
    if (m_count == 0) return;
    std::uint8_t n = static_cast<std::uint8_t>(m_count);
    m_stream.WriteBuffer(&n, 1);
    m_stream.WriteBuffer(m_packet, static_cast<std::size_t>(m_count));
    m_count = 0;
  }

  TStream& m_stream;
  const int m_initWidth;
  int m_width, m_largest;
  const int m_clear, m_end;
  int m_nextFree;
  bool m_clearPending = false;
  std::int32_t m_hash[kHashSize];
  std::uint16_t m_codes[kHashSize] = {};
  std::uint64_t m_acc = 0;
  int m_bits = 0;
  std::uint8_t m_packet[256];
  int m_count = 0;
};

}  // namespace

void EncodeGIFRaster(TStream& stream, int height, int width, bool interlaced, const std::uint8_t* data,
                     int bitsPerPixel) {
  if (bitsPerPixel < 2) bitsPerPixel = 2;
  if (bitsPerPixel > 8) bitsPerPixel = 8;
  stream.WriteU8(static_cast<std::uint8_t>(bitsPerPixel));
  auto encoder = std::make_unique<Encoder>(stream, bitsPerPixel + 1);
  encoder->Run(data, std::max(width, 0), std::max(height, 0), interlaced);
  stream.WriteU8(0);
}

void RegisterGIFLZWCodec() {
  DefaultGIFLZWDecoder = &DecodeGIFRaster;
  DefaultGIFLZWEncoder = &EncodeGIFRaster;
}

}  // namespace snapvane
