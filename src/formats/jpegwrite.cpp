// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG writer: the stream as the library's destination, the encode in
// steps and the CMYK conversion.
#include <memory>
#include <vector>

#include "formats/codecio.h"
#include "formats/jpeg.h"
#include "formats/jpegcodec.h"

namespace snapvane {

using namespace jpegcodec;

namespace {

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

}  // namespace snapvane
