// SPDX-License-Identifier: GPL-3.0-or-later
// Copy, cut and paste of the processing component, through a clipboard
// port that carries device-independent bitmap blocks.
#include <algorithm>

#include "imaging/dib.h"
#include "imaging/imageproc.h"

namespace snapvane {

namespace {

// The selected area as its own image: the bounding box for a rectangle (or
// no points), otherwise the mask's extent with unselected pixels white.
TBitmap SelectedArea(const TBitmap& image, const TSelection& selection, const TSelectionMask& mask,
                     bool& isBox, int& x1, int& y1, int& x2, int& y2) {
  // Moves image blocks between the current page and the clipboard port. Copy and cut share
  // SelectedArea, which either reports a plain box, to be encoded straight from the page, or
  // builds a separate image for an irregular shape. Cut then paints the selection with the
  // background colour. The paste methods fetch and decode a block first and touch the page only
  // when both succeed. Methods that change the page store an undo image beforehand if AutoUndo is
  // set, and finish with EndOperation.
  if (!selection.HasSelection()) {
    isBox = true;
    x1 = 0;
    y1 = 0;
    x2 = image.Width();
    y2 = image.Height();
    return {};
  }
  x1 = selection.X1();
  y1 = selection.Y1();
  x2 = selection.X2();
  y2 = selection.Y2();
  isBox = selection.Count() == 0 || selection.IsRectangle();
  // The returned image is empty for a box, so callers must test isBox and use the coordinates
  // instead.
  if (isBox) return {};
  TBitmap area;
  area.SetPixelFormat(image.PixelFormat());
  // Set before the size, because growing the buffer paints new pixels in the fill colour; that is
  // what makes unselected pixels white.
  area.SetFillColor(kWhite);
  // The mask's extents are inclusive: 3 to 7 is five columns.
  const int w = mask.MaxX() - mask.MinX() + 1, h = mask.MaxY() - mask.MinY() + 1;
  if (w <= 0 || h <= 0) return area;
  area.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    const int sy = y + mask.MinY();
    // Parts of the mask lying off the page have no source pixels and stay white.
    if (sy < 0 || sy >= image.Height()) continue;
    for (int x = 0; x < w; ++x) {
      const int sx = x + mask.MinX();
      if (sx >= 0 && sx < image.Width() && mask.IsSet(sx, sy)) area.SetPixel(x, y, image.Pixel(sx, sy));
    }
  }
  return area;
}

}  // namespace

void TImageProc::ImageToClipboard() {
  TBitmap* image = CurrentImage();
  if (!image || !m_clipboard) return;
  m_clipboard->PutDIB(EncodeDIB(*image));
}

void TImageProc::SelectionToClipboard() {
  TBitmap* image = CurrentImage();
  if (!image || !m_clipboard || !m_host) return;
  bool isBox;
  int x1, y1, x2, y2;
  TBitmap area = SelectedArea(*image, m_host->HostSelection(), m_host->HostMask(), isBox, x1, y1, x2, y2);
  // Without a selection the box is the whole page, so that is what gets copied.
  m_clipboard->PutDIB(isBox ? EncodeDIB(*image, x1, y1, x2, y2) : EncodeDIB(area));
}

void TImageProc::CutSelection() {
  TBitmap* image = CurrentImage();
  if (!image || !m_host || !m_host->HostSelection().HasSelection()) return;
  // Must come before the fill below, or the undo image would already lack the cut area.
  if (AutoUndo) StoreUndoImage();
  const TSelection& selection = m_host->HostSelection();
  bool isBox;
  int x1, y1, x2, y2;
  TBitmap area = SelectedArea(*image, selection, m_host->HostMask(), isBox, x1, y1, x2, y2);
  // Encoding has to precede the fill for the same reason. With no clipboard port the area is still
  // erased.
  if (m_clipboard) m_clipboard->PutDIB(isBox ? EncodeDIB(*image, x1, y1, x2, y2) : EncodeDIB(area));
  const TColor bg = Background();
  if (isBox) {
    image->FillRect(x1, y1, x2, y2, bg);
  } else {
    for (const auto& polygon : selection.Polygons()) {
      TPolygonRegion region(polygon, image->Width(), image->Height());
      // FillRect excludes its right and bottom edges, so y + 1 covers exactly one row.
      region.ForEachSpan([&](int y, int xa, int xb) { image->FillRect(xa, y, xb, y + 1, bg); });
    }
  }
  EndOperation();
}

void TImageProc::PasteImage() {
  TBitmap* image = CurrentImage();
  if (!image || !m_clipboard) return;
  std::vector<std::uint8_t> block;
  if (!m_clipboard->GetDIB(block)) return;
  TBitmap decoded;
  // A block that does not decode changes nothing.
  if (!DecodeDIB(block, decoded)) return;
  // Stored only after a successful decode, so a failed paste leaves no undo step behind.
  if (AutoUndo) StoreUndoImage();
  *image = std::move(decoded);
  EndOperation();
}

void TImageProc::PasteIntoSelection() {
  TBitmap* image = CurrentImage();
  if (!image || !m_clipboard) return;
  if (!m_host || !m_host->HostSelection().HasSelection()) {
    // With no target area the paste replaces the whole page, and PasteImage does its own undo and
    // EndOperation.
    PasteImage();
    return;
  }
  std::vector<std::uint8_t> block;
  if (!m_clipboard->GetDIB(block)) return;
  TBitmap decoded;
  if (!DecodeDIB(block, decoded)) return;
  if (AutoUndo) StoreUndoImage();
  const TSelection& s = m_host->HostSelection();
  // The decoded image is scaled to the selection's box; polygon outlines are not consulted, and
  // the page keeps its size.
  image->StretchDraw(s.X1(), s.Y1(), s.X2(), s.Y2(), decoded);
  EndOperation();
}

}  // namespace snapvane
