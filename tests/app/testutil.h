// Small helpers shared by the shell's tests.
#pragma once

#include <QTemporaryDir>
#include <fstream>
#include <sstream>
#include <string>

namespace snapvane::test {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

}  // namespace snapvane::test
