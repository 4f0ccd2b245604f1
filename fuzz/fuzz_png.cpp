// SPDX-License-Identifier: GPL-3.0-or-later
// PNG reader: ReadPNGStream must fail cleanly (Aborting, no crash, no hang)
// on anything. The chunk CRCs are rewritten first, so mutations reach the
// code behind libpng's CRC check instead of stopping there.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/limits.h"
#include "formats/pngread.h"

namespace {

void FixCRCs(std::vector<std::uint8_t>& d) {
  static std::uint32_t table[256];
  if (!table[1])
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
  std::size_t i = 8;
  while (i + 12 <= d.size()) {
    const std::uint32_t len =
        std::uint32_t{d[i]} << 24 | std::uint32_t{d[i + 1]} << 16 | std::uint32_t{d[i + 2]} << 8 | d[i + 3];
    if (len > d.size() - i - 12) break;
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t k = i + 4; k < i + 8 + len; ++k) c = table[(c ^ d[k]) & 0xFF] ^ (c >> 8);
    c ^= 0xFFFFFFFFu;
    for (int k = 0; k < 4; ++k) d[i + 8 + len + k] = static_cast<std::uint8_t>(c >> (24 - 8 * k));
    i += 12 + len;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace snapvane;
  SetMaxImagePixels(1u << 22);
  std::vector<std::uint8_t> bytes(data, data + size);
  // Inputs whose ninth byte (the top byte of the first chunk's length) is
  // odd keep their CRCs, so the CRC checks are fuzzed too.
  if (size > 8 && (data[8] & 1) == 0) FixCRCs(bytes);
  for (const bool paramsOnly : {false, true}) {
    TBufferStream s(bytes.data(), bytes.size());
    TBitmap image;
    TIOParams params;
    params.PNG_Background = MakeRGB(size & 0xFF, 7, 200);
    TProgressRec progress;
    ReadPNGStream(s, image, params, paramsOnly, progress);
    if (!image.Empty()) {
      volatile std::uint8_t sink = image.ScanLine(image.Height() - 1)[0];
      (void)sink;
    }
  }
  return 0;
}
