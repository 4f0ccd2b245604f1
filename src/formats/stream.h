// SPDX-License-Identifier: GPL-3.0-or-later
// Byte streams the file component and every reader and writer work on.
//
// A stream has a position and a size; reads and writes move the position.
// Read() and Write() report how many bytes they really moved, so a codec
// detects truncated input and short writes (full disk, a refusing sink)
// without exceptions. Only opening or creating a file throws (EFileError),
// which the caller shows to the user; nothing else escapes a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace snapvane {

enum class TSeekOrigin : std::uint8_t { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  virtual std::int64_t Position() const = 0;
  virtual std::int64_t Size() const = 0;
  // Moves the position; the result is the new position. Positions below 0
  // become 0; a position past the end is allowed (reads there give nothing,
  // a write there fills the gap with zero bytes on memory streams).
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin = TSeekOrigin::soBeginning) = 0;
  // Reads up to count bytes; the result is the number read (less at the end).
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes count bytes; the result is the number written. Less than count
  // means the stream refused the rest (the caller sets Aborting).
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;

  // Writes the pieces one after the other, as Write would each in turn;
  // the result is the number of bytes written in all (less than their sum
  // when the stream refused the rest). File streams hand many pieces to
  // the system in one call.
  struct TPiece {
    const void* data;
    std::size_t size;
  };
  virtual std::size_t WritePieces(const TPiece* pieces, std::size_t count);

  void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  // Bytes from the position to the end (0 past the end).
  std::int64_t Remaining() const;

  // All-or-nothing helpers: true only when exactly count bytes moved.
  bool ReadBuffer(void* buffer, std::size_t count) { return Read(buffer, count) == count; }
  bool WriteBuffer(const void* buffer, std::size_t count) { return Write(buffer, count) == count; }
  bool WriteBytes(const std::vector<std::uint8_t>& bytes) { return WriteBuffer(bytes.data(), bytes.size()); }

  // Little- and big-endian integers; false at the end of the data (the
  // value is then 0).
  bool ReadU8(std::uint8_t& v);
  bool ReadU16LE(std::uint16_t& v);
  bool ReadU32LE(std::uint32_t& v);
  bool ReadU16BE(std::uint16_t& v);
  bool ReadU32BE(std::uint32_t& v);
  bool WriteU8(std::uint8_t v) { return WriteBuffer(&v, 1); }
  bool WriteU16LE(std::uint16_t v);
  bool WriteU32LE(std::uint32_t v);
  bool WriteU16BE(std::uint16_t v);
  bool WriteU32BE(std::uint32_t v);
};

// A growable block of bytes in memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<std::uint8_t> bytes) : m_data(std::move(bytes)) {}
  TMemoryStream(const void* data, std::size_t size);

  std::int64_t Position() const override { return m_pos; }
  std::int64_t Size() const override { return static_cast<std::int64_t>(m_data.size()); }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin = TSeekOrigin::soBeginning) override;
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;

  const std::vector<std::uint8_t>& Bytes() const { return m_data; }
  std::vector<std::uint8_t>& Bytes() { return m_data; }
  // Changes the size; the position stays (it may then lie past the end).
  void SetSize(std::int64_t size);
  void Clear() {
    m_data.clear();
    m_pos = 0;
  }

 private:
  std::vector<std::uint8_t> m_data;
  std::int64_t m_pos = 0;
};

// Read-only view of bytes owned by someone else (fuzzers, embedded data).
// Writes are refused.
class TBufferStream : public TStream {
 public:
  TBufferStream(const void* data, std::size_t size)
      : m_data(static_cast<const std::uint8_t*>(data)), m_size(size) {}

  std::int64_t Position() const override { return m_pos; }
  std::int64_t Size() const override { return static_cast<std::int64_t>(m_size); }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin = TSeekOrigin::soBeginning) override;
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void*, std::size_t) override { return 0; }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::int64_t m_pos = 0;
};

// The error a file that cannot be opened or created raises. Its message is
// fit for the user ("Cannot open file "x.bmp". No such file or directory").
class EFileError : public std::runtime_error {
 public:
  EFileError(const std::string& message, std::string fileName, int errorCode)
      : std::runtime_error(message), m_fileName(std::move(fileName)), m_errorCode(errorCode) {}
  const std::string& FileName() const { return m_fileName; }
  // errno of the failure.
  int ErrorCode() const { return m_errorCode; }

 private:
  std::string m_fileName;
  int m_errorCode;
};

enum class TFileMode : std::uint8_t {
  fmOpenRead,       // existing file, read only (others may read)
  fmCreate,         // new or truncated file, read and write
  fmOpenReadWrite,  // existing file, read and write
};

// A file on disk. The constructor throws EFileError when the file cannot be
// opened or created; reads and writes afterwards never throw.
//
// Reads are served from a read-ahead cache and small writes collect in a
// write buffer that goes to the file in one system call when it is full,
// before a read, a WritePieces or a write elsewhere in the file, and at
// Sync and Close: a writer may hand over its output row by row or even byte
// by byte. A buffered write that the file then refuses makes the Write
// that flushed it (or Sync / Close) fail, and every later write fail too.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& fileName, TFileMode mode);
  // Takes over an open descriptor (read and write), e.g. from mkstemp.
  TFileStream(int fd, const std::string& fileName) : m_fileName(fileName), m_fd(fd) {}
  ~TFileStream() override;

  std::int64_t Position() const override { return m_pos; }
  std::int64_t Size() const override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin = TSeekOrigin::soBeginning) override;
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::size_t WritePieces(const TPiece* pieces, std::size_t count) override;

  const std::string& FileName() const { return m_fileName; }
  // Flushes and closes early; false when the data could not be written
  // completely (the last writes of a file may fail only here).
  bool Close();
  // Writes the buffered data to the file; false when the file refused it
  // (errno tells why).
  bool Flush();
  // Flushes and forces the data to the disk (fsync); false on failure.
  bool Sync();
  // errno of the last write the file refused (0 while none was refused).
  int WriteError() const { return m_refusedErrno; }
  int Handle() const { return m_fd; }

  static constexpr std::size_t kCacheSize = 64 * 1024;
  static constexpr std::size_t kWriteBufferSize = 256 * 1024;

 private:
  std::size_t WriteThrough(const std::uint8_t* data, std::size_t count);

  std::string m_fileName;
  int m_fd = -1;
  std::int64_t m_pos = 0;
  // Read-ahead cache: readers often take a few bytes at a time. Writes
  // drop it.
  std::vector<std::uint8_t> m_cache;
  std::int64_t m_cacheStart = 0;
  std::size_t m_cacheLength = 0;
  // Write buffer: m_writeLength bytes that belong at m_writeStart.
  std::vector<std::uint8_t> m_writeBuffer;
  std::int64_t m_writeStart = 0;
  std::size_t m_writeLength = 0;
  bool m_writeFailed = false;  // the file refused data: later writes fail
  bool m_readOnly = false;     // opened with fmOpenRead: writes are refused at once
  int m_writeErrno = 0;
  int m_refusedErrno = 0;  // any refusal, buffered or written through
};

// Reads a whole file (throws EFileError when it cannot be opened).
std::vector<std::uint8_t> ReadFileBytes(const std::string& fileName);

}  // namespace snapvane
