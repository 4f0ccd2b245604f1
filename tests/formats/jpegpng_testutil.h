// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the JPEG and PNG tests: fixtures and their reference decodes,
// a marker / chunk walker, and streams that misbehave on purpose.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/ioparams.h"
#include "formats/stream.h"
#include "imaging/bitmap.h"
#include "limitedstream.h"

namespace snapvane::test {

// Loads fixtures and their reference decodes, splits encoded JPEG and PNG bytes into segments or
// chunks, and builds and compares test bitmaps. A reference passes from path to raw bytes to
// 16-bit samples, whatever depth the file has. Loading problems are recorded as non-fatal test
// failures, so the caller still receives a result, possibly without samples. The two walkers
// instead stop quietly at the first malformed entry and return what they gathered.
inline std::string FixturePath(const std::string& area, const std::string& name) {
  return std::string(SNAPVANE_TESTDATA_DIR) + "/" + area + "/" + name;
}

inline std::vector<std::uint8_t> FixtureBytes(const std::string& area, const std::string& name) {
  std::ifstream in(FixturePath(area, name), std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << area << "/" << name;
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A reference decode (make_fixtures.sh): R G B (A) samples, kept as 16-bit
// values (8-bit files are widened by x 257, as decoders widen samples).
struct TReference {
  int Width = 0, Height = 0, Channels = 0;
  std::vector<std::uint16_t> Samples;
  // Samples are interleaved by row without a bounds check: with Width 4 and Channels 3, At(1, 2,
  // 0) reads index (2 * 4 + 1) * 3 = 27.
  int At(int x, int y, int c) const {
    return Samples[(static_cast<std::size_t>(y) * Width + x) * Channels + c];
  }
};

inline TReference LoadReference(const std::string& area, const std::string& name) {
  const std::vector<std::uint8_t> bytes = FixtureBytes(area, name);
  TReference ref;
  int bits = 0;
  const auto eol = std::find(bytes.begin(), bytes.end(), '\n');
  // Counts the newline too, so it is the offset of the first sample byte.
  const std::size_t consumed = static_cast<std::size_t>(eol - bytes.begin()) + 1;
  const std::string head(bytes.begin(), eol);
  if (eol == bytes.end() ||
      std::sscanf(head.c_str(), "SVREF %d %d %d %d", &ref.Width, &ref.Height, &ref.Channels, &bits) != 4 ||
      (bits != 8 && bits != 16)) {
    ADD_FAILURE() << "bad reference " << name;
    return ref;
  }
  const std::size_t n = static_cast<std::size_t>(ref.Width) * ref.Height * ref.Channels;
  const std::size_t size = bits / 8;
  // Checked before the resize, so a header that promises more samples than the file holds
  // allocates nothing.
  if (bytes.size() < consumed + size * n) {
    ADD_FAILURE() << "short reference " << name;
    return ref;
  }
  ref.Samples.resize(n);
  // Multiplying by 257 maps 255 to 65535; 16-bit samples are stored high byte first, so 0x12 0x34
  // becomes 0x1234.
  for (std::size_t i = 0; i < n; ++i)
    ref.Samples[i] =
        size == 1 ? static_cast<std::uint16_t>(bytes[consumed + i] * 257)
                  : static_cast<std::uint16_t>(bytes[consumed + 2 * i] << 8 | bytes[consumed + 2 * i + 1]);
  return ref;
}

// JPEG marker segments up to the first SOS: (code, payload).
struct TSegment {
  int Code;
  std::vector<std::uint8_t> Data;
};
inline std::vector<TSegment> JPEGSegments(const std::vector<std::uint8_t>& d) {
  std::vector<TSegment> out;
  // Skips the two-byte SOI marker, which has no length field.
  std::size_t i = 2;
  while (i + 4 <= d.size() && d[i] == 0xFF) {
    const int code = d[i + 1];
    const std::size_t len = static_cast<std::size_t>(d[i + 2] << 8 | d[i + 3]);
    // The length counts its own two bytes but not the marker: 16 means 14 payload bytes. Below 2,
    // the payload would end before it starts.
    if (len < 2 || i + 2 + len > d.size()) break;
    out.push_back({code, std::vector<std::uint8_t>(d.begin() + i + 4, d.begin() + i + 2 + len)});
    // Entropy-coded data follows the SOS header, so the length-based walk cannot go on.
    if (code == 0xDA) break;
    i += 2 + len;
  }
  return out;
}

// PNG chunks: (type, data).
struct TChunk {
  std::string Type;
  std::vector<std::uint8_t> Data;
};
inline std::uint32_t BE32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
inline std::vector<TChunk> PNGChunks(const std::vector<std::uint8_t>& d) {
  std::vector<TChunk> out;
  std::size_t i = 8;
  // Twelve bytes are the length, type and CRC around the data, the size of an empty chunk. The CRC
  // is skipped, not checked.
  while (i + 12 <= d.size()) {
    const std::uint32_t len = BE32(&d[i]);
    if (i + 12 + len > d.size()) break;
    out.push_back({std::string(d.begin() + i + 4, d.begin() + i + 8),
                   std::vector<std::uint8_t>(d.begin() + i + 8, d.begin() + i + 8 + len)});
    i += 12 + len;
  }
  return out;
}
// Gives the first match or null; the pointer refers into chunks, which must outlive it unchanged.
inline const TChunk* FindChunk(const std::vector<TChunk>& chunks, const std::string& type) {
  for (const TChunk& c : chunks)
    if (c.Type == type) return &c;
  return nullptr;
}

// A screenshot-like 24-bit test image: gradients, flat blocks, speckles.
// noise adds pseudo-random speckles (hard for JPEG, fine for PNG).
inline TBitmap TestPattern(int w, int h, bool noise = true) {
  TBitmap b(w, h);
  // The fixed seed makes the speckles repeat on each run.
  std::uint32_t seed = 7;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      int r = x * 255 / std::max(w - 1, 1), g = y * 255 / std::max(h - 1, 1),
          bl = noise ? (seed >> 24) & 0xFF : (x + y) * 255 / std::max(w + h - 2, 1);
      // Overrides gradient and noise alike in 8x8 blocks along every third diagonal, such as
      // blocks (0,0), (1,2) and (2,1).
      if ((x / 8 + y / 8) % 3 == 0) r = g = bl = 230;
      b.SetPixel(x, y, RGB(r, g, bl));
    }
  return b;
}

// Largest per-channel difference between two 24-bit images of one size.
inline int MaxDifference(const TBitmap& a, const TBitmap& b) {
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width() * 3; ++x)
      worst = std::max(worst, std::abs(a.ScanLine(y)[x] - b.ScanLine(y)[x]));
  return worst;
}

// Averages over channel samples, not pixels: one channel off by 12 in a 2x1 image gives 12 / 6 =
// 2. Image a must not be empty, or the divisor is zero.
inline double MeanDifference(const TBitmap& a, const TBitmap& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width() * 3; ++x) sum += std::abs(a.ScanLine(y)[x] - b.ScanLine(y)[x]);
  return sum / (3.0 * a.Width() * a.Height());
}

}  // namespace snapvane::test
