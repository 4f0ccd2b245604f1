// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG reader: the stream as the library's source, the decode in steps
// (header, colours, parameters, scan lines), the CMYK conversion and the
// scale choice.
#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <vector>

#include "formats/codecio.h"
#include "formats/jpeg.h"
#include "formats/jpegcodec.h"
#include "formats/limits.h"

namespace snapvane {

using namespace jpegcodec;

namespace {

constexpr int kMaxRowsPerCall = 16;

// Stops a file with an absurd number of progressive scans.
void ScanMonitor(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxJPEGScans) {
    reinterpret_cast<TJPEGError*>(cinfo->err)->override = "too many progressive scans";
    (*cinfo->err->error_exit)(cinfo);
  }
}

// --- Source: blocks of 4096 bytes read from the stream -------------------------------

struct TJPEGSource {
  jpeg_source_mgr pub;
  TStream* stream = nullptr;
  bool startOfFile = true;
  bool fakeEOI = false;  // the buffer holds the end marker we supplied
  JOCTET buffer[kBlockSize];
};

void InitSource(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<TJPEGSource*>(cinfo->src);
  src->startOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<TJPEGSource*>(cinfo->src);
  std::size_t n = src->stream->Read(src->buffer, kBlockSize);
  src->fakeEOI = false;
  if (n == 0) {
    if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // A stream that runs dry ends the image: supply an end-of-image marker
    // so the library completes what it has (its warning is discarded).
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
    src->fakeEOI = true;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  src->startOfFile = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<TJPEGSource*>(cinfo->src);
  if (count <= 0) return;
  auto remaining = static_cast<std::size_t>(count);
  while (remaining > src->pub.bytes_in_buffer) {
    remaining -= src->pub.bytes_in_buffer;
    FillInputBuffer(cinfo);
    if (src->fakeEOI) return;  // nothing left to skip
  }
  src->pub.next_input_byte += remaining;
  src->pub.bytes_in_buffer -= remaining;
}

void TermSource(j_decompress_ptr) {}

// Lets the library use what an image at the pixel limit needs (whole-image
// coefficient buffers of progressive files: 2 bytes per coefficient, up to
// four components) and no more.
long MemoryLimit() {
  const std::uint64_t bytes = MaxImagePixels() * 8 + (64u << 20);
  const std::uint64_t cap = static_cast<std::uint64_t>(LONG_MAX);
  return static_cast<long>(bytes < cap ? bytes : cap);
}

// --- Reading --------------------------------------------------------------------------

struct TReadJob {
  jpeg_decompress_struct cinfo;
  TJPEGError err;
  TJPEGSource src;
  jpeg_progress_mgr monitor;
  bool created = false;
  bool rgbFile = false;
  bool cmykOut = false;
  TBitmap* bitmap = nullptr;
  TIOParams* params = nullptr;
  TProgressRec* progress = nullptr;
  bool paramsOnly = false;
  std::vector<std::uint8_t>* rowBuffer = nullptr;
};

void CopyMarkers(TReadJob& job) {
  TMarkerList& list = job.params->JPEG_MarkerList;
  list.Clear();
  bool first = true;
  for (jpeg_saved_marker_ptr m = job.cinfo.marker_list; m; m = m->next) {
    // The library writes its own JFIF header on saving.
    const bool skip = first && m->marker == JPEG_APP0;
    first = false;
    if (!skip) list.AddMarker(m->marker, m->data, m->data_length);
  }
}

int Denominator(TReadJob& job) {
  switch (job.params->JPEG_Scale) {
    case jsAuto:
      return JPEGAutoScaleDenominator(
          static_cast<int>(job.cinfo.image_width), static_cast<int>(job.cinfo.image_height),
          static_cast<std::int64_t>(job.params->Width) * static_cast<std::int64_t>(job.params->Height));
    case jsHalf:
      return 2;
    case jsQuarter:
      return 4;
    case jsEighth:
      return 8;
    default:
      return 1;
  }
}

// The colour space the file declares and the one we ask the library for:
// BGR straight into the bitmap where the library can convert, else RGB or
// CMYK rows that we convert.
void ChooseOutputColours(TReadJob& job) {
  j_decompress_ptr cinfo = &job.cinfo;
  TIOParams& params = *job.params;
  switch (cinfo->jpeg_color_space) {
    case JCS_RGB:
      params.JPEG_ColorSpace = jcRGB;
      cinfo->out_color_space = JCS_RGB;
      job.rgbFile = true;
      break;
    case JCS_GRAYSCALE:
      params.JPEG_ColorSpace = jcGrayScale;
      cinfo->out_color_space = JCS_EXT_BGR;
      break;
    case JCS_CMYK:
      params.JPEG_ColorSpace = jcCMYK;
      cinfo->out_color_space = JCS_CMYK;
      job.cmykOut = true;
      break;
    case JCS_YCCK:
      params.JPEG_ColorSpace = jcYCbCrK;
      cinfo->out_color_space = JCS_CMYK;
      job.cmykOut = true;
      break;
    case JCS_YCbCr:
      params.JPEG_ColorSpace = jcYCbCr;
      cinfo->out_color_space = JCS_EXT_BGR;
      break;
    default:  // unknown component layout: the library refuses the conversion
      cinfo->out_color_space = JCS_EXT_BGR;
      break;
  }
}

// The header's resolution, depth and the output size at the chosen scale.
void StoreHeaderParams(TReadJob& job) {
  j_decompress_ptr cinfo = &job.cinfo;
  TIOParams& params = *job.params;
  cinfo->dct_method = DCTMethod(params.JPEG_DCTMethod);

  if (cinfo->density_unit == 0 || cinfo->density_unit == 1) {
    params.DpiX = cinfo->X_density;
    params.DpiY = cinfo->Y_density;
  } else if (cinfo->density_unit == 2) {
    // Dots per centimetre; x * 2.54 truncated, in integers so that exact
    // products (50 -> 127) are not lost to binary rounding.
    params.DpiX = cinfo->X_density * 254 / 100;
    params.DpiY = cinfo->Y_density * 254 / 100;
  }

  params.BitsPerSample = 8;
  params.SamplesPerPixel = 3;
  params.FreeColorMap();
  params.JPEG_Progressive = cinfo->progressive_mode != 0;

  cinfo->scale_num = 1;
  cinfo->scale_denom = static_cast<unsigned>(Denominator(job));

  jpeg_calc_output_dimensions(cinfo);
  params.Width = static_cast<std::int32_t>(cinfo->output_width);
  params.Height = static_cast<std::int32_t>(cinfo->output_height);
}

// The decoded rows into the bitmap (already sized), with progress.
void ReadScanlines(TReadJob& job, TBitmap& bitmap) {
  j_decompress_ptr cinfo = &job.cinfo;
  const int width = bitmap.Width(), height = bitmap.Height();
  TProgressRec& progress = *job.progress;
  const bool convert = job.cmykOut || job.rgbFile;
  if (convert) job.rowBuffer->resize(static_cast<std::size_t>(width) * (job.cmykOut ? 4 : 3));
  // Several rows per call when each lands in its own bitmap row: rows top
  // to bottom at a distance that is a multiple of 4.
  const bool contiguous = height < 2 || (bitmap.ScanLine(1) - bitmap.ScanLine(0) == bitmap.RowLength() &&
                                         bitmap.RowLength() % 4 == 0);
  int block = contiguous ? cinfo->rec_outbuf_height : 1;
  if (block < 1) block = 1;
  if (block > kMaxRowsPerCall) block = kMaxRowsPerCall;

  int counter = 0;
  while (cinfo->output_scanline < cinfo->output_height) {
    const int y = static_cast<int>(cinfo->output_scanline);
    JDIMENSION got = 0;
    if (convert) {
      JSAMPROW row = job.rowBuffer->data();
      got = jpeg_read_scanlines(cinfo, &row, 1);
      if (got == 1) {
        if (job.cmykOut)
          JPEGCMYKToBGR(row, bitmap.ScanLine(y), width);
        else
          SwapRB(row, bitmap.ScanLine(y), width);
      }
    } else {
      JSAMPROW rows[kMaxRowsPerCall];
      const int n = std::min(block, height - y);
      for (int i = 0; i < n; ++i) rows[i] = bitmap.ScanLine(y + i);
      got = jpeg_read_scanlines(cinfo, rows, static_cast<JDIMENSION>(n));
    }
    if (got == 0) {  // cannot happen with a source that never suspends
      progress.Abort(TIOError::ieCorrupt, "JPEG data: the decoder made no progress");
      break;
    }
    counter += static_cast<int>(got);
    progress.Report(counter);
    if (progress.IsAborting()) break;
  }
}

// Everything between creating and finishing the decompressor: header,
// colours, parameters, rows. May leave by a jump from the library: neither
// it nor the steps it calls hold anything that needs destroying.
void DecodeSteps(TReadJob& job) {
  j_decompress_ptr cinfo = &job.cinfo;
  TIOParams& params = *job.params;

  jpeg_save_markers(cinfo, JPEG_COM, 0xFFFF);
  for (int m = 0; m < 16; ++m) jpeg_save_markers(cinfo, JPEG_APP0 + m, 0xFFFF);
  jpeg_read_header(cinfo, TRUE);
  ChooseOutputColours(job);
  StoreHeaderParams(job);
  if (job.paramsOnly) {
    // The output size is known without decoding (a progressive file would
    // otherwise be read whole by jpeg_start_decompress).
    CopyMarkers(job);
    return;
  }
  if (!CheckImageSize(cinfo->output_width, cinfo->output_height, *job.progress)) return;

  jpeg_start_decompress(cinfo);
  const int width = static_cast<int>(cinfo->output_width);
  const int height = static_cast<int>(cinfo->output_height);
  params.Width = width;
  params.Height = height;

  TBitmap& bitmap = *job.bitmap;
  const TColor fill = bitmap.FillColor();
  bitmap = TBitmap(width, height, TPixelFormat::pf24bit);
  bitmap.SetFillColor(fill);
  job.progress->Begin(height);
  ReadScanlines(job, bitmap);
  CopyMarkers(job);
}

bool RunDecode(TReadJob& job) {
  if (setjmp(job.err.jump)) return false;
  DecodeSteps(job);
  return true;
}

void RunFinish(TReadJob& job) {
  job.err.ignore = true;  // failures while finishing are ignored
  if (setjmp(job.err.jump)) return;
  jpeg_finish_decompress(&job.cinfo);
}

bool RunCreateDecompress(TReadJob& job) {
  if (setjmp(job.err.jump)) return false;
  jpeg_create_decompress(&job.cinfo);
  job.created = true;
  job.cinfo.mem->max_memory_to_use = MemoryLimit();
  job.src.pub.init_source = InitSource;
  job.src.pub.fill_input_buffer = FillInputBuffer;
  job.src.pub.skip_input_data = SkipInputData;
  job.src.pub.resync_to_restart = jpeg_resync_to_restart;
  job.src.pub.term_source = TermSource;
  job.src.pub.bytes_in_buffer = 0;
  job.src.pub.next_input_byte = nullptr;
  job.cinfo.src = &job.src.pub;
  job.monitor.progress_monitor = ScanMonitor;
  job.cinfo.progress = &job.monitor;
  return true;
}

}  // namespace

// CMYK as the library delivers it (255 = no ink) to blue, green, red.
void JPEGCMYKToBGR(const std::uint8_t* cmyk, std::uint8_t* bgr, int width) {
  for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    const unsigned k = cmyk[3];
    bgr[2] = static_cast<std::uint8_t>(cmyk[0] * k / 255);
    bgr[1] = static_cast<std::uint8_t>(cmyk[1] * k / 255);
    bgr[0] = static_cast<std::uint8_t>(cmyk[2] * k / 255);
  }
}

int JPEGAutoScaleDenominator(int imageWidth, int imageHeight, std::int64_t wantedPixels) {
  if (wantedPixels == 0) return 1;
  int best = 1;
  std::int64_t bestDiff = -1;
  for (const int d : {1, 2, 4, 8}) {
    const std::int64_t out = static_cast<std::int64_t>(imageWidth / d) * (imageHeight / d);
    const std::int64_t diff = out > wantedPixels ? out - wantedPixels : wantedPixels - out;
    if (bestDiff < 0 || diff < bestDiff) {
      best = d;
      bestDiff = diff;
    }
  }
  return best;
}

void ReadJPEGStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                    TProgressRec& progress) {
  if (!IsJPEGStream(stream)) {
    progress.Abort(TIOError::ieNotThisFormat, "JPEG");
    return;
  }
  std::vector<std::uint8_t> rowBuffer;
  // The job is large (a 4 KiB block inside); keep it off the stack.
  auto job = std::make_unique<TReadJob>();
  InitError(job->err, progress);
  job->cinfo.err = &job->err.pub;
  job->src.stream = &stream;
  job->bitmap = &bitmap;
  job->params = &params;
  job->progress = &progress;
  job->paramsOnly = paramsOnly;
  job->rowBuffer = &rowBuffer;

  // Destroys the codec on every way out, a throwing progress handler too.
  struct TGuard {
    TReadJob& job;
    ~TGuard() {
      if (job.created) jpeg_destroy_decompress(&job.cinfo);
    }
  } guard{*job};

  if (!RunCreateDecompress(*job)) return;
  bool ok = false;
  try {
    ok = RunDecode(*job);
  } catch (const std::bad_alloc&) {  // the image or a row buffer
    progress.Abort(TIOError::ieOutOfMemory);
  }
  if (ok && !paramsOnly && !progress.IsAborting()) RunFinish(*job);
  // Hand back what the decoder read ahead, so data after the image stays
  // readable from the stream.
  if (!job->src.fakeEOI && job->src.pub.bytes_in_buffer > 0)
    stream.Seek(-static_cast<std::int64_t>(job->src.pub.bytes_in_buffer), TSeekOrigin::soCurrent);
}

}  // namespace snapvane
