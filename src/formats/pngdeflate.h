// SPDX-License-Identifier: GPL-3.0-or-later
// The image data of a PNG file (filtered rows, zlib-compressed) made on
// several cores. The filtered rows are cut into fixed-size segments; each
// segment is compressed as its own raw deflate stream primed with the last
// 32 KiB before it as its dictionary and ended with a sync flush (the last
// one finished), and the Adler-32 checksums are joined. The concatenation is
// one ordinary zlib stream, so every decoder reads the file. The segments do
// not depend on the number of threads, so neither do the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace snapvane {

// PNG row filters we write (the filter-type byte of each row).
enum class TPNGRowFilter : std::uint8_t { None = 0, Sub = 1, Paeth = 4 };

struct TPNGDeflateJob {
  int height = 0;
  std::size_t rowBytes = 0;  // bytes of one unfiltered row
  int bytesPerPixel = 1;     // filter distance: 3 for RGB, 1 for grey and 1-bit
  TPNGRowFilter filter = TPNGRowFilter::None;
  int level = 6;  // zlib level 0..9
  // Writes row y, unfiltered, into dst (rowBytes bytes). Called from several
  // threads at once for different rows.
  std::function<void(int y, std::uint8_t* dst)> row;
};

// Size of one compressed segment's input: small enough that the segments
// of a screenshot spread evenly over the cores (their cost varies with the
// content), large enough that the restarts cost well under 1 % in size.
constexpr std::size_t kPNGSegmentBytes = 256u << 10;
// Filtered image data from this size on takes the segmented path.
constexpr std::size_t kPNGSegmentedMinimum = 2u << 20;

// True when the image is large enough for the segmented path to pay off.
bool UseSegmentedPNGData(const TPNGDeflateJob& job);

// Compresses the image data; emit(data, size) receives the zlib stream in
// order, one piece per segment (the first starting with the zlib header, the
// last ending with the checksum). progress(rowsDone) is called on the calling
// thread after each segment is emitted and returns false to stop (the stream is
// then incomplete). Throws std::bad_alloc or std::runtime_error on failure.
void CompressPNGData(const TPNGDeflateJob& job,
                     const std::function<void(const std::uint8_t*, std::size_t)>& emit,
                     const std::function<bool(int rowsDone)>& progress);

}  // namespace snapvane
