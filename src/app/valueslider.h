// SPDX-License-Identifier: GPL-3.0-or-later
// TValueSlider: a track bar and a numeric spin box for one value, kept in
// step. Either can be used; the value changes once per step whichever moved
// it. The spin box takes the keyboard focus for the pair, so a label's
// buddy and the tab order reach the typed field.
#pragma once

#include <QSlider>
#include <QSpinBox>
#include <QWidget>

namespace snapvane {

class TValueSlider : public QWidget {
  Q_OBJECT
 public:
  // The children are named name + "Slider" and name + "Edit".
  TValueSlider(const QString& name, int minimum, int maximum, int value, QWidget* parent = nullptr);

  int Value() const;
  void SetValue(int value);
  void SetRange(int minimum, int maximum);
  QSlider* Slider() const { return m_slider; }
  QSpinBox* Edit() const { return m_edit; }

 signals:
  void ValueChanged(int value);

 private:
  QSlider* m_slider;
  QSpinBox* m_edit;
};

}  // namespace snapvane
