#include "formats/registry.h"

#include <cctype>

namespace snapvane {

namespace {

constexpr std::size_t kMaxRegistryText = 80;

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::vector<std::string> SplitExtensions(const std::string& list) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t semi = list.find(';', start);
    items.push_back(list.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return items;
}

std::vector<TFileFormatInfo> BuiltinFormats() {
  return {
      {ftTIFF, "TIFF Bitmap", "TIF;TIFF", nullptr, nullptr, nullptr},
      {ftGIF, "CompuServe Bitmap", "GIF", nullptr, nullptr, nullptr},
      {ftJPEG, "JPEG Bitmap", "JPG;JPEG;JPE", nullptr, nullptr, nullptr},
      {ftPCX, "PaintBrush", "PCX", nullptr, nullptr, nullptr},
      {ftBMP, "Windows Bitmap", "BMP;DIB;RLE", nullptr, nullptr, nullptr},
      {ftICO, "Windows Icon", "ICO", nullptr, nullptr, nullptr},
      {ftCUR, "Windows Cursor", "CUR", nullptr, nullptr, nullptr},
      {ftPNG, "Portable Network Graphics", "PNG", nullptr, nullptr, nullptr},
      {ftWMF, "Windows Metafile", "WMF", nullptr, nullptr, nullptr},
      {ftEMF, "Enhanced Windows Metafile", "EMF", nullptr, nullptr, nullptr},
      {ftTGA, "Targa Bitmap", "TGA;TARGA;VDA;ICB;VST;PIX", nullptr, nullptr, nullptr},
      {ftPXM, "Portable Pixmap, GreyMap, BitMap", "PXM;PPM;PGM;PBM", nullptr, nullptr, nullptr},
  };
}

}  // namespace

std::vector<TFileFormatInfo>& FormatRegistry() {
  static std::vector<TFileFormatInfo> registry = BuiltinFormats();
  return registry;
}

void RegisterFileFormat(TFileFormatInfo info) {
  if (info.FormatName.size() > kMaxRegistryText) info.FormatName.resize(kMaxRegistryText);
  if (info.Extensions.size() > kMaxRegistryText) info.Extensions.resize(kMaxRegistryText);
  info.Extensions = Upper(info.Extensions);
  FormatRegistry().push_back(std::move(info));
}

const TFileFormatInfo* GetFileFormatInfo(TIOFileType fileType) {
  for (const TFileFormatInfo& f : FormatRegistry())
    if (f.FileType == fileType) return &f;
  return nullptr;
}

int GetFileExtensionCount(TIOFileType fileType) {
  const TFileFormatInfo* f = GetFileFormatInfo(fileType);
  return f ? static_cast<int>(SplitExtensions(f->Extensions).size()) : 0;
}

std::string GetFileExtension(TIOFileType fileType, int n) {
  const TFileFormatInfo* f = GetFileFormatInfo(fileType);
  if (!f || n < 0) return {};
  const auto items = SplitExtensions(f->Extensions);
  return n < static_cast<int>(items.size()) ? Upper(items[static_cast<std::size_t>(n)]) : std::string();
}

const TFileFormatInfo* FindFormatByExtension(std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  if (extension.empty()) return nullptr;
  const std::string wanted = Upper(extension);
  for (const TFileFormatInfo& f : FormatRegistry())
    for (const std::string& e : SplitExtensions(f.Extensions))
      if (Upper(e) == wanted) return &f;
  return nullptr;
}

std::vector<TFilterEntry> OpenDialogFilterEntries() {
  std::vector<TFilterEntry> entries;
  TFilterEntry all{"All graphics", {}};
  for (const TFileFormatInfo& f : FormatRegistry())
    for (const std::string& e : SplitExtensions(f.Extensions)) all.Patterns.push_back("*." + Lower(e));
  entries.push_back(std::move(all));
  for (const TFileFormatInfo& f : FormatRegistry()) {
    TFilterEntry entry{f.FormatName + " (" + Upper(f.Extensions) + ")", {}};
    for (const std::string& e : SplitExtensions(f.Extensions)) entry.Patterns.push_back("*." + Lower(e));
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string OpenDialogFilter() {
  std::string text;
  for (const TFilterEntry& e : OpenDialogFilterEntries()) {
    if (!text.empty()) text += '|';
    text += e.Label;
    text += '|';
    for (std::size_t i = 0; i < e.Patterns.size(); ++i) {
      if (i) text += ';';
      text += e.Patterns[i];
    }
  }
  return text;
}

std::string LowerExtension(std::string_view fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const std::size_t dot = base.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  return Lower(base.substr(dot));
}

}  // namespace snapvane
