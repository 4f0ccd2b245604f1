// SPDX-License-Identifier: GPL-3.0-or-later
// snapvane-cli capture: the desktop or the active window into a file,
// without the window (region and object captures need the GUI binary).
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "capture/captureoptions.h"
#include "cli/cli.h"
#include "formats/bmp.h"
#include "formats/imageio.h"
#include "formats/registry.h"
#include "formats/safesave.h"
#include "imaging/bitmap.h"
#include "platform/desktop.h"

namespace snapvane::cli {

const char* const kCaptureHelp =
    "snapvane-cli capture desktop|window [--delay MS] [--cursor] [--no-hide] -o FILE\n"
    "  Captures the whole desktop or the active window (with its frame) of the\n"
    "  X display named by DISPLAY and saves it; the format follows FILE's\n"
    "  extension (.bmp, .png, .jpg, ...).\n"
    "  --delay MS   wait MS milliseconds (0 to 600000) before the grab\n"
    "  --cursor     draw the mouse cursor into the picture\n"
    "  --no-hide    accepted for symmetry with the GUI; this program has no\n"
    "               windows of its own to hide\n"
    "  Region and object captures need the windows: snapvane --capture region|object -o FILE\n";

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
  if (writeFailed) throw EFailure("cannot save " + output + ": short write: the stream refused data");
  if (!grabbed) throw EFailure("the display refused the screen grab");
  writer.Finish();
  std::string reason;
  if (!out.Commit(reason)) throw EFailure("cannot save " + output + ": " + reason);
}

}  // namespace
#endif

int CmdCapture(const std::vector<std::string>& args) {
  TCaptureOptions options;
  std::string error;
  if (!ParseCaptureArgs(args, options, error)) throw EUsage(error);
  if (options.kind == "region" || options.kind == "object")
    throw EUsage("a " + options.kind + " capture needs the window: use snapvane --capture " + options.kind +
                 " -o FILE");
#ifdef SNAPVANE_NO_X11GRAB
  throw EFailure("this snapvane-cli was built without the X11 capture");
#else
  std::unique_ptr<TDesktop> desktop = CreateDesktop();
  if (!desktop) throw EFailure("cannot open the X display (is DISPLAY set?)");
  if (options.delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options.delay));
  const TDesktopRect r = options.kind == "desktop" ? desktop->DesktopRect() : desktop->ActiveWindowRect();
  // Like other screenshot tools, the command does not wait for the file to
  // reach the disk. The save stays safe: a temporary file, renamed over the
  // target only once it is complete.
  TSafeFileWriter::SetFlushToDisk(false);
  if (!options.cursor && LowerExtension(options.output) == ".bmp") {
    if (r.Width() <= 0 || r.Height() <= 0) throw EFailure("the captured area is empty");
    SaveBandedBMP(*desktop, r, options.output);
    return kExitOk;
  }
  TBitmap shot;
  if (!desktop->GrabRect(r, shot)) throw EFailure("the display refused the screen grab");
  if (shot.Empty()) throw EFailure("the captured area is empty");
  if (options.cursor) {
    TCursorImage cursor;
    if (desktop->CursorImage(cursor)) DrawCursorImage(cursor, r.left, r.top, shot);
  }
  // A 24-bit capture is written as it is; other depths become 24-bit first.
  TBitmap page;
  if (shot.PixelFormat() != TPixelFormat::pf24bit) AssignBitmap(shot, page);
  TImageIO io;
  io.SetAttachedBitmap(shot.PixelFormat() == TPixelFormat::pf24bit ? &shot : &page);
  io.SaveToFile(options.output);
  if (io.Aborting)
    throw EFailure("cannot save " + options.output + (io.AbortReason.empty() ? "" : ": " + io.AbortReason));
  return kExitOk;
#endif
}

}  // namespace snapvane::cli
