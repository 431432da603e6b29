// The settings file, an INI file: sections and keys compare without regard to
// case, an empty value is a value (not a missing key), a matching pair of quotes around a
// value is dropped, ';' starts a comment line, and the file is created on the first write.
// A bare file name such as "sk.ini" lives in the configuration directory.
#pragma once

#include <string>

#include "platform/platform_types.h"

namespace plat {

// $SK_CONFIG_DIR when set, else $XDG_CONFIG_HOME/sk, else ~/.config/sk.
std::string ConfigDirectory();
// The same rule over the values given (null or empty: not set).
std::string ConfigDirectoryFrom(const char* skConfigDir, const char* xdgConfigHome, const char* home);

// Test processes only: from now on the configuration directory, and the folder of a settings
// file named with its path, must lie inside `root`. One that would not (the user's own
// settings, say) is reported to `refused`, and `root` stands in its place, so that no
// settings file outside it is read or written.
using ConfigRefusal = void (*)(const std::string& wouldBe, const std::string& root);
void ConfineConfigDirectory(const std::string& root, ConfigRefusal refused);

// Where a settings file of that name (Windows-1252) is, as a path of the operating system:
// a bare name lies in the configuration directory.
std::string ProfilePath(const char* file);

// Copies the value (or, with a null key, every key of the section; with a null section,
// every section name; each name ended by a zero and the list by a second zero) into the
// buffer, cut to fit. A missing key gives the default (null: empty). Answers the number of
// characters copied, not counting the final zero.
int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                            char* buffer, int size, const char* file);
// The leading decimal integer of the value (0 when it has none); the default when the key is
// missing.
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file);
// Sets the key's value, adding the section and the key when needed. A null value removes the
// key, a null key the whole section. The file is replaced only once the new one is written
// whole. False when it cannot be written.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);

}  // namespace plat
