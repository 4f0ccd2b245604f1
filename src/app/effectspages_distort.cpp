// SPDX-License-Identifier: GPL-3.0-or-later
// The Wave, Lens and Bump map pages. On the preview's reduced copy their
// lengths and positions are scaled to the copy, so the preview shows what
// the full-resolution result will look like.
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

#include "app/effectspages.h"
#include "app/valueslider.h"
#include "imaging/distort.h"

namespace snapvane {

namespace {

// Each page here lays out its controls, loads defaults in Reset, and turns the current values into
// a callable in EffectAt. That callable holds copies of the values, already scaled, so it reads no
// control when it runs and later edits leave it alone. The Lens and Bump map pages also take
// clicks on the source picture through SourcePressed, which moves the left and top fields and asks
// for one preview.
constexpr int kLengthMax = 32767;

// A position scaled to the reduced copy.
int ScalePosition(int v, double s) { return static_cast<int>(std::lround(v * s)); }
// A length scaled to the copy; a length that was not 0 stays at least 1, so
// the preview never loses an effect the result has.
int ScaleLength(int v, double s) {
  // Zero has to stay zero: the clamp below would otherwise turn it into -1.
  if (v == 0 || s == 1.0) return v;
  const int scaled = static_cast<int>(std::lround(v * s));
  // Rounding can reach 0 for a short length: 10 at scale 0.04 gives 0.4, rounds to 0 and is lifted
  // to 1; -10 becomes -1 in the same way.
  return v > 0 ? std::max(1, scaled) : std::min(-1, scaled);
}

// Passing the page to the constructor installs the form as the page's layout and gives the page
// ownership, so call this once per page.
QFormLayout* NewForm(QWidget* page) {
  auto* form = new QFormLayout(page);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  return form;
}

}  // namespace

// --- Wave ----------------------------------------------------------------------------

TWavePage::TWavePage(QWidget* parent) : TEffectsPage(epWave, "Wave", parent) {
  setObjectName("WavePage");
  QFormLayout* form = NewForm(this);
  Amplitude = AddSlider(form, "&Amplitude:", "Amplitude", 0, kLengthMax, 10);
  WaveLength = AddSlider(form, "&Wave length:", "WaveLength", 0, kLengthMax, 10);
  Phase = AddSlider(form, "&Phase:", "Phase", 0, 359, 0);
  Reflective = new QCheckBox("&Reflective", this);
  Reflective->setObjectName("Reflective");
  form->addRow(QString(), Reflective);
  // toggled also fires when Reset unchecks a checked box, not just on a click.
  connect(Reflective, &QCheckBox::toggled, this, &TEffectsPage::Changed);
}

void TWavePage::Reset(const TBitmap&) {
  Amplitude->SetValue(10);
  WaveLength->SetValue(10);
  Phase->SetValue(0);
  Reflective->setChecked(false);
}

// Both lengths use the horizontal scale, and the vertical one is ignored. Phase is an angle, so it
// passes unscaled. At sx 0.25 an amplitude of 10 becomes 2.5, which lround takes to 3.
TEffectFn TWavePage::EffectAt(double sx, double) const {
  return
      [a = ScaleLength(Amplitude->Value(), sx), l = ScaleLength(WaveLength->Value(), sx),
       phase = Phase->Value(), reflective = Reflective->isChecked()](
          TBitmap& area, const TProgressFn& progress) { WaveImage(area, a, l, phase, reflective, progress); };
}

QWidget* TWavePage::FirstControl() const { return Amplitude->Edit(); }

// --- Lens ------------------------------------------------------------------------------

TLensPage::TLensPage(QWidget* parent) : TEffectsPage(epLens, "Lens", parent) {
  setObjectName("LensPage");
  QFormLayout* form = NewForm(this);
  auto* hint = new QLabel("Click the source picture to place the lens.", this);
  hint->setWordWrap(true);
  form->addRow(hint);
  LensLeft = AddSpin(form, "&Left:", "LensLeft", 0, kLengthMax, 0);
  LensTop = AddSpin(form, "&Top:", "LensTop", 0, kLengthMax, 0);
  LensWidth = AddSpin(form, "&Width:", "LensWidth", 0, kLengthMax, 0);
  LensHeight = AddSpin(form, "&Height:", "LensHeight", 0, kLengthMax, 0);
  Refraction = AddSlider(form, "&Refraction:", "Refraction", 0, 100, 7);
}

// Width and height both get half the longer side: an 800 by 600 source gives left 400, top 300 and
// a size of 400 by 400.
void TLensPage::Reset(const TBitmap& source) {
  const int size = std::max(source.Width(), source.Height()) / 2;
  LensLeft->setValue(source.Width() / 2);
  LensTop->setValue(source.Height() / 2);
  LensWidth->setValue(size);
  LensHeight->setValue(size);
  Refraction->SetValue(7);
}

void TLensPage::SourcePressed(QPoint position) {
  {
    // The blockers end with this inner block, so both fields are silent while they change and the
    // emit that follows sees the complete new position.
    const QSignalBlocker blockLeft(LensLeft), blockTop(LensTop);
    LensLeft->setValue(position.x());
    LensTop->setValue(position.y());
  }
  emit Changed();  // one preview for both
}

TEffectFn TLensPage::EffectAt(double sx, double sy) const {
  // Refraction runs in tenths above 1.0: 0 gives n = 1.0, the default 7 gives 1.7 and 100 gives
  // 11.0. It is a ratio, so it isn't scaled.
  return [x = ScalePosition(LensLeft->value(), sx), y = ScalePosition(LensTop->value(), sy),
          w = ScaleLength(LensWidth->value(), sx), h = ScaleLength(LensHeight->value(), sy),
          n = 1.0 + Refraction->Value() / 10.0](TBitmap& area, const TProgressFn& progress) {
    LensImage(area, x, y, w, h, n, progress);
  };
}

QWidget* TLensPage::FirstControl() const { return LensLeft; }

// --- Bump map ----------------------------------------------------------------------------

TBumpMapPage::TBumpMapPage(QWidget* parent) : TEffectsPage(epBumpMap, "Bump map", parent) {
  setObjectName("BumpMapPage");
  QFormLayout* form = NewForm(this);
  auto* hint = new QLabel("Click the source picture to place the light.", this);
  hint->setWordWrap(true);
  form->addRow(hint);
  LightLeft = AddSpin(form, "&Left:", "LightLeft", 0, kLengthMax, 0);
  LightTop = AddSpin(form, "&Top:", "LightTop", 0, kLengthMax, 0);
  LightWidth = AddSpin(form, "&Width:", "LightWidth", 0, kLengthMax, 0);
  LightHeight = AddSpin(form, "&Height:", "LightHeight", 0, kLengthMax, 0);
  LightColor = new TColorSwatch("LightColor", true, this);
  auto* colourLabel = new QLabel("&Color:", this);
  // addRow sets the buddy itself only when it is given text; with a ready-made label this call is
  // what makes Alt+C reach the swatch.
  colourLabel->setBuddy(LightColor);
  form->addRow(colourLabel, LightColor);
  Quantity = AddSlider(form, "&Source image quantity (%):", "Quantity", 0, 1000, 0);
  connect(LightColor, &TColorSwatch::ColorChanged, this, &TEffectsPage::Changed);
}

void TBumpMapPage::Reset(const TBitmap& source) {
  const int size = std::max(source.Width(), source.Height()) / 2;
  LightLeft->setValue(source.Width() / 2);
  LightTop->setValue(source.Height() / 2);
  LightWidth->setValue(size);
  LightHeight->setValue(size);
  LightColor->SetColor(kWhite);
  Quantity->SetValue(0);
}

// Only the position follows the click; the light keeps its size and colour.
void TBumpMapPage::SourcePressed(QPoint position) {
  {
    const QSignalBlocker blockLeft(LightLeft), blockTop(LightTop);
    LightLeft->setValue(position.x());
    LightTop->setValue(position.y());
  }
  emit Changed();  // one preview for both
}

TEffectFn TBumpMapPage::EffectAt(double sx, double sy) const {
  // The colour and the percentage don't depend on picture size and go through unchanged, unlike
  // the four geometry values.
  return [x = ScalePosition(LightLeft->value(), sx), y = ScalePosition(LightTop->value(), sy),
          w = ScaleLength(LightWidth->value(), sx), h = ScaleLength(LightHeight->value(), sy),
          colour = LightColor->Color(), q = Quantity->Value()](TBitmap& area, const TProgressFn& progress) {
    BumpMapImage(area, x, y, w, h, colour, q, progress);
  };
}

QWidget* TBumpMapPage::FirstControl() const { return LightLeft; }

}  // namespace snapvane
