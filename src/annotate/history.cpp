// SPDX-License-Identifier: GPL-3.0-or-later
#include "annotate/history.h"

#include <algorithm>

#include "annotate/render.h"

namespace snapvane {

// Steps move between two stacks with the newest at the back: new ones enter m_undo, Undo hands its
// step to m_redo, and Redo hands it back. Layer states are restored from the step, while pictures
// are swapped with it, so a merge step holds one picture at a time. The swap relies on callers
// passing the picture that the history last left in place.
void TAnnotationHistory::Record(const QString& label, TAnnotationLayer::TState before,
                                const TAnnotationLayer& layer) {
  TAnnotationLayer::TState after = layer.State();
  if (after.Objects == before.Objects) return;
  m_undo.push_back({label, std::move(before), std::move(after), std::nullopt});
  m_redo.clear();
  Trim();
}

bool TAnnotationHistory::Merge(TBitmap& picture, TAnnotationLayer& layer) {
  if (layer.Empty()) return false;
  TStep step{QStringLiteral("Merge"), layer.State(), {}, std::nullopt};
  // Must run before the picture is moved into the step, as it paints from it.
  TBitmap merged = Composite(picture, layer);
  step.PictureBefore = std::move(picture);
  picture = std::move(merged);
  layer.Clear();
  step.After = layer.State();
  m_undo.push_back(std::move(step));
  m_redo.clear();
  Trim();
  return true;
}

bool TAnnotationHistory::Undo(TAnnotationLayer& layer, TBitmap& picture) {
  if (m_undo.empty()) return false;
  TStep step = std::move(m_undo.back());
  m_undo.pop_back();
  bool pictureChanged = false;
  if (step.PictureBefore) {
    // Keep the picture as it is now for the redo, which merges again.
    TBitmap now = std::move(picture);
    picture = std::move(*step.PictureBefore);
    step.PictureBefore = std::move(now);
    pictureChanged = true;
  }
  layer.SetState(step.Before);
  m_redo.push_back(std::move(step));
  return pictureChanged;
}

bool TAnnotationHistory::Redo(TAnnotationLayer& layer, TBitmap& picture) {
  if (m_redo.empty()) return false;
  TStep step = std::move(m_redo.back());
  m_redo.pop_back();
  bool pictureChanged = false;
  if (step.PictureBefore) {
    // After Undo this slot holds the merged picture, so nothing is painted again.
    TBitmap merged = std::move(*step.PictureBefore);
    step.PictureBefore = std::move(picture);
    picture = std::move(merged);
    pictureChanged = true;
  }
  layer.SetState(step.After);
  // No Trim is needed: a redone step was already counted within the limits, and new steps clear
  // m_redo.
  m_undo.push_back(std::move(step));
  return pictureChanged;
}

void TAnnotationHistory::Clear() {
  m_undo.clear();
  m_redo.clear();
}

void TAnnotationHistory::Trim() {
  while (m_undo.size() > kMaxSteps) m_undo.erase(m_undo.begin());
  std::size_t merges = 0;
  // Counts merges from the newest. If the ninth is at index 4, steps 0 to 4 go: older steps cannot
  // be undone correctly without that merge's picture.
  for (std::size_t i = m_undo.size(); i-- > 0;) {
    if (m_undo[i].PictureBefore && ++merges > kMaxMerges) {
      m_undo.erase(m_undo.begin(), m_undo.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      break;
    }
  }
}

}  // namespace snapvane
