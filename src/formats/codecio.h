// SPDX-License-Identifier: GPL-3.0-or-later
// Small input and output helpers shared by the codecs:
// a bounds-checked cursor over a block in memory, a buffered reader over a
// stream (byte-wise parsing without a system call per byte), a writer that
// turns the first short write into Aborting, and a capped block read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/ioparams.h"
#include "formats/stream.h"

namespace snapvane {

// Reads from [data, data + size) and never past it: every accessor answers
// false (and leaves its output 0) when the bytes are not there.
class TByteCursor {
 public:
  TByteCursor(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

  std::size_t Pos() const { return m_pos; }
  std::size_t Size() const { return m_size; }
  std::size_t Remaining() const { return m_size - m_pos; }
  bool AtEnd() const { return m_pos >= m_size; }

  bool U8(std::uint8_t& v) {
    v = 0;
    if (m_pos >= m_size) return false;
    v = m_data[m_pos++];
    return true;
  }
  bool U16LE(std::uint16_t& v) {
    v = 0;
    if (Remaining() < 2) return false;
    v = static_cast<std::uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
    m_pos += 2;
    return true;
  }
  bool U32LE(std::uint32_t& v) {
    v = 0;
    if (Remaining() < 4) return false;
    for (int i = 3; i >= 0; --i) v = (v << 8) | m_data[m_pos + static_cast<std::size_t>(i)];
    m_pos += 4;
    return true;
  }
  bool U16BE(std::uint16_t& v) {
    v = 0;
    if (Remaining() < 2) return false;
    v = static_cast<std::uint16_t>((m_data[m_pos] << 8) | m_data[m_pos + 1]);
    m_pos += 2;
    return true;
  }
  bool U32BE(std::uint32_t& v) {
    v = 0;
    if (Remaining() < 4) return false;
    for (int i = 0; i < 4; ++i) v = (v << 8) | m_data[m_pos + static_cast<std::size_t>(i)];
    m_pos += 4;
    return true;
  }
  // All or nothing.
  bool Bytes(std::uint8_t* out, std::size_t count) {
    if (Remaining() < count) return false;
    if (count) std::memcpy(out, m_data + m_pos, count);
    m_pos += count;
    return true;
  }
  // Skips count bytes, or to the end when fewer are left (false then).
  bool Skip(std::size_t count) {
    if (Remaining() < count) {
      m_pos = m_size;
      return false;
    }
    m_pos += count;
    return true;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

// Buffered forward reader over a stream. The stream's own position runs
// ahead of Position() by the buffered bytes; Sync() puts it back.
class TStreamReader {
 public:
  explicit TStreamReader(TStream& stream, std::size_t bufferSize = 8192)
      : m_stream(stream), m_buffer(bufferSize), m_base(stream.Position()) {}
  TStreamReader(const TStreamReader&) = delete;
  TStreamReader& operator=(const TStreamReader&) = delete;

  // Next byte, or -1 at the end of the stream.
  int Get() {
    if (m_pos == m_len && !Fill()) return -1;
    return m_buffer[m_pos++];
  }
  int Peek() {
    if (m_pos == m_len && !Fill()) return -1;
    return m_buffer[m_pos];
  }
  // Reads up to count bytes; the result is the number read.
  std::size_t Read(std::uint8_t* out, std::size_t count);
  bool ReadBuffer(std::uint8_t* out, std::size_t count) { return Read(out, count) == count; }
  bool U8(std::uint8_t& v) {
    const int c = Get();
    v = c < 0 ? 0 : static_cast<std::uint8_t>(c);
    return c >= 0;
  }
  bool U16LE(std::uint16_t& v) {
    std::uint8_t b[2] = {0, 0};
    const bool ok = ReadBuffer(b, 2);
    v = ok ? static_cast<std::uint16_t>(b[0] | (b[1] << 8)) : 0;
    return ok;
  }

  // Skips count bytes, or to the end of the stream when fewer are left
  // (false then).
  bool Skip(std::size_t count);

  // Position in the stream of the next byte Get() returns.
  std::int64_t Position() const { return m_base + static_cast<std::int64_t>(m_pos); }
  // Moves the stream to Position() (call before handing the stream on).
  void Sync() { m_stream.SetPosition(Position()); }
  // Goes on from the stream's own position after it was read directly
  // (after a Sync() and a hook that takes the stream).
  void Restart() {
    m_base = m_stream.Position();
    m_pos = m_len = 0;
  }
  TStream& Stream() { return m_stream; }

 private:
  bool Fill();

  TStream& m_stream;
  std::vector<std::uint8_t> m_buffer;
  std::int64_t m_base;  // stream position of m_buffer[0]
  std::size_t m_pos = 0, m_len = 0;
};

// Every byte a writer produces goes through here: the first short write
// calls Abort(TIOError::ieShortWrite) and later writes are dropped, so a full
// disk ends the file at once instead of writing around a hole.
class TStreamWriter {
 public:
  TStreamWriter(TStream& stream, TProgressRec& progress) : m_stream(stream), m_progress(progress) {}

  bool Write(const void* data, std::size_t count);
  bool Write(const std::vector<std::uint8_t>& bytes) { return Write(bytes.data(), bytes.size()); }
  bool U8(std::uint8_t v) { return Write(&v, 1); }
  bool U16LE(std::uint16_t v) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    return Write(b, 2);
  }
  bool U32LE(std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    return Write(b, 4);
  }
  bool Failed() const { return m_failed; }
  TStream& Stream() { return m_stream; }

 private:
  TStream& m_stream;
  TProgressRec& m_progress;
  bool m_failed = false;
};

// The first bytes of a stream and its whole size, for content tests.
struct TSignatureProbe {
  explicit TSignatureProbe(TStream& stream);
  bool Starts(const char* text, std::size_t n) const { return Have >= n && std::memcmp(Bytes, text, n) == 0; }
  std::uint8_t Bytes[12] = {};
  std::size_t Have = 0;
  std::int64_t StreamSize = 0;
};

// Reads up to length bytes from the stream's position into out. The length
// comes from a file header, so it is first cut down to what the stream
// holds: a lying header cannot make us allocate more than the file's size.
void ReadCappedBlock(TStream& stream, std::int64_t length, std::vector<std::uint8_t>& out);

// Little-endian stores into a byte buffer.
inline void PutU16LE(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32LE(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint16_t GetU16LE(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t GetU32LE(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

}  // namespace snapvane
