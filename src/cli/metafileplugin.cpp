// SPDX-License-Identifier: GPL-3.0-or-later
// The metafile renderer of the command line: a plug-in (Qt) beside the
// executable, loaded the first time a metafile is read. Until then the
// process maps no Qt library, so every other command starts as fast as
// without metafile support.
#include "cli/metafileplugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "formats/metafile.h"

namespace snapvane::cli {
namespace {

const std::string kPluginName = "libsnapvane_metafile.so";
constexpr const char* kEntryName = "SnapvaneMetafileRenderer";

#ifndef SNAPVANE_PLUGIN_RELDIR
#define SNAPVANE_PLUGIN_RELDIR "../lib/snapvane/"
#endif

// The folder of the running executable (the plug-in is installed beside
// it), from /proc rather than argv[0] so no outside input chooses the path.
std::string ExecutableFolder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The plug-in, opened once; null with the reason kept when it cannot be.
void* PluginHandle(std::string& reason) {
  static void* handle = nullptr;
  static std::string failure;
  if (handle) return handle;
  if (!failure.empty()) {
    reason = failure;
    return nullptr;
  }
  const std::string folder = ExecutableFolder();
  // Beside the executable (the build tree), else in the installed plug-in
  // folder relative to it.
  std::string errors;
  for (const std::string& dir : {folder, folder + SNAPVANE_PLUGIN_RELDIR}) {
    if (folder.empty()) break;
    const std::string path = dir + kPluginName;
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) return handle;
    const char* err = dlerror();
    if (err && access(path.c_str(), F_OK) == 0) errors = std::string(": ") + err;
  }
  failure = "cannot load the renderer plug-in " + kPluginName + " (looked beside " + folder + " and in " +
            folder + SNAPVANE_PLUGIN_RELDIR + ")" + errors;
  reason = failure;
  return nullptr;
}

TMetafileRenderer LoadRenderer(std::string& reason) {
  static TMetafileRenderer renderer = nullptr;
  if (renderer) return renderer;
  void* handle = PluginHandle(reason);
  if (!handle) return nullptr;
  using TEntry = TMetafileRenderer (*)();
  auto entry = reinterpret_cast<TEntry>(dlsym(handle, kEntryName));
  renderer = entry ? entry() : nullptr;
  if (!renderer) reason = "the renderer plug-in " + kPluginName + " has no metafile entry point";
  return renderer;
}

}  // namespace

void InstallMetafilePlugin() { InstallMetafilePlayer(&LoadRenderer); }

TTextDrawer LoadTextDrawer(std::string& reason) {
  void* handle = PluginHandle(reason);
  if (!handle) return nullptr;
  auto drawer = reinterpret_cast<TTextDrawer>(dlsym(handle, "SnapvaneDrawText"));
  if (!drawer) reason = "the renderer plug-in " + kPluginName + " has no text entry point";
  return drawer;
}

}  // namespace snapvane::cli
