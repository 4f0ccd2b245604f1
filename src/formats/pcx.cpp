// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/pcx.h"
#include "formats/codecio.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "formats/limits.h"
#include "formats/pcxrle.h"
#include "formats/safesave.h"
#include "imaging/bw.h"
#include "imaging/palette.h"
#include "imaging/quantizer.h"

namespace snapvane {

namespace {

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

void ReadPCXStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress, std::int64_t dataSize) {
  const std::int64_t start = stream.Position();
  std::uint8_t h[128];
  if (stream.Read(h, 128) != 128) {
    progress.Abort(TIOError::ieTruncated, "PCX header");
    return;
  }
  const int bits = h[3], planes = h[65];
  if (h[0] != 10 || bits > 8 || h[2] > 1) {
    progress.Abort(TIOError::ieNotThisFormat, "PCX");
    return;
  }
  const int width = Get16(h + 8) - Get16(h + 4) + 1;
  const int height = Get16(h + 10) - Get16(h + 6) + 1;
  const int bytesPerLine = Get16(h + 66);
  if (width <= 0 || height <= 0) {
    progress.Abort(TIOError::ieInvalid, "PCX window");
    return;
  }
  const int dpiX = Get16(h + 12), dpiY = Get16(h + 14);
  if (dpiX == 0 || dpiY == 0) {
    params.DpiX = DefaultDpiX;
    params.DpiY = DefaultDpiY;
  } else {
    params.DpiX = dpiX;
    params.DpiY = dpiY;
  }
  if (dataSize <= 0) dataSize = stream.Size() - start;
  const std::int64_t available = std::max<std::int64_t>(0, std::min(dataSize, stream.Size() - start));

  // The 256-colour palette: the last 768 bytes of the data (missing bytes black).
  TRGB palette[256] = {};
  if (planes == 1 && bits > 4 && available >= 128 + 768) {
    std::uint8_t raw[768];
    stream.SetPosition(start + available - 768);
    stream.Read(raw, 768);
    for (int i = 0; i < 256; ++i) palette[i] = MakeRGB(raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]);
  }
  TRGB headerMap[16];
  for (int i = 0; i < 16; ++i) headerMap[i] = MakeRGB(h[16 + 3 * i], h[17 + 3 * i], h[18 + 3 * i]);

  // Layouts with a defined decoding; the rest are refused.
  enum Layout { kOneBit, kFourBit, kEightBit, kPlanes3, kPlanes4, kNone } layout = kNone;
  if (planes == 1 && bits == 1) layout = kOneBit;
  if (planes == 1 && bits == 4) layout = kFourBit;
  if (planes == 1 && bits == 8) layout = kEightBit;
  if (planes == 3) layout = kPlanes3;
  if (planes == 4 && bits == 1) layout = kPlanes4;

  params.BitsPerSample = layout == kPlanes4 ? 4 : bits;
  params.SamplesPerPixel = layout == kPlanes4 ? 1 : planes;
  params.Width = width;
  params.Height = height;
  params.PCX_Version = h[1];
  if (planes == 1 && bits == 8) {
    params.SetColorMap(std::vector<TRGB>(palette, palette + 256));
  } else if (layout == kPlanes4) {
    params.SetColorMap(std::vector<TRGB>(headerMap, headerMap + 16));
  } else if (planes == 1 && bits >= 1) {
    params.SetColorMap(std::vector<TRGB>(headerMap, headerMap + std::min(16, 1 << bits)));
  } else {
    params.FreeColorMap();
  }
  if (paramsOnly) return;
  if (layout == kNone) {
    progress.Abort(TIOError::ieUnsupported,
                   "PCX layout: " + std::to_string(bits) + " bits, " + std::to_string(planes) + " planes");
    return;
  }
  if (!CheckImageSize(width, height, progress)) return;
  const std::int64_t needLine = layout == kOneBit || layout == kPlanes4 ? (width + 7) / 8
                                : layout == kFourBit                    ? (width + 1) / 2
                                                                        : width;
  if (bytesPerLine < needLine) {
    progress.Abort(TIOError::ieInvalid, "PCX lines: shorter than the image width");
    return;
  }

  stream.SetPosition(start + 128);
  std::vector<std::uint8_t> body(static_cast<std::size_t>(std::max<std::int64_t>(0, available - 128)));
  body.resize(stream.Read(body.data(), body.size()));

  TBitmap image;
  image.SetSize(1, 1);
  image.SetPixelFormat(layout == kOneBit ? TPixelFormat::pf1bit : TPixelFormat::pf24bit);
  image.SetSize(width, height);
  TPCXLineDecoder decoder(body.data(), body.size(), h[2] == 1);
  std::vector<std::uint8_t> line(static_cast<std::size_t>(bytesPerLine) * 4 + 8);
  std::uint8_t* l0 = line.data();
  const double per = 100.0 / height;
  bool more = true;
  for (int y = 0; y < height && more; ++y) {
    if (progress.OnProgress) progress.OnProgress(progress.Sender, static_cast<int>(y * per));
    if (progress.IsAborting()) break;
    std::uint8_t* row = image.ScanLine(y);
    auto put = [&](int x, const TRGB& c) {
      row[3 * x] = c.b;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.r;
    };
    switch (layout) {
      case kOneBit:
        more = decoder.Next(l0, bytesPerLine);
        std::memcpy(row, l0, static_cast<std::size_t>((width + 7) / 8));
        break;
      case kFourBit:
        more = decoder.Next(l0, bytesPerLine);
        for (int x = 0; x < width; ++x) put(x, headerMap[(x & 1) ? (l0[x >> 1] & 0x0F) : (l0[x >> 1] >> 4)]);
        break;
      case kEightBit:
        more = decoder.Next(l0, bytesPerLine);
        for (int x = 0; x < width; ++x) put(x, palette[l0[x]]);
        break;
      case kPlanes3: {
        std::uint8_t* r = l0;
        std::uint8_t* g = l0 + bytesPerLine;
        std::uint8_t* b = l0 + 2 * bytesPerLine;
        more =
            decoder.Next(r, bytesPerLine) && decoder.Next(g, bytesPerLine) && decoder.Next(b, bytesPerLine);
        // Only columns that exist in every plane line.
        const int n = std::min(width, bytesPerLine);
        for (int x = 0; x < n; ++x) {
          row[3 * x] = b[x];
          row[3 * x + 1] = g[x];
          row[3 * x + 2] = r[x];
        }
        break;
      }
      case kPlanes4: {
        for (int k = 0; k < 4 && more; ++k) more = decoder.Next(l0 + k * bytesPerLine, bytesPerLine);
        for (int x = 0; x < width; ++x) {
          int index = 0;
          for (int k = 0; k < 4; ++k)
            if (l0[k * bytesPerLine + (x >> 3)] & (0x80 >> (x & 7))) index |= 1 << k;
          put(x, headerMap[index]);
        }
        break;
      }
      case kNone:
        break;
    }
  }
  bitmap = std::move(image);
}

void ReadPCXFile(const std::string& fileName, TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
  TFileStream stream(fileName, TFileMode::fmOpenRead);
  ReadPCXStream(stream, bitmap, params, false, progress, stream.Size());
}

void WritePCXStream(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
  enum Layout { kBW, k16, k256, k16M } layout;
  const int depth = params.BitsPerSample * params.SamplesPerPixel;
  if (params.BitsPerSample == 1)
    layout = kBW;
  else if (depth == 4)
    layout = k16;
  else if (depth == 8)
    layout = k256;
  else if (depth == 24)
    layout = k16M;
  else {
    progress.Abort(TIOError::ieUnsupported, "PCX layout: " + std::to_string(depth) + " bits per pixel");
    return;
  }
  const int w = bitmap.Width(), h = bitmap.Height();
  if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) {
    progress.Abort(TIOError::ieTooLargeForFormat, "a PCX file");
    return;
  }

  TBitmap temp;
  const TBitmap* image = &bitmap;
  TRGB headerMap[16] = {};
  TRGB24 palette[256] = {};
  std::unique_ptr<TQuantizer> quantizer;
  if (layout == kBW) {
    headerMap[1] = MakeRGB(255, 255, 255);
    if (bitmap.PixelFormat() != TPixelFormat::pf1bit) {
      if (std::optional<TTwoColorImage> two = DetectTwoColors(bitmap)) {
        temp = std::move(two->image);
        headerMap[0] = TRGB{two->colors[0].b, two->colors[0].g, two->colors[0].r};
        headerMap[1] = TRGB{two->colors[1].b, two->colors[1].g, two->colors[1].r};
      } else {
        CopyBitmap(bitmap, temp);
        BlackWhiteDither(temp);
      }
      image = &temp;
    }
  } else {
    if (bitmap.PixelFormat() != TPixelFormat::pf24bit) {
      CopyBitmap(bitmap, temp);
      temp.SetPixelFormat(TPixelFormat::pf24bit);
      image = &temp;
    }
    if (layout == k16 || layout == k256) {
      const int n = layout == k16 ? 16 : 256;
      quantizer = std::make_unique<TQuantizer>(*image, nullptr, n - 1, n, -1, 0);
      const auto& q = quantizer->Palette();
      for (int i = 0; i < n && i < static_cast<int>(q.size()); ++i) {
        palette[i] = q[static_cast<std::size_t>(i)];
        if (layout == k16)
          headerMap[i] = TRGB{q[static_cast<std::size_t>(i)].b, q[static_cast<std::size_t>(i)].g,
                              q[static_cast<std::size_t>(i)].r};
      }
    }
  }

  int count = w;  // data bytes per line before rounding to even
  if (layout == kBW) count = (w + 7) / 8;
  if (layout == k16) count = (w + 1) / 2;
  const int bytesPerLine = (count + 1) & ~1;
  const bool rle = params.PCX_Compression != pcxUncompressed;

  std::uint8_t hd[128] = {};
  hd[0] = 10;
  hd[1] = static_cast<std::uint8_t>(params.PCX_Version);
  hd[2] = rle ? 1 : 0;
  hd[3] = layout == kBW ? 1 : (layout == k16 ? 4 : 8);
  auto put16 = [&](int at, int v) {
    hd[at] = static_cast<std::uint8_t>(v);
    hd[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  put16(8, w - 1);
  put16(10, h - 1);
  put16(12, params.DpiX & 0xFFFF);
  put16(14, params.DpiY & 0xFFFF);
  for (int i = 0; i < 16; ++i) {
    hd[16 + 3 * i] = headerMap[i].r;
    hd[17 + 3 * i] = headerMap[i].g;
    hd[18 + 3 * i] = headerMap[i].b;
  }
  hd[65] = layout == k16M ? 3 : 1;
  put16(66, bytesPerLine);
  put16(68, layout == k16M ? 0 : 1);
  auto write = [&](const void* data, std::size_t n) {
    if (!progress.IsAborting() && !stream.WriteBuffer(data, n)) progress.Abort(TIOError::ieShortWrite);
  };
  write(hd, 128);

  std::vector<std::uint8_t> src(static_cast<std::size_t>(w) + 8, 0);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * 2 + 8, 0);
  auto emit = [&](const std::uint8_t* data, int n, int stride, int offset) {
    if (rle) {
      write(out.data(), static_cast<std::size_t>(EncodePCXLine(out.data(), data, n, stride, offset)));
    } else {
      for (int i = 0; i < n; ++i)
        out[static_cast<std::size_t>(i)] = data[offset + static_cast<std::ptrdiff_t>(i) * stride];
      if (n < bytesPerLine) out[static_cast<std::size_t>(n)] = 0;
      write(out.data(), static_cast<std::size_t>(bytesPerLine));
    }
  };
  const double per = 100.0 / h;
  for (int y = 0; y < h; ++y) {
    if (progress.OnProgress) progress.OnProgress(progress.Sender, static_cast<int>(y * per));
    if (progress.IsAborting()) break;
    const std::uint8_t* row = image->ScanLine(y);
    switch (layout) {
      case kBW:
        emit(row, count, 1, 0);
        break;
      case k16:
        std::fill(src.begin(), src.end(), 0);
        for (int x = 0; x < w; ++x) {
          const int idx = quantizer->Lookup(row + 3 * x);
          src[static_cast<std::size_t>(x >> 1)] |= static_cast<std::uint8_t>((x & 1) ? idx : idx << 4);
        }
        emit(src.data(), count, 1, 0);
        break;
      case k256:
        for (int x = 0; x < w; ++x)
          src[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(quantizer->Lookup(row + 3 * x));
        emit(src.data(), count, 1, 0);
        break;
      case k16M:
        emit(row, w, 3, 2);
        emit(row, w, 3, 1);
        emit(row, w, 3, 0);
        break;
    }
  }
  if (layout == k256 && !progress.IsAborting()) {
    std::uint8_t trailer[769];
    trailer[0] = 0x0C;
    for (int i = 0; i < 256; ++i) {
      trailer[1 + 3 * i] = palette[i].r;
      trailer[2 + 3 * i] = palette[i].g;
      trailer[3 + 3 * i] = palette[i].b;
    }
    write(trailer, sizeof trailer);
  }
}

void WritePCXFile(const std::string& fileName, const TBitmap& bitmap, TIOParams& params,
                  TProgressRec& progress) {
  TSafeFileWriter writer(fileName);
  WritePCXStream(writer.Stream(), bitmap, params, progress);
  if (progress.IsAborting()) return;
  std::string reason;
  if (!writer.Commit(reason)) progress.Abort(TIOError::ieMessage, reason);
}

// --- Format module ---------------------------------------------------------------

namespace {

bool IsPCX(TStream& stream) {
  const TSignatureProbe p(stream);
  return (p.StreamSize > 12 && p.Starts("PCX2\0", 5)) || (p.StreamSize > 4 && p.Starts("PCX\0", 4)) ||
         (p.StreamSize > 128 && p.Have >= 2 && p.Bytes[0] == 10 && p.Bytes[1] <= 5);
}

const char* PCXVariant(const TIOParams& params) {
  return params.PCX_Compression == pcxUncompressed ? " Uncompressed" : nullptr;
}

// The reader looks at the name of the file it reads.
void PCXBeforeFileRead(TIOParams& params, const std::string& fileName, TColor) {
  params.FileName = fileName;
  params.FileType = ftPCX;
}

// The context's size hint is the PCX data length.
void ReadPCXModule(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress, const TReadContext& context) {
  ReadPCXStream(stream, bitmap, params, paramsOnly, progress, context.SizeHint);
}

}  // namespace

const TFormatModule kPCXFormat{
    .FileType = ftPCX,
    .FormatName = "PaintBrush",
    .Extensions = "PCX",
    .LoadExtensions = ".pcx",
    .SaveExtensions = ".pcx",
    .IsFormat = IsPCX,
    .Detect = TDetectStage::dsSignature,
    .Read = ReadPCXModule,
    .Write = WritePCXStream,
    .DescribeVariant = PCXVariant,
    .PrepareFileRead = PCXBeforeFileRead,
    .BlockHeader = TBlockHeader::bhSized,
    .BlockSignature = "PCX2",
    .ResolutionFromStream = true,
    .SaveDialogRank = 4,
    .SavePage = 64,
    .SavePageExtensions = ".pcx",
};

}  // namespace snapvane
