// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/gif.h"
#include "formats/codecio.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "formats/limits.h"
#include "formats/safesave.h"
#include "imaging/bw.h"
#include "imaging/palette.h"
#include "imaging/quantizer.h"

namespace snapvane {

namespace {

void ReportPercent(TProgressRec& progress, int percent) {
  if (progress.OnProgress) progress.OnProgress(progress.Sender, percent);
}

// Skips sub-blocks (count byte, data) up to the terminator or the end.
void SkipSubBlocks(TStream& stream) {
  for (;;) {
    std::uint8_t count;
    if (!stream.ReadU8(count) || count == 0) return;
    if (stream.Position() + count > stream.Size()) {
      stream.Seek(0, TSeekOrigin::soEnd);
      return;
    }
    stream.Seek(count, TSeekOrigin::soCurrent);
  }
}

// Reads a colour table of n entries stored red, green, blue, into blue,
// green, red triples. A table cut short by the end of the file keeps black
// for its missing entries.
std::vector<TRGB> ReadTable(TStream& stream, int n) {
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(n) * 3, 0);
  stream.Read(raw.data(), raw.size());
  std::vector<TRGB> table(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    table[static_cast<std::size_t>(i)] = MakeRGB(raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]);
  return table;
}

// Table for an image that has neither a local nor a global one: black and
// white for two entries, an even grey ramp otherwise.
std::vector<TRGB> FallbackTable(int n) {
  std::vector<TRGB> table(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int v = n > 1 ? i * 255 / (n - 1) : 0;
    table[static_cast<std::size_t>(i)] = MakeRGB(v, v, v);
  }
  return table;
}

}  // namespace

int ReadGIFStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                  TProgressRec& progress) {
  ReportPercent(progress, 0);
  if (progress.IsAborting()) return 0;
  std::uint8_t head[13];
  if (stream.Read(head, 13) != 13 || std::memcmp(head, "GIF", 3) != 0) {
    progress.Abort(TIOError::ieNotThisFormat, "GIF");
    return 0;
  }
  params.GIF_Version.assign(reinterpret_cast<const char*>(head), 6);
  params.GIF_WinWidth = head[6] | (head[7] << 8);
  params.GIF_WinHeight = head[8] | (head[9] << 8);
  params.GIF_Ratio = head[12];
  params.DpiX = DefaultDpiX;
  params.DpiY = DefaultDpiY;
  params.SamplesPerPixel = 1;
  const int globalSize = head[10] & 7;
  const bool hasGlobal = (head[10] & 0x80) != 0;
  std::vector<TRGB> global;
  if (hasGlobal) {
    global = ReadTable(stream, 1 << (globalSize + 1));
    if (head[11] < global.size()) params.GIF_Background = global[head[11]];
  }
  if (stream.Position() >= stream.Size())
    progress.Abort(TIOError::ieTruncated, "GIF file: nothing after its header");

  int counter = 0;
  std::uint8_t gce[4] = {0, 0, 0, 0};  // packed, delay (2), transparent index
  while (!progress.IsAborting()) {
    std::uint8_t b;
    if (!stream.ReadU8(b)) break;  // the end of the stream counts as the trailer
    if (b == 0x3B) break;
    if (b == 0x21) {
      std::uint8_t label = 0;
      stream.ReadU8(label);
      if (label == 0xF9 && counter == params.GIF_ImageIndex) {
        std::uint8_t size, term;
        stream.ReadU8(size);
        std::memset(gce, 0, sizeof gce);
        stream.Read(gce, 4);
        stream.ReadU8(term);
      } else {
        SkipSubBlocks(stream);
      }
      continue;
    }
    if (b != 0x2C) continue;  // anything else is ignored

    std::uint8_t desc[9] = {};
    stream.Read(desc, 9);
    const bool hasLocal = (desc[8] & 0x80) != 0;
    const int localSize = desc[8] & 7;
    std::vector<TRGB> local;
    if (hasLocal) local = ReadTable(stream, 1 << (localSize + 1));
    if (counter != params.GIF_ImageIndex) {
      std::uint8_t codeSize;
      stream.ReadU8(codeSize);
      SkipSubBlocks(stream);
      ++counter;
      continue;
    }

    // The chosen image.
    ReportPercent(progress, 30);
    if (progress.IsAborting()) break;
    const std::vector<TRGB>& table = hasLocal ? local : global;
    params.GIF_TranspColor = gce[3] < table.size() ? table[gce[3]] : TRGB{};
    params.GIF_XPos = desc[0] | (desc[1] << 8);
    params.GIF_YPos = desc[2] | (desc[3] << 8);
    params.Width = desc[4] | (desc[5] << 8);
    params.Height = desc[6] | (desc[7] << 8);
    params.GIF_DelayTime = gce[1] | (gce[2] << 8);
    params.GIF_FlagTranspColor = (gce[0] & 1) != 0;
    params.GIF_Interlaced = (desc[8] & 0x40) != 0;
    const int w = params.Width, h = params.Height;

    std::vector<std::uint8_t> indices;
    if (!paramsOnly) {
      if (!CheckImageSize(w, h, progress)) break;
      indices.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
      TGIFLZWDecoder decoder = params.GIF_LZWDecoder ? params.GIF_LZWDecoder : DefaultGIFLZWDecoder;
      const std::int64_t before = stream.Position();
      if (decoder) decoder(stream, h, w, params.GIF_Interlaced, indices.data());
      if (stream.Position() == before) {
        if (decoder)
          progress.Abort(TIOError::ieCorrupt, "GIF image data");
        else
          progress.Abort(TIOError::ieNoDecoder, "GIF");
        break;
      }
      ReportPercent(progress, 70);
      if (progress.IsAborting()) break;
    } else {
      std::uint8_t codeSize;
      stream.ReadU8(codeSize);
      SkipSubBlocks(stream);
    }

    params.BitsPerSample = (hasLocal ? localSize : globalSize) + 1;
    const int entries = 1 << params.BitsPerSample;
    params.SetColorMap(hasLocal || hasGlobal ? table : FallbackTable(entries));

    if (!paramsOnly) {
      const std::vector<TRGB>& map = params.ColorMap;
      const bool oneBit =
          params.BitsPerSample == 1 && map[0] == MakeRGB(0, 0, 0) && map[1] == MakeRGB(255, 255, 255);
      TBitmap image;
      image.SetSize(1, 1);
      image.SetPixelFormat(oneBit ? TPixelFormat::pf1bit : TPixelFormat::pf24bit);
      image.SetSize(w, h);
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = indices.data() + static_cast<std::size_t>(y) * w;
        std::uint8_t* row = image.ScanLine(y);
        if (oneBit) {
          std::memset(row, 0, static_cast<std::size_t>(image.RowLength()));
          for (int x = 0; x < w; ++x)
            if (src[x] == 1) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        } else {
          for (int x = 0; x < w; ++x) {
            // Indices beyond the table show black.
            const TRGB c = src[x] < map.size() ? map[src[x]] : TRGB{};
            row[3 * x] = c.b;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.r;
          }
        }
      }
      bitmap = std::move(image);
    }
    ++counter;
  }
  params.GIF_ImageCount = counter;
  if (!progress.IsAborting()) ReportPercent(progress, 100);
  return counter;
}

int ReadGIFFile(const std::string& fileName, TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
  TFileStream stream(fileName, TFileMode::fmOpenRead);
  return ReadGIFStream(stream, bitmap, params, false, progress);
}

void WriteGIFStream(TStream& stream, const TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
  ReportPercent(progress, 0);
  if (progress.IsAborting()) return;
  const int bits = params.BitsPerSample;
  if (bits < 1 || bits > 8) {
    progress.Abort(TIOError::ieUnsupported, "GIF depth: GIF files hold 1 to 8 bits per pixel");
    return;
  }
  const int w = bitmap.Width(), h = bitmap.Height();
  if (w > 0xFFFF || h > 0xFFFF) {
    progress.Abort(TIOError::ieTooLargeForFormat, "a GIF file");
    return;
  }

  // Choose the image the indices come from.
  TBitmap temp;
  const TBitmap* image = &bitmap;
  if (bits == 1) {
    if (bitmap.PixelFormat() != TPixelFormat::pf1bit) {
      if (std::optional<TTwoColorImage> two = DetectTwoColors(bitmap)) {
        temp = std::move(two->image);
      } else {
        CopyBitmap(bitmap, temp);
        BlackWhiteDither(temp);
      }
      image = &temp;
    }
  } else if (bitmap.PixelFormat() != TPixelFormat::pf24bit) {
    AssignBitmap(bitmap, temp);
    if (temp.PixelFormat() == TPixelFormat::pf1bit) temp.SetPixelFormat(TPixelFormat::pf24bit);
    image = &temp;
  }

  // Palette and one index per pixel (9 spare bytes as the unpacking allows).
  const int colours = 1 << bits;
  std::vector<TRGB24> palette;
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) + 9, 0);
  std::unique_ptr<TQuantizer> quantizer;
  if (image->PixelFormat() == TPixelFormat::pf24bit) {
    quantizer = std::make_unique<TQuantizer>(*image, nullptr, 255, colours, -1, 0);
    palette = quantizer->Palette();
    palette.resize(static_cast<std::size_t>(colours), TRGB24{0, 0, 0});
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* s = image->ScanLine(y);
      std::uint8_t* d = indices.data() + static_cast<std::size_t>(y) * w;
      for (int x = 0; x < w; ++x) d[x] = static_cast<std::uint8_t>(quantizer->Lookup(s + 3 * x));
    }
  } else {
    palette = {TRGB24{0, 0, 0}, TRGB24{255, 255, 255}};
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* s = image->ScanLine(y);
      std::uint8_t* d = indices.data() + static_cast<std::size_t>(y) * w;
      for (int x = 0; x < w; ++x) d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
    }
  }
  // Palette index of a colour: the quantizer's for 24-bit images, else the
  // nearest entry.
  auto indexOf = [&](TRGB c) {
    if (quantizer) return quantizer->Lookup(c.b, c.g, c.r);
    const std::uint32_t key = static_cast<std::uint32_t>(c.b) | (c.g << 8) | (c.r << 16);
    return NearestPaletteColor(key, palette.data(), static_cast<int>(palette.size()));
  };
  std::vector<TRGB24> rgb = palette;
  SwapPaletteByteOrder(rgb.data(), static_cast<int>(rgb.size()));
  ReportPercent(progress, 30);
  if (progress.IsAborting()) return;

  auto put = [&](const void* data, std::size_t n) {
    if (!progress.IsAborting() && !stream.WriteBuffer(data, n)) progress.Abort(TIOError::ieShortWrite);
  };
  auto put16 = [&](int v) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    put(b, 2);
  };
  char version[6] = {};
  std::memcpy(version, params.GIF_Version.data(), std::min<std::size_t>(6, params.GIF_Version.size()));
  put(version, 6);
  put16(w);
  put16(h);
  const std::uint8_t screen[3] = {static_cast<std::uint8_t>(0x80 | ((bits - 1) << 4) | (bits - 1)),
                                  static_cast<std::uint8_t>(indexOf(params.GIF_Background)), 0};
  put(screen, 3);
  put(rgb.data(), static_cast<std::size_t>(colours) * 3);
  const std::uint8_t gce[4] = {0x21, 0xF9, 4,
                               static_cast<std::uint8_t>(8 | (params.GIF_FlagTranspColor ? 1 : 0))};
  put(gce, 4);
  put16(params.GIF_DelayTime);
  const std::uint8_t gceEnd[2] = {static_cast<std::uint8_t>(indexOf(params.GIF_TranspColor)), 0};
  put(gceEnd, 2);
  const std::uint8_t sep = 0x2C;
  put(&sep, 1);
  put16(params.GIF_XPos);
  put16(params.GIF_YPos);
  put16(w);
  put16(h);
  const std::uint8_t packed = params.GIF_Interlaced ? 64 : 0;
  put(&packed, 1);
  ReportPercent(progress, 70);
  if (progress.IsAborting()) return;

  TGIFLZWEncoder encoder = params.GIF_LZWEncoder ? params.GIF_LZWEncoder : DefaultGIFLZWEncoder;
  if (!encoder) {
    progress.Abort(TIOError::ieNoEncoder, "GIF");
    return;
  }
  encoder(stream, h, w, params.GIF_Interlaced, indices.data(), bits);
  const std::uint8_t trailer = 0x3B;
  put(&trailer, 1);
  if (!progress.IsAborting()) ReportPercent(progress, 100);
}

void WriteGIFFile(const std::string& fileName, const TBitmap& bitmap, TIOParams& params,
                  TProgressRec& progress) {
  TSafeFileWriter writer(fileName);
  WriteGIFStream(writer.Stream(), bitmap, params, progress);
  if (progress.IsAborting()) return;  // the writer discards the temporary file
  std::string reason;
  if (!writer.Commit(reason)) progress.Abort(TIOError::ieMessage, reason);
}

int CountGIFImages(const std::string& fileName) {
  try {
    TFileStream stream(fileName, TFileMode::fmOpenRead);
    std::uint8_t head[13];
    if (stream.Read(head, 13) != 13 || std::memcmp(head, "GIF", 3) != 0) return 0;
    if (head[10] & 0x80) stream.Seek(3 * (1 << ((head[10] & 7) + 1)), TSeekOrigin::soCurrent);
    int count = 0;
    for (;;) {
      std::uint8_t b;
      if (!stream.ReadU8(b) || b == 0x3B) break;
      if (b == 0x21) {
        std::uint8_t label;
        stream.ReadU8(label);
        SkipSubBlocks(stream);
      } else if (b == 0x2C) {
        std::uint8_t desc[9] = {};
        stream.Read(desc, 9);
        if (desc[8] & 0x80) stream.Seek(3 * (1 << ((desc[8] & 7) + 1)), TSeekOrigin::soCurrent);
        ++count;
        std::uint8_t codeSize;
        if (!stream.ReadU8(codeSize)) break;
        SkipSubBlocks(stream);
      }
    }
    return count;
  } catch (...) {
    return 0;
  }
}

// --- Format module ---------------------------------------------------------------

namespace {

bool IsGIF(TStream& stream) {
  const TSignatureProbe p(stream);
  return p.StreamSize > 13 && p.Starts("GIF", 3);
}

const char* GIFVariant(const TIOParams& params) { return params.GIF_Interlaced ? " Interlaced" : nullptr; }

TColor GIFBackground(const TIOParams& params) {
  return TRGB2TColor(params.GIF_FlagTranspColor ? params.GIF_TranspColor : params.GIF_Background);
}

void ReadGIFModule(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress, const TReadContext& context) {
  (void)context;
  ReadGIFStream(stream, bitmap, params, paramsOnly, progress);
}

}  // namespace

const TFormatModule kGIFFormat{
    .FileType = ftGIF,
    .FormatName = "CompuServe Bitmap",
    .Extensions = "GIF",
    .LoadExtensions = ".gif",
    .SaveExtensions = ".gif",
    .IsFormat = IsGIF,
    .Detect = TDetectStage::dsSignature,
    .Read = ReadGIFModule,
    .Write = WriteGIFStream,
    .DescribeVariant = GIFVariant,
    .ReadBackground = GIFBackground,
    .SaveDialogRank = 2,
    .SavePage = 16,
    .SavePageExtensions = ".gif",
};

}  // namespace snapvane
