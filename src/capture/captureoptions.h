// SPDX-License-Identifier: GPL-3.0-or-later
// Options of the capture command line, shared by snapvane-cli and the GUI
// binary (region, object). Header only and free of Qt, so the command-line
// front end needs no capture library.
//   KIND [--geometry WxH+X+Y] [--id WINDOW] [--monitor N|NAME] [--delay MS]
//        [--cursor] [--no-hide] [--format EXT] [--quality N]
//        [--set FIELD=VALUE]... [--clipboard] [-o FILE|-]
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace snapvane {

struct TCaptureOptions {
  std::string kind;    // desktop, window, region, object, screen
  std::string output;  // file ("-": standard output); the format follows the extension
  int delay = 0;       // ms before the grab
  bool cursor = false;
  bool hide = true;  // hide the application's windows (GUI only)
  // region: the area, without interaction
  bool haveGeometry = false;
  int x = 0, y = 0, width = 0, height = 0;
  std::uint32_t windowId = 0;  // window: this window instead of the active one
  std::string monitor;         // screen: by number or name instead of the one under the mouse
  std::string format;          // the file type's extension ("png"), overrides the name's
  int quality = -1;            // JPEG quality 1..100 (-1: the default)
  std::vector<std::pair<std::string, std::string>> settings;  // --set FIELD=VALUE, in order
  bool clipboard = false;                                     // put the picture on the clipboard
};

// "WxH+X+Y" (W and H above 0, X and Y from 0) into the options.
inline bool ParseCaptureGeometry(const std::string& text, TCaptureOptions& options) {
  long v[4] = {0, 0, 0, 0};
  const char separators[4] = {'x', '+', '+', '\0'};
  const char* p = text.c_str();
  for (int i = 0; i < 4; ++i) {
    if (*p < '0' || *p > '9') return false;
    char* end = nullptr;
    errno = 0;
    v[i] = std::strtol(p, &end, 10);
    if (errno || v[i] > 1000000 || end - p > 7) return false;
    if (*end != separators[i]) return false;
    p = end + (i < 3 ? 1 : 0);
  }
  if (v[0] <= 0 || v[1] <= 0) return false;
  options.width = static_cast<int>(v[0]);
  options.height = static_cast<int>(v[1]);
  options.x = static_cast<int>(v[2]);
  options.y = static_cast<int>(v[3]);
  options.haveGeometry = true;
  return true;
}

constexpr int kMaxCaptureDelayMs = 600000;  // ten minutes

inline const char* CaptureUsage() {
  return "usage: capture desktop|window|region|object|screen [--geometry WxH+X+Y] [--id WINDOW]\n"
         "         [--monitor N|NAME] [--delay MS] [--cursor] [--no-hide] [--format EXT]\n"
         "         [--quality N] [--set FIELD=VALUE] [--clipboard] [-o FILE|-]";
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
    } else if (a == "--geometry") {
      std::string v;
      if (!value(v)) return false;
      if (!ParseCaptureGeometry(v, options)) {
        error = "bad geometry: " + v + " (WxH+X+Y is needed)";
        return false;
      }
    } else if (a == "--id") {
      std::string v;
      if (!value(v)) return false;
      char* end = nullptr;
      errno = 0;
      const unsigned long long id = std::strtoull(v.c_str(), &end, 0);
      if (v.empty() || v[0] == '-' || *end || errno || id == 0 || id > 0xFFFFFFFFull) {
        error = "bad window id: " + v + " (a number, 0x... for hexadecimal)";
        return false;
      }
      options.windowId = static_cast<std::uint32_t>(id);
    } else if (a == "--monitor") {
      if (!value(options.monitor)) return false;
      if (options.monitor.empty()) {
        error = "bad monitor: an empty name";
        return false;
      }
    } else if (a == "--format") {
      if (!value(options.format)) return false;
      if (!options.format.empty() && options.format[0] == '.') options.format.erase(0, 1);
      if (options.format.empty()) {
        error = "bad format: an empty extension";
        return false;
      }
    } else if (a == "--quality") {
      std::string v;
      if (!value(v)) return false;
      char* end = nullptr;
      errno = 0;
      const long q = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end || errno || q < 1 || q > 100) {
        error = "bad quality: " + v + " (1 to 100)";
        return false;
      }
      options.quality = static_cast<int>(q);
    } else if (a == "--set") {
      std::string v;
      if (!value(v)) return false;
      const std::size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) {
        error = "--set needs FIELD=VALUE, got \"" + v + "\"";
        return false;
      }
      options.settings.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (a == "--clipboard") {
      options.clipboard = true;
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
      options.kind != "object" && options.kind != "screen") {
    error = options.kind.empty() ? "missing capture kind" : "unknown capture kind: " + options.kind;
    return false;
  }
  if (options.haveGeometry && options.kind != "region") {
    error = "--geometry belongs to a region capture";
    return false;
  }
  if (options.windowId && options.kind != "window") {
    error = "--id belongs to a window capture";
    return false;
  }
  if (!options.monitor.empty() && options.kind != "screen") {
    error = "--monitor belongs to a screen capture";
    return false;
  }
  if (options.output.empty() && !options.clipboard) {
    error = "missing -o FILE (or --clipboard)";
    return false;
  }
  return true;
}

}  // namespace snapvane
