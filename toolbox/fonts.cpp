/*
 * Gives face names small numbers for the run and keeps two program-wide text styles.
 * skInitFontSettings reads each style from the settings file; where the name or size is missing,
 * it takes the style from a font record and writes it back for the next run. A font number is an
 * index into the table and means nothing in another run, so settings and records hold names
 * instead. The import and export maps use these styles, so they belong after the start-up step.
 */
#include "toolbox/fonts.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/resource_library.h"
#include "toolbox/resources.h"
#include "toolbox/services.h"

SKTextStyle gDefaultTextStyle;
SKTextStyle gBigTextStyle;

namespace {

// Face names by font number; names are added on first use and kept for the run.
std::vector<std::string>& FontNames() {
  static std::vector<std::string> names;
  return names;
}

// Stays -1 until the default style has been read from the settings or from its record.
int16_t gCachedDefaultSize = -1;

constexpr const char* kIniFile = "sk.ini";

std::string ProfileString(const char* section, const char* key, const char* fallback, int max) {
  std::vector<char> buffer(static_cast<size_t>(max) + 1, 0);
  plat::GetPrivateProfileString(section, key, fallback, buffer.data(), max + 1, kIniFile);
  return std::string(buffer.data());
}

int ProfileInt(const char* section, const char* key, int fallback) {
  return plat::GetPrivateProfileInt(section, key, fallback, kIniFile);
}

void WriteProfileString(const char* section, const char* key, const char* value) {
  plat::WritePrivateProfileString(section, key, value, kIniFile);
}

bool ReadStyleSettings(const char* section, SKTextStyle* style) {
  std::string name = ProfileString(section, "Name", "", 200);
  int size = ProfileInt(section, "Size", 0);
  // Both entries must be there, and a size of 0 counts as missing; on false the style is left
  // untouched, so the caller can fill it from a font record.
  if (name.empty() || size == 0) return false;
  style->font = skGetFontNumber(PString(name));
  // No face bits are read from the settings, so the style becomes plain; its colour is kept.
  style->face = 0;
  style->size = static_cast<int16_t>(size);
  return true;
}

void WriteStyleSettings(const char* section, const SKTextStyle& style) {
  PString name;
  skGetFontName(style.font, name);
  std::string size = std::to_string(style.size);
  WriteProfileString(section, "Name", name.c_str());
  WriteProfileString(section, "Size", size.c_str());
}

// Font records are numbered above 32767 (33138 ...), beyond the 16-bit numbers of the typed
// resource service, so they are looked up with their full number.
Handle LoadFontResource(FourCharCode type, uint16_t number) {
  HINSTANCE instance = GetResourceInstance();
  std::string typeText;
  // The type's name is built from the lowest byte of the code upwards.
  for (int k = 0; k < 4; ++k) typeText.push_back(static_cast<char>((type >> (8 * k)) & 0xFF));
  HRSRC found = plat::FindResource(instance, static_cast<int>(number), typeText);
  if (!found) return nullptr;
  const void* bytes = plat::LockResource(plat::LoadResource(instance, found));
  return AllocHandleFromData(bytes, plat::SizeofResource(instance, found));
}

}  // namespace

int16_t skGetFontNumber(const PString& name) {
  auto& names = FontNames();
  std::string_view wanted = name.view();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == wanted) return static_cast<int16_t>(i);
  // 0 is also the number of the first name added, so a caller cannot tell a full table from that
  // name.
  if (names.size() >= static_cast<size_t>(kMaxFontNames)) return 0;
  names.emplace_back(wanted);
  return static_cast<int16_t>(names.size() - 1);
}

void skGetFontName(int16_t number, PString& name) {
  auto& names = FontNames();
  if (number < 0 || static_cast<size_t>(number) >= names.size()) {
    name = PString();
    return;
  }
  name = PString(names[static_cast<size_t>(number)]);
}

void skMapImportFont(PString* name) {
  // The name is its own fallback, so a name the settings do not list passes unchanged, while an
  // entry set to nothing gives the empty value tested below.
  std::string value = ProfileString("ImportFonts", name->c_str(), name->c_str(), 255);
  if (value == "A")
    skGetFontName(gDefaultTextStyle.font, *name);
  else if (value.empty())
    skGetFontName(gBigTextStyle.font, *name);
  else
    *name = PString(value);
}

void skMapExportFont(PString* name) {
  std::string value = ProfileString("ExportFonts", name->c_str(), name->c_str(), 255);
  PString defaultName;
  skGetFontName(gDefaultTextStyle.font, defaultName);
  *name = value == defaultName.view() ? PString("A") : PString(value);
}

bool skReadFontSettings() {
  if (!ReadStyleSettings("Font", &gDefaultTextStyle)) return false;
  gCachedDefaultSize = gDefaultTextStyle.size;
  return true;
}

bool skReadBigFontSettings() { return ReadStyleSettings("BigFont", &gBigTextStyle); }
void skWriteFontSettings() { WriteStyleSettings("Font", gDefaultTextStyle); }
void skWriteBigFontSettings() { WriteStyleSettings("BigFont", gBigTextStyle); }

void skLoadFontRecord(SKTextStyle* style, FourCharCode type, uint16_t number) {
  Handle record = LoadFontResource(type, number);
  if (!record) RaiseFailure(kMemFullErr, 0);
  uint32_t size = GetHandleSize(record);
  const auto* bytes = HandleData<const uint8_t>(record);
  // A record too short for its name and size is as good as missing.
  if (size < 32) {
    // Released before the failure is raised, which would skip the release at the end.
    skReleaseResource(record);
    RaiseFailure(kMemFullErr, 0);
  }
  // Only the padding at the end goes; blanks inside the name stay.
  size_t n = 30;
  while (n > 0 && bytes[n - 1] == ' ') --n;
  style->font = skGetFontNumber(PString(std::string_view(reinterpret_cast<const char*>(bytes), n)));
  style->size = static_cast<int16_t>(bytes[30] | bytes[31] << 8);
  skReleaseResource(record);
}

int16_t skDefaultFontSize() {
  // A call before skInitFontSettings therefore fills the font and size of gDefaultTextStyle from
  // the record, not from the settings.
  if (gCachedDefaultSize == -1) {
    skLoadFontRecord(&gDefaultTextStyle, MakeFourCharCode("dfft"), kDefaultFontResource);
    gCachedDefaultSize = gDefaultTextStyle.size;
  }
  return gCachedDefaultSize;
}

void skInitFontSettings() {
  if (!skReadFontSettings()) {
    skLoadFontRecord(&gDefaultTextStyle, MakeFourCharCode("dfft"), kDefaultFontResource);
    gCachedDefaultSize = gDefaultTextStyle.size;
    skWriteFontSettings();
  }
  if (!skReadBigFontSettings()) {
    skLoadFontRecord(&gBigTextStyle, MakeFourCharCode("mcft"), kBigFontResource);
    skWriteBigFontSettings();
  }
}
