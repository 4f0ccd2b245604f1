// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/codecio.h"

#include <algorithm>

namespace snapvane {

// Moves bytes between streams and codecs. In TStreamReader, m_base is the stream position of the
// buffer's start, and Fill, Read and Skip move it past whatever they drop, so Position() stays
// right. TStreamWriter remembers its first failure and refuses later writes. ReadCappedBlock and
// TSignatureProbe read the stream directly.
bool TStreamReader::Fill() {
  m_base += static_cast<std::int64_t>(m_len);
  m_pos = m_len = 0;
  m_len = m_stream.Read(m_buffer.data(), m_buffer.size());
  return m_len > 0;
}

std::size_t TStreamReader::Read(std::uint8_t* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    if (m_pos == m_len) {
      // Large requests go straight to the stream once the buffer is empty.
      if (count - done >= m_buffer.size()) {
        // Steps over the used-up buffer, then over the n bytes that never enter it. A short read
        // ends the request.
        m_base += static_cast<std::int64_t>(m_len);
        m_pos = m_len = 0;
        const std::size_t n = m_stream.Read(out + done, count - done);
        m_base += static_cast<std::int64_t>(n);
        return done + n;
      }
      if (!Fill()) break;
    }
    const std::size_t n = std::min(count - done, m_len - m_pos);
    std::memcpy(out + done, m_buffer.data() + m_pos, n);
    m_pos += n;
    done += n;
  }
  return done;
}

bool TStreamReader::Skip(std::size_t count) {
  const std::size_t buffered = m_len - m_pos;
  if (count <= buffered) {
    m_pos += count;
    return true;
  }
  // Past the buffer: move the stream itself, no further than its end.
  const std::int64_t size = m_stream.Size();
  const std::int64_t bufferEnd = m_base + static_cast<std::int64_t>(m_len);
  const std::uint64_t beyond = count - buffered;
  // The subtraction is reached only when it cannot go negative. With the buffer ending at 8192 in
  // a 10000-byte stream, 3000 more do not fit, so the position becomes 10000.
  const bool fits = bufferEnd <= size && beyond <= static_cast<std::uint64_t>(size - bufferEnd);
  m_base = fits ? bufferEnd + static_cast<std::int64_t>(beyond) : std::max(size, bufferEnd);
  m_pos = m_len = 0;
  m_stream.SetPosition(m_base);
  return fits;
}

bool TStreamWriter::Write(const void* data, std::size_t count) {
  if (m_failed) return false;
  if (m_stream.Write(data, count) != count) {
    m_failed = true;
    m_progress.Abort(TIOError::ieShortWrite);
    return false;
  }
  return true;
}

void ReadCappedBlock(TStream& stream, std::int64_t length, std::vector<std::uint8_t>& out) {
  // A negative length counts as 0.
  const std::int64_t n = std::clamp<std::int64_t>(length, 0, stream.Remaining());
  out.resize(static_cast<std::size_t>(n));
  // Cuts out down to the bytes that arrived.
  out.resize(stream.Read(out.data(), out.size()));
}

TSignatureProbe::TSignatureProbe(TStream& stream) : StreamSize(stream.Size()) {
  Have = stream.Read(Bytes, sizeof Bytes);
}

}  // namespace snapvane
