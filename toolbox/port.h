// The drawing port: port records, the one current port with its DC and window, origin and
// clipping, pen and colours, lines, the list of view ports, the selection helpers that keep a
// picture being recorded in step, and the windows of ports with the system metrics.
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/window.h"
#include "toolbox/drawing_types.h"
#include "toolbox/blocks.h"

class NonAbstractObject;

// What a port needs of the framework window object that owns it.
class SKPortOwner {
 public:
  virtual ~SKPortOwner() = default;
  virtual plat::HWND PortWindow() const = 0;
  virtual bool IsMovable() const = 0;
  virtual bool IsSizable() const = 0;
  virtual SKPortOwner* ParentOwner() const = 0;
  // The framework view attached to the window (the root of the view tree skFindWindow
  // searches, class id 605 for document windows); null when none.
  virtual NonAbstractObject* AttachedView() const = 0;
};

struct SKPort {
  SKRect portRect;
  struct SKRegion* visRgn = nullptr;
  struct SKRegion* clipRgn = nullptr;
  SKPoint penLoc = 0;
  int16_t penSizeH = 1, penSizeV = 1;
  int16_t penMode = plat::R2_COPYPEN;
  int16_t penStyle = plat::PS_SOLID;
  int16_t penHideCount = 0;  // below 0 the drawing services only move the pen
  int16_t fontNumber = 0;
  uint8_t face = 0;
  int16_t textSize = 9;
  plat::COLORREF foreColor = 0;
  plat::COLORREF backColor = 0xFFFFFF;
  Handle openPoly = nullptr;
  SKPortOwner* owner = nullptr;
};

struct SKViewPort : SKPort {
  uint32_t reserved = 0;
  SKRegion* rgnA = nullptr;
  SKRegion* rgnB = nullptr;
  SKRegion* updateRgn = nullptr;
  SKViewPort* next = nullptr;
};

// What the drawing port uses of the framework's views:
// filled by the framework at start; empty hooks do nothing.
struct SKFrameworkHooks {
  void (*releaseFocus)(NonAbstractObject* view) = nullptr;
  SKLongPoint (*viewLocation)(NonAbstractObject* view) = nullptr;
  // Whether a view of the tree under `root` has the window (depth first).
  bool (*viewTreeHasWindow)(NonAbstractObject* root, plat::HWND window) = nullptr;
};
SKFrameworkHooks& skFrameworkHooks();

// The program-wide drawing state (one thread).
struct SKDrawingGlobals {
  SKPort* port = nullptr;
  plat::HDC dc = 0;
  plat::HWND window = nullptr;
  int16_t originH = 0, originV = 0;
  plat::HWND heldWindow = nullptr;
  int16_t phase = 0;  // 2: a window DC the port layer got itself
  bool recording = false;
  plat::HDC shadowDC = 0;
  plat::HDC savedDC = 0;
  plat::HWND savedWindow = nullptr;
  SKPicture* recordedPicture = nullptr;
  plat::HDC sharedMemDC = 0;
  bool printing = false;
  bool pictureDrawing = false;
  NonAbstractObject* focusedView = nullptr;
  bool polyRecording = false;
  Handle openPoly = nullptr;
};
extern SKDrawingGlobals gDraw;
extern SKPort gDefaultPort;

struct SKDrawingState {
  SKRegion* clip = nullptr;  // receives a copy of the clip region; the caller's
  bool pictureDrawing = false;
  NonAbstractObject* focusedView = nullptr;
  int16_t originH = 0, originV = 0;
  SKPort* port = nullptr;
  bool printing = false;
};

// The current DC, or a screen DC got for the life of this object when there is none.
struct SKAnyDC {
  SKAnyDC() : dc(gDraw.dc ? gDraw.dc : plat::GetDC(nullptr)), own(!gDraw.dc) {}
  ~SKAnyDC() {
    if (own) plat::ReleaseDC(nullptr, dc);
  }
  SKAnyDC(const SKAnyDC&) = delete;
  SKAnyDC& operator=(const SKAnyDC&) = delete;
  plat::HDC dc;
  bool own;
};

// Colour conversions in the red, blue, green order of the records.
plat::COLORREF skColorToRef(const SKColor& c);
SKColor skRefToColor(plat::COLORREF c);

// Port records.
SKPort* skInitPort(SKPort* port);
SKPort* skInitPortForOwner(SKPort* port, SKPortOwner* owner);
void skDisposePort(SKPort* port, int flags);
SKViewPort* skNewViewPort(SKViewPort* port, SKPortOwner* owner);
SKViewPort* skInitViewPort(SKViewPort* port);
void skLinkViewPort(SKViewPort* port);
void skDisposeViewPort(SKViewPort* port, int flags);
SKViewPort* skFirstViewPort();
SKViewPort* skNextViewPort(SKViewPort* port);
void skForEachViewPort(void (*routine)(SKViewPort*, void*), void* context);
void skGetPortRect(SKPort* port, SKRect* out);
SKRegion* skGetPortClipRgn(SKPort* port);
SKRegion* skResetPortVisRgn(SKPort* port);
SKRegion* skGetUpdateRgn(SKViewPort* port);
SKRegion* skGetViewPortRgnA(SKViewPort* port);
SKRegion* skGetViewPortRgnB(SKViewPort* port);
bool skIsPortVisible(SKPort* port);

// Current port and coordinates.
void skSetPort(SKPort* port);
SKPort* skGetPort(SKPort** out);
inline void skBeginUpdate(SKPort* port) { skSetPort(port); }
inline void skEndUpdate(SKPort*) {}
void skSetOrigin(int32_t h, int32_t v);
void skScreenToClient(SKPoint* p);
void skClientToScreen(SKPoint* p);
void skGetMouse(SKPoint* p);
void skInvalRect(const SKRect* r);
void skValidRect(const SKRect* r);
void skSaveDrawingState(SKDrawingState* s);
void skRestoreDrawingState(const SKDrawingState* s);

// Clipping.
void skSetClipRgn(SKRegion* rgn);
void skClipRect(const SKRect* r);
void skGetClip(SKRegion* rgn);

// Pen.
void skHidePen();
void skShowPen();
void skPenSize(int16_t h, int16_t v);
void skPenMode(int16_t mode);
void skPenStyle(int16_t style);
void skPenNormal();
void skGetPenState(SKPenState* s);
void skSetPenState(const SKPenState* s);
void skFetchPenLoc(SKPort* port);
void skStorePenLoc(SKPoint p, SKPort* port);
uint32_t skGetPortPenSize(const SKPort* port);
int16_t skGetPortPenMode(const SKPort* port);
int16_t skGetPortPenStyle(const SKPort* port);
plat::COLORREF skGetPortForeColorRef(const SKPort* port);
plat::COLORREF skGetPortBackColorRef(const SKPort* port);
void skSetPortPenSize(SKPort* port, int16_t size);
void skSetPortPenMode(SKPort* port, int16_t mode);
void skSetPortPenStyle(SKPort* port, int16_t style);
void skGetPen(SKPoint* out);
void skMove(int16_t dh, int16_t dv);
void skMoveTo(int16_t h, int16_t v);
void skLineTo(int16_t h, int16_t v);  // includes its end point
void skLine(int16_t dh, int16_t dv);  // leaves out its end point

// Colours.
void skRGBForeColor(const SKColor* c);
void skSetForeColorRecord(const SKColor* c);
void skForeColorForObject(const void* object, const SKColor* c);
void skSetPortForeColor(const SKColor* c, SKPort* port);
void skRGBBackColor(const SKColor* c);
void skSetBackColorRecord(const SKColor* c);
void skSetPortBackColor(const SKColor* c, SKPort* port);
void skGetForeColor(SKColor* out);
void skGetBackColor(SKColor* out);
void skGetForeColor8(SKColor* out);

// Selection helpers that keep a picture being recorded in step.
plat::HGDIOBJ skSelectObject(plat::HDC dc, plat::HGDIOBJ obj);
int skSelectClipRgn(plat::HDC dc, plat::HRGN rgn);
void skSelectAndDeleteOld(plat::HDC dc, plat::HGDIOBJ obj);
void skSelectOrDelete(plat::HDC dc, plat::HGDIOBJ obj);
void skFreeObject(NonAbstractObject* object);

// Module start and end.
void skInitDrawing();
void skTermDrawing();

// Windows of ports.
void skMoveWindow(SKPort* port, int16_t h, int16_t v, bool repaint);
void skSizeWindow(SKPort* port, int16_t width, int16_t height, bool repaint);
void skZoomWindow(SKPort* port);
void skShowWindow(SKPort* port);
void skHideWindow(SKPort* port);
int16_t skFindWindow(SKPoint screen, SKPort** out);  // 0 none, 1 outside, 3 in the client area

// The system metrics record, in the order the program reads them.
constexpr int kSystemMetricCount = 39;
struct SKSystemMetrics {
  int16_t values[kSystemMetricCount];
};
extern SKSystemMetrics gSystemMetrics;
SKSystemMetrics* skGetSystemMetrics(SKSystemMetrics* record);
enum SKMetric : int {
  kMetCXBorder, kMetCYBorder, kMetCYCaption, kMetCXCursor, kMetCYCursor, kMetCXDoubleClk,
  kMetCYDoubleClk, kMetCXDlgFrame, kMetCYDlgFrame, kMetCXFrame, kMetCYFrame, kMetCXFullScreen,
  kMetCYFullScreen, kMetCXIcon, kMetCYIcon, kMetCXIconSpacing, kMetCYIconSpacing,
  kMetCYKanjiWindow, kMetCYMenu, kMetCXMin, kMetCYMin, kMetCXMinTrack, kMetCYMinTrack,
  kMetCXScreen, kMetCYScreen, kMetCXHScroll, kMetCYHScroll, kMetCXVScroll, kMetCYVScroll,
  kMetCXSize, kMetCYSize, kMetCXHThumb, kMetCYVThumb, kMetDBCSEnabled, kMetDebug,
  kMetMenuDropAlignment, kMetMousePresent, kMetPenWindows, kMetSwapButton
};
