// SPDX-License-Identifier: GPL-3.0-or-later
// The renderer on independent files: Pillow's drawings against their
// Windows renderings, libwmf's examples against wmf2gd, and every EMF and
// damaged sample drawn without a crash.
#include <gtest/gtest.h>

#include <cstdio>

#include "render_testutil.h"

namespace snapvane {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Colour tolerance per channel: the references are exact-colour drawings;
// 48 passes rounding of blended edges, no colour mix-up.
constexpr int kTolerance = 48;

// drawing.emf: the Windows rendering maps the frame onto the image, as we
// do, at 1625 x 1625 and at 82 x 164 (a stretch). Edges may fall one pixel
// apart (rasterising rules of curves), so a pixel matches when the other
// image has its colour within one pixel; what remains must be under 1 %.
TEST(PillowDrawings, EmfMatchesTheWindowsRenderings) {
  const auto bytes = ReadFileBytes(DataDir() / "pillow/drawing.emf");
  const struct {
    const char* ref;
    int w, h;
  } kCases[] = {{"drawing_emf_ref.png", 1625, 1625}, {"drawing_emf_ref_72_144.png", 82, 164}};
  for (const auto& c : kCases) {
    const TBitmap ref = LoadImage(DataDir() / "pillow" / c.ref);
    ASSERT_EQ(ref.Width(), c.w) << c.ref;
    const TBitmap ours = Render(bytes, c.w + 1, c.h + 1);
    ASSERT_EQ(ours.Width(), c.w);
    ASSERT_EQ(ours.Height(), c.h);
    const double share = DifferingShare(ours, ref, kTolerance, 1);
    std::printf("%s: %.2f %% differ\n", c.ref, 100 * share);
    EXPECT_LT(share, 0.01) << c.ref;
    // Plain per-pixel comparison, for the record: the edges.
    EXPECT_LT(DifferingShare(ours, ref, kTolerance), 0.05) << c.ref;
  }
}

// drawing.wmf: the Windows rendering was made by converting the WMF to an
// EMF without a picture size, so Windows framed the drawing's own extent
// (the circle's units 263 to 1587, 82 pixels) instead of the placeable box
// (0 to 1369) that we frame, as the file says. The circle runs past that
// box, so ours shows it cut at the box's right and bottom. Drawn at
// 85 / 1369 pixels per unit (the reference's scale within 0.3 %) our
// circle starts at pixel 16: compare the part both show, matching within
// two pixels.
TEST(PillowDrawings, WmfMatchesTheWindowsRenderingWhereItIsPlaced) {
  const TBitmap ref = LoadImage(DataDir() / "pillow/drawing_wmf_ref.png");
  ASSERT_EQ(ref.Width(), 82);
  const TBitmap ours = Render(ReadFileBytes(DataDir() / "pillow/drawing.wmf"), 85, 85);
  ASSERT_EQ(ours.Width(), 84);
  const double share = DifferingShare(ref, ours, kTolerance, 2, 16, 16);
  std::printf("drawing_wmf_ref.png: %.2f %% differ (68 x 68 pixels shown by both)\n", 100 * share);
  EXPECT_LT(share, 0.02);
  EXPECT_EQ(ours.Pixel(16 + 41, 16 + 41), RGB(255, 0, 0));
  EXPECT_EQ(ref.Pixel(41, 41), RGB(255, 0, 0));
  EXPECT_EQ(ours.Pixel(3, 3), kWhite);
}

// libwmf's examples against wmf2gd at wmf2gd's size. wmf2gd is a different
// player with its own faults (it leaves some fills out, draws thicker
// outlines and other fonts), so the limit per file is the share measured
// when the comparison was set up plus a margin: a regression in mapping,
// objects or fills moves it well beyond that.
TEST(Wmf2gd, EverySampleStaysCloseToTheIndependentRendering) {
  const struct {
    const char* name;
    double limit;  // per cent of pixels that may differ
  } kCases[] = {
      {"2doorvan", 26}, {"Eg", 14},       {"anim0002", 14}, {"ant", 26},      {"arrow01", 6},
      {"cell", 6},      {"fjftest", 41},  {"formula1", 23}, {"formula2", 26}, {"formula3", 20},
      {"formula4", 22}, {"fulltest", 21}, {"p0000001", 14}, {"p0000016", 20}, {"sample", 10},
      {"sample2", 6},   {"text", 24},     {"drawing", 40},
  };
  for (const auto& c : kCases) {
    const fs::path wmf = std::string(c.name) == "drawing"
                             ? DataDir() / "pillow/drawing.wmf"
                             : DataDir() / "wmf" / (std::string(c.name) + ".wmf");
    const TBitmap ref = LoadImage(DataDir() / "wmf2gd" / (std::string(c.name) + ".png"));
    ASSERT_FALSE(ref.Empty()) << c.name;
    const TBitmap ours = Render(ReadFileBytes(wmf), ref.Width() + 1, ref.Height() + 1);
    ASSERT_EQ(ours.Width(), ref.Width()) << c.name;
    const double share = 100 * DifferingShare(ours, ref, kTolerance);
    std::printf("%-10s %4dx%-4d %6.2f %% differ\n", c.name, ref.Width(), ref.Height(), share);
    EXPECT_LT(share, c.limit) << c.name;
    // Something was drawn: not a blank page.
    EXPECT_GT(100 * DifferingShare(ours, TBitmap(ref.Width(), ref.Height()), 8), 0.5) << c.name;
  }
}

// Every EMF sample draws at its own size (capped) with ink on the page;
// every damaged file is refused with a reason or drawn, never a crash.
TEST(EmfSamples, AllDrawAndDamagedFilesFailCleanly) {
  for (const char* folder : {"emf", "damaged"}) {
    const bool damaged = std::string(folder) == "damaged";
    for (const auto& e : fs::directory_iterator(DataDir() / folder)) {
      if (e.path().extension() != ".emf") continue;
      std::string reason;
      TMetafileDoc doc;
      const bool ok = ParseMetafile(ReadFileBytes(e.path()), doc, reason);
      if (!damaged) {
        ASSERT_TRUE(ok) << e.path() << ": " << reason;
      }
      if (!ok) {
        EXPECT_FALSE(reason.empty()) << e.path();
        continue;
      }
      // Drawn small: the point is every record, not every pixel.
      int w = std::max(2, std::min(doc.OwnWidth, 400)), h = std::max(2, std::min(doc.OwnHeight, 400));
      TBitmap image(w - 1, h - 1, TPixelFormat::pf24bit);
      image.Fill(kWhite);
      RenderMetafile(doc, image, w, h);
      // test-030 holds nothing but object selections.
      if (!damaged && e.path().filename() != "test-030.emf") {
        TBitmap white(w - 1, h - 1, TPixelFormat::pf24bit);
        white.Fill(kWhite);
        EXPECT_GT(DifferingShare(image, white, 0), 0.0) << e.path() << " drew nothing";
      }
    }
  }
}

}  // namespace
}  // namespace snapvane
