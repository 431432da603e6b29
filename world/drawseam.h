// What drawn world objects ask of the drawing port: colours, pen, lines, text and font
// metrics. The operations go through a table that the program installs at start-up; until
// then they draw nothing and fonts are measured from their size alone.
#pragma once

#include <cstdint>

#include "toolbox/fonts.h"
#include "toolbox/pstring.h"
#include "toolbox/streamtypes.h"

// A rectangle of window pixels: left, top, right, bottom.
struct SKRect {
  int16_t left = 0, top = 0, right = 0, bottom = 0;
};

struct SKFontInfo {
  int16_t ascent = 0, descent = 0, widMax = 0, leading = 0;
};

// Edges count as inside.
inline bool skPtInRect(SKPoint p, const SKRect& r) {
  int16_t h = SKPointH(p), v = SKPointV(p);
  return h >= r.left && h <= r.right && v >= r.top && v <= r.bottom;
}

struct WorldDrawOps {
  void (*foreColorForObject)(int32_t context, const SKColor& color) = nullptr;
  void (*setForeColor)(const SKColor& color) = nullptr;
  void (*getColors)(SKColor* fore, SKColor* back) = nullptr;
  void (*setColors)(const SKColor& fore, const SKColor& back) = nullptr;
  void (*moveTo)(int16_t h, int16_t v) = nullptr;
  void (*lineTo)(int16_t h, int16_t v) = nullptr;
  void (*penSize)(int16_t width) = nullptr;
  void (*drawString)(const PString& text) = nullptr;
  void (*textFont)(const SKTextStyle& style) = nullptr;
  void (*systemFont)() = nullptr;
  SKFontInfo (*styleFontInfo)(const SKTextStyle& style) = nullptr;
};

// Installs the table (a copy); the null entries draw nothing.
void SetWorldDrawOps(const WorldDrawOps& ops);
const WorldDrawOps& GetWorldDrawOps();

void skForeColorForObject(int32_t context, const SKColor& color);
void skSetForeColor(const SKColor& color);
void skGetColors(SKColor* fore, SKColor* back);
void skSetColors(const SKColor& fore, const SKColor& back);
void skMoveTo(int16_t h, int16_t v);
void skLineTo(int16_t h, int16_t v);
void skPenSize(int16_t width);
void skDrawString(const PString& text);
void skTextFont(const SKTextStyle& style);
void skSystemFont();
// Without a port: ascent four fifths of the size, descent the rest, widest character the size.
SKFontInfo skGetStyleFontInfo(const SKTextStyle& style);
