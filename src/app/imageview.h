// SPDX-License-Identifier: GPL-3.0-or-later
// TImageView: the scrolling, zooming view of one page's image. It owns the
// page's buffer and is the processing component's image host. It draws the
// buffer's rows in place (no copy), centred or at the top left, at any zoom,
// over a solid or chessboard background, and lets the mouse draw
// selections (rectangle, ellipse, polygon), drag the picture around or zoom
// in and out.
#pragma once

#include <QAbstractScrollArea>
#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QTimer>

#include "imaging/bitmap.h"
#include "imaging/imagehost.h"
#include "imaging/selection.h"

namespace snapvane {

class TAnnotationEditor;

// What the mouse does in a view.
enum class TMouseInteraction {
  miNone,
  miSelect,         // rectangle selection
  miSelectCircle,   // ellipse selection, Ctrl for a circle
  miSelectPolygon,  // polygon: click the vertices, double click or the first vertex closes
  miScroll,         // drag the picture around
  miZoom,           // left click zooms in, right click out; a drag scrolls
  miAnnotate,       // the annotation tools (TAnnotationEditor) have the mouse
};

enum class TBackgroundStyle { bsSolid, bsChessboard };

class TImageView : public QAbstractScrollArea, public TImageHost {
  Q_OBJECT

 public:
  explicit TImageView(QWidget* parent = nullptr);
  ~TImageView() override;

  // The page's image buffer. After changing it directly call Update().
  TBitmap& Bitmap() { return m_image; }
  const TBitmap& Bitmap() const { return m_image; }
  // Copies a picture into the view (24/1-bit as they are, other depths
  // converted to 24 bits) and updates the display.
  void AssignImage(const TBitmap& source);
  bool IsEmpty() const { return m_image.Empty(); }
  // Recomputes scroll ranges and repaints after the buffer changed.
  void Update();
  // Counts the changes of the buffer (Update, and the output scope's swaps).
  unsigned PictureSerial() const { return m_pictureSerial; }
  // The buffer in the screen's pixel format (RGB32), what the view draws:
  // converted once per change of the buffer, not on every paint.
  const QImage& DisplayPicture() const;

  // The page's annotation layer above the picture, its tools and history.
  TAnnotationEditor& Annotator() { return *m_annotator; }
  // What every output (file, clipboard, printer) takes: the picture with
  // the annotation layer painted in (the picture itself when the layer is
  // empty).
  TBitmap OutputImage() const;
  // While it lives, the view's buffer is the output image, so a component
  // that reads the buffer (saving, copying) takes the composite; the
  // picture comes back when it ends. The layer is not painted meanwhile.
  class TOutputScope {
   public:
    explicit TOutputScope(TImageView& view);
    ~TOutputScope();
    TOutputScope(const TOutputScope&) = delete;
    TOutputScope& operator=(const TOutputScope&) = delete;

   private:
    TImageView& m_view;
    bool m_swapped = false;
    TBitmap m_picture;
  };

  // TImageHost
  TBitmap* HostImage() override { return &m_image; }
  TColor HostBackground() const override { return m_background; }
  void SetHostBackground(TColor color) override { SetBackground(color); }
  const TSelection& HostSelection() const override { return m_selection; }
  const TSelectionMask& HostMask() const override { return m_mask; }
  void HostImageChanged() override;

  // Modified flag of the page (1 unsaved changes, 0 none).
  int Tag = 0;

  // Zoom in per cent of device pixels (100: one image pixel a device
  // pixel, also when Qt scales); values not greater than 0 are ignored.
  double Zoom() const { return m_zoom; }
  void SetZoom(double percent);
  // The largest zoom at which the whole image is visible, proportions kept.
  void Fit();
  void ZoomIn(QPoint at);
  void ZoomOut(QPoint at);

  bool Centered() const { return m_centered; }
  void SetCentered(bool centered);
  TColor Background() const { return m_background; }
  void SetBackground(TColor color);
  TBackgroundStyle BackgroundStyle() const { return m_backgroundStyle; }
  void SetBackgroundStyle(TBackgroundStyle style);
  // Both scroll bars when the picture does not fit, or none.
  void SetScrollBars(bool both);
  // Smoothing when zoomed (off: every image pixel becomes a block).
  bool ZoomFilter() const { return m_zoomFilter; }
  void SetZoomFilter(bool on);
  // Tool tips of the view (the pixel position under the mouse).
  bool ShowHint() const { return m_showHint; }
  void SetShowHint(bool on) { m_showHint = on; }

  TMouseInteraction MouseInteraction() const { return m_interaction; }
  // Sets the mode and its cursor (cross-hair for the selections, hand for
  // scrolling, zoom-in for zooming).
  void SetMouseInteraction(TMouseInteraction mode);
  static QCursor ZoomInCursor();

  // Selection outline colours (colour values) and whether it is drawn.
  TColor SelColor1 = 0x0000FF;
  TColor SelColor2 = 0xFFFFFF;
  bool SelectionVisible() const { return m_selectionVisible; }
  void SetSelectionVisible(bool visible);
  TSelection& Selection() { return m_selection; }
  const TSelectionMask& Mask() const { return m_mask; }
  bool HasSelection() const { return m_selection.HasSelection(); }
  // Rebuilds the mask from the selection and repaints.
  void SelectionChanged();
  // Removes the selection (flag, made flag, points) and rebuilds the mask.
  void RemoveSelection();
  // Selection as the processing operations see it: its bounding box, or the
  // whole image without a selection.
  QRect SelectionRect() const;

  // Qt units of the view per image pixel: the zoom over the device pixel
  // ratio.
  double ViewScale() const;
  // View <-> image coordinates (image pixels; Qt units of the viewport,
  // fractional under scaling).
  QPoint ViewToImage(QPointF v) const;
  QPointF ImageToView(QPointF p) const;
  // Where the image sits in the viewport (zoomed, scrolled).
  QRectF ImageRectInView() const;
  // Phase of the marching outline (advances every 100 ms).
  int MarchOffset() const { return m_march; }

 signals:
  // Image pixel under the mouse; emitted before the view acts on the press.
  void MouseDownOnImage(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint imagePos,
                        QPoint globalPos);
  void MouseMoveOnImage(int x, int y);
  void MouseUpOnImage(Qt::MouseButton button);
  // The mouse works on the selection: inside it, or drawing it.
  void MouseInSelection();
  void ImageDoubleClicked();
  void ImageChanged();
  void ViewChanged();
  void SelectionFinished();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void UpdateScrollBars();
  double Ratio() const;  // device pixels per Qt unit of the viewport
  QSizeF ZoomedSize() const;
  QPointF Origin() const;  // top-left of the image in the viewport
  void ZoomAround(double percent, QPoint at);
  void BeginShape(QMouseEvent* event);
  void DragShape(QPointF viewPos, Qt::KeyboardModifiers modifiers);
  void FinishPolygon();
  void PaintBackground(class QPainter& p, const QRect& area);
  // Draws the part of source (the display picture, or the annotation
  // editor's picture with the objects below the edited ones painted in)
  // behind the area.
  void PaintImage(class QPainter& p, const QRect& area, const QImage& source);
  void PaintSelection(class QPainter& p);
  bool InSelection(QPoint imagePos) const;

  TBitmap m_image;
  unsigned m_pictureSerial = 1;
  mutable QImage m_display;
  mutable unsigned m_displaySerial = 0;
  mutable const void* m_displayBits = nullptr;
  TAnnotationEditor* m_annotator = nullptr;  // child object
  bool m_showingOutput = false;
  TColor m_background = 0;
  TBackgroundStyle m_backgroundStyle = TBackgroundStyle::bsSolid;
  double m_zoom = 100.0;
  bool m_centered = true;
  bool m_zoomFilter = false;
  bool m_showHint = true;
  TMouseInteraction m_interaction = TMouseInteraction::miSelect;

  TSelection m_selection;
  TSelectionMask m_mask;
  bool m_selectionVisible = true;
  // Shape in progress: the selection before it and where it started.
  TSelection m_base;
  bool m_drawing = false;
  QPointF m_pressView;
  bool m_polygonOpen = false;

  bool m_dragScroll = false;
  QPoint m_dragLast;
  int m_march = 0;
  QTimer m_marchTimer;
};

}  // namespace snapvane
