#include "toolbox/fonts.h"

#include <cstring>
#include <string>
#include <vector>

#include "toolbox/resources.h"

SKTextStyle gDefaultTextStyle;
SKTextStyle gBigTextStyle;

namespace {

// Face names by font number; names are added on first use and kept for the run.
std::vector<std::string>& FontNames() {
  static std::vector<std::string> names;
  return names;
}

int16_t gCachedDefaultSize = -1;

FontSettingsFile gSettings;

std::string ProfileString(const char* section, const char* key, const char* fallback, int max) {
  std::string value = gSettings.getString ? gSettings.getString(section, key, fallback) : fallback;
  if (value.size() > static_cast<size_t>(max)) value.resize(static_cast<size_t>(max));
  return value;
}

int ProfileInt(const char* section, const char* key, int fallback) {
  return gSettings.getInt ? gSettings.getInt(section, key, fallback) : fallback;
}

void WriteProfileString(const char* section, const char* key, const char* value) {
  if (gSettings.writeString) gSettings.writeString(section, key, value);
}

bool ReadStyleSettings(const char* section, SKTextStyle* style) {
  std::string name = ProfileString(section, "Name", "", 200);
  int size = ProfileInt(section, "Size", 0);
  if (name.empty() || size == 0) return false;
  style->font = skGetFontNumber(PString(name));
  style->face = 0;
  style->size = static_cast<int16_t>(size);
  return true;
}

void WriteStyleSettings(const char* section, const SKTextStyle& style) {
  PString name;
  skGetFontName(style.font, &name);
  std::string size = std::to_string(style.size);
  WriteProfileString(section, "Name", name.c_str());
  WriteProfileString(section, "Size", size.c_str());
}

}  // namespace

void SetFontSettingsFile(const FontSettingsFile& file) { gSettings = file; }

int16_t skGetFontNumber(const PString& name) {
  auto& names = FontNames();
  std::string_view wanted = name.view();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == wanted) return static_cast<int16_t>(i);
  if (names.size() >= static_cast<size_t>(kMaxFontNames)) return 0;
  names.emplace_back(wanted);
  return static_cast<int16_t>(names.size() - 1);
}

void skGetFontName(int16_t number, PString* name) {
  auto& names = FontNames();
  if (number < 0 || static_cast<size_t>(number) >= names.size()) {
    *name = PString();
    return;
  }
  *name = PString(names[static_cast<size_t>(number)]);
}

void skMapImportFont(PString* name) {
  std::string value = ProfileString("ImportFonts", name->c_str(), name->c_str(), 255);
  if (value == "A")
    skGetFontName(gDefaultTextStyle.font, name);
  else if (value.empty())
    skGetFontName(gBigTextStyle.font, name);
  else
    *name = PString(value);
}

void skMapExportFont(PString* name) {
  std::string value = ProfileString("ExportFonts", name->c_str(), name->c_str(), 255);
  PString defaultName;
  skGetFontName(gDefaultTextStyle.font, &defaultName);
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

void skLoadFontRecord(SKTextStyle* style, FourCharCode type, int16_t number) {
  Handle record = skGetResource(type, number);
  if (!record) RaiseFailure(kMemFullErr, 0);
  uint32_t size = GetHandleSize(record);
  const auto* bytes = HandleData<const uint8_t>(record);
  // A record too short for its name and size is as good as missing.
  if (size < 32) {
    skReleaseResource(record);
    RaiseFailure(kMemFullErr, 0);
  }
  size_t n = 30;
  while (n > 0 && bytes[n - 1] == ' ') --n;
  style->font = skGetFontNumber(PString(std::string_view(reinterpret_cast<const char*>(bytes), n)));
  style->size = static_cast<int16_t>(bytes[30] | bytes[31] << 8);
  skReleaseResource(record);
}

int16_t skDefaultFontSize() {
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
