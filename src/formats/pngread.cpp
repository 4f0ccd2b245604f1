// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/pngread.h"
#include "formats/pngwrite.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "formats/codecio.h"

namespace snapvane {

// libpng reports a fatal error through ReadError, which records the reason
// (Aborting) and jumps back to the setjmp in RunRead; the functions libpng
// can be jumped out of hold no objects with destructors. The structures
// are destroyed by a guard in ReadPNGStream, whatever happened.

namespace {

struct TPNGReadJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  TStreamReader* reader = nullptr;
  TBitmap* bitmap = nullptr;
  TIOParams* params = nullptr;
  TProgressRec* progress = nullptr;
  bool paramsOnly = false;
};

void ReadError(png_structp png, png_const_charp message) {
  auto* job = static_cast<TPNGReadJob*>(png_get_error_ptr(png));
  job->progress->Abort(TIOError::ieLibrary, std::string("PNG: ") + (message ? message : "error"));
  png_longjmp(png, 1);
}

void ReadWarning(png_structp, png_const_charp) {}

// libpng's memory, with a ceiling: libpng 1.6 reports an oversized
// ancillary chunk (beyond the chunk limit) as a warning and then still
// allocates its declared length, so a 44-byte file could ask for 1.3 GB.
// Refused blocks make libpng skip the chunk or fail cleanly.
png_voidp LimitedMalloc(png_structp, png_alloc_size_t size) {
  return size > kPNGMaxAllocation ? nullptr : std::malloc(size);
}
void LimitedFree(png_structp, png_voidp block) { std::free(block); }

void ReadData(png_structp png, png_bytep data, std::size_t length) {
  auto* job = static_cast<TPNGReadJob*>(png_get_io_ptr(png));
  if (job->reader->Read(data, length) != length) png_error(png, "unexpected end of data");
}

// A colour value of the file's bKGD chunk, brought to 8 bits: 16-bit
// samples by their high byte, 1-, 2- and 4-bit grey levels stretched to
// 0..255, a palette index by its PLTE entry.
TRGB BackgroundFromChunk(png_structp png, png_infop info, const png_color_16& bk, int colorType, int depth) {
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) && bk.index < count)
      return MakeRGB(palette[bk.index].red, palette[bk.index].green, palette[bk.index].blue);
    return TRGB{};
  }
  auto to8 = [depth](unsigned v) {
    if (depth == 16) return static_cast<int>(v >> 8);
    if (depth == 8) return static_cast<int>(v & 0xFF);
    const unsigned maxValue = (1u << depth) - 1;
    return static_cast<int>((v & maxValue) * 255 / maxValue);
  };
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0) {
    const int g = to8(bk.gray);
    return MakeRGB(g, g, g);
  }
  return MakeRGB(to8(bk.red), to8(bk.green), to8(bk.blue));
}

// PNG_Background in the form libpng takes a colour "of the screen": the
// 8-bit output samples (it widens them itself when it composites 16-bit
// samples). A one-bit grey image can only take black (0) or white (1).
png_color_16 ScaledBackground(TRGB c, int depth) {
  png_color_16 bg{};
  bg.red = c.r;
  bg.green = c.g;
  bg.blue = c.b;
  const int lum = Luminance(c.r, c.g, c.b);
  bg.gray = static_cast<png_uint_16>(depth == 1 ? (lum >= 128 ? 1 : 0) : lum);
  return bg;
}

int SamplesOf(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:  // greyscale, palette
      return 1;
  }
}

int DpiFromPixelsPerMetre(png_uint_32 ppm, int fallback) {
  const int dpi = RoundToInt(static_cast<double>(ppm) / 100.0 * 2.54);
  return dpi == 0 ? fallback : dpi;
}

// ColorMap of a palette image (an RGB file's suggested palette is not
// taken).
void CopyPalette(png_structp png, png_infop info, int colorType, TIOParams& params) {
  params.FreeColorMap();
  if (colorType != PNG_COLOR_TYPE_PALETTE) return;
  png_colorp palette = nullptr;
  int count = 0;
  if (!png_get_PLTE(png, info, &palette, &count) || count <= 0) return;
  std::vector<TRGB> map(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) map[i] = MakeRGB(palette[i].red, palette[i].green, palette[i].blue);
  params.SetColorMap(std::move(map));
}

bool PaletteIsBlackWhite(png_structp png, png_infop info) {
  png_colorp palette = nullptr;
  int count = 0;
  if (!png_get_PLTE(png, info, &palette, &count) || count < 1) return true;
  const auto is = [](const png_color& c, int v) { return c.red == v && c.green == v && c.blue == v; };
  return is(palette[0], 0) && (count < 2 || is(palette[1], 255));
}

void MakeImage(TBitmap& bitmap, int width, int height, bool oneBit) {
  const TColor fill = bitmap.FillColor();
  bitmap = TBitmap(width, height, oneBit ? TPixelFormat::pf1bit : TPixelFormat::pf24bit);
  bitmap.SetFillColor(fill);
}

// The whole read after the structures exist. May leave by ReadError's jump:
// every object with a destructor is confined to the helpers above, which
// call nothing that can fail.
void ReadSteps(TPNGReadJob& job) {
  png_structp png = job.png;
  png_infop info = job.info;
  TIOParams& params = *job.params;
  TProgressRec& progress = *job.progress;

  png_set_user_limits(png, kPNGMaxWidth, kPNGMaxHeight);
  png_set_chunk_malloc_max(png, kPNGMaxChunkBytes);
  png_set_read_fn(png, &job, ReadData);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);

  png_color_16p bk = nullptr;
  if (png_get_bKGD(png, info, &bk) && bk) {
    png_set_background_fixed(png, bk, PNG_BACKGROUND_GAMMA_FILE, 1, PNG_FP_1);
    params.PNG_Background = BackgroundFromChunk(png, info, *bk, colorType, depth);
  } else {
    png_color_16 bg = ScaledBackground(params.PNG_Background, depth);
    png_set_background_fixed(png, &bg, PNG_BACKGROUND_GAMMA_SCREEN, 0, PNG_FP_1);
  }

  const bool gray = (colorType & PNG_COLOR_MASK_COLOR) == 0;
  // A one-bit palette image is a 1-bit image only when its palette is
  // black, white; other colours are kept by expanding it to RGB.
  const bool oneBit = depth == 1 && (colorType != PNG_COLOR_TYPE_PALETTE || PaletteIsBlackWhite(png, info));
  // A transparent grey level of an 8- or 16-bit file: libpng only
  // composites it once it is an alpha channel (the level is lost when the
  // grey becomes RGB first).
  if (colorType == PNG_COLOR_TYPE_GRAY && depth >= 8 && png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE && !oneBit) png_set_expand(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && (depth == 2 || depth == 4)) png_set_expand(png);
  if (depth == 16) png_set_strip_16(png);
  if (depth == 2 || depth == 4) png_set_packing(png);
  if (gray && depth > 1) png_set_gray_to_rgb(png);
  if (!oneBit) png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  // The transformations above leave three bytes per pixel, or the packed
  // bits of a one-bit image; anything else would not fit the bitmap rows.
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  const std::size_t expected = oneBit ? (static_cast<std::size_t>(width) + 7) / 8 : std::size_t{width} * 3;
  if (rowBytes != expected) {
    progress.Abort(TIOError::ieUnsupported, "PNG pixel layout");
    return;
  }

  params.Width = static_cast<std::int32_t>(width);
  params.Height = static_cast<std::int32_t>(height);
  params.BitsPerSample = depth;
  params.SamplesPerPixel = SamplesOf(colorType);
  params.DpiX = DpiFromPixelsPerMetre(png_get_x_pixels_per_meter(png, info), DefaultDpiX);
  params.DpiY = DpiFromPixelsPerMetre(png_get_y_pixels_per_meter(png, info), DefaultDpiY);
  CopyPalette(png, info, colorType, params);
  params.PNG_Interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  if (job.paramsOnly) return;

  if (!CheckImageSize(width, height, progress)) return;
  TBitmap& bitmap = *job.bitmap;
  MakeImage(bitmap, static_cast<int>(width), static_cast<int>(height), oneBit);
  progress.Begin(static_cast<int>(height) * passes);
  int counter = 0;
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < static_cast<int>(height); ++y) {
      // Later passes complete the row already in the bitmap.
      png_bytep row = bitmap.ScanLine(y);
      png_read_rows(png, &row, nullptr, 1);
      progress.Report(++counter);
      if (progress.IsAborting()) return;
    }
  }
  png_read_end(png, nullptr);
}

bool RunRead(TPNGReadJob& job) {
  if (setjmp(png_jmpbuf(job.png))) return false;
  ReadSteps(job);
  return true;
}

}  // namespace

bool IsPNGStream(TStream& stream) {
  png_byte sig[8] = {};
  const std::size_t n = stream.Read(sig, 8);
  stream.Seek(-static_cast<std::int64_t>(n), TSeekOrigin::soCurrent);
  return n == 8 && png_sig_cmp(sig, 0, 8) == 0;
}

void ReadPNGStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress) {
  TStreamReader reader(stream);
  TPNGReadJob job;
  job.reader = &reader;
  job.bitmap = &bitmap;
  job.params = &params;
  job.progress = &progress;
  job.paramsOnly = paramsOnly;

  struct TGuard {
    TPNGReadJob& job;
    TStreamReader& reader;
    ~TGuard() {
      if (job.png) png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr);
      reader.Sync();  // the stream continues after what libpng used
    }
  } guard{job, reader};

  job.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &job, ReadError, ReadWarning, nullptr,
                                     LimitedMalloc, LimitedFree);
  if (job.png) job.info = png_create_info_struct(job.png);
  if (!job.png || !job.info) {
    progress.Abort(TIOError::ieOutOfMemory, "the PNG decoder could not be created");
    return;
  }
  try {
    RunRead(job);
  } catch (const std::bad_alloc&) {  // the image itself (libpng's blocks fail by its error hook)
    progress.Abort(TIOError::ieOutOfMemory);
  }
}

// --- Format module ---------------------------------------------------------------

namespace {

constexpr std::uint8_t kPNGSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool IsPNG(TStream& stream) {
  const TSignatureProbe p(stream);
  return p.StreamSize > 8 && p.Have >= 8 && std::memcmp(p.Bytes, kPNGSignature, 8) == 0;
}

const char* PNGVariant(const TIOParams& params) { return params.PNG_Interlaced ? " Interlaced" : nullptr; }

// The reader blends transparent pixels with the view's background.
void PNGBeforeFileRead(TIOParams& params, const std::string&, TColor background) {
  params.PNG_Background = TColor2TRGB(background);
}

TColor PNGBackground(const TIOParams& params) { return TRGB2TColor(params.PNG_Background); }

void ReadPNGModule(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress, const TReadContext& context) {
  (void)context;
  ReadPNGStream(stream, bitmap, params, paramsOnly, progress);
}

}  // namespace

const TFormatModule kPNGFormat{
    .FileType = ftPNG,
    .FormatName = "Portable Network Graphics",
    .Extensions = "PNG",
    .LoadExtensions = ".png",
    .SaveExtensions = ".png",
    .IsFormat = IsPNG,
    .Detect = TDetectStage::dsSignature,
    .Read = ReadPNGModule,
    .Write = WritePNGStream,
    .DescribeVariant = PNGVariant,
    .PrepareFileRead = PNGBeforeFileRead,
    .ReadBackground = PNGBackground,
    .ResolutionFromStream = true,
    .SaveDialogRank = 5,
    .SavePage = 128,
    .SavePageExtensions = ".png",
};

}  // namespace snapvane
