// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commands.h"

#include <QStringList>

namespace snapvane {

// Looks up declared commands and menus by object name in a linear scan, first match first, and
// works out from those records whether a command changes pixels. Unknown names give nullptr.
// Results point into the table's vectors, so a later Add or AddMenu can leave them dangling.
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

bool MergesAnnotationsFirst(const TCommandTable& table, const QString& name) {
  static const QStringList kAlso = {"EditCut1", "EditCrop1"};
  static const QStringList kNot = {"ImageCalcColors1"};
  if (kAlso.contains(name)) return true;
  if (kNot.contains(name)) return false;
  const TCommand* command = table.Find(name);
  if (!command) return false;
  // Up the menus from each place of the command to the menu bar.
  for (const TPlace& p : command->Places) {
    QString in = QString::fromUtf8(p.In);
    // Eight steps at most, so menu records that name each other in a circle still end. A command
    // in a submenu of Image1 needs two.
    for (int depth = 0; depth < 8 && !in.isEmpty(); ++depth) {
      if (in == QLatin1String("Image1") || in == QLatin1String("Colors1")) return true;
      const TMenuEntry* menu = table.FindMenu(in);
      in = menu && menu->Place.In ? QString::fromUtf8(menu->Place.In) : QString();
    }
  }
  return false;
}

}  // namespace snapvane
