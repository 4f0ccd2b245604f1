// SPDX-License-Identifier: GPL-3.0-or-later
// Icon and cursor reader against a netpbm-made icon of three images with
// masks (Pillow's decode as reference), a cursor made from it, icons of
// 32-bit, 24-bit and PNG-compressed entries, the content tests and damaged
// input.
#include <gtest/gtest.h>

#include <memory>

#include "bmpside_testutil.h"
#include "formats/codecio.h"
#include "formats/ico.h"
#include "readresult.h"

namespace snapvane {
namespace {

using namespace test;
using Bytes = std::vector<std::uint8_t>;

// Runs the cursor or the icon reader over the bytes inside RunRead and hands back its result. The
// index goes through unchecked, since some tests pass bad ones on purpose, and only the parameter
// pair of the chosen reader is set.
std::unique_ptr<TReadResult> Read(const Bytes& b, bool cursor, int index,
                                  TRGB background = MakeRGB(255, 255, 255), bool paramsOnly = false,
                                  TBitmap initial = TBitmap()) {
  return RunRead([&](TBitmap& bitmap, TIOParams& params, TProgressRec& progress) {
    // The bitmap is filled before the reader starts, so a test can tell an image the reader left
    // alone from one it emptied. The parameter is a copy, so the caller's own bitmap survives the
    // move for a later comparison.
    bitmap = std::move(initial);
    TMemoryStream s(b);
    if (cursor) {
      params.CUR_ImageIndex = index;
      params.CUR_Background = background;
      ReadCURStream(s, bitmap, params, paramsOnly, progress);
    } else {
      params.ICO_ImageIndex = index;
      params.ICO_Background = background;
      ReadICOStream(s, bitmap, params, paramsOnly, progress);
    }
  });
}

// Expected picture of image i: transparent pixels take the background;
// 1-bit images instead invert transparent pixels on a white background.
void CheckAgainstPillow(const TReadResult& r, int i, int bits, TRGB background, const std::string& what) {
  // Colour and mask are kept as two reference files because the expected pixel depends on the
  // background, which is applied further down for each call.
  const TRefImage colour = LoadRef(DataPath("ico", "multi_" + std::to_string(i) + ".ppm"));
  const TRefImage alpha = LoadRef(DataPath("ico", "multi_" + std::to_string(i) + "_alpha.pgm"));
  // An ASSERT in a void helper leaves only the helper. The calling test goes on with its next
  // image.
  ASSERT_TRUE(colour.Valid() && alpha.Valid());
  ASSERT_EQ(r.Bitmap.Width(), colour.Width) << what;
  ASSERT_EQ(r.Bitmap.Height(), colour.Height) << what;
  EXPECT_EQ(r.Bitmap.PixelFormat(), bits == 1 ? TPixelFormat::pf1bit : TPixelFormat::pf24bit);
  // Counts the wrong pixels. The counter is raised only once a pixel has proved wrong, so just the
  // first one gets a detailed message and a broken image does not flood the log.
  int diffs = 0;
  for (int y = 0; y < colour.Height; ++y)
    for (int x = 0; x < colour.Width; ++x) {
      // Only alpha 0 counts as transparent here; there is no blending, unlike in the true-colour
      // check below.
      const bool transparent = alpha.At(x, y, 0) == 0;
      int want[3] = {colour.At(x, y, 0), colour.At(x, y, 1), colour.At(x, y, 2)};
      if (transparent) {
        if (bits == 1) {
          // On white, a transparent black pixel (0,0,0) is expected as (255,255,255). On another
          // background a transparent 1-bit pixel is expected in its stored colour, so the
          // background colour itself does not show up in 1-bit images.
          if (background == MakeRGB(255, 255, 255))
            for (int& v : want) v = 255 - v;
        } else {
          want[0] = background.r, want[1] = background.g, want[2] = background.b;
        }
      }
      int got[3];
      PixelRGB(r.Bitmap, x, y, got[0], got[1], got[2]);
      if ((got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) && diffs++ == 0)
        ADD_FAILURE() << what << " at " << x << "," << y << ": " << got[0] << "," << got[1] << "," << got[2]
                      << " want " << want[0] << "," << want[1] << "," << want[2];
    }
  EXPECT_EQ(diffs, 0) << what;
}

// One size serves as both width and height, so only square images can be described.
struct TImageInfo {
  int Bits, Size;
};
// The order is that of the directory in multi.ico, and the cursor test relies on the same order
// for multi.cur. Image 0 is 4-bit and 16 x 16, image 2 is 1-bit and 8 x 8.
const TImageInfo kImages[] = {{4, 16}, {8, 12}, {1, 8}};

TEST(ICORead, EveryImageOfAnIconDecodesLikePillow) {
  const Bytes b = LoadBytes(DataPath("ico", "multi.ico"));
  for (int i = 0; i < 3; ++i)
    for (TRGB bg : {MakeRGB(255, 255, 255), MakeRGB(0, 0, 0), MakeRGB(200, 10, 50)}) {
      const auto r = Read(b, false, i, bg);
      ASSERT_FALSE(r->Aborted) << r->Reason;
      EXPECT_EQ(r->Params->BitsPerSample, kImages[i].Bits);
      EXPECT_EQ(r->Params->SamplesPerPixel, 1);
      EXPECT_EQ(r->Params->Width, kImages[i].Size);
      EXPECT_EQ(r->Params->Height, kImages[i].Size);
      // The colour map is full for the depth: 16 entries for 4 bits, 256 for 8 bits and 2 for 1
      // bit.
      EXPECT_EQ(r->Params->ColorMapCount, 1 << kImages[i].Bits);
      CheckAgainstPillow(*r, i, kImages[i].Bits, bg, "ico image " + std::to_string(i));
    }
}

TEST(ICORead, IndexOutOfRangeLeavesTheImageWithoutError) {
  const Bytes b = LoadBytes(DataPath("ico", "multi.ico"));
  TBitmap keep(2, 2);
  keep.Fill(RGB(9, 8, 7));
  // The file has images 0 to 2, so 3 is the first index past the end. A bad index is no error: the
  // reader must leave both the abort flag and the bitmap as they were.
  for (int index : {3, -1, 1000}) {
    const auto r = Read(b, false, index, MakeRGB(255, 255, 255), false, keep);
    EXPECT_FALSE(r->Aborted);
    EXPECT_TRUE(r->Bitmap == keep);
  }
}

TEST(CURRead, CursorImagesWithHotSpots) {
  const Bytes b = LoadBytes(DataPath("ico", "multi.cur"));
  // X and Y of the hot spot for each image. In a cursor directory these two numbers sit where an
  // icon entry has its planes and bit count, so the depths checked below cannot come from the
  // entry.
  const int hot[3][2] = {{3, 4}, {5, 6}, {1, 2}};
  for (int i = 0; i < 3; ++i) {
    const TRGB bg = MakeRGB(0, 128, 255);
    const auto r = Read(b, true, i, bg);
    ASSERT_FALSE(r->Aborted) << r->Reason;
    EXPECT_EQ(r->Params->CUR_XHotSpot, hot[i][0]);
    EXPECT_EQ(r->Params->CUR_YHotSpot, hot[i][1]);
    EXPECT_EQ(r->Params->BitsPerSample, kImages[i].Bits);
    EXPECT_EQ(r->Params->SamplesPerPixel, 1);
    CheckAgainstPillow(*r, i, kImages[i].Bits, bg, "cur image " + std::to_string(i));
  }
}

// Pillow's decode of entry i of NAME.ico composited over the background:
// Round((colour x alpha + background x (255 - alpha)) / 255).
void CheckTrueColourAgainstPillow(const TReadResult& r, const std::string& name, int i, TRGB background) {
  // Unlike CheckAgainstPillow this check takes graded alpha and expects a 24-bit bitmap in each
  // case.
  const std::string what = name + " entry " + std::to_string(i);
  const TRefImage colour = LoadRef(DataPath("ico", name + "_" + std::to_string(i) + ".ppm"));
  const TRefImage alpha = LoadRef(DataPath("ico", name + "_" + std::to_string(i) + "_alpha.pgm"));
  ASSERT_TRUE(colour.Valid() && alpha.Valid()) << what;
  ASSERT_EQ(r.Bitmap.PixelFormat(), TPixelFormat::pf24bit) << what;
  ASSERT_EQ(r.Bitmap.Width(), colour.Width) << what;
  ASSERT_EQ(r.Bitmap.Height(), colour.Height) << what;
  const int bg[3] = {background.r, background.g, background.b};
  int diffs = 0;
  for (int y = 0; y < colour.Height; ++y)
    for (int x = 0; x < colour.Width; ++x) {
      const int a = alpha.At(x, y, 0);
      int want[3], got[3];
      // Adding 127 before the division rounds to the nearest value. Colour 100 with alpha 128 on
      // background 200 gives 12800 + 25400 = 38200; with 127 added, division by 255 gives 150,
      // where plain truncation would give 149.
      for (int c = 0; c < 3; ++c) want[c] = (colour.At(x, y, c) * a + bg[c] * (255 - a) + 127) / 255;
      PixelRGB(r.Bitmap, x, y, got[0], got[1], got[2]);
      if ((got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) && diffs++ == 0)
        ADD_FAILURE() << what << " at " << x << "," << y << ": " << got[0] << "," << got[1] << "," << got[2]
                      << " want " << want[0] << "," << want[1] << "," << want[2];
    }
  EXPECT_EQ(diffs, 0) << what;
}

TEST(ICORead, TrueColourEntriesDecodeLikePillowOverTheBackground) {
  // The field size0 is the expected width of entry 0 alone; the sizes of the other entries come
  // from their reference files.
  struct Case {
    const char* name;
    int entries, size0;
  } cases[] = {
      {"im_auto", 3, 48},      // ImageMagick's auto-resize: 32-bit entries with graded alpha
      {"pil_png256", 1, 256},  // a PNG-compressed entry with transparency
      {"pil_24", 1, 32},       // a 24-bit entry whose AND mask marks four columns
  };
  for (const Case& c : cases) {
    const Bytes b = LoadBytes(DataPath("ico", std::string(c.name) + ".ico"));
    for (int i = 0; i < c.entries; ++i)
      for (TRGB bg : {MakeRGB(255, 255, 255), MakeRGB(0, 0, 0), MakeRGB(200, 10, 50)}) {
        const auto r = Read(b, false, i, bg);
        ASSERT_FALSE(r->Aborted) << c.name << " " << i << ": " << r->Reason;
        CheckTrueColourAgainstPillow(*r, c.name, i, bg);
      }
    // A parameters-only read must report size and depth and still leave the bitmap empty. The
    // depth is given per sample, so a 32-bit entry also reports 8.
    const auto p = Read(b, false, 0, MakeRGB(255, 255, 255), true);
    EXPECT_TRUE(p->Bitmap.Empty());
    EXPECT_EQ(p->Params->Width, c.size0);
    EXPECT_EQ(p->Params->BitsPerSample, 8);
  }
}

TEST(ICORead, OpaqueThirtyTwoBitIconShowsItsPictureAndKeepsTheBackgroundParameter) {
  // ImageMagick's icon of an opaque picture: every alpha byte 255.
  const Bytes b = LoadBytes(DataPath("ico", "im32.ico"));
  const auto r = Read(b, false, 0, MakeRGB(1, 2, 3));
  ASSERT_FALSE(r->Aborted) << r->Reason;
  EXPECT_EQ(r->Params->BitsPerSample, 8);
  EXPECT_EQ(r->Params->SamplesPerPixel, 3);
  // The background must come back as the caller set it, even though no pixel of an opaque picture
  // uses it.
  EXPECT_EQ(r->Params->ICO_Background, MakeRGB(1, 2, 3));
  EXPECT_EQ(CountDifferences(r->Bitmap, LoadRef(DataPath("ico", "multi_0.ppm")), "im32"), 0);
}

TEST(ICORead, ThirtyTwoBitEntryWithoutAlphaUsesItsMask) {
  // im32.ico with every alpha byte cleared and the mask's first row set:
  // older editors wrote such icons, for the mask alone.
  Bytes b = LoadBytes(DataPath("ico", "im32.ico"));
  // The file header takes 6 bytes and the data offset is at byte 12 of the first directory entry,
  // thus at file byte 18. Another 40 bytes skip the bitmap header, so this is the first pixel
  // byte.
  const std::size_t at = GetU32LE(b.data() + 6 + 12) + 40;
  // Pixels are stored as blue, green, red, alpha, so the alpha is byte 3 of each group of four.
  for (std::size_t i = 0; i < 16 * 16; ++i) b[at + 4 * i + 3] = 0;
  // The 1-bit mask follows the 16 * 16 * 4 = 1024 bytes of pixels.
  const std::size_t mask = at + 16 * 16 * 4;
  // A mask row of 16 bits fills 2 bytes and is padded to 4, so the last stored row, which is the
  // top one, starts 60 bytes in.
  const std::size_t topRow = mask + 15 * 4;  // rows are stored bottom up
  // Two bytes cover the 16 pixels of the row; the other two are padding.
  b[topRow] = b[topRow + 1] = 0xFF;
  const auto r = Read(b, false, 0, MakeRGB(200, 10, 50));
  ASSERT_FALSE(r->Aborted) << r->Reason;
  const TRefImage ref = LoadRef(DataPath("ico", "multi_0.ppm"));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      int got[3];
      PixelRGB(r->Bitmap, x, y, got[0], got[1], got[2]);
      // Only the top row may show the background. Were the cleared alpha taken at its word, the
      // whole icon would vanish.
      const std::vector<int> want = y == 0
                                        ? std::vector<int>{200, 10, 50}
                                        : std::vector<int>{ref.At(x, y, 0), ref.At(x, y, 1), ref.At(x, y, 2)};
      ASSERT_EQ(std::vector<int>(got, got + 3), want) << x << "," << y;
    }
}

TEST(ICORead, ABitmapFileIsReadAsBMP) {
  const Bytes b = LoadBytes(DataPath("bmp", "v3_24.bmp"));
  // The content decides here: index 5 has no meaning for a bitmap file and must not stop it from
  // loading.
  const auto r = Read(b, false, 5);
  ASSERT_FALSE(r->Aborted);
  EXPECT_EQ(r->Params->BMP_Version, bmpWin3);
  EXPECT_EQ(CountDifferences(r->Bitmap, LoadRef(DataPath("bmp", "v3_24.ppm")), "bmp as icon"), 0);
}

TEST(ICODetect, ContentTests) {
  // Each content test must also put the stream back at its start, since further tests may probe
  // the same stream.
  auto test = [](const Bytes& b, bool cursor) {
    TMemoryStream s(b);
    const bool r = cursor ? IsCURStream(s) : IsICOStream(s);
    EXPECT_EQ(s.Position(), 0);
    return r;
  };
  const Bytes ico = LoadBytes(DataPath("ico", "multi.ico"));
  const Bytes cur = LoadBytes(DataPath("ico", "multi.cur"));
  EXPECT_TRUE(test(ico, false));
  EXPECT_FALSE(test(ico, true));
  EXPECT_TRUE(test(cur, true));
  EXPECT_FALSE(test(cur, false));
  // 22 bytes are just the 6-byte header and one 16-byte entry, with no image data behind them.
  EXPECT_FALSE(test(Bytes(ico.begin(), ico.begin() + 22), false));  // fewer than 23 bytes
  Bytes reserved = ico;
  // The damage is in the second entry, so a test that looks at the first entry alone would miss
  // it.
  reserved[6 + 16 + 3] = 1;  // second entry's reserved byte
  EXPECT_FALSE(test(reserved, false));
  Bytes lowOffset = ico;
  // Three entries end at byte 6 + 3 * 16 = 54, so an offset of 20 points into the directory
  // itself.
  PutU32LE(lowOffset.data() + 6 + 12, 20);  // data inside the directory
  EXPECT_FALSE(test(lowOffset, false));
  Bytes noSize = ico;
  // Bytes 8 to 11 of an entry hold the size of its data.
  PutU32LE(noSize.data() + 6 + 8, 0);
  EXPECT_FALSE(test(noSize, false));
  Bytes noCount = ico;
  // The count is a 16-bit number with its low byte first; with three images clearing that byte
  // makes it zero.
  noCount[4] = 0;
  EXPECT_FALSE(test(noCount, false));
}

TEST(ICORead, DamagedIconsFailCleanly) {
  const Bytes ico = LoadBytes(DataPath("ico", "multi.ico"));
  // No bit count anywhere: header 0, entry 0, colour count 0.
  {
    Bytes b = ico;
    const std::uint32_t off = GetU32LE(b.data() + 6 + 12);
    // These bytes are the bit count in the bitmap header. The entry's own bit count and colour
    // count are cleared as well, so that no fallback is left.
    b[off + 14] = b[off + 15] = 0;
    b[6 + 6] = b[6 + 7] = 0;
    b[6 + 2] = 0;
    EXPECT_TRUE(Read(b, false, 0)->Aborted);
  }
  // Width from a huge header (entry width 0): refused before allocating.
  {
    Bytes b = ico;
    const std::uint32_t off = GetU32LE(b.data() + 6 + 12);
    // A zero width and height in the entry mean 256 or more, so the real size has to come from the
    // header.
    b[6] = b[7] = 0;
    PutU32LE(b.data() + off + 4, 1000000);
    // The header height covers picture and mask together, so 2000000 stands for 1000000 rows and
    // the picture would have 10^12 pixels.
    PutU32LE(b.data() + off + 8, 2000000);
    const auto r = Read(b, false, 0);
    EXPECT_TRUE(r->Aborted);
    // The reason is checked too, because a truncation error after an attempt to allocate would
    // also set the abort flag.
    EXPECT_NE(r->Reason.find("too large"), std::string::npos);
  }
  // A data offset past the end, and every truncation.
  {
    Bytes b = ico;
    PutU32LE(b.data() + 6 + 12, 0x7FFFFFFF);
    EXPECT_TRUE(Read(b, false, 0)->Aborted);
  }
  // Nothing is asserted about the results, since a cut may or may not leave an image readable.
  // Each call only has to return without a crash or an escaping exception. Lengths go up in steps
  // of 13, so the cuts fall at changing places in the fields.
  for (const char* name : {"multi.ico", "multi.cur", "im32.ico"})
    for (int index = 0; index < 3; ++index) {
      const Bytes full = LoadBytes(DataPath("ico", name));
      for (std::size_t n = 0; n < full.size(); n += 13)
        Read(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)),
             std::string(name).ends_with(".cur"), index);
    }
}

}  // namespace
}  // namespace snapvane
