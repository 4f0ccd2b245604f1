// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/jpeg.h"
#include "formats/codecio.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace snapvane {

// How libjpeg is left after a fatal error: its error_exit hook records the
// reason (Aborting) and jumps back to the setjmp in RunDecode / RunEncode /
// RunFinish. Everything the library could be jumped over is plain data (no
// destructors between a setjmp and the library calls it guards); buffers
// live in the caller's frame, and the codec is destroyed by a guard there.

namespace {

constexpr std::size_t kBlockSize = 4096;  // source / destination block
constexpr int kMaxRowsPerCall = 16;

struct TJPEGError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  TProgressRec* progress = nullptr;
  bool ignore = false;             // finishing: failures do not abort the read
  const char* override = nullptr;  // our own reason instead of the library's message
};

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
  std::longjmp(err->jump, 1);
}

// Warnings (a premature end of data, junk before a marker) and trace
// messages are not reported.
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}

void InitError(TJPEGError& err, TProgressRec& progress) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.emit_message = EmitMessage;
  err.pub.output_message = OutputMessage;
  err.progress = &progress;
}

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

// --- Destination: blocks of 4096 bytes written to the stream --------------------------

struct TJPEGDest {
  jpeg_destination_mgr pub;
  TStream* stream = nullptr;
  TProgressRec* progress = nullptr;
  JOCTET buffer[kBlockSize];
};

void InitDestination(j_compress_ptr cinfo) {
  auto* dst = reinterpret_cast<TJPEGDest*>(cinfo->dest);
  dst->pub.next_output_byte = dst->buffer;
  dst->pub.free_in_buffer = kBlockSize;
}

// A block the stream does not take in full is a short write: Aborting, and
// a library error so that compression stops at once.
void WriteBlock(j_compress_ptr cinfo, std::size_t count) {
  auto* dst = reinterpret_cast<TJPEGDest*>(cinfo->dest);
  if (count && dst->stream->Write(dst->buffer, count) != count) {
    dst->progress->Abort(TIOError::ieShortWrite);
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dst = reinterpret_cast<TJPEGDest*>(cinfo->dest);
  WriteBlock(cinfo, kBlockSize);
  dst->pub.next_output_byte = dst->buffer;
  dst->pub.free_in_buffer = kBlockSize;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dst = reinterpret_cast<TJPEGDest*>(cinfo->dest);
  WriteBlock(cinfo, kBlockSize - dst->pub.free_in_buffer);
}

// --- Pixel conversions -------------------------------------------------------------------

// Exchanges red and blue (a JPEG stored in RGB passes the library as RGB).
void SwapRB(const std::uint8_t* in, std::uint8_t* out, int width) {
  for (int x = 0; x < width; ++x, in += 3, out += 3) {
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

// --- Writing --------------------------------------------------------------------------

struct TWriteJob {
  jpeg_compress_struct cinfo;
  TJPEGError err;
  TJPEGDest dest;
  bool created = false;
  const TBitmap* image = nullptr;
  TIOParams* params = nullptr;
  TProgressRec* progress = nullptr;
  std::vector<std::uint8_t>* rowBuffer = nullptr;
};

J_COLOR_SPACE FileColorSpace(TJPEGColorSpace cs) {
  switch (cs) {
    case jcRGB:
      return JCS_RGB;
    case jcGrayScale:
      return JCS_GRAYSCALE;
    case jcCMYK:
      return JCS_CMYK;
    case jcYCbCrK:
      return JCS_YCCK;
    default:
      return JCS_YCbCr;
  }
}

bool IsAdobeMarker(const TMarkerList& list, int i) {
  const auto& d = list.MarkerData(i);
  return list.MarkerType(i) == JPEG_APP0 + 14 && d.size() >= 5 && std::memcmp(d.data(), "Adobe", 5) == 0;
}

void EncodeSteps(TWriteJob& job) {
  j_compress_ptr cinfo = &job.cinfo;
  TIOParams& params = *job.params;
  const TBitmap& image = *job.image;
  const J_COLOR_SPACE fileSpace = FileColorSpace(params.JPEG_ColorSpace);
  const bool cmyk = fileSpace == JCS_CMYK || fileSpace == JCS_YCCK;
  const bool rgb = fileSpace == JCS_RGB;

  cinfo->image_width = static_cast<JDIMENSION>(image.Width());
  cinfo->image_height = static_cast<JDIMENSION>(image.Height());
  cinfo->input_components = cmyk ? 4 : 3;
  cinfo->in_color_space = cmyk ? JCS_CMYK : (rgb ? JCS_RGB : JCS_EXT_BGR);
  jpeg_set_defaults(cinfo);
  jpeg_set_colorspace(cinfo, fileSpace);

  cinfo->density_unit = 1;
  cinfo->X_density = static_cast<UINT16>(params.DpiX & 0xFFFF);
  cinfo->Y_density = static_cast<UINT16>(params.DpiY & 0xFFFF);
  cinfo->dct_method = DCTMethod(params.JPEG_DCTMethod);
  cinfo->optimize_coding = params.JPEG_OptimalHuffman ? TRUE : FALSE;
  // The library's range; beyond 100 its smoothing weights turn negative.
  cinfo->smoothing_factor = std::clamp(params.JPEG_Smooth, 0, 100);
  jpeg_set_quality(cinfo, params.JPEG_Quality, TRUE);
  if (params.JPEG_Progressive) jpeg_simple_progression(cinfo);

  jpeg_start_compress(cinfo, TRUE);
  const TMarkerList& markers = params.JPEG_MarkerList;
  for (int i = 0; i < markers.Count(); ++i) {
    // The library has just written an Adobe marker for this colour space;
    // an older one kept from the loaded file would come after it and
    // override its colour transform in every reader.
    if (cinfo->write_Adobe_marker && IsAdobeMarker(markers, i)) continue;
    jpeg_write_marker(cinfo, markers.MarkerType(i), markers.MarkerData(i).data(),
                      static_cast<unsigned>(markers.MarkerLength(i)));
  }

  const int width = image.Width();
  const int height = image.Height();
  if (cmyk || rgb) job.rowBuffer->resize(static_cast<std::size_t>(width) * (cmyk ? 4 : 3));
  TProgressRec& progress = *job.progress;
  progress.Begin(height);
  for (int y = 0; y < height; ++y) {
    JSAMPROW row;
    if (cmyk) {
      row = job.rowBuffer->data();
      JPEGBGRToCMYK(image.ScanLine(y), row, width);
    } else if (rgb) {
      row = job.rowBuffer->data();
      SwapRB(image.ScanLine(y), row, width);
    } else {
      row = const_cast<JSAMPROW>(image.ScanLine(y));  // the library only reads it
    }
    jpeg_write_scanlines(cinfo, &row, 1);
    progress.Report(y + 1);
    if (progress.IsAborting()) return;
  }
  jpeg_finish_compress(cinfo);
}

bool RunEncode(TWriteJob& job) {
  if (setjmp(job.err.jump)) return false;
  EncodeSteps(job);
  return true;
}

bool RunCreateCompress(TWriteJob& job) {
  if (setjmp(job.err.jump)) return false;
  jpeg_create_compress(&job.cinfo);
  job.created = true;
  job.dest.pub.init_destination = InitDestination;
  job.dest.pub.empty_output_buffer = EmptyOutputBuffer;
  job.dest.pub.term_destination = TermDestination;
  job.cinfo.dest = &job.dest.pub;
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

// Blue, green, red to CMYK in the same sense: black is the largest
// component (1 for a black pixel, so the divisions stay defined).
void JPEGBGRToCMYK(const std::uint8_t* bgr, std::uint8_t* cmyk, int width) {
  for (int x = 0; x < width; ++x, bgr += 3, cmyk += 4) {
    const unsigned r = bgr[2], g = bgr[1], b = bgr[0];
    unsigned k = r > g ? r : g;
    if (b > k) k = b;
    if (k == 0) k = 1;
    cmyk[0] = static_cast<std::uint8_t>(r * 255 / k);
    cmyk[1] = static_cast<std::uint8_t>(g * 255 / k);
    cmyk[2] = static_cast<std::uint8_t>(b * 255 / k);
    cmyk[3] = static_cast<std::uint8_t>(k);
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

bool IsJPEGStream(TStream& stream) {
  const std::int64_t pos = stream.Position();
  std::uint8_t b[3] = {};
  const std::size_t n = stream.Read(b, 3);
  stream.SetPosition(pos);
  return n == 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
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

void WriteJPEGStream(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
  TBitmap expanded;
  const TBitmap* image = &bitmap;
  if (bitmap.PixelFormat() != TPixelFormat::pf24bit) {
    CopyBitmap(bitmap, expanded);
    expanded.SetPixelFormat(TPixelFormat::pf24bit);
    image = &expanded;
  }
  std::vector<std::uint8_t> rowBuffer;
  auto job = std::make_unique<TWriteJob>();
  InitError(job->err, progress);
  job->cinfo.err = &job->err.pub;
  job->dest.stream = &stream;
  job->dest.progress = &progress;
  job->image = image;
  job->params = &params;
  job->progress = &progress;
  job->rowBuffer = &rowBuffer;

  struct TGuard {
    TWriteJob& job;
    ~TGuard() {
      if (job.created) jpeg_destroy_compress(&job.cinfo);
    }
  } guard{*job};

  if (!RunCreateCompress(*job)) return;
  if (progress.IsAborting()) return;
  RunEncode(*job);
}

// --- Format module ---------------------------------------------------------------

namespace {

bool IsJPEG(TStream& stream) {
  const TSignatureProbe p(stream);
  return (p.Have >= 3 && p.Bytes[0] == 0xFF && p.Bytes[1] == 0xD8 && p.Bytes[2] == 0xFF) ||
         (p.StreamSize > 12 && p.Starts("JFIF\0", 5));
}

const char* JPEGVariant(const TIOParams& params) {
  static const char* const kNames[] = {nullptr, " Gray level", " YCbCr", " CMYK", " YCbCrK"};
  return params.JPEG_ColorSpace <= jcYCbCrK ? kNames[params.JPEG_ColorSpace] : nullptr;
}

void ReadJPEGModule(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                    TProgressRec& progress, const TReadContext& context) {
  (void)context;
  ReadJPEGStream(stream, bitmap, params, paramsOnly, progress);
}

}  // namespace

const TFormatModule kJPEGFormat{
    .FileType = ftJPEG,
    .FormatName = "JPEG Bitmap",
    .Extensions = "JPG;JPEG;JPE",
    .LoadExtensions = ".jpg;.jpeg;.jpe",
    .SaveExtensions = ".jpg;.jpeg",
    .IsFormat = IsJPEG,
    .Detect = TDetectStage::dsSignature,
    .Read = ReadJPEGModule,
    .Write = WriteJPEGStream,
    .DescribeVariant = JPEGVariant,
    .CarriesIPTC = true,
    .BlockHeader = TBlockHeader::bhOptional,
    .BlockSignature = "JFIF",
    .ResolutionFromStream = true,
    .SaveDialogRank = 1,
    .SavePage = 4,
    .SavePageExtensions = ".jpg;.jpeg",
};

}  // namespace snapvane
