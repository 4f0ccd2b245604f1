// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/valueslider.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

namespace snapvane {

// Pairs a slider and a spin box in one row, each handler copying its control's new value to the
// other and then emitting ValueChanged. Reads and writes go through the spin box, and a change
// made by SetValue reaches listeners like a user's.
TValueSlider::TValueSlider(const QString& name, int minimum, int maximum, int value, QWidget* parent)
    : QWidget(parent), m_slider(new QSlider(Qt::Horizontal, this)), m_edit(new QSpinBox(this)) {
  setObjectName(name);
  m_slider->setObjectName(name + "Slider");
  m_edit->setObjectName(name + "Edit");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(m_slider, 1);
  row->addWidget(m_edit);
  // The range goes in before the value: a new spin box spans 0 to 99 and would clamp 200 to 99.
  SetRange(minimum, maximum);
  m_edit->setAccelerated(true);
  // Typing 150 reports once, on Enter or loss of focus, not at 1 and 15 too.
  m_edit->setKeyboardTracking(false);
  m_edit->setMinimumWidth(m_edit->fontMetrics().horizontalAdvance(QString::number(maximum)) + 40);
  SetValue(value);
  setFocusProxy(m_edit);
  connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
    {
      // Without the block the spin box's own handler would answer and ValueChanged would go out
      // twice.
      const QSignalBlocker block(m_edit);
      m_edit->setValue(v);
    }
    emit ValueChanged(v);
  });
  connect(m_edit, &QSpinBox::valueChanged, this, [this](int v) {
    {
      const QSignalBlocker block(m_slider);
      m_slider->setValue(v);
    }
    emit ValueChanged(v);
  });
}

int TValueSlider::Value() const { return m_edit->value(); }

void TValueSlider::SetValue(int value) {
  if (value == Value() && value == m_slider->value()) return;
  m_edit->setValue(value);  // moves the slider through the connection
}

void TValueSlider::SetRange(int minimum, int maximum) {
  // A narrower range can clamp the value, and with both blocked that happens without ValueChanged.
  const QSignalBlocker a(m_slider), b(m_edit);
  m_slider->setRange(minimum, maximum);
  m_edit->setRange(minimum, maximum);
  const int span = maximum - minimum;
  // A span of 255 gives steps of 12 and 1; below 200 the single step would divide to 0, hence the
  // floor of 1.
  m_slider->setPageStep(std::max(1, span / 20));
  m_slider->setSingleStep(std::max(1, span / 200));
}

}  // namespace snapvane
