// SPDX-License-Identifier: GPL-3.0-or-later
// The state a metafile player keeps while it plays: the device context
// (mapping, world transform, selected objects, colours and modes, clip,
// current position, path), the object table, and the drawing primitives
// every record comes down to. Geometry is built in logical coordinates and
// mapped to the target's pixels before it is drawn, so pens, brush tiles,
// clip and paths all live in device space, as the platform keeps them.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "formats/metafile.h"

namespace snapvane::metafile {

// Windows colour reference (red in the low byte); the high byte flags
// palette indices, which play as the plain colour.
inline QColor ColorRef(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

struct TPen {
  std::uint32_t Style = 0;  // PS_* with end cap, join and type bits
  double Width = 0;         // logical units; 0 = one pixel
  QColor Color = Qt::black;
  bool Geometric = false;  // ExtCreatePen with PS_GEOMETRIC
  std::vector<double> Dashes;
};

struct TBrush {
  std::uint32_t Style = 0;  // BS_SOLID 0, BS_NULL 1, BS_HATCHED 2, BS_PATTERN 3, BS_DIBPATTERN 5/6
  QColor Color = Qt::white;
  std::uint32_t Hatch = 0;
  QImage Pattern;            // pattern brushes
  bool MonoPattern = false;  // 1-bit pattern: text and background colours
};

struct TLogFont {
  std::int32_t Height = 0, Width = 0, Escapement = 0, Weight = 400;
  bool Italic = false, Underline = false, StrikeOut = false;
  std::uint8_t CharSet = 0;
  QString Face;
};

// A region in logical coordinates (WMF) or reference device pixels (EMF).
struct TRegion {
  QPainterPath Path;
  bool Device = false;
};
struct TPalette {};

using TObject = std::variant<std::monostate, TPen, TBrush, TLogFont, TRegion, TPalette>;

struct TDC {
  TPen Pen;
  TBrush Brush;
  TLogFont Font;
  QColor TextColor = Qt::black, BkColor = Qt::white;
  int BkMode = 2;  // OPAQUE
  std::uint32_t TextAlign = 0;
  int PolyFill = 1;  // ALTERNATE
  int Rop2 = 13;     // R2_COPYPEN
  int MapMode = 1;   // MM_TEXT
  QPointF WinOrg{0, 0}, WinExt{1, 1}, VpOrg{0, 0}, VpExt{1, 1};
  QTransform World;
  QPointF Cur{0, 0};
  bool HasClip = false;
  QPainterPath Clip;  // device space
  int ArcDir = 1;     // AD_COUNTERCLOCKWISE
};

class TPlayer {
 public:
  TPlayer(const TMetafileDoc& doc, QImage& target, int width, int height);
  ~TPlayer();

  // --- state -------------------------------------------------------------
  TDC& Dc() { return m_dc; }
  void SaveDC();
  void RestoreDC(int which);
  // Logical -> target pixels for the current state.
  QTransform Total() const;
  // Reference device pixels -> target pixels (EMF regions, device blits).
  QTransform Outer() const { return m_outer; }
  double Scale() const;  // mean scale of Total(), for pen widths and fonts

  // --- objects -----------------------------------------------------------
  // WMF: lowest free slot; EMF: the given index.
  void CreateObjectWmf(TObject obj);
  void CreateObjectEmf(std::uint32_t index, TObject obj);
  void SelectObject(std::uint32_t index);  // EMF stock objects have the top bit set
  void DeleteObject(std::uint32_t index);
  const TObject* Object(std::uint32_t index) const;

  // --- paths -------------------------------------------------------------
  void BeginPath();
  void EndPath() { m_inPath = false; }
  void AbortPath();
  void CloseFigure();
  bool InPath() const { return m_inPath; }
  void FillPath(bool stroke, bool fill);
  void SelectClipPath(int mode);

  // --- clipping (device space paths) --------------------------------------
  void CombineClip(const QPainterPath& devicePath, int mode);  // RGN_AND 1, OR 2, XOR 3, DIFF 4, COPY 5
  void ResetClip();
  void OffsetClip(QPointF logicalDelta);

  // --- drawing -------------------------------------------------------------
  // Shape in logical coordinates: fill with the brush (closed shapes) and
  // stroke with the pen. Inside a path bracket the shape joins the path.
  void Shape(const QPainterPath& logical, bool fill, bool stroke);
  // Axis-aligned box shapes: the platform leaves out the right and bottom
  // edge; kind 0 rectangle, 1 ellipse, 2 rounded rectangle (corner).
  void Box(QRectF logical, int kind, QSizeF corner = {});
  void MoveTo(QPointF p);
  void LineTo(QPointF p);
  // Polyline from the current position (PolylineTo / PolyBezierTo).
  void PolyTo(const std::vector<QPointF>& pts, bool bezier);
  // Arc kinds: 0 arc, 1 chord, 2 pie, 3 arc-to (line from current position).
  void ArcShape(QRectF box, QPointF start, QPointF end, int kind);
  void FillDeviceRegion(const QPainterPath& device, const TBrush& brush);
  void FrameDeviceRegion(const QPainterPath& device, const TBrush& brush, double w, double h);
  void InvertDeviceRegion(const QPainterPath& device);
  void SetPixel(QPointF p, QColor c);
  // Text at a logical point; dx (logical, per character) may be empty.
  // options: ETO_OPAQUE 2, ETO_CLIPPED 4; rect logical.
  void Text(QPointF p, const QString& text, const std::vector<double>& dx, std::uint32_t options,
            QRectF rect);
  // A bitmap (decoded DIB, top-down) from its source rectangle onto a
  // logical destination rectangle with a raster operation; a null image is
  // a pattern operation (brush, black, white, invert).
  void Blit(QRectF dest, const QImage& image, QRectF src, std::uint32_t rop);

  // The DIB at data (BITMAPINFO + bits) as a QImage, null when it cannot be
  // decoded. bitsOffset counts from data (-1: bits follow the header).
  static QImage DecodeDib(const std::uint8_t* data, std::size_t size, std::int64_t bitsOffset = -1);

 private:
  void ApplyClip(QPainter& p) const;
  void ApplyRop(QPainter& p) const;
  QPen DevicePen() const;
  QBrush DeviceBrush(const TBrush& brush) const;
  void StrokeDevice(const QPainterPath& device);
  void FillDevice(const QPainterPath& device, const TBrush& brush);
  QFont DeviceFont(double& pixelHeight) const;

  const TMetafileDoc& m_doc;
  QImage& m_target;
  QPainter m_painter;
  QTransform m_outer;
  TDC m_dc;
  std::vector<TDC> m_saved;
  std::vector<TObject> m_objects;
  bool m_inPath = false;
  QPainterPath m_path;  // device space
};

void PlayWmf(const TMetafileDoc& doc, TPlayer& player);
void PlayEmf(const TMetafileDoc& doc, TPlayer& player);

}  // namespace snapvane::metafile
