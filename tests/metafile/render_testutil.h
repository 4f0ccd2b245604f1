// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the renderer tests: draw a metafile as the file component
// does, read reference images, and measure how far two images differ.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/imageio.h"
#include "formats/metafile.h"
#include "metafile/metafileplayer.h"

namespace snapvane::test {

inline const std::filesystem::path& DataDir() {
  static const std::filesystem::path dir = std::filesystem::path(SNAPVANE_TESTDATA_DIR) / "metafile";
  return dir;
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Draws bytes at width x height (image one pixel smaller) on white, as
// LoadFromFileMetafile does; an empty image when the parse refuses.
inline TBitmap Render(const std::vector<std::uint8_t>& bytes, int width, int height,
                      std::string* reason = nullptr) {
  TMetafileDoc doc;
  std::string why;
  if (!ParseMetafile(bytes, doc, why)) {
    if (reason) *reason = why;
    return TBitmap();
  }
  if (width < 0) width = doc.OwnWidth;
  if (height < 0) height = doc.OwnHeight;
  TBitmap image(width - 1, height - 1, TPixelFormat::pf24bit);
  image.Fill(RGB(255, 255, 255));
  RenderMetafile(doc, image, width, height);
  return image;
}

inline TBitmap LoadImage(const std::filesystem::path& p) {
  TBitmap image;
  TImageIO io;
  io.SetAttachedBitmap(&image);
  io.LoadFromFile(p.string());
  if (!image.Empty()) image.SetPixelFormat(TPixelFormat::pf24bit);
  return image;
}

inline bool Near(TColor a, TColor b, int tolerance) {
  return std::abs(int(GetRValue(a)) - int(GetRValue(b))) <= tolerance &&
         std::abs(int(GetGValue(a)) - int(GetGValue(b))) <= tolerance &&
         std::abs(int(GetBValue(a)) - int(GetBValue(b))) <= tolerance;
}

// Share (0..1) of the pixels of a (over the area both images cover, b
// shifted by dx, dy) that differ from b by more than tolerance in some
// channel. With radius > 0 a pixel counts as equal when b has a matching
// pixel within that many pixels: edges a pixel apart do not count.
inline double DifferingShare(const TBitmap& a, const TBitmap& b, int tolerance, int radius = 0, int dx = 0,
                             int dy = 0) {
  const int w = std::min(a.Width(), b.Width() - dx), h = std::min(a.Height(), b.Height() - dy);
  if (w <= 0 || h <= 0) return 1.0;
  long long differ = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TColor c = a.Pixel(x, y);
      bool match = false;
      for (int oy = -radius; oy <= radius && !match; ++oy)
        for (int ox = -radius; ox <= radius && !match; ++ox) {
          const int bx = x + dx + ox, by = y + dy + oy;
          if (bx >= 0 && by >= 0 && bx < b.Width() && by < b.Height())
            match = Near(c, b.Pixel(bx, by), tolerance);
        }
      if (!match) ++differ;
    }
  return double(differ) / (double(w) * h);
}

}  // namespace snapvane::test
