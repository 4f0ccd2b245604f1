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

constexpr const char* kPluginName = "libsnapvane_metafile.so";
constexpr const char* kEntryName = "SnapvaneMetafileRenderer";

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

TMetafileRenderer LoadRenderer(std::string& reason) {
  static TMetafileRenderer renderer = nullptr;
  static std::string failure;
  if (renderer) return renderer;
  if (!failure.empty()) {
    reason = failure;
    return nullptr;
  }
  const std::string folder = ExecutableFolder();
  const std::string path = folder + kPluginName;
  void* handle = folder.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* err = dlerror();
    failure = "cannot load the metafile renderer " + path + (err ? std::string(": ") + err : std::string());
    reason = failure;
    return nullptr;
  }
  using TEntry = TMetafileRenderer (*)();
  auto entry = reinterpret_cast<TEntry>(dlsym(handle, kEntryName));
  renderer = entry ? entry() : nullptr;
  if (!renderer) {
    failure = "the metafile renderer " + path + " has no entry point";
    reason = failure;
  }
  return renderer;
}

}  // namespace

void InstallMetafilePlugin() { InstallMetafilePlayer(&LoadRenderer); }

}  // namespace snapvane::cli
