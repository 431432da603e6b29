// Text in the drawing port: a cache of seven platform fonts for the text styles (whose font
// numbers name faces of the run's table, toolbox/fonts.h), and drawing and measuring strings.
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "toolbox/drawing_types.h"
#include "toolbox/fonts.h"
#include "toolbox/pstring.h"
#include "toolbox/types.h"

constexpr int kFontCacheSize = 7;

struct SKFontCacheEntry {
  int16_t font = 0, face = 0, size = 0;
  plat::HFONT handle = 0;
  int32_t useCount = 0;   // selections of this font outstanding
  int32_t frequency = 0;  // how often it was asked for lately
};
extern SKFontCacheEntry gFontCache[kFontCacheSize];

extern SKFontMetrics gDefaultFontMetrics;

void skTextFont(const SKTextStyle* style);
void skSystemFont();
void skGetTextStyle(SKTextStyle* out);
void skDrawString(const PString& s);
void skDrawStringDimmed(const PString& s, bool dimmed);
// Draws a label with its left edge at h and its bottom edge at v in the current port, in the
// default text style and the fore colour, through a memory bitmap of the text's own size.
// Inverting, it is combined so that drawing it again restores the window. Printing, recording
// a picture or with no window it is drawn as a plain string.
void skDrawLabel(const PString& text, int16_t h, int16_t v, bool inverting);
int16_t skStringWidth(const PString& s);
void skGetFontInfo(SKFontMetrics* out);
void skGetStyleFontInfo(const SKTextStyle* style, SKFontMetrics* out);
plat::HFONT skGetFont(const SKTextStyle* style);
void skReleaseFont(plat::HFONT font);
void skTextStyleToLogFont(const SKTextStyle* style, plat::LOGFONT* out);
void skLogFontToTextStyle(const plat::LOGFONT* lf, SKTextStyle* out);
void skInitFontCache();
void skFreeFontCache();
