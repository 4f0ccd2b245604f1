// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/limits.h"

#include <atomic>
#include <string>

#include "formats/ioparams.h"

namespace snapvane {

namespace {
std::atomic<std::uint64_t> g_maxPixels{kDefaultMaxImagePixels};
}

std::uint64_t MaxImagePixels() { return g_maxPixels.load(std::memory_order_relaxed); }

void SetMaxImagePixels(std::uint64_t pixels) {
  g_maxPixels.store(pixels == 0 ? kDefaultMaxImagePixels : pixels, std::memory_order_relaxed);
}

bool ImageSizeAllowed(std::int64_t width, std::int64_t height) {
  if (width < 0 || height < 0) return false;
  // Both sides fit in 63 bits; a side above the limit alone already fails,
  // which also keeps the product from overflowing.
  const std::uint64_t limit = MaxImagePixels();
  const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
  if (w == 0 || h == 0) return true;
  if (w > limit || h > limit) return false;
  return w * h <= limit;
}

bool CheckImageSize(std::int64_t width, std::int64_t height, TProgressRec& progress) {
  if (ImageSizeAllowed(width, height)) return true;
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  progress.Abort(width < 0 || height < 0 ? TIOError::ieInvalidImageSize : TIOError::ieImageTooLarge, size);
  return false;
}

}  // namespace snapvane
