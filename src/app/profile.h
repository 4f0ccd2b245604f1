// SPDX-License-Identifier: GPL-3.0-or-later
// Private-profile (ini) files: one key at a time, the file opened anew for
// every call, values kept byte-exact (no quoting, no escaping).
//
// Reading accepts Windows and Unix line endings and blanks around section
// names, keys and values; names compare case-insensitively. Writing touches
// only the line of the key written and keeps every other byte of the file;
// the new file replaces the old one atomically (temporary file + rename), so
// a crash never leaves a half-written settings file.
#pragma once

#include <string>

namespace snapvane {

// Text buffer of the profile readers: longer values are cut to 2047 bytes.
constexpr std::size_t kProfileTextBuffer = 2048;

// The value of key in section, or def when the file, the section or the key
// is missing.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& path);

// Integer value: decimal with an optional sign, or hexadecimal after "0x" /
// "0X" (longer than two characters). Anything that is not a number (empty,
// trailing letters, out of 32-bit range) gives def.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                         const std::string& path);
// Boolean: read as an integer, any value other than 0 is true.
bool GetPrivateProfileBool(const std::string& section, const std::string& key, bool def,
                           const std::string& path);

// The whole content of a profile file; false when it cannot be read or is
// not a regular file (a FIFO, a device or a folder is never opened for
// reading, so it cannot block).
bool ReadProfileFile(const std::string& path, std::string& data);

// Parses a profile integer as GetPrivateProfileInt does; false when the
// text is not a number.
bool ParseProfileInt(const std::string& text, int& value);

// Writes key = value into section, creating the file and the section when
// missing. A key already holding exactly this value leaves the file
// untouched. Returns false when the file could not be written.
bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path);
bool WritePrivateProfileInt(const std::string& section, const std::string& key, int value,
                            const std::string& path);
bool WritePrivateProfileBool(const std::string& section, const std::string& key, bool value,
                             const std::string& path);

}  // namespace snapvane
