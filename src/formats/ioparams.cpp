// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/ioparams.h"

#include <cmath>
#include <ctime>

#include "formats/imageio.h"
#include "formats/modules.h"
#include "formats/registry.h"

namespace snapvane {

// Holds the process-wide codec and resolution defaults, records progress and failure for a running
// codec, and resets and describes the parameters record. A reset copies the default slots into the
// record, so a slot changed later reaches an existing record only at its next reset. Size and
// resolution come from the owner's attachment where there is one.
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
  // Both must be unset, so a later failure caused by the first cannot replace its reason. The flag
  // below is set either way.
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

// With 200 rows Per is 0.5, so 50 rows done reports 25.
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
    // Counts years from March, which puts the leap day last: January and February belong to the
    // year before.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days. For 1970-01-01, y is 1969, era 4, doe 135080, and the
    // result 0.
    return era * 146097 + static_cast<int>(doe) - 719468;  // days since 1970-01-01
  };
  const int days = daysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                 static_cast<unsigned>(local.tm_mday));
  return static_cast<double>(days + 25569);  // 1970-01-01 is day 25569
}

// Resolution is set before the reset because the reset keeps whatever it finds there.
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
  // Saved first, since the assignment below would put back 0 for the size and 96 for the
  // resolution.
  const std::int32_t width = Width, height = Height, dpiX = DpiX, dpiY = DpiY;
  // Assigning through the base replaces the values only and leaves m_owner alone.
  static_cast<TIOParamValues&>(*this) = TIOParamValues{};
  Width = width;
  Height = height;
  DpiX = dpiX;
  DpiY = dpiY;
  if (m_owner) {
    if (const TBitmap* image = m_owner->AttachedBitmap()) {
      Width = image->Width();
      Height = image->Height();
    }
    // The cast gives null for a bare bitmap or a host without resolution, and the saved values
    // then stay.
    if (auto* res = dynamic_cast<TResolutionHost*>(m_owner->AttachedView())) {
      DpiX = res->HostDpiX();
      DpiY = res->HostDpiY();
    }
  }
  TIFF_LZWDecoder = DefaultTIFFLZWDecoder;
  TIFF_LZWEncoder = DefaultTIFFLZWEncoder;
  GIF_LZWDecoder = DefaultGIFLZWDecoder;
  GIF_LZWEncoder = DefaultGIFLZWEncoder;
  TGA_Date = CurrentDate();
}

std::string TIOParams::FileTypeDescription() const {
  const TFileFormatInfo* info = GetFileFormatInfo(FileType);
  if (!info) return {};
  std::string text = info->FormatName + " (" + GetFileExtension(FileType, 0) + ")";
  // A format without a module, or a null variant, leaves just the name and extension.
  if (const TFormatModule* m = FindFormatModule(FileType); m && m->DescribeVariant)
    if (const char* variant = m->DescribeVariant(*this)) text += variant;
  return text;
}

}  // namespace snapvane
