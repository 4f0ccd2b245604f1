// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/colour.h"

#include <algorithm>
#include <cstring>

#include "imaging/bw.h"
#include "imaging/colorhash.h"
#include "imaging/imageproc.h"
#include "imaging/quantizer.h"

namespace snapvane {

namespace {

// Gray of a (b, g, r) triple, tabled per channel like the luminance formula.
struct TGrayTables {
  int r[256], g[256], b[256];
  TGrayTables() {
    for (int i = 0; i < 256; ++i) {
      r[i] = i * kLumaR;
      g[i] = i * kLumaG;
      b[i] = i * kLumaB;
    }
  }
};
const TGrayTables& GrayTables() {
  static const TGrayTables t;
  return t;
}

inline void GraySpan(std::uint8_t* p, int n) {
  const TGrayTables& t = GrayTables();
  for (int i = 0; i < n; ++i, p += 3) {
    const auto y = static_cast<std::uint8_t>((t.r[p[2]] + t.g[p[1]] + t.b[p[0]]) / 100);
    p[0] = p[1] = p[2] = y;
  }
}

// Each byte of a 1-bit row as its eight 24-bit pixels, bit 7 first.
struct TExpandTable {
  std::uint8_t bytes[256][24];
  TExpandTable() {
    for (int v = 0; v < 256; ++v)
      for (int bit = 0; bit < 8; ++bit) std::memset(bytes[v] + 3 * bit, (v & (0x80 >> bit)) ? 0xFF : 0x00, 3);
  }
};
const TExpandTable& ExpandTable() {
  static const TExpandTable t;
  return t;
}

}  // namespace

void MakeGrayRect(TBitmap& image, int x1, int y1, int x2, int y2, const TProgressFn& progress) {
  if (image.PixelFormat() != TPixelFormat::pf24bit) return;
  // The factor counts the rows of the area as given; pixels outside the
  // image are simply not there to convert.
  const int k = y2 - y1;
  const double factor = 100.0 / (k - 1 + 0.5);
  const int cx1 = std::max(x1, 0), cx2 = std::min(x2, image.Width());
  for (int y = y1; y < y2; ++y) {
    if (y >= 0 && y < image.Height() && cx1 < cx2) GraySpan(image.ScanLine(y) + 3 * cx1, cx2 - cx1);
    if (progress) progress(ProgressPercent(y - y1 + 1, factor));
  }
}

void MakeGrayBitmap(TBitmap& image, const TSelection& selection, const TProgressFn& progress) {
  if (image.PixelFormat() != TPixelFormat::pf24bit) return;
  if (!selection.HasSelection()) {
    MakeGrayRect(image, 0, 0, image.Width(), image.Height(), progress);
    return;
  }
  const int x1 = selection.X1(), y1 = selection.Y1(), x2 = selection.X2(), y2 = selection.Y2();
  if (selection.Count() == 0 || selection.IsRectangle()) {
    MakeGrayRect(image, x1, y1, x2, y2, progress);
    return;
  }
  // Graying is idempotent, so converting the pixels of every polygon's clip
  // region within the bounding box in place is the same as converting a
  // copy of the box and drawing it back through each polygon in turn.
  const int k = y2 - y1;
  const double factor = 100.0 / (k - 1 + 0.5);
  const int bx1 = std::max(x1, 0), bx2 = std::min(x2, image.Width());
  const int by1 = std::max(y1, 0), by2 = std::min(y2, image.Height());
  std::vector<TPolygonRegion> regions;
  for (const auto& polygon : selection.Polygons())
    regions.emplace_back(polygon, image.Width(), image.Height());
  // Rows of several polygons may overlap; mark converted pixels so each is
  // converted once (a second pass would give the same value anyway).
  std::vector<std::uint8_t> done;
  for (int y = y1; y < y2; ++y) {
    if (y >= by1 && y < by2) {
      std::uint8_t* row = image.ScanLine(y);
      if (regions.size() == 1) {
        for (const auto& span : regions[0].Row(y)) {
          const int a = std::max(span.x1, bx1), b = std::min(span.x2, bx2);
          if (a < b) GraySpan(row + 3 * a, b - a);
        }
      } else {
        done.assign(static_cast<std::size_t>(image.Width()), 0);
        for (const auto& region : regions)
          for (const auto& span : region.Row(y))
            for (int x = std::max(span.x1, bx1); x < std::min(span.x2, bx2); ++x)
              if (!done[static_cast<std::size_t>(x)]) {
                done[static_cast<std::size_t>(x)] = 1;
                GraySpan(row + 3 * x, 1);
              }
      }
    }
    if (progress) progress(ProgressPercent(y - y1 + 1, factor));
  }
}

void MakeTrueColorBitmap(TBitmap& image, const TProgressFn& progress) {
  if (image.PixelFormat() != TPixelFormat::pf1bit) return;
  TBitmap source;
  CopyBitmap(image, source);
  const int w = image.Width(), h = image.Height();
  const TColor fill = image.FillColor();
  image = TBitmap(w, h, TPixelFormat::pf24bit);
  image.SetFillColor(fill);
  const TExpandTable& t = ExpandTable();
  const double factor = 100.0 / (h + 0.5);
  const int whole = w / 8, rest = w % 8;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = source.ScanLine(y);
    std::uint8_t* d = image.ScanLine(y);
    for (int i = 0; i < whole; ++i, d += 24) std::memcpy(d, t.bytes[s[i]], 24);
    if (rest) std::memcpy(d, t.bytes[s[whole]], static_cast<std::size_t>(rest) * 3);
    if (progress) progress(ProgressPercent(y + 1, factor));
  }
}

void ReduceColorsBitmap(TBitmap& image, int n, const TProgressFn& progress) {
  if (image.PixelFormat() != TPixelFormat::pf24bit) return;
  if (n <= 2) {
    BlackWhiteDither(image, progress);
    return;
  }
  if (image.Empty()) return;
  const TQuantizer quantizer(image, nullptr, 0, n, -1, 0);
  quantizer.MapImage(image, progress);
}

int CountColorsSelection(const TBitmap& image, const TSelection& selection) {
  if (!selection.HasSelection()) return CountColorsBitmap(image);
  return CountColorsInArea(image, selection.X1(), selection.Y1(), selection.X2(), selection.Y2());
}

// --- Processing component ---------------------------------------------------

void TImageProc::MakeGray() {
  TBitmap* image = BeginOperation({TPixelFormat::pf24bit});
  if (!image) return;
  if (TImageHost* host = AttachedView())
    MakeGrayBitmap(*image, host->HostSelection(), ProgressFn());
  else
    MakeGrayBitmap(*image, TSelection{}, ProgressFn());
  EndOperation();
}

void TImageProc::MakeTrueColor() {
  TBitmap* image = BeginOperation({TPixelFormat::pf1bit});
  if (!image) return;
  MakeTrueColorBitmap(*image, ProgressFn());
  EndOperation();
}

void TImageProc::ReduceColors(int n) {
  TBitmap* image = BeginOperation({TPixelFormat::pf24bit});
  if (!image) return;
  ReduceColorsBitmap(*image, n, ProgressFn());
  EndOperation();
}

int TImageProc::CountColors() {
  const TBitmap* image = CurrentImage();
  if (!image) return 0;
  if (TImageHost* host = AttachedView()) return CountColorsSelection(*image, host->HostSelection());
  return CountColorsBitmap(*image);
}

}  // namespace snapvane
