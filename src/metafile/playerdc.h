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

// The RGB of a Windows colour reference (red in the low byte). A high byte
// of 1 makes it a palette index instead: TPlayer::Color resolves both.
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

// The objects of the plain creation records, from the fields both formats
// share: a pen of style, width and colour; a brush of CreateBrushIndirect
// (solid, null or hatched: a pattern style needs a bitmap such a record
// lacks, and plays solid); a font of height, width, escapement, weight,
// then the italic, underline, strike-out and charset bytes at flags.
TPen LogPen(std::uint32_t style, double width, QColor color);
TBrush LogBrush(std::uint32_t style, QColor color, std::uint32_t hatch);
TLogFont LogFont(std::int32_t height, std::int32_t width, std::int32_t escapement, std::int32_t weight,
                 const TMetaParams& p, std::size_t flags, QString face);

// A region in logical coordinates (WMF) or reference device pixels (EMF).
struct TRegion {
  QPainterPath Path;
  bool Device = false;
};
// A logical palette: the colours palette-index colour references pick.
struct TPalette {
  std::vector<QColor> Entries;
};
// Largest palette a record may make or resize to (the platform's limit).
constexpr std::size_t kMaxPaletteEntries = 1024;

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
  // The selected palette: an object index, or kStockPalette for the
  // default one.
  std::uint32_t Palette = kStockPalette;
  static constexpr std::uint32_t kStockPalette = 0xFFFFFFFFu;
};

// The settings of the device context that a record sets with one number.
enum class TDcValue { MapMode, BkMode, BkColor, TextColor, TextAlign, PolyFill, Rop2, ArcDir };
// The window and viewport records: the point they set, or move by.
enum class TDcPoint { WinOrg, WinExt, VpOrg, VpExt, OffsetWinOrg, OffsetVpOrg };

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

  void SetValue(TDcValue which, std::uint32_t value);
  void SetPoint(TDcPoint which, QPointF value);
  // Plays a record that sets one value or one window/viewport point (of
  // this file's format); false for any other record.
  bool PlayStateRecord(const TMetaRecord& rec, const TMetaParams& p);
  // Palette entries (red, green, blue, flags each) from offset o on, count
  // of them as far as the record holds them (at most kMaxPaletteEntries).
  static std::vector<QColor> PaletteColors(const TMetaParams& p, std::size_t o, std::size_t count);
  // ScaleWindowExt / ScaleViewportExt: a zero denominator changes nothing.
  void ScaleExtent(bool viewport, double xNum, double xDenom, double yNum, double yDenom);
  // A colour reference as drawn: RGB, or (high byte 1) an entry of the
  // selected palette; an index beyond the palette takes its first entry.
  QColor Color(std::uint32_t colorRef) const;

  // --- objects -----------------------------------------------------------
  // WMF: lowest free slot; EMF: the given index.
  void CreateObjectWmf(TObject obj);
  void CreateObjectEmf(std::uint32_t index, TObject obj);
  void SelectObject(std::uint32_t index);  // EMF stock objects have the top bit set
  void DeleteObject(std::uint32_t index);
  const TObject* Object(std::uint32_t index) const;
  // SelectPalette (EMF stock palettes have the top bit set) and the
  // records that change a palette object's entries or size.
  void SelectPalette(std::uint32_t index);
  void SetPaletteEntries(std::uint32_t index, std::size_t start, const std::vector<QColor>& colors);
  void ResizePalette(std::uint32_t index, std::size_t count);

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
  // MaskBlt: where the mask (from maskAt, over the source) is set the
  // foreground operation (third byte of rop4), elsewhere the background
  // one (its top byte); a null mask copies as Blit with rop4's low part.
  void MaskBlit(QRectF dest, const QImage& image, QRectF src, std::uint32_t rop4, const QImage& mask,
                QPointF maskAt);
  // PlgBlt: the source copied onto the parallelogram whose corners are
  // dest[0] (upper left), dest[1] (upper right) and dest[2] (lower left),
  // logical; with a mask only where it is set.
  void BlitParallelogram(const QPointF dest[3], const QImage& image, QRectF src, const QImage& mask,
                         QPointF maskAt);
  // TransparentBlt: the source without the pixels of one colour.
  void TransparentBlit(QRectF dest, const QImage& image, QRectF src, QColor transparent);
  // A bitmap with an alpha channel (ARGB32, not premultiplied) blended
  // onto a logical rectangle: its pixels' alpha when perPixel, times
  // constant (0..255).
  void AlphaBlend(QRectF dest, const QImage& image, QRectF src, int constant, bool perPixel);
  // Gradient fills, logical vertices with 16-bit colour channels:
  // rectangles (horizontal or vertical) or triangles.
  struct TVertex {
    QPointF At;
    QColor Color;
  };
  void GradientRect(const TVertex& a, const TVertex& b, bool vertical);
  void GradientTriangle(const TVertex& a, const TVertex& b, const TVertex& c);

  // The DIB at data (BITMAPINFO + bits) as a QImage, null when it cannot be
  // decoded. bitsOffset counts from data (-1: bits follow the header).
  static QImage DecodeDib(const std::uint8_t* data, std::size_t size, std::int64_t bitsOffset = -1);
  // As DecodeDib, keeping the alpha channel of a 32-bit BI_RGB bitmap
  // (ARGB32, not premultiplied); other bitmaps come back opaque.
  static QImage DecodeDibAlpha(const std::uint8_t* data, std::size_t size, std::int64_t bitsOffset = -1);

 private:
  void ApplyClip(QPainter& p) const;
  void ApplyRop(QPainter& p) const;
  // The painter set up for a raster operation of three operands: clip,
  // composition; false for operations drawn without a source image
  // (drawn here already) or nothing to draw.
  // One raster operation (by its index) over a device area, the image
  // drawn through sourceToDevice; the painter's clip is set.
  void Raster(const QPainterPath& device, const QImage& image, QRectF src, std::uint32_t index,
              const QTransform& sourceToDevice);
  void MaskRaster(const QTransform& toDevice, const QImage& image, QRectF src, std::uint32_t rop4,
                  const QImage& mask, QPointF maskAt);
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
