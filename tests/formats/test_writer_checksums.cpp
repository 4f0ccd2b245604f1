// SPDX-License-Identifier: GPL-3.0-or-later
// Byte-exact output of every writer over a table of images and parameters.
// The checksums below were taken from the writers as they stood; a change to
// a writer that alters a single output byte shows up here. To print the
// current table (after a deliberate change of the output), run the test with
// SNAPVANE_PRINT_CHECKSUMS=1 and paste its lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "formats/imageio.h"
#include "formats/lzwcodecs.h"

namespace snapvane {
namespace {

// Each case draws a small bitmap, saves it to memory through TImageIO with its own parameters, and
// reduces the bytes to a 64-bit sum. Sum and length must equal the recorded row of the same name,
// so the order of the two tables does not matter. The LZW codecs are installed once, before the
// first save. The sum xors a byte in and then multiplies modulo 2^64, so it depends on the order
// of the bytes as well as their values.
std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

// 37 x 23 (odd sizes exercise row padding): a colour gradient with a few
// flat runs, so the run-length coders see both runs and literals.
TBitmap Colour() {
  // A row holds 37 x 3 = 111 bytes, which is not a multiple of four.
  TBitmap b(37, 23, TPixelFormat::pf24bit);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      // Rows 0, 5, 10, 15 and 20 are a single colour over all 37 pixels; the other rows open with
      // a run of six and then change from pixel to pixel.
      const bool flat = (y % 5) == 0 || x < 6;
      // Red reaches 36 * 7 = 252 and green 22 * 11 = 242, so both fit a byte; x * y reaches 792
      // and needs the mask.
      b.SetPixel(x, y, flat ? RGB(200, 40, 90) : RGB(x * 7, y * 11, (x * y) & 0xFF));
    }
  return b;
}

// Few colours: the palette paths of the writers that reduce colours.
TBitmap FewColours() {
  TBitmap b(29, 17, TPixelFormat::pf24bit);
  const TColor kInk[4] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(200, 0, 0), RGB(0, 0, 160)};
  // Blocks of 3 x 4 pixels step through the four inks along both axes: (7, 9) gives 2 + 2 = 4,
  // which wraps to ink 0, black. The last column of blocks is two pixels wide and the last row one
  // pixel high.
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) b.SetPixel(x, y, kInk[((x / 3) + (y / 4)) % 4]);
  return b;
}

TBitmap Grey() {
  TBitmap b(31, 19, TPixelFormat::pf24bit);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      // The bottom right pixel gives 30 * 8 + 18 * 3 = 294, which wraps to 38, so the ramp has a
      // sharp step near that corner.
      const int v = (x * 8 + y * 3) & 0xFF;
      b.SetPixel(x, y, RGB(v, v, v));
    }
  return b;
}

TBitmap Mono() {
  // At one bit a pixel, 45 pixels fill five bytes and five bits of a sixth, so the writers also
  // meet a partly used last byte.
  TBitmap b(45, 13, TPixelFormat::pf1bit);
  // Blocks of 4 x 3 pixels alternate, and the diagonal stays white inside black blocks too: (5, 5)
  // gives 1 + 1 = 2, which is even, yet x == y makes it white.
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      b.SetPixel(x, y, ((x / 4 + y / 3) & 1) || x == y ? RGB(255, 255, 255) : RGB(0, 0, 0));
  return b;
}

using TSetup = std::function<void(TIOParams&)>;

// Name is the key into kExpected, so renaming a case means renaming its recorded row. Image is a
// function, which gives each save a freshly drawn bitmap.
struct TCase {
  const char* Name;
  TIOFileType Type;
  TBitmap (*Image)();
  TSetup Setup;
};

// Fields that would otherwise make the bytes depend on the day of the run.
void Fixed(TIOParams& p) { p.TGA_Date = 46000.5; }

std::vector<TCase> Cases() {
  // The inner lambda captures bps and spp by value because it runs from TCase::Setup after this
  // call has returned; references would dangle.
  auto bits = [](int bps, int spp) {
    return [=](TIOParams& p) {
      p.BitsPerSample = bps;
      p.SamplesPerPixel = spp;
    };
  };
  return {
      // BMP
      {"bmp-24", ftBMP, Colour, bits(8, 3)},
      {"bmp-8", ftBMP, FewColours, bits(8, 1)},
      {"bmp-4", ftBMP, FewColours, bits(4, 1)},
      {"bmp-4-rle", ftBMP, FewColours,
       [](TIOParams& p) {
         p.BitsPerSample = 4;
         p.SamplesPerPixel = 1;
         p.BMP_Compression = bmpRLE;
       }},
      {"bmp-8-rle", ftBMP, FewColours,
       [](TIOParams& p) {
         p.BitsPerSample = 8;
         p.SamplesPerPixel = 1;
         p.BMP_Compression = bmpRLE;
       }},
      {"bmp-1", ftBMP, Mono, bits(1, 1)},
      {"bmp-os2", ftBMP, Colour,
       [](TIOParams& p) {
         p.BMP_Version = bmpOS2v1;
         p.DpiX = 72;
         p.DpiY = 150;
       }},
      // PXM
      {"pxm-ppm", ftPXM, Colour, bits(8, 3)},
      {"pxm-pgm", ftPXM, Grey, bits(8, 1)},
      {"pxm-pbm", ftPXM, Mono, bits(1, 1)},
      {"pxm-comments", ftPXM, Colour,
       [](TIOParams& p) {
         p.PXM_Comments = {"first line", "second"};
       }},
      // TGA
      {"tga-24-rle", ftTGA, Colour, bits(8, 3)},
      {"tga-24-raw", ftTGA, Colour, [](TIOParams& p) { p.TGA_Compressed = false; }},
      {"tga-8", ftTGA, FewColours, bits(8, 1)},
      {"tga-grey", ftTGA, Grey,
       [](TIOParams& p) {
         p.BitsPerSample = 8;
         p.SamplesPerPixel = 1;
         p.TGA_GrayLevel = true;
       }},
      {"tga-1", ftTGA, Mono, bits(1, 1)},
      {"tga-texts", ftTGA, Colour,
       [](TIOParams& p) {
         p.TGA_Author = "Someone";
         p.TGA_ImageName = "picture";
         p.TGA_Descriptor = "desc";
         // Unequal positions matter: with equal ones, a writer that exchanged the two would still
         // give the same bytes.
         p.TGA_XPos = 3;
         p.TGA_YPos = 4;
         p.TGA_Background = MakeRGB(1, 2, 3);
         p.TGA_AspectRatio = 1.5;
         p.TGA_Gamma = 1.8;
       }},
      // PCX
      {"pcx-24", ftPCX, Colour, bits(8, 3)},
      {"pcx-8", ftPCX, FewColours, bits(8, 1)},
      {"pcx-4", ftPCX, FewColours, bits(4, 1)},
      {"pcx-1", ftPCX, Mono, bits(1, 1)},
      {"pcx-raw", ftPCX, Colour, [](TIOParams& p) { p.PCX_Compression = pcxUncompressed; }},
      // GIF
      {"gif-8", ftGIF, FewColours, bits(8, 1)},
      {"gif-colour", ftGIF, Colour, bits(8, 1)},
      {"gif-1", ftGIF, Mono, bits(1, 1)},
      {"gif-interlaced", ftGIF, FewColours,
       [](TIOParams& p) {
         p.BitsPerSample = 8;
         p.SamplesPerPixel = 1;
         p.GIF_Interlaced = true;
         p.GIF_FlagTranspColor = true;
         // White is one of the four inks of FewColours, so the transparent colour does occur in
         // the picture.
         p.GIF_TranspColor = MakeRGB(255, 255, 255);
         p.GIF_DelayTime = 7;
         p.GIF_XPos = 2;
         p.GIF_YPos = 5;
       }},
      {"gif-87a", ftGIF, FewColours,
       [](TIOParams& p) {
         p.BitsPerSample = 8;
         p.SamplesPerPixel = 1;
         p.GIF_Version = "GIF87a";
       }},
      // TIFF
      {"tiff-raw", ftTIFF, Colour, [](TIOParams& p) { p.TIFF_Compression = tcUncompressed; }},
      {"tiff-lzw", ftTIFF, Colour, [](TIOParams& p) { p.TIFF_Compression = tcLZW; }},
      {"tiff-packbits", ftTIFF, Colour, [](TIOParams& p) { p.TIFF_Compression = tcPackBits; }},
      {"tiff-palette", ftTIFF, FewColours,
       [](TIOParams& p) {
         p.BitsPerSample = 8;
         p.SamplesPerPixel = 1;
         p.TIFF_PhotometInterpret = tpRGBPalette;
         p.TIFF_Compression = tcLZW;
       }},
      {"tiff-grey", ftTIFF, Grey,
       [](TIOParams& p) {
         p.BitsPerSample = 8;
         p.SamplesPerPixel = 1;
         p.TIFF_PhotometInterpret = tpBlackIsZero;
       }},
      {"tiff-1-g4", ftTIFF, Mono,
       [](TIOParams& p) {
         // The fax codings work on bilevel rows, hence one bit, one sample and the Mono image. The
         // three fax cases differ in TIFF_Compression alone, so a mismatch in just one of them
         // points at that coder.
         p.BitsPerSample = 1;
         p.SamplesPerPixel = 1;
         p.TIFF_PhotometInterpret = tpWhiteIsZero;
         p.TIFF_Compression = tcG4Fax;
       }},
      {"tiff-1-g3", ftTIFF, Mono,
       [](TIOParams& p) {
         p.BitsPerSample = 1;
         p.SamplesPerPixel = 1;
         p.TIFF_PhotometInterpret = tpWhiteIsZero;
         p.TIFF_Compression = tcG3Fax2D;
       }},
      {"tiff-1-ccitt", ftTIFF, Mono,
       [](TIOParams& p) {
         p.BitsPerSample = 1;
         p.SamplesPerPixel = 1;
         p.TIFF_PhotometInterpret = tpWhiteIsZero;
         p.TIFF_Compression = tcCCITT1D;
       }},
      {"tiff-texts", ftTIFF, Colour,
       [](TIOParams& p) {
         p.TIFF_DocumentName = "doc";
         p.TIFF_ImageDescription = "a picture";
         p.TIFF_PageName = "page one";
         p.TIFF_PageNumber = 1;
         p.TIFF_PageCount = 3;
         p.TIFF_XPos = 10;
         p.TIFF_YPos = 20;
         p.DpiX = 300;
         p.DpiY = 200;
       }},
      // PNG
      {"png-24", ftPNG, Colour, bits(8, 3)},
      {"png-8", ftPNG, FewColours, bits(8, 1)},
      {"png-1", ftPNG, Mono, bits(1, 1)},
      {"png-paeth", ftPNG, Colour,
       [](TIOParams& p) {
         p.PNG_Filter = pngFilterPaeth;
         p.PNG_Compression = 9;
       }},
      {"png-interlaced", ftPNG, Colour,
       [](TIOParams& p) {
         p.PNG_Interlaced = true;
         p.PNG_Filter = pngFilterSub;
         p.PNG_Compression = 1;
       }},
      // JPEG (the slow integer transform is exact in every build of the library)
      {"jpeg-default", ftJPEG, Colour, [](TIOParams&) {}},
      {"jpeg-q90-optimal", ftJPEG, Colour,
       [](TIOParams& p) {
         p.JPEG_Quality = 90;
         p.JPEG_OptimalHuffman = true;
       }},
      {"jpeg-progressive", ftJPEG, Colour,
       [](TIOParams& p) {
         p.JPEG_Progressive = true;
         p.JPEG_Quality = 75;
       }},
      {"jpeg-grey", ftJPEG, Grey, [](TIOParams& p) { p.JPEG_ColorSpace = jcGrayScale; }},
  };
}

// The order of the fields is that of the lines printed by the test below, which are pasted as
// initialisers; change both together.
struct TExpected {
  const char* Name;
  std::uint64_t Sum;
  std::size_t Size;
};

// clang-format off
const TExpected kExpected[] = {
#include "writer_checksums.inc"
};
// clang-format on

std::vector<std::uint8_t> Write(const TCase& c) {
  TBitmap image = c.Image();
  TImageIO io;
  // The bitmap is attached by pointer. It is declared before io and so is destroyed after it.
  io.SetAttachedBitmap(&image);
  // The fixed date goes in first, so a case's Setup can still replace it.
  Fixed(io.Params());
  c.Setup(io.Params());
  TMemoryStream out;
  io.SaveToStream(out, c.Type);
  // An EXPECT, since the fatal ASSERT macros cannot be used in a function that returns a value.
  // After an abort the bytes written so far still go on to the comparison.
  EXPECT_FALSE(io.Aborting) << c.Name << ": " << io.AbortReason;
  return out.Bytes();
}

TEST(WriterChecksums, EveryWriterKeepsItsBytes) {
  InstallLZWCodecs();
  // The variable's presence is what counts: an empty value or 0 also turns printing on.
  const bool print = std::getenv("SNAPVANE_PRINT_CHECKSUMS") != nullptr;
  for (const TCase& c : Cases()) {
    const std::vector<std::uint8_t> bytes = Write(c);
    const std::uint64_t sum = Fnv1a(bytes);
    // The casts make the sum match %llx on platforms where uint64_t is unsigned long. The padding
    // to 16 digits keeps the pasted lines even.
    if (print)
      std::printf("{\"%s\", 0x%016llxull, %zu},\n", c.Name, static_cast<unsigned long long>(sum),
                  bytes.size());
    const TExpected* e = nullptr;
    // Names are compared as text, not as pointers. There is no break, so of two rows with the same
    // name the later one wins.
    for (const TExpected& x : kExpected)
      if (std::string(x.Name) == c.Name) e = &x;
    // Printing skips the comparisons, so such a run can pass whatever the recorded table says; run
    // the test again without the variable after pasting.
    if (print) continue;
    // A case without a record ends the whole test here, as e would be null below. A wrong size or
    // sum is reported and the remaining cases still run.
    ASSERT_NE(e, nullptr) << "no recorded checksum for " << c.Name;
    EXPECT_EQ(bytes.size(), e->Size) << c.Name;
    EXPECT_EQ(sum, e->Sum) << c.Name;
  }
}

}  // namespace
}  // namespace snapvane
