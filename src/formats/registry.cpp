// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/registry.h"

#include <algorithm>
#include <cctype>

#include "formats/modules.h"

namespace snapvane {

namespace {

// Keeps one ordered, process-wide list of formats, filled from the built-in modules on first use
// and extended by registration. Lookups by type or extension scan it from the front, so the
// earliest record wins. The open dialog's lines are built from this list, while the save dialog's
// come straight from the modules, so formats added at run time do not appear there. Extensions
// stay one ";"-separated string that is split again at each query. Lookups return pointers into
// the vector: a later registration can move its storage and leave them dangling.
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

// The result has at least one item, since an empty list gives one empty string; SaveDialogEntries
// relies on that when it takes front(). "TIF;TIFF" is cut at index 3, then the rest from index 4
// is the last item.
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

// Fills just the type, name and extensions, so the three function pointers keep their null
// defaults.
std::vector<TFileFormatInfo> BuiltinFormats() {
  std::vector<TFileFormatInfo> list;
  for (const TFormatModule* m : BuiltinFormatModules())
    list.push_back({m->FileType, m->FormatName, m->Extensions});
  return list;
}

// Extensions "PXM;PPM" give a label ending in "(PXM;PPM)" and the patterns "*.pxm" and "*.ppm".
TFilterEntry EntryOf(const TFileFormatInfo& f) {
  TFilterEntry entry{f.FormatName + " (" + Upper(f.Extensions) + ")", {}};
  for (const std::string& e : SplitExtensions(f.Extensions)) entry.Patterns.push_back("*." + Lower(e));
  return entry;
}

// "All graphics" (every pattern of the entries) followed by the entries.
std::vector<TFilterEntry> WithAllGraphics(std::vector<TFilterEntry> entries) {
  TFilterEntry all{"All graphics", {}};
  for (const TFilterEntry& e : entries)
    all.Patterns.insert(all.Patterns.end(), e.Patterns.begin(), e.Patterns.end());
  // Inserted after the loop, so the summary does not collect its own patterns. A pattern shared by
  // two entries appears twice in it.
  entries.insert(entries.begin(), std::move(all));
  return entries;
}

// The condition is <= so that a text ending in a bar still yields its empty last item: there start
// equals the size, which find and substr both accept.
std::vector<std::string> SplitBars(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t bar = text.find('|', start);
    items.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return items;
}

}  // namespace

std::vector<TFileFormatInfo>& FormatRegistry() {
  static std::vector<TFileFormatInfo> registry = BuiltinFormats();
  return registry;
}

// There is no check for duplicates: a second record of a type or extension is stored, but lookups
// stop at the earlier one.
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
  // The negative case has already returned, so the cast to size_t cannot wrap.
  return n < static_cast<int>(items.size()) ? Upper(items[static_cast<std::size_t>(n)]) : std::string();
}

const TFileFormatInfo* FindFormatByExtension(std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  // Without this, "" or "." would match a format whose extension list has an empty item.
  if (extension.empty()) return nullptr;
  const std::string wanted = Upper(extension);
  for (const TFileFormatInfo& f : FormatRegistry())
    for (const std::string& e : SplitExtensions(f.Extensions))
      if (Upper(e) == wanted) return &f;
  return nullptr;
}

std::vector<TFilterEntry> OpenDialogFilterEntries() {
  std::vector<TFilterEntry> entries;
  for (const TFileFormatInfo& f : FormatRegistry()) entries.push_back(EntryOf(f));
  return WithAllGraphics(std::move(entries));
}

std::vector<TFilterEntry> OpenDialogEntries(const std::vector<TFilterEntry>& extra) {
  std::vector<TFilterEntry> entries;
  for (const TFileFormatInfo& f : FormatRegistry()) {
    const TFormatModule* m = FindFormatModule(f.FileType);
    if (!m || m->InOpenDialog) entries.push_back(EntryOf(f));
  }
  // Added before WithAllGraphics runs, so that the extra patterns reach the "All graphics" line
  // too.
  entries.insert(entries.end(), extra.begin(), extra.end());
  return WithAllGraphics(std::move(entries));
}

std::vector<TFilterEntry> SaveDialogEntries() {
  std::vector<const TFormatModule*> listed;
  for (const TFormatModule* m : BuiltinFormatModules())
    if (m->SaveDialogRank > 0) listed.push_back(m);
  // Modules of equal rank keep their built-in order because the sort is stable; a rank of 0 or
  // below has already kept a module out.
  std::stable_sort(listed.begin(), listed.end(), [](const TFormatModule* a, const TFormatModule* b) {
    return a->SaveDialogRank < b->SaveDialogRank;
  });
  std::vector<TFilterEntry> entries;
  for (const TFormatModule* m : listed) {
    const std::string main = SplitExtensions(m->Extensions).front();
    entries.push_back({std::string(m->FormatName) + " (" + main + ")", {"*." + Lower(main)}});
    if (!m->SaveDialogExtraLines) continue;
    const std::vector<std::string> items = SplitBars(m->SaveDialogExtraLines);
    // The items are label and pattern-list pairs: "A|*.a;*.b" makes one entry with two patterns. A
    // last label without a partner is dropped. These patterns are taken as they stand, with no
    // "*." added and no change of case.
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
      TFilterEntry entry{items[i], {}};
      for (const std::string& p : SplitExtensions(items[i + 1])) entry.Patterns.push_back(p);
      entries.push_back(std::move(entry));
    }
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
  // The directory part goes first, so a dot in a folder name is not taken for an extension:
  // "a.b/c" gives an empty result, "a/x.tar.GZ" gives ".gz".
  const std::size_t slash = fileName.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const std::size_t dot = base.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  return Lower(base.substr(dot));
}

}  // namespace snapvane
