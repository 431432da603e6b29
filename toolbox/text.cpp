/*
 * Hands out platform fonts for text styles and draws and measures strings in the current port.
 * skGetFont counts a use of a cached font and skReleaseFont takes it back, so the two must be
 * paired; skTextFont and skSystemFont do this for the font selected in the port's device context.
 * Drawing takes its colour from the port, and skDrawLabel composes its text in a memory bitmap
 * before it reaches the window.
 */
#include "toolbox/text.h"

#include <cstring>
#include <string>
#include <vector>

#include "toolbox/failure.h"
#include "toolbox/blocks.h"
#include "toolbox/port.h"
#include "toolbox/resources.h"
#include "toolbox/services.h"

using namespace plat;

SKFontCacheEntry gFontCache[kFontCacheSize];
SKFontMetrics gDefaultFontMetrics;

namespace {
uint16_t gRequests = 1;
HFONT systemFont() { return HFONT(GetStockObject(SYSTEM_FONT)); }

}  // namespace

void skInitFontCache() {
  for (auto& e : gFontCache) e = SKFontCacheEntry{0, 0, 0, systemFont(), 0, 0};
  gRequests = 1;
}

void skFreeFontCache() {
  for (auto& e : gFontCache) {
    if (e.handle) DeleteObject(e.handle);  // the stock font is never freed
    e = SKFontCacheEntry{0, 0, 0, systemFont(), 0, 0};
  }
}


void skTextStyleToLogFont(const SKTextStyle* style, LOGFONT* out) {
  if (!style || !out) return;
  *out = LOGFONT{};
  // A negative height asks for the height of the characters without internal leading: size 12
  // gives -12.
  out->lfHeight = int16_t(-style->size);
  PString name;
  skGetFontName(style->font, name);
  // The copy stops one byte short of the field, so the zero left by clearing the record still ends
  // a long name.
  std::memcpy(out->lfFaceName, name.c_str(), std::min<size_t>(size_t(name.length()), sizeof out->lfFaceName - 1));
  if (style->face & 1) out->lfWeight = FW_BOLD;
  if (style->face & 2) out->lfItalic = 1;
  if (style->face & 4) out->lfUnderline = 1;
}

void skLogFontToTextStyle(const LOGFONT* lf, SKTextStyle* out) {
  if (!lf || !out) return;
  out->size = int16_t(-lf->lfHeight);
  char face[33] = {};
  std::memcpy(face, lf->lfFaceName, sizeof lf->lfFaceName);
  out->font = skGetFontNumber(PString(face));
  out->face = int16_t((lf->lfWeight >= FW_BOLD ? 1 : 0) | (lf->lfItalic ? 2 : 0) | (lf->lfUnderline ? 4 : 0));
}

HFONT skGetFont(const SKTextStyle* style) {
  if (!style) return systemFont();
  // Halving on every thirtieth request lets old popularity fade: a frequency of 8 drops to 4, so a
  // font much used long ago can lose its slot.
  if (gRequests % 30 == 0)
    for (auto& e : gFontCache) e.frequency /= 2;
  ++gRequests;
  for (auto& e : gFontCache)
    if (e.size == style->size && e.face == style->face && e.font == style->font && e.handle != systemFont()) {
      ++e.useCount;
      ++e.frequency;
      return e.handle;
    }
  LOGFONT lf;
  skTextStyleToLogFont(style, &lf);
  SKFontCacheEntry* chosen = nullptr;
  // A font with uses outstanding is never replaced; of the others the least asked for goes, the
  // first slot on a tie.
  for (auto& e : gFontCache)
    if (e.useCount == 0 && (!chosen || e.frequency < chosen->frequency)) chosen = &e;
  if (!chosen) return CreateFontIndirect(&lf);  // all in use: an uncached font
  DeleteObject(chosen->handle);
  *chosen = SKFontCacheEntry{style->font, style->face, style->size, CreateFontIndirect(&lf), 1, 1};
  return chosen->handle;
}

// A cached font loses one use and stays for later requests. A font found in no slot was made while
// all slots were in use, and is deleted here.
void skReleaseFont(HFONT font) {
  if (!font || font == systemFont()) return;
  for (auto& e : gFontCache)
    if (e.handle == font) {
      if (e.useCount > 0) --e.useCount;
      return;
    }
  DeleteObject(font);
}

void skSystemFont() {
  if (!gDraw.dc) return;
  HGDIOBJ old = skSelectObject(gDraw.dc, systemFont());
  skReleaseFont(HFONT(old));
}

void skTextFont(const SKTextStyle* style) {
  // Lets go of the former font first, so its use is given back before another is counted. Without
  // a style the system font stays selected.
  skSystemFont();
  if (!style || !gDraw.port || !gDraw.dc) return;
  skSelectObject(gDraw.dc, skGetFont(style));
  gDraw.port->fontNumber = style->font;
  gDraw.port->face = uint8_t(style->face);
  gDraw.port->textSize = style->size;
}

void skGetTextStyle(SKTextStyle* out) {
  if (!out || !gDraw.port) return;
  out->font = gDraw.port->fontNumber;
  out->face = gDraw.port->face;
  out->size = gDraw.port->textSize;
  skGetForeColor(&out->color);
}

void skDrawString(const PString& s) {
  SKPort* p = gDraw.port;
  if (!p || !gDraw.dc) return;
  HDC dc = gDraw.dc;
  int oldMode = SetBkMode(dc, TRANSPARENT);
  // With TA_UPDATECP, TextOut ignores its 0, 0, starts at the current position and moves it past
  // the text.
  SetTextAlign(dc, TA_BASELINE | TA_UPDATECP);  // left in force
  COLORREF oldColour = SetTextColor(dc, p->foreColor);
  if (p->penHideCount >= 0) TextOut(dc, 0, 0, s.c_str(), s.length());
  SetTextColor(dc, oldColour);
  if (oldMode != TRANSPARENT && oldMode != 0) SetBkMode(dc, oldMode);
}

void skDrawStringDimmed(const PString& s, bool dimmed) {
  SKPort* p = gDraw.port;
  if (!dimmed || !p) {
    skDrawString(s);
    return;
  }
  COLORREF fore = p->foreColor;
  p->foreColor = 0x7F7F7F;
  skDrawString(s);
  p->foreColor = fore;
}

void skDrawLabel(const PString& text, int16_t h, int16_t v, bool inverting) {
  plat::HDC dc = gDraw.dc;
  if (!dc || gDraw.printing || gDraw.recording || text.empty()) {
    skMoveTo(h, v);
    skDrawString(text);
    return;
  }
  plat::HFONT font = skGetFont(&gDefaultTextStyle);
  plat::HDC mem = plat::CreateCompatibleDC(dc);
  plat::HGDIOBJ oldFont = plat::SelectObject(mem, font);
  plat::SIZE size;
  plat::GetTextExtentPoint(mem, text.c_str(), text.length(), &size);
  if (size.cx > 0 && size.cy > 0) {
    plat::HBITMAP bitmap = plat::CreateCompatibleBitmap(dc, size.cx, size.cy);
    plat::HGDIOBJ oldBitmap = plat::SelectObject(mem, bitmap);
    SKColor fore;
    skGetForeColor(&fore);
    plat::SetBkColor(mem, skColorToRef(SKColor{0xFFFF, 0xFFFF, 0xFFFF}));
    plat::SetTextColor(mem, skColorToRef(fore));
    const int top = v - size.cy;
    if (inverting) {
      // White around the letters leaves the window as it is under XNOR; a second drawing
      // turns the letters back.
      plat::SetBkMode(mem, plat::OPAQUE);
      plat::TextOut(mem, 0, 0, text.c_str(), text.length());
      // Under XNOR a white source byte FF keeps a window byte 3C, a black 00 turns it to C3, and
      // the same drawing again gives 3C back.
      plat::BitBlt(dc, h, top, size.cx, size.cy, mem, 0, 0, plat::SRCXNOR);
    } else {
      // The window's pixels come in first, so the letters are set on the real background and
      // arrive in one copy.
      plat::BitBlt(mem, 0, 0, size.cx, size.cy, dc, h, top, plat::SRCCOPY);
      plat::SetBkMode(mem, plat::TRANSPARENT);
      plat::TextOut(mem, 0, 0, text.c_str(), text.length());
      plat::BitBlt(dc, h, top, size.cx, size.cy, mem, 0, 0, plat::SRCCOPY);
    }
    // A bitmap or font cannot be deleted while it is selected, so the old ones go back first.
    plat::SelectObject(mem, oldBitmap);
    plat::DeleteObject(bitmap);
  }
  plat::SelectObject(mem, oldFont);
  plat::DeleteDC(mem);
  skReleaseFont(font);
}

int16_t skStringWidth(const PString& s) {
  SKAnyDC a;
  SIZE sz{};
  GetTextExtentPoint(a.dc, s.c_str(), s.length(), &sz);
  return int16_t(sz.cx);
}

void skGetFontInfo(SKFontMetrics* out) {
  if (!out) return;
  SKAnyDC a;
  // In MM_TEXT one unit is one pixel, so the metrics come back in pixels.
  SetMapMode(a.dc, MM_TEXT);
  TEXTMETRIC tm;
  GetTextMetrics(a.dc, &tm);
  *out = {int16_t(tm.tmAscent), int16_t(tm.tmDescent), int16_t(tm.tmMaxCharWidth), int16_t(tm.tmExternalLeading)};
}

void skGetStyleFontInfo(const SKTextStyle* style, SKFontMetrics* out) {
  skTextFont(style);
  skGetFontInfo(out);
  skSystemFont();
}
