// SPDX-License-Identifier: GPL-3.0-or-later
// The whole-rectangle form of a banded grab, for backends without a
// faster one.
#include "platform/desktop.h"

namespace snapvane {

bool TDesktop::GrabRectBands(const TDesktopRect& r, const TBandSink& sink) {
  TBitmap shot;
  if (!GrabRect(r, shot)) return false;
  if (shot.Empty()) return true;
  if (shot.PixelFormat() != TPixelFormat::pf24bit) shot.SetPixelFormat(TPixelFormat::pf24bit);
  return sink(0, shot.Height(), shot);
}

}  // namespace snapvane
