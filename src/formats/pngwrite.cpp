// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/pngwrite.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/pngdeflate.h"
#include "imaging/bw.h"
#include "imaging/imagepalette.h"
#include "imaging/palette.h"

namespace snapvane {

// libpng errors jump back (WriteError) to the setjmp in RunWrite; what can
// be jumped over holds no destructors. WritePNGStream then destroys the
// structures and raises the error, so no exception ever crosses libpng.

namespace {

constexpr const char* kWriteFailure = "Error on creating PNG";

struct TPNGWriteJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  TStream* stream = nullptr;
  TProgressRec* progress = nullptr;
  TIOParams* params = nullptr;
  const TBitmap* image = nullptr;        // what libpng receives (24-bit or 1-bit)
  const TImagePalette* quant = nullptr;  // 8-bit palette files only
  std::uint8_t* indexRow = nullptr;      // 8-bit palette files: width bytes
  png_color palette[256] = {};
  int paletteCount = 256;
  int colorType = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  bool shortWrite = false;
};

void WriteError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void WriteWarning(png_structp, png_const_charp) {}

// The first short write sets Aborting; later data is dropped so the file
// does not continue around a hole.
void WriteData(png_structp png, png_bytep data, std::size_t length) {
  auto* job = static_cast<TPNGWriteJob*>(png_get_io_ptr(png));
  if (job->shortWrite) return;
  if (job->stream->Write(data, length) != length) {
    job->shortWrite = true;
    job->progress->Abort(TIOError::ieShortWrite);
  }
}

void FlushData(png_structp) {}

png_uint_32 PixelsPerMetre(int dpi) {
  const double ppm = RoundHalfEven(dpi * 100.0 / 2.54);
  if (ppm <= 0) return 0;
  return ppm > 2147483647.0 ? 2147483647u : static_cast<png_uint_32>(ppm);
}

// Large true-colour and one-bit images: the image data compressed on
// several cores and written as IDAT chunks, then the end chunk. False when
// the image is too small for it to pay off (nothing has been written then).
bool WriteSegmented(TPNGWriteJob& job) {
  const TBitmap& image = *job.image;
  const int width = image.Width();
  TPNGDeflateJob data;
  data.height = image.Height();
  data.level = job.params->PNG_Compression;
  switch (job.params->PNG_Filter) {
    case pngFilterSub:
      data.filter = TPNGRowFilter::Sub;
      break;
    case pngFilterPaeth:
      data.filter = TPNGRowFilter::Paeth;
      break;
    default:
      data.filter = TPNGRowFilter::None;
      break;
  }
  if (job.depth == 1) {
    data.rowBytes = static_cast<std::size_t>((width + 7) / 8);
    data.row = [&image, n = data.rowBytes](int y, std::uint8_t* dst) {
      std::copy_n(image.ScanLine(y), n, dst);
    };
  } else {
    data.rowBytes = static_cast<std::size_t>(width) * 3;
    data.bytesPerPixel = 3;
    data.row = [&image, width](int y, std::uint8_t* dst) {  // our rows are blue, green, red
      const std::uint8_t* px = image.ScanLine(y);
      for (int x = 0; x < width; ++x, px += 3, dst += 3) {
        dst[0] = px[2];
        dst[1] = px[1];
        dst[2] = px[0];
      }
    };
  }
  if (!UseSegmentedPNGData(data)) return false;

  TProgressRec& progress = *job.progress;
  progress.Begin(data.height);
  static const png_byte kIDAT[5] = "IDAT", kIEND[5] = "IEND";
  png_structp png = job.png;
  try {
    CompressPNGData(
        data, [png](const std::uint8_t* bytes, std::size_t n) { png_write_chunk(png, kIDAT, bytes, n); },
        [&progress](int rows) {
          progress.Report(rows);
          return !progress.IsAborting();
        });
  } catch (const std::bad_alloc&) {
    progress.Abort(TIOError::ieOutOfMemory);
    return true;
  } catch (const std::exception& e) {
    progress.Abort(TIOError::ieLibrary, std::string("PNG: ") + e.what());
    return true;
  }
  if (progress.IsAborting()) return true;
  png_write_chunk(png, kIEND, nullptr, 0);
  return true;
}

void WriteSteps(TPNGWriteJob& job) {
  png_structp png = job.png;
  png_infop info = job.info;
  TIOParams& params = *job.params;
  const TBitmap& image = *job.image;
  TProgressRec& progress = *job.progress;
  const int width = image.Width();
  const int height = image.Height();

  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), job.depth,
               job.colorType, params.PNG_Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (job.colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, job.palette, job.paletteCount);
  png_set_pHYs(png, info, PixelsPerMetre(params.DpiX), PixelsPerMetre(params.DpiY), PNG_RESOLUTION_METER);
  switch (params.PNG_Filter) {
    case pngFilterNone:
      png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
      break;
    case pngFilterSub:
      png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
      break;
    case pngFilterPaeth:
      png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
      break;
    default:  // libpng's own choice
      break;
  }
  // The background colour in the range the file's samples have (8-bit
  // components for RGB, black or white for one-bit grey, the nearest
  // palette entry for a palette), so that every reader understands it.
  png_color_16 bk{};
  const TRGB bg = params.PNG_Background;
  if (job.colorType == PNG_COLOR_TYPE_PALETTE && job.quant) {
    bk.index = static_cast<png_byte>(job.quant->Lookup(bg.b, bg.g, bg.r));
  } else if (job.colorType == PNG_COLOR_TYPE_PALETTE) {
    TRGB24 entries[2];
    for (int i = 0; i < 2; ++i) entries[i] = {job.palette[i].blue, job.palette[i].green, job.palette[i].red};
    const std::uint32_t colour = (std::uint32_t{bg.r} << 16) | (std::uint32_t{bg.g} << 8) | bg.b;
    bk.index = static_cast<png_byte>(NearestPaletteColor(colour, entries, 2));
  } else if (job.colorType == PNG_COLOR_TYPE_GRAY) {
    bk.gray = Luminance(bg.r, bg.g, bg.b) >= 128 ? 1 : 0;
  } else {
    bk.red = bg.r;
    bk.green = bg.g;
    bk.blue = bg.b;
  }
  png_set_bKGD(png, info, &bk);
  png_set_compression_level(png, params.PNG_Compression);
  png_set_bgr(png);
  png_write_info(png, info);
  if (!params.PNG_Interlaced && !job.quant && WriteSegmented(job)) return;
  const int passes = png_set_interlace_handling(png);

  progress.Begin(height * passes);
  int counter = 0;
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < height; ++y) {
      png_bytep row;
      if (job.quant) {
        const std::uint8_t* px = image.ScanLine(y);
        for (int x = 0; x < width; ++x, px += 3)
          job.indexRow[x] = static_cast<std::uint8_t>(job.quant->Lookup(px));
        row = job.indexRow;
      } else {
        row = const_cast<png_bytep>(image.ScanLine(y));  // libpng only reads it
      }
      png_write_rows(png, &row, 1);
      progress.Report(++counter);
      if (progress.IsAborting()) return;
    }
  }
  png_write_end(png, info);
}

bool RunWrite(TPNGWriteJob& job) {
  if (setjmp(png_jmpbuf(job.png))) return false;
  WriteSteps(job);
  return true;
}

}  // namespace

void WritePNGStream(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
  TPNGWriteJob job;
  job.stream = &stream;
  job.progress = &progress;
  job.params = &params;
  struct TGuard {
    TPNGWriteJob& job;
    ~TGuard() {
      if (job.png) png_destroy_write_struct(&job.png, job.info ? &job.info : nullptr);
    }
  } guard{job};

  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, WriteError, WriteWarning);
  if (job.png) job.info = png_create_info_struct(job.png);
  if (!job.png || !job.info) throw EInvalidGraphic(kWriteFailure);
  png_set_write_fn(job.png, &job, WriteData, FlushData);

  // The image handed to libpng.
  TBitmap temp;
  std::unique_ptr<TImagePalette> quant;
  std::vector<std::uint8_t> indexRow;
  const bool is1bit = bitmap.PixelFormat() == TPixelFormat::pf1bit;
  if (params.SamplesPerPixel == 1 && params.BitsPerSample == 1) {
    job.colorType = PNG_COLOR_TYPE_GRAY;
    job.depth = 1;
    if (is1bit) {
      job.image = &bitmap;
    } else if (std::optional<TTwoColorImage> two = DetectTwoColors(bitmap)) {
      temp = std::move(two->image);
      job.image = &temp;
      // Two colours other than black and white keep their colours: a
      // two-entry palette at one bit per pixel, the darker colour at 0.
      if (!two->BlackAndWhite()) {
        job.colorType = PNG_COLOR_TYPE_PALETTE;
        job.paletteCount = 2;
        for (int i = 0; i < 2; ++i)
          job.palette[i] = png_color{two->colors[i].r, two->colors[i].g, two->colors[i].b};
      }
    } else {
      CopyBitmap(bitmap, temp);
      BlackWhiteDither(temp);
      job.image = &temp;
    }
  } else {
    if (is1bit || bitmap.PixelFormat() != TPixelFormat::pf24bit) {
      CopyBitmap(bitmap, temp);
      temp.SetPixelFormat(TPixelFormat::pf24bit);
      job.image = &temp;
    } else {
      job.image = &bitmap;
    }
    if (params.SamplesPerPixel == 1) {
      job.colorType = PNG_COLOR_TYPE_PALETTE;
      // The image's own colours when it has at most 256, else the quantizer's.
      quant = std::make_unique<TImagePalette>(*job.image, 256, 0);
      const std::vector<TRGB24>& pal = quant->Palette();
      for (int i = 0; i < 256; ++i) job.palette[i] = png_color{pal[i].r, pal[i].g, pal[i].b};
      indexRow.resize(static_cast<std::size_t>(std::max(job.image->Width(), 1)));
      job.quant = quant.get();
      job.indexRow = indexRow.data();
    }
  }

  if (!RunWrite(job)) throw EInvalidGraphic(kWriteFailure);  // the guard destroys the structures first
}

}  // namespace snapvane
