// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/ico.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "formats/bmp.h"
#include "formats/codecio.h"
#include "formats/pngread.h"

namespace snapvane {

namespace {

// Recognises Windows icon and cursor data and turns one image of its directory into a bitmap plus
// parameters. Both public readers go through ReadIcon, which fills a TIconImage in stages:
// ReadIconEntry finds the image, ReadIconHeader settles depth and size, StoreIconParams publishes
// them and loads the colour table, DecodeIconPixels paints the rows. The stages share the stream
// position, so each must run directly after the one before it. Images that are whole BMP or PNG
// data are handed to those readers instead. Failures are reported through TProgressRec, and the
// public readers turn exceptions into the same kind of report.
bool IsIconDirectory(TStream& stream, int type) {
  const std::int64_t pos = stream.Position();
  bool ok = false;
  if (stream.Remaining() >= 23) {
    std::uint8_t dir[6];
    if (stream.ReadBuffer(dir, 6) && GetU16LE(dir) == 0 && GetU16LE(dir + 2) == type &&
        GetU16LE(dir + 4) != 0) {
      const int count = GetU16LE(dir + 4);
      ok = true;
      for (int i = 0; i < count && ok; ++i) {
        std::uint8_t e[16];
        const std::uint32_t after = 6 + 16 * static_cast<std::uint32_t>(i + 1);
        ok = stream.ReadBuffer(e, 16) && e[3] == 0 && GetU32LE(e + 8) != 0 && GetU32LE(e + 12) >= after;
      }
    }
  }
  stream.SetPosition(pos);
  return ok;
}

// Rounds down: 16 colours give 4 bits, 17 also give 4. Both 0 and 1 give 0, which ReadIconHeader
// takes as "no bit count".
int Log2(int n) {
  int bits = 0;
  while (n > 1) n >>= 1, ++bits;
  return bits;
}

// What the directory entry and the image's header say of one image.
struct TIconImage {
  int entryWidth = 0, entryHeight = 0, entryColors = 0, entryBits = 0;
  std::uint32_t offset = 0;
  std::int32_t headerWidth = 0, headerHeight = 0;
  int bits = 0, colors = 0;
  std::int64_t width = 0, height = 0;
  bool png = false;  // the image is PNG data
};

// The directory entry of image `index`; false (and Aborting) when the
// directory is cut short. A missing index reads nothing and is no failure.
bool ReadIconEntry(TStream& stream, TIOParams& params, bool cursor, TIconImage& image,
                   TProgressRec& progress) {
  std::uint8_t dir[6] = {};
  if (!stream.ReadBuffer(dir, 6)) {
    progress.Abort(TIOError::ieTruncated, "icon directory");
    return false;
  }
  // The directory's type word is not looked at here, so the caller's choice of reader alone
  // decides whether the entry is taken as an icon or a cursor.
  const int count = GetU16LE(dir + 4);
  const int index = cursor ? params.CUR_ImageIndex : params.ICO_ImageIndex;
  if (index < 0 || index >= count) return false;
  std::uint8_t e[16] = {};
  // Entries are 16 bytes each and are read in turn, so e ends up holding the wanted one: index 2
  // reads three entries and keeps the third.
  for (int i = 0; i <= index; ++i) {
    if (!stream.ReadBuffer(e, 16)) {
      progress.Abort(TIOError::ieTruncated, "icon directory");
      return false;
    }
  }
  image.entryWidth = e[0], image.entryHeight = e[1], image.entryColors = e[2];
  // These two words depend on the kind of file. A cursor stores its hot spot there, an icon stores
  // the bit count in the second, so entryBits stays 0 for cursors.
  const int field1 = GetU16LE(e + 4), field2 = GetU16LE(e + 6);
  if (cursor) {
    params.CUR_XHotSpot = field1;
    params.CUR_YHotSpot = field2;
  } else {
    image.entryBits = field2;
  }
  image.offset = GetU32LE(e + 12);
  return true;
}

// The image's header: resolution, bit count, size, or that the image is
// PNG data; false (and Aborting) for a short header or no bit count.
bool ReadIconHeader(TStream& stream, TIOParams& params, bool cursor, TIconImage& image,
                    TProgressRec& progress) {
  std::uint8_t h[40] = {};
  if (!stream.ReadBuffer(h, 40)) {
    progress.Abort(TIOError::ieTruncated, "icon image header");
    return false;
  }
  // PNG data has no bitmap header, so the fields below must not be taken from it. The caller goes
  // back to the image's start before handing it on.
  if (h[0] == 0x89 && h[1] == 'P' && h[2] == 'N' && h[3] == 'G') {
    image.png = true;
    return true;
  }
  image.headerWidth = static_cast<std::int32_t>(GetU32LE(h + 4));
  image.headerHeight = static_cast<std::int32_t>(GetU32LE(h + 8));
  auto dpi = [](std::int32_t ppm, int fallback) {
    // Converts pixels per metre to dots per inch: 3780 / 100 * 2.54 is 96.01, stored as 96. A zero
    // or negative resolution falls below 1 and takes the default.
    const int v = RoundToInt(ppm / 100.0 * 2.54);
    return v < 1 ? fallback : v;
  };
  params.DpiX = dpi(static_cast<std::int32_t>(GetU32LE(h + 24)), DefaultDpiX);
  params.DpiY = dpi(static_cast<std::int32_t>(GetU32LE(h + 28)), DefaultDpiY);
  // The bit count comes from the first source that has one: the image header, then the icon's
  // directory entry, then the entry's colour count. An entry with 16 colours and no other
  // information gives 4 bits.
  int bits = GetU16LE(h + 14);
  if (bits == 0 && !cursor) bits = image.entryBits;
  if (bits == 0) bits = Log2(image.entryColors);
  if (bits == 0) {
    progress.Abort(TIOError::ieInvalid, "icon image: no bit count");
    return false;
  }
  image.bits = bits;
  // An entry colour count of 0 means the full table for the depth, so 8 bits give 256 entries.
  // Above 8 bits it stays 0 unless the entry names a count, and no table is read.
  image.colors = image.entryColors != 0 ? image.entryColors : (bits <= 8 ? 1 << bits : 0);
  image.width = image.entryWidth != 0 ? image.entryWidth : image.headerWidth;
  // The header's height covers the colour rows and the mask rows together, so a 32-pixel image
  // says 64 there and must be halved. The entry's height is already that of the picture.
  image.height = image.entryHeight != 0 ? image.entryHeight : image.headerHeight / 2;
  return true;
}

// Depth and size into the parameters, then the colour table.
void StoreIconParams(TStream& stream, TIOParams& params, bool cursor, TIconImage& image) {
  const int bits = image.bits;
  if (cursor && bits <= 8) {
    params.BitsPerSample = bits;
    params.SamplesPerPixel = 1;
  } else {
    params.BitsPerSample = bits > 8 ? 8 : bits;
    params.SamplesPerPixel = bits > 8 ? 3 : 1;
    // Icons of 256 pixels and more store 0 in the entry; a header that
    // disagrees with the entry is believed when it is plausible.
    if (!cursor && image.entryWidth != image.headerWidth && image.entryWidth != 0 && image.headerWidth != 0 &&
        image.headerWidth < 2048 && image.headerHeight < 2048) {
      // Width and height are replaced together. With 32 in the entry and 48 x 96 in the header,
      // the image becomes 48 x 48.
      image.width = image.headerWidth;
      image.height = image.headerHeight / 2;
    }
  }
  if (bits <= 8) {
    std::vector<std::uint8_t> table(static_cast<std::size_t>(image.colors) * 4, 0);
    // The stream stands just behind the 40-byte header, where the table begins. The count read is
    // not checked: the buffer was zeroed, so entries cut off by the end of the data stay 0. The
    // fourth byte of each entry is skipped.
    stream.Read(table.data(), table.size());
    std::vector<TRGB> map(static_cast<std::size_t>(image.colors));
    for (std::size_t i = 0; i < map.size(); ++i)
      map[i] = TRGB{table[4 * i], table[4 * i + 1], table[4 * i + 2]};
    params.SetColorMap(std::move(map));
  }
  // Stored before CheckImageSize runs, so a parameter-only read reports the size even when
  // decoding would be refused.
  params.Width = static_cast<std::int32_t>(std::clamp<std::int64_t>(image.width, INT32_MIN, INT32_MAX));
  params.Height = static_cast<std::int32_t>(std::clamp<std::int64_t>(image.height, INT32_MIN, INT32_MAX));
}

// Colour bitmap, then mask (missing bytes of a truncated file read as 0),
// bottom row first. Masked pixels show the background. A 32-bit image with
// alpha is composited over the background instead, and its mask is not
// applied; one whose alpha bytes are all 0 was made for the mask alone
// (older icon editors) and is treated like a 24-bit image.
void DecodeIconPixels(TStream& stream, TBitmap& bitmap, const TIOParams& params, bool cursor,
                      const TIconImage& image, TProgressRec& progress) {
  const int bits = image.bits, w = bitmap.Width(), ht = bitmap.Height();
  // Rows are padded to whole 32-bit words. A 24-bit row of 5 pixels has 120 bits, which round up
  // to 4 words or 16 bytes; a mask row for 48 pixels takes 8 bytes.
  const std::size_t rowLen = static_cast<std::size_t>((image.width * bits + 31) / 32 * 4);
  const std::size_t maskLen = static_cast<std::size_t>((image.width + 31) / 32 * 4);
  std::vector<std::uint8_t> pixels, mask;
  ReadCappedBlock(stream, static_cast<std::int64_t>(rowLen) * ht, pixels);
  ReadCappedBlock(stream, static_cast<std::int64_t>(maskLen) * ht, mask);
  // Pads both buffers to their full size so the row pointers below stay in range. A mask that was
  // cut off reads as 0 and therefore as opaque.
  pixels.resize(rowLen * static_cast<std::size_t>(ht), 0);
  mask.resize(maskLen * static_cast<std::size_t>(ht), 0);
  const TRGB background = cursor ? params.CUR_Background : params.ICO_Background;
  const bool whiteBackground = background == MakeRGB(255, 255, 255);
  const std::vector<TRGB>& map = params.ColorMap;
  bool alpha = false;
  // One non-zero alpha byte anywhere switches the whole image to blending. Stepping by 4 from byte
  // 3 works across rows because 32-bit rows carry no padding.
  if (bits == 32)
    for (std::size_t i = 3; i < pixels.size() && !alpha; i += 4) alpha = pixels[i] != 0;
  // Alpha 255 returns the colour and 0 the background exactly. In between, c = 200 over bg = 100
  // with a = 128 gives 38427 / 255 = 150.
  auto blend = [](int c, int bg, int a) {
    return static_cast<std::uint8_t>((c * a + bg * (255 - a) + 127) / 255);  // rounded; never a half
  };
  progress.Begin(ht);
  for (int i = 0; i < ht; ++i) {
    const std::uint8_t* s = pixels.data() + rowLen * static_cast<std::size_t>(i);
    const std::uint8_t* m = mask.data() + maskLen * static_cast<std::size_t>(i);
    std::uint8_t* d = bitmap.ScanLine(ht - 1 - i);
    // The leftmost pixel is the highest bit of its byte: x = 10 tests bit 0x20 of m[1].
    auto masked = [m](int x) { return (m[x >> 3] & (0x80 >> (x & 7))) != 0; };
    if (bits == 1) {
      // Both rows hold packed bits and can be copied whole. The shorter length is used because the
      // two row sizes may be padded differently.
      std::memcpy(d, s, std::min(rowLen, static_cast<std::size_t>(bitmap.RowLength())));
      // Transparent pixels show the background (white or black); inverting
      // pixels show its opposite.
      if (whiteBackground) {
        // Flipping a masked 0 makes it 1, the white background, and flipping a masked 1 makes it
        // 0, the inverted pixel. With any other background the stored bits are kept.
        for (int x = 0; x < w; ++x)
          if (masked(x)) d[x >> 3] ^= static_cast<std::uint8_t>(0x80 >> (x & 7));
      }
    } else if (bits == 24 || bits == 32) {
      const int step = bits / 8;
      for (int x = 0; x < w; ++x, d += 3, s += step) {
        if (alpha) {
          d[0] = blend(s[0], background.b, s[3]), d[1] = blend(s[1], background.g, s[3]);
          d[2] = blend(s[2], background.r, s[3]);
        } else if (masked(x)) {
          d[0] = background.b, d[1] = background.g, d[2] = background.r;
        } else {
          d[0] = s[0], d[1] = s[1], d[2] = s[2];
        }
      }
    } else {
      for (int x = 0; x < w; ++x, d += 3) {
        // At 4 bits the even pixel sits in the high half of the byte: for 0xA3, x = 4 gives 10 and
        // x = 5 gives 3. An index can exceed the table when the entry names fewer colours than the
        // depth allows, hence the size test.
        const unsigned idx = bits == 8 ? s[x] : (x & 1) ? (s[x >> 1] & 15) : (s[x >> 1] >> 4);
        const TRGB c = masked(x) ? background : idx < map.size() ? map[idx] : TRGB{};
        d[0] = c.b, d[1] = c.g, d[2] = c.r;
      }
    }
    progress.Report(i + 1);
    // A stop request takes effect between rows, and the rows already painted stay in the bitmap.
    if (progress.IsAborting()) break;
  }
}

void ReadIcon(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly, TProgressRec& progress,
              bool cursor) {
  const std::int64_t start = stream.Position();
  if (!cursor) {
    // Some .ico files are plain bitmaps. The two bytes are looked at and the position restored, so
    // the BMP reader starts at the signature; cursors do not get this test.
    std::uint8_t sig[2] = {};
    stream.Read(sig, 2);
    stream.SetPosition(start);
    if (sig[0] == 'B' && sig[1] == 'M') {
      ReadBMPStream(stream, bitmap, stream.Size() - start, paramsOnly, progress, params);
      return;
    }
  }
  TIconImage image;
  if (!ReadIconEntry(stream, params, cursor, image, progress)) return;
  // Entry offsets count from the start of the directory, not of the stream, so an icon placed
  // behind other data still resolves.
  stream.SetPosition(start + image.offset);
  if (!ReadIconHeader(stream, params, cursor, image, progress)) return;
  if (image.png) {
    // A PNG-compressed image (the form of large modern icons): read by the
    // PNG reader, its transparency composited over the icon's background.
    stream.SetPosition(start + image.offset);
    // The PNG reader takes its background from PNG_Background, so the icon's or cursor's colour is
    // lent to it for the call and the caller's own setting is put back afterwards.
    const TRGB pngBackground = params.PNG_Background;
    params.PNG_Background = cursor ? params.CUR_Background : params.ICO_Background;
    ReadPNGStream(stream, bitmap, params, paramsOnly, progress);
    params.PNG_Background = pngBackground;
    return;
  }
  StoreIconParams(stream, params, cursor, image);
  if (paramsOnly) return;
  if (!CheckImageSize(image.width, image.height, progress)) return;
  const int w = static_cast<int>(image.width), ht = static_cast<int>(image.height);
  // Shrinking to one pixel first means the format change does not have to work on the old picture.
  // The real size is set once the format is right.
  bitmap.SetSize(1, 1);
  bitmap.SetPixelFormat(image.bits == 1 ? TPixelFormat::pf1bit : TPixelFormat::pf24bit);
  bitmap.SetSize(w, ht);
  const bool decodable =
      image.bits == 1 || image.bits == 4 || image.bits == 8 || image.bits == 24 || image.bits == 32;
  if (!decodable || w == 0 || ht == 0) return;  // other depths: no pixels
  DecodeIconPixels(stream, bitmap, params, cursor, image, progress);
}

}  // namespace

bool IsICOStream(TStream& stream) { return IsIconDirectory(stream, 1); }
bool IsCURStream(TStream& stream) { return IsIconDirectory(stream, 2); }

void ReadICOStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress) {
  try {
    ReadIcon(stream, bitmap, params, paramsOnly, progress, false);
  } catch (const std::bad_alloc&) {  // the image or a buffer
    // std::bad_alloc is itself a std::exception, so this handler has to stay ahead of the general
    // one or the memory error would turn into a plain message.
    progress.Abort(TIOError::ieOutOfMemory);
  } catch (const std::exception& e) {
    progress.Abort(TIOError::ieMessage, std::string("ICO: ") + e.what());
  }
}

// Runs the same path as icons with the cursor flag set, which selects the CUR_ index and
// background and stores the hot spot.
void ReadCURStream(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress) {
  try {
    ReadIcon(stream, bitmap, params, paramsOnly, progress, true);
  } catch (const std::bad_alloc&) {  // the image or a buffer
    progress.Abort(TIOError::ieOutOfMemory);
  } catch (const std::exception& e) {
    progress.Abort(TIOError::ieMessage, std::string("CUR: ") + e.what());
  }
}

// --- Format modules --------------------------------------------------------------

namespace {

void ReadICOModule(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress, const TReadContext& context) {
  (void)context;
  // The context is not needed, because the BMP case inside works out its length from the stream.
  ReadICOStream(stream, bitmap, params, paramsOnly, progress);
}

void ReadCURModule(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                   TProgressRec& progress, const TReadContext& context) {
  (void)context;
  ReadCURStream(stream, bitmap, params, paramsOnly, progress);
}

}  // namespace

// Detection waits for the late stage because the content test rests on small numbers rather than a
// distinctive signature. No writer is set, so saving is refused.
const TFormatModule kICOFormat{
    .FileType = ftICO,
    .FormatName = "Windows Icon",
    .Extensions = "ICO",
    .LoadExtensions = ".ico",
    .IsFormat = IsICOStream,
    .Detect = TDetectStage::dsLate,
    .Read = ReadICOModule,
    .Refusal = "Can not save to Icon file format.",
};

const TFormatModule kCURFormat{
    .FileType = ftCUR,
    .FormatName = "Windows Cursor",
    .Extensions = "CUR",
    .LoadExtensions = ".cur",
    .IsFormat = IsCURStream,
    .Detect = TDetectStage::dsLate,
    .Read = ReadCURModule,
    .Refusal = "Can not save to Cursor file format.",
};

}  // namespace snapvane
