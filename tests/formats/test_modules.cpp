// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/modules.h"

#include <gtest/gtest.h>

#include "formats/registry.h"

namespace snapvane {
namespace {

// The places where the lists of one format differ on purpose, side by side:
// an extension one list has and another lacks, the page and refusal the File
// commands use, and where each format stands in detection.
TEST(FormatModules, ExtensionListsPagesAndRefusalsPerFormat) {
  // Each row is the full expected record of one module. The rows stand in the order of
  // BuiltinFormatModules, because the loop pairs them by index; a new built-in format needs its
  // row at the same position.
  const struct {
    TIOFileType type;
    const char* load;
    const char* save;
    const char* pageExtensions;
    int page;
    bool refused;
    TDetectStage detect;
  } kRows[] = {
      {ftTIFF, ".tif;.tiff", ".tif;.tiff", ".tif", 8, false, TDetectStage::dsSignature},
      {ftGIF, ".gif", ".gif", ".gif", 16, false, TDetectStage::dsSignature},
      {ftJPEG, ".jpg;.jpeg;.jpe", ".jpg;.jpeg", ".jpg;.jpeg", 4, false, TDetectStage::dsSignature},
      {ftPCX, ".pcx", ".pcx", ".pcx", 64, false, TDetectStage::dsSignature},
      {ftBMP, ".bmp;.dib;.rle", ".bmp", ".bmp", 32, false, TDetectStage::dsSignature},
      {ftICO, ".ico", "", "", 0, true, TDetectStage::dsLate},
      {ftCUR, ".cur", "", "", 0, true, TDetectStage::dsLate},
      {ftPNG, ".png", ".png", ".png", 128, false, TDetectStage::dsSignature},
      {ftWMF, ".wmf", "", "", 0, true, TDetectStage::dsNone},
      {ftEMF, ".emf", "", "", 0, true, TDetectStage::dsNone},
      {ftTGA, ".tga;.targa;.vda;.icb;.vst;.win", ".tga", "", 256, false, TDetectStage::dsLate},
      {ftPXM, ".pxm;.ppm;.pgm;.pbm", ".pxm;.pbm;.pgm;.ppm", "", 0, false, TDetectStage::dsLate},
  };
  const auto modules = BuiltinFormatModules();
  // A fatal check, because the loop indexes modules with the row number and would run past a
  // shorter list.
  ASSERT_EQ(modules.size(), std::size(kRows));
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const auto& r = kRows[i];
    const TFormatModule& m = *modules[i];
    SCOPED_TRACE(m.FormatName);
    EXPECT_EQ(m.FileType, r.type);
    EXPECT_STREQ(m.LoadExtensions, r.load);
    EXPECT_STREQ(m.SaveExtensions, r.save);
    EXPECT_STREQ(m.SavePageExtensions, r.pageExtensions);
    EXPECT_EQ(m.SavePage, r.page);
    EXPECT_EQ(m.Refusal != nullptr, r.refused);
    EXPECT_EQ(m.Detect, r.detect);
    // Only a format that cannot be written refuses; a format detected by
    // content has a test to ask.
    EXPECT_EQ(m.Refusal != nullptr, m.Write == nullptr);
    // With the table this means WMF and EMF have no IsFormat: nothing looks at their content, so
    // they are recognised by other means than detection.
    EXPECT_EQ(m.Detect != TDetectStage::dsNone, m.IsFormat != nullptr);
    // Compares addresses, so the lookup by type has to return the same module object the list
    // holds, not an equal copy.
    EXPECT_EQ(FindFormatModule(r.type), &m);
  }
  EXPECT_EQ(FindFormatModule(ftUnknown), nullptr);
  EXPECT_EQ(FindFormatModule(99), nullptr);
}

// Load list, save list, page and refusal are four separate lookups, and an extension can be in one
// and not in another. For example .tiff loads and saves as TIFF but has page 0, since the page
// extensions of TIFF name .tif alone, while .jpeg has page 4 because JPEG lists it there too.
TEST(FormatModules, ExtensionLookups) {
  const struct {
    const char* ext;
    TIOFileType load, save;
    int page;
    const char* refusal;
  } kCases[] = {
      {".tiff", ftTIFF, ftTIFF, 0, nullptr},
      {".jpe", ftJPEG, ftUnknown, 0, nullptr},
      {".win", ftTGA, ftUnknown, 0, nullptr},
      {".pix", ftUnknown, ftUnknown, 0, nullptr},
      {".dib", ftBMP, ftUnknown, 0, nullptr},
      {".jpeg", ftJPEG, ftJPEG, 4, nullptr},
      {".ico", ftICO, ftUnknown, 0, "Can not save to Icon file format."},
      {".cur", ftCUR, ftUnknown, 0, "Can not save to Cursor file format."},
      {".wmf", ftWMF, ftUnknown, 0, "Can not save to WMF file format."},
      {".emf", ftEMF, ftUnknown, 0, "Can not save to EMF file format."},
      {".TIF", ftUnknown, ftUnknown, 0, nullptr},  // callers lower the case first
      {".xyz", ftUnknown, ftUnknown, 0, nullptr},
      {"", ftUnknown, ftUnknown, 0, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.ext);
    const TFormatModule* load = ModuleOfLoadExtension(c.ext);
    const TFormatModule* save = ModuleOfSaveExtension(c.ext);
    // A lookup without a match returns null, which is turned into ftUnknown so that one table
    // column covers both outcomes. The four refused formats still load; their save module is the
    // unknown one.
    EXPECT_EQ(load ? load->FileType : ftUnknown, c.load);
    EXPECT_EQ(save ? save->FileType : ftUnknown, c.save);
    EXPECT_EQ(SavePageOfExtension(c.ext), c.page);
    const char* refusal = SaveRefusalOfExtension(c.ext);
    // Null becomes an empty text on both sides, as neither a std::string nor the comparison can
    // take a null pointer.
    EXPECT_EQ(refusal ? std::string(refusal) : "", c.refusal ? c.refusal : "");
  }
  // Entries match as a whole between semicolons: .b is the start of .bc and still fails, and an
  // empty extension matches nothing.
  EXPECT_TRUE(ExtensionListHas(".a;.bc;.d", ".bc"));
  EXPECT_FALSE(ExtensionListHas(".a;.bc;.d", ".b"));
  EXPECT_FALSE(ExtensionListHas(".a;.bc", ""));
}

// Flattens dialog entries to one text line each, the label, an equals sign and the patterns with a
// blank before each one. A single string comparison then covers labels, patterns and their order.
std::string Joined(const std::vector<TFilterEntry>& entries) {
  std::string text;
  for (const TFilterEntry& e : entries) {
    text += e.Label + " =";
    for (const std::string& p : e.Patterns) text += " " + p;
    text += "\n";
  }
  return text;
}

TEST(FormatModules, DialogLines) {
  // Formats registered at run time (other tests add some) follow the
  // built-in lines; the extra lines come last.
  const std::vector<TFilterEntry> open = OpenDialogEntries({{"Video for Windows (AVI)", {"*.avi"}}});
  // The count is the combined line, eleven built-in lines and the extra line. It is a lower bound
  // because formats registered by other tests add lines in between, and it must hold before the
  // iterators below are formed.
  ASSERT_GE(open.size(), 13u);
  EXPECT_EQ(Joined({open.begin() + 1, open.begin() + 12}),
            "TIFF Bitmap (TIF;TIFF) = *.tif *.tiff\n"
            "CompuServe Bitmap (GIF) = *.gif\n"
            "JPEG Bitmap (JPG;JPEG;JPE) = *.jpg *.jpeg *.jpe\n"
            "PaintBrush (PCX) = *.pcx\n"
            "Windows Bitmap (BMP;DIB;RLE) = *.bmp *.dib *.rle\n"
            "Windows Icon (ICO) = *.ico\n"
            "Windows Cursor (CUR) = *.cur\n"
            "Portable Network Graphics (PNG) = *.png\n"
            "Windows Metafile (WMF) = *.wmf\n"
            "Enhanced Windows Metafile (EMF) = *.emf\n"
            "Targa Bitmap (TGA;TARGA;VDA;ICB;VST;PIX) = *.tga *.targa *.vda *.icb *.vst *.pix\n");
  EXPECT_EQ(Joined({open.back()}), "Video for Windows (AVI) = *.avi\n");
  const std::string all = Joined({open.front()});
  // Searching backwards from position 0 can match at the start alone, so this is a test for a
  // prefix. The text ends in a blank after the last built-in pattern: further patterns may follow,
  // and at least the extra one does.
  EXPECT_EQ(
      all.rfind("All graphics = *.tif *.tiff *.gif *.jpg *.jpeg *.jpe *.pcx *.bmp *.dib *.rle *.ico *.cur "
                "*.png *.wmf *.emf *.tga *.targa *.vda *.icb *.vst *.pix ",
                0),
      0u)
      << all;
  EXPECT_EQ(all.substr(all.size() - 7), " *.avi\n");
  EXPECT_EQ(all.find("*.ppm"), std::string::npos);  // the portable maps are not offered
  // Saving has its own order and one pattern for each line. The two bitmap lines share *.bmp, so
  // the extension does not tell which one was picked; label or position has to.
  EXPECT_EQ(Joined(SaveDialogEntries()),
            "JPEG Bitmap (JPG) = *.jpg\n"
            "CompuServe Bitmap (GIF) = *.gif\n"
            "TIFF Bitmap (TIF) = *.tif\n"
            "PaintBrush (PCX) = *.pcx\n"
            "Portable Network Graphics (PNG) = *.png\n"
            "Windows Bitmap (BMP) = *.bmp\n"
            "OS/2 Bitmap (BMP) = *.bmp\n");
}

}  // namespace
}  // namespace snapvane
