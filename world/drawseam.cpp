/*
 * Forwards each drawing call of the world objects to one shared table of function pointers, gOps,
 * which SetWorldDrawOps replaces as a whole. An entry left null turns its drawing call into a
 * no-op, while the two queries answer built-in defaults, so world code can run before a table is
 * installed.
 */
#include "world/drawseam.h"

namespace {
WorldDrawOps gOps;
}

void SetWorldDrawOps(const WorldDrawOps& ops) { gOps = ops; }
const WorldDrawOps& GetWorldDrawOps() { return gOps; }

void skForeColorForObject(int32_t context, const SKColor& color) {
  if (gOps.foreColorForObject) gOps.foreColorForObject(context, color);
}
void skSetForeColor(const SKColor& color) {
  if (gOps.setForeColor) gOps.setForeColor(color);
}
void skGetColors(SKColor* fore, SKColor* back) {
  if (gOps.getColors) {
    gOps.getColors(fore, back);
    return;
  }
  *fore = SKColor{};
  *back = SKColor{0xFFFF, 0xFFFF, 0xFFFF};
}
void skSetColors(const SKColor& fore, const SKColor& back) {
  if (gOps.setColors) gOps.setColors(fore, back);
}
void skMoveTo(int16_t h, int16_t v) {
  if (gOps.moveTo) gOps.moveTo(h, v);
}
void skLineTo(int16_t h, int16_t v) {
  if (gOps.lineTo) gOps.lineTo(h, v);
}
void skPenSize(int16_t width) {
  if (gOps.penSize) gOps.penSize(width);
}
void skDrawString(const PString& text) {
  if (gOps.drawString) gOps.drawString(text);
}
void skTextFont(const SKTextStyle& style) {
  if (gOps.textFont) gOps.textFont(style);
}
void skSystemFont() {
  if (gOps.systemFont) gOps.systemFont();
}
SKFontInfo skGetStyleFontInfo(const SKTextStyle& style) {
  if (gOps.styleFontInfo) return gOps.styleFontInfo(style);
  SKFontInfo info;
  // Without a table the metrics come from the size alone: ascent is four fifths, rounded, and
  // descent the rest. Size 12 gives 10 and 2; a negative size counts as 0.
  int size = style.size > 0 ? style.size : 0;
  info.ascent = static_cast<int16_t>((size * 4 + 2) / 5);
  info.descent = static_cast<int16_t>(size - info.ascent);
  info.widMax = static_cast<int16_t>(size);
  return info;
}
