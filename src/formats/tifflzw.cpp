#include "formats/tifflzw.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/ioparams.h"

namespace snapvane {

namespace {

constexpr int kClear = 256, kEnd = 257, kFirst = 258, kMaxCodes = 4096;

struct DecoderState {
  const std::uint8_t* data = nullptr;
  std::uint64_t bits = 0;  // length of the data in bits
  std::uint64_t pos = 0;   // next bit
  int width = 9;
  int next = kFirst;
  int prev = -1;
  bool error = false;
  // Strings of the codes from 258 up, in one pool: offset and length.
  std::uint32_t offset[kMaxCodes] = {};
  std::uint16_t length[kMaxCodes] = {};
  std::vector<std::uint8_t> pool;
  std::vector<std::uint8_t> out;  // count + the longest string
  std::size_t filled = 0;
  int count = 0;

  // -1 when no whole code is left: the end of the data.
  int ReadCode() {
    if (pos + static_cast<unsigned>(width) > bits) return -1;
    const std::size_t byte = static_cast<std::size_t>(pos >> 3);
    std::uint32_t v = 0;
    for (int i = 0; i < 3; ++i)  // width <= 12 and shift <= 7: 3 bytes suffice
      v = (v << 8) | (byte + static_cast<std::size_t>(i) < (bits >> 3) ? data[byte + static_cast<std::size_t>(i)] : 0u);
    v <<= 8;
    const int code = static_cast<int>(((v << (pos & 7)) >> (32 - width)) & ((1u << width) - 1));
    pos += static_cast<unsigned>(width);
    return code;
  }
  void Reset() {
    pool.clear();
    next = kFirst;
    width = 9;
  }
  void Output(int code) {
    if (code < 256) {
      out[filled++] = static_cast<std::uint8_t>(code);
      return;
    }
    if (code >= next || code < kFirst) {
      error = true;
      return;
    }
    std::memcpy(out.data() + filled, pool.data() + offset[code], length[code]);
    filled += length[code];
  }
  std::uint8_t First(int code) const { return code < 256 ? static_cast<std::uint8_t>(code) : pool[offset[code]]; }
  void Add(int p, int k) {
    if (next >= kMaxCodes || p >= next || (p >= 256 && p < kFirst)) {
      error = true;
      return;
    }
    const std::uint32_t at = static_cast<std::uint32_t>(pool.size());
    if (p < 256) {
      pool.push_back(static_cast<std::uint8_t>(p));
    } else {
      const std::uint32_t from = offset[p];
      const std::uint16_t n = length[p];
      pool.resize(pool.size() + n);
      std::memcpy(pool.data() + at, pool.data() + from, n);
    }
    pool.push_back(First(k == next ? p : k));
    offset[next] = at;
    length[next] = static_cast<std::uint16_t>(pool.size() - at);
    ++next;
    if (next == 511)
      width = 10;
    else if (next == 1023)
      width = 11;
    else if (next == 2047)
      width = 12;
  }
};

}  // namespace

const std::uint8_t* DecodeTIFFLZWStrip(const std::uint8_t* data, std::size_t dataLength, int count, void*& state) {
  if (!data) {
    delete static_cast<DecoderState*>(state);
    state = nullptr;
    return nullptr;
  }
  auto* s = static_cast<DecoderState*>(state);
  if (!s) {
    if (count < 0) return nullptr;
    s = new DecoderState;
    s->data = data;
    s->bits = static_cast<std::uint64_t>(dataLength) * 8;
    s->count = count;
    s->out.assign(static_cast<std::size_t>(count) + kMaxCodes + 8, 0);
    s->pool.reserve(1 << 16);
    state = s;
  } else {
    // Drop the bytes the previous call delivered; keep what came after them.
    const std::size_t given = std::min<std::size_t>(s->filled, static_cast<std::size_t>(s->count));
    std::memmove(s->out.data(), s->out.data() + given, s->filled - given);
    s->filled -= given;
  }
  if (s->error) return nullptr;
  const std::size_t want = static_cast<std::size_t>(s->count);
  while (s->filled < want) {
    int code = s->ReadCode();
    if (code < 0 || code == kEnd) break;
    if (s->prev < 0) s->prev = code;
    if (code == kClear) {
      s->Reset();
      code = s->ReadCode();
      if (code < 0 || code == kEnd) break;
      s->Output(code);
      s->prev = code;
    } else if (code < s->next) {
      s->Output(code);
      s->Add(s->prev, code);
      s->prev = code;
    } else if (code == s->next) {
      s->Add(s->prev, s->prev);
      s->Output(s->next - 1);
      s->prev = code;
    } else {
      s->error = true;
    }
    if (s->error) return nullptr;
  }
  return s->out.data();
}

namespace {

constexpr int kHashSize = 5003;

struct EncoderState {
  int width = 9, largest = 511;
  int nextFree = kFirst;
  bool clearPending = false;
  int prefix = -1;  // -1 until the first byte arrives
  std::int32_t hash[kHashSize];
  std::uint16_t codes[kHashSize] = {};
  std::uint32_t acc = 0;
  int bits = 0;
  std::uint8_t packet[256];
  int count = 0;

  EncoderState() { std::fill(std::begin(hash), std::end(hash), -1); }

  void Append(TStream& stream, std::uint8_t b) {
    packet[count++] = b;
    if (count >= 254) Flush(stream);
  }
  void Flush(TStream& stream) {
    if (count) stream.WriteBuffer(packet, static_cast<std::size_t>(count));
    count = 0;
  }
  void Output(TStream& stream, int code) {
    const std::uint32_t keep = bits ? acc & ~(0xFFFFFFFFu >> bits) : 0;
    acc = keep | (static_cast<std::uint32_t>(code) << (32 - bits - width));
    bits += width;
    while (bits >= 8) {
      Append(stream, static_cast<std::uint8_t>(acc >> 24));
      acc <<= 8;
      bits -= 8;
    }
    if (clearPending) {
      width = 9;
      largest = 511;
      clearPending = false;
    } else if (nextFree >= largest && width < 12) {
      ++width;
      largest = width == 12 ? 4095 : (1 << width) - 1;
    }
    if (code == kEnd) {
      if (bits > 0) Append(stream, static_cast<std::uint8_t>(acc >> 24));
      acc = 0;
      bits = 0;
      Flush(stream);
    }
  }
  void Compress(TStream& stream, const std::uint8_t* data, int n) {
    int i = 0;
    if (prefix < 0 && n > 0) prefix = data[i++];
    for (; i < n; ++i) {
      const int v = data[i];
      const std::int32_t key = (v << 12) + prefix;
      int slot = (v << 4) ^ prefix;
      if (hash[slot] == key) {
        prefix = codes[slot];
        continue;
      }
      if (hash[slot] >= 0) {
        const int disp = slot == 0 ? 1 : kHashSize - slot;
        bool found = false;
        do {
          slot -= disp;
          if (slot < 0) slot += kHashSize;
          if (hash[slot] == key) {
            found = true;
            break;
          }
        } while (hash[slot] > 0);
        if (found) {
          prefix = codes[slot];
          continue;
        }
      }
      Output(stream, prefix);
      prefix = v;
      if (nextFree < 4094) {
        codes[slot] = static_cast<std::uint16_t>(nextFree++);
        hash[slot] = key;
      } else {
        std::fill(std::begin(hash), std::end(hash), -1);
        nextFree = kFirst;
        clearPending = true;
        Output(stream, kClear);
      }
    }
  }
};

}  // namespace

void EncodeTIFFLZWStrip(const std::uint8_t* data, int count, TStream& stream, void*& state) {
  auto* s = static_cast<EncoderState*>(state);
  if (!data) {
    if (!s) return;
    if (s->prefix >= 0) s->Output(stream, s->prefix);
    s->Output(stream, kEnd);
    delete s;
    state = nullptr;
    return;
  }
  if (!s) {
    s = new EncoderState;
    state = s;
    s->Output(stream, kClear);
  }
  s->Compress(stream, data, std::max(count, 0));
}

void RegisterTIFFLZWCodec() {
  DefaultTIFFLZWDecoder = &DecodeTIFFLZWStrip;
  DefaultTIFFLZWEncoder = &EncodeTIFFLZWStrip;
}

}  // namespace snapvane
