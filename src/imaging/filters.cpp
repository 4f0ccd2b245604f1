// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/filters.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <vector>

#include "imaging/imagehost.h"
#include "imaging/imageproc.h"
#include "imaging/parallel.h"

namespace snapvane {

// ---------------------------------------------------------------------------
// Presets

const std::array<TFilterPreset, 9>& FilterPresets() {
  static const std::array<TFilterPreset, 9> kPresets = {{
      {"None", {{0, 0, 0, 0, 1, 0, 0, 0, 0}, 0}},
      {"Blur", {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9}},
      {"Edges", {{1, 1, 1, 1, -8, 1, 1, 1, 1}, 1}},
      {"Emboss", {{-1, 0, 1, -1, 1, 1, -1, 0, 1}, 1}},
      {"High Pass 1", {{0, -1, 0, -1, 5, -1, 0, -1, 0}, 1}},
      {"High Pass 2", {{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1}},
      {"High Pass 3", {{1, -2, 1, -2, 5, -2, 1, -2, 1}, 1}},
      {"Low Pass 1", {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 10}},
      {"Low Pass 2", {{1, 2, 1, 2, 4, 2, 1, 2, 1}, 16}},
  }};
  return kPresets;
}

namespace {

// Lower case with '-' and '_' read as a space.
std::string FoldPresetName(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '-' || c == '_') c = ' ';
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

}  // namespace

bool FindFilterPreset(std::string_view name, TFilterRecord& record) {
  const std::string folded = FoldPresetName(name);
  for (const TFilterPreset& p : FilterPresets()) {
    if (FoldPresetName(p.name) == folded) {
      record = p.record;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// User filter

void ApplyUserFilter(TBitmap& image, const TFilterRecord& filter, const TProgressFn& progress) {
  if (image.PixelFormat() != TPixelFormat::pf24bit || image.Empty()) return;
  const int w = image.Width(), h = image.Height();
  const std::int64_t divisor = filter.divisor == 0 ? 1 : filter.divisor;
  const auto& k = filter.k;
  // Every sum reads the unchanged image.
  TBitmap source;
  CopyBitmap(image, source);
  // 64-bit: coefficients from a filter file may be any 32-bit value.
  std::int64_t kk[9];
  for (int i = 0; i < 9; ++i) kk[i] = k[static_cast<std::size_t>(i)];
  auto store = [divisor](std::uint8_t* out, std::int64_t sum) {
    const std::int64_t v = sum / divisor;  // truncates towards zero
    *out = static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
  };
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* rows[3] = {source.ScanLine(std::max(y - 1, 0)), source.ScanLine(y),
                                   source.ScanLine(std::min(y + 1, h - 1))};
    std::uint8_t* out = image.ScanLine(y);
    // Byte offsets of the left, centre and right columns of pixel x.
    auto pixel = [&](int x, int left, int centre, int right) {
      for (int c = 0; c < 3; ++c) {
        std::int64_t sum = 0;
        for (int i = 0; i < 3; ++i) {
          const std::uint8_t* r = rows[i] + c;
          sum += kk[3 * i] * r[left] + kk[3 * i + 1] * r[centre] + kk[3 * i + 2] * r[right];
        }
        store(out + 3 * x + c, sum);
      }
    };
    // Outside columns repeat the nearest one: only the first and the last
    // pixel need it.
    pixel(0, 0, 0, std::min(1, w - 1) * 3);
    for (int x = 1; x < w - 1; ++x) pixel(x, 3 * x - 3, 3 * x, 3 * x + 3);
    if (w > 1) pixel(w - 1, 3 * (w - 2), 3 * (w - 1), 3 * (w - 1));
    if (progress) progress(static_cast<int>((y + 1) * 100.0 / (h - 1 + 0.5)));
  }
}

// ---------------------------------------------------------------------------
// Morph filters
//
// The window search keeps the first pixel in reading order (top row first,
// left to right) with the greatest (smallest) luminance. With the nearest
// row/column standing in for positions outside the image, that is the same as
// searching the window clipped to the image. The search is separable: first
// along each row, the best pixel of the row's window, as a key holding the
// luminance above the column such that the larger key is the better pixel
// (brighter, then further left); then down each column over the row winners
// with the same kind of key on the row number. Each 1-D running extreme uses
// the van Herk / Gil-Werman block scheme: three comparisons per sample
// whatever the window size.

namespace {

template <bool kMax>
inline std::uint64_t Better(std::uint64_t a, std::uint64_t b) {
  if constexpr (kMax)
    return a > b ? a : b;
  else
    return a < b ? a : b;
}

// Key of a sample with luminance lum at index i: for the maximum, the larger
// key wins and a smaller index wins a tie; for the minimum, the smaller key.
template <bool kMax>
inline std::uint64_t MakeKey(unsigned lum, std::uint32_t i) {
  return (std::uint64_t{lum} << 32) | (kMax ? 0xFFFFFFFFu - i : i);
}
template <bool kMax>
inline std::uint32_t KeyIndex(std::uint64_t key) {
  const auto low = static_cast<std::uint32_t>(key);
  return kMax ? 0xFFFFFFFFu - low : low;
}
inline unsigned KeyLum(std::uint64_t key) { return static_cast<unsigned>(key >> 32); }

struct TRunScratch {
  std::vector<std::uint64_t> padded, g, h;
};

// out[i * s + c] = best of in[j * s + c] for j in [i - r, i + r] clipped to
// [0, n), for every lane c of s interleaved sequences.
template <bool kMax>
void RunningExtreme(const std::uint64_t* in, int n, int lanes, int r, std::uint64_t* out, TRunScratch& t) {
  const std::size_t s = static_cast<std::size_t>(lanes);
  const std::size_t w = 2 * static_cast<std::size_t>(r) + 1;
  const std::size_t len = (static_cast<std::size_t>(n) + 2 * r + w - 1) / w * w;
  // Outside samples take the neutral key, which never wins.
  const std::uint64_t neutral = kMax ? 0 : ~std::uint64_t{0};
  t.padded.assign(len * s, neutral);
  std::copy(in, in + static_cast<std::size_t>(n) * s, t.padded.begin() + static_cast<std::ptrdiff_t>(r * s));
  t.g.resize(len * s);
  t.h.resize(len * s);
  const std::uint64_t* p = t.padded.data();
  std::uint64_t* g = t.g.data();
  std::uint64_t* h = t.h.data();
  for (std::size_t b = 0; b < len; b += w) {
    // g: best from the block start up to i; h: best from i to the block end.
    for (std::size_t c = 0; c < s; ++c) g[b * s + c] = p[b * s + c];
    for (std::size_t i = b + 1; i < b + w; ++i)
      for (std::size_t c = 0; c < s; ++c) g[i * s + c] = Better<kMax>(g[(i - 1) * s + c], p[i * s + c]);
    const std::size_t e = b + w - 1;
    for (std::size_t c = 0; c < s; ++c) h[e * s + c] = p[e * s + c];
    for (std::size_t i = e; i-- > b;)
      for (std::size_t c = 0; c < s; ++c) h[i * s + c] = Better<kMax>(h[(i + 1) * s + c], p[i * s + c]);
  }
  // The window of output i is padded[i .. i + w - 1]: the tail of one block
  // and the head of the next.
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
    for (std::size_t c = 0; c < s; ++c) out[i * s + c] = Better<kMax>(h[i * s + c], g[(i + w - 1) * s + c]);
}

// One pass of kind kMax (maximum) or !kMax (minimum) from source into image.
template <bool kMax>
void MorphPass(const TBitmap& source, TBitmap& image, int r, const std::function<void(int)>& rowDone) {
  const int w = source.Width(), h = source.Height();
  const std::size_t W = static_cast<std::size_t>(w);
  std::vector<std::uint8_t> lum(W * static_cast<std::size_t>(h));
  // Row winners: luminance and column of the best pixel of each row window.
  std::vector<std::uint64_t> rowBest(lum.size());
  ParallelFor(0, h, 16, [&](int lo, int hi) {
    TRunScratch scratch;
    std::vector<std::uint64_t> keys(W);
    for (int y = lo; y < hi; ++y) {
      const std::uint8_t* p = source.ScanLine(y);
      std::uint8_t* l = lum.data() + static_cast<std::size_t>(y) * W;
      for (int x = 0; x < w; ++x) {
        l[x] = static_cast<std::uint8_t>(Luminance(p[3 * x + 2], p[3 * x + 1], p[3 * x]));
        keys[x] = MakeKey<kMax>(l[x], static_cast<std::uint32_t>(x));
      }
      RunningExtreme<kMax>(keys.data(), w, 1, r, rowBest.data() + static_cast<std::size_t>(y) * W, scratch);
    }
  });
  // Column pass over strips of columns, rows interleaved so the scan stays
  // cache friendly; winRow holds the winning row of each pixel's window.
  constexpr int kStrip = 64;
  std::vector<std::uint32_t> winRow(lum.size());
  ParallelFor(0, (w + kStrip - 1) / kStrip, 1, [&](int lo, int hi) {
    TRunScratch scratch;
    std::vector<std::uint64_t> keys, best;
    for (int strip = lo; strip < hi; ++strip) {
      const int x0 = strip * kStrip, sw = std::min(kStrip, w - x0);
      const std::size_t S = static_cast<std::size_t>(sw);
      keys.resize(S * static_cast<std::size_t>(h));
      best.resize(keys.size());
      for (int y = 0; y < h; ++y)
        for (int c = 0; c < sw; ++c)
          keys[y * S + c] = MakeKey<kMax>(KeyLum(rowBest[y * W + x0 + c]), static_cast<std::uint32_t>(y));
      RunningExtreme<kMax>(keys.data(), h, sw, r, best.data(), scratch);
      for (int y = 0; y < h; ++y)
        for (int c = 0; c < sw; ++c) winRow[y * W + x0 + c] = KeyIndex<kMax>(best[y * S + c]);
    }
  });
  for (int y = 0; y < h; ++y) {
    std::uint8_t* out = image.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t wy = winRow[static_cast<std::size_t>(y) * W + x];
      const std::uint64_t key = rowBest[wy * W + x];
      int sx = static_cast<int>(KeyIndex<kMax>(key)), sy = static_cast<int>(wy);
      // Nothing is brighter than the starting best 0: the centre pixel stays.
      if (kMax && KeyLum(key) == 0) sx = x, sy = y;
      const std::uint8_t* p = source.ScanLine(sy) + 3 * sx;
      out[3 * x] = p[0];
      out[3 * x + 1] = p[1];
      out[3 * x + 2] = p[2];
    }
    if (rowDone) rowDone(y + 1);
  }
}

}  // namespace

void ApplyMorphFilter(TBitmap& image, int windowSize, int position, const TProgressFn& progress) {
  if (image.PixelFormat() != TPixelFormat::pf24bit || image.Empty()) return;
  if (position < mfMaximum || position > mfClosing) return;
  const int h = image.Height();
  // A window reaching past every side is the same as the whole image.
  const int r = std::clamp(windowSize, 0, std::max(image.Width(), h));
  const bool twoPasses = position >= mfOpening;
  const double scale = twoPasses ? 50.0 : 100.0;
  TBitmap copy;
  for (int pass = 0; pass < (twoPasses ? 2 : 1); ++pass) {
    const bool maximum =
        position == mfMaximum || (position == mfOpening && pass == 1) || (position == mfClosing && pass == 0);
    CopyBitmap(image, copy);
    std::function<void(int)> rowDone;
    if (progress)
      rowDone = [&, pass](int row) { progress(static_cast<int>((pass * h + row) * scale / (h - 1 + 0.5))); };
    if (maximum)
      MorphPass<true>(copy, image, r, rowDone);
    else
      MorphPass<false>(copy, image, r, rowDone);
  }
}

// ---------------------------------------------------------------------------
// Filter files

namespace {

constexpr std::uint8_t kFilterHeader[3] = {1, 3, 3};

std::string ErrnoText(const char* what, const std::string& name) {
  return std::string(what) + " \"" + name + "\": " + std::strerror(errno);
}

}  // namespace

bool DecodeFilterFile(const std::uint8_t* data, std::size_t size, TFilterRecord& record) {
  // A short record would leave a mixture of old and new values: keep the old.
  if (size < kFilterFileSize || std::memcmp(data, kFilterHeader, 3) != 0) return false;
  auto word = [&](int i) {
    const std::uint8_t* b = data + 3 + 4 * i;
    return static_cast<std::int32_t>(std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 |
                                     std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24);
  };
  for (int i = 0; i < 9; ++i) record.k[static_cast<std::size_t>(i)] = word(i);
  record.divisor = word(9);
  return true;
}

std::array<std::uint8_t, kFilterFileSize> EncodeFilterFile(const TFilterRecord& record) {
  std::array<std::uint8_t, kFilterFileSize> bytes{1, 3, 3};
  auto put = [&](int i, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int b = 0; b < 4; ++b)
      bytes[static_cast<std::size_t>(3 + 4 * i + b)] = static_cast<std::uint8_t>(u >> (8 * b));
  };
  for (int i = 0; i < 9; ++i) put(i, record.k[static_cast<std::size_t>(i)]);
  put(9, record.divisor);
  return bytes;
}

bool LoadFilterFile(const std::string& fileName, TFilterRecord& record) {
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (!f) throw std::runtime_error(ErrnoText("Cannot open file", fileName));
  std::uint8_t bytes[kFilterFileSize];
  const std::size_t got = std::fread(bytes, 1, sizeof bytes, f);
  std::fclose(f);
  return DecodeFilterFile(bytes, got, record);
}

void SaveFilterFile(const std::string& fileName, const TFilterRecord& record) {
  const std::array<std::uint8_t, kFilterFileSize> encoded = EncodeFilterFile(record);
  const std::uint8_t* bytes = encoded.data();

  // The new file is written completely under a temporary name in the same
  // folder, then renamed over the target (atomic within one file system).
  namespace fs = std::filesystem;
  const fs::path target(fileName);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.%08x.tmp", static_cast<long>(::getpid()), counter++, rd());
    // Appended piece by piece: GCC 12 at -O3 reports a false overlap
    // (-Wrestrict) for a literal added in front of a temporary string.
    std::string name(1, '.');
    name += target.filename().string();
    name += suffix;
    temp = (folder / name).string();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw std::runtime_error(ErrnoText("Cannot create file", fileName));
  // A replaced file keeps its permissions.
  struct stat st;
  if (::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < encoded.size()) {
    const ssize_t n = ::write(fd, bytes + done, encoded.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  const int savedErrno = errno;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temp.c_str(), fileName.c_str()) == 0) return;
  if (errno == 0) errno = savedErrno;
  const std::string message = ErrnoText("Cannot write file", fileName);
  ::unlink(temp.c_str());
  throw std::runtime_error(message);
}

// ---------------------------------------------------------------------------
// Rotate page

void ApplyRotatePage(TBitmap& image, bool horizontally, bool vertically, int angle, TColor background,
                     const TProgressFn& progress) {
  TImageDocument doc(std::move(image));
  doc.SetHostBackground(background);
  {
    TImageProc proc;
    proc.AutoUndo = false;
    proc.SetAttachedView(&doc);
    if (progress) proc.OnProgress = [&](void*, int percent) { progress(percent); };
    if (horizontally) proc.MirrorImage(0);
    if (vertically) proc.MirrorImage(1);
    proc.RotateImage(angle, true);
  }
  image = std::move(doc.Image());
}

// ---------------------------------------------------------------------------
// Processing component

bool TImageProc::ApplyUserFilter(const TFilterRecord& filter) {
  return ApplyEffect(
      [&](TBitmap& area, const TProgressFn& progress) { snapvane::ApplyUserFilter(area, filter, progress); });
}

bool TImageProc::ApplyMorphFilter(int windowSize, int position) {
  return ApplyEffect([=](TBitmap& area, const TProgressFn& progress) {
    snapvane::ApplyMorphFilter(area, windowSize, position, progress);
  });
}

bool TImageProc::ApplyRotatePage(bool horizontally, bool vertically, int angle) {
  const TColor background = Background();
  return ApplyEffect([=](TBitmap& area, const TProgressFn& progress) {
    snapvane::ApplyRotatePage(area, horizontally, vertically, angle, background, progress);
  });
}

}  // namespace snapvane
