// Fonts by name: the run's table of face names behind font numbers, the program-wide default
// and big text styles kept in the settings file with defaults from the resource library, and
// the maps through which documents import and export face names.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/pstring.h"
#include "toolbox/streamtypes.h"
#include "toolbox/types.h"

// Face bits: 1 bold, 2 italic, 4 underline.
struct SKTextStyle {
  int16_t font = 0;  // index into the run's font-name table
  int16_t face = 0;
  int16_t size = 0;  // character height in pixels
  SKColor color;
};

constexpr int kMaxFontNames = 60;
constexpr uint16_t kDefaultFontResource = 33138;  // 'dfft'
constexpr uint16_t kBigFontResource = 33139;      // 'mcft'

extern SKTextStyle gDefaultTextStyle;
extern SKTextStyle gBigTextStyle;

// The number of a face name, added on first use; 0 when the table is full.
int16_t skGetFontNumber(const PString& name);
void skGetFontName(int16_t number, PString& name);
// The face to use for a name read from a document ([ImportFonts]): "A" stands for the default
// font's face, an empty value for the big font's.
void skMapImportFont(PString* name);
// The face to write for a font of this run ([ExportFonts]); the default face becomes "A".
void skMapExportFont(PString* name);
bool skReadFontSettings();
bool skReadBigFontSettings();
void skWriteFontSettings();
void skWriteBigFontSettings();
// A style from a font record: 30 characters of blank-padded face name, then the size as a
// little-endian 16-bit word. Face and colour are left as they were.
void skLoadFontRecord(SKTextStyle* style, FourCharCode type, uint16_t number);
int16_t skDefaultFontSize();
// The settings steps of start-up: [Font] and [BigFont], each written from its font record when
// the settings file lacks it.
void skInitFontSettings();
