// SPDX-License-Identifier: GPL-3.0-or-later
// The pages of the effects dialog. Each page holds the controls of one
// effect and turns their values into the effect on the dialog's source
// (the full-resolution area OK writes back) or on the reduced copy the
// preview works on, where positions and lengths are scaled to the copy.
// A page is reset to its initial values the first time it is shown in a
// run of the dialog; every change of a control emits Changed.
#pragma once

#include <QPushButton>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "app/effectspreview.h"
#include "imaging/bitmap.h"
#include "imaging/bw.h"
#include "imaging/effects.h"
#include "imaging/fft.h"
#include "imaging/filters.h"

class QCheckBox;
class QFormLayout;
class QListWidget;
class QSpinBox;

namespace snapvane {

class TImageView;
class TValueSlider;

// Page bits of the dialog's mask; bit 0 shows every page.
enum TEffectsPageBit : int {
  epAll = 1,
  epContrast = 2,
  epHSV = 4,
  epHSL = 8,
  epRGB = 16,
  epUserFilter = 32,
  epEqualization = 64,
  epBumpMap = 128,
  epLens = 256,
  epWave = 512,
  epMorphFilters = 1024,
  epRotate = 2048,
  epFFT = 4096,
};
// The masks of the colour commands (Brightness, Contrast) and of Effects.
constexpr int kEffectsMaskColors = 4190;
constexpr int kEffectsMaskEffects = 4000;

// The twelve page bits in tab order.
const std::array<int, 12>& EffectsPageBits();

class TEffectsPage : public QWidget {
  Q_OBJECT
 public:
  TEffectsPage(int bit, const QString& caption, QWidget* parent = nullptr);
  int Bit() const { return m_bit; }
  QString Caption() const { return m_caption; }

  // Initial values for this source (the full-resolution area).
  virtual void Reset(const TBitmap& source) = 0;
  // The effect with the values shown, on the full-resolution area.
  TEffectFn Effect() const { return EffectAt(1.0, 1.0); }
  // The same on a copy reduced by sx horizontally and sy vertically.
  virtual TEffectFn EffectAt(double sx, double sy) const = 0;
  // The preview of the reduced copy: by default the effect run on it.
  virtual TPreviewFn Preview(double sx, double sy) const;
  // A finished preview (pages with a picture of their own take it here).
  virtual void ShowPreview(const TPreviewOutput&) {}
  // A press on the source view at a full-resolution position.
  virtual void SourcePressed(QPoint) {}
  // The control the keyboard starts on.
  virtual QWidget* FirstControl() const = 0;

  // Colour that fills uncovered corners (the Rotate page).
  TColor Background = kWhite;

 signals:
  void Changed();

 protected:
  // A labelled value slider in a form; its changes emit Changed.
  TValueSlider* AddSlider(QFormLayout* form, const QString& label, const QString& name, int minimum,
                          int maximum, int value);
  // A labelled spin box in a form; its changes emit Changed.
  QSpinBox* AddSpin(QFormLayout* form, const QString& label, const QString& name, int minimum, int maximum,
                    int value);

 private:
  int m_bit;
  QString m_caption;
};

// A colour shown in a button; a click opens the colour dialog when the
// colour can be chosen.
class TColorSwatch : public QPushButton {
  Q_OBJECT
 public:
  TColorSwatch(const QString& name, bool choosable, QWidget* parent = nullptr);
  TColor Color() const { return m_color; }
  void SetColor(TColor color);
 signals:
  void ColorChanged(TColor color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TColor m_color = kWhite;
};

// --- colour pages ---------------------------------------------------------

class TContrastPage : public TEffectsPage {
  Q_OBJECT
 public:
  explicit TContrastPage(QWidget* parent = nullptr);
  void Reset(const TBitmap& source) override;
  TEffectFn EffectAt(double sx, double sy) const override;
  QWidget* FirstControl() const override;
  TValueSlider* Contrast;
  TValueSlider* Brightness;
  // The pivot: the source's mean colour, taken when the page is reset.
  TMeanColor Mean{128, 128, 128};
};

class THSVPage : public TEffectsPage {
  Q_OBJECT
 public:
  explicit THSVPage(QWidget* parent = nullptr);
  void Reset(const TBitmap& source) override;
  TEffectFn EffectAt(double sx, double sy) const override;
  QWidget* FirstControl() const override;
  TValueSlider* Hue;
  TValueSlider* Saturation;
  TValueSlider* Value;
  // The base colour (the source's mean at first, or any chosen) and what
  // the shifts make of it.
  TColorSwatch* BaseColor;
  TColorSwatch* NewColor;

 private:
  void UpdateNewColor();
};

class THSLPage : public TEffectsPage {
  Q_OBJECT
 public:
  explicit THSLPage(QWidget* parent = nullptr);
  void Reset(const TBitmap& source) override;
  TEffectFn EffectAt(double sx, double sy) const override;
  QWidget* FirstControl() const override;
  TValueSlider* Hue;
  TValueSlider* Saturation;
  TValueSlider* Luminosity;
};

class TRGBPage : public TEffectsPage {
  Q_OBJECT
 public:
  explicit TRGBPage(QWidget* parent = nullptr);
  void Reset(const TBitmap& source) override;
  TEffectFn EffectAt(double sx, double sy) const override;
  QWidget* FirstControl() const override;
  TValueSlider* Red;
  TValueSlider* Green;
  TValueSlider* Blue;
};

// Two grips on a 0..255 scale, low never above high: a grip pushed past the
// other drags it along. Keys: Left/Right move the low grip, with Shift the
// high one (Page Up/Down in steps of 16).
class TRangeRuler : public QWidget {
  Q_OBJECT
 public:
  TRangeRuler(const QString& name, QWidget* parent = nullptr);
  int Low() const { return m_low; }
  int High() const { return m_high; }
  // Sets both (ordered); no signal.
  void SetRange(int low, int high);
  // Moves one grip as a drag does (pushing the other); emits Moved.
  void MoveLow(int value);
  void MoveHigh(int value);
  // Where a value sits across the widget (for tests that drag a grip).
  int PositionOf(int value) const;
  QSize sizeHint() const override;

 signals:
  void Moved(int low, int high);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int ValueAt(int x) const;
  int m_low = 0, m_high = 255;
  int m_dragging = 0;  // 1 low grip, 2 high grip
};

// Histograms of the red, green, blue and grey (luminance) values of a
// picture, each scaled to its own largest count.
class THistogramBox : public QWidget {
  Q_OBJECT
 public:
  explicit THistogramBox(QWidget* parent = nullptr);
  void SetImage(const TBitmap& image);
  // Which histograms show: bits 1 red, 2 green, 4 blue, 8 grey.
  void SetChannels(int channels);
  const std::array<std::array<std::uint64_t, 256>, 4>& Counts() const { return m_counts; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::array<std::array<std::uint64_t, 256>, 4> m_counts{};
  int m_channels = 8;
};

class TEqualizationPage : public TEffectsPage {
  Q_OBJECT
 public:
  explicit TEqualizationPage(QWidget* parent = nullptr);
  void Reset(const TBitmap& source) override;
  TEffectFn EffectAt(double sx, double sy) const override;
  QWidget* FirstControl() const override;
  // The check list "Red", "Green", "Blue", "Gray".
  QListWidget* Channels;
  TRangeRuler* LevelRuler;      // upper ruler, "Equalization"
  TRangeRuler* ThresholdRuler;  // lower ruler, "Threshold"
  THistogramBox* Histogram;
  QPushButton* Equalize;
  // Per channel red, green, blue.
  std::array<int, 3> ThresholdLow{0, 0, 0}, ThresholdHigh{255, 255, 255};
  std::array<int, 3> LevelLow{0, 0, 0}, LevelHigh{255, 255, 255};
  // Checked channels: bits 1 red, 2 green, 4 blue, 8 grey (all three).
  int CheckedChannels() const;

 private:
  void RulerMoved(bool threshold, int low, int high);
  void ChannelsChanged();
};

// --- filter pages -----------------------------------------------------------

class TUserFilterPage : public TEffectsPage {
  Q_OBJECT
 public:
  explicit TUserFilterPage(QWidget* parent = nullptr);
  void Reset(const TBitmap& source) override;
  TEffectFn EffectAt(double sx, double sy) const override;
  QWidget* FirstControl() const override;
  TFilterRecord Record() const;
  // Shows a record in the boxes (one preview for all ten).
  void SetRecord(const TFilterRecord& record);
  // The Load and Save buttons' work on a chosen file; an error (a file that
  // cannot be opened or written) reaches ShowError.
  void LoadFrom(const QString& fileName);
  void SaveTo(const QString& fileName);

  std::array<QSpinBox*, 9> Coefficients{};
  QSpinBox* Divisor;
  QListWidget* Presets;
  QPushButton* LoadButton;
  QPushButton* SaveButton;
  // The file dialogs "Load filter" / "Save filter"; an empty name cancels.
  // Tests replace them.
  std::function<QString(bool save)> ChooseFile;
  std::function<void(const QString&)> ShowError;

 private:
  bool m_loading = false;
};

class TMorphFiltersPage : public TEffectsPage {
  Q_OBJECT
 public:
  explicit TMorphFiltersPage(QWidget* parent = nullptr);
  void Reset(const TBitmap& source) override;
  TEffectFn EffectAt(double sx, double sy) const override;
  QWidget* FirstControl() const override;
  QListWidget* Filters;  // "Maximum", "Minimum", "Opening", "Closing"
  TValueSlider* WindowSize;
};

class TRotatePage : public TEffectsPage {
  Q_OBJECT
 public:
  explicit TRotatePage(QWidget* parent = nullptr);
  void Reset(const TBitmap& source) override;
  TEffectFn EffectAt(double sx, double sy) const override;
  QWidget* FirstControl() const override;
  QPushButton* Horizontally;
  QPushButton* Vertically;
  TValueSlider* Angle;
};

// --- geometry and relief pages ---------------------------------------------

class TWavePage : public TEffectsPage {
  Q_OBJECT
 public:
  explicit TWavePage(QWidget* parent = nullptr);
  void Reset(const TBitmap& source) override;
  TEffectFn EffectAt(double sx, double sy) const override;
  QWidget* FirstControl() const override;
  TValueSlider* Amplitude;
  TValueSlider* WaveLength;
  TValueSlider* Phase;
  QCheckBox* Reflective;
};

class TLensPage : public TEffectsPage {
  Q_OBJECT
 public:
  explicit TLensPage(QWidget* parent = nullptr);
  void Reset(const TBitmap& source) override;
  TEffectFn EffectAt(double sx, double sy) const override;
  void SourcePressed(QPoint position) override;
  QWidget* FirstControl() const override;
  QSpinBox* LensLeft;
  QSpinBox* LensTop;
  QSpinBox* LensWidth;
  QSpinBox* LensHeight;
  TValueSlider* Refraction;
};

class TBumpMapPage : public TEffectsPage {
  Q_OBJECT
 public:
  explicit TBumpMapPage(QWidget* parent = nullptr);
  void Reset(const TBitmap& source) override;
  TEffectFn EffectAt(double sx, double sy) const override;
  void SourcePressed(QPoint position) override;
  QWidget* FirstControl() const override;
  QSpinBox* LightLeft;
  QSpinBox* LightTop;
  QSpinBox* LightWidth;
  QSpinBox* LightHeight;
  TColorSwatch* LightColor;
  TValueSlider* Quantity;
};

// --- frequency page ----------------------------------------------------------

class TFftPage : public TEffectsPage {
  Q_OBJECT
 public:
  explicit TFftPage(QWidget* parent = nullptr);
  void Reset(const TBitmap& source) override;
  TEffectFn EffectAt(double sx, double sy) const override;
  TPreviewFn Preview(double sx, double sy) const override;
  void ShowPreview(const TPreviewOutput& out) override;
  QWidget* FirstControl() const override;
  // The rectangle drawn on the spectrum, both ends included; false without.
  bool Rectangle(TFftRect& rect) const;
  // Side of the thumbnail's transform (the spectrum's size).
  int ThumbnailN() const;
  const TBitmap& Thumbnail() const { return m_thumbnail; }

  TImageView* FrequencyView;
  QPushButton* ClearButton;
  QPushButton* ResetButton;
  QCheckBox* GrayScale;

 private:
  void BuildThumbnailTransform();

  TBitmap m_thumbnail;
  std::shared_ptr<const TFtImage> m_transform;
};

}  // namespace snapvane
