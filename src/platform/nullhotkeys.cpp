// SPDX-License-Identifier: GPL-3.0-or-later
// The null hot-key backend and the key names every backend shares.
#include <algorithm>
#include <cstdlib>

#include "platform/hotkeys.h"

namespace snapvane {

unsigned FunctionKeySym(const std::string& key) {
  // X11 key symbols XK_F1 (0xffbe) .. XK_F35 are consecutive.
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return 0;
  for (std::size_t i = 1; i < key.size(); ++i)
    if (key[i] < '0' || key[i] > '9') return 0;
  if (key[1] == '0') return 0;
  const int n = std::atoi(key.c_str() + 1);
  if (n < 1 || n > 35) return 0;
  return 0xffbeu + static_cast<unsigned>(n - 1);
}

bool TNullHotKeys::Register(const std::string& name, const std::string& key) {
  Unregister(name);
  if (FunctionKeySym(key) == 0) return false;
  if (std::find(m_refused.begin(), m_refused.end(), key) != m_refused.end()) return false;
  for (const TEntry& e : m_entries)
    if (e.key == key) return false;  // one owner a key, as on a real desktop
  m_entries.push_back({name, key});
  return true;
}

void TNullHotKeys::Unregister(const std::string& name) {
  std::erase_if(m_entries, [&](const TEntry& e) { return e.name == name; });
}

bool TNullHotKeys::IsRegistered(const std::string& name) const {
  return std::any_of(m_entries.begin(), m_entries.end(), [&](const TEntry& e) { return e.name == name; });
}

std::vector<std::string> TNullHotKeys::Registered() const {
  std::vector<std::string> names;
  for (const TEntry& e : m_entries) names.push_back(e.name);
  return names;
}

bool TNullHotKeys::Press(const std::string& name) {
  if (!IsRegistered(name)) return false;
  if (OnHotKey) OnHotKey(name);
  return true;
}

}  // namespace snapvane
