// SPDX-License-Identifier: GPL-3.0-or-later
// The page base of the effects dialog and the small widgets the pages
// share.
#include <QColorDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>

#include "app/effectspages.h"
#include "app/valueslider.h"

namespace snapvane {

// Supplies what the effect pages have in common: the tab order, the default preview, labelled
// controls and the colour button. Controls made by AddSlider and AddSpin are wired to the page's
// Changed signal. The default preview asks the page for its effect at the given scale and runs it
// on a copy.
const std::array<int, 12>& EffectsPageBits() {
  static const std::array<int, 12> bits{epContrast,   epHSV,          epHSL,     epRGB,
                                        epUserFilter, epEqualization, epBumpMap, epLens,
                                        epWave,       epMorphFilters, epRotate,  epFFT};
  return bits;
}

TEffectsPage::TEffectsPage(int bit, const QString& caption, QWidget* parent)
    : QWidget(parent), m_bit(bit), m_caption(caption) {}

TPreviewFn TEffectsPage::Preview(double sx, double sy) const {
  // EffectAt runs when the lambda is made, not when it is called. The effect works in place, so
  // the shared input is copied first.
  return [effect = EffectAt(sx, sy)](const TBitmap& input, TPreviewOutput& out) {
    CopyBitmap(input, out.result);
    effect(out.result, {});
  };
}

TValueSlider* TEffectsPage::AddSlider(QFormLayout* form, const QString& label, const QString& name,
                                      int minimum, int maximum, int value) {
  auto* slider = new TValueSlider(name, minimum, maximum, value, this);
  auto* caption = new QLabel(label, this);
  caption->setBuddy(slider->Edit());
  form->addRow(caption, slider);
  connect(slider, &TValueSlider::ValueChanged, this, &TEffectsPage::Changed);
  return slider;
}

QSpinBox* TEffectsPage::AddSpin(QFormLayout* form, const QString& label, const QString& name, int minimum,
                                int maximum, int value) {
  auto* spin = new QSpinBox(this);
  spin->setObjectName(name);
  spin->setRange(minimum, maximum);
  spin->setValue(value);
  // Typing 120 reports one change when the entry is finished, not one each for 1, 12 and 120.
  spin->setKeyboardTracking(false);
  auto* caption = new QLabel(label, this);
  caption->setBuddy(spin);
  form->addRow(caption, spin);
  // Connected after the range and value are set, so building the page emits no Changed.
  connect(spin, &QSpinBox::valueChanged, this, &TEffectsPage::Changed);
  return spin;
}

TColorSwatch::TColorSwatch(const QString& name, bool choosable, QWidget* parent) : QPushButton(parent) {
  setObjectName(name);
  setMinimumSize(64, 28);
  setEnabled(true);
  if (!choosable) {
    setFocusPolicy(Qt::NoFocus);
    setFlat(true);
    return;
  }
  connect(this, &QPushButton::clicked, this, [this] {
    const QColor chosen =
        QColorDialog::getColor(QColor(GetRValue(m_color), GetGValue(m_color), GetBValue(m_color)), this,
                               QString(), QColorDialog::DontUseNativeDialog);
    // A cancelled colour dialog returns an invalid colour, and the old one stays.
    if (chosen.isValid()) SetColor(RGB(chosen.red(), chosen.green(), chosen.blue()));
  });
}

void TColorSwatch::SetColor(TColor color) {
  // Setting the same colour again emits nothing, so callers cannot count on ColorChanged after
  // each call.
  if (color == m_color) return;
  m_color = color;
  update();
  emit ColorChanged(color);
}

void TColorSwatch::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  QPainter p(this);
  const QRect box = rect().adjusted(6, 6, -6, -6);
  p.fillRect(box, QColor(GetRValue(m_color), GetGValue(m_color), GetBValue(m_color)));
  p.setPen(palette().color(QPalette::Mid));
  // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and height,
  // hence the smaller box.
  p.drawRect(box.adjusted(0, 0, -1, -1));
}

}  // namespace snapvane
