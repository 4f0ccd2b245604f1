// SPDX-License-Identifier: GPL-3.0-or-later
// Sets the number of worker threads (SNAPVANE_THREADS) for one scope, so a
// test can run the same work on one thread and on many and compare.
#pragma once

#include <cstdlib>
#include <string>

namespace snapvane::test {

class TScopedThreads {
 public:
  explicit TScopedThreads(int n) {
    if (const char* old = std::getenv("SNAPVANE_THREADS")) m_old = old, m_had = true;
    setenv("SNAPVANE_THREADS", std::to_string(n).c_str(), 1);
  }
  ~TScopedThreads() {
    if (m_had)
      setenv("SNAPVANE_THREADS", m_old.c_str(), 1);
    else
      unsetenv("SNAPVANE_THREADS");
  }
  TScopedThreads(const TScopedThreads&) = delete;
  TScopedThreads& operator=(const TScopedThreads&) = delete;

 private:
  std::string m_old;
  bool m_had = false;
};

}  // namespace snapvane::test
