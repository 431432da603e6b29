/*
 * Records drawing into metafiles, plays them back into the current port, and copies bitmaps, icons
 * and cursors from the resource library. Between skOpenPicture and skClosePicture a metafile DC
 * stands in for gDraw.dc, so ordinary drawing calls are recorded while the real DC waits in
 * gDraw.savedDC. On the screen a recorded picture is drawn from a mask and an image bitmap, kept
 * in its record until another size is asked for; in printing the metafile is played directly.
 * Bitmap copies share one memory DC. skInitPictures sets up the two static records used here and
 * skTermPictures empties them.
 */
#include "toolbox/pictures.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/images.h"
#include "toolbox/blocks.h"
#include "toolbox/port.h"
#include "toolbox/services.h"

using namespace plat;

// A name's position here is the index of its handle in gToolIcons, so reordering the names
// renumbers the loaded icons.
const char* const kToolIconNames[kToolIconCount] = {
    "AnchorIcon", "RLockSpringCnstrIcon", "RSpringCnstrIcon", "PointIcon", "BasePointIcon",
    "COMIcon", "COMXIcon", "MinusIcon", "PlusIcon", "EyeIcon", "RLockDamperCnstrIcon",
    "RDamperCnstrIcon", "RPistonCnstrIcon", "RCnstrIcon", "RLockCnstrIcon", "PinIcon",
    "RotateIcon", "ButtonIcon", "PressedButtonIcon", "BeadIcon"};
HICON gToolIcons[kToolIconCount] = {};
SKCursor gDefaultCursor;
HCURSOR gCurrentCursor = 0;

namespace {
// One record serves every bitmap number: skGetBitmapPicture changes the number behind it, so a
// pointer it answered earlier then draws the newer bitmap.
SKPicture gBitmapPicture;
int16_t gBitmapPictureNumber = 0;

// Deletes its DC at the end of the scope. Whatever was selected into it has to be selected out
// before that.
struct MemDC {
  MemDC() : dc(CreateCompatibleDC(0)) {}
  ~MemDC() { DeleteDC(dc); }
  HDC dc;
};

// Plays the metafile into a w by h bitmap of the target's format laid on `fill`.
HBITMAP renderOn(HDC target, const SKPicture* pic, int w, int h, DWORD fill) {
  HBITMAP bm = CreateBitmap(w, h, UINT(GetDeviceCaps(target, PLANES)), UINT(GetDeviceCaps(target, BITSPIXEL)), nullptr);
  if (!bm) return 0;
  MemDC mem;
  HGDIOBJ old = SelectObject(mem.dc, bm);
  // The fill stays visible wherever the metafile paints nothing, which is what skDrawPicture
  // compares between its two renderings.
  PatBlt(mem.dc, 0, 0, w, h, fill);
  // Saved after the bitmap went in, so that RestoreDC undoes the mapping and whatever the metafile
  // selected but leaves the bitmap in place.
  int saved = SaveDC(mem.dc);
  skSetPictureMapping(mem.dc, pic, GetViewportOrg(mem.dc), GetWindowOrg(mem.dc), GetWindowExt(mem.dc),
                      GetViewportExt(mem.dc), w, h, 0, 0);
  PlayMetaFile(mem.dc, pic->metafile);
  RestoreDC(mem.dc, saved);
  // A bitmap can be in only one DC at a time, and the caller selects this one into another.
  SelectObject(mem.dc, old);
  return bm;
}

// Fits a picture whose extents give only its aspect ratio into 320 by 240 pixels.
SKRect fitted(int xExt, int yExt) {
  double w = std::abs(xExt), h = std::abs(yExt);
  // The tighter side decides the scale. Extents of -400 by -200 give max(1.25, 0.83) = 1.25, so
  // the frame is 320 by 160. Two zero extents give a scale of 0, and the full 320 by 240 is taken
  // instead of dividing by it.
  double s = std::max(w / 320.0, h / 240.0);
  if (!(s > 0)) return {0, 0, 320, 240};
  return {0, 0, int16_t(w / s), int16_t(h / s)};
}
}  // namespace

HDC skSharedMemDC() {
  if (!gDraw.sharedMemDC) gDraw.sharedMemDC = CreateCompatibleDC(0);
  return gDraw.sharedMemDC;
}

SKPicture* skNewPicture(SKPicture* pic) {
  return skRecordOrNew(pic, SKPicture{});
}

// The picture gets its own copy of the metafile, so mf stays with the caller. A null mf, or one
// that does not play, still gives a picture, but one without a metafile, for which skDrawPicture
// draws nothing.
SKPicture* skNewPictureFromMetafile(SKPicture* pic, int16_t mapMode, int16_t xExt, int16_t yExt, HMETAFILE mf) {
  pic = skNewPicture(pic);
  if (!pic) return nullptr;
  if (xExt < 0 || yExt < 0) {
    pic->frame = fitted(xExt, yExt);
  } else {
    // Extents in 0.01 mm, converted to pixels.
    HDC screen = GetDC(nullptr);
    SetMapMode(screen, MM_HIMETRIC);
    // In this mapping mode y grows upwards, so a positive yExt comes back negative and needs the
    // absolute value. At 96 pixels to the inch, 2540 by 1270 becomes (96, -48) and the frame 96 by
    // 48.
    POINT p{xExt, yExt};
    if (LPtoDP(screen, &p, 1)) pic->frame = {0, 0, int16_t(std::abs(p.x)), int16_t(std::abs(p.y))};
    else pic->frame = fitted(xExt, yExt);
    ReleaseDC(nullptr, screen);
  }
  pic->reserved = 0;
  pic->mapMode = mapMode;
  pic->xExt = xExt;
  pic->yExt = yExt;
  HDC copy = CreateMetaFile(nullptr);
  bool ok = mf && PlayMetaFile(copy, mf);
  // Closed even when the playing failed, because that is what ends the metafile DC; the useless
  // result is then deleted.
  HMETAFILE m = CloseMetaFile(copy);
  if (!ok) {
    DeleteMetaFile(m);
    m = 0;
  }
  pic->metafile = m;
  return pic;
}

namespace {
// Ends a recording: the pen and brush go back into the saved DC (the null pen and brush take
// their place in the metafile), the metafile is closed, and the saved DC and window are
// current again. Answers the metafile.
HMETAFILE endRecording() {
  // The shadow DC is asked for the pen and brush because it can report what was selected last.
  // Both must be out of it and out of the metafile DC before those two go away.
  HGDIOBJ pen = SelectObject(gDraw.shadowDC, GetStockObject(NULL_PEN));
  SelectObject(gDraw.dc, GetStockObject(NULL_PEN));
  HGDIOBJ brush = SelectObject(gDraw.shadowDC, GetStockObject(NULL_BRUSH));
  SelectObject(gDraw.dc, GetStockObject(NULL_BRUSH));
  // The saved DC receives the pen and brush in use at the end of the recording, which may not be
  // the ones it lent. Without a saved DC nobody would own them, so they are deleted.
  if (gDraw.savedDC) {
    SelectObject(gDraw.savedDC, pen);
    SelectObject(gDraw.savedDC, brush);
  } else {
    DeleteObject(pen);
    DeleteObject(brush);
  }
  HMETAFILE mf = CloseMetaFile(gDraw.dc);
  DeleteDC(gDraw.shadowDC);
  gDraw.shadowDC = 0;
  gDraw.dc = gDraw.savedDC;
  gDraw.window = gDraw.savedWindow;
  gDraw.savedDC = 0;
  gDraw.savedWindow = nullptr;
  gDraw.recording = false;
  return mf;
}
}  // namespace

// The metafile is dropped, and the window DC that was current is released by the port switch
// that follows.
void skAbandonRecording() {
  if (!gDraw.recording) return;
  DeleteMetaFile(endRecording());
  gDraw.recordedPicture = nullptr;
}

SKPicture* skOpenPicture(const SKRect* frame) {
  if (!frame) return nullptr;
  // Recordings do not nest: opening a second picture throws away what the first has recorded so
  // far.
  if (gDraw.recording) skAbandonRecording();
  SKPicture* pic = skNewPicture(nullptr);
  if (!pic) return nullptr;
  pic->frame = *frame;
  pic->xExt = int16_t(frame->right - frame->left);
  pic->yExt = int16_t(frame->bottom - frame->top);
  // The mode decides how the picture is drawn later: skSetPictureMapping scales only isotropic and
  // anisotropic pictures, and an MM_TEXT picture keeps its recorded size.
  pic->mapMode = int16_t(gDraw.dc ? GetMapMode(gDraw.dc) : MM_TEXT);
  gDraw.savedDC = gDraw.dc;
  gDraw.savedWindow = gDraw.window;
  gDraw.dc = CreateMetaFile(nullptr);
  // With no window, the coordinate conversions and invalidations of the port code do nothing
  // during a recording.
  gDraw.window = nullptr;
  gDraw.shadowDC = CreateCompatibleDC(0);
  gDraw.recording = true;
  gDraw.recordedPicture = pic;
  // The pen and brush of the saved DC move into the metafile (and the shadow DC).
  if (gDraw.savedDC) {
    // The pen leaves the saved DC because a pen change during the recording deletes the old pen,
    // and GDI does not delete an object that a DC still holds.
    HGDIOBJ pen = SelectObject(gDraw.savedDC, GetStockObject(NULL_PEN));
    SelectObject(gDraw.dc, pen);
    SelectObject(gDraw.shadowDC, pen);
    HGDIOBJ brush = SelectObject(gDraw.savedDC, GetStockObject(NULL_BRUSH));
    SelectObject(gDraw.dc, brush);
    SelectObject(gDraw.shadowDC, brush);
  }
  return pic;
}

void skClosePicture() {
  if (!gDraw.recording) return;
  HMETAFILE mf = endRecording();
  if (gDraw.recordedPicture) gDraw.recordedPicture->metafile = mf;
  else DeleteMetaFile(mf);
  gDraw.recordedPicture = nullptr;
}

// Maps the picture's extents onto width by height at (left, top). vo, wo, we and ve are the DC's
// origins and extents from before the call, and callers bracket it with SaveDC and RestoreDC.
void skSetPictureMapping(HDC dc, const SKPicture* pic, POINT vo, POINT wo, SIZE we, SIZE ve, int width, int height,
                         int left, int top) {
  if (!dc || !pic) return;
  if (pic->mapMode == MM_TEXT) {
    SetMapMode(dc, MM_TEXT);
    MoveTo(dc, left, top);
    return;
  }
  if ((pic->mapMode != MM_ISOTROPIC && pic->mapMode != MM_ANISOTROPIC) || pic->xExt == 0) return;
  // The print scaling already in the DC is multiplied in, with the ratio of the widths used for
  // both axes. With a window extent of 2 and a viewport extent of 10, a picture 100 units wide
  // drawn 50 wide gets extents 200 and 500, so it covers 250 device pixels, 5 times 50.
  if (gDraw.printing && dc == gDraw.dc) {
    int c = we.cx, d = ve.cx;
    SetWindowExt(dc, pic->xExt * c, pic->yExt * c);
    SetViewportExt(dc, width * d, height * d);
    SetViewportOrg(dc, ((vo.x - wo.x) + left) * d, ((vo.y - wo.y) + top) * d);
  } else {
    // The mode comes first, since extents are ignored in the fixed modes, and the window extent
    // precedes the viewport extent, as isotropic mapping adjusts the viewport to it.
    SetMapMode(dc, pic->mapMode);
    SetWindowExt(dc, pic->xExt, pic->yExt);
    SetViewportExt(dc, width, height);
    // Finds where (left, top) lay under the old origins: with vo.x 30, wo.x 10 and left 5 the
    // picture starts at device x 25.
    SetViewportOrg(dc, (vo.x - wo.x) + left, (vo.y - wo.y) + top);
  }
  SetWindowOrg(dc, 0, 0);
  MoveTo(dc, 0, 0);
}

void skDrawPicture(SKPicture* pic, const SKRect* r) {
  if (!pic || !r || !gDraw.dc) return;
  HDC dc = gDraw.dc;
  int w = r->right - r->left, h = r->bottom - r->top;
  if (!pic->metafile) {
    // Only the shared bitmap picture draws without a metafile: its remembered bitmap.
    if (pic != &gBitmapPicture) return;
    HBITMAP bm = LoadBitmap(GetResourceInstance(), ResKey(int(gBitmapPictureNumber)));
    if (!bm) return;
    skCopyBitsStretched(bm, dc, r->left, r->top, w, h, 0, SRCCOPY, 0, 0, 16, 16);
    DeleteObject(bm);
    return;
  }
  if (gDraw.printing) {
    int saved = SaveDC(dc);
    skSetPictureMapping(dc, pic, GetViewportOrg(dc), GetWindowOrg(dc), GetWindowExt(dc), GetViewportExt(dc), w, h,
                        r->left, r->top);
    PlayMetaFile(dc, pic->metafile);
    RestoreDC(dc, saved);
    return;
  }
  if (w <= 0 || h <= 0) return;
  // The bitmaps depend only on the size, so a move redraws from the cache. The size is set to -1
  // before rendering, so after a failure the next call tries again.
  if (pic->cachedW != w || pic->cachedH != h) {
    DeleteObject(pic->mask);
    DeleteObject(pic->image);
    pic->mask = pic->image = 0;
    pic->cachedW = pic->cachedH = -1;
    HBITMAP onWhite = renderOn(dc, pic, w, h, WHITENESS);
    HBITMAP onBlack = renderOn(dc, pic, w, h, BLACKNESS);
    if (!onWhite || !onBlack) {
      DeleteObject(onWhite);
      DeleteObject(onBlack);
      return;
    }
    // White XOR black leaves white where the picture paints nothing: the mask.
    MemDC a, b;
    HGDIOBJ oa = SelectObject(a.dc, onWhite), ob = SelectObject(b.dc, onBlack);
    // Where the picture paints a colour both bitmaps hold it, and a value XOR itself is 0, so the
    // mask is black there.
    BitBlt(a.dc, 0, 0, w, h, b.dc, 0, 0, SRCINVERT);
    // Both bitmaps must leave these DCs before the shared memory DC can take them below.
    SelectObject(a.dc, oa);
    SelectObject(b.dc, ob);
    pic->mask = onWhite;
    pic->image = onBlack;
    pic->cachedW = int16_t(w);
    pic->cachedH = int16_t(h);
  }
  // The order matters. AND with the mask blackens the painted pixels and keeps the rest; XOR with
  // the image then puts the colours into the black and changes nothing where the image is black.
  skCopyBitsStretched(pic->mask, dc, r->left, r->top, w, h, 1, SRCAND, 0, 0, w, h);
  skCopyBitsStretched(pic->image, dc, r->left, r->top, w, h, 1, SRCINVERT, 0, 0, w, h);
}

// Bit 0 of flags also frees the record. Without it the record remains, emptied, which is how the
// static picture is released.
void skDestroyPicture(SKPicture* pic, int flags) {
  if (!pic) return;
  if (pic->metafile) DeleteMetaFile(pic->metafile);
  else pic->reserved = 0;
  pic->metafile = 0;
  DeleteObject(pic->mask);
  DeleteObject(pic->image);
  pic->mask = pic->image = 0;
  pic->cachedW = pic->cachedH = -1;
  // When the picture dies during its own recording, skClosePicture finds no picture here and
  // deletes the metafile instead of storing it in a freed record.
  if (gDraw.recordedPicture == pic) gDraw.recordedPicture = nullptr;
  if (flags & 1) FreeBlock(pic);
}

void skKillPicture(SKPicture* pic) { skDestroyPicture(pic, 1); }

// Loads the bitmap only to learn that it exists; a missing number answers null and leaves the
// shared picture as it was. The drawing loads it again.
SKPicture* skGetBitmapPicture(int16_t number) {
  HBITMAP bm = LoadBitmap(GetResourceInstance(), ResKey(int(number)));
  if (!bm) return nullptr;
  DeleteObject(bm);
  gBitmapPicture.frame = {0, 0, 16, 16};
  gBitmapPictureNumber = number;
  return &gBitmapPicture;
}

bool skBitmapSize(int16_t number, int16_t* width, int16_t* height) {
  HBITMAP bm = LoadBitmap(GetResourceInstance(), ResKey(int(number)));
  if (!bm) return false;
  BITMAP info{};
  GetObject(bm, sizeof info, &info);
  DeleteObject(bm);
  if (width) *width = int16_t(info.bmWidth);
  if (height) *height = int16_t(info.bmHeight);
  return true;
}

// The answer tells whether the bitmap exists, not whether it was drawn: without a current DC it is
// still true.
bool skPlotBitmap(int16_t number, int16_t h, int16_t v, DWORD rop) {
  HBITMAP bm = LoadBitmap(GetResourceInstance(), ResKey(int(number)));
  if (!bm) return false;
  if (gDraw.dc) {
    BITMAP info{};
    GetObject(bm, sizeof info, &info);
    skCopyBitsStretched(bm, gDraw.dc, h, v, info.bmWidth, info.bmHeight, 1, rop, 0, 0, info.bmWidth, info.bmHeight);
  }
  DeleteObject(bm);
  return true;
}

int16_t skCopyBitsStretched(HBITMAP bitmap, HDC dst, int x, int y, int w, int h, int16_t copyFlag, DWORD rop, int sx,
                            int sy, int sw, int sh) {
  HDC mem = skSharedMemDC();
  HGDIOBJ old = SelectObject(mem, bitmap);
  // In a copy from a monochrome bitmap to a colour DC the 1 bits take the background colour, so
  // white keeps them white.
  COLORREF bk = SetBkColor(dst, 0xFFFFFF);
  // A nonzero copyFlag means a plain copy that ignores sw and sh. In a recording every copy goes
  // out as StretchBlt with the source size set to the destination's.
  if (copyFlag == 0 || gDraw.recording) {
    if (gDraw.recording) {
      sw = w;
      sh = h;
    }
    StretchBlt(dst, x, y, w, h, mem, sx, sy, sw, sh, rop);
  } else {
    BitBlt(dst, x, y, w, h, mem, sx, sy, rop);
  }
  SetBkColor(dst, bk);
  if (old) SelectObject(mem, old);
  return 1;
}

// The reverse direction: the bitmap is the destination, and x, y, w and h lie within it.
int16_t skCopyBitsToMemDC(HDC src, HBITMAP bitmap, int x, int y, int w, int h, int16_t copyFlag, DWORD rop, int sx,
                          int sy, int sw, int sh) {
  HDC mem = skSharedMemDC();
  HGDIOBJ old = SelectObject(mem, bitmap);
  if (copyFlag == 0) StretchBlt(mem, x, y, w, h, src, sx, sy, sw, sh, rop);
  else BitBlt(mem, x, y, w, h, src, sx, sy, rop);
  if (old) SelectObject(mem, old);
  return 1;
}

HICON skLoadToolIcon(const char* name) { return LoadIcon(GetResourceInstance(), name); }

void skLoadToolIcons() {
  for (int i = 0; i < kToolIconCount; ++i) gToolIcons[i] = skLoadToolIcon(kToolIconNames[i]);
}

int16_t skPlotIcon(HICON icon, int16_t h, int16_t v) {
  if (!icon || !gDraw.dc) return 0;
  HDC dc = gDraw.dc;
  // (h, v) is the centre of the 32 by 32 icon: (100, 50) puts its corner at (84, 34).
  int x = h - 16, y = v - 16;
  if (!gDraw.recording && !gDraw.printing) {
    DrawIcon(dc, x, y, icon);
    return 1;
  }
  // Through a mask, in bitmaps compatible with a memory DC (monochrome).
  int saved = gDraw.printing ? SaveDC(dc) : 0;
  MemDC a, b;
  HBITMAP ba = CreateCompatibleBitmap(a.dc, 32, 32), bb = CreateCompatibleBitmap(b.dc, 32, 32);
  HGDIOBJ oa = SelectObject(a.dc, ba), ob = SelectObject(b.dc, bb);
  if (gDraw.printing) {
    SetMapMode(a.dc, MM_TEXT);
    SetMapMode(b.dc, MM_TEXT);
  }
  PatBlt(a.dc, 0, 0, 32, 32, WHITENESS);
  PatBlt(b.dc, 0, 0, 32, 32, BLACKNESS);
  DrawIcon(a.dc, 0, 0, icon);
  DrawIcon(b.dc, 0, 0, icon);
  // The same mask as in skDrawPicture, made from an icon drawn on white and on black. In printing
  // only the AND step below is used.
  BitBlt(a.dc, 0, 0, 32, 32, b.dc, 0, 0, SRCINVERT);
  COLORREF bk = SetBkColor(dc, 0xFFFFFF);
  StretchBlt(dc, x, y, 32, 32, a.dc, 0, 0, 32, 32, SRCAND);
  if (!gDraw.printing) StretchBlt(dc, x, y, 32, 32, b.dc, 0, 0, 32, 32, SRCINVERT);
  SetBkColor(dc, bk);
  SelectObject(a.dc, oa);
  SelectObject(b.dc, ob);
  DeleteObject(ba);
  DeleteObject(bb);
  if (gDraw.printing) RestoreDC(dc, saved);
  return 1;
}

SKCursor* skInitCursor(SKCursor* c) {
  return skRecordOrNew(c, SKCursor{0, 1, 0});
}

SKCursor* skCopyCursor(SKCursor* dst, const SKCursor* src) {
  if (!src) return dst;
  if (!dst) dst = skInitCursor(nullptr);
  if (!dst) return nullptr;
  // A handle that both records share is kept, as destroying it would take it from the source too.
  if (dst->handle && dst->handle != src->handle) DestroyCursor(dst->handle);
  // The handle is not copied: it is loaded again from the number, and number 0 stands for the
  // system arrow.
  if (src->number != 0) {
    dst->number = src->number;
    dst->handle = LoadCursor(GetResourceInstance(), ResKey(int(int16_t(src->number))));
    dst->standard = 0;
  } else {
    dst->number = 0;
    dst->standard = 1;
    dst->handle = LoadCursor(nullptr, ResKey(int(IDC_ARROW)));
  }
  return dst;
}

SKCursor* skCopyCursorValue(SKCursor* dst, SKCursor src) {
  SKCursor* r = skCopyCursor(dst, &src);
  skDestroyCursor(&src, 0);
  return r;
}

SKCursor* skGetCursor(SKCursor* dst, int32_t number) {
  HINSTANCE lib = GetResourceInstance();
  auto has = [&](int32_t n) {
    HCURSOR h = LoadCursor(lib, ResKey(int(int16_t(n))));
    DestroyCursor(h);
    return h != 0;
  };
  SKCursor found{number, 0, 0};
  if (!has(number)) {
    // A missing number is tried 26000 away: 128 becomes 26128, and 27000 becomes 1000. If that is
    // missing too, 0 selects the arrow.
    int32_t moved = number <= 26000 ? number + 26000 : number - 26000;
    found.number = has(moved) ? moved : 0;
  }
  return skCopyCursor(dst, &found);
}

void skSetCursor(SKCursor c) {
  gCurrentCursor = c.handle;
  SetCursor(c.handle);
}

void skDestroyCursor(SKCursor* c, int flags) {
  if (!c) return;
  DestroyCursor(c->handle);  // the standard cursors stay
  c->handle = 0;
  if (flags & 1) FreeBlock(c);
}

void skInitPictures() {
  skInitCursor(&gDefaultCursor);
  skNewPicture(&gBitmapPicture);
}

void skTermPictures() {
  // Flags 0, because both records are static and only their contents may be released.
  skDestroyPicture(&gBitmapPicture, 0);
  skDestroyCursor(&gDefaultCursor, 0);
}
