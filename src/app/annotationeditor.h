// SPDX-License-Identifier: GPL-3.0-or-later
// TAnnotationEditor: the annotation tools on one page's view. It owns the
// page's annotation layer and its undo history, draws new objects with the
// chosen tool, and with the select tool picks objects (click, Shift-click,
// rubber band), moves them (drag, arrow keys), resizes and rotates them by
// their handles and edits text in place. The view forwards its mouse and
// key events here while an annotation tool is chosen, and paints the layer
// through Paint at any zoom.
#pragma once

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <functional>
#include <memory>
#include <vector>

#include "annotate/history.h"
#include "annotate/layer.h"
#include "annotate/render.h"

class QKeyEvent;
class QMouseEvent;
class QPainter;

namespace snapvane {

class TImageView;

enum class TAnnotTool {
  Select,
  Arrow,
  Line,
  Rectangle,
  Ellipse,
  Pen,
  Highlighter,
  Text,
  Step,
  Spotlight,
  RedactBox,
  Pixelate,
  Blur,
};
// The object kind a drawing tool makes (Select has none).
TAnnotKind ToolKind(TAnnotTool tool);

// The tool and the style new objects take, shared by every page (the
// Annotate commands keep them in softinit.ini).
struct TAnnotToolSettings {
  TAnnotTool Tool = TAnnotTool::Select;
  TAnnotStyle Style;
  int PixelateBlock = kDefaultPixelateBlock;
  int BlurRadius = kDefaultBlurRadius;
  int SpotlightDim = 55;  // per cent
  QColor RedactColor = Qt::black;
};
TAnnotToolSettings& AnnotToolSettings();

class TAnnotationEditor : public QObject {
  Q_OBJECT

 public:
  explicit TAnnotationEditor(TImageView& view);
  ~TAnnotationEditor() override;

  TAnnotationLayer& Layer() { return m_layer; }
  const TAnnotationLayer& Layer() const { return m_layer; }
  TAnnotationHistory& History() { return m_history; }

  // The objects picked by the select tool, bottom to top.
  const std::vector<int>& Selected() const { return m_selected; }
  void SetSelected(std::vector<int> ids);
  // The style of the first selected object (else the tool's).
  TAnnotStyle CurrentStyle() const;

  // One recorded edit of the layer: change runs on the layer, then the
  // step goes on the history under label.
  void Edit(const QString& label, const std::function<void(TAnnotationLayer&)>& change);
  // Sets a style property on every selected object (one undo step).
  void Restyle(const std::function<void(TAnnotStyle&)>& change);
  void DeleteSelected();
  void RaiseSelected();
  void LowerSelected();
  void DuplicateSelected();
  void Undo();
  void Redo();
  // Paints the layer into the picture (undoable here); false when empty.
  bool Merge();
  // Any redaction on the layer now or merged into the picture before.
  bool HoldsRedaction() const { return m_layer.HasRedaction() || m_mergedRedaction; }
  // Ends a text edit in progress, keeping what was typed.
  void CommitText();
  // The in-place text editor while a text is edited (else null).
  QPlainTextEdit* TextEditor() const { return m_textEdit.data(); }

  // From the view (image pixels are the view's ViewToImage, unrounded).
  // composed: the view drew Composed() behind the area, so only the objects
  // above its split are painted.
  void Paint(QPainter& p, const QRectF& imageArea, bool composed = false);
  // At 100 % zoom: the picture with the objects below the ones being
  // edited (all of them while nothing is edited) painted in, in the view's
  // pixel format, so a frame paints just the edited objects over it. Built
  // on a worker thread when the layer below changes; null until it is
  // ready (the view then paints every object itself).
  const QImage* Composed();
  bool MousePress(QMouseEvent* event);
  bool MouseMove(QMouseEvent* event);
  bool MouseRelease(QMouseEvent* event);
  bool DoubleClick(QMouseEvent* event);
  bool KeyPress(QKeyEvent* event);
  // The cursor for the tool (and over the handles of the select tool).
  void UpdateCursor(QPointF viewPos);
  // The picture changed under the layer (redaction previews are redone).
  void PictureChanged() { ++m_serial; }

 signals:
  // The layer, the selection or the history changed.
  void Changed();

 private:
  enum class TDrag { None, Create, Move, Handle, Rotate, Band, Stroke };
  QPointF ToImage(QPointF viewPos) const;
  QPointF ToView(QPointF imagePos) const;
  double Tolerance() const;  // a few view pixels, in image pixels
  // Handles of the single selected object, in image pixels; index 8 the
  // rotation handle (when it rotates); line ends are 0 and 1.
  std::vector<QPointF> Handles(const TAnnotation& a) const;
  int HandleAt(QPointF imagePos) const;
  void ApplyHandle(TAnnotation& a, int handle, QPointF imagePos) const;
  TAnnotation NewObject(QPointF at) const;
  void BeginText(const TAnnotation& object, bool isNew);
  void Repaint();
  void Notify();
  // The painted extent of the objects (image pixels). For a spotlight its
  // box: moving or resizing one changes the dimming only where its hole was
  // and is (adding or removing one repaints everything).
  QRectF ExtentOf(const std::vector<int>& ids) const;
  // The view pixels the objects paint: their extents, less the untouched
  // inside of unfilled rectangles and ellipses (a large outline being
  // dragged repaints its edges, not its whole box).
  QRegion RegionOf(const std::vector<int>& ids) const;
  void RepaintRegion(const QRegion& region);
  // Repaints only the view pixels of an image area, with room for the
  // selection marks and handles around it.
  void RepaintImageRect(const QRectF& area);

  // Where the stack splits into objects kept in Composed() and objects
  // painted on every frame: the lowest object being edited (and the first
  // spotlight when a spotlight is edited, as it dims everything). Objects
  // moved by the arrow keys count as edited until another edit or selection.
  std::size_t Split() const;
  struct TComposed {
    QImage Image;
    unsigned Serial = 0;  // the view's PictureSerial
    std::vector<TAnnotation> Below;
  };

  TImageView& m_view;
  TComposed m_composed;
  std::shared_ptr<TComposed> m_building;  // the job on the worker thread, while it runs
  TAnnotationLayer m_layer;
  TAnnotationHistory m_history;
  TPatchCache m_patches;
  unsigned m_serial = 1;
  std::vector<int> m_selected;
  bool m_mergedRedaction = false;
  bool m_keyMoved = false;  // the selection was last moved by the arrow keys

  TDrag m_drag = TDrag::None;
  QPointF m_pressImage, m_lastImage;
  int m_handle = -1;
  int m_dragId = 0;
  TAnnotationLayer::TState m_before;
  TAnnotation m_original;
  QRectF m_band;

  QPointer<QPlainTextEdit> m_textEdit;
  TAnnotation m_editing;
  bool m_editingNew = false;
};

}  // namespace snapvane
