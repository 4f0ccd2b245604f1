// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up step shared by the Qt test programs.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace snapvane::test {

// Under AddressSanitizer, strict_string_checks=1 reports libxkbcommon's
// strndup of an exactly sized, unterminated buffer (a valid call) while Qt
// connects to the X server, before any test runs. The test program (and
// the programs it starts) runs again with that single check off; every
// other check stays as asked.
inline void RelaxStrictStringChecks(char** argv) {
  const char* options = std::getenv("ASAN_OPTIONS");
  const char* flag = options ? std::strstr(options, "strict_string_checks=1") : nullptr;
  if (!flag) return;
  std::string relaxed(options);
  relaxed[static_cast<std::size_t>(flag - options) + std::strlen("strict_string_checks=")] = '0';
  setenv("ASAN_OPTIONS", relaxed.c_str(), 1);
  execv("/proc/self/exe", argv);  // on failure go on as we are
}

}  // namespace snapvane::test
