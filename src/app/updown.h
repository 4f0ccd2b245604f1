// SPDX-License-Identifier: GPL-3.0-or-later
// TUpDown: a pair of arrow buttons attached to a line edit. The edit keeps
// whatever the user types; the arrows read the edit's number, step it by
// Increment within Min..Max (no wrap-around) and write it back. Changing is
// emitted before the value changes, so a listener still sees the old text.
// The Up and Down keys in the edit press the arrows.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace snapvane {

class TUpDown : public QWidget {
  Q_OBJECT
 public:
  explicit TUpDown(QWidget* parent = nullptr);

  void SetAssociate(QLineEdit* edit);
  void SetRange(int min, int max);
  int Min() const { return m_min; }
  int Max() const { return m_max; }
  int Increment = 1;

  // The edit's number clamped to the range; the last known position when
  // the edit holds no number.
  int Position() const;
  void SetPosition(int position);

  QToolButton* UpButton() const { return m_up; }
  QToolButton* DownButton() const { return m_down; }

  // One step up (+1) or down (-1), as an arrow press does.
  void Step(int direction);

 signals:
  // An arrow was pressed; the edit still shows the value before the step.
  void Changing(int direction);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* m_edit = nullptr;
  QToolButton* m_up = nullptr;
  QToolButton* m_down = nullptr;
  int m_min = 0;
  int m_max = 100;
  mutable int m_position = 0;
};

}  // namespace snapvane
