// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>

#include "formats/paramfields.h"
#include "paramvalues_testutil.h"

namespace snapvane {
namespace {

// Exercises the table of named parameter fields that maps text to members of TIOParams and back.
// ParamFields lists the entries, SetParamField parses a text into a record or gives an error
// message, and an entry's Get prints the current value. The tests go from the table itself,
// through accepted and refused texts, to a full pass in which a record is changed field by field,
// copied with Assign and reset with SetDefaultParams. That last pass walks the table, so a field
// added to it is covered without a change here.
TEST(ParamFields, EveryFieldHasAUniqueNameAndPrintsItsValue) {
  TIOParams p;
  std::set<std::string> names;
  for (const TParamField& f : ParamFields()) {
    // insert gives false in second when the name is already in the set, so a duplicate is reported
    // by its name.
    EXPECT_TRUE(names.insert(f.Name).second) << f.Name;
    EXPECT_FALSE(f.Get(p).empty()) << f.Name;
  }
  // The record's fields, counted from its declaration (hooks and lists too).
  EXPECT_EQ(names.size(), 74u);
  EXPECT_EQ(ParamFields().front().Name, std::string("BitsPerSample"));
  EXPECT_EQ(ParamFields().back().Name, std::string("TIFF_ImageCount"));
}

TEST(ParamFields, SetByNameForEachKind) {
  TIOParams p;
  std::string error;
  // Values may be written in several ways, but Get prints one form: 0x10 comes back as 16, yes as
  // true, and 1,2,3 as #010203. An enumeration is set by name in either case or by number, and is
  // shown as both. The name jpeg_quality shows that field lookup ignores case too.
  const struct {
    const char* name;
    const char* value;
    const char* shown;
  } kCases[] = {
      {"JPEG_Quality", "90", "90"},
      {"jpeg_quality", "0x10", "16"},
      {"TIFF_XPos", "-5", "-5"},
      {"GIF_Interlaced", "yes", "true"},
      {"TGA_Compressed", "0", "false"},
      {"PNG_Background", "#FF8000", "#FF8000"},
      {"ICO_Background", "1,2,3", "#010203"},
      {"CUR_Background", "black", "#000000"},
      {"TIFF_Compression", "lzw", "5 (LZW)"},
      {"TIFF_Compression", "8", "8 (PACKBITS)"},
      {"BMP_Compression", "RLE", "1 (RLE)"},
      {"BMP_Version", "OS2V2", "3 (OS2V2)"},
      {"JPEG_ColorSpace", "GrayScale", "1 (GRAYSCALE)"},
      {"PNG_Filter", "paeth", "2 (PAETH)"},
      {"TGA_Gamma", "1.8", "1.8"},
      {"TGA_ImageName", "job 1", "\"job 1\""},
      {"PXM_Comments", "made by a test", "\"made by a test\""},
  };
  for (const auto& c : kCases) {
    ASSERT_TRUE(SetParamField(p, c.name, c.value, error)) << c.name << ": " << error;
    EXPECT_EQ(FindParamField(c.name)->Get(p), c.shown) << c.name;
  }
  // All cases share one record, so the last one for a field wins: TIFF_Compression was set to lzw
  // first and then to 8.
  EXPECT_EQ(p.TIFF_Compression, tcPackBits);
  EXPECT_EQ(p.PNG_Background, MakeRGB(255, 128, 0));
}

TEST(ParamFields, RefusalsSayWhy) {
  TIOParams p;
  std::string error;
  const struct {
    const char* name;
    const char* value;
    const char* message;
  } kCases[] = {
      {"NoSuchField", "1", "unknown parameter \"NoSuchField\""},
      {"ColorMap", "1", "parameter ColorMap cannot be set"},
      {"GIF_LZWDecoder", "1", "cannot be set"},
      {"JPEG_Quality", "12abc", "bad value \"12abc\" for JPEG_Quality (integer)"},
      {"JPEG_Quality", "99999999999", "bad value"},
      {"JPEG_Quality", "", "bad value"},
      {"GIF_Interlaced", "maybe", "bad value"},
      {"PNG_Background", "#12345", "bad value"},
      {"PNG_Background", "1,2,300", "bad value"},
      {"PNG_Background", "1,2", "bad value"},
      {"TIFF_Compression", "9", "bad value"},
      {"TIFF_Compression", "ZIP", "bad value"},
      {"TGA_Gamma", "fast", "bad value"},
  };
  for (const auto& c : kCases) {
    EXPECT_FALSE(SetParamField(p, c.name, c.value, error)) << c.name << "=" << c.value;
    // The expected message may be just a part of the error, so most rows give only its start or
    // end.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // Three refused texts were aimed at this field; a refusal must leave the value as it was, here
  // the default of 50.
  EXPECT_EQ(p.JPEG_Quality, 50);
}

// Every field the command line sets reaches the record, Assign copies every
// field (the ones the command line cannot set too), and SetDefaultParams
// brings each back.
TEST(ParamFields, EveryFieldGoesThroughSetAssignAndDefaults) {
  TIOParams source;
  for (const TParamField& f : ParamFields()) {
    // Entries without a Set function cannot be changed through text; the hooks and lists are
    // filled by hand after this loop.
    if (!f.Set) continue;
    const std::string before = f.Get(source);
    std::string error;
    ASSERT_TRUE(SetParamField(source, f.Name, test::OtherValue(f, source), error)) << f.Name << ": " << error;
    // Guards the comparisons below: a field that still had its default here would pass them even
    // if Assign forgot it.
    EXPECT_NE(f.Get(source), before) << f.Name << " did not change";
  }
  // The hooks are compared with EXPECT_EQ later, which plain function pointers allow; a lambda
  // without captures converts to one.
  source.TIFF_LZWDecoder = [](const std::uint8_t*, std::size_t, int, void*&) -> const std::uint8_t* {
    return nullptr;
  };
  source.TIFF_LZWEncoder = [](const std::uint8_t*, int, TStream&, void*&) {};
  source.GIF_LZWDecoder = [](TStream&, int, int, bool, std::uint8_t*) {};
  source.GIF_LZWEncoder = [](TStream&, int, int, bool, const std::uint8_t*, int) {};
  const std::uint8_t marker[] = {1, 2, 3};
  source.JPEG_MarkerList.AddMarker(0xE1, marker, sizeof marker);
  source.IPTC_Info.AddStringItem(2, 5, "title");
  source.SetColorMap({MakeRGB(1, 2, 3), MakeRGB(4, 5, 6)});
  source.PXM_Comments = {"one", "two"};

  TIOParams copy;
  copy.Assign(source);
  const TIOParams defaults;
  for (const TParamField& f : ParamFields()) {
    EXPECT_EQ(f.Get(copy), f.Get(source)) << f.Name;
    // The hooks' defaults may already be filled in by another test.
    if (std::string(f.Kind) != "codec hook") {
      EXPECT_NE(f.Get(copy), f.Get(defaults)) << f.Name << " keeps its default";
    }
  }
  // Hooks and lists are compared as values too, not just through the text that Get prints for
  // them.
  EXPECT_EQ(copy.TIFF_LZWDecoder, source.TIFF_LZWDecoder);
  EXPECT_EQ(copy.TIFF_LZWEncoder, source.TIFF_LZWEncoder);
  EXPECT_EQ(copy.GIF_LZWDecoder, source.GIF_LZWDecoder);
  EXPECT_EQ(copy.GIF_LZWEncoder, source.GIF_LZWEncoder);
  EXPECT_EQ(copy.JPEG_MarkerList, source.JPEG_MarkerList);
  EXPECT_EQ(copy.IPTC_Info, source.IPTC_Info);
  EXPECT_EQ(copy.PXM_Comments, source.PXM_Comments);

  // Size and resolution stay without an owner; the date is today's.
  copy.SetDefaultParams();
  for (const TParamField& f : ParamFields()) {
    const std::string name = f.Name;
    if (name == "Width" || name == "Height" || name == "DpiX" || name == "DpiY" || name == "TGA_Date")
      continue;
    EXPECT_EQ(f.Get(copy), f.Get(defaults)) << f.Name;
  }
  // The fields left out of the loop above are not simply ignored: size and resolution must still
  // hold what Assign copied from source.
  EXPECT_EQ(copy.Width, source.Width);
  EXPECT_EQ(copy.DpiY, source.DpiY);
}

}  // namespace
}  // namespace snapvane
