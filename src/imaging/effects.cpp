// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/effects.h"

#include <algorithm>
#include <cstring>

#include "imaging/imageproc.h"

namespace snapvane {

bool EffectsAccept(const TBitmap* image) {
  return image && image->PixelFormat() == TPixelFormat::pf24bit &&
         (image->Width() >= 2 || image->Height() >= 2);
}

void WriteBackEffect(TBitmap& image, const TBitmap& result, int x1, int y1, const TSelection& selection) {
  const auto polygons = selection.Polygons();
  // A selection that has points but yields no polygon is treated like no selection.
  if (selection.Count() == 0 || polygons.empty()) {
    if (image.Width() != result.Width() || image.Height() != result.Height())
      image.SetSize(result.Width(), result.Height());
    image.Draw(x1, y1, result);
    return;
  }
  const bool same24 =
      image.PixelFormat() == TPixelFormat::pf24bit && result.PixelFormat() == TPixelFormat::pf24bit;
  // Every polygon gets a region of its own, so where two overlap the same pixels are written twice
  // and do not cancel out.
  for (const auto& polygon : polygons) {
    const TPolygonRegion region(polygon, image.Width(), image.Height());
    region.ForEachSpan([&](int y, int xa, int xb) {
      const int sy = y - y1;
      // This return leaves only the current span. The columns are then cut to those the result
      // covers: x1 = 10 and a width of 5 allow 10 to 14.
      if (sy < 0 || sy >= result.Height()) return;
      xa = std::max(xa, x1);
      xb = std::min(xb, x1 + result.Width());
      if (xa >= xb) return;
      if (same24) {
        std::memcpy(image.ScanLine(y) + 3 * static_cast<std::size_t>(xa),
                    result.ScanLine(sy) + 3 * static_cast<std::size_t>(xa - x1),
                    static_cast<std::size_t>(xb - xa) * 3);
      } else {
        for (int x = xa; x < xb; ++x) image.SetPixel(x, y, result.Pixel(x - x1, sy));
      }
    });
  }
}

bool TEffectsSession::Open(TImageProc& proc) {
  // The session is closed first, so a refused Open also ends an earlier session.
  m_proc = nullptr;
  TBitmap* image = proc.CurrentImage();
  if (!EffectsAccept(image)) return false;
  TImageHost* host = proc.AttachedView();
  m_selection = host ? host->HostSelection() : TSelection{};
  // The area is the selection's bounding box, or the whole image without
  // points; only the part inside the image can be copied.
  int x1 = 0, y1 = 0, x2 = image->Width(), y2 = image->Height();
  if (m_selection.Count() > 0) {
    x1 = std::max(m_selection.X1(), 0);
    y1 = std::max(m_selection.Y1(), 0);
    x2 = std::min(m_selection.X2(), image->Width());
    y2 = std::min(m_selection.Y2(), image->Height());
  } else {
    m_selection = TSelection{};
  }
  if (x2 <= x1 || y2 <= y1) return false;
  m_x1 = x1;
  m_y1 = y1;
  m_source = TBitmap(x2 - x1, y2 - y1);
  // The negative offset brings the box's corner to (0, 0) of the copy: a box at (40, 30) is drawn
  // from (-40, -30).
  m_source.Draw(-x1, -y1, *image);
  m_proc = &proc;
  return true;
}

void TEffectsSession::Apply(const TEffectFn& effect) {
  if (!m_proc || !effect) return;
  // The effect changes m_source itself, so a second Apply before Commit starts from the first
  // one's output.
  effect(m_source, m_proc->ProgressFn());
}

void TEffectsSession::Commit() {
  if (!m_proc) return;
  TImageProc& proc = *m_proc;
  // Cleared before any work, so a second Commit does nothing, and the session is closed even if
  // there is no current image any more.
  m_proc = nullptr;
  TBitmap* image = proc.CurrentImage();
  if (!image) return;
  // The undo image has to be stored before the write-back replaces the pixels.
  if (proc.AutoUndo) proc.StoreUndoImage();
  WriteBackEffect(*image, m_source, m_x1, m_y1, m_selection);
  proc.EndOperation();
}

void TEffectsSession::Cancel() { m_proc = nullptr; }

bool TImageProc::ApplyEffect(const std::function<void(TBitmap&, const TProgressFn&)>& effect, bool confirm) {
  TEffectsSession session;
  if (!session.Open(*this)) return false;
  if (!confirm) {
    session.Cancel();
    return false;
  }
  session.Apply(effect);
  session.Commit();
  return true;
}

}  // namespace snapvane
