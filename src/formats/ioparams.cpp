#include "formats/ioparams.h"

#include <cmath>
#include <ctime>

#include "formats/imageio.h"
#include "formats/modules.h"
#include "formats/registry.h"

namespace snapvane {

TGIFLZWDecoder DefaultGIFLZWDecoder = nullptr;
TGIFLZWEncoder DefaultGIFLZWEncoder = nullptr;
TTIFFLZWDecoder DefaultTIFFLZWDecoder = nullptr;
TTIFFLZWEncoder DefaultTIFFLZWEncoder = nullptr;
int DefaultDpiX = 96;
int DefaultDpiY = 96;

// --- TProgressRec ---------------------------------------------------------------

void TProgressRec::Abort(TIOError error, std::string_view detail) {
  std::string& text = Reason ? *Reason : m_ownReason;
  TIOError& code = Error ? *Error : m_ownError;
  bool& flag = Aborting ? *Aborting : m_ownAborting;
  if (text.empty() && code == TIOError::ieNone) {
    text = IOErrorMessage(error, detail);
    code = error;
  }
  flag = true;
}

void TProgressRec::Begin(int rows) {
  Per = rows > 0 ? 100.0 / rows : 0;
  Val = 0;
}

void TProgressRec::Report(int rowsDone) {
  Val = rowsDone;
  if (OnProgress) OnProgress(Sender, static_cast<int>(rowsDone * Per));
}

// --- TIOParams ------------------------------------------------------------------

double CurrentDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_hour = 12;  // noon avoids daylight-saving edges in the day count
  local.tm_min = local.tm_sec = 0;
  // Days from 1899-12-30 to the civil date (proleptic Gregorian).
  auto daysFromCivil = [](int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int>(doe) - 719468;  // days since 1970-01-01
  };
  const int days = daysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                 static_cast<unsigned>(local.tm_mday));
  return static_cast<double>(days + 25569);  // 1970-01-01 is day 25569
}

TIOParams::TIOParams(TImageIO* owner) : m_owner(owner) {
  DpiX = DefaultDpiX;
  DpiY = DefaultDpiY;
  SetDefaultParams();
}

void TIOParams::SetColorMap(std::vector<TRGB> palette) {
  ColorMap = std::move(palette);
  ColorMapCount = static_cast<std::int32_t>(ColorMap.size());
}

void TIOParams::FreeColorMap() {
  ColorMap.clear();
  ColorMap.shrink_to_fit();
  ColorMapCount = 0;
}

void TIOParams::SetDefaultParams() {
  BitsPerSample = 8;
  SamplesPerPixel = 3;
  if (m_owner) {
    if (const TBitmap* image = m_owner->AttachedBitmap()) {
      Width = image->Width();
      Height = image->Height();
    }
    if (auto* res = dynamic_cast<TResolutionHost*>(m_owner->AttachedView())) {
      DpiX = res->HostDpiX();
      DpiY = res->HostDpiY();
    }
  }
  FileType = ftUnknown;
  TIFF_Compression = tcUncompressed;
  TIFF_ImageIndex = 0;
  TIFF_PhotometInterpret = tpRGB;
  TIFF_PlanarConf = 1;
  TIFF_XPos = TIFF_YPos = 0;
  TIFF_DocumentName.clear();
  TIFF_ImageDescription.clear();
  TIFF_PageName.clear();
  TIFF_PageNumber = TIFF_PageCount = 0;
  TIFF_LZWDecoder = DefaultTIFFLZWDecoder;
  TIFF_LZWEncoder = DefaultTIFFLZWEncoder;
  GIF_Version = "GIF89a";
  GIF_ImageIndex = 0;
  GIF_XPos = GIF_YPos = 0;
  GIF_DelayTime = 0;
  GIF_FlagTranspColor = false;
  GIF_TranspColor = TRGB{};
  GIF_Interlaced = false;
  GIF_WinWidth = GIF_WinHeight = 0;
  GIF_Background = TRGB{};
  GIF_Ratio = 0;
  GIF_LZWDecoder = DefaultGIFLZWDecoder;
  GIF_LZWEncoder = DefaultGIFLZWEncoder;
  JPEG_ColorSpace = jcYCbCr;
  JPEG_Quality = 50;
  JPEG_DCTMethod = jdIntegerSlow;
  JPEG_OptimalHuffman = false;
  JPEG_Smooth = 0;
  JPEG_Progressive = false;
  JPEG_Scale = jsFullSize;
  JPEG_MarkerList.Clear();
  PCX_Version = 5;
  PCX_Compression = pcxRLE;
  BMP_Version = bmpWin3;
  BMP_Compression = bmpUncompressed;
  ICO_ImageIndex = 0;
  ICO_Background = MakeRGB(255, 255, 255);
  CUR_ImageIndex = 0;
  CUR_XHotSpot = CUR_YHotSpot = 0;
  CUR_Background = MakeRGB(255, 255, 255);
  PNG_Interlaced = false;
  PNG_Background = TRGB{};
  PNG_Filter = pngFilterNone;
  PNG_Compression = 5;
  TGA_XPos = TGA_YPos = 0;
  TGA_Compressed = true;
  TGA_Descriptor.clear();
  TGA_Author.clear();
  TGA_Date = CurrentDate();
  TGA_ImageName.clear();
  TGA_Background = TRGB{};
  TGA_AspectRatio = 1.0;
  TGA_Gamma = 2.2;
  TGA_GrayLevel = false;
  IPTC_Info.Clear();
  PXM_Comments.clear();
  FileName.clear();
  FreeColorMap();
  GIF_ImageCount = 0;
  TIFF_ImageCount = 0;
}

void TIOParams::Assign(const TIOParams& s) {
  if (&s == this) return;
  TImageIO* owner = m_owner;
  BitsPerSample = s.BitsPerSample;
  SamplesPerPixel = s.SamplesPerPixel;
  Width = s.Width;
  Height = s.Height;
  DpiX = s.DpiX;
  DpiY = s.DpiY;
  FileType = s.FileType;
  TIFF_Compression = s.TIFF_Compression;
  TIFF_ImageIndex = s.TIFF_ImageIndex;
  TIFF_PhotometInterpret = s.TIFF_PhotometInterpret;
  TIFF_PlanarConf = s.TIFF_PlanarConf;
  TIFF_XPos = s.TIFF_XPos;
  TIFF_YPos = s.TIFF_YPos;
  TIFF_DocumentName = s.TIFF_DocumentName;
  TIFF_ImageDescription = s.TIFF_ImageDescription;
  TIFF_PageName = s.TIFF_PageName;
  TIFF_PageNumber = s.TIFF_PageNumber;
  TIFF_PageCount = s.TIFF_PageCount;
  TIFF_LZWDecoder = s.TIFF_LZWDecoder;
  TIFF_LZWEncoder = s.TIFF_LZWEncoder;
  GIF_Version = s.GIF_Version;
  GIF_ImageIndex = s.GIF_ImageIndex;
  GIF_XPos = s.GIF_XPos;
  GIF_YPos = s.GIF_YPos;
  GIF_DelayTime = s.GIF_DelayTime;
  GIF_FlagTranspColor = s.GIF_FlagTranspColor;
  GIF_TranspColor = s.GIF_TranspColor;
  GIF_Interlaced = s.GIF_Interlaced;
  GIF_WinWidth = s.GIF_WinWidth;
  GIF_WinHeight = s.GIF_WinHeight;
  GIF_Background = s.GIF_Background;
  GIF_Ratio = s.GIF_Ratio;
  GIF_LZWDecoder = s.GIF_LZWDecoder;
  GIF_LZWEncoder = s.GIF_LZWEncoder;
  JPEG_ColorSpace = s.JPEG_ColorSpace;
  JPEG_Quality = s.JPEG_Quality;
  JPEG_DCTMethod = s.JPEG_DCTMethod;
  JPEG_OptimalHuffman = s.JPEG_OptimalHuffman;
  JPEG_Smooth = s.JPEG_Smooth;
  JPEG_Progressive = s.JPEG_Progressive;
  JPEG_Scale = s.JPEG_Scale;
  JPEG_MarkerList.Assign(s.JPEG_MarkerList);
  PCX_Version = s.PCX_Version;
  PCX_Compression = s.PCX_Compression;
  BMP_Version = s.BMP_Version;
  BMP_Compression = s.BMP_Compression;
  ICO_ImageIndex = s.ICO_ImageIndex;
  ICO_Background = s.ICO_Background;
  CUR_ImageIndex = s.CUR_ImageIndex;
  CUR_XHotSpot = s.CUR_XHotSpot;
  CUR_YHotSpot = s.CUR_YHotSpot;
  CUR_Background = s.CUR_Background;
  PNG_Interlaced = s.PNG_Interlaced;
  PNG_Background = s.PNG_Background;
  PNG_Filter = s.PNG_Filter;
  PNG_Compression = s.PNG_Compression;
  TGA_XPos = s.TGA_XPos;
  TGA_YPos = s.TGA_YPos;
  TGA_Compressed = s.TGA_Compressed;
  TGA_Descriptor = s.TGA_Descriptor;
  TGA_Author = s.TGA_Author;
  TGA_Date = s.TGA_Date;
  TGA_ImageName = s.TGA_ImageName;
  TGA_Background = s.TGA_Background;
  TGA_AspectRatio = s.TGA_AspectRatio;
  TGA_Gamma = s.TGA_Gamma;
  TGA_GrayLevel = s.TGA_GrayLevel;
  IPTC_Info.Assign(s.IPTC_Info);
  PXM_Comments = s.PXM_Comments;
  FileName = s.FileName;
  ColorMap = s.ColorMap;
  ColorMapCount = s.ColorMapCount;
  GIF_ImageCount = s.GIF_ImageCount;
  TIFF_ImageCount = s.TIFF_ImageCount;
  m_owner = owner;
}

std::string TIOParams::FileTypeDescription() const {
  const TFileFormatInfo* info = GetFileFormatInfo(FileType);
  if (!info) return {};
  std::string text = info->FormatName + " (" + GetFileExtension(FileType, 0) + ")";
  if (const TFormatModule* m = FindFormatModule(FileType); m && m->DescribeVariant)
    if (const char* variant = m->DescribeVariant(*this)) text += variant;
  return text;
}

}  // namespace snapvane
