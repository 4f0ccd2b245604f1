// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/paramfields.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace snapvane {

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 0x7F may be.
std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// Returns a view into the caller's text without copying it; text of nothing but white space
// becomes empty.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Reads decimal or 0x-prefixed hexadecimal with an optional sign before the prefix: "-0x10" gives
// -16. v is written only on success, so a field bound to it keeps its value when the text is bad.
bool ParseInt(std::string_view s, std::int32_t& v) {
  s = Trim(s);
  int base = 10;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Needs a character after the prefix; "0x" alone stays decimal and fails because parsing stops
  // at the x.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  // Held in 64 bits because the sign is applied afterwards: the digits of -2147483648 do not fit
  // in 32 bits until negated. The range check then rejects 0xFFFFFFFF, which is 4294967295 here
  // and not -1.
  std::int64_t value = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), value, base);
  // The end pointer must reach the end of the text, otherwise "12px" would pass as 12.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  v = static_cast<std::int32_t>(value);
  return true;
}

bool ParseBool(std::string_view s, bool& v) {
  const std::string u = Upper(Trim(s));
  // The comma expression stores the value and then returns true; other words leave v alone.
  if (u == "1" || u == "TRUE" || u == "YES" || u == "ON") return v = true, true;
  if (u == "0" || u == "FALSE" || u == "NO" || u == "OFF") return v = false, true;
  return false;
}

bool ParseDouble(std::string_view s, double& v) {
  // strtod needs a terminated string, which a string_view does not promise, hence the copy.
  const std::string text(Trim(s));
  if (text.empty()) return false;
  char* end = nullptr;
  v = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

// %g keeps six significant digits and drops trailing zeros: 0.123456789 prints as 0.123457 and
// 2.20 as 2.2.
std::string FormatDouble(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Gives the "#RRGGBB" form that ParseColorText reads back.
std::string FormatRGB(TRGB c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
  return buf;
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// Enumeration by position in a "|"-separated name list.
bool ParseEnum(std::string_view s, const char* names, int& v) {
  std::int32_t n = 0;
  int count = 0;
  // Only the typed text is raised to upper case, so the name lists themselves must be in upper
  // case or their items could never match.
  const std::string u = Upper(Trim(s));
  std::string_view list(names);
  int index = 0;
  while (true) {
    const std::size_t bar = list.find('|');
    const std::string_view item = list.substr(0, bar);
    if (u == item) {
      v = index;
      return true;
    }
    ++index;
    ++count;
    if (bar == std::string_view::npos) break;
    list.remove_prefix(bar + 1);
  }
  // Reached when no name matched; count is now the number of names. With the nine TIFF
  // compressions "lzw" returns 5 from the loop, "5" returns 5 here, and "9" is refused. The
  // display form "5 (LZW)" is not accepted as input.
  if (ParseInt(s, n) && n >= 0 && n < count) {
    v = n;
    return true;
  }
  return false;
}

// Drops v names from the front and shows the next one: 2 in kJPEGDCT gives "2 (FLOAT)". For 3 the
// separators run out during the third step, and the bare "3" is returned.
std::string EnumText(int v, const char* names) {
  std::string_view list(names);
  for (int i = 0; i < v; ++i) {
    const std::size_t bar = list.find('|');
    if (bar == std::string_view::npos) return std::to_string(v);
    list.remove_prefix(bar + 1);
  }
  return std::to_string(v) + " (" + std::string(list.substr(0, list.find('|'))) + ")";
}

// Position is value: ENUM_FIELD casts the index straight to the enumeration, so the order of each
// list must follow the numeric values of its type. A name inserted in the middle would shift all
// those after it. The lists also serve as the Kind text in error messages.
constexpr const char kTIFFCompression[] =
    "UNCOMPRESSED|CCITT1D|G3FAX1D|G3FAX2D|G4FAX|LZW|OLDJPEG|JPEG|PACKBITS";
constexpr const char kTIFFPhotometric[] =
    "WHITEISZERO|BLACKISZERO|RGB|RGBPALETTE|TRANSPMASK|CMYK|YCBCR|CIELAB";
constexpr const char kJPEGColorSpace[] = "RGB|GRAYSCALE|YCBCR|CMYK|YCBCRK";
constexpr const char kJPEGDCT[] = "ISLOW|IFAST|FLOAT";
constexpr const char kJPEGScale[] = "AUTO|FULL|HALF|QUARTER|EIGHTH";
// Shared by the PCX and BMP fields, so a name added here becomes acceptable for both.
constexpr const char kCompression[] = "UNCOMPRESSED|RLE";
constexpr const char kBMPVersion[] = "WIN1|WIN3|OS2V1|OS2V2";
constexpr const char kPNGFilter[] = "NONE|SUB|PAETH";

// The field's own name becomes the parameter name through #F. ParseInt takes a std::int32_t
// reference, so a member of another integer type does not compile here. The only range check is
// that of 32 bits; limits of a single parameter are not tested.
#define INT_FIELD(F)                                                                                   \
  TParamField {                                                                                        \
#F, "integer",                                                                                     \
        [](const TIOParams& p) { return std::to_string(p.F); }, [](TIOParams & p,                      \
                                                                   std::string_view                    \
                                                                       v) { return ParseInt(v, p.F); } \
  }
// Shows "true" or "false", both of which ParseBool reads back.
#define BOOL_FIELD(F)                                                                                      \
  TParamField {                                                                                            \
#F, "boolean",                                                                                         \
        [](const TIOParams&                                                                                \
               p) { return std::string(p.F ? "true" : "false"); }, [](TIOParams & p,                       \
                                                                      std::string_view                     \
                                                                          v) { return ParseBool(v, p.F); } \
  }
// The value is stored as given, with no trimming and no removal of quotes, and setting cannot be
// refused. The quotes in the displayed text are therefore not part of the value, and typing them
// would store them. An empty value clears the field.
#define TEXT_FIELD(F)                                                                                      \
  TParamField {                                                                                            \
#F, "text",                                                                                            \
        [](const TIOParams& p) { return Quote(p.F); },                                                     \
                                                    [](TIOParams & p,                                      \
                                                       std::string_view v) { return p.F.assign(v), true; } \
  }
// Shown through %g, so a value set with more than six significant digits is stored in full but
// displayed rounded.
#define DOUBLE_FIELD(F)                                                                                 \
  TParamField {                                                                                         \
#F, "number",                                                                                       \
        [](const TIOParams& p) { return FormatDouble(p.F); }, [](TIOParams & p,                         \
                                                                 std::string_view                       \
                                                                     v) { return ParseDouble(v, p.F); } \
  }
// Parses into a local TColor first and converts only after success, so a bad colour leaves the
// field unchanged.
#define RGB_FIELD(F)                                                                          \
  TParamField {                                                                               \
#F, "colour", [](const TIOParams& p) { return FormatRGB(p.F); },                            \
        [](TIOParams& p, std::string_view v) {                                                  \
          TColor c = 0;                                                                         \
          if (!ParseColorText(v, c)) return false;                                              \
          p.F = TColor2TRGB(c);                                                                 \
          return true;                                                                          \
        } \
  }
// NAMES is used three times: as the Kind, for display and for parsing. The local int is needed
// because an enumeration cannot bind to the int reference of ParseEnum. The getter passes the
// field to EnumText without a cast, which works only for an unscoped enumeration.
#define ENUM_FIELD(F, NAMES, TYPE)                                                            \
  TParamField {                                                                               \
#F, NAMES, [](const TIOParams& p) { return EnumText(p.F, NAMES); },                         \
        [](TIOParams& p, std::string_view v) {                                                  \
          int n = 0;                                                                            \
          if (!ParseEnum(v, NAMES, n)) return false;                                            \
          p.F = static_cast<TYPE>(n);                                                           \
          return true;                                                                          \
        } \
  }
// Has no setter; the null makes SetParamField answer that the parameter cannot be set, and the
// text shows only whether a hook is present.
#define HOOK_FIELD(F)                                                                                \
  TParamField {                                                                                      \
#F, "codec hook", [](const TIOParams& p) { return std::string(p.F ? "set" : "empty"); }, nullptr \
  }

// The order here is the order in which ParamFields hands the fields out. A name must appear once
// only, since FindParamField stops at the first match.
std::vector<TParamField> BuildFields() {
  return {
      INT_FIELD(BitsPerSample),
      INT_FIELD(SamplesPerPixel),
      INT_FIELD(Width),
      INT_FIELD(Height),
      INT_FIELD(DpiX),
      INT_FIELD(DpiY),
      INT_FIELD(FileType),
      ENUM_FIELD(TIFF_Compression, kTIFFCompression, TTIFFCompression),
      INT_FIELD(TIFF_ImageIndex),
      ENUM_FIELD(TIFF_PhotometInterpret, kTIFFPhotometric, TTIFFPhotometric),
      INT_FIELD(TIFF_PlanarConf),
      INT_FIELD(TIFF_XPos),
      INT_FIELD(TIFF_YPos),
      TEXT_FIELD(TIFF_DocumentName),
      TEXT_FIELD(TIFF_ImageDescription),
      TEXT_FIELD(TIFF_PageName),
      INT_FIELD(TIFF_PageNumber),
      INT_FIELD(TIFF_PageCount),
      HOOK_FIELD(TIFF_LZWDecoder),
      HOOK_FIELD(TIFF_LZWEncoder),
      TEXT_FIELD(GIF_Version),
      INT_FIELD(GIF_ImageIndex),
      INT_FIELD(GIF_XPos),
      INT_FIELD(GIF_YPos),
      INT_FIELD(GIF_DelayTime),
      BOOL_FIELD(GIF_FlagTranspColor),
      RGB_FIELD(GIF_TranspColor),
      BOOL_FIELD(GIF_Interlaced),
      INT_FIELD(GIF_WinWidth),
      INT_FIELD(GIF_WinHeight),
      RGB_FIELD(GIF_Background),
      INT_FIELD(GIF_Ratio),
      HOOK_FIELD(GIF_LZWDecoder),
      HOOK_FIELD(GIF_LZWEncoder),
      ENUM_FIELD(JPEG_ColorSpace, kJPEGColorSpace, TJPEGColorSpace),
      INT_FIELD(JPEG_Quality),
      ENUM_FIELD(JPEG_DCTMethod, kJPEGDCT, TJPEGDCTMethod),
      BOOL_FIELD(JPEG_OptimalHuffman),
      INT_FIELD(JPEG_Smooth),
      BOOL_FIELD(JPEG_Progressive),
      ENUM_FIELD(JPEG_Scale, kJPEGScale, TJPEGScale),
      {"JPEG_MarkerList", "list",
       [](const TIOParams& p) {
         // Two markers read like "2 marker(s): 225 (14 bytes), 226 (30 bytes)"; the colon comes
         // from the first pass of the loop, so an empty list ends after "0 marker(s)".
         std::string s = std::to_string(p.JPEG_MarkerList.Count()) + " marker(s)";
         for (int i = 0; i < p.JPEG_MarkerList.Count(); ++i)
           s += (i ? ", " : ": ") + std::to_string(p.JPEG_MarkerList.MarkerType(i)) + " (" +
                std::to_string(p.JPEG_MarkerList.MarkerLength(i)) + " bytes)";
         return s;
       },
       nullptr},
      INT_FIELD(PCX_Version),
      ENUM_FIELD(PCX_Compression, kCompression, TPCXCompression),
      ENUM_FIELD(BMP_Version, kBMPVersion, TBMPVersion),
      ENUM_FIELD(BMP_Compression, kCompression, TBMPCompression),
      INT_FIELD(ICO_ImageIndex),
      RGB_FIELD(ICO_Background),
      INT_FIELD(CUR_ImageIndex),
      INT_FIELD(CUR_XHotSpot),
      INT_FIELD(CUR_YHotSpot),
      RGB_FIELD(CUR_Background),
      BOOL_FIELD(PNG_Interlaced),
      RGB_FIELD(PNG_Background),
      ENUM_FIELD(PNG_Filter, kPNGFilter, TPNGFilter),
      INT_FIELD(PNG_Compression),
      INT_FIELD(TGA_XPos),
      INT_FIELD(TGA_YPos),
      BOOL_FIELD(TGA_Compressed),
      TEXT_FIELD(TGA_Descriptor),
      TEXT_FIELD(TGA_Author),
      DOUBLE_FIELD(TGA_Date),
      TEXT_FIELD(TGA_ImageName),
      RGB_FIELD(TGA_Background),
      DOUBLE_FIELD(TGA_AspectRatio),
      DOUBLE_FIELD(TGA_Gamma),
      BOOL_FIELD(TGA_GrayLevel),
      {"IPTC_Info", "list",
       [](const TIOParams& p) { return std::to_string(p.IPTC_Info.Count()) + " record(s)"; }, nullptr},
      {"PXM_Comments", "text (one comment line; empty clears)",
       [](const TIOParams& p) {
         std::string s;
         for (std::size_t i = 0; i < p.PXM_Comments.size(); ++i)
           s += (i ? " | " : "") + Quote(p.PXM_Comments[i]);
         return s.empty() ? std::string("(none)") : s;
       },
       [](TIOParams& p, std::string_view v) {
         // Setting replaces all comments by a single line; the list is cleared first so that an
         // empty value leaves no lines, rather than one empty line.
         p.PXM_Comments.clear();
         if (!v.empty()) p.PXM_Comments.emplace_back(v);
         return true;
       }},
      TEXT_FIELD(FileName),
      {"ColorMap", "list",
       [](const TIOParams& p) {
         std::string s = std::to_string(p.ColorMap.size()) + " entries";
         // Lists at most 16 colours and marks the rest with " ...", which keeps a 256-entry map to
         // one readable line.
         const std::size_t shown = std::min<std::size_t>(p.ColorMap.size(), 16);
         for (std::size_t i = 0; i < shown; ++i) s += (i ? " " : ": ") + FormatRGB(p.ColorMap[i]);
         if (shown < p.ColorMap.size()) s += " ...";
         return s;
       },
       nullptr},
      INT_FIELD(ColorMapCount),
      INT_FIELD(GIF_ImageCount),
      INT_FIELD(TIFF_ImageCount),
  };
}

}  // namespace

// Accepts black or white by name, three numbers separated by commas, or six hexadecimal digits
// with or without "#". Names and hex digits may be in either case. color is assigned only once the
// whole text has proved valid.
bool ParseColorText(std::string_view text, TColor& color) {
  text = Trim(text);
  const std::string u = Upper(text);
  if (u == "BLACK") return color = kBlack, true;
  if (u == "WHITE") return color = kWhite, true;
  if (text.find(',') != std::string_view::npos) {
    std::int32_t c[3];
    for (int i = 0; i < 3; ++i) {
      const std::size_t comma = text.find(',');
      // Demands a comma after the first two numbers and none after the third: "1,2" fails on the
      // second pass and "1,2,3,4" on the third.
      if ((i < 2) != (comma != std::string_view::npos)) return false;
      // ParseInt trims and knows hexadecimal, so "0xFF, 128, 0" is valid. The 0 to 255 test keeps
      // each channel within a byte.
      if (!ParseInt(text.substr(0, comma), c[i]) || c[i] < 0 || c[i] > 255) return false;
      text = i < 2 ? text.substr(comma + 1) : std::string_view();
    }
    color = RGB(c[0], c[1], c[2]);
    return true;
  }
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // Short forms such as "#F80" are refused. from_chars takes no 0x prefix, so "0x1234" has the
  // right length but stops at the x and fails below.
  if (text.size() != 6) return false;
  unsigned value = 0;
  const auto r = std::from_chars(text.data(), text.data() + 6, value, 16);
  if (r.ec != std::errc() || r.ptr != text.data() + 6) return false;
  // For "#FF8000" the shifts give 255, 128 and 0.
  color = RGB(static_cast<int>(value >> 16), static_cast<int>((value >> 8) & 0xFF),
              static_cast<int>(value & 0xFF));
  return true;
}

// Built on the first call and constant afterwards, so pointers from FindParamField stay valid
// until the program ends.
const std::vector<TParamField>& ParamFields() {
  static const std::vector<TParamField> fields = BuildFields();
  return fields;
}

const TParamField* FindParamField(std::string_view name) {
  // Both sides are raised to upper case, so " jpeg_quality " finds JPEG_Quality.
  const std::string wanted = Upper(Trim(name));
  for (const TParamField& f : ParamFields())
    if (Upper(f.Name) == wanted) return &f;
  return nullptr;
}

bool SetParamField(TIOParams& params, std::string_view name, std::string_view value, std::string& error) {
  const TParamField* f = FindParamField(name);
  if (!f) {
    error = "unknown parameter \"" + std::string(name) + "\"";
    return false;
  }
  // Must come before the call below, because read-only fields hold a null Set.
  if (!f->Set) {
    error = "parameter " + std::string(f->Name) + " cannot be set";
    return false;
  }
  if (!f->Set(params, value)) {
    // For an enumeration the Kind lists the accepted names, as in: bad value "FAST" for
    // JPEG_DCTMethod (ISLOW|IFAST|FLOAT). error is written only on failure, so text already in it
    // survives a success.
    error = "bad value \"" + std::string(value) + "\" for " + f->Name + " (" + f->Kind + ")";
    return false;
  }
  return true;
}

}  // namespace snapvane
