// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/pngdeflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>

#include "imaging/parallel.h"

namespace snapvane {

namespace {

// Deflate matches reach back at most 32768 bytes, so a longer dictionary would gain nothing.
constexpr std::size_t kWindow = 32768;

// Picks whichever of left (a), above (b) and upper left (c) lies nearest to a + b - c. With a =
// 10, b = 20, c = 15 the estimate is 15, the distances are 5, 5 and 0, and c wins. Ties go to a,
// then b; a decoder repeats this choice, so the order must stay.
std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Filters rows [lo, hi) into out (each row: filter byte, then the bytes).
void FilterRows(const TPNGDeflateJob& job, int lo, int hi, std::uint8_t* out) {
  const std::size_t n = job.rowBytes;
  const std::size_t bpp = static_cast<std::size_t>(job.bytesPerPixel);
  std::vector<std::uint8_t> prev(n, 0), cur(n);
  // A block that starts inside the image needs the real row above it, which belongs to another
  // block, so job.row must give the same bytes when asked for a row again.
  if (job.filter == TPNGRowFilter::Paeth && lo > 0) job.row(lo - 1, prev.data());
  for (int y = lo; y < hi; ++y) {
    job.row(y, cur.data());
    std::uint8_t* o = out + static_cast<std::size_t>(y - lo) * (n + 1);
    *o++ = static_cast<std::uint8_t>(job.filter);
    switch (job.filter) {
      case TPNGRowFilter::None:
        std::copy(cur.begin(), cur.end(), o);
        break;
      case TPNGRowFilter::Sub:
        for (std::size_t i = 0; i < n; ++i)
          o[i] = static_cast<std::uint8_t>(cur[i] - (i >= bpp ? cur[i - bpp] : 0));
        break;
      case TPNGRowFilter::Paeth:
        // The row above the first is zero, as PNG defines it.
        for (std::size_t i = 0; i < n; ++i) {
          const int a = i >= bpp ? cur[i - bpp] : 0, c = i >= bpp ? prev[i - bpp] : 0;
          // The difference wraps modulo 256 (5 - 10 is stored as 251) and the decoder's addition
          // wraps back. Predictions use unfiltered bytes, never those already written to o.
          o[i] = static_cast<std::uint8_t>(cur[i] - Paeth(a, prev[i], c));
        }
        break;
    }
    std::swap(prev, cur);
  }
}

// Filled by one worker and read by the calling thread once the wave is over; adler and length
// describe the uncompressed input.
struct TSegment {
  std::vector<std::uint8_t> out;
  std::uint32_t adler = 0;
  std::size_t length = 0;
};

void CompressSegment(const TPNGDeflateJob& job, const std::uint8_t* data, std::size_t begin, std::size_t end,
                     bool last, TSegment& seg) {
  z_stream zs{};
  // Unfiltered data compresses best with the default strategy, filtered
  // data with Z_FILTERED: the same choice libpng makes for a single stream.
  const int strategy = job.filter == TPNGRowFilter::None ? Z_DEFAULT_STRATEGY : Z_FILTERED;
  // Negative window bits select raw deflate: header and checksum occur once for the whole stream,
  // so CompressPNGData writes them.
  if (deflateInit2(&zs, job.level, Z_DEFLATED, -15, 8, strategy) != Z_OK)
    throw std::runtime_error("cannot start the compressor");
  struct TEnd {
    z_stream& zs;
    ~TEnd() { deflateEnd(&zs); }
  } endGuard{zs};
  // Segment 1 begins at 262144 and is primed with bytes 229376 to 262143, which a decoder already
  // holds in its window by then.
  if (begin > 0) {
    const std::size_t d = std::min(begin, kWindow);
    deflateSetDictionary(&zs, data + begin - d, static_cast<uInt>(d));
  }
  const std::size_t len = end - begin;
  seg.length = len;
  seg.adler = static_cast<std::uint32_t>(adler32(1, data + begin, static_cast<uInt>(len)));
  // The 16 spare bytes leave room for the empty block that a sync flush appends.
  seg.out.resize(deflateBound(&zs, static_cast<uLong>(len)) + 16);
  zs.next_in = const_cast<Bytef*>(data + begin);
  zs.avail_in = static_cast<uInt>(len);
  zs.next_out = seg.out.data();
  zs.avail_out = static_cast<uInt>(seg.out.size());
  // A sync flush ends on a byte boundary without marking a final block, so the next segment can
  // follow directly; a finished stream would make decoders stop there.
  const int rc = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
  if ((last && rc != Z_STREAM_END) || (!last && rc != Z_OK) || zs.avail_in != 0)
    throw std::runtime_error("compressor failure");
  seg.out.resize(seg.out.size() - zs.avail_out);
}

}  // namespace

bool UseSegmentedPNGData(const TPNGDeflateJob& job) {
  return static_cast<std::size_t>(job.height) * (job.rowBytes + 1) >= kPNGSegmentedMinimum;
}

void CompressPNGData(const TPNGDeflateJob& job,
                     const std::function<void(const std::uint8_t*, std::size_t)>& emit,
                     const std::function<bool(int rowsDone)>& progress) {
  const std::size_t stride = job.rowBytes + 1;
  const std::size_t total = static_cast<std::size_t>(job.height) * stride;
  // Left uninitialised: every byte is written by the filter pass, each
  // thread touching its own rows first.
  const std::unique_ptr<std::uint8_t[]> filtered(new std::uint8_t[total]);
  // All rows must be filtered before compression starts, since segments ignore row boundaries and
  // read back into the preceding segment's bytes.
  ParallelFor(0, job.height, 32, [&](int lo, int hi) {
    FilterRows(job, lo, hi, filtered.get() + static_cast<std::size_t>(lo) * stride);
  });

  // zlib header: 32 KiB window, the level class zlib itself would record.
  const int lv = job.level;
  const unsigned levelFlags = lv < 2 ? 0 : lv < 6 ? 1 : lv == 6 ? 2 : 3;
  unsigned header = (0x78u << 8) | (levelFlags << 6);
  // Makes the header a multiple of 31, as zlib requires: level 6 gives 0x7880, remainder 3, so 28
  // is added for 0x789C.
  header += 31 - header % 31;
  const std::uint8_t head[2] = {static_cast<std::uint8_t>(header >> 8),
                                static_cast<std::uint8_t>(header & 0xFF)};
  emit(head, 2);

  const std::size_t segments = (total + kPNGSegmentBytes - 1) / kPNGSegmentBytes;
  // Compressed output is held for one wave at a time; the wave size affects memory use, not the
  // bytes produced.
  const std::size_t wave = static_cast<std::size_t>(WorkerCount()) * 4;
  std::uint32_t adler = 1;
  for (std::size_t first = 0; first < segments; first += wave) {
    const std::size_t count = std::min(wave, segments - first);
    std::vector<TSegment> done(count);
    std::vector<std::exception_ptr> failed(count);
    ParallelEach(static_cast<int>(count), [&](int k) {
      const std::size_t s = first + static_cast<std::size_t>(k);
      const std::size_t b = s * kPNGSegmentBytes, e = std::min(total, b + kPNGSegmentBytes);
      try {
        CompressSegment(job, filtered.get(), b, e, s + 1 == segments, done[static_cast<std::size_t>(k)]);
      } catch (...) {
        failed[static_cast<std::size_t>(k)] = std::current_exception();  // raised on the calling thread
      }
    });
    // Checked before anything of this wave is emitted, though earlier waves have already gone out.
    for (const std::exception_ptr& e : failed)
      if (e) std::rethrow_exception(e);
    for (std::size_t k = 0; k < count; ++k) {
      TSegment& seg = done[k];
      // Joining depends on order and on the uncompressed length, not on the size of seg.out.
      adler = static_cast<std::uint32_t>(adler32_combine(adler, seg.adler, static_cast<z_off_t>(seg.length)));
      emit(seg.out.data(), seg.out.size());
      // Only whole rows count: with a stride of 5761 the first segment reports 262144 / 5761 = 45
      // rows, and the last reports the full height.
      const std::size_t bytesDone = std::min(total, (first + k + 1) * kPNGSegmentBytes);
      if (!progress(static_cast<int>(bytesDone / stride))) return;
    }
  }
  const std::uint8_t tail[4] = {static_cast<std::uint8_t>(adler >> 24),
                                static_cast<std::uint8_t>(adler >> 16), static_cast<std::uint8_t>(adler >> 8),
                                static_cast<std::uint8_t>(adler)};
  emit(tail, 4);
}

}  // namespace snapvane
