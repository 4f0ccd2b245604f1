// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/appsettings.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/profile.h"

namespace snapvane {

// Chooses which settings file to use, moves values to and from it, and checks the capture delay
// text. ResolveSettingsLocation picks a path and sometimes a fallback; TSettingsStore then reads
// and writes at its current m_location.path. A write that keeps failing can switch the store to
// the fallback for good, so later reads and writes go there too. The integer parser at the end
// works on plain text and touches no file.
TAppSettings AppSettings;

TAppSettings DefaultAppSettings(const std::string& captureFolder) {
  TAppSettings s;
  s.defaultsaveingpath = captureFolder;
  return s;
}

namespace {

namespace fs = std::filesystem;

// Also false for a path that does not exist, which is why ResolveSettingsLocation tests a missing
// file separately through its folder.
bool Writable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

// A bare file name has no parent, so "a.ini" gives "." and callers always get a usable folder.
std::string ParentDir(const std::string& path) {
  fs::path p(path);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

// Reads the source completely before opening the target, so an unreadable source leaves an
// existing target untouched.
bool CopyFileBytes(const std::string& from, const std::string& to) {
  std::string data;
  if (!ReadProfileFile(from, data)) return false;
  std::error_code ec;
  fs::create_directories(ParentDir(to), ec);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << data;
  return static_cast<bool>(out);
}

}  // namespace

// An explicit path wins without any write test. Otherwise the file beside the program is used if
// it and its folder are writable, or if it is missing and the folder is writable; failing that,
// the file under configHome is used.
TSettingsLocation ResolveSettingsLocation(const std::string& explicitPath, const std::string& exeDir,
                                          const std::string& configHome) {
  TSettingsLocation loc;
  const std::string configFile = (fs::path(configHome) / "snapvane" / kSettingsFileName).string();
  if (!explicitPath.empty()) {
    loc.path = explicitPath;
    // An empty fallback means there is nowhere to switch to, as when both paths are the same.
    loc.fallback = configFile == explicitPath ? std::string() : configFile;
    return loc;
  }
  const std::string beside = (fs::path(exeDir) / kSettingsFileName).string();
  std::error_code ec;
  const bool exists = fs::exists(beside, ec);
  if ((exists && Writable(beside) && Writable(exeDir)) || (!exists && Writable(exeDir))) {
    loc.path = beside;
    loc.fallback = configFile;
    return loc;
  }
  // The portable file cannot be written: carry its values over once.
  if (exists && !fs::exists(configFile, ec)) CopyFileBytes(beside, configFile);
  // No fallback is set here, so SwitchToFallback refuses and a failed write is reported to the
  // caller.
  loc.path = configFile;
  return loc;
}

// A key that cannot be read takes its value from d, key by key, so a partial file still fills s.
void TSettingsStore::ReadAll(TAppSettings& s, const TAppSettings& d) const {
  s.enablehotkeys = ReadBool("enablehotkeys", d.enablehotkeys);
  s.showtoolbar = ReadBool("showtoolbar", d.showtoolbar);
  s.showstatusbar = ReadBool("showstatusbar", d.showstatusbar);
  s.minimize = ReadBool("minimize", d.minimize);
  s.automatic = ReadBool("automatic", d.automatic);
  s.includemouseimage = ReadBool("includemouseimage", d.includemouseimage);
  s.playsoundwhencapturing = ReadBool("playsoundwhencapturing", d.playsoundwhencapturing);
  // Kept as text, with no number check at this point; CaptureDelayFromText does such a check.
  s.delaybeforecapturing = ReadString("delaybeforecapturing", d.delaybeforecapturing);
  s.imageviewbackgroundcolor =
      static_cast<TColor>(ReadInt("imageviewbackgroundcolor", static_cast<int>(d.imageviewbackgroundcolor)));
  s.defaultsaveingfileBMP = ReadBool("defaultsaveingfileBMP", d.defaultsaveingfileBMP);
  s.defaultsaveingfileJPG = ReadBool("defaultsaveingfileJPG", d.defaultsaveingfileJPG);
  s.defaultsaveingfileGIF = ReadBool("defaultsaveingfileGIF", d.defaultsaveingfileGIF);
  s.defaultsaveingfilePNG = ReadBool("defaultsaveingfilePNG", d.defaultsaveingfilePNG);
  s.defaultsaveingfilePCX = ReadBool("defaultsaveingfilePCX", d.defaultsaveingfilePCX);
  s.defaultsaveingfileTIF = ReadBool("defaultsaveingfileTIF", d.defaultsaveingfileTIF);
  s.defaultsaveingpath = ReadString("defaultsaveingpath", d.defaultsaveingpath);
  s.softmainwindowstate = ReadInt("softmainwindowstate", d.softmainwindowstate);
  s.softmainwindowleft = ReadInt("softmainwindowleft", d.softmainwindowleft);
  s.softmainwindowtop = ReadInt("softmainwindowtop", d.softmainwindowtop);
  s.softmainwindowwidth = ReadInt("softmainwindowwidth", d.softmainwindowwidth);
  s.softmainwindowheight = ReadInt("softmainwindowheight", d.softmainwindowheight);
  s.aboutsoftname = ReadString("aboutsoftname", d.aboutsoftname);
  s.homepageaddress = ReadString("homepageaddress", d.homepageaddress);
  s.supportaddress = ReadString("supportaddress", d.supportaddress);
}

bool TSettingsStore::ReadBool(const char* key, bool def) const {
  return GetPrivateProfileBool(kSettingsSection, key, def, m_location.path);
}
int TSettingsStore::ReadInt(const char* key, int def) const {
  return GetPrivateProfileInt(kSettingsSection, key, def, m_location.path);
}
std::string TSettingsStore::ReadString(const char* key, const std::string& def) const {
  return GetPrivateProfileString(kSettingsSection, key, def, m_location.path);
}

// Works at most once, because the fallback is cleared after the switch. Current values are copied
// only if the fallback file does not exist, so settings already there are kept. The switch goes
// ahead even if the copy fails.
bool TSettingsStore::SwitchToFallback() {
  if (m_location.fallback.empty() || m_location.fallback == m_location.path) return false;
  std::error_code ec;
  fs::create_directories(ParentDir(m_location.fallback), ec);
  if (fs::exists(m_location.path, ec) && !fs::exists(m_location.fallback, ec))
    CopyFileBytes(m_location.path, m_location.fallback);
  m_location.path = m_location.fallback;
  m_location.fallback.clear();
  return true;
}

// Tries up to three times: directly, after creating a missing folder, then at the fallback.
bool TSettingsStore::WriteString(const char* key, const std::string& value) {
  if (WritePrivateProfileString(kSettingsSection, key, value, m_location.path)) return true;
  // The first write of a new user: the configuration folder (and perhaps
  // its parents) does not exist yet, and nothing else makes it.
  std::error_code ec;
  const std::string folder = ParentDir(m_location.path);
  if (!fs::exists(folder, ec) && fs::create_directories(folder, ec) &&
      WritePrivateProfileString(kSettingsSection, key, value, m_location.path))
    return true;
  return SwitchToFallback() && WritePrivateProfileString(kSettingsSection, key, value, m_location.path);
}
bool TSettingsStore::WriteBool(const char* key, bool value) { return WriteString(key, value ? "1" : "0"); }
bool TSettingsStore::WriteInt(const char* key, int value) { return WriteString(key, std::to_string(value)); }

// Accepts an optional sign followed by digits only; blanks, an empty text or a lone sign fail. On
// failure value is left unchanged.
bool StrictStrToInt(const std::string& text, int& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // Checking after each digit keeps v from overflowing on long input. The limit is one above the
    // largest int so that "-2147483648" passes; "2147483648" gets through here but is refused
    // after the sign is applied.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return false;
  value = static_cast<int>(v);
  return true;
}

std::string InvalidIntegerMessage(const std::string& text) {
  return "'" + text + "' is not a valid integer value";
}

// Empty text is valid and means kDesignedCaptureDelay. Bad text sets error and leaves delay alone;
// negative numbers are accepted, so "-5" gives -5.
bool CaptureDelayFromText(const std::string& text, int& delay, std::string& error) {
  if (text.empty()) {
    delay = kDesignedCaptureDelay;
    return true;
  }
  int v = 0;
  if (!StrictStrToInt(text, v)) {
    error = InvalidIntegerMessage(text);
    return false;
  }
  delay = v;
  return true;
}

}  // namespace snapvane
