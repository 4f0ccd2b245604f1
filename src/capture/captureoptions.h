// SPDX-License-Identifier: GPL-3.0-or-later
// Options of the capture command line, shared by snapvane-cli (desktop,
// window) and the GUI binary (region, object). Header only and free of Qt,
// so the command-line front end needs no capture library.
//   KIND [--delay MS] [--cursor] [--no-hide] -o FILE
#pragma once

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace snapvane {

struct TCaptureOptions {
  std::string kind;    // desktop, window, region, object
  std::string output;  // file; the format follows the extension
  int delay = 0;       // ms before the grab
  bool cursor = false;
  bool hide = true;  // hide the application's windows (GUI only)
};

constexpr int kMaxCaptureDelayMs = 600000;  // ten minutes

inline const char* CaptureUsage() {
  return "usage: capture desktop|window|region|object [--delay MS] [--cursor] [--no-hide] -o FILE";
}

// False with a message in error when the arguments are not understood.
inline bool ParseCaptureArgs(const std::vector<std::string>& args, TCaptureOptions& options,
                             std::string& error) {
  options = TCaptureOptions();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = "missing value after " + a;
        return false;
      }
      out = args[++i];
      return true;
    };
    if (a == "-o" || a == "--output") {
      if (!value(options.output)) return false;
    } else if (a == "--delay") {
      std::string v;
      if (!value(v)) return false;
      char* end = nullptr;
      errno = 0;
      const long ms = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end || errno || ms < 0 || ms > kMaxCaptureDelayMs) {
        error = "bad delay: " + v + " (0 to " + std::to_string(kMaxCaptureDelayMs) + " ms)";
        return false;
      }
      options.delay = static_cast<int>(ms);
    } else if (a == "--cursor") {
      options.cursor = true;
    } else if (a == "--no-hide") {
      options.hide = false;
    } else if (options.kind.empty() && !a.empty() && a[0] != '-') {
      options.kind = a;
    } else {
      error = "unknown argument: " + a;
      return false;
    }
  }
  if (options.kind != "desktop" && options.kind != "window" && options.kind != "region" &&
      options.kind != "object") {
    error = options.kind.empty() ? "missing capture kind" : "unknown capture kind: " + options.kind;
    return false;
  }
  if (options.output.empty()) {
    error = "missing -o FILE";
    return false;
  }
  return true;
}

}  // namespace snapvane
