// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "imaging/dib.h"
#include "imaging/imageproc.h"

namespace snapvane {
namespace {

// Tests undo, copy, cut and paste of TImageProc on a small document, with a clipboard that keeps
// the last block of bytes in memory. The fixture connects document, processor and clipboard, and
// each test starts with a fresh set. Copies are checked by decoding or measuring the stored block,
// pastes by putting a block there first. Tests that add a selection call SelectionChanged before
// the clipboard operation.
class MemoryClipboard : public TClipboardPort {
 public:
  void PutDIB(const std::vector<std::uint8_t>& block) override {
    m_block = block;
    m_has = true;
  }
  bool GetDIB(std::vector<std::uint8_t>& block) override {
    // Until the first PutDIB the caller's block is left untouched.
    if (!m_has) return false;
    block = m_block;
    return true;
  }
  std::vector<std::uint8_t> m_block;
  bool m_has = false;
};

// Each pixel's colour tells its position, so a shift or mirror shows. At 50 x 40 the largest
// values are 245 and 195, which still fit a byte.
TBitmap Pattern(int w, int h) {
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, RGB(x * 5, y * 5, 77));
  return b;
}

struct Fixture : ::testing::Test {
  Fixture() : doc(Pattern(50, 40)) {
    proc.SetAttachedView(&doc);
    proc.SetClipboard(&clip);
  }
  TImageDocument doc;
  TImageProc proc;
  MemoryClipboard clip;
};

using Undo = Fixture;

TEST_F(Undo, RestoresTheImageBeforeARotationAndCanRepeat) {
  const TBitmap before = doc.Image();
  proc.RotateImage(30, true);
  ASSERT_NE(doc.Image().Width(), 50);
  proc.RestoreUndoImage();
  EXPECT_TRUE(doc.Image() == before);
  proc.RotateImage(90, false);
  proc.RestoreUndoImage();
  // This second restore would bring back the rotated picture if undo swapped the two images.
  proc.RestoreUndoImage();
  EXPECT_TRUE(doc.Image() == before) << "the undo image stays stored";
}

TEST_F(Undo, NothingStoredOrOnePixelDoesNothing) {
  proc.ClearUndo();
  const TBitmap before = doc.Image();
  proc.RestoreUndoImage();
  EXPECT_TRUE(doc.Image() == before);

  TImageDocument tiny(TBitmap(1, 1));
  proc.SetAttachedView(&tiny);
  proc.StoreUndoImage();
  EXPECT_FALSE(proc.UndoHoldsImage()) << "a 1 x 1 image counts as nothing";
  // With the new size a restore would show: the width would drop from 5 to 1.
  tiny.Image().SetSize(5, 5);
  proc.RestoreUndoImage();
  EXPECT_EQ(tiny.Image().Width(), 5);
}

TEST_F(Undo, AutoUndoOffStoresNothing) {
  proc.ClearUndo();
  proc.AutoUndo = false;
  proc.MirrorImage(0);
  EXPECT_FALSE(proc.UndoHoldsImage());
}

using Clipboard = Fixture;

TEST_F(Clipboard, CopyWithoutSelectionCopiesTheWholeImage) {
  proc.SelectionToClipboard();
  TBitmap got;
  ASSERT_TRUE(DecodeDIB(clip.m_block, got));
  EXPECT_TRUE(got == doc.Image());
}

TEST_F(Clipboard, RectangleSelectionCopiesItsBox) {
  doc.Selection().AddRectangle(10, 10, 19, 29, 50, 40);
  doc.SelectionChanged();
  proc.SelectionToClipboard();
  // The box is 10 x 20 pixels: rows of 30 bytes are padded to 32, so the pixels take 640 bytes and
  // the other 44 are not pixel data.
  EXPECT_EQ(clip.m_block.size(), 684u);
}

TEST_F(Clipboard, EllipseCopyHasWhiteCornersAndCutFillsExactlyTheEllipse) {
  doc.Image().Fill(RGB(10, 20, 30));
  doc.SetHostBackground(RGB(200, 0, 0));
  doc.Selection().AddEllipse(25, 20, 15, 10, 50, 40);
  doc.SelectionChanged();
  proc.SelectionToClipboard();
  TBitmap got;
  ASSERT_TRUE(DecodeDIB(clip.m_block, got));
  EXPECT_EQ(got.Pixel(0, 0), kWhite);
  EXPECT_EQ(got.Pixel(got.Width() / 2, got.Height() / 2), RGB(10, 20, 30));

  proc.CutSelection();
  // The selection outlives the cut, so its polygon can still tell inside from outside for every
  // pixel.
  TPolygonRegion region(doc.Selection().Polygons()[0], 50, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x)
      ASSERT_EQ(doc.Image().Pixel(x, y), region.Contains(x, y) ? RGB(200, 0, 0) : RGB(10, 20, 30))
          << x << "," << y;
  proc.RestoreUndoImage();
  EXPECT_EQ(doc.Image().Pixel(25, 20), RGB(10, 20, 30)) << "cut stored the undo image";
}

TEST_F(Clipboard, CutWithoutSelectionDoesNothing) {
  const TBitmap before = doc.Image();
  proc.CutSelection();
  // Unlike a copy, which takes the whole image when nothing is selected.
  EXPECT_FALSE(clip.m_has);
  EXPECT_TRUE(doc.Image() == before);
}

TEST_F(Clipboard, PasteReplacesImageAndPasteIntoSelectionStretchesToTheBox) {
  TBitmap red(2, 2);
  red.Fill(RGB(255, 0, 0));
  clip.PutDIB(EncodeDIB(red));
  doc.Selection().AddEllipse(20, 20, 10, 5, 50, 40);
  doc.SelectionChanged();
  proc.PasteIntoSelection();
  const TSelection& s = doc.Selection();
  // The whole bounding box is painted, corners of the ellipse included.
  EXPECT_EQ(doc.Image().Pixel(s.X1(), s.Y1()), RGB(255, 0, 0));
  // X2 and Y2 are one past the end, so the last painted pixel is at X2 - 1, Y2 - 1.
  EXPECT_EQ(doc.Image().Pixel(s.X2() - 1, s.Y2() - 1), RGB(255, 0, 0));
  EXPECT_NE(doc.Image().Pixel(s.X2(), s.Y2()), RGB(255, 0, 0));
  EXPECT_EQ(doc.Image().Width(), 50);

  doc.RemoveSelection();
  proc.PasteIntoSelection();  // without a selection: a plain paste
  EXPECT_EQ(doc.Image().Width(), 2);
}

TEST_F(Clipboard, NoBitmapOrABrokenOneChangesNothing) {
  const TBitmap before = doc.Image();
  proc.ClearUndo();
  proc.PasteImage();
  EXPECT_TRUE(doc.Image() == before);
  EXPECT_FALSE(proc.UndoHoldsImage()) << "undo is stored only once a bitmap is there";
  // A block is there this time, but it is too short to hold a bitmap header.
  clip.PutDIB({1, 2, 3});
  proc.PasteImage();
  EXPECT_TRUE(doc.Image() == before);
}

}  // namespace
}  // namespace snapvane
