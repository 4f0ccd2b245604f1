// SPDX-License-Identifier: GPL-3.0-or-later
// Large TIFF pages of many strips, made by libtiff's ppm2tiff, are decoded
// on several cores: the pixels, the progress reports, an abort part way and
// a damaged strip come out exactly as on one thread. Our own large pages
// are prepared on several cores and written byte for byte as on one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../threads_testutil.h"
#include "formats/pxm.h"
#include "formats/stream.h"
#include "formats/tiff.h"
#include "formats/tifflzw.h"
#include "jpegpng_testutil.h"

namespace snapvane {
namespace {

struct TDecoded {
  TBitmap image;
  std::vector<int> reports;
  bool aborting = false;
  std::string reason;
};

// Reads bytes with n threads; abortAtRow > 0 makes the progress handler
// stop the read once that many rows are reported.
TDecoded Decode(const std::vector<std::uint8_t>& bytes, int threads, int abortAtRow = 0) {
  test::TScopedThreads scoped(threads);
  TDecoded d;
  TMemoryStream s(bytes);
  TIOParams params;
  params.SetDefaultParams();
  params.TIFF_LZWDecoder = &DecodeTIFFLZWStrip;
  bool aborting = false;
  std::string reason;
  TIOError error = TIOError::ieNone;
  TProgressRec progress;
  progress.Aborting = &aborting;
  progress.Reason = &reason;
  progress.Error = &error;
  int reported = 0;
  progress.OnProgress = [&](void*, int per) {
    d.reports.push_back(per);
    if (abortAtRow > 0 && ++reported >= abortAtRow) aborting = true;
  };
  ReadTIFFStream(s, d.image, params, false, progress);
  d.aborting = aborting;
  d.reason = reason;
  return d;
}

class TIFFStrips : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterTIFFLZWCodec();
    source = test::TestPattern(1400, 800);  // 1.1 million pixels
    const std::string ppm = Path(".ppm");
    TFileStream f(ppm, TFileMode::fmCreate);
    TIOParams p;
    TProgressRec rec;
    WritePXMStream(f, source, p, rec);
  }
  // The source converted by ppm2tiff with the given options.
  static std::vector<std::uint8_t> Made(const std::string& options) {
    const std::string out = Path(".tif");
    std::remove(out.c_str());
    const std::string cmd = "ppm2tiff " + options + " " + Path(".ppm") + " " + out + " 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return ReadFileBytes(out);
  }
  // Files of this process only: the test cases run side by side.
  static std::string Path(const char* extension) {
    return ::testing::TempDir() + "/snapvane_strips_" + std::to_string(getpid()) + extension;
  }
  static void TearDownTestSuite() {
    std::remove(Path(".ppm").c_str());
    std::remove(Path(".tif").c_str());
  }
  static TBitmap source;
};
TBitmap TIFFStrips::source;

TEST_F(TIFFStrips, EveryThreadCountGivesTheSamePixelsAndReports) {
  for (const char* options : {"-c lzw:2 -r 8", "-c lzw -r 1", "-c packbits -r 16", "-c none -r 5"}) {
    SCOPED_TRACE(options);
    const auto bytes = Made(options);
    ASSERT_FALSE(bytes.empty());
    const TDecoded one = Decode(bytes, 1), many = Decode(bytes, 8);
    ASSERT_FALSE(one.aborting) << one.reason;
    ASSERT_FALSE(many.aborting) << many.reason;
    EXPECT_EQ(one.image, source);
    EXPECT_EQ(many.image, source);
    EXPECT_EQ(many.reports, one.reports);
    EXPECT_EQ(one.reports.size(), 800u);
  }
}

TEST_F(TIFFStrips, AnAbortKeepsTheSameRowsWhateverTheThreads) {
  const auto bytes = Made("-c lzw:2 -r 4");
  const TDecoded one = Decode(bytes, 1, 333), many = Decode(bytes, 8, 333);
  EXPECT_TRUE(one.aborting);
  EXPECT_TRUE(many.aborting);
  EXPECT_EQ(many.reports, one.reports);
  ASSERT_EQ(many.image.Height(), 800);
  EXPECT_EQ(many.image, one.image);
  // The rows after the abort were left as the page started.
  EXPECT_NE(many.image.Pixel(10, 500), source.Pixel(10, 500));
  EXPECT_EQ(many.image.Pixel(10, 300), source.Pixel(10, 300));
}

TEST_F(TIFFStrips, ADamagedStripFailsTheSameWayWhateverTheThreads) {
  // Garbage over strips in the middle of the file (libtiff puts the
  // directory after the strips).
  auto damaged = Made("-c lzw:2 -r 8");
  const std::size_t mid = damaged.size() / 2;
  for (std::size_t i = mid; i < mid + 4096 && i < damaged.size(); ++i)
    damaged[i] = static_cast<std::uint8_t>(0xFF ^ (i * 131));
  const TDecoded a = Decode(damaged, 1), b = Decode(damaged, 8);
  EXPECT_EQ(b.aborting, a.aborting);
  EXPECT_EQ(b.reason, a.reason);
  EXPECT_EQ(b.reports, a.reports);
  EXPECT_EQ(b.image, a.image);
}

struct TWritten {
  std::vector<std::uint8_t> bytes;
  std::vector<int> reports;
  bool aborting = false;
};

TWritten Write(const TBitmap& image, TTIFFCompression compression, int threads, int abortAtRow = 0) {
  test::TScopedThreads scoped(threads);
  TIOParams params;
  params.SetDefaultParams();
  params.TIFF_Compression = compression;
  TWritten w;
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  int reported = 0;
  progress.OnProgress = [&](void*, int per) {
    w.reports.push_back(per);
    if (abortAtRow > 0 && ++reported >= abortAtRow) aborting = true;
  };
  TMemoryStream s;
  WriteTIFFStream(s, image, params, progress);
  w.bytes = s.Bytes();
  w.aborting = aborting;
  return w;
}

TEST_F(TIFFStrips, OurPagesAreWrittenByteForByteWhateverTheThreads) {
  // 800 rows of 1400 pixels: more than one block of prepared rows.
  for (const TTIFFCompression compression : {tcUncompressed, tcLZW, tcPackBits}) {
    SCOPED_TRACE(static_cast<int>(compression));
    const TWritten one = Write(source, compression, 1), many = Write(source, compression, 8);
    ASSERT_FALSE(one.aborting);
    EXPECT_EQ(many.bytes, one.bytes);
    EXPECT_EQ(many.reports, one.reports);
    EXPECT_EQ(one.reports.size(), 800u);
    TDecoded back = Decode(many.bytes, 8);
    ASSERT_FALSE(back.aborting) << back.reason;
    EXPECT_EQ(back.image, source);
  }
  // An abort part way stops at the same row.
  const TWritten one = Write(source, tcPackBits, 1, 333), many = Write(source, tcPackBits, 8, 333);
  EXPECT_TRUE(many.aborting);
  EXPECT_EQ(many.reports, one.reports);
  EXPECT_EQ(many.bytes, one.bytes);
}

}  // namespace
}  // namespace snapvane
