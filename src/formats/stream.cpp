// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace snapvane {

namespace {

// Turns a seek request into an absolute position that is never negative. With the position at 10,
// an offset of -25 from soCurrent gives -15, which becomes 0. Nothing limits the result to size,
// so a seek past the end stands and the reads and writes have to cope with it.
std::int64_t Resolve(std::int64_t offset, TSeekOrigin origin, std::int64_t pos, std::int64_t size) {
  std::int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = pos;
  if (origin == TSeekOrigin::soEnd) base = size;
  // Saturating add: hostile offsets from file headers must not overflow.
  std::int64_t result;
  // Both pos and size are at least 0 in the callers here, so only a large positive offset can
  // overflow; the sum then sticks at INT64_MAX.
  if (__builtin_add_overflow(base, offset, &result)) result = offset < 0 ? 0 : INT64_MAX;
  return std::max<std::int64_t>(result, 0);
}

}  // namespace

// The position may lie past the end after a Seek, which would make the difference negative.
std::int64_t TStream::Remaining() const { return std::max<std::int64_t>(Size() - Position(), 0); }

// Fallback for streams without a gathered write: one Write per piece. It stops at the first short
// write, since going on would leave a hole in the output; the total then tells the caller how far
// the data got.
std::size_t TStream::WritePieces(const TPiece* pieces, std::size_t count) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (pieces[i].size == 0) continue;
    const std::size_t n = Write(pieces[i].data, pieces[i].size);
    total += n;
    if (n != pieces[i].size) break;
  }
  return total;
}

bool TStream::ReadU8(std::uint8_t& v) {
  // Cleared first, because a read at the end of the data leaves the buffer as it was.
  v = 0;
  return ReadBuffer(&v, 1);
}

bool TStream::ReadU16LE(std::uint16_t& v) {
  std::uint8_t b[2] = {0, 0};
  const bool ok = ReadBuffer(b, 2);
  // The first byte is the low one: bytes 0x34 0x12 give 0x1234. After a short read the value is 0,
  // even if one byte did arrive.
  v = ok ? static_cast<std::uint16_t>(b[0] | (b[1] << 8)) : 0;
  return ok;
}

bool TStream::ReadU32LE(std::uint32_t& v) {
  std::uint8_t b[4] = {0, 0, 0, 0};
  const bool ok = ReadBuffer(b, 4);
  // Each byte is widened to 32 unsigned bits before the shift; as a plain int, a top byte of 0x80
  // or more would be shifted into the sign bit.
  v = ok ? (std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
            (std::uint32_t{b[3]} << 24))
         : 0;
  return ok;
}

bool TStream::ReadU16BE(std::uint16_t& v) {
  std::uint8_t b[2] = {0, 0};
  const bool ok = ReadBuffer(b, 2);
  // Here the first byte is the high one: bytes 0x12 0x34 give 0x1234.
  v = ok ? static_cast<std::uint16_t>((b[0] << 8) | b[1]) : 0;
  return ok;
}

bool TStream::ReadU32BE(std::uint32_t& v) {
  std::uint8_t b[4] = {0, 0, 0, 0};
  const bool ok = ReadBuffer(b, 4);
  v = ok ? ((std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
            std::uint32_t{b[3]})
         : 0;
  return ok;
}

bool TStream::WriteU16LE(std::uint16_t v) {
  // The casts keep the low eight bits, so 0x1234 goes out as 0x34, 0x12 whatever the byte order of
  // the machine.
  const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  return WriteBuffer(b, 2);
}

bool TStream::WriteU32LE(std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  return WriteBuffer(b, 4);
}

bool TStream::WriteU16BE(std::uint16_t v) {
  const std::uint8_t b[2] = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  return WriteBuffer(b, 2);
}

bool TStream::WriteU32BE(std::uint32_t v) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                             static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  return WriteBuffer(b, 4);
}

// --- TMemoryStream ------------------------------------------------------------

TMemoryStream::TMemoryStream(const void* data, std::size_t size)
    : m_data(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size) {}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  m_pos = Resolve(offset, origin, m_pos, Size());
  return m_pos;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  const std::int64_t size = Size();
  // Also guards the subtraction below: past the end, size - m_pos would be negative.
  if (m_pos >= size || count == 0) return 0;
  const std::size_t n =
      static_cast<std::size_t>(std::min<std::int64_t>(size - m_pos, static_cast<std::int64_t>(count)));
  std::memcpy(buffer, m_data.data() + m_pos, n);
  m_pos += static_cast<std::int64_t>(n);
  return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  // A memory stream refuses to grow beyond what a vector can index safely.
  constexpr std::int64_t kMaxMemoryStream = std::int64_t{1} << 40;
  // The position is compared first, so the subtraction cannot go negative and the sum for end
  // cannot overflow.
  if (m_pos > kMaxMemoryStream || static_cast<std::int64_t>(count) > kMaxMemoryStream - m_pos) return 0;
  const std::size_t end = static_cast<std::size_t>(m_pos) + count;
  try {
    // Growing to end also fills a gap left by a seek with zeros: with 4 bytes held and the
    // position at 10, writing 2 bytes makes the size 12 and bytes 4 to 9 zero. A write inside the
    // data overwrites and keeps the size.
    if (end > m_data.size()) m_data.resize(end);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::memcpy(m_data.data() + m_pos, buffer, count);
  m_pos = static_cast<std::int64_t>(end);
  return count;
}

void TMemoryStream::SetSize(std::int64_t size) {
  m_data.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
}

// --- TBufferStream --------------------------------------------------------------

std::int64_t TBufferStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  m_pos = Resolve(offset, origin, m_pos, Size());
  return m_pos;
}

std::size_t TBufferStream::Read(void* buffer, std::size_t count) {
  const std::int64_t size = Size();
  if (m_pos >= size || count == 0) return 0;
  const std::size_t n =
      static_cast<std::size_t>(std::min<std::int64_t>(size - m_pos, static_cast<std::int64_t>(count)));
  // Copies straight from the caller's memory, which must therefore outlive the stream.
  std::memcpy(buffer, m_data + m_pos, n);
  m_pos += static_cast<std::int64_t>(n);
  return n;
}

// --- TFileStream ----------------------------------------------------------------

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : m_fileName(fileName) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case TFileMode::fmOpenRead:
      flags |= O_RDONLY;
      m_readOnly = true;
      break;
    case TFileMode::fmCreate:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
    case TFileMode::fmOpenReadWrite:
      flags |= O_RDWR;
      break;
  }
  // A signal can interrupt open before it finishes; that is no failure, so it is tried again.
  do {
    m_fd = ::open(fileName.c_str(), flags, 0666);
  } while (m_fd < 0 && errno == EINTR);
  if (m_fd < 0) {
    // Saved at once, since building the message may change errno.
    const int err = errno;
    const char* what = mode == TFileMode::fmCreate ? "Cannot create file" : "Cannot open file";
    throw EFileError(std::string(what) + " \"" + fileName + "\". " + std::strerror(err), fileName, err);
  }
  struct stat st {};
  // Linux lets a directory be opened for reading, and only the reads would fail, so it is turned
  // down here. The descriptor is closed by hand because the destructor does not run when a
  // constructor throws.
  if (::fstat(m_fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(m_fd);
    m_fd = -1;
    throw EFileError("Cannot open file \"" + fileName + "\". " + std::strerror(EISDIR), fileName, EISDIR);
  }
}

TFileStream::~TFileStream() { Close(); }

bool TFileStream::Close() {
  // A second Close, or the destructor after an explicit one, finds -1 here and does nothing.
  if (m_fd < 0) return true;
  const bool flushed = Flush();
  // close may overwrite errno, and the reason the flush failed is the one callers such as Commit
  // report.
  const int flushErrno = errno;
  const bool closed = ::close(m_fd) == 0;
  m_fd = -1;
  if (!flushed) errno = flushErrno;
  return flushed && closed;
}

bool TFileStream::Flush() {
  // One failed flush is final: the bytes it dropped are gone, so every later call repeats the
  // first error.
  if (m_writeFailed) {
    errno = m_writeErrno;
    return false;
  }
  if (m_writeLength == 0) return true;
  std::size_t done = 0;
  while (done < m_writeLength) {
    // Writes at an explicit offset, so the file's own offset plays no part and m_pos may already
    // be elsewhere.
    const ssize_t n = ::pwrite(m_fd, m_writeBuffer.data() + done, m_writeLength - done,
                               static_cast<off_t>(m_writeStart + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_writeFailed = true;
      // A write that returns 0 sets no errno, so it is reported as a full disk.
      m_writeErrno = n < 0 ? errno : ENOSPC;
      m_refusedErrno = m_writeErrno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Emptied after a failure too; m_writeFailed keeps the loss from going unnoticed.
  m_writeLength = 0;
  if (m_writeFailed) errno = m_writeErrno;
  return !m_writeFailed;
}

bool TFileStream::Sync() { return m_fd >= 0 && Flush() && ::fsync(m_fd) == 0; }

std::int64_t TFileStream::Size() const {
  if (m_fd < 0) return 0;
  struct stat st {};
  if (::fstat(m_fd, &st) != 0) return 0;
  const std::int64_t buffered = m_writeStart + static_cast<std::int64_t>(m_writeLength);
  // Buffered bytes count before they reach the file: 100 bytes on disk and 30 buffered from offset
  // 90 give 120. With an empty buffer m_writeStart is stale and is ignored.
  return std::max<std::int64_t>(static_cast<std::int64_t>(st.st_size), m_writeLength ? buffered : 0);
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  m_pos = Resolve(offset, origin, m_pos, Size());
  return m_pos;
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  if (m_fd < 0 || count == 0) return 0;
  // pread sees only what is in the file, so buffered bytes must go out first.
  if (m_writeLength && !Flush()) return 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  auto readAt = [&](std::uint8_t* dst, std::size_t n, std::int64_t offset) {
    std::size_t got = 0;
    while (got < n) {
      const ssize_t r =
          ::pread(m_fd, dst + got, n - got, static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    return got;
  };
  while (done < count) {
    // Serve what the cache holds at the position.
    if (m_pos >= m_cacheStart && m_pos < m_cacheStart + static_cast<std::int64_t>(m_cacheLength)) {
      const std::size_t at = static_cast<std::size_t>(m_pos - m_cacheStart);
      const std::size_t n = std::min(count - done, m_cacheLength - at);
      std::memcpy(out + done, m_cache.data() + at, n);
      done += n;
      m_pos += static_cast<std::int64_t>(n);
      continue;
    }
    const std::size_t left = count - done;
    // A large remainder goes directly to the caller's buffer. With 10 bytes cached, a read of
    // 70000 copies 10 and fetches 69990 directly, while a read of 65540 leaves 65530 and refills
    // the cache instead.
    if (left >= kCacheSize) {
      const std::size_t got = readAt(out + done, left, m_pos);
      done += got;
      m_pos += static_cast<std::int64_t>(got);
      break;
    }
    m_cache.resize(kCacheSize);
    m_cacheStart = m_pos;
    m_cacheLength = readAt(m_cache.data(), kCacheSize, m_pos);
    // End of file and a read error both end here and show only as a short count.
    if (m_cacheLength == 0) break;
  }
  return done;
}

std::size_t TFileStream::WriteThrough(const std::uint8_t* data, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(m_fd, data + done, count - done, static_cast<off_t>(m_pos));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Only m_refusedErrno is set, not m_writeFailed, so a later Flush can still succeed; that is
      // why Commit also asks WriteError.
      m_refusedErrno = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(n);
    m_pos += n;
  }
  return done;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
  if (m_fd < 0 || m_readOnly || m_writeFailed || count == 0) return 0;
  // The cached bytes may be the ones about to be overwritten.
  m_cacheLength = 0;
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  // The buffer holds one run of bytes: a write elsewhere, or one that does
  // not fit, sends it first.
  const bool follows = m_writeStart + static_cast<std::int64_t>(m_writeLength) == m_pos;
  if (m_writeLength && (!follows || m_writeLength + count > kWriteBufferSize) && !Flush()) return 0;
  // The buffer is empty by now, as a block this large never fits beside earlier bytes, so the
  // order of writes is kept.
  if (count >= kWriteBufferSize) return WriteThrough(in, count);
  if (m_writeBuffer.size() < kWriteBufferSize) m_writeBuffer.resize(kWriteBufferSize);
  if (m_writeLength == 0) m_writeStart = m_pos;
  std::memcpy(m_writeBuffer.data() + m_writeLength, in, count);
  m_writeLength += count;
  m_pos += static_cast<std::int64_t>(count);
  return count;
}

std::size_t TFileStream::WritePieces(const TPiece* pieces, std::size_t count) {
  // Earlier buffered bytes go first, or a later flush could overwrite these pieces with older
  // data.
  if (m_fd < 0 || m_writeFailed || !Flush()) return 0;
  m_cacheLength = 0;
  std::size_t total = 0;
  std::size_t next = 0;  // first piece not completely written
  std::size_t skip = 0;  // bytes of it already written
  iovec iov[IOV_MAX];
  while (next < count) {
    // Up to IOV_MAX pieces a call; a short write resumes where it stopped.
    int n = 0;
    for (std::size_t i = next; i < count && n < IOV_MAX; ++i) {
      const std::size_t from = i == next ? skip : 0;
      if (pieces[i].size <= from) continue;
      iov[n].iov_base = const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(pieces[i].data) + from);
      iov[n].iov_len = pieces[i].size - from;
      ++n;
    }
    if (n == 0) break;
    const ssize_t wrote = ::pwritev(m_fd, iov, n, static_cast<off_t>(m_pos));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      m_refusedErrno = wrote < 0 ? errno : ENOSPC;
      break;
    }
    total += static_cast<std::size_t>(wrote);
    m_pos += wrote;
    std::size_t left = static_cast<std::size_t>(wrote);
    // Steps over the pieces the call finished. For sizes 4, 0 and 6 with 7 bytes written, the
    // first two are passed and skip becomes 3, so the next call resumes at the fourth byte of the
    // last piece.
    while (next < count && left >= pieces[next].size - skip) {
      left -= pieces[next].size - skip;
      ++next;
      skip = 0;
    }
    skip += left;
  }
  return total;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& fileName) {
  TFileStream f(fileName, TFileMode::fmOpenRead);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(f.Size()));
  // Cut to what was really read, in case the file shrank or a read failed after Size.
  bytes.resize(f.Read(bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace snapvane
