// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/jpegcodec.h"

#include <string>

namespace snapvane::jpegcodec {

namespace {

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TJPEGError*>(cinfo->err);
  if (!err->ignore) {
    char message[JMSG_LENGTH_MAX] = {};
    if (err->override)
      std::snprintf(message, sizeof message, "%s", err->override);
    else
      (*cinfo->err->format_message)(cinfo, message);
    err->progress->Abort(TIOError::ieLibrary, std::string("JPEG: ") + message);
  }
  // The library does not expect error_exit to return, so this jumps even when ignore silences the
  // report.
  std::longjmp(err->jump, 1);
}

// Warnings (a premature end of data, junk before a marker) and trace
// messages are not reported.
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}

}  // namespace

void InitError(TJPEGError& err, TProgressRec& progress) {
  // Fills in every default hook, so the replacements must follow it.
  jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.emit_message = EmitMessage;
  err.pub.output_message = OutputMessage;
  err.progress = &progress;
}

void SwapRB(const std::uint8_t* in, std::uint8_t* out, int width) {
  for (int x = 0; x < width; ++x, in += 3, out += 3) {
    // All three bytes are read before any is written, so in and out may be the same row.
    const std::uint8_t r = in[0], g = in[1], b = in[2];
    out[0] = b;
    out[1] = g;
    out[2] = r;
  }
}

J_DCT_METHOD DCTMethod(TJPEGDCTMethod m) {
  switch (m) {
    case jdIntegerFast:
      return JDCT_IFAST;
    case jdFloat:
      return JDCT_FLOAT;
    default:
      return JDCT_ISLOW;
  }
}

}  // namespace snapvane::jpegcodec
