// SPDX-License-Identifier: GPL-3.0-or-later
// snapvane-cli capture: the desktop, a window, a monitor or a region into a
// file, onto standard output or onto the clipboard. The interactive forms
// (a region chosen with the mouse, a picked object) run the GUI binary's
// capture window and take its picture.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "capture/captureoptions.h"
#include "cli/cli.h"
#include "formats/bmp.h"
#include "formats/imageio.h"
#include "formats/modules.h"
#include "formats/paramfields.h"
#include "formats/registry.h"
#include "formats/safesave.h"
#include "imaging/bitmap.h"
#include "platform/desktop.h"
#include "platform/desktophints.h"
#ifndef SNAPVANE_NO_X11GRAB
#include "platform/platformchoice.h"
#include "platform/x11/x11clipholder.h"
#endif

extern char** environ;

namespace snapvane::cli {

const char* const kCaptureHelp =
    "snapvane-cli capture KIND [OPTIONS] (-o FILE | -o - | --clipboard)\n"
    "  Captures from the X display named by DISPLAY and saves the picture; the\n"
    "  format follows FILE's extension (.bmp, .png, .jpg, ...) or --format.\n"
    "  In a Wayland session (XDG_SESSION_TYPE=wayland, or SNAPVANE_PLATFORM=portal)\n"
    "  the picture comes from the desktop portal through the snapvane program;\n"
    "  there only desktop and region can be captured (Wayland shows a program\n"
    "  no other window and no pointer).\n"
    "  Kinds:\n"
    "    desktop                 the whole desktop (every monitor)\n"
    "    window [--id WINDOW]    the active window with its frame, or the\n"
    "                            window of that id (decimal or 0x hexadecimal)\n"
    "    screen [--monitor N|NAME]  the monitor under the mouse pointer, or\n"
    "                            monitor N (from 0, in the display's order) or\n"
    "                            the one of that name (RandR monitors)\n"
    "    region --geometry WxH+X+Y  that area of the desktop (clipped to it)\n"
    "    region                  an area chosen with the mouse in the region\n"
    "                            window (Esc cancels: exit status 1, nothing\n"
    "                            written)\n"
    "    object                  a window or control picked with the mouse\n"
    "                            (Esc cancels as above)\n"
    "  Options:\n"
    "  -o FILE      save into FILE (replaced only once the picture is complete)\n"
    "  -o -         write the file to standard output (PNG unless --format)\n"
    "  --clipboard  put the picture on the clipboard (image/png, image/bmp); a\n"
    "               small holder process keeps it there after this program\n"
    "               ends, until another program takes the clipboard\n"
    "  --format EXT the file type by extension (png, bmp, jpg, gif, tif, ...)\n"
    "  --quality N  JPEG quality, 1 to 100\n"
    "  --set FIELD=VALUE  any field of the parameters record, as for convert\n"
    "               (\"snapvane-cli help fields\" lists them)\n"
    "  --delay MS   wait exactly MS milliseconds (0 to 600000) before the grab;\n"
    "               nothing is shown meanwhile\n"
    "  --cursor     draw the mouse cursor into the picture\n"
    "  --no-hide    accepted for symmetry with the GUI; this program has no\n"
    "               windows of its own to hide\n";

// The holder mode: the process that keeps a picture on the clipboard.
const char* const kClipboardHolderArg = "--clipboard-holder";

int RunHolderMode() {
#ifdef SNAPVANE_NO_X11GRAB
  return kExitFailure;
#else
  return RunClipboardHolder();
#endif
}

#ifndef SNAPVANE_NO_X11GRAB
namespace {

// A BMP capture goes from the display into the file band by band, never
// held whole: the same bytes as the picture saved through the file
// component (default parameters), without allocating and filling a
// buffer of the whole screen first.
void SaveBandedBMP(TDesktop& desktop, const TDesktopRect& r, const std::string& output) {
  TSafeFileWriter out(output);
  TBMP24BandWriter writer(out.Stream(), r.Width(), r.Height(), TIOParams{});
  bool writeFailed = !writer.WriteHeaders();
  const bool grabbed = !writeFailed && desktop.GrabRectBands(r, [&](int y0, int rows, const TBitmap& band) {
    writeFailed = !writer.WriteBand(y0, rows, band);
    return !writeFailed;
  });
  if (writeFailed) {
    const std::string cause = out.WriteFailure();
    throw EFailure("cannot save " + output + ": " + (cause.empty() ? "short write" : cause));
  }
  if (!grabbed) throw EFailure("the display refused the screen grab");
  writer.Finish();
  std::string reason;
  if (!out.Commit(reason)) throw EFailure("cannot save " + output + ": " + reason);
}

std::filesystem::path SelfFolder() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self.parent_path();
}

// A program of ours beside this one (installed), or in its build-tree
// folder (../FOLDER/NAME); never looked up through the environment.
std::string OurProgram(const char* name, const char* buildFolder) {
  const std::filesystem::path folder = SelfFolder();
  for (const std::filesystem::path& p : {folder / name, folder / ".." / buildFolder / name})
    if (::access(p.c_str(), X_OK) == 0) return p.string();
  return {};
}

std::string MonitorList(const std::vector<TMonitor>& monitors) {
  std::string list;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const TDesktopRect& r = monitors[i].rect;
    list += (i ? ", " : "") + std::to_string(i) + " " + monitors[i].name + " " + std::to_string(r.Width()) +
            "x" + std::to_string(r.Height()) + "+" + std::to_string(r.left) + "+" + std::to_string(r.top);
  }
  return list;
}

TDesktopRect CaptureArea(TDesktop& desktop, const TCaptureOptions& o) {
  if (o.kind == "desktop") return desktop.DesktopRect();
  if (o.kind == "window") {
    if (!o.windowId) return desktop.ActiveWindowRect();
    TDesktopRect r;
    char id[16];
    std::snprintf(id, sizeof id, "0x%x", o.windowId);
    if (!desktop.WindowRectOf(o.windowId, r))
      throw EFailure(std::string("no window ") + id + " on the display");
    return r;
  }
  if (o.kind == "screen") {
    const std::vector<TMonitor> monitors = desktop.Monitors();
    const TMonitor* m = nullptr;
    if (!o.monitor.empty()) {
      m = FindMonitor(monitors, o.monitor);
      if (!m)
        throw EFailure("no monitor \"" + o.monitor + "\" (the monitors: " + MonitorList(monitors) + ")");
    } else {
      int x = 0, y = 0;
      desktop.CursorPos(x, y);
      m = MonitorAt(monitors, x, y);
    }
    return m ? m->rect : desktop.DesktopRect();
  }
  // A region by geometry: the part of it on the desktop.
  const TDesktopRect d = desktop.DesktopRect();
  const long long right = static_cast<long long>(o.x) + o.width,
                  bottom = static_cast<long long>(o.y) + o.height;
  TDesktopRect r{o.x, o.y, static_cast<int>(std::min<long long>(right, d.right)),
                 static_cast<int>(std::min<long long>(bottom, d.bottom))};
  if (r.left >= d.right || r.top >= d.bottom || r.Width() <= 0 || r.Height() <= 0)
    throw EFailure("the area " + std::to_string(o.width) + "x" + std::to_string(o.height) + "+" +
                   std::to_string(o.x) + "+" + std::to_string(o.y) + " lies outside the desktop (" +
                   std::to_string(d.Width()) + "x" + std::to_string(d.Height()) + ")");
  return r;
}

// The GUI's own message (its last line starting "snapvane: "), without
// that start; empty when there is none. Read at most 4 KiB.
std::string GuiMessage(const std::string& file) {
  std::string text;
  if (FILE* f = std::fopen(file.c_str(), "rb")) {
    char buffer[4096];
    text.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
    std::fclose(f);
  }
  std::string message;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.rfind("snapvane: ", 0) == 0) message = line.substr(10);
    at = end + 1;
  }
  return message;
}

// The region window or the object pick of the GUI binary (and, on a
// desktop reached through the portal, any capture), its picture read back
// from a private temporary file.
TBitmap InteractiveCapture(const TCaptureOptions& o) {
  const std::string gui = OurProgram("snapvane", "app");
  if (gui.empty()) throw EFailure("a " + o.kind + " capture needs the snapvane program beside snapvane-cli");
  char pattern[] = "/tmp/snapvane-capture-XXXXXX";
  if (!::mkdtemp(pattern)) throw EFailure("cannot make a temporary folder");
  const std::filesystem::path folder(pattern);
  const std::string file = (folder / "capture.bmp").string();
  const std::string messages = (folder / "messages.txt").string();
  std::vector<std::string> args = {gui, "--capture", o.kind, "-o", file};
  if (o.cursor) args.push_back("--cursor");
  if (!o.hide) args.push_back("--no-hide");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Ours follow from the GUI's exit status; its own message, when it
  // gave one, says why.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, gui.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (rc == 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  TBitmap image;
  std::string failure;
  if (rc != 0) {
    failure = "cannot start " + gui;
  } else if (!WIFEXITED(status)) {
    failure = "the " + o.kind + " capture window ended abnormally";
  } else if (WEXITSTATUS(status) == 3) {
    failure = "capture cancelled";
  } else if (WEXITSTATUS(status) != 0) {
    failure = GuiMessage(messages);
    if (failure.empty()) failure = "nothing was captured";
  } else {
    TImageIO io;
    io.SetAttachedBitmap(&image);
    io.LoadFromFile(file);
    if (io.Aborting || image.Empty()) failure = "the " + o.kind + " capture gave no picture";
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (!failure.empty()) throw EFailure(failure);
  return image;
}

// The part of a whole-desktop picture a --geometry names (clipped to it).
TBitmap CropToGeometry(const TBitmap& desktop, const TCaptureOptions& o) {
  const long long right = std::min<long long>(static_cast<long long>(o.x) + o.width, desktop.Width());
  const long long bottom = std::min<long long>(static_cast<long long>(o.y) + o.height, desktop.Height());
  if (o.x >= desktop.Width() || o.y >= desktop.Height() || right <= o.x || bottom <= o.y)
    throw EFailure("the area " + std::to_string(o.width) + "x" + std::to_string(o.height) + "+" +
                   std::to_string(o.x) + "+" + std::to_string(o.y) + " lies outside the desktop (" +
                   std::to_string(desktop.Width()) + "x" + std::to_string(desktop.Height()) + ")");
  const int w = static_cast<int>(right - o.x), h = static_cast<int>(bottom - o.y);
  TBitmap part(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    std::memcpy(part.ScanLine(y), desktop.ScanLine(o.y + y) + static_cast<std::size_t>(o.x) * 3,
                static_cast<std::size_t>(w) * 3);
  return part;
}

// A Wayland session: every picture comes from the desktop portal, through
// the GUI binary, which has the portal client (this program stays free of
// Qt and D-Bus, and its quick start counts for nothing beside the portal's
// round trip). What Wayland does not show a program cannot be captured.
TBitmap PortalCapture(const TCaptureOptions& o) {
  if (o.kind == "window" || o.kind == "object") throw EFailure(kNoOtherWindowsHint);
  if (o.kind == "screen") throw EFailure(kNoPointerHint);
  if (o.kind == "region" && !o.haveGeometry) return InteractiveCapture(o);
  TCaptureOptions whole = o;
  whole.kind = "desktop";
  TBitmap shot = InteractiveCapture(whole);
  if (shot.PixelFormat() != TPixelFormat::pf24bit) shot.SetPixelFormat(TPixelFormat::pf24bit);
  return o.kind == "region" ? CropToGeometry(shot, o) : shot;
}

// The file type the output is written in: --format, else the output
// name's extension, else PNG (standard output, clipboard).
const TFormatModule* OutputModule(const TCaptureOptions& o) {
  std::string ext;
  if (!o.format.empty()) {
    ext = "." + o.format;
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const TFormatModule* m = ModuleOfSaveExtension(ext);
    if (!m || !m->Write) throw EUsage("unknown output format \"" + o.format + "\"");
    return m;
  }
  if (!o.output.empty() && o.output != "-") return ModuleOfSaveExtension(LowerExtension(o.output));
  return ModuleOfSaveExtension(".png");
}

void ApplySettings(TIOParams& params, const TCaptureOptions& o) {
  if (o.quality > 0) params.JPEG_Quality = o.quality;
  for (const auto& [name, value] : o.settings) {
    std::string error;
    if (!SetParamField(params, name, value, error)) throw EUsage(error);
  }
}

std::vector<std::uint8_t> Encode(const TBitmap& page, TIOFileType type, const TCaptureOptions& o) {
  TImageIO io;
  io.SetAttachedBitmap(const_cast<TBitmap*>(&page));
  ApplySettings(io.Params(), o);
  TMemoryStream stream;
  io.SaveToStream(stream, type);
  if (io.Aborting)
    throw EFailure("cannot encode the picture" + (io.AbortReason.empty() ? "" : ": " + io.AbortReason));
  return std::move(stream.Bytes());
}

// A Wayland clipboard: wl-copy (wl-clipboard, found on the PATH) takes the
// PNG on its standard input and leaves a copy of itself serving it until
// another program takes the clipboard.
void PutOnWaylandClipboard(const TBitmap& page, const TCaptureOptions& o) {
  const std::vector<std::uint8_t> png = Encode(page, ftPNG, o);
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw EFailure("cannot make a pipe for wl-copy");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  char program[] = "wl-copy", type[] = "--type", mime[] = "image/png";
  char* argv[] = {program, type, mime, nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[0]);
  if (rc != 0) {
    ::close(pipeFds[1]);
    throw EFailure("cannot start wl-copy (is wl-clipboard installed?)");
  }
  // A wl-copy that ends early must not end us with SIGPIPE.
  void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
  std::size_t done = 0;
  while (done < png.size()) {
    const ssize_t n = ::write(pipeFds[1], png.data() + done, png.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(pipeFds[1]);
  std::signal(SIGPIPE, previous);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (done < png.size() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw EFailure("wl-copy did not take the picture");
}

void PutOnClipboard(const TBitmap& page, const TCaptureOptions& o) {
  const std::string holder = OurProgram("snapvane-cli", "cli");
  if (holder.empty()) throw EFailure("cannot find snapvane-cli itself for the clipboard holder");
  std::vector<TClipTarget> targets;
  targets.push_back({"image/png", Encode(page, ftPNG, o)});
  targets.push_back({"image/bmp", Encode(page, ftBMP, o)});
  std::string error;
  if (!StartClipboardHolder(holder, {kClipboardHolderArg}, targets, 3000, error)) throw EFailure(error);
}

void WriteStdout(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EFailure(std::string("cannot write to standard output: ") + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace
#endif

int CmdCapture(const std::vector<std::string>& args) {
  // --delay counts from the start of the command.
  const auto start = std::chrono::steady_clock::now();
  TCaptureOptions options;
  std::string error;
  if (!ParseCaptureArgs(args, options, error)) throw EUsage(error);
#ifdef SNAPVANE_NO_X11GRAB
  throw EFailure("this snapvane-cli was built without the X11 capture");
#else
  const TFormatModule* module = OutputModule(options);
  {
    // Every --set is checked before anything is captured.
    TIOParams scratch;
    ApplySettings(scratch, options);
  }
  const bool interactive = options.kind == "object" || (options.kind == "region" && !options.haveGeometry);
  TBitmap shot;
  TDesktopRect r;
  if (ChoosePlatform(PlatformEnvironment()) == TPlatformKind::Portal) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(options.delay));
    shot = PortalCapture(options);
  } else if (interactive) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(options.delay));
    shot = InteractiveCapture(options);
  } else {
    std::unique_ptr<TDesktop> desktop = CreateDesktop();
    if (!desktop) throw EFailure("cannot open the X display (is DISPLAY set?)");
    r = CaptureArea(*desktop, options);
    std::this_thread::sleep_until(start + std::chrono::milliseconds(options.delay));
    // Like other screenshot tools, the command does not wait for the file
    // to reach the disk. The save stays safe: a temporary file, renamed
    // over the target only once it is complete.
    TSafeFileWriter::SetFlushToDisk(false);
    const bool plainFile = !options.output.empty() && options.output != "-" && !options.clipboard;
    if (plainFile && !options.cursor && module && module->FileType == ftBMP && options.settings.empty()) {
      if (r.Width() <= 0 || r.Height() <= 0) throw EFailure("the captured area is empty");
      SaveBandedBMP(*desktop, r, options.output);
      return kExitOk;
    }
    if (!desktop->GrabRect(r, shot)) throw EFailure("the display refused the screen grab");
    if (shot.Empty()) throw EFailure("the captured area is empty");
    if (options.cursor) {
      TCursorImage cursor;
      if (desktop->CursorImage(cursor)) DrawCursorImage(cursor, r.left, r.top, shot);
    }
  }
  // A 24-bit capture is written as it is; other depths become 24-bit first.
  TBitmap converted;
  if (shot.PixelFormat() != TPixelFormat::pf24bit) AssignBitmap(shot, converted);
  const TBitmap& page = shot.PixelFormat() == TPixelFormat::pf24bit ? shot : converted;

  if (options.output == "-") {
    WriteStdout(Encode(page, module->FileType, options));
  } else if (!options.output.empty()) {
    TImageIO io;
    io.SetAttachedBitmap(const_cast<TBitmap*>(&page));
    ApplySettings(io.Params(), options);
    if (options.format.empty())
      io.SaveToFile(options.output);
    else
      io.SaveToFileFormat(options.output, module->FileType);
    if (io.Aborting)
      throw EFailure("cannot save " + options.output + (io.AbortReason.empty() ? "" : ": " + io.AbortReason));
  }
  if (options.clipboard) {
    if (ChoosePlatform(PlatformEnvironment()) == TPlatformKind::Portal)
      PutOnWaylandClipboard(page, options);
    else
      PutOnClipboard(page, options);
  }
  return kExitOk;
#endif
}

}  // namespace snapvane::cli
