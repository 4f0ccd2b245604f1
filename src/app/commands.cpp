// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commands.h"

namespace snapvane {

const TCommand* TCommandTable::Find(const QString& name) const {
  for (const TCommand& c : m_commands)
    if (name == QLatin1String(c.Name)) return &c;
  return nullptr;
}

TCommand* TCommandTable::Find(const QString& name) {
  return const_cast<TCommand*>(static_cast<const TCommandTable*>(this)->Find(name));
}

const TMenuEntry* TCommandTable::FindMenu(const QString& name) const {
  for (const TMenuEntry& m : m_menus)
    if (name == QLatin1String(m.Name)) return &m;
  return nullptr;
}

}  // namespace snapvane
