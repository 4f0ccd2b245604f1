// SPDX-License-Identifier: GPL-3.0-or-later
// The FFT page: the spectrum of a 128-pixel thumbnail of the source, on
// which a rectangle of coefficients is drawn; Clear previews the picture
// without them, OK clears the same rectangle, scaled, in the transform of
// the full-resolution area.
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/effectspages.h"
#include "app/imageview.h"

namespace snapvane {

// Shows a frequency picture of the thumbnail and uses the selection drawn on it as the set of
// coefficients to remove. Reset makes the thumbnail, BuildThumbnailTransform turns it into
// m_transform and paints the spectrum, Preview works from that transform, and ShowPreview puts the
// resulting spectrum back in the view. The selection itself is the only record of the rectangle:
// Preview and EffectAt read it when called, whether or not Clear was pressed.
TFftPage::TFftPage(QWidget* parent) : TEffectsPage(epFFT, "FFT", parent) {
  setObjectName("FFTPage");
  auto* grid = new QGridLayout(this);
  FrequencyView = new TImageView(this);
  FrequencyView->setObjectName("FrequencyView");
  FrequencyView->SetCentered(true);
  FrequencyView->SetScrollBars(true);
  FrequencyView->SetMouseInteraction(TMouseInteraction::miSelect);
  FrequencyView->SetBackground(0x404040);
  FrequencyView->setMinimumSize(kFftThumbnailSize + 8, kFftThumbnailSize + 8);
  FrequencyView->setToolTip("Draw a rectangle on the spectrum, then Clear to remove those frequencies");
  ClearButton = new QPushButton("&Clear", this);
  ClearButton->setObjectName("ClearButton");
  ResetButton = new QPushButton("R&eset", this);
  ResetButton->setObjectName("ResetButton");
  GrayScale = new QCheckBox("&Gray scale", this);
  GrayScale->setObjectName("GrayScale");
  grid->addWidget(new QLabel("Frequency domain:", this), 0, 0, 1, 2);
  grid->addWidget(FrequencyView, 1, 0, 4, 1);
  grid->addWidget(ClearButton, 1, 1);
  grid->addWidget(ResetButton, 2, 1);
  grid->addWidget(GrayScale, 3, 1);
  grid->setRowStretch(4, 1);
  grid->setColumnStretch(0, 1);
  setTabOrder(FrequencyView, ClearButton);
  setTabOrder(ClearButton, ResetButton);
  setTabOrder(ResetButton, GrayScale);

  connect(ClearButton, &QPushButton::clicked, this, &TEffectsPage::Changed);
  connect(ResetButton, &QPushButton::clicked, this, [this] {
    // The selection must go before Changed is emitted, or the next Preview would still pick up the
    // rectangle.
    FrequencyView->RemoveSelection();
    BuildThumbnailTransform();
    emit Changed();
  });
  // clicked, unlike toggled, stays silent on setChecked, so Reset can check the box without a
  // rebuild from the old thumbnail.
  connect(GrayScale, &QCheckBox::clicked, this, [this] {
    BuildThumbnailTransform();
    emit Changed();
  });
}

void TFftPage::Reset(const TBitmap& source) {
  GrayScale->setChecked(true);
  FrequencyView->RemoveSelection();
  MakeFftThumbnail(source, m_thumbnail);
  BuildThumbnailTransform();
}

void TFftPage::BuildThumbnailTransform() {
  // A new object each time, because callables from Preview may still share the previous one.
  // m_transform is replaced only once the new transform is complete.
  auto transform = std::make_shared<TFtImage>();
  transform->BuildTransform(m_thumbnail, GrayScale->isChecked() ? TFtImage::ftGray : TFtImage::ftColor);
  // The spectrum shows at once; the preview then draws the cleared one.
  transform->SpectrumPicture(FrequencyView->Bitmap());
  FrequencyView->Update();
  m_transform = std::move(transform);
}

int TFftPage::ThumbnailN() const { return m_transform ? m_transform->N() : 0; }

bool TFftPage::Rectangle(TFftRect& rect) const {
  if (!FrequencyView->HasSelection()) return false;
  const TSelection& s = FrequencyView->Selection();
  // An empty selection counts as none and leaves rect unset, so callers must test the result
  // first.
  if (s.X2() <= s.X1() || s.Y2() <= s.Y1()) return false;
  // The box's right and bottom edges lie past its last pixels.
  rect = TFftRect{s.X1(), s.Y1(), s.X2() - 1, s.Y2() - 1};
  return true;
}

TPreviewFn TFftPage::Preview(double, double) const {
  TFftRect rect;
  const bool hasRect = Rectangle(rect);
  return [transform = m_transform, hasRect, rect](const TBitmap&, TPreviewOutput& out) {
    // The pointer refers to the callable's own copy of the rectangle, valid for this call; null
    // means nothing is cleared.
    if (transform) FftPreview(*transform, hasRect ? &rect : nullptr, out.extra, out.result);
  };
}

void TFftPage::ShowPreview(const TPreviewOutput& out) {
  // Output without a spectrum, as when no transform existed, leaves the view as it is.
  if (out.extra.Empty()) return;
  CopyBitmap(out.extra, FrequencyView->Bitmap());
  FrequencyView->Update();
}

TEffectFn TFftPage::EffectAt(double, double) const {
  TFftRect rect;
  const bool hasRect = Rectangle(rect);
  // The rectangle is in coordinates of the thumbnail's transform, so n, that transform's size,
  // goes along with it; the scale arguments aren't needed.
  return [gray = GrayScale->isChecked(), hasRect, rect, n = ThumbnailN()](TBitmap& area,
                                                                          const TProgressFn& progress) {
    FftApply(area, gray, hasRect ? &rect : nullptr, n, progress);
  };
}

QWidget* TFftPage::FirstControl() const { return FrequencyView; }

}  // namespace snapvane
