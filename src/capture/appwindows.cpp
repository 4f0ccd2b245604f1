// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/appwindows.h"

#include <QApplication>

namespace snapvane {

void TAppWindows::Hide(TDesktop* desktop, int timeoutMs) {
  std::vector<TWindowId> ids;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w->windowType() == Qt::Desktop) continue;
    // A notification-area icon docked in a tray belongs to the desktop's
    // picture as the user sees it; unmapped, the tray would let it go.
    if (w->inherits("QSystemTrayIconSys")) continue;
    m_hidden.emplace_back(w);
    ids.push_back(static_cast<TWindowId>(w->winId()));
  }
  for (auto& w : m_hidden)
    if (w) w->hide();
  if (desktop && !ids.empty()) desktop->WaitUntilUnmapped(ids, timeoutMs);
  m_ids = ids;
}

void TAppWindows::WaitUntilInactive(TDesktop* desktop, int timeoutMs) {
  if (desktop && !m_ids.empty()) desktop->WaitUntilActiveNotIn(m_ids, timeoutMs);
}

void TAppWindows::Restore() {
  std::vector<QPointer<QWidget>> hidden;
  hidden.swap(m_hidden);
  m_ids.clear();
  for (auto& w : hidden)
    if (w) w->show();
}

}  // namespace snapvane
