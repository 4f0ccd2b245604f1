// SPDX-License-Identifier: GPL-3.0-or-later
// Monitor look-ups shared by every backend.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/desktop.h"

namespace snapvane {

std::vector<TMonitor> TDesktop::Monitors() { return {TMonitor{"default", DesktopRect(), true}}; }

const TMonitor* MonitorAt(const std::vector<TMonitor>& monitors, int x, int y) {
  const TMonitor* nearest = nullptr;
  long long best = LLONG_MAX;
  for (const TMonitor& m : monitors) {
    // Where monitors overlap, the first in the list wins.
    if (m.rect.Contains(x, y)) return &m;
    // Distance from the point to the rectangle, squared.
    const long long dx = x < m.rect.left ? m.rect.left - x : (x >= m.rect.right ? x - m.rect.right + 1 : 0);
    // The bottom edge is exclusive, hence the + 1: with bottom 1080, y = 1080 is one row away from
    // the last row, 1079.
    const long long dy = y < m.rect.top ? m.rect.top - y : (y >= m.rect.bottom ? y - m.rect.bottom + 1 : 0);
    const long long d = dx * dx + dy * dy;
    // Strict comparison keeps the earlier monitor on a tie.
    if (d < best) {
      best = d;
      nearest = &m;
    }
  }
  return nearest;
}

const TMonitor* FindMonitor(const std::vector<TMonitor>& monitors, const std::string& numberOrName) {
  // Names go first, so a monitor called "1" is found before the one at index 1.
  for (const TMonitor& m : monitors)
    if (m.name == numberOrName) return &m;
  if (numberOrName.empty() ||
      !std::all_of(numberOrName.begin(), numberOrName.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return nullptr;
  // At most four digits keeps atoi within int; longer strings fail even with leading zeros, such
  // as "00002".
  if (numberOrName.size() > 4) return nullptr;
  const std::size_t n = static_cast<std::size_t>(std::atoi(numberOrName.c_str()));
  return n < monitors.size() ? &monitors[n] : nullptr;
}

}  // namespace snapvane
