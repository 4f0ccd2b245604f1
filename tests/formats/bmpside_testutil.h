// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the BMP, TGA, PXM and icon tests: fixture loading, a reader for
// the reference decodes (PPM / PGM / PBM written by the independent tools),
// pixel comparison and running ImageMagick on files we wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/ioparams.h"
#include "formats/stream.h"
#include "imaging/bitmap.h"
#include "limitedstream.h"
#include "readresult.h"

namespace snapvane::test {

inline std::string DataPath(const std::string& area, const std::string& name) {
  return std::string(SNAPVANE_TESTDATA_DIR) + "/" + area + "/" + name;
}

inline std::vector<std::uint8_t> LoadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A decoded reference: width x height samples per pixel (1 or 3), values
// 0..maxval, rows top-down.
struct TRefImage {
  int Width = 0, Height = 0, Channels = 0, MaxVal = 0;
  std::vector<int> Samples;
  bool Valid() const { return Width > 0 && Height > 0; }
  // Red, green, blue of pixel (x, y) as stored (not scaled).
  int At(int x, int y, int c) const {
    return Samples[(static_cast<std::size_t>(y) * Width + x) * Channels + (Channels == 3 ? c : 0)];
  }
};

// Parses P1..P6 (the references the fixture scripts made). P1/P4 give 1
// channel with 1 = black, as stored.
inline TRefImage ParseNetpbm(const std::vector<std::uint8_t>& b) {
  TRefImage r;
  std::size_t p = 0;
  auto skip = [&] {
    for (;;) {
      while (p < b.size() && std::isspace(b[p])) ++p;
      if (p < b.size() && b[p] == '#') {
        while (p < b.size() && b[p] != '\n') ++p;
        continue;
      }
      return;
    }
  };
  auto number = [&] {
    skip();
    int v = 0;
    while (p < b.size() && std::isdigit(b[p])) v = v * 10 + (b[p++] - '0');
    return v;
  };
  if (b.size() < 2 || b[0] != 'P') return r;
  const int kind = b[1] - '0';
  p = 2;
  r.Width = number();
  r.Height = number();
  r.MaxVal = (kind == 1 || kind == 4) ? 1 : number();
  r.Channels = (kind == 3 || kind == 6) ? 3 : 1;
  const std::size_t n = static_cast<std::size_t>(r.Width) * r.Height * r.Channels;
  if (kind <= 3) {
    for (std::size_t i = 0; i < n; ++i) {
      if (kind == 1) {
        skip();
        r.Samples.push_back(p < b.size() ? b[p++] - '0' : 0);
      } else {
        r.Samples.push_back(number());
      }
    }
  } else {
    ++p;  // the single separator byte
    if (kind == 4) {
      const int rowBytes = (r.Width + 7) / 8;
      for (int y = 0; y < r.Height; ++y)
        for (int x = 0; x < r.Width; ++x) {
          const std::size_t at = p + static_cast<std::size_t>(y) * rowBytes + x / 8;
          r.Samples.push_back(at < b.size() ? (b[at] >> (7 - x % 8)) & 1 : 0);
        }
    } else {
      const int bytes = r.MaxVal > 255 ? 2 : 1;
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = p + i * bytes;
        int v = 0;
        if (at + bytes <= b.size()) v = bytes == 2 ? (b[at] << 8) | b[at + 1] : b[at];
        r.Samples.push_back(v);
      }
    }
  }
  return r;
}

inline TRefImage LoadRef(const std::string& path) { return ParseNetpbm(LoadBytes(path)); }

// Colour of pixel (x, y) of a 24-bit or 1-bit buffer as (r, g, b).
inline void PixelRGB(const TBitmap& bmp, int x, int y, int& r, int& g, int& b) {
  if (bmp.PixelFormat() == TPixelFormat::pf1bit) {
    const bool set = (bmp.ScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1;
    r = g = b = set ? 255 : 0;
    return;
  }
  const std::uint8_t* p = bmp.ScanLine(y) + 3 * x;
  b = p[0], g = p[1], r = p[2];
}

// Number of pixels whose colour differs from an 8-bit RGB reference; the
// first difference is reported.
inline int CountDifferences(const TBitmap& bmp, const TRefImage& ref, const std::string& what) {
  EXPECT_EQ(bmp.Width(), ref.Width) << what;
  EXPECT_EQ(bmp.Height(), ref.Height) << what;
  if (bmp.Width() != ref.Width || bmp.Height() != ref.Height) return -1;
  int diffs = 0;
  for (int y = 0; y < ref.Height; ++y)
    for (int x = 0; x < ref.Width; ++x) {
      int r, g, b;
      PixelRGB(bmp, x, y, r, g, b);
      if (r != ref.At(x, y, 0) || g != ref.At(x, y, 1) || b != ref.At(x, y, 2)) {
        if (diffs++ == 0)
          ADD_FAILURE() << what << ": first difference at (" << x << ", " << y << "): ours " << r << "," << g
                        << "," << b << " reference " << ref.At(x, y, 0) << "," << ref.At(x, y, 1) << ","
                        << ref.At(x, y, 2);
      }
    }
  return diffs;
}

// A deterministic colourful 24-bit test picture.
inline TBitmap TestPicture(int w, int h) {
  TBitmap bmp(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = bmp.ScanLine(y);
    for (int x = 0; x < w; ++x, p += 3) {
      p[2] = static_cast<std::uint8_t>(x * 255 / std::max(w - 1, 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / std::max(h - 1, 1));
      p[0] = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
    }
  }
  return bmp;
}

// Bitmaps' pixels equal (width, height, format and every pixel; padding ignored).
inline bool SameFormatAndPixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      int r1, g1, b1, r2, g2, b2;
      PixelRGB(a, x, y, r1, g1, b1);
      PixelRGB(b, x, y, r2, g2, b2);
      if (r1 != r2 || g1 != g2 || b1 != b2) return false;
    }
  return true;
}

// ImageMagick's decode of a file as a reference (empty when the tool is
// missing or fails).
inline bool HaveImageMagick() { return std::filesystem::exists("/usr/bin/convert"); }
inline TRefImage DecodeWithImageMagick(const std::string& path) {
  const std::string out = path + ".im.ppm";
  const std::string cmd = "/usr/bin/convert '" + path + "' -depth 8 'ppm:" + out + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  TRefImage r = LoadRef(out);
  std::filesystem::remove(out);
  return r;
}

// A folder of its own under the system temp folder for one test.
inline std::string TempDir(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("snapvane_bmpside_" + name + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

inline void SaveBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace snapvane::test

namespace snapvane::test {

// Pillow's decode of a file as a reference (empty when it fails).
inline TRefImage DecodeWithPillow(const std::string& path) {
  const std::string out = path + ".pil.ppm";
  const std::string cmd =
      "/usr/bin/python3 -c \"import sys; from PIL import Image; "
      "Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2], 'PPM')\" '" +
      path + "' '" + out + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  TRefImage r = LoadRef(out);
  std::filesystem::remove(out);
  return r;
}

inline bool HavePillow() { return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0; }

}  // namespace snapvane::test
