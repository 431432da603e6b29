/*
 * Keeps the current port and its window DC in gDraw and applies pen, colour, origin and clip
 * settings to both. skSetPort is the centre: it gives back the DC of the previous window, takes
 * one for the new port's window and loads it with the settings stored in the port record. Later
 * setters change the DC only for the current port; for another port they change the record, which
 * counts at the next skSetPort. View ports also form a linked list, used to visit them and to find
 * the one under a point. skInitDrawing prepares the default port that takes over when the current
 * port is disposed of.
 */
#include "toolbox/port.h"

#include <new>

#include "toolbox/failure.h"
#include "toolbox/object.h"
#include "toolbox/pictures.h"
#include "toolbox/shapes.h"

using namespace plat;

SKDrawingGlobals gDraw;
SKPort gDefaultPort;
SKSystemMetrics gSystemMetrics;

namespace {
// Linked through the ports' next fields. A new view port is not in the list until skLinkViewPort
// puts it there, and skDisposeViewPort takes it out.
SKViewPort* gViewPorts = nullptr;  // newest first

// Answers (0, 0) without a window, so during a recording the origins carry no screen offset.
POINT windowTopLeft(HWND w) {
  RECT r{};
  if (!w || !GetWindowRect(w, &r)) return {0, 0};
  return {r.left, r.top};
}

// Null for a port without an owner; skSetPort then takes no DC, and the show and hide calls do
// nothing.
HWND ownerWindow(const SKPort* port) {
  return (port && port->owner) ? port->owner->PortWindow() : nullptr;
}
}  // namespace

// A local static is made at the first call, so the hooks can be filled in whatever order the files
// start up. Callers test each hook before using it.
SKFrameworkHooks& skFrameworkHooks() {
  static SKFrameworkHooks h;
  return h;
}

COLORREF skColorToRef(const SKColor& c) {
  // Keeps the high byte of each 16-bit component: 0x80FF becomes 0x80.
  return RGB(c.red >> 8, c.green >> 8, c.blue >> 8);
}

// The low bytes come back as 0, so 0xFFFF returns as 0xFF00 after a round trip, while a COLORREF
// survives the trip unchanged.
SKColor skRefToColor(COLORREF c) {
  SKColor r;
  r.red = uint16_t(GetRValue(c) << 8);
  r.blue = uint16_t(GetBValue(c) << 8);
  r.green = uint16_t(GetGValue(c) << 8);
  return r;
}

// ---- Port records -----------------------------------------------------------------------

SKPort* skInitPort(SKPort* port) {
  return skRecordOrNew(port);
}

SKPort* skInitPortForOwner(SKPort* port, SKPortOwner* owner) {
  port = skInitPort(port);
  if (port) port->owner = owner;
  return port;
}

void skDisposePort(SKPort* port, int flags) {
  if (!port) return;
  skDisposeRgn(port->visRgn);
  skDisposeRgn(port->clipRgn);
  port->visRgn = port->clipRgn = nullptr;
  // The current port must be replaced before its record is freed, or gDraw.port would point to
  // released memory. The region fields are already null by then.
  if (gDraw.port == port) skSetPort(&gDefaultPort);
  // Bit 0 of flags frees the record. It lives in a block of the memory layer, so the destructor is
  // called by hand before FreeBlock.
  if (flags & 1) {
    port->~SKPort();
    FreeBlock(port);
  }
}

SKViewPort* skNewViewPort(SKViewPort* port, SKPortOwner* owner) {
  port = skRecordOrNew(port);
  if (port) port->owner = owner;
  return port;
}

SKViewPort* skInitViewPort(SKViewPort* port) { return skNewViewPort(port, nullptr); }

// The port must not be in the list yet: linking the first port again would make it its own
// successor, and walks over the list would not end.
void skLinkViewPort(SKViewPort* port) {
  if (!port) return;
  port->next = gViewPorts;
  gViewPorts = port;
}

void skDisposeViewPort(SKViewPort* port, int flags) {
  if (!port) return;
  skDisposeRgn(port->rgnA);
  skDisposeRgn(port->rgnB);
  skDisposeRgn(port->updateRgn);
  port->rgnA = port->rgnB = port->updateRgn = nullptr;
  port->owner = nullptr;
  // Walking over the links themselves lets the first port be removed like the others; a port that
  // was never linked changes nothing.
  for (SKViewPort** p = &gViewPorts; *p; p = &(*p)->next)
    if (*p == port) {
      *p = port->next;
      break;
    }
  port->next = nullptr;
  // Flags 0 releases only what the base record holds. The block is freed below, once, after the
  // destructor of the full type.
  skDisposePort(port, 0);
  if (flags & 1) {
    port->~SKViewPort();
    FreeBlock(port);
  }
}

SKViewPort* skFirstViewPort() { return gViewPorts; }
SKViewPort* skNextViewPort(SKViewPort* port) { return port ? port->next : nullptr; }

// Visits the newest port first. The routine may change the list, but the record it was given must
// still exist when it returns, since its next field is read then.
void skForEachViewPort(void (*routine)(SKViewPort*, void*), void* context) {
  if (!routine) return;
  for (SKViewPort* p = gViewPorts; p;) {
    routine(p, context);
    p = p->next;  // read after the call returns, as the routine may relink
  }
}

void skGetPortRect(SKPort* port, SKRect* out) {
  if (!port) return;
  RECT w{};
  GetWindowRect(ownerWindow(port), &w);
  // The rectangle is measured from the current DC's viewport origin. A window from (100, 50) to
  // (400, 250) with origin (10, 20) has its viewport origin at (110, 70), giving (-10, -20) to
  // (290, 180). Without a DC it starts at (0, 0).
  POINT vo = gDraw.dc ? GetViewportOrg(gDraw.dc) : POINT{w.left, w.top};
  port->portRect = {int16_t(w.left - vo.x), int16_t(w.top - vo.y), int16_t(w.right - vo.x),
                    int16_t(w.bottom - vo.y)};
  if (out) *out = port->portRect;
}

// The region is made at the first request and belongs to the port, so callers must not dispose of
// it. The answer is null when it cannot be made.
SKRegion* skGetPortClipRgn(SKPort* port) {
  if (!port) return nullptr;
  if (!port->clipRgn) port->clipRgn = skNewRgn();
  return port->clipRgn;
}

// Set anew from the client area at each call, so it follows a resized window.
SKRegion* skResetPortVisRgn(SKPort* port) {
  if (!port) return nullptr;
  if (!port->visRgn) port->visRgn = skNewRgn();
  if (!port->visRgn) return nullptr;
  RECT c{};
  GetClientRect(ownerWindow(port), &c);
  skSetRectRgn(port->visRgn, 0, 0, int16_t(c.right), int16_t(c.bottom));
  return port->visRgn;
}

SKRegion* skGetUpdateRgn(SKViewPort* port) {
  if (!port) return nullptr;
  if (!port->updateRgn) port->updateRgn = skNewRgn();
  SKRegion* r = port->updateRgn;
  if (!r) return nullptr;
  // A result of 0 means the call failed, and the region is emptied so that no earlier update area
  // remains in it. FALSE leaves the background unerased.
  if (!GetUpdateRgn(ownerWindow(port), r->rgn, FALSE)) SetRectRgn(r->rgn, 0, 0, 0, 0);
  // GDI wrote to the region handle directly, so the bounding box stored beside it has to be
  // brought up to date.
  RECT box{};
  GetRgnBox(r->rgn, &box);
  r->bbox = {int16_t(box.left), int16_t(box.top), int16_t(box.right), int16_t(box.bottom)};
  return r;
}

SKRegion* skGetViewPortRgnA(SKViewPort* port) {
  if (!port) return nullptr;
  if (!port->rgnA) port->rgnA = skNewRgn();
  return port->rgnA;
}

SKRegion* skGetViewPortRgnB(SKViewPort* port) {
  if (!port) return nullptr;
  if (!port->rgnB) port->rgnB = skNewRgn();
  return port->rgnB;
}

bool skIsPortVisible(SKPort* port) { return IsWindowVisible(ownerWindow(port)); }

// ---- The current port -------------------------------------------------------------------

void skSetPort(SKPort* port) {
  // Ending the recording first puts the saved window DC back into gDraw.dc, where the release
  // below finds it.
  if (gDraw.recording) skAbandonRecording();
  // The focus goes while gDraw.port is still the old port, so the hook sees the port the view was
  // focused in.
  if (gDraw.focusedView && skFrameworkHooks().releaseFocus) skFrameworkHooks().releaseFocus(gDraw.focusedView);
  gDraw.port = port;
  // Phase 2 marks a DC taken with GetDC further down; a DC under another phase is not released
  // here.
  if (gDraw.dc && gDraw.phase == 2) {
    // The port's own brush and pen are displaced by stock ones and deleted while the DC is still
    // held. Once it is released nothing would lead back to them.
    skSelectAndDeleteOld(gDraw.dc, GetStockObject(NULL_BRUSH));
    skSelectAndDeleteOld(gDraw.dc, GetStockObject(NULL_PEN));
    if (gDraw.heldWindow) {
      ReleaseDC(gDraw.heldWindow, gDraw.dc);
      gDraw.heldWindow = nullptr;
    } else {
      ReleaseDC(gDraw.window, gDraw.dc);
    }
    gDraw.dc = 0;
    gDraw.window = nullptr;
  }
  if (HWND w = ownerWindow(port)) {
    gDraw.phase = 2;
    gDraw.window = w;
    gDraw.dc = GetDC(w);
    // The pen this replaces is a stock object, so it needs no deleting.
    SelectObject(gDraw.dc, CreatePen(port->penStyle, port->penSizeH, port->foreColor));
    SetBkColor(gDraw.dc, port->backColor);
    SetBkMode(gDraw.dc, OPAQUE);
    SetROP2(gDraw.dc, port->penMode);
    SelectObject(gDraw.dc, CreateSolidBrush(0xFFFFFF));
  }
  if (gDraw.dc) {
    // The window origin is the window's screen corner, and skSetOrigin adds the same corner to the
    // viewport origin. The two cancel out, so logical (0, 0) lands on the client's corner shifted
    // by the origin alone: by (10, 20) for an origin of (10, 20).
    POINT tl = windowTopLeft(gDraw.window);
    SetWindowOrg(gDraw.dc, tl.x, tl.y);
  }
  skSetOrigin(0, 0);
}

SKPort* skGetPort(SKPort** out) {
  if (out) *out = gDraw.port;
  return gDraw.port;
}

void skSetOrigin(int32_t h, int32_t v) {
  // Remembered even without a DC, so that skSaveDrawingState can record it.
  gDraw.originH = int16_t(h);
  gDraw.originV = int16_t(v);
  if (!gDraw.dc) return;
  POINT tl = windowTopLeft(gDraw.window);
  SetViewportOrg(gDraw.dc, tl.x + gDraw.originH, tl.y + gDraw.originV);
}

void skScreenToClient(SKPoint* p) {
  if (!p || !gDraw.window) return;
  POINT q{SKPointH(*p), SKPointV(*p)};
  ScreenToClient(gDraw.window, &q);
  *p = MakeSKPoint(int16_t(q.x), int16_t(q.y));
}

void skClientToScreen(SKPoint* p) {
  if (!p || !gDraw.window) return;
  POINT q{SKPointH(*p), SKPointV(*p)};
  ClientToScreen(gDraw.window, &q);
  *p = MakeSKPoint(int16_t(q.x), int16_t(q.y));
}

void skGetMouse(SKPoint* p) {
  if (!p) return;
  POINT q;
  GetCursorPos(&q);
  *p = MakeSKPoint(int16_t(q.x), int16_t(q.y));
  // Without a current window the point stays in screen coordinates.
  skScreenToClient(p);
}

// The rectangle is taken in client coordinates; the origin set with skSetOrigin is not added. TRUE
// has the background erased at the next paint.
void skInvalRect(const SKRect* r) {
  if (!r || !gDraw.window) return;
  RECT q{r->left, r->top, r->right, r->bottom};
  InvalidateRect(gDraw.window, &q, TRUE);
}

void skValidRect(const SKRect* r) {
  if (!r || !gDraw.window) return;
  RECT q{r->left, r->top, r->right, r->bottom};
  ValidateRect(gDraw.window, &q);
}

void skSaveDrawingState(SKDrawingState* s) {
  if (!s) return;
  s->port = gDraw.port;
  s->originH = gDraw.originH;
  s->originV = gDraw.originV;
  // The clip is saved only if the caller supplied a region in s->clip to hold it.
  if (s->clip && gDraw.port) skAssignRgn(s->clip, skGetPortClipRgn(gDraw.port));
  s->focusedView = gDraw.focusedView;
  s->printing = gDraw.printing;
  s->pictureDrawing = gDraw.pictureDrawing;
}

void skRestoreDrawingState(const SKDrawingState* s) {
  if (!s) return;
  // The order counts: skSetPort releases the focus and sets the origin to 0, so the origin and the
  // focused view follow it. The clip comes after the view, because skSetClipRgn shifts it by that
  // view's location.
  skSetPort(s->port);
  skSetOrigin(s->originH, s->originV);
  gDraw.focusedView = s->focusedView;
  if (s->clip) skSetClipRgn(s->clip);
  gDraw.printing = s->printing;
  gDraw.pictureDrawing = s->pictureDrawing;
}

// ---- Clipping ---------------------------------------------------------------------------

void skSetClipRgn(SKRegion* rgn) {
  if (!rgn || !gDraw.port) return;
  SKRegion* clip = skGetPortClipRgn(gDraw.port);
  if (!clip) return;
  // The port keeps the region unshifted, in the coordinates the caller used, which is what
  // skGetClip answers.
  skAssignRgn(clip, rgn);
  SKLongPoint at;
  if (gDraw.focusedView && skFrameworkHooks().viewLocation) at = skFrameworkHooks().viewLocation(gDraw.focusedView);
  int16_t dh = int16_t(at.h), dv = int16_t(at.v);
  // The DC clips in device coordinates, so the region is moved by the view's location and then
  // back, leaving the caller's region as it was. For a view at (40, 30), a region spanning 0 to 10
  // across is selected as 40 to 50.
  skOffsetRgn(rgn, dh, dv);
  if (gDraw.dc) skSelectClipRgn(gDraw.dc, rgn->rgn);
  skOffsetRgn(rgn, int16_t(-dh), int16_t(-dv));
}

void skClipRect(const SKRect* r) {
  if (!r) return;
  SKRegion* tmp = skNewRgn();
  if (!tmp) return;
  skRectRgn(tmp, r);
  skSetClipRgn(tmp);
  skDisposeRgn(tmp);
}

void skGetClip(SKRegion* rgn) {
  if (!rgn || !gDraw.port) return;
  skAssignRgn(rgn, skGetPortClipRgn(gDraw.port));
}

// ---- Pen --------------------------------------------------------------------------------

void skHidePen() {
  // Lines are drawn while the count is not negative. Hiding nests: from 0, two hides give -2, and
  // two shows are needed before lines appear again.
  if (gDraw.port) --gDraw.port->penHideCount;
}

void skShowPen() {
  if (gDraw.port) ++gDraw.port->penHideCount;
}

// Pens are square: the second size is ignored and h is stored for both directions.
void skPenSize(int16_t h, int16_t) {
  SKPort* p = gDraw.port;
  if (!p) return;
  // A GDI pen cannot be altered, so a new one is made from the stored style and colour. The helper
  // deletes the replaced pen, or the new one when there is no DC.
  skSelectOrDelete(gDraw.dc, CreatePen(p->penStyle, h, p->foreColor));
  p->penSizeH = p->penSizeV = h;
}

void skPenMode(int16_t mode) {
  if (!gDraw.port) return;
  if (gDraw.dc) SetROP2(gDraw.dc, mode);
  gDraw.port->penMode = mode;
}

void skPenStyle(int16_t style) {
  SKPort* p = gDraw.port;
  if (!p) return;
  skSelectOrDelete(gDraw.dc, CreatePen(style, p->penSizeH, p->foreColor));
  p->penStyle = style;
}

// Resets size, mode and style; the colour stays.
void skPenNormal() {
  skPenSize(1, 1);
  skPenMode(R2_COPYPEN);
  skPenStyle(PS_SOLID);
}

void skGetPenState(SKPenState* s) {
  SKPort* p = gDraw.port;
  if (!s || !p) return;
  if (gDraw.dc) {
    // With a DC its own position is the valid one, since drawing moves it without touching the
    // port's penLoc.
    POINT q = GetCurrentPosition(gDraw.dc);
    s->location = MakeSKPoint(int16_t(q.x), int16_t(q.y));
  } else {
    s->location = p->penLoc;
  }
  // Width in the low word, height in the high one: a pen of 3 gives 0x00030003. skSetPenState
  // reads back only the low word.
  s->size = MAKELONG(WORD(p->penSizeH), WORD(p->penSizeV));
  s->mode = p->penMode;
  s->style = p->penStyle;
}

void skSetPenState(const SKPenState* s) {
  SKPort* p = gDraw.port;
  if (!s || !p) return;
  if (gDraw.dc) MoveTo(gDraw.dc, SKPointH(s->location), SKPointV(s->location));
  int16_t size = int16_t(LOWORD(s->size));
  // Settings that already match are skipped, which avoids making pens needlessly.
  if (size != p->penSizeH) skPenSize(size, size);
  if (s->mode != p->penMode) skPenMode(s->mode);
  if (s->style != p->penStyle) skPenStyle(s->style);
}

void skFetchPenLoc(SKPort* port) {
  if (!port || !gDraw.dc) return;
  POINT q = GetCurrentPosition(gDraw.dc);
  port->penLoc = MakeSKPoint(int16_t(q.x), int16_t(q.y));
}

void skStorePenLoc(SKPoint p, SKPort* port) {
  if (gDraw.dc) MoveTo(gDraw.dc, SKPointH(p), SKPointV(p));
  if (port) port->penLoc = p;
}

uint32_t skGetPortPenSize(const SKPort* port) {
  return port ? MAKELONG(WORD(port->penSizeH), WORD(port->penSizeV)) : 0;
}
int16_t skGetPortPenMode(const SKPort* port) { return port ? port->penMode : 0; }
int16_t skGetPortPenStyle(const SKPort* port) { return port ? port->penStyle : 0; }
COLORREF skGetPortForeColorRef(const SKPort* port) { return port ? port->foreColor : 0; }
COLORREF skGetPortBackColorRef(const SKPort* port) { return port ? port->backColor : 0; }

// The setters apply through the current DC when the port is the current one.
void skSetPortPenSize(SKPort* port, int16_t size) {
  if (!port || port->penSizeH == size) return;
  if (port == gDraw.port) skPenSize(size, size);
  else port->penSizeH = port->penSizeV = size;
}
void skSetPortPenMode(SKPort* port, int16_t mode) {
  if (!port || port->penMode == mode) return;
  if (port == gDraw.port) skPenMode(mode);
  else port->penMode = mode;
}
void skSetPortPenStyle(SKPort* port, int16_t style) {
  if (!port || port->penStyle == style) return;
  if (port == gDraw.port) skPenStyle(style);
  else port->penStyle = style;
}

namespace {

void lineTo(int16_t h, int16_t v, bool withEnd) {
  // A polygon takes the line even when the pen is hidden or no port is set, so this comes before
  // those tests.
  if (gDraw.polyRecording && gDraw.dc) {
    POINT q = GetCurrentPosition(gDraw.dc);
    skRecordPolyPoint(MakeSKPoint(int16_t(q.x), int16_t(q.y)), MakeSKPoint(h, v));
  } else if (gDraw.polyRecording) {
    skRecordPolyPoint(0, MakeSKPoint(h, v));
  }
  SKPort* p = gDraw.port;
  if (!p || !gDraw.dc) return;
  // A hidden pen still moves, so that a following relative line starts from the right place.
  if (p->penHideCount < 0) {
    MoveTo(gDraw.dc, h, v);
    return;
  }
  LineTo(gDraw.dc, h, v);
  // LineTo leaves out the last point: from (0, 0) to (5, 0) it paints x 0 to 4, and the pixel at 5
  // is added here. skLineTo asks for it, skLine does not.
  if (withEnd) SetPixel(gDraw.dc, h, v, p->foreColor);
}
}  // namespace

void skGetPen(SKPoint* out) {
  if (!out) return;
  SKAnyDC a;
  POINT q = GetCurrentPosition(a.dc);
  *out = MakeSKPoint(int16_t(q.x), int16_t(q.y));
}

void skMove(int16_t dh, int16_t dv) {
  SKAnyDC a;
  POINT q = GetCurrentPosition(a.dc);
  MoveTo(a.dc, q.x + dh, q.y + dv);
}

void skMoveTo(int16_t h, int16_t v) {
  if (gDraw.dc) MoveTo(gDraw.dc, h, v);
}

void skLineTo(int16_t h, int16_t v) { lineTo(h, v, true); }

void skLine(int16_t dh, int16_t dv) {
  // Without a DC the offsets count from (0, 0), which matters only to a polygon being recorded.
  POINT q = gDraw.dc ? GetCurrentPosition(gDraw.dc) : POINT{};
  lineTo(int16_t(q.x + dh), int16_t(q.y + dv), false);
}

// ---- Colours ----------------------------------------------------------------------------

void skSetPortForeColor(const SKColor* c, SKPort* port) {
  if (!c || !port) return;
  COLORREF ref = skColorToRef(*c);
  // Compared after the conversion, so colours that differ only in the low bytes count as the same
  // and no pen is made.
  if (ref == port->foreColor) return;
  port->foreColor = ref;
  // The colour is part of the pen, so a change needs a new one. For a port that is not current the
  // record is enough, and the pen is deleted.
  HPEN pen = CreatePen(port->penStyle, port->penSizeH, ref);
  if (port == gDraw.port && gDraw.dc) skSelectAndDeleteOld(gDraw.dc, pen);
  else DeleteObject(pen);
}

void skRGBForeColor(const SKColor* c) {
  if (c && gDraw.port) skSetPortForeColor(c, gDraw.port);
}
void skSetForeColorRecord(const SKColor* c) { skRGBForeColor(c); }
void skForeColorForObject(const void*, const SKColor* c) {
  if (c) skSetForeColorRecord(c);
}

void skSetPortBackColor(const SKColor* c, SKPort* port) {
  if (!c || !port) return;
  port->backColor = skColorToRef(*c);
  if (port == gDraw.port && gDraw.dc) SetBkColor(gDraw.dc, port->backColor);
}
void skRGBBackColor(const SKColor* c) {
  if (c && gDraw.port) skSetPortBackColor(c, gDraw.port);
}
void skSetBackColorRecord(const SKColor* c) { skRGBBackColor(c); }

void skGetForeColor(SKColor* out) {
  if (out && gDraw.port) *out = skRefToColor(gDraw.port->foreColor);
}
void skGetBackColor(SKColor* out) {
  if (out && gDraw.port) *out = skRefToColor(gDraw.port->backColor);
}
// Answers components from 0 to 255, unlike skGetForeColor: a red of 0x80 is 0x0080 here and 0x8000
// there.
void skGetForeColor8(SKColor* out) {
  if (!out || !gDraw.port) return;
  COLORREF c = gDraw.port->foreColor;
  out->red = uint16_t(GetRValue(c));
  out->blue = uint16_t(GetBValue(c));
  out->green = uint16_t(GetGValue(c));
}

// ---- Selection helpers ------------------------------------------------------------------

HGDIOBJ skSelectObject(HDC dc, HGDIOBJ obj) {
  if (gDraw.recording && dc == gDraw.dc && gDraw.shadowDC) {
    // The metafile DC cannot report what it replaced; the shadow DC can.
    HGDIOBJ r = SelectObject(gDraw.shadowDC, obj);
    // For a region SelectObject answers its kind, 1 to 3, instead of the previous object. The
    // region then stays in the shadow DC and out of the metafile.
    if (r >= 1 && r <= 3) return r;  // a region was selected
    SelectObject(dc, obj);
    return r;
  }
  return SelectObject(dc, obj);
}

int skSelectClipRgn(HDC dc, HRGN rgn) {
  // In a recording or in printing the current DC keeps its clipping; the request is dropped and 1
  // is answered.
  if (dc == gDraw.dc && (gDraw.recording || gDraw.printing)) return 1;
  return SelectClipRgn(dc, rgn);
}

void skSelectAndDeleteOld(HDC dc, HGDIOBJ obj) {
  if (dc && obj) DeleteObject(skSelectObject(dc, obj));
}

// Takes over obj in either case: with a DC the replaced object is deleted, without one obj itself.
// skSelectAndDeleteOld leaves obj alone when there is no DC, which suits the stock objects
// skSetPort passes.
void skSelectOrDelete(HDC dc, HGDIOBJ obj) {
  if (dc && obj) DeleteObject(skSelectObject(dc, obj));
  else if (obj) DeleteObject(obj);
}

void skFreeObject(NonAbstractObject* object) { FreeObject(object); }

// ---- Module -----------------------------------------------------------------------------

void skInitDrawing() {
  // Drawing started again in the same process (a second start-up) lets go of the regions the
  // default port took since it was last closed.
  skDisposePort(&gDefaultPort, 0);
  skInitPort(&gDefaultPort);
  skGetSystemMetrics(&gSystemMetrics);
  skInitPictures();
}

void skTermDrawing() {
  // The shared memory DC goes last. Its field is cleared so that skSharedMemDC makes a new one if
  // drawing starts again.
  skTermPictures();
  skDisposePort(&gDefaultPort, 0);
  if (gDraw.sharedMemDC) {
    DeleteDC(gDraw.sharedMemDC);
    gDraw.sharedMemDC = 0;
  }
}

// ---- Windows of ports -------------------------------------------------------------------

void skMoveWindow(SKPort* port, int16_t h, int16_t v, bool repaint) {
  if (!port || !port->owner || !port->owner->IsMovable()) return;
  HWND w = port->owner->PortWindow();
  // The window keeps its outer size: moving must not shrink a framed window by its frame.
  RECT r{};
  if (!GetWindowRect(w, &r)) return;
  MoveWindow(w, h, v, r.right - r.left, r.bottom - r.top, repaint);
}

void skSizeWindow(SKPort* port, int16_t width, int16_t height, bool repaint) {
  if (!port || !port->owner || !port->owner->IsSizable()) return;
  HWND w = port->owner->PortWindow();
  RECT r{};
  if (!GetWindowRect(w, &r)) return;
  POINT tl{r.left, r.top};
  // MoveWindow places a child relative to its parent's client area, while GetWindowRect answers
  // screen coordinates, so the corner is converted to keep the window where it is. The owner's
  // parent is asked first, then the window itself if it has the child style.
  HWND parent = port->owner->ParentOwner() ? port->owner->ParentOwner()->PortWindow() : nullptr;
  if (!parent && (GetWindowLong(w, GWL_STYLE) & WS_CHILD)) parent = GetParent(w);
  if (parent) ScreenToClient(parent, &tl);
  int cx = width, cy = height;
  // For a document window the size given is that of the inside, and the frame is added: 300 by 200
  // with a frame of 4 and a caption of 20 makes 308 by 228. Other windows take the size as their
  // outer size.
  if (skMember(port->owner->AttachedView(), kDocumentWindowClassId)) {
    cx += 2 * gSystemMetrics.values[kMetCXFrame];
    cy += 2 * gSystemMetrics.values[kMetCYFrame] + gSystemMetrics.values[kMetCYCaption];
  }
  MoveWindow(w, tl.x, tl.y, cx, cy, repaint);
}

namespace {
void showOwner(SKPort* port, int cmd) {
  if (HWND w = ownerWindow(port)) ShowWindow(w, cmd);
}
}  // namespace

void skZoomWindow(SKPort* port) { showOwner(port, SW_SHOWMAXIMIZED); }
void skShowWindow(SKPort* port) { showOwner(port, SW_SHOW); }
void skHideWindow(SKPort* port) { showOwner(port, SW_HIDE); }

// Finds the view port whose window, or a window within its view tree, lies under the point.
// Answers 0 with a null port when there is none, 3 inside the port window's client area and 1
// elsewhere, such as on its frame.
int16_t skFindWindow(SKPoint screen, SKPort** out) {
  HWND target = WindowFromPoint(POINT{SKPointH(screen), SKPointV(screen)});
  SKViewPort* found = nullptr;
  for (SKViewPort* p = gViewPorts; p && !found; p = p->next) {
    if (!p->owner) continue;
    if (p->owner->PortWindow() == target) found = p;
    else if (NonAbstractObject* view = p->owner->AttachedView();
             view && skFrameworkHooks().viewTreeHasWindow && skFrameworkHooks().viewTreeHasWindow(view, target))
      found = p;
  }
  if (out) *out = found;
  if (!found) return 0;
  HWND w = found->owner->PortWindow();
  POINT q{SKPointH(screen), SKPointV(screen)};
  ScreenToClient(w, &q);
  RECT c{};
  GetClientRect(w, &c);
  // The right and bottom edges are outside: in a client area 300 wide, x 299 counts and 300 does
  // not.
  bool inside = q.x >= c.left && q.x < c.right && q.y >= c.top && q.y < c.bottom;
  return inside ? 3 : 1;
}

SKSystemMetrics* skGetSystemMetrics(SKSystemMetrics* record) {
  // A metric's position here is its index in values, and skSizeWindow reads the frame and caption
  // sizes by such indexes, so the order must match those constants.
  static const int kOrder[kSystemMetricCount] = {
      SM_CXBORDER, SM_CYBORDER, SM_CYCAPTION, SM_CXCURSOR, SM_CYCURSOR, SM_CXDOUBLECLK,
      SM_CYDOUBLECLK, SM_CXDLGFRAME, SM_CYDLGFRAME, SM_CXFRAME, SM_CYFRAME, SM_CXFULLSCREEN,
      SM_CYFULLSCREEN, SM_CXICON, SM_CYICON, SM_CXICONSPACING, SM_CYICONSPACING,
      SM_CYKANJIWINDOW, SM_CYMENU, SM_CXMIN, SM_CYMIN, SM_CXMINTRACK, SM_CYMINTRACK,
      SM_CXSCREEN, SM_CYSCREEN, SM_CXHSCROLL, SM_CYHSCROLL, SM_CXVSCROLL, SM_CYVSCROLL,
      SM_CXSIZE, SM_CYSIZE, SM_CXHTHUMB, SM_CYVTHUMB, SM_DBCSENABLED, SM_DEBUG,
      SM_MENUDROPALIGNMENT, SM_MOUSEPRESENT, SM_PENWINDOWS, SM_SWAPBUTTON};
  // A null record asks for a new block, which then belongs to the caller; the answer is null when
  // memory runs out.
  if (!record) {
    void* mem = NewBlock(sizeof(SKSystemMetrics));
    if (!mem) return nullptr;
    record = static_cast<SKSystemMetrics*>(mem);
  }
  for (int i = 0; i < kSystemMetricCount; ++i) record->values[i] = int16_t(GetSystemMetrics(kOrder[i]));
  return record;
}
