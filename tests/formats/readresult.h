// SPDX-License-Identifier: GPL-3.0-or-later
// What one read of a reader under test gave: the image, its parameters (on
// the heap: the record is large) and whether and why the reader stopped.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "formats/ioparams.h"
#include "imaging/bitmap.h"

namespace snapvane::test {

struct TReadResult {
  TBitmap Bitmap;
  std::unique_ptr<TIOParams> Params = std::make_unique<TIOParams>();
  bool Aborted = false;
  std::string Reason;
};

// Runs read(bitmap, params, progress) on a fresh result and keeps how it ended.
template <class TReadCall>
std::unique_ptr<TReadResult> RunRead(TReadCall&& read) {
  auto r = std::make_unique<TReadResult>();
  TProgressRec progress;
  std::forward<TReadCall>(read)(r->Bitmap, *r->Params, progress);
  r->Aborted = progress.IsAborting();
  r->Reason = progress.AbortReason();
  return r;
}

}  // namespace snapvane::test
