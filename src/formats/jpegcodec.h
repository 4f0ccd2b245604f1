// SPDX-License-Identifier: GPL-3.0-or-later
// What the JPEG reader (jpegread.cpp) and writer (jpegwrite.cpp) share:
// the library's error hooks, the block size of the stream managers and the
// pixel helpers of both directions. Private to the JPEG module.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "formats/ioparams.h"

namespace snapvane::jpegcodec {

// How libjpeg is left after a fatal error: its error_exit hook records the
// reason (Aborting) and jumps back to the setjmp in RunDecode / RunEncode /
// RunFinish. Everything the library could be jumped over is plain data (no
// destructors between a setjmp and the library calls it guards); buffers
// live in the caller's frame, and the codec is destroyed by a guard there.

constexpr std::size_t kBlockSize = 4096;  // source / destination block

struct TJPEGError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  TProgressRec* progress = nullptr;
  bool ignore = false;             // finishing: failures do not abort the read
  const char* override = nullptr;  // our own reason instead of the library's message
};

// Points the library's error hooks at err: a fatal error records its
// reason in progress (Aborting) and jumps to err.jump; warnings and trace
// messages are dropped.
void InitError(TJPEGError& err, TProgressRec& progress);

// Exchanges red and blue (a JPEG stored in RGB passes the library as RGB).
void SwapRB(const std::uint8_t* in, std::uint8_t* out, int width);

J_DCT_METHOD DCTMethod(TJPEGDCTMethod m);

}  // namespace snapvane::jpegcodec
