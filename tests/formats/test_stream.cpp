// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/stream.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace snapvane {
namespace {

namespace fs = std::filesystem;

TEST(MemoryStream, ReadsStopAtTheEndAndReportTheCount) {
  TMemoryStream s(std::vector<std::uint8_t>{1, 2, 3, 4, 5});
  std::uint8_t buf[8] = {};
  EXPECT_EQ(s.Read(buf, 3), 3u);
  EXPECT_EQ(s.Position(), 3);
  EXPECT_EQ(s.Read(buf, 8), 2u);
  EXPECT_EQ(buf[0], 4);
  EXPECT_EQ(s.Read(buf, 8), 0u);
  EXPECT_FALSE(s.ReadBuffer(buf, 1));
}

TEST(MemoryStream, SeekClampsBelowZeroAndAllowsPastTheEnd) {
  TMemoryStream s(std::vector<std::uint8_t>(10));
  EXPECT_EQ(s.Seek(-5), 0);
  EXPECT_EQ(s.Seek(4, TSeekOrigin::soCurrent), 4);
  EXPECT_EQ(s.Seek(-2, TSeekOrigin::soEnd), 8);
  EXPECT_EQ(s.Seek(20), 20);
  EXPECT_EQ(s.Remaining(), 0);
  std::uint8_t b;
  EXPECT_EQ(s.Read(&b, 1), 0u);
  // Hostile offsets saturate instead of overflowing.
  EXPECT_EQ(s.Seek(INT64_MAX, TSeekOrigin::soEnd), INT64_MAX);
  EXPECT_EQ(s.Seek(INT64_MIN, TSeekOrigin::soCurrent), 0);
}

TEST(MemoryStream, WritePastTheEndFillsTheGapWithZeros) {
  TMemoryStream s;
  s.Seek(3);
  ASSERT_TRUE(s.WriteU8(7));
  EXPECT_EQ(s.Bytes(), (std::vector<std::uint8_t>{0, 0, 0, 7}));
  s.SetPosition(1);
  ASSERT_TRUE(s.WriteU16LE(0x0201));
  EXPECT_EQ(s.Bytes(), (std::vector<std::uint8_t>{0, 1, 2, 7}));
}

TEST(Stream, IntegersInBothByteOrders) {
  TMemoryStream s;
  ASSERT_TRUE(s.WriteU16LE(0x1234) && s.WriteU32LE(0x89ABCDEF) && s.WriteU16BE(0x1234) &&
              s.WriteU32BE(0x89ABCDEF));
  EXPECT_EQ(s.Bytes(), (std::vector<std::uint8_t>{0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0x12, 0x34, 0x89, 0xAB,
                                                  0xCD, 0xEF}));
  s.SetPosition(0);
  std::uint16_t a = 0, c = 0;
  std::uint32_t b = 0, d = 0;
  ASSERT_TRUE(s.ReadU16LE(a) && s.ReadU32LE(b) && s.ReadU16BE(c) && s.ReadU32BE(d));
  EXPECT_EQ(a, 0x1234);
  EXPECT_EQ(b, 0x89ABCDEFu);
  EXPECT_EQ(c, 0x1234);
  EXPECT_EQ(d, 0x89ABCDEFu);
  // A value cut off by the end reads as 0 and reports failure.
  s.SetPosition(11);
  EXPECT_FALSE(s.ReadU32LE(b));
  EXPECT_EQ(b, 0u);
}

TEST(BufferStream, ReadsTheCallersBytesAndRefusesWrites) {
  const std::uint8_t data[] = {9, 8, 7};
  TBufferStream s(data, sizeof data);
  std::uint8_t b = 0;
  ASSERT_TRUE(s.ReadU8(b));
  EXPECT_EQ(b, 9);
  EXPECT_EQ(s.Write(&b, 1), 0u);
  EXPECT_FALSE(s.WriteU8(1));
  EXPECT_EQ(data[1], 8);
}

// Pieces of uneven sizes, some empty, holding a running byte pattern.
struct TPieceSet {
  std::vector<std::vector<std::uint8_t>> blocks;
  std::vector<TStream::TPiece> pieces;
  std::vector<std::uint8_t> joined;
  explicit TPieceSet(int count) {
    for (int i = 0; i < count; ++i) {
      std::vector<std::uint8_t> b(static_cast<std::size_t>(i % 7 == 3 ? 0 : 1 + (i * 37) % 23));
      for (std::uint8_t& v : b) {
        v = static_cast<std::uint8_t>(joined.size() * 13 + (joined.size() >> 8));
        joined.push_back(v);
      }
      blocks.push_back(std::move(b));
    }
    for (const auto& b : blocks) pieces.push_back({b.data(), b.size()});
  }
};

TEST(Stream, WritePiecesAppendsThePiecesInOrder) {
  const TPieceSet set(40);
  TMemoryStream m;
  ASSERT_TRUE(m.WriteU8(0xEE));
  EXPECT_EQ(m.WritePieces(set.pieces.data(), set.pieces.size()), set.joined.size());
  EXPECT_EQ(m.Position(), static_cast<std::int64_t>(set.joined.size() + 1));
  EXPECT_TRUE(std::equal(set.joined.begin(), set.joined.end(), m.Bytes().begin() + 1));
  // A stream that refuses writes reports what it took: nothing.
  std::uint8_t none[1] = {};
  TBufferStream refusing(none, 1);
  EXPECT_EQ(refusing.WritePieces(set.pieces.data(), set.pieces.size()), 0u);
  EXPECT_EQ(m.WritePieces(nullptr, 0), 0u);
}

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("snapvane_stream_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(FileStreamTest, CreateWriteReopenRead) {
  const std::string name = (dir / "a.bin").string();
  {
    TFileStream f(name, TFileMode::fmCreate);
    ASSERT_TRUE(f.WriteU32LE(0xDEADBEEF));
    f.Seek(8);
    ASSERT_TRUE(f.WriteU8(1));
    EXPECT_EQ(f.Size(), 9);
  }
  TFileStream f(name, TFileMode::fmOpenRead);
  EXPECT_EQ(f.Size(), 9);
  std::uint32_t v = 0;
  ASSERT_TRUE(f.ReadU32LE(v));
  EXPECT_EQ(v, 0xDEADBEEFu);
  // A read-only file refuses writes by reporting zero bytes written.
  EXPECT_EQ(f.Write(&v, 4), 0u);
  EXPECT_EQ(ReadFileBytes(name).size(), 9u);
}

TEST_F(FileStreamTest, CachedReadsAgreeWithWritesSeeksAndLargeBlocks) {
  const std::string name = (dir / "big.bin").string();
  std::vector<std::uint8_t> data(200000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
  TFileStream f(name, TFileMode::fmCreate);
  ASSERT_TRUE(f.WriteBytes(data));
  // Small reads across the cache boundary, then a block larger than the cache.
  f.SetPosition(65530);
  std::uint8_t small[12];
  ASSERT_TRUE(f.ReadBuffer(small, sizeof small));
  EXPECT_EQ(std::vector<std::uint8_t>(small, small + 12),
            std::vector<std::uint8_t>(data.begin() + 65530, data.begin() + 65542));
  std::vector<std::uint8_t> block(100000);
  f.SetPosition(1000);
  ASSERT_TRUE(f.ReadBuffer(block.data(), block.size()));
  EXPECT_TRUE(std::equal(block.begin(), block.end(), data.begin() + 1000));
  // A write inside the cached range is seen by the next read.
  f.SetPosition(1000);
  std::uint8_t b = 0;
  ASSERT_TRUE(f.ReadU8(b));
  f.SetPosition(1001);
  ASSERT_TRUE(f.WriteU8(0x5A));
  f.SetPosition(1001);
  ASSERT_TRUE(f.ReadU8(b));
  EXPECT_EQ(b, 0x5A);
  // Reads at the end stop there.
  f.SetPosition(static_cast<std::int64_t>(data.size()) - 3);
  EXPECT_EQ(f.Read(block.data(), 10), 3u);
  EXPECT_EQ(f.Position(), static_cast<std::int64_t>(data.size()));
}

TEST_F(FileStreamTest, OpenFailuresThrowAUserMessageWithTheName) {
  const std::string missing = (dir / "missing.bmp").string();
  try {
    TFileStream f(missing, TFileMode::fmOpenRead);
    FAIL() << "no exception";
  } catch (const EFileError& e) {
    EXPECT_EQ(e.FileName(), missing);
    EXPECT_EQ(e.ErrorCode(), ENOENT);
    EXPECT_NE(std::string(e.what()).find("Cannot open file \"" + missing + "\""), std::string::npos);
  }
  EXPECT_THROW(TFileStream((dir / "no" / "x").string(), TFileMode::fmCreate), EFileError);
  // A folder is not a file.
  EXPECT_THROW(TFileStream(dir.string(), TFileMode::fmOpenRead), EFileError);
}

TEST_F(FileStreamTest, WritePiecesMatchesOneWriteAtATime) {
  // More pieces than one system call takes, at a position inside a file
  // whose start sits in the read cache: the file, the position and the
  // next read all agree with writing the pieces one by one.
  for (int count : {1, 5, 1024, 2500}) {
    const TPieceSet set(count);
    const std::string name = (dir / ("p" + std::to_string(count))).string();
    TFileStream f(name, TFileMode::fmCreate);
    ASSERT_TRUE(f.WriteBytes(std::vector<std::uint8_t>(10, 0xAB)));
    f.SetPosition(0);
    std::uint8_t b = 0;
    ASSERT_TRUE(f.ReadU8(b));
    f.SetPosition(4);
    ASSERT_EQ(f.WritePieces(set.pieces.data(), set.pieces.size()), set.joined.size()) << count;
    EXPECT_EQ(f.Position(), static_cast<std::int64_t>(4 + set.joined.size()));
    f.SetPosition(4);
    ASSERT_TRUE(f.ReadU8(b));
    EXPECT_EQ(b, set.joined[0]);
    std::vector<std::uint8_t> want(std::max<std::size_t>(4 + set.joined.size(), 10), 0xAB);
    std::copy(set.joined.begin(), set.joined.end(), want.begin() + 4);
    EXPECT_EQ(ReadFileBytes(name), want) << count;
  }
}

TEST_F(FileStreamTest, WritePiecesReportsWhereTheFileStopped) {
  const TPieceSet set(3000);
  ASSERT_GT(set.joined.size(), 20000u);
  // A device that is always full takes nothing.
  if (::access("/dev/full", W_OK) == 0) {
    TFileStream full("/dev/full", TFileMode::fmOpenReadWrite);
    EXPECT_EQ(full.WritePieces(set.pieces.data(), set.pieces.size()), 0u);
  }
  // A file size limit in the middle of a piece: the first call writes up
  // to it, the next one fails; the count and the file show the exact cut.
  const std::string name = (dir / "limited.bin").string();
  TFileStream f(name, TFileMode::fmCreate);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  if (old.rlim_max != RLIM_INFINITY && old.rlim_max < 20000) GTEST_SKIP() << "file size limit too low";
  void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
  rlimit lim = old;
  lim.rlim_cur = 12345;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
  const std::size_t wrote = f.WritePieces(set.pieces.data(), set.pieces.size());
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(wrote, 12345u);
  EXPECT_EQ(f.Position(), 12345);
  const std::vector<std::uint8_t> got = ReadFileBytes(name);
  ASSERT_EQ(got.size(), 12345u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), set.joined.begin()));
}

// Write calls the process has made so far (the kernel's count).
std::int64_t WriteCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::int64_t value = 0;
  while (io >> key >> value)
    if (key == "syscw:") return value;
  return -1;
}

TEST_F(FileStreamTest, SmallWritesCollectInTheBufferAndReachTheFileInOrder) {
  const std::string name = (dir / "buffered.bin").string();
  std::vector<std::uint8_t> want;
  {
    TFileStream f(name, TFileMode::fmCreate);
    const std::int64_t before = WriteCalls();
    // 3000 rows of 1000 bytes, as a writer hands over a picture.
    std::vector<std::uint8_t> row(1000);
    for (int y = 0; y < 3000; ++y) {
      for (std::size_t x = 0; x < row.size(); ++x) row[x] = static_cast<std::uint8_t>(x * 7 + y);
      ASSERT_TRUE(f.WriteBuffer(row.data(), row.size()));
      want.insert(want.end(), row.begin(), row.end());
    }
    EXPECT_EQ(f.Size(), static_cast<std::int64_t>(want.size()));
    // Going back to patch a header, then on at the end, as the TIFF and
    // BMP writers do.
    f.SetPosition(4);
    ASSERT_TRUE(f.WriteU32LE(0xA1B2C3D4));
    for (int i = 0; i < 4; ++i) want[4 + i] = static_cast<std::uint8_t>(0xA1B2C3D4u >> (8 * i));
    f.Seek(0, TSeekOrigin::soEnd);
    ASSERT_TRUE(f.WriteU8(0x77));
    want.push_back(0x77);
    // A read sees what was written before it.
    f.SetPosition(4);
    std::uint32_t v = 0;
    ASSERT_TRUE(f.ReadU32LE(v));
    EXPECT_EQ(v, 0xA1B2C3D4u);
    ASSERT_TRUE(f.Close());
    const std::int64_t calls = WriteCalls() - before;
    if (before >= 0) {
      EXPECT_LT(calls, 30) << "3 MB in rows of 1000 bytes";
    }
  }
  EXPECT_EQ(ReadFileBytes(name), want);
  // A write past the end leaves zero bytes in the gap.
  {
    TFileStream f(name, TFileMode::fmCreate);
    f.SetPosition(10);
    ASSERT_TRUE(f.WriteU8(1));
  }
  std::vector<std::uint8_t> gap(11, 0);
  gap[10] = 1;
  EXPECT_EQ(ReadFileBytes(name), gap);
}

TEST_F(FileStreamTest, AFileThatRefusesBufferedDataFailsTheFlushAndEveryLaterWrite) {
  // A device that is always full.
  if (::access("/dev/full", W_OK) != 0) return;
  TFileStream full("/dev/full", TFileMode::fmOpenReadWrite);
  const std::vector<std::uint8_t> bytes(1000, 1);
  std::size_t taken = 0;
  // The buffer takes the first writes; the one that has to send it fails.
  for (std::size_t i = 0; i < 1000 && taken == i * bytes.size(); ++i)
    taken += full.Write(bytes.data(), bytes.size());
  EXPECT_LT(taken, 1000 * bytes.size());
  EXPECT_EQ(full.Write(bytes.data(), 1), 0u);
  EXPECT_FALSE(full.Flush());
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(full.Close());
}

}  // namespace
}  // namespace snapvane
