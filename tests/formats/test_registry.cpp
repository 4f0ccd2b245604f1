// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/registry.h"

#include <gtest/gtest.h>

namespace snapvane {
namespace {

// These tests pin down the format registry: a fixed block of twelve built-in records that the
// other lookups are checked against. Type numbers, extension queries, the case-blind search and
// the open dialog filter are all expected to agree with those records, so a changed name,
// extension or order shows up in several tests at once. File name splitting is checked on its own,
// and the last test builds descriptions from a parameter object that is reset before each case.
TEST(Registry, BuiltinRecordsInOrderWithNamesAndExtensions) {
  const struct {
    TIOFileType type;
    const char* name;
    const char* ext;
  } kExpected[] = {
      {1, "TIFF Bitmap", "TIF;TIFF"},
      {2, "CompuServe Bitmap", "GIF"},
      {3, "JPEG Bitmap", "JPG;JPEG;JPE"},
      {4, "PaintBrush", "PCX"},
      {5, "Windows Bitmap", "BMP;DIB;RLE"},
      {6, "Windows Icon", "ICO"},
      {7, "Windows Cursor", "CUR"},
      {8, "Portable Network Graphics", "PNG"},
      {9, "Windows Metafile", "WMF"},
      {10, "Enhanced Windows Metafile", "EMF"},
      {11, "Targa Bitmap", "TGA;TARGA;VDA;ICB;VST;PIX"},
      {12, "Portable Pixmap, GreyMap, BitMap", "PXM;PPM;PGM;PBM"},
  };
  const auto& reg = FormatRegistry();
  // At least twelve, not exactly twelve, because formats can be added at run time; the assertion
  // also stops the test before the loop could index past the end.
  ASSERT_GE(reg.size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    // Position and type number go together: record i holds type i + 1, so index 4 is type 5, the
    // Windows Bitmap.
    EXPECT_EQ(reg[i].FileType, kExpected[i].type);
    EXPECT_EQ(reg[i].FormatName, kExpected[i].name);
    EXPECT_EQ(reg[i].Extensions, kExpected[i].ext);
    // Built-in records carry null function pointers, so code that walks the registry must check
    // them before calling.
    EXPECT_EQ(reg[i].ReadFunction, nullptr);
    EXPECT_EQ(reg[i].WriteFunction, nullptr);
    EXPECT_EQ(reg[i].TryFunction, nullptr);
  }
}

TEST(Registry, ExtensionQueries) {
  EXPECT_EQ(GetFileExtensionCount(ftTGA), 6);
  EXPECT_EQ(GetFileExtensionCount(ftGIF), 1);
  EXPECT_EQ(GetFileExtensionCount(0), 0);
  EXPECT_EQ(GetFileExtension(ftJPEG, 0), "JPG");
  EXPECT_EQ(GetFileExtension(ftJPEG, 2), "JPE");
  // JPEG lists three extensions, so index 2 is the last valid one; 3 and -1 give an empty string.
  EXPECT_EQ(GetFileExtension(ftJPEG, 3), "");
  EXPECT_EQ(GetFileExtension(ftJPEG, -1), "");
  EXPECT_EQ(GetFileExtension(99, 0), "");
  EXPECT_EQ(GetFileFormatInfo(99), nullptr);
  ASSERT_NE(GetFileFormatInfo(ftPNG), nullptr);
  EXPECT_EQ(GetFileFormatInfo(ftPNG)->FormatName, "Portable Network Graphics");
}

TEST(Registry, FindByExtensionIgnoresCaseAndTheDot) {
  const struct {
    const char* ext;
    TIOFileType type;
  } kCases[] = {{"bmp", ftBMP},  {".Dib", ftBMP}, {"PIX", ftTGA},
                {".pbm", ftPXM}, {"jpe", ftJPEG}, {"tiff", ftTIFF}};
  for (const auto& c : kCases) {
    const TFileFormatInfo* f = FindFormatByExtension(c.ext);
    ASSERT_NE(f, nullptr) << c.ext;
    EXPECT_EQ(f->FileType, c.type) << c.ext;
  }
  EXPECT_EQ(FindFormatByExtension("win"), nullptr);  // loads as TGA, but no record lists it
  EXPECT_EQ(FindFormatByExtension(""), nullptr);
  EXPECT_EQ(FindFormatByExtension("."), nullptr);
  // A search must match a whole list entry: "TI" is only the start of "TIF" and finds nothing.
  EXPECT_EQ(FindFormatByExtension("TI"), nullptr);
}

TEST(Registry, OpenDialogFilterListsAllPatternsThenEachFormat) {
  const std::string f = OpenDialogFilter();
  // Searching backwards from position 0 can match only there, which makes this a prefix check.
  EXPECT_EQ(f.rfind("All graphics|*.tif;*.tiff;*.gif;*.jpg;*.jpeg;*.jpe;*.pcx;*.bmp;*.dib;*.rle;", 0), 0u)
      << f;
  EXPECT_NE(f.find("|TIFF Bitmap (TIF;TIFF)|*.tif;*.tiff|"), std::string::npos);
  EXPECT_NE(f.find("|Portable Pixmap, GreyMap, BitMap (PXM;PPM;PGM;PBM)|*.pxm;*.ppm;*.pgm;*.pbm"),
            std::string::npos);
  const auto entries = OpenDialogFilterEntries();
  ASSERT_GE(entries.size(), 13u);
  // Every extension of the twelve built-in formats (formats registered at
  // run time follow them).
  ASSERT_GE(entries[0].Patterns.size(), 25u);
  // The lists hold 2+1+3+1+3+1+1+1+1+1+6+4 = 25 extensions, so index 24 is the last built-in one.
  EXPECT_EQ(entries[0].Patterns[24], "*.pbm");
  // Entry 0 is the combined one, so entry n describes type n for the built-in formats.
  EXPECT_EQ(entries[5].Label, "Windows Bitmap (BMP;DIB;RLE)");
}

TEST(Registry, LowerExtensionTakesTheLastDotOfTheBaseName) {
  EXPECT_EQ(LowerExtension("/a.b/Image 0.BMP"), ".bmp");
  // The dot belongs to the folder name and must not count.
  EXPECT_EQ(LowerExtension("/a.b/noext"), "");
  EXPECT_EQ(LowerExtension("x.tar.Gz"), ".gz");
}

TEST(FileTypeDescription, NameExtensionAndFormatDetail) {
  TIOParams p;
  const struct {
    void (*set)(TIOParams&);
    const char* text;
  } kCases[] = {
      {[](TIOParams& q) { q.FileType = ftBMP; }, "Windows Bitmap (BMP) ver.3"},
      {[](TIOParams& q) { q.FileType = ftBMP, q.BMP_Version = bmpOS2v1; }, "Windows Bitmap (BMP) OS/2 v.1"},
      {[](TIOParams& q) { q.FileType = ftTIFF, q.TIFF_Compression = tcLZW; }, "TIFF Bitmap (TIF) LZW"},
      {[](TIOParams& q) { q.FileType = ftTIFF, q.TIFF_Compression = tcOldJPEG; },
       "TIFF Bitmap (TIF) Jpeg v.5"},
      {[](TIOParams& q) { q.FileType = ftJPEG; }, "JPEG Bitmap (JPG) YCbCr"},
      {[](TIOParams& q) { q.FileType = ftJPEG, q.JPEG_ColorSpace = jcRGB; }, "JPEG Bitmap (JPG)"},
      {[](TIOParams& q) { q.FileType = ftGIF, q.GIF_Interlaced = true; },
       "CompuServe Bitmap (GIF) Interlaced"},
      {[](TIOParams& q) { q.FileType = ftPCX, q.PCX_Compression = pcxUncompressed; },
       "PaintBrush (PCX) Uncompressed"},
      {[](TIOParams& q) { q.FileType = ftPCX; }, "PaintBrush (PCX)"},
      {[](TIOParams& q) { q.FileType = ftPNG; }, "Portable Network Graphics (PNG)"},
      {[](TIOParams& q) { q.FileType = ftTGA; }, "Targa Bitmap (TGA) Compressed"},
      {[](TIOParams& q) { q.FileType = ftTGA, q.TGA_Compressed = false; }, "Targa Bitmap (TGA) Uncompressed"},
      {[](TIOParams& q) { q.FileType = ftICO; }, "Windows Icon (ICO)"},
      {[](TIOParams& q) { q.FileType = 0; }, ""},
  };
  for (const auto& c : kCases) {
    // Without this reset a setting would leak into later rows: the uncompressed PCX case would
    // change the plain PCX case after it.
    p.SetDefaultParams();
    c.set(p);
    EXPECT_EQ(p.FileTypeDescription(), c.text);
  }
}

}  // namespace
}  // namespace snapvane
