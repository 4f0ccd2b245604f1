// SPDX-License-Identifier: GPL-3.0-or-later
// The parameters record of the file component, the progress record every
// reader and writer receives, the reader/writer signatures and the codec
// hook slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ioerror.h"
#include "formats/limits.h"
#include "formats/markers.h"
#include "formats/stream.h"
#include "imaging/bitmap.h"

namespace snapvane {

class TImageIO;
class TIOParams;

// --- File types -------------------------------------------------------------
// Values above ftPXM are free for formats registered at run time.
using TIOFileType = std::int32_t;
constexpr TIOFileType ftUnknown = 0;
constexpr TIOFileType ftTIFF = 1;
constexpr TIOFileType ftGIF = 2;
constexpr TIOFileType ftJPEG = 3;
constexpr TIOFileType ftPCX = 4;
constexpr TIOFileType ftBMP = 5;
constexpr TIOFileType ftICO = 6;
constexpr TIOFileType ftCUR = 7;
constexpr TIOFileType ftPNG = 8;
constexpr TIOFileType ftWMF = 9;
constexpr TIOFileType ftEMF = 10;
constexpr TIOFileType ftTGA = 11;
constexpr TIOFileType ftPXM = 12;

// --- Colour triple ----------------------------------------------------------
// Blue, green, red: the layout of a 24-bit pixel and of every palette entry.
struct TRGB {
  std::uint8_t b = 0, g = 0, r = 0;
  friend bool operator==(const TRGB& x, const TRGB& y) = default;
};
static_assert(sizeof(TRGB) == 3);

constexpr TRGB MakeRGB(int r, int g, int b) {
  return TRGB{static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r)};
}
// Colour value (red in bits 0-7) of a triple, and back. Snapvane has no
// system colours, so the conversion to a triple only splits the bytes.
constexpr TColor TRGB2TColor(TRGB c) { return RGB(c.r, c.g, c.b); }
constexpr TRGB TColor2TRGB(TColor c) { return MakeRGB(GetRValue(c), GetGValue(c), GetBValue(c)); }

// --- Progress and abort -----------------------------------------------------
// Handed to every reader and writer, filled freshly for each operation.
// A codec calls Begin(rows) (factor 100 / rows), Report(rowsDone) after each
// row, and tests IsAborting() after each row or block: a set flag (perhaps
// set by the progress handler) stops it at once. A codec that meets data it
// cannot use, or a short write, calls Abort(reason, detail) with one of the
// reasons of ioerror.h and returns.
struct TProgressRec {
  TProgressEvent OnProgress;  // empty for parameter-only reads
  void* Sender = nullptr;     // the component
  int Val = 0;                // row counter
  double Per = 0;             // per-row factor
  // The component's flag and reason text. When null (a codec used on its
  // own, tests) the record's own flag and text are used instead.
  bool* Aborting = nullptr;
  std::string* Reason = nullptr;
  TIOError* Error = nullptr;

  bool IsAborting() const { return Aborting ? *Aborting : m_ownAborting; }
  // Sets the flag; the first reason given is kept (the root cause), as its
  // code and its text with the detail.
  void Abort(TIOError error, std::string_view detail = {});
  // A reason that is only text (formats registered at run time, tests).
  void Abort(std::string_view reason) { Abort(TIOError::ieMessage, reason); }
  const std::string& AbortReason() const { return Reason ? *Reason : m_ownReason; }
  TIOError AbortError() const { return Error ? *Error : m_ownError; }

  // Per = 100 / rows (0 for no rows), Val = 0.
  void Begin(int rows);
  // Calls OnProgress(Sender, Trunc(rowsDone * Per)) when a handler is set.
  void Report(int rowsDone);

 private:
  bool m_ownAborting = false;
  std::string m_ownReason;
  TIOError m_ownError = TIOError::ieNone;
};

// --- Reader, writer and content-test signatures -----------------------------
// A reader reads one image at the stream's position into bitmap; with
// paramsOnly it fills params and decodes no pixels. A writer writes one
// image at the stream's position. Neither throws: failures set Aborting.
using TReadFunction = void (*)(TStream& stream, TBitmap& bitmap, TIOParams& params, bool paramsOnly,
                               TProgressRec& progress);
using TWriteFunction = void (*)(TStream& stream, const TBitmap& bitmap, TIOParams& params,
                                TProgressRec& progress);
// Content test: does the stream (from its position) hold this format? Must
// leave the stream where it was.
using TTryFunction = bool (*)(TStream& stream);

// --- Codec hooks ------------------------------------------------------------
// GIF raster decoder: the stream is on the minimum-code-size byte; data is
// the caller's index buffer of width x height bytes. Success leaves the
// stream after the block terminator; failure restores the entry position.
using TGIFLZWDecoder = void (*)(TStream& stream, int height, int width, bool interlaced, std::uint8_t* data);
// GIF raster encoder: writes the minimum-code-size byte, the sub-blocks and
// the terminator; bitsPerPixel is the colour-table size exponent (1..8).
using TGIFLZWEncoder = void (*)(TStream& stream, int height, int width, bool interlaced,
                                const std::uint8_t* data, int bitsPerPixel);
// TIFF LZW strip decoder. First call (state null): data/dataLength are the
// strip's compressed bytes (the decoder never reads beyond them) and count
// the bytes each call delivers. Later calls with data non-null give the
// next count bytes; a call with data null frees the state. The result
// points into the state's buffer (valid until the next call), or is null.
using TTIFFLZWDecoder = const std::uint8_t* (*)(const std::uint8_t* data, std::size_t dataLength, int count,
                                                void*& state);
// TIFF LZW strip encoder: compresses count bytes at data into the stream;
// data null ends the strip (writes the rest, frees the state).
using TTIFFLZWEncoder = void (*)(const std::uint8_t* data, int count, TStream& stream, void*& state);

// Process-wide default slots, empty at start; the program fills them at
// start-up; SetDefaultParams copies them into the record's hook fields.
extern TGIFLZWDecoder DefaultGIFLZWDecoder;
extern TGIFLZWEncoder DefaultGIFLZWEncoder;
extern TTIFFLZWDecoder DefaultTIFFLZWDecoder;
extern TTIFFLZWEncoder DefaultTIFFLZWEncoder;

// Logical screen resolution, stored by readers of formats without one.
extern int DefaultDpiX;  // 96 until the program sets it
extern int DefaultDpiY;

// --- Enumerations of the record ---------------------------------------------
enum TTIFFCompression : std::uint8_t {
  tcUncompressed = 0,
  tcCCITT1D,
  tcG3Fax1D,
  tcG3Fax2D,
  tcG4Fax,
  tcLZW,
  tcOldJPEG,
  tcJPEG,
  tcPackBits
};
enum TTIFFPhotometric : std::uint8_t {
  tpWhiteIsZero = 0,
  tpBlackIsZero,
  tpRGB,
  tpRGBPalette,
  tpTransparencyMask,
  tpCMYK,
  tpYCbCr,
  tpCIELab
};
enum TJPEGColorSpace : std::uint8_t { jcRGB = 0, jcGrayScale, jcYCbCr, jcCMYK, jcYCbCrK };
enum TJPEGDCTMethod : std::uint8_t { jdIntegerSlow = 0, jdIntegerFast, jdFloat };
enum TJPEGScale : std::uint8_t { jsAuto = 0, jsFullSize, jsHalf, jsQuarter, jsEighth };
enum TPCXCompression : std::uint8_t { pcxUncompressed = 0, pcxRLE };
enum TBMPVersion : std::uint8_t { bmpWin1 = 0, bmpWin3, bmpOS2v1, bmpOS2v2 };
enum TBMPCompression : std::uint8_t { bmpUncompressed = 0, bmpRLE };
enum TPNGFilter : std::uint8_t { pngFilterNone = 0, pngFilterSub, pngFilterPaeth };

// --- Parameters record ------------------------------------------------------
// The values of the record, each with its default: the one list of fields
// (ParamFields() in paramfields.h names them for the command line and the
// save-parameter dialog). Copying copies every value deeply.
struct TIOParamValues {
  // Common fields.
  std::int32_t BitsPerSample = 8;
  std::int32_t SamplesPerPixel = 3;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t DpiX = 96;
  std::int32_t DpiY = 96;
  TIOFileType FileType = ftUnknown;
  // TIFF
  TTIFFCompression TIFF_Compression = tcUncompressed;
  std::int32_t TIFF_ImageIndex = 0;
  TTIFFPhotometric TIFF_PhotometInterpret = tpRGB;
  std::int32_t TIFF_PlanarConf = 1;
  std::int32_t TIFF_XPos = 0;
  std::int32_t TIFF_YPos = 0;
  std::string TIFF_DocumentName;
  std::string TIFF_ImageDescription;
  std::string TIFF_PageName;
  std::int32_t TIFF_PageNumber = 0;
  std::int32_t TIFF_PageCount = 0;
  TTIFFLZWDecoder TIFF_LZWDecoder = nullptr;
  TTIFFLZWEncoder TIFF_LZWEncoder = nullptr;
  // GIF
  std::string GIF_Version = "GIF89a";
  std::int32_t GIF_ImageIndex = 0;
  std::int32_t GIF_XPos = 0;
  std::int32_t GIF_YPos = 0;
  std::int32_t GIF_DelayTime = 0;
  bool GIF_FlagTranspColor = false;
  TRGB GIF_TranspColor{};
  bool GIF_Interlaced = false;
  std::int32_t GIF_WinWidth = 0;
  std::int32_t GIF_WinHeight = 0;
  TRGB GIF_Background{};
  std::int32_t GIF_Ratio = 0;
  TGIFLZWDecoder GIF_LZWDecoder = nullptr;
  TGIFLZWEncoder GIF_LZWEncoder = nullptr;
  // JPEG
  TJPEGColorSpace JPEG_ColorSpace = jcYCbCr;
  std::int32_t JPEG_Quality = 50;
  TJPEGDCTMethod JPEG_DCTMethod = jdIntegerSlow;
  bool JPEG_OptimalHuffman = false;
  std::int32_t JPEG_Smooth = 0;
  bool JPEG_Progressive = false;
  TJPEGScale JPEG_Scale = jsFullSize;
  TMarkerList JPEG_MarkerList;
  // PCX
  std::int32_t PCX_Version = 5;
  TPCXCompression PCX_Compression = pcxRLE;
  // BMP
  TBMPVersion BMP_Version = bmpWin3;
  TBMPCompression BMP_Compression = bmpUncompressed;
  // ICO, CUR
  std::int32_t ICO_ImageIndex = 0;
  TRGB ICO_Background = MakeRGB(255, 255, 255);
  std::int32_t CUR_ImageIndex = 0;
  std::int32_t CUR_XHotSpot = 0;
  std::int32_t CUR_YHotSpot = 0;
  TRGB CUR_Background = MakeRGB(255, 255, 255);
  // PNG
  bool PNG_Interlaced = false;
  TRGB PNG_Background{};
  TPNGFilter PNG_Filter = pngFilterNone;
  std::int32_t PNG_Compression = 5;
  // TGA
  std::int32_t TGA_XPos = 0;
  std::int32_t TGA_YPos = 0;
  bool TGA_Compressed = true;
  std::string TGA_Descriptor;
  std::string TGA_Author;
  double TGA_Date = 0;  // days since 1899-12-30 (fraction = time of day)
  std::string TGA_ImageName;
  TRGB TGA_Background{};
  double TGA_AspectRatio = 1.0;
  double TGA_Gamma = 2.2;
  bool TGA_GrayLevel = false;
  // JPEG IPTC records, PXM comment lines.
  TIPTCInfoList IPTC_Info;
  std::vector<std::string> PXM_Comments;
  // Name of the file last read; empty after a stream read.
  std::string FileName;
  // Palette of the file read or written; ColorMapCount entries.
  std::vector<TRGB> ColorMap;
  std::int32_t ColorMapCount = 0;
  std::int32_t GIF_ImageCount = 0;
  std::int32_t TIFF_ImageCount = 0;
};

// Describes the last image read or the next image to write. A read never
// resets the record first: fields a reader does not touch keep their values.
class TIOParams : public TIOParamValues {
 public:
  explicit TIOParams(TImageIO* owner = nullptr);
  TIOParams(const TIOParams&) = delete;
  TIOParams& operator=(const TIOParams&) = delete;

  // Resets every value to its default (frees ColorMap, empties the lists,
  // copies the default codec slots, dates TGA files today). Size and
  // resolution are kept unless the owner's attached image and view give
  // them.
  void SetDefaultParams();
  // Copies every value (deep copies of palette and lists), not the owner.
  void Assign(const TIOParams& source) {
    if (&source != this) static_cast<TIOParamValues&>(*this) = source;
  }
  // "Windows Bitmap (BMP) ver.3" etc.; empty for an unknown FileType.
  std::string FileTypeDescription() const;

  // Palette helpers keeping ColorMapCount equal to ColorMap.size().
  void SetColorMap(std::vector<TRGB> palette);
  void FreeColorMap();

  TImageIO* Owner() const { return m_owner; }

 private:
  TImageIO* m_owner = nullptr;
};

// Today's date (local time, no time of day) as days since 1899-12-30.
double CurrentDate();

}  // namespace snapvane
