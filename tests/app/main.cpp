// GUI tests need a QApplication (and a display: the shared Xvfb with
// openbox in CI).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/icons.h"

namespace {

// Under AddressSanitizer, strict_string_checks=1 reports libxkbcommon's
// strndup of an exactly sized, unterminated buffer (a valid call) while Qt
// connects to the X server, before any test runs. The tests (and the
// programs they start) run again with that single check off; every other
// check stays as asked.
void RelaxStrictStringChecks(char** argv) {
  const char* options = std::getenv("ASAN_OPTIONS");
  const char* flag = options ? std::strstr(options, "strict_string_checks=1") : nullptr;
  if (!flag) return;
  std::string relaxed(options);
  relaxed[static_cast<std::size_t>(flag - options) + std::strlen("strict_string_checks=")] = '0';
  setenv("ASAN_OPTIONS", relaxed.c_str(), 1);
  execv("/proc/self/exe", argv);  // on failure go on as we are
}

}  // namespace

int main(int argc, char** argv) {
  RelaxStrictStringChecks(argv);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  snapvane::InitAppResources();
  return RUN_ALL_TESTS();
}
