// Pictures (metafiles with a frame and their mapping, drawn transparently through two cached
// bitmaps), bitmap copies, the program's icons and cursor objects.
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "toolbox/drawing_types.h"

SKPicture* skNewPicture(SKPicture* pic);
SKPicture* skNewPictureFromMetafile(SKPicture* pic, int16_t mapMode, int16_t xExt, int16_t yExt,
                                    plat::HMETAFILE metafile);
SKPicture* skOpenPicture(const SKRect* frame);
void skClosePicture();
void skAbandonRecording();  // a port switch ends a recording: its metafile is closed and deleted
void skDrawPicture(SKPicture* pic, const SKRect* r);
void skSetPictureMapping(plat::HDC dc, const SKPicture* pic, plat::POINT viewportOrg, plat::POINT windowOrg,
                         plat::SIZE windowExt, plat::SIZE viewportExt, int width, int height, int left, int top);
void skDestroyPicture(SKPicture* pic, int flags);
void skKillPicture(SKPicture* pic);
SKPicture* skGetBitmapPicture(int16_t bitmapNumber);
// The resource library's bitmap `number` at its own size: its width and height (false when it
// is missing), and drawn with its top-left corner at (h, v) in the current port.
bool skBitmapSize(int16_t number, int16_t* width, int16_t* height);
bool skPlotBitmap(int16_t number, int16_t h, int16_t v, plat::DWORD rop = plat::SRCCOPY);
int16_t skCopyBitsStretched(plat::HBITMAP bitmap, plat::HDC dst, int x, int y, int w, int h, int16_t copyFlag,
                            plat::DWORD rop, int sx, int sy, int sw, int sh);
int16_t skCopyBitsToMemDC(plat::HDC src, plat::HBITMAP bitmap, int x, int y, int w, int h, int16_t copyFlag,
                          plat::DWORD rop, int sx, int sy, int sw, int sh);
plat::HDC skSharedMemDC();

// The tool icons, in the order they are loaded.
constexpr int kToolIconCount = 20;
extern const char* const kToolIconNames[kToolIconCount];
extern plat::HICON gToolIcons[kToolIconCount];
plat::HICON skLoadToolIcon(const char* name);
void skLoadToolIcons();
int16_t skPlotIcon(plat::HICON icon, int16_t h, int16_t v);

// Cursors.
extern SKCursor gDefaultCursor;
extern plat::HCURSOR gCurrentCursor;
SKCursor* skInitCursor(SKCursor* c);
SKCursor* skCopyCursor(SKCursor* dst, const SKCursor* src);
SKCursor* skCopyCursorValue(SKCursor* dst, SKCursor src);
SKCursor* skGetCursor(SKCursor* dst, int32_t number);
void skSetCursor(SKCursor c);
void skDestroyCursor(SKCursor* c, int flags);

// Start and end of the drawing module's pictures and cursors.
void skInitPictures();
void skTermPictures();
