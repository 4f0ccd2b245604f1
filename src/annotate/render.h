// SPDX-License-Identifier: GPL-3.0-or-later
// Painting the annotation layer: on screen through a painter whose
// transform maps image pixels to the device (any zoom, drawn as vectors so
// it stays sharp), and into the pixels for every output (Composite). The
// redactions are painted from the picture only: their pixels are computed
// by imaging/redact from the picture's pixels under them and cover
// everything below them, so no output keeps what they hide.
#pragma once

#include <QImage>
#include <QPainter>
#include <QSize>
#include <map>
#include <tuple>

#include "annotate/layer.h"
#include "imaging/bitmap.h"
#include "imaging/redact.h"

namespace snapvane {

// The box an object occupies before rotation: the box of P1 and P2, or for
// text the text block from P1 (padding included), for a step marker the
// circle around P1.
QRectF ObjectBox(const TAnnotation& object);
// The font of a text object at its pixel size.
QFont ObjectFont(const TAnnotation& object);
// The diameter of a step marker's circle.
double StepDiameter(const TAnnotation& object);

// A redaction's area in whole pixels: every pixel the box touches.
TPixelRect RedactionPixels(const TAnnotation& object);
// The redaction's pixels over its area (clipped to the picture), computed
// from the picture alone: an image of the clipped area, or a null image
// when nothing of the picture is covered. RGB32.
QImage RedactedPatch(const TBitmap& picture, const TAnnotation& object, TPixelRect* placed = nullptr);

// Recomputing pixelate and blur patches on every frame of a drag would be
// slow on large areas: the view keeps them here until the object or the
// picture (its Serial) changes.
class TPatchCache {
 public:
  const QImage& Patch(const TBitmap& picture, unsigned serial, const TAnnotation& object, TPixelRect& placed);
  // The patch kept for the object if it is still the one Patch would give
  // (else null): for painting without the picture at hand.
  const QImage* Find(unsigned serial, const TAnnotation& object, TPixelRect& placed) const;
  void Clear() { m_patches.clear(); }

 private:
  struct TEntry {
    unsigned Serial = 0;
    TAnnotKind Kind{};
    TPixelRect Rect;
    int Strength = 0;
    QRgb Color = 0;
    TPixelRect Placed;
    QImage Image;
  };
  std::map<int, TEntry> m_patches;
};

// Paints one object (not the redactions' pixels nor the spotlight, which
// need the picture or the whole layer).
void PaintObject(QPainter& p, const TAnnotation& object);

// Paints the layer, bottom to top, over a picture already painted.
// The picture supplies the redactions' pixels (through the cache when there
// is one) and its size is what the spotlight dims outside its holes.
// Without the picture the cache alone supplies the redactions and Size the
// dimmed area.
struct TLayerPaint {
  const TBitmap* Picture = nullptr;
  QSize Size = QSize();
  unsigned Serial = 0;
  TPatchCache* Cache = nullptr;
  bool Smooth = true;  // antialiased lines (off only for reference paintings)
  // The part of the picture being repainted (image pixels); objects wholly
  // outside it are skipped. Null: everything.
  QRectF Area = QRectF();
  // Only the objects at positions Begin <= i < End of the stack are
  // painted (the spotlights' dimming belongs to the first spotlight's
  // position), and never the object of id Skip.
  std::size_t Begin = 0;
  std::size_t End = static_cast<std::size_t>(-1);
  int Skip = 0;
};
void PaintLayer(QPainter& p, const TAnnotationLayer& layer, const TLayerPaint& how);

// The picture with the layer painted in, 24-bit (a 1-bit picture is
// widened when the layer has objects). Without objects: a copy.
TBitmap Composite(const TBitmap& picture, const TAnnotationLayer& layer);

// A QImage (RGB32) of a 24/1-bit picture and back.
QImage PictureToQImage(const TBitmap& picture);
TBitmap PictureFromQImage(const QImage& image);

}  // namespace snapvane
