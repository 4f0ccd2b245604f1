// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/updown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace snapvane {

// Steps the number in an attached line edit from two auto-repeating arrow buttons or the edit's Up
// and Down keys, all through Step. Step reads the edit through Position and writes the clamped
// result back with SetPosition. m_position keeps the last number read or set, for when the text is
// not one.
TUpDown::TUpDown(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto make = [this, column](const char* name, Qt::ArrowType arrow, int direction) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setArrowType(arrow);
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    b->setFixedWidth(16);
    connect(b, &QToolButton::clicked, this, [this, direction] { Step(direction); });
    column->addWidget(b);
    return b;
  };
  m_up = make("Up", Qt::UpArrow, 1);
  m_down = make("Down", Qt::DownArrow, -1);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void TUpDown::SetAssociate(QLineEdit* edit) {
  if (m_edit) m_edit->removeEventFilter(this);
  m_edit = edit;
  if (m_edit) m_edit->installEventFilter(this);
}

// A max below min collapses the range to min, so (5, 2) gives 5..5 and std::clamp keeps valid
// bounds. The edit's text stays as it is until the next SetPosition.
void TUpDown::SetRange(int min, int max) {
  m_min = min;
  m_max = std::max(min, max);
  m_position = std::clamp(m_position, m_min, m_max);
}

int TUpDown::Position() const {
  if (m_edit) {
    bool ok = false;
    const int v = m_edit->text().trimmed().toInt(&ok);
    if (ok) m_position = std::clamp(v, m_min, m_max);
  }
  return m_position;
}

void TUpDown::SetPosition(int position) {
  m_position = std::clamp(position, m_min, m_max);
  if (m_edit) m_edit->setText(QString::number(m_position));
}

void TUpDown::Step(int direction) {
  emit Changing(direction);
  // The sum is made in long long so it cannot overflow int before clamping: 98 with Increment 5
  // and a maximum of 100 gives 103, then 100.
  const long long next = static_cast<long long>(Position()) + static_cast<long long>(direction) * Increment;
  SetPosition(static_cast<int>(std::clamp<long long>(next, m_min, m_max)));
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_edit && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      Step(key == Qt::Key_Up ? 1 : -1);
      // Consumes the key so the edit does not handle it too.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace snapvane
