// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the binary PPM reference decodes that the fixture scripts make with
// independent tools (comments and maxval 255 only).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "imaging/bitmap.h"
#include "imaging/quantizer.h"

namespace snapvane::test {

// A folder of this test alone under the temporary folder, removed with
// the object: tests that hand files to other programs use fixed names in
// it, and test programs of other builds may run at the same time.
struct TScratchFolder {
  std::string path;
  TScratchFolder()
      : path((std::filesystem::temp_directory_path() /
              ("snapvane_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                 .string()) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;
};

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns false when the file is missing or not a P6 file with maxval 255.
inline bool ReadReferencePPM(const std::string& path, TBitmap& out) {
  const std::vector<std::uint8_t> b = ReadBytes(path);
  std::size_t p = 0;
  auto token = [&]() {
    std::string t;
    while (p < b.size()) {
      if (b[p] == '#') {
        while (p < b.size() && b[p] != '\n') ++p;
      } else if (b[p] == ' ' || b[p] == '\n' || b[p] == '\r' || b[p] == '\t') {
        if (!t.empty()) break;
        ++p;
      } else {
        t += static_cast<char>(b[p++]);
      }
    }
    return t;
  };
  if (token() != "P6") return false;
  const int w = std::stoi(token()), h = std::stoi(token());
  if (token() != "255") return false;
  ++p;  // the single whitespace byte before the pixels
  if (b.size() < p + static_cast<std::size_t>(w) * h * 3) return false;
  out = TBitmap(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x, p += 3) out.SetPixel(x, y, RGB(b[p], b[p + 1], b[p + 2]));
  return true;
}

// The image as 24-bit colours (1-bit images expanded).
inline TBitmap As24(const TBitmap& image) {
  TBitmap out;
  CopyBitmap(image, out);
  if (out.PixelFormat() != TPixelFormat::pf24bit) out.SetPixelFormat(TPixelFormat::pf24bit);
  return out;
}

inline bool SamePixels(const TBitmap& a, const TBitmap& b) { return As24(a) == As24(b); }

// Largest channel difference of two images of the same size (256 when the
// sizes differ).
inline int MaxDifference(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return 256;
  const TBitmap x = As24(a), y = As24(b);
  int d = 0;
  for (int r = 0; r < x.Height(); ++r) {
    const std::uint8_t* p = x.ScanLine(r);
    const std::uint8_t* q = y.ScanLine(r);
    for (int i = 0; i < 3 * x.Width(); ++i) d = std::max(d, std::abs(p[i] - q[i]));
  }
  return d;
}

// What a palette writer must store for a 24-bit image reduced to n colours:
// every pixel replaced by its quantizer palette colour.
inline TBitmap Quantized(const TBitmap& image, int n) {
  TQuantizer q(image, nullptr, n - 1, n, -1, 0);
  TBitmap out = As24(image);
  for (int y = 0; y < out.Height(); ++y)
    for (int x = 0; x < out.Width(); ++x) {
      const TRGB24 c = q.Palette()[static_cast<std::size_t>(q.Lookup(out.ScanLine(y) + 3 * x))];
      out.SetPixel(x, y, RGB(c.r, c.g, c.b));
    }
  return out;
}

}  // namespace snapvane::test
