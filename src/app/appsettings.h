// SPDX-License-Identifier: GPL-3.0-or-later
// AppSettings: the in-memory copy of softinit.ini (section "Options"), the
// defaults of its keys, where the file lives, and the store that reads
// and writes it with a fallback location so settings are never silently
// lost.
#pragma once

#include <string>

#include "imaging/bitmap.h"

namespace snapvane {

constexpr const char* kSettingsSection = "Options";
constexpr const char* kSettingsFileName = "softinit.ini";

struct TAppSettings {
  bool enablehotkeys = true;
  bool showtoolbar = true;
  bool showstatusbar = true;
  bool minimize = true;
  bool automatic = false;
  bool includemouseimage = false;
  bool playsoundwhencapturing = false;
  std::string delaybeforecapturing;  // decimal digits as typed; empty by default
  TColor imageviewbackgroundcolor = 0;
  bool defaultsaveingfileBMP = true;
  bool defaultsaveingfileJPG = false;
  bool defaultsaveingfileGIF = false;
  bool defaultsaveingfilePNG = false;
  bool defaultsaveingfilePCX = false;
  bool defaultsaveingfileTIF = false;
  std::string defaultsaveingpath;  // the capture folder, with a trailing '/'
  int softmainwindowstate = 3;     // 1 maximised, 2 minimised, 3 normal
  int softmainwindowleft = 100;
  int softmainwindowtop = 80;
  int softmainwindowwidth = 600;
  int softmainwindowheight = 400;
  std::string aboutsoftname = "Snapvane 3.0";
  // The product's addresses opened by Visit Homepage and Support; only ever
  // read, like aboutsoftname.
  std::string homepageaddress = "https://snapvane.org/";
  std::string supportaddress = "support@snapvane.org";
};

// The process-wide record every part of the shell reads its options from.
extern TAppSettings AppSettings;

// Defaults of every key; the capture folder's default depends on the
// user's Pictures folder and is given by the caller.
TAppSettings DefaultAppSettings(const std::string& captureFolder);

// Where softinit.ini lives.
struct TSettingsLocation {
  std::string path;      // the file read and written
  std::string fallback;  // where writes go when path cannot be written ("" = none)
};

// explicitPath: SNAPVANE_CONFIG when set. Otherwise the executable's folder
// when the file exists there and can be written, or does not exist and the
// folder can be written (portable use); else configHome/snapvane/softinit.ini
// (configHome = $XDG_CONFIG_HOME, or ~/.config). A file beside the executable
// that cannot be written is copied to the configuration folder once, so its
// values carry over.
TSettingsLocation ResolveSettingsLocation(const std::string& explicitPath, const std::string& exeDir,
                                          const std::string& configHome);

// Reads and writes AppSettings keys of one file, one key at a time.
class TSettingsStore {
 public:
  TSettingsStore() = default;
  explicit TSettingsStore(TSettingsLocation location) : m_location(std::move(location)) {}

  const std::string& Path() const { return m_location.path; }
  const TSettingsLocation& Location() const { return m_location; }

  // Every key into settings; missing or unreadable keys take the defaults.
  void ReadAll(TAppSettings& settings, const TAppSettings& defaults) const;

  bool ReadBool(const char* key, bool def) const;
  int ReadInt(const char* key, int def) const;
  std::string ReadString(const char* key, const std::string& def) const;

  // A write that fails moves the store to the fallback file (seeded with the
  // current file's contents) and tries again there. Returns whether the
  // value reached a file.
  bool WriteBool(const char* key, bool value);
  bool WriteInt(const char* key, int value);
  bool WriteString(const char* key, const std::string& value);

 private:
  bool SwitchToFallback();
  TSettingsLocation m_location;
};

// The capture delay from delaybeforecapturing: an empty text is the designed
// 10 ms; a decimal integer is taken as it is. Returns false with the
// invalid-integer message ("'abc' is not a valid integer value") otherwise.
constexpr int kDesignedCaptureDelay = 10;
bool CaptureDelayFromText(const std::string& text, int& delay, std::string& error);

// Strict decimal conversion of a whole text; false when it is not one.
bool StrictStrToInt(const std::string& text, int& value);
std::string InvalidIntegerMessage(const std::string& text);

}  // namespace snapvane
