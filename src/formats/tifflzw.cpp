// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/tifflzw.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/ioparams.h"

namespace snapvane {

namespace {

constexpr int kClear = 256, kEnd = 257, kFirst = 258, kMaxCodes = 4096;

// Every string of the table occurs in the strip's decoded bytes: a new
// entry is the previous code's string plus the byte that follows it there.
// So the table keeps only where each string was written and its length,
// and outputting a code copies bytes already decoded. After a clear code no
// string refers to earlier bytes, so the buffer then drops what was already
// handed out: it stays a small window instead of the whole strip.
struct DecoderState {
  const std::uint8_t* data = nullptr;
  std::size_t bytes = 0;
  std::uint64_t bits = 0;  // length of the data in bits
  std::uint64_t pos = 0;   // next bit
  int width = 9;
  int next = kFirst;
  int prev = -1;
  bool error = false;
  std::uint32_t offset[kMaxCodes] = {};  // where the code's string was written
  std::uint16_t length[kMaxCodes] = {};
  // Decoded bytes not yet dropped. Bytes past filled are scratch (the
  // string copies write up to 15 bytes beyond a string), never handed out.
  std::unique_ptr<std::uint8_t[]> out;
  std::size_t capacity = 0;
  std::size_t filled = 0;  // bytes decoded
  std::size_t given = 0;   // start of the bytes handed out last
  std::size_t prevAt = 0;  // where the previous code's string was written
  int count = 0;

  int ReadCode() {
    if (pos + static_cast<unsigned>(width) > bits) return -1;
    const std::size_t byte = static_cast<std::size_t>(pos >> 3);
    std::uint32_t v;
    if (byte + 3 <= bytes) {
      v = (std::uint32_t{data[byte]} << 24) | (std::uint32_t{data[byte + 1]} << 16) |
          (std::uint32_t{data[byte + 2]} << 8);
    } else {
      v = 0;  // width <= 12 and shift <= 7: 3 bytes suffice
      for (std::size_t i = 0; i < 3; ++i)
        v |= (byte + i < bytes ? std::uint32_t{data[byte + i]} : 0u) << (24 - 8 * i);
    }
    const int code = static_cast<int>((v << (pos & 7)) >> (32 - width));
    pos += static_cast<unsigned>(width);
    return code;
  }
  void Reset() {
    next = kFirst;
    width = 9;
  }
  // Room for n more bytes plus the longest string and the copy slack.
  void Reserve(std::size_t n) {
    const std::size_t need = filled + n + kMaxCodes + 32;
    if (need <= capacity) return;
    const std::size_t grown = std::max(capacity * 2, need);
    std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[grown]);
    if (filled) std::memcpy(bigger.get(), out.get(), filled);
    out = std::move(bigger);
    capacity = grown;
  }
  // At a clear code: the bytes before the current hand-out are no longer
  // needed by anyone. Moved down once they are many, so the copy is rare.
  void DropHandedOut() {
    if (given < (std::size_t{1} << 16)) return;
    std::memmove(out.get(), out.get() + given, filled - given);
    filled -= given;
    given = 0;
  }
  void Output(int code) {
    if (code >= next || (code >= 256 && code < kFirst)) {
      error = true;
      return;
    }
    // The buffer has room for the longest string plus 16 bytes (Reserve).
    const std::size_t at = filled;
    std::uint8_t* const base = out.get();
    if (code < 256) {
      base[filled++] = static_cast<std::uint8_t>(code);
    } else {
      const std::size_t len = length[code], from = offset[code];
      std::uint8_t* d = base + filled;
      const std::uint8_t* src = base + from;
      // 16 bytes at a time: bytes past the string are scratch that later
      // strings overwrite; every byte of the string itself lies before
      // the point of writing, so no chunk reads what another wrote.
      auto copy = [&](std::size_t n) {
        for (std::size_t i = 0; i < n; i += 16) {
          std::uint8_t chunk[16];  // loaded before stored: the ranges may touch
          std::memcpy(chunk, src + i, 16);
          std::memcpy(d + i, chunk, 16);
        }
      };
      if (from + len <= filled) {
        copy(len);
      } else if (from + len == filled + 1) {
        // The string just written plus its own first byte (a code the
        // table was about to get): its bytes, then that one.
        copy(len - 1);
        d[len - 1] = src[0];
      } else {
        for (std::size_t i = 0; i < len; ++i) d[i] = src[i];  // overlaps its own start
      }
      filled += len;
    }
    prevAt = at;
  }
  // New entry for (p, k): p's string where it was written, one byte longer.
  void Add(int p, int k) {
    if (next >= kMaxCodes || p >= next || (p >= 256 && p < kFirst) || k >= next) {
      error = true;
      return;
    }
    offset[next] = static_cast<std::uint32_t>(prevAt);
    length[next] = static_cast<std::uint16_t>((p < 256 ? 1 : length[p]) + 1);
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

const std::uint8_t* DecodeTIFFLZWStrip(const std::uint8_t* data, std::size_t dataLength, int count,
                                       void*& state) {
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
    s->bytes = dataLength;
    s->bits = static_cast<std::uint64_t>(dataLength) * 8;
    s->count = count;
    state = s;
  } else {
    s->given += static_cast<std::size_t>(s->count);
  }
  if (s->error) return nullptr;
  std::size_t want = s->given + static_cast<std::size_t>(s->count);
  s->Reserve(want > s->filled ? want - s->filled : 0);
  while (s->filled < want) {
    int code = s->ReadCode();
    if (code < 0 || code == kEnd) break;
    if (s->prev < 0) s->prev = code;
    if (code == kClear) {
      s->Reset();
      s->DropHandedOut();
      want = s->given + static_cast<std::size_t>(s->count);
      code = s->ReadCode();
      if (code < 0 || code == kEnd) break;
      s->Output(code);
      s->prev = code;
    } else if (code < s->next) {
      // The entry (previous, this) is the previous string plus this
      // string's first byte: the byte written right after the previous one.
      const std::size_t prevAt = s->prevAt;
      s->Output(code);
      if (s->error) return nullptr;
      const std::size_t at = s->prevAt;
      s->prevAt = prevAt;
      s->Add(s->prev, code);
      s->prevAt = at;
      s->prev = code;
    } else if (code == s->next) {
      // The string of the previous code plus its own first byte, written
      // right after itself: the copy overlaps the bytes it produces.
      s->Add(s->prev, s->prev);
      if (s->error) return nullptr;
      s->Output(s->next - 1);
      s->prev = code;
    } else {
      s->error = true;
    }
    if (s->error) return nullptr;
  }
  // Bytes the data did not deliver read as 0.
  if (s->filled < want) {
    std::memset(s->out.get() + s->filled, 0, want - s->filled);
  }
  return s->out.get() + s->given;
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
