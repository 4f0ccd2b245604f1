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
#include "imaging/imagepalette.h"
#include "imaging/palette.h"
#include "imaging/pixelalloc.h"

namespace snapvane {

namespace {

void ReportPercent(TProgressRec& progress, int percent) {
  if (progress.OnProgress) progress.OnProgress(progress.Sender, percent);
}

// Skips sub-blocks (count byte, data) up to the terminator or the end.
void SkipSubBlocks(TStreamReader& in) {
  for (;;) {
    std::uint8_t count;
    if (!in.U8(count) || count == 0 || !in.Skip(count)) return;
  }
}

// Reads a colour table of n entries stored red, green, blue, into blue,
// green, red triples. A table cut short by the end of the file keeps black
// for its missing entries.
std::vector<TRGB> ReadTable(TStreamReader& in, int n) {
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(n) * 3, 0);
  in.Read(raw.data(), raw.size());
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

namespace {

// One palette index per pixel of the image being read: a block as large as
// the image's pixels, taken like them from the pixel allocator.
using TIndexBlock = std::vector<std::uint8_t, TPixelAllocator<std::uint8_t>>;

// The logical screen descriptor and the global colour table.
struct TGIFScreen {
  bool hasGlobal = false;
  int globalSize = 0;  // table of 1 << (globalSize + 1) entries
  std::vector<TRGB> global;
};

bool ReadScreen(TStreamReader& in, TIOParams& params, TGIFScreen& screen) {
  std::uint8_t head[13];
  if (in.Read(head, 13) != 13 || std::memcmp(head, "GIF", 3) != 0) return false;
  TByteCursor c(head + 6, 7);
  std::uint16_t width = 0, height = 0;
  std::uint8_t packed = 0, background = 0, ratio = 0;
  c.U16LE(width);
  c.U16LE(height);
  c.U8(packed);
  c.U8(background);
  c.U8(ratio);
  params.GIF_Version.assign(reinterpret_cast<const char*>(head), 6);
  params.GIF_WinWidth = width;
  params.GIF_WinHeight = height;
  params.GIF_Ratio = ratio;
  params.DpiX = DefaultDpiX;
  params.DpiY = DefaultDpiY;
  params.SamplesPerPixel = 1;
  screen.globalSize = packed & 7;
  screen.hasGlobal = (packed & 0x80) != 0;
  if (screen.hasGlobal) {
    screen.global = ReadTable(in, 1 << (screen.globalSize + 1));
    if (background < screen.global.size()) params.GIF_Background = screen.global[background];
  }
  return true;
}

// An image descriptor and its local colour table.
struct TGIFImage {
  int x = 0, y = 0, width = 0, height = 0;
  bool interlaced = false, hasLocal = false;
  int localSize = 0;
  std::vector<TRGB> local;
};

void ReadImageDescriptor(TStreamReader& in, TGIFImage& image) {
  std::uint8_t desc[9] = {};
  in.Read(desc, 9);
  TByteCursor c(desc, 9);
  std::uint16_t v[4] = {};
  for (std::uint16_t& field : v) c.U16LE(field);
  std::uint8_t packed = 0;
  c.U8(packed);
  image.x = v[0], image.y = v[1], image.width = v[2], image.height = v[3];
  image.interlaced = (packed & 0x40) != 0;
  image.hasLocal = (packed & 0x80) != 0;
  image.localSize = packed & 7;
  if (image.hasLocal) image.local = ReadTable(in, 1 << (image.localSize + 1));
}

// Skips an image's data: its code size and sub-blocks.
void SkipImageData(TStreamReader& in) {
  std::uint8_t codeSize;
  in.U8(codeSize);
  SkipSubBlocks(in);
}

// One index per pixel through the LZW decoder; false (and Aborting) when
// the data yields nothing. The decoder is a hook that reads the stream
// itself: the reader hands the stream over at its exact position and goes
// on from wherever the decoder left it.
bool DecodeIndices(TStreamReader& in, const TIOParams& params, int w, int h, TIndexBlock& indices,
                   TProgressRec& progress) {
  if (!CheckImageSize(w, h, progress)) return false;
  indices.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  TGIFLZWDecoder decoder = params.GIF_LZWDecoder ? params.GIF_LZWDecoder : DefaultGIFLZWDecoder;
  in.Sync();
  TStream& stream = in.Stream();
  const std::int64_t before = stream.Position();
  if (decoder) decoder(stream, h, w, params.GIF_Interlaced, indices.data());
  in.Restart();
  if (stream.Position() != before) return true;
  if (decoder)
    progress.Abort(TIOError::ieCorrupt, "GIF image data");
  else
    progress.Abort(TIOError::ieNoDecoder, "GIF");
  return false;
}

// The indices through the colour map: a 1-bit image for a black and white
// map of two entries, else 24 bits (indices beyond the map show black).
TBitmap IndicesToImage(const TIndexBlock& indices, int w, int h, const TIOParams& params) {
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
        const TRGB c = src[x] < map.size() ? map[src[x]] : TRGB{};
        row[3 * x] = c.b;
        row[3 * x + 1] = c.g;
        row[3 * x + 2] = c.r;
      }
    }
  }
  return image;
}

// The chosen image: its parameters (with the graphic control extension
// before it), then its pixels unless paramsOnly. False when reading ends.
bool ReadChosenImage(TStreamReader& in, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                     TProgressRec& progress, const TGIFScreen& screen, const TGIFImage& image,
                     const std::uint8_t (&gce)[4]) {
  ReportPercent(progress, 30);
  if (progress.IsAborting()) return false;
  const std::vector<TRGB>& table = image.hasLocal ? image.local : screen.global;
  params.GIF_TranspColor = gce[3] < table.size() ? table[gce[3]] : TRGB{};
  params.GIF_XPos = image.x;
  params.GIF_YPos = image.y;
  params.Width = image.width;
  params.Height = image.height;
  params.GIF_DelayTime = gce[1] | (gce[2] << 8);
  params.GIF_FlagTranspColor = (gce[0] & 1) != 0;
  params.GIF_Interlaced = image.interlaced;
  const int w = params.Width, h = params.Height;
  TIndexBlock indices;
  if (!paramsOnly) {
    if (!DecodeIndices(in, params, w, h, indices, progress)) return false;
    ReportPercent(progress, 70);
    if (progress.IsAborting()) return false;
  } else {
    SkipImageData(in);
  }
  params.BitsPerSample = (image.hasLocal ? image.localSize : screen.globalSize) + 1;
  const int entries = 1 << params.BitsPerSample;
  params.SetColorMap(image.hasLocal || screen.hasGlobal ? table : FallbackTable(entries));
  if (!paramsOnly) bitmap = IndicesToImage(indices, w, h, params);
  return true;
}

}  // namespace

int ReadGIFStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                  TProgressRec& progress) {
  ReportPercent(progress, 0);
  if (progress.IsAborting()) return 0;
  // Every byte is read through one buffered reader; the stream is left
  // after the last byte read, as if read byte by byte.
  TStreamReader in(stream);
  TGIFScreen screen;
  if (!ReadScreen(in, params, screen)) {
    in.Sync();
    progress.Abort(TIOError::ieNotThisFormat, "GIF");
    return 0;
  }
  if (in.Position() >= stream.Size())
    progress.Abort(TIOError::ieTruncated, "GIF file: nothing after its header");

  int counter = 0;
  std::uint8_t gce[4] = {0, 0, 0, 0};  // packed, delay (2), transparent index
  while (!progress.IsAborting()) {
    std::uint8_t b;
    if (!in.U8(b)) break;  // the end of the stream counts as the trailer
    if (b == 0x3B) break;
    if (b == 0x21) {
      std::uint8_t label = 0;
      in.U8(label);
      if (label == 0xF9 && counter == params.GIF_ImageIndex) {
        std::uint8_t size, term;
        in.U8(size);
        std::memset(gce, 0, sizeof gce);
        in.Read(gce, 4);
        in.U8(term);
      } else {
        SkipSubBlocks(in);
      }
      continue;
    }
    if (b != 0x2C) continue;  // anything else is ignored
    TGIFImage image;
    ReadImageDescriptor(in, image);
    if (counter != params.GIF_ImageIndex)
      SkipImageData(in);
    else if (!ReadChosenImage(in, bitmap, params, paramsOnly, progress, screen, image, gce))
      break;
    ++counter;
  }
  in.Sync();
  params.GIF_ImageCount = counter;
  if (!progress.IsAborting()) ReportPercent(progress, 100);
  return counter;
}

int ReadGIFFile(const std::string& fileName, TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
  TFileStream stream(fileName, TFileMode::fmOpenRead);
  return ReadGIFStream(stream, bitmap, params, false, progress);
}

namespace {

// The image the indices come from: 1 bit (two colours kept, others
// dithered) or the image itself, 1-bit images widened to 24 bits for
// deeper files. The result is the bitmap itself or temp; colours are the
// two colours of a 1-bit result (black, white unless the image had two
// others, darker first).
const TBitmap& IndexSource(const TBitmap& bitmap, int bits, TBitmap& temp, std::vector<TRGB24>& colours) {
  colours = {TRGB24{0, 0, 0}, TRGB24{255, 255, 255}};
  if (bits == 1) {
    if (bitmap.PixelFormat() == TPixelFormat::pf1bit) return bitmap;
    if (std::optional<TTwoColorImage> two = DetectTwoColors(bitmap)) {
      temp = std::move(two->image);
      colours = {two->colors[0], two->colors[1]};
    } else {
      CopyBitmap(bitmap, temp);
      BlackWhiteDither(temp);
    }
    return temp;
  }
  if (bitmap.PixelFormat() == TPixelFormat::pf24bit) return bitmap;
  AssignBitmap(bitmap, temp);
  if (temp.PixelFormat() == TPixelFormat::pf1bit) temp.SetPixelFormat(TPixelFormat::pf24bit);
  return temp;
}

// The palette of 1 << bits entries and one index per pixel (9 spare bytes
// as the encoder's unpacking allows).
struct TGIFIndices {
  std::vector<TRGB24> palette;
  std::vector<std::uint8_t> indices;
  std::unique_ptr<TImagePalette> quantizer;  // for 24-bit images

  // oneBitColours: the palette of a 1-bit image.
  TGIFIndices(const TBitmap& image, int bits, const std::vector<TRGB24>& oneBitColours);
  // Palette index of a colour: the quantizer's for 24-bit images, else the
  // nearest entry.
  int IndexOf(TRGB c) const {
    if (quantizer) return quantizer->Lookup(c.b, c.g, c.r);
    const std::uint32_t key = static_cast<std::uint32_t>(c.b) | (c.g << 8) | (c.r << 16);
    return NearestPaletteColor(key, palette.data(), static_cast<int>(palette.size()));
  }
};

TGIFIndices::TGIFIndices(const TBitmap& image, int bits, const std::vector<TRGB24>& oneBitColours) {
  const int colours = 1 << bits, w = image.Width(), h = image.Height();
  indices.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) + 9, 0);
  if (image.PixelFormat() == TPixelFormat::pf24bit) {
    // The image's own colours when it has no more than the palette holds.
    quantizer = std::make_unique<TImagePalette>(image, colours, 255);
    palette = quantizer->Palette();
    palette.resize(static_cast<std::size_t>(colours), TRGB24{0, 0, 0});
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* s = image.ScanLine(y);
      std::uint8_t* d = indices.data() + static_cast<std::size_t>(y) * w;
      for (int x = 0; x < w; ++x) d[x] = static_cast<std::uint8_t>(quantizer->Lookup(s + 3 * x));
    }
  } else {
    palette = oneBitColours;
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* s = image.ScanLine(y);
      std::uint8_t* d = indices.data() + static_cast<std::size_t>(y) * w;
      for (int x = 0; x < w; ++x) d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
    }
  }
}

// Header, screen descriptor, global colour table, graphic control
// extension and image descriptor: everything before the image data.
void WriteGIFHeader(TStreamWriter& out, const TIOParams& params, const TGIFIndices& gif, int bits, int w,
                    int h) {
  const int colours = 1 << bits;
  std::vector<TRGB24> rgb = gif.palette;
  SwapPaletteByteOrder(rgb.data(), static_cast<int>(rgb.size()));
  char version[6] = {};
  std::memcpy(version, params.GIF_Version.data(), std::min<std::size_t>(6, params.GIF_Version.size()));
  out.Write(version, 6);
  out.U16LE(static_cast<std::uint16_t>(w));
  out.U16LE(static_cast<std::uint16_t>(h));
  const std::uint8_t screen[3] = {static_cast<std::uint8_t>(0x80 | ((bits - 1) << 4) | (bits - 1)),
                                  static_cast<std::uint8_t>(gif.IndexOf(params.GIF_Background)), 0};
  out.Write(screen, 3);
  out.Write(rgb.data(), static_cast<std::size_t>(colours) * 3);
  const std::uint8_t gce[4] = {0x21, 0xF9, 4,
                               static_cast<std::uint8_t>(8 | (params.GIF_FlagTranspColor ? 1 : 0))};
  out.Write(gce, 4);
  out.U16LE(static_cast<std::uint16_t>(params.GIF_DelayTime));
  const std::uint8_t gceEnd[2] = {static_cast<std::uint8_t>(gif.IndexOf(params.GIF_TranspColor)), 0};
  out.Write(gceEnd, 2);
  out.U8(0x2C);
  out.U16LE(static_cast<std::uint16_t>(params.GIF_XPos));
  out.U16LE(static_cast<std::uint16_t>(params.GIF_YPos));
  out.U16LE(static_cast<std::uint16_t>(w));
  out.U16LE(static_cast<std::uint16_t>(h));
  out.U8(params.GIF_Interlaced ? 64 : 0);
}

}  // namespace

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
  TBitmap temp;
  std::vector<TRGB24> oneBitColours;
  const TBitmap& source = IndexSource(bitmap, bits, temp, oneBitColours);
  const TGIFIndices gif(source, bits, oneBitColours);
  ReportPercent(progress, 30);
  if (progress.IsAborting()) return;

  TStreamWriter out(stream, progress);
  WriteGIFHeader(out, params, gif, bits, w, h);
  ReportPercent(progress, 70);
  if (progress.IsAborting()) return;

  TGIFLZWEncoder encoder = params.GIF_LZWEncoder ? params.GIF_LZWEncoder : DefaultGIFLZWEncoder;
  if (!encoder) {
    progress.Abort(TIOError::ieNoEncoder, "GIF");
    return;
  }
  encoder(stream, h, w, params.GIF_Interlaced, gif.indices.data(), bits);
  out.U8(0x3B);  // trailer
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
    TStreamReader in(stream);
    std::uint8_t head[13];
    if (in.Read(head, 13) != 13 || std::memcmp(head, "GIF", 3) != 0) return 0;
    if (head[10] & 0x80) in.Skip(3u << ((head[10] & 7) + 1));
    int count = 0;
    for (;;) {
      std::uint8_t b;
      if (!in.U8(b) || b == 0x3B) break;
      if (b == 0x21) {
        std::uint8_t label;
        in.U8(label);
        SkipSubBlocks(in);
      } else if (b == 0x2C) {
        std::uint8_t desc[9] = {};
        in.Read(desc, 9);
        if (desc[8] & 0x80) in.Skip(3u << ((desc[8] & 7) + 1));
        ++count;
        std::uint8_t codeSize;
        if (!in.U8(codeSize)) break;
        SkipSubBlocks(in);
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
