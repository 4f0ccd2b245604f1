// SPDX-License-Identifier: GPL-3.0-or-later
// One object of a page's annotation layer. Geometry is in image pixels
// (fractions allowed), so the object scales with the zoom and is painted
// sharp at any zoom; P1 and P2 are the two ends of a line or arrow, or
// two opposite corners of a box (rectangle, ellipse, text, spotlight,
// redactions).
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

namespace snapvane {

enum class TAnnotKind {
  Arrow,
  Line,
  Rectangle,
  Ellipse,
  Pen,          // freehand line through Points
  Highlighter,  // freehand, translucent, multiplied over the picture
  Text,
  Step,       // numbered marker centred on P1
  Spotlight,  // dims everything outside its box
  RedactBox,  // solid colour
  Pixelate,   // blocks of Strength pixels, each its mean
  Blur,       // blur of radius Strength
};

// Outline only, filled only, or a filled shape with its outline.
enum class TFillMode { Outline, Filled, Both };

struct TAnnotStyle {
  QColor Color = QColor(230, 0, 0);        // line, text, step and box colour
  QColor FillColor = QColor(255, 230, 0);  // inside of filled shapes, step circle text box
  double Width = 3;                        // line width in image pixels
  TFillMode Fill = TFillMode::Outline;
  QString FontFamily = QStringLiteral("DejaVu Sans");
  int FontSize = 20;  // pixels
  bool Bold = false;
  bool Italic = false;
  bool TextBox = false;  // text drawn on a box of FillColor
  int BoxPadding = 4;
  int Strength = 16;  // pixelate block, blur radius, spotlight dimming (per cent)
  friend bool operator==(const TAnnotStyle&, const TAnnotStyle&) = default;
};

struct TAnnotation {
  int Id = 0;  // unique within its layer, kept by every edit
  TAnnotKind Kind = TAnnotKind::Rectangle;
  QPointF P1, P2;
  std::vector<QPointF> Points;  // pen and highlighter
  QString Text;                 // text, several lines separated by '\n'
  int Number = 0;               // step
  double Rotation = 0;          // degrees clockwise about the box centre (rectangle, ellipse, text)
  TAnnotStyle Style;
  friend bool operator==(const TAnnotation&, const TAnnotation&) = default;

  // The box of P1 and P2, normalised.
  QRectF Box() const { return QRectF(P1, P2).normalized(); }
};

bool IsRedaction(TAnnotKind kind);
// Kinds whose geometry is a box that can be rotated.
bool CanRotate(TAnnotKind kind);
// The kind's name in settings and the command line ("arrow", "redact" ...).
const char* KindName(TAnnotKind kind);

}  // namespace snapvane
