// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace snapvane {
namespace {

// Reads and writes single entries of a text file made of "[section]" headers and "key=value"
// lines. A read loads the whole file, SplitLines cuts it into lines that keep their own endings,
// and FindEntry looks up the key; the integer and bool getters parse what the string getter
// returns. A write uses the same lookup, changes or inserts just the lines concerned, joins
// everything again and lets WriteAtomically replace the file. Nothing is cached between calls, so
// each one works on the file as it then stands.
struct TLine {
  std::string text;  // without its terminator
  std::string eol;   // "\r\n", "\n" or "" (last line without one)
};

bool ReadWholeFile(const std::string& path, std::string& data) { return ReadProfileFile(path, data); }

// Joining text and eol of the lines in order gives back the data byte for byte, which keeps
// untouched lines unchanged on a write. "a\r\nb" becomes "a" with "\r\n" and "b" with ""; empty
// data gives no lines.
std::vector<TLine> SplitLines(const std::string& data) {
  std::vector<TLine> lines;
  std::size_t pos = 0;
  while (pos < data.size()) {
    const std::size_t nl = data.find('\n', pos);
    const std::size_t next = nl == std::string::npos ? data.size() : nl + 1;
    std::size_t textEnd = nl == std::string::npos ? data.size() : nl;
    if (textEnd > pos && data[textEnd - 1] == '\r') --textEnd;
    // The line's own end bytes, taken from the data as they stand.
    TLine line;
    line.text = data.substr(pos, textEnd - pos);
    line.eol = data.substr(textEnd, next - textEnd);
    pos = next;
    lines.push_back(std::move(line));
  }
  return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Folds only the letters A to Z, independent of the locale; other bytes, such as those of UTF-8
// letters, must match exactly.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Section header "[name]" (blanks allowed around); returns the name.
bool SectionName(const std::string& line, std::string& name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  // The first "]" closes the name and the rest of the line is ignored: "[ a ] x" gives "a".
  std::size_t close = t.find(']');
  if (close == std::string::npos) return false;
  name = Trim(t.substr(1, close - 1));
  return true;
}

// "key = value"; comment lines (";") and lines without "=" are no entries.
bool Entry(const std::string& line, std::string& key, std::string& value) {
  std::string t = Trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '[') return false;
  // Only the first "=" separates, so "a = b=c" gives the key "a" and the value "b=c".
  std::size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return true;
}

// Finds the key's value; line index of the entry or -1.
int FindEntry(const std::vector<TLine>& lines, const std::string& section, const std::string& key,
              std::string* value, int* sectionLine, int* lastEntryLine) {
  // The two line outputs serve the writer: when the key is missing they tell whether the section
  // exists and after which line a new entry belongs.
  bool inSection = false, seen = false;
  if (sectionLine) *sectionLine = -1;
  if (lastEntryLine) *lastEntryLine = -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string name, k, v;
    if (SectionName(lines[i].text, name)) {
      // Only the first section of that name counts, as with the system's
      // profile functions.
      if (seen && inSection) return -1;
      inSection = SameName(name, section);
      if (inSection) {
        seen = true;
        if (sectionLine) *sectionLine = static_cast<int>(i);
        // The header stands in as the last entry, so that a section without entries gets its first
        // one right below it.
        if (lastEntryLine) *lastEntryLine = static_cast<int>(i);
      }
      continue;
    }
    if (!inSection) continue;
    // Comments move the insertion point but blank lines do not. With "[A]", "x=1", "", "[B]", a
    // search for y in A leaves it at 1, and the new entry goes above the blank line.
    if (!Trim(lines[i].text).empty() && lastEntryLine) *lastEntryLine = static_cast<int>(i);
    // The first of several equal keys wins, for reading and for replacing alike.
    if (Entry(lines[i].text, k, v) && SameName(k, key)) {
      if (value) *value = v;
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Writes a temporary file and renames it over the target, so a reader finds either the old content
// or the new, not a mixture. On failure the target keeps its old content.
bool WriteAtomically(const std::string& target, const std::string& data) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string real = target;
  // Replace the file a symbolic link points at, not the link itself.
  if (fs::is_symlink(target, ec)) {
    fs::path p = fs::canonical(target, ec);
    if (ec) return false;
    real = p.string();
  }
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(real.c_str(), &st) == 0) {
    // A FIFO, a device or a folder in the file's place is never replaced.
    if (!S_ISREG(st.st_mode)) return false;
    // An existing file keeps its permission bits; 0644 is for a new one.
    mode = st.st_mode & 07777;
  }
  // Made in the target's own folder because rename cannot cross file systems.
  std::string tmpl = real + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  const char* p = data.data();
  std::size_t left = data.size();
  bool ok = true;
  // write may take fewer bytes than asked for, so the loop goes on from where it stopped.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // mkstemp creates the file with mode 0600, hence the fchmod. The fsync comes before the rename
  // so that the name does not come to stand for data not yet on the disk.
  if (ok) ok = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  // close can still report a failed write, so its result counts before the rename.
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(name.data(), real.c_str()) == 0;
  if (!ok) ::unlink(name.data());
  return ok;
}

}  // namespace

bool ReadProfileFile(const std::string& path, std::string& data) {
  // Opened without waiting (a FIFO would block the open until a writer
  // came) and read only when it is a regular file.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st {};
  // Checked on the open descriptor, not the path, so that the file examined is the one read.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // When the open fails, data is left as it was; after a read error it holds what was read so far.
  data.clear();
  char buffer[64 * 1024];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0)
      data.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0)
      break;
    else if (errno != EINTR)
      ok = false;
  }
  ::close(fd);
  return ok;
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& path) {
  std::string data;
  if (!ReadWholeFile(path, data)) return def;
  std::string value;
  // An entry that is present but empty returns "", not def.
  if (FindEntry(SplitLines(data), section, key, &value, nullptr, nullptr) < 0) return def;
  if (value.size() > kProfileTextBuffer - 1) value.resize(kProfileTextBuffer - 1);
  return value;
}

// Leaves value untouched when it returns false. Blanks around the number are accepted; anything
// else after the digits is not.
bool ParseProfileInt(const std::string& text, int& value) {
  std::string t = Trim(text);
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    // Up to eight hex digits, taken as a 32-bit pattern (0xFFFFFFFF is -1).
    if (t.size() > 10) return false;
    std::uint32_t v = 0;
    for (std::size_t i = 2; i < t.size(); ++i) {
      char c = t[i];
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return false;
      // Each digit shifts in four bits: "0x1F" goes from 1 to 16 + 15 = 31.
      v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    value = static_cast<int>(v);
    return true;
  }
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i >= t.size()) return false;
  std::int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
    // Checked at each digit, so v cannot overflow however long the text is. The limit is one above
    // the largest int to let "-2147483648" through; without the minus sign that number fails the
    // check after the loop.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return false;
  value = static_cast<int>(v);
  return true;
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                         const std::string& path) {
  int v = def;
  std::string text = GetPrivateProfileString(section, key, "", path);
  // A missing key arrives as empty text, which does not parse, so it ends in def just as malformed
  // text does.
  return ParseProfileInt(text, v) ? v : def;
}

bool GetPrivateProfileBool(const std::string& section, const std::string& key, bool def,
                           const std::string& path) {
  // Any number other than 0 is true; text that is no number, such as "yes", gives def.
  return GetPrivateProfileInt(section, key, def ? 1 : 0, path) != 0;
}

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path) {
  // A line break would end the entry and turn the rest into new lines of the
  // file; the value stops at the first one.
  std::string v = value.substr(0, value.find_first_of("\r\n"));
  std::string data;
  bool exists = ReadWholeFile(path, data);
  std::vector<TLine> lines = exists ? SplitLines(data) : std::vector<TLine>{};
  // New lines take the first line ending found in the file, or "\n" when there is none.
  std::string eol = "\n";
  for (const TLine& l : lines)
    if (!l.eol.empty()) {
      eol = l.eol;
      break;
    }
  std::string old;
  int sectionLine = -1, lastEntry = -1;
  int at = FindEntry(lines, section, key, &old, &sectionLine, &lastEntry);
  if (at >= 0) {
    // An unchanged value counts as success without the file being rewritten.
    if (old == v) return true;
    lines[static_cast<std::size_t>(at)].text = key + "=" + v;
  } else if (sectionLine >= 0) {
    // A last line without an ending gets one first, or the new entry would run on in it:
    // "[A]\nx=1" with y set to 2 becomes "[A]\nx=1\ny=2\n".
    auto& before = lines[static_cast<std::size_t>(lastEntry)];
    if (before.eol.empty()) before.eol = eol;
    lines.insert(lines.begin() + lastEntry + 1, TLine{key + "=" + v, eol});
  } else {
    if (!lines.empty() && lines.back().eol.empty()) lines.back().eol = eol;
    lines.push_back(TLine{"[" + section + "]", eol});
    lines.push_back(TLine{key + "=" + v, eol});
  }
  std::string out;
  out.reserve(data.size() + key.size() + v.size() + 16);
  for (const TLine& l : lines) out += l.text + l.eol;
  return WriteAtomically(path, out);
}

bool WritePrivateProfileInt(const std::string& section, const std::string& key, int value,
                            const std::string& path) {
  return WritePrivateProfileString(section, key, std::to_string(value), path);
}

bool WritePrivateProfileBool(const std::string& section, const std::string& key, bool value,
                             const std::string& path) {
  return WritePrivateProfileString(section, key, value ? "1" : "0", path);
}

}  // namespace snapvane
