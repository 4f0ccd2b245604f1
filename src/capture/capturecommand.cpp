// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/capturecommand.h"

#include <cstdio>
#include <exception>

#include "capture/captureoptions.h"
#include "capture/screencapture.h"
#include "formats/imageio.h"

namespace snapvane {

// Runs one interactive or whole-desktop capture from parsed words and writes it to a file.
// Arguments are checked in two stages, first by the shared parser and then against the forms
// refused here, before any capture object exists. The picture then passes from TScreenCapture
// through a copy to TImageIO, and each stage that fails prints its message and returns its own
// exit code.
int RunCaptureCommand(const QStringList& args) {
  std::vector<std::string> words;
  for (const QString& a : args) words.push_back(a.toStdString());
  TCaptureOptions options;
  std::string error;
  if (!ParseCaptureArgs(words, options, error)) {
    std::fprintf(stderr, "snapvane: %s\n%s\n", error.c_str(), CaptureUsage());
    return 2;
  }
  // The window-free forms and the other outputs are snapvane-cli's.
  if (options.kind == "screen" || options.haveGeometry || options.windowId || !options.monitor.empty() ||
      !options.format.empty() || options.quality >= 0 || !options.settings.empty() || options.clipboard ||
      options.output == "-") {
    std::fprintf(stderr, "snapvane: this form of capture is snapvane-cli's: snapvane-cli capture %s ...\n",
                 options.kind.c_str());
    return 2;
  }
  try {
    TScreenCapture capture;
    capture.Auto = false;
    capture.Delay = options.delay;
    capture.Minimize = options.hide;
    capture.DrawCursor = options.cursor;
    std::unique_ptr<TBitmap> image;
    // Only four kinds get this far, so the last branch is object. The output name is not empty
    // either: the parser lets -o be absent only with --clipboard, which was refused above.
    if (options.kind == "desktop")
      image = capture.CaptureDesktop();
    else if (options.kind == "window")
      image = capture.CaptureActiveWindow();
    else if (options.kind == "region")
      image = capture.CaptureRegion();
    else
      image = capture.CaptureObject();
    // A null picture means cancelled and has to be tested before Empty() dereferences it; an empty
    // one counts as a failure.
    if (!image) {
      std::fprintf(stderr, "snapvane: capture cancelled\n");
      return 3;
    }
    if (image->Empty()) {
      std::fprintf(stderr, "snapvane: nothing was selected, no file written\n");
      return 1;
    }
    // Declared before io, which holds its address, so that it is destroyed after io.
    TBitmap page;
    AssignBitmap(*image, page);
    TImageIO io;
    io.SetAttachedBitmap(&page);
    io.SaveToFile(options.output);
    // A failed save can show up in this flag without an exception, so it is checked before success
    // is returned.
    if (io.Aborting) {
      std::fprintf(stderr, "snapvane: cannot save %s: %s\n", options.output.c_str(), io.AbortReason.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "snapvane: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace snapvane
