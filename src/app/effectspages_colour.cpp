// SPDX-License-Identifier: GPL-3.0-or-later
// The Contrast, HSV, HSL and RGB pages: value sliders over the colour
// adjustments.
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>

#include "app/effectspages.h"
#include "app/valueslider.h"
#include "imaging/adjust.h"

namespace snapvane {

namespace {

// Builds the four colour pages, whose sliders all rest at 0. Reset puts the sliders back there,
// and EffectAt copies their values into a function that later runs on the full area or on the
// reduced copy. The scales are ignored, because these settings are colour amounts and not
// positions or lengths. The Contrast and HSV pages also take the source's mean colour on reset,
// one as the pivot of its effect and the other only for its swatches.
QFormLayout* NewForm(QWidget* page) {
  auto* form = new QFormLayout(page);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  return form;
}

}  // namespace

// --- Contrast ----------------------------------------------------------------

TContrastPage::TContrastPage(QWidget* parent) : TEffectsPage(epContrast, "Contrast", parent) {
  setObjectName("ContrastPage");
  QFormLayout* form = NewForm(this);
  Contrast = AddSlider(form, "&Contrast:", "Contrast", -100, 100, 0);
  Brightness = AddSlider(form, "&Brightness:", "Brightness", -100, 100, 0);
}

void TContrastPage::Reset(const TBitmap& source) {
  // Taken once per reset from the full source, so moving the sliders does not shift the pivot.
  Mean = MeanColor(source);
  Contrast->SetValue(0);
  Brightness->SetValue(0);
}

TEffectFn TContrastPage::EffectAt(double, double) const {
  // The pivot is the mean of the whole source, also on the reduced copy.
  return [c = Contrast->Value(), b = Brightness->Value(), mean = Mean](TBitmap& area,
                                                                       const TProgressFn& progress) {
    // Contrast comes first, around the mean of the unchanged source. Brightness then works on that
    // result, so swapping the two could give different pixels.
    ContrastImage(area, c, mean, progress);
    BrightnessImage(area, b, progress);
  };
}

// The slider's edit box takes the focus, the same widget that AddSlider makes the label's buddy.
QWidget* TContrastPage::FirstControl() const { return Contrast->Edit(); }

// --- HSV -----------------------------------------------------------------------

THSVPage::THSVPage(QWidget* parent) : TEffectsPage(epHSV, "HSV", parent) {
  setObjectName("HSVPage");
  QFormLayout* form = NewForm(this);
  Hue = AddSlider(form, "&Hue:", "HSVHue", -180, 180, 0);
  Saturation = AddSlider(form, "&Saturation:", "HSVSaturation", -100, 100, 0);
  Value = AddSlider(form, "&Value:", "HSVValue", -100, 100, 0);
  auto* colours = new QHBoxLayout;
  BaseColor = new TColorSwatch("BaseColor", true, this);
  BaseColor->setToolTip("Base colour: click to choose another");
  NewColor = new TColorSwatch("NewColor", false, this);
  NewColor->setToolTip("The base colour with the shifts applied");
  colours->addWidget(new QLabel("Base color:", this));
  colours->addWidget(BaseColor);
  colours->addSpacing(12);
  colours->addWidget(new QLabel("New color:", this));
  colours->addWidget(NewColor);
  colours->addStretch(1);
  form->addRow(colours);
  // The page listens to its own signal, so any of the three sliders refreshes the new colour.
  connect(this, &TEffectsPage::Changed, this, &THSVPage::UpdateNewColor);
  // A chosen base colour only updates the swatch beside it. It does not emit Changed, so no
  // preview is requested, and EffectAt does not read it.
  connect(BaseColor, &TColorSwatch::ColorChanged, this, &THSVPage::UpdateNewColor);
}

void THSVPage::Reset(const TBitmap& source) {
  const TMeanColor mean = MeanColor(source);
  BaseColor->SetColor(RGB(mean.r, mean.g, mean.b));
  Hue->SetValue(0);
  Saturation->SetValue(0);
  Value->SetValue(0);
  // Called outright because SetColor emits nothing when the mean equals the colour already shown.
  UpdateNewColor();
}

void THSVPage::UpdateNewColor() {
  // A bitmap of one pixel goes through the same adjustment as the image, so the swatch follows the
  // same rules as the effect.
  TBitmap one(1, 1);
  one.SetPixel(0, 0, BaseColor->Color());
  snapvane::AdjustHSV(one, Hue->Value(), Saturation->Value(), Value->Value());
  NewColor->SetColor(one.Pixel(0, 0));
}

TEffectFn THSVPage::EffectAt(double, double) const {
  return [h = Hue->Value(), s = Saturation->Value(), v = Value->Value()](
             TBitmap& area, const TProgressFn& progress) { snapvane::AdjustHSV(area, h, s, v, progress); };
}

QWidget* THSVPage::FirstControl() const { return Hue->Edit(); }

// --- HSL -----------------------------------------------------------------------

THSLPage::THSLPage(QWidget* parent) : TEffectsPage(epHSL, "HSL", parent) {
  setObjectName("HSLPage");
  QFormLayout* form = NewForm(this);
  Hue = AddSlider(form, "&Hue:", "HSLHue", -180, 180, 0);
  Saturation = AddSlider(form, "&Saturation:", "HSLSaturation", -100, 100, 0);
  Luminosity = AddSlider(form, "&Luminosity:", "HSLLuminosity", -100, 100, 0);
}

// The source is not needed, since no value on this page depends on the picture.
void THSLPage::Reset(const TBitmap&) {
  Hue->SetValue(0);
  Saturation->SetValue(0);
  Luminosity->SetValue(0);
}

TEffectFn THSLPage::EffectAt(double, double) const {
  return [h = Hue->Value(), s = Saturation->Value(), l = Luminosity->Value()](
             TBitmap& area, const TProgressFn& progress) { snapvane::AdjustHSL(area, h, s, l, progress); };
}

QWidget* THSLPage::FirstControl() const { return Hue->Edit(); }

// --- RGB -----------------------------------------------------------------------

TRGBPage::TRGBPage(QWidget* parent) : TEffectsPage(epRGB, "RGB", parent) {
  setObjectName("RGBPage");
  QFormLayout* form = NewForm(this);
  // An offset can cover a channel's whole span in either direction: 255 takes 0 to 255, and -255
  // takes 255 to 0.
  Red = AddSlider(form, "&Red:", "Red", -255, 255, 0);
  Green = AddSlider(form, "&Green:", "Green", -255, 255, 0);
  Blue = AddSlider(form, "B&lue:", "Blue", -255, 255, 0);
}

void TRGBPage::Reset(const TBitmap&) {
  Red->SetValue(0);
  Green->SetValue(0);
  Blue->SetValue(0);
}

TEffectFn TRGBPage::EffectAt(double, double) const {
  // The offsets are read once here, so a slider moved afterwards affects the next request and not
  // this one.
  return [r = Red->Value(), g = Green->Value(), b = Blue->Value()](
             TBitmap& area, const TProgressFn& progress) { OffsetRGB(area, r, g, b, progress); };
}

QWidget* TRGBPage::FirstControl() const { return Red->Edit(); }

}  // namespace snapvane
