// SPDX-License-Identifier: GPL-3.0-or-later
// TAnnotationHistory: the undo and redo of a page's annotation layer, kept
// apart from the single pixel undo of the processing component. Each step
// holds the layer before and after an edit; a merge step also holds the
// picture before the objects were painted into it, so undoing the merge
// gives the picture and the objects back.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "annotate/layer.h"
#include "imaging/bitmap.h"

namespace snapvane {

class TAnnotationHistory {
 public:
  struct TStep {
    QString Label;
    TAnnotationLayer::TState Before, After;
    std::optional<TBitmap> PictureBefore;  // merge steps only
  };

  // Records an edit already made to the layer (nothing when the layer did
  // not change); drops the redo steps.
  void Record(const QString& label, TAnnotationLayer::TState before, const TAnnotationLayer& layer);
  // Paints the layer into the picture, empties the layer and records it.
  // Returns false (and changes nothing) when the layer is empty.
  bool Merge(TBitmap& picture, TAnnotationLayer& layer);

  bool CanUndo() const { return !m_undo.empty(); }
  bool CanRedo() const { return !m_redo.empty(); }
  QString UndoLabel() const { return CanUndo() ? m_undo.back().Label : QString(); }
  QString RedoLabel() const { return CanRedo() ? m_redo.back().Label : QString(); }
  // Steps back or forward; the picture is touched only by a merge step.
  // Return whether the picture changed.
  bool Undo(TAnnotationLayer& layer, TBitmap& picture);
  bool Redo(TAnnotationLayer& layer, TBitmap& picture);
  void Clear();

  // Steps kept at most (the oldest go first); merges keep a copy of the
  // picture, so fewer of them are kept.
  static constexpr std::size_t kMaxSteps = 500;
  static constexpr std::size_t kMaxMerges = 8;

 private:
  void Trim();
  std::vector<TStep> m_undo, m_redo;
};

}  // namespace snapvane
