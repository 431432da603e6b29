// Off-screen drawing in three layers. A manager view fills a window and owns the layers of
// its views: phase 0 the background (what rarely changes), phase 1 the scene (the world's
// objects over a copy of the background), phase 2 the front (handles, rubber bands, markers,
// drawn on the window over a copy of the scene). Views only mark rectangles dirty; at the next
// drawing the manager runs the phases over the dirty parts and asks each subview for its
// share of each layer. TFennsOffScreenMgr keeps the two lower layers in bitmaps the size of
// the view and copies only its blit region to the window; without bitmaps it shows a white
// area with the low-memory text, and the document stays usable.
#pragma once

#include <cstdint>
#include <vector>

#include "app/view.h"
#include "toolbox/drawing_types.h"
#include "toolbox/port.h"

class TOffScreenMgr;

// Buffer failure messages (memory full), reported at most once every 1800 ticks.
constexpr int32_t kBuffersOptionalMessage = -64030;
constexpr int32_t kBuffersMissingMessage = -64031;
constexpr int32_t kBufferReportInterval = 1800;
// Refresh, which may make large bitmaps, runs at most once every 600 ticks unless forced.
constexpr int32_t kRefreshInterval = 600;

enum DrawPhase : int16_t { kBackgroundPhase = 0, kScenePhase = 1, kFrontPhase = 2 };

// What a manager shows instead of the world when it has no buffers.
extern const char kLowMemoryText[];

// Window classes of the views inside a manager, and of the manager's own window.
constexpr const char kMainWorldViewClass[] = "MainWorldView";
constexpr const char kOffScreenViewClass[] = "OffScreenView";
constexpr const char kOffScreenMgrClass[] = "OffScreenMgr";

// TAdjustableView: a view that can be inset, grown and moved.
class TAdjustableView : public TView {
 public:
  SK_CLASS(373, TView)

  virtual void InsetTopLeft(int32_t dh, int32_t dv, bool invalidate);
  virtual void GrowBy(int32_t dh, int32_t dv, bool invalidate);
  virtual void MoveBy(int32_t dh, int32_t dv, bool invalidate);

  plat::HWND Window() const { return fOwlView ? fOwlView->fHWindow : nullptr; }
  std::vector<TView*> SubViews() const;
  // The view's top-left corner in the coordinates of its outermost superview.
  SKLongPoint OriginInRoot() const;
};

SKLongPoint operator-(SKLongPoint a, SKLongPoint b);

// TOffScreenView: a view drawn through the off-screen manager that encloses it.
class TOffScreenView : public TAdjustableView {
 public:
  SK_CLASS(374, TAdjustableView)

  // ---- overrides of the view operations ----
  bool Focus() override;
  void DrawContents() override;
  void Draw(const SKRect& rect) override;
  void SetHighlight(int16_t from, int16_t to) override;
  void InvalidRect(const SKRect& rect) override { InvalAll(rect); }
  void Show(bool shown, bool redraw) override;

  // Makes the view's child window (class "MainWorldView" for the main world view, else
  // "OffScreenView"), its port, initialises the view and finds its manager; -108 on failure.
  virtual void CreateViewWindow(TDocument* document, TView* superView, SKLongPoint location,
                                SKLongPoint size, int16_t hDeterminer, int16_t vDeterminer);
  // The window title of a view's child window: its class name.
  virtual const char* ViewTitle() const { return "Unknown TWorldView"; }
  virtual bool IsMainWorldView() const { return false; }
  virtual bool IsScrollBarView() const { return false; }
  virtual void UpdateNow();
  virtual void DrawFront(const SKRect& rect);
  virtual void DrawScene(const SKRect&) {}
  virtual void DrawBackground(const SKRect&) {}
  virtual void InvalSceneWhole();
  virtual void InvalAllWhole();
  virtual void InvalScene(const SKRect& rect);
  virtual void InvalAll(const SKRect& rect);
  virtual void ValidAll(const SKRect& rect);
  virtual void ValidBackground(const SKRect& rect);
  virtual void CopyBackgroundToScene(const SKRect& rect);
  virtual void CopySceneToScreen(const SKRect& rect);
  virtual void EraseBackground(const SKRect& rect);
  // Called by the manager whenever a rectangle joins or leaves its regions.
  virtual void NoteDirtyRect(const SKRect&) {}
  virtual void GetFrame(SKRect* out) const;
  virtual void DrawMarks(const SKRect&) {}
  virtual int16_t HasMarks() { return 0; }
  virtual bool CanDraw();
  virtual void InvalRectDirect(const SKRect& rect);
  virtual void InvalWholeDirect();
  virtual void DrawSubViews(const SKRect& rect);
  virtual void PrepareDraw();
  virtual void SetDefaultDrawing();
  virtual void CheckManager();
  // An editing child window lying over the view, spared from the front copy while shown.
  virtual plat::HWND EditingWindow() const { return nullptr; }

  TOffScreenMgr* fManager = nullptr;
  int16_t fDirectPending = 0;
  int16_t fScenePending = 0;
  int16_t fAllPending = 0;

 protected:
  // The view's extent at its place in the manager, clipped, or false when it is empty.
  bool ToManager(const SKRect& rect, SKRect* out);
  // Whether the view and its superviews are shown, so that it can be focused.
  bool CanFocus();
  // Hands the rectangle, clipped and in the manager's coordinates, to the manager's operation;
  // without a manager the view's window is invalidated directly.
  void InvalidateThrough(const SKRect& rect, void (TOffScreenMgr::*operation)(const SKRect&));
  // Makes the view's child window of the class with the title, and its port; -108 on failure.
  void MakeChildWindow(const char* className, const char* title, TView* superView, SKLongPoint location,
                       SKLongPoint size, plat::DWORD style);
};

// TOffScreenMgr: the manager protocol with regions as its layers; its buffers do nothing.
class TOffScreenMgr : public TOffScreenView {
 public:
  SK_CLASS(375, TOffScreenView)
  ~TOffScreenMgr() override;

  bool Focus() override;
  void Activate(bool active) override;
  void Open() override;
  void Close() override;
  void Resize(int32_t width, int32_t height, bool invalidate) override;
  virtual void AfterAdjust();
  void DrawContents() override;
  void UpdateNow() override;
  void Show(bool shown, bool redraw) override;
  void EraseBackground(const SKRect& rect) override;
  bool CanDraw() override { return true; }
  void PrepareDraw() override;
  // Rectangles in the manager's own coordinates.
  void InvalScene(const SKRect& rect) override;
  void InvalAll(const SKRect& rect) override;
  void ValidAll(const SKRect& rect) override;
  void ValidBackground(const SKRect& rect) override;

  virtual void OpenWindow(TDocument* document, TView* superView, SKLongPoint location, SKLongPoint size,
                          int16_t hDeterminer, int16_t vDeterminer);
  virtual void FreeBuffers();
  virtual void FreeFirstBuffer() {}
  virtual void FreeSecondBuffer() {}
  virtual void Refresh(int16_t force);
  // Everything is drawn again at the next update, when the manager is shown.
  void InvalAllIfShown();
  virtual void AllocFirstBuffer() {}
  virtual void AllocSecondBuffer() {}
  virtual void InvalidateOnScreen(const SKRect&) {}
  virtual void BeginBuffering() {}
  virtual void EndBuffering() { fCurrOffScreen = kFrontPhase; }
  virtual void BeginBackgroundPhase() { fCurrOffScreen = kBackgroundPhase; }
  virtual void BeginScenePhase() { fCurrOffScreen = kScenePhase; }
  virtual bool BeginFrontPhase() { fCurrOffScreen = kFrontPhase; return true; }
  virtual void EndBackgroundPhase() {}
  virtual void EndScenePhase() {}
  virtual void EndFrontPhase() {}
  int16_t DrawPhase() const { return fCurrOffScreen; }
  static bool IsFrontPhase(int16_t phase) { return phase == kFrontPhase; }
  SKRegion* BackgroundRegion();
  SKRegion* SceneRegion();
  virtual SKRegion* ViewRegion();
  virtual void DrawBackgroundContent();
  virtual void DrawSceneContent();
  virtual void DrawFrontContent();
  // The area painters of the content steps; the rectangle is the dirty region's box.
  virtual void EraseBackgroundArea(const SKRect& rect) { EraseBackground(rect); }
  virtual void PrepareSceneArea(const SKRect&) {}
  virtual void ShowFrontArea(const SKRect&) {}
  virtual void ReportBufferFailure(int16_t error, int32_t message);
  virtual bool BuffersAreOptional() { return false; }
  virtual void AfterAlloc() {}
  virtual bool KeepSecondBufferOnFailure() { return false; }
  virtual void RefreshNow() { fNextRefresh = 0; }
  virtual void ResetPhase() { fCurrOffScreen = kBackgroundPhase; }
  // Set while the layers are drawn: views then clip to the phase's region.
  virtual bool IsDrawingLayers() const { return fDrawing != 0; }

  int16_t fActive = 0;
  SKRegion* fSceneRgn = nullptr;
  SKRegion* fBackgroundRgn = nullptr;
  int16_t fCurrOffScreen = kFrontPhase;
  int32_t fNextRefresh = 0;
  int16_t fDrawing = 0;

 protected:
  // Runs the three phases over the dirty regions.
  void DrawLayers();
  void MarksStep();
  void SubviewStep(TOffScreenView* view, SKRegion* phaseRegion, void (TOffScreenView::*layer)(const SKRect&));
  void EachSubview(SKRegion* phaseRegion, void (TOffScreenView::*layer)(const SKRect&));
};

// One layer buffer: a memory DC with a bitmap the size of the view selected into it.
class TOffScreenBuffer : public NonAbstractObject {
 public:
  SK_CLASS(349, NonAbstractObject)
  ~TOffScreenBuffer() override;
  // Makes the DC and the bitmap compatible with the reference DC; -108 when either fails.
  void Init(plat::HDC reference, int16_t width, int16_t height);
  virtual plat::HDC GetDC() const { return fDC; }
  virtual bool BeginDraw();
  virtual void EndDraw() { fBegun = 0; }

  plat::HDC fDC = 0;
  plat::HBITMAP fSpareBitmap = 0;
  plat::HBITMAP fBitmap = 0;
  int16_t fWidth = 0, fHeight = 0;
  int16_t fBegun = 0;
  SKPort* fBufferPort = nullptr;
};

// TFennsOffScreenMgr: the manager of every world window, its lower layers in two bitmaps.
class TFennsOffScreenMgr : public TOffScreenMgr {
 public:
  SK_CLASS(351, TOffScreenMgr)
  ~TFennsOffScreenMgr() override;

  const char* ViewTitle() const override { return "TFennsOffScreenMgr"; }
  bool Focus() override;
  void DrawContents() override;
  // Paints the window: the paint rectangle joins the blit region, then the layers are drawn.
  virtual void Update(const SKRect& paint);
  void EraseBackgroundArea(const SKRect& rect) override;
  void PrepareSceneArea(const SKRect& rect) override;
  void ShowFrontArea(const SKRect& rect) override;
  // Raises memory full when either buffer is missing.
  virtual void RequireBuffers();
  void CheckManager() override { RequireBuffers(); }
  void FreeFirstBuffer() override;
  void FreeSecondBuffer() override;
  void AllocFirstBuffer() override;
  void AllocSecondBuffer() override;
  void InvalidateOnScreen(const SKRect& rect) override { InvalWindowRect(rect); }
  virtual void InvalWindowRect(const SKRect& rect);
  void BeginBackgroundPhase() override;
  void BeginScenePhase() override;
  bool BeginFrontPhase() override;
  void EndBackgroundPhase() override;
  void EndScenePhase() override;
  void EndFrontPhase() override;
  SKRegion* ViewRegion() override { return fBlitRgn; }
  // Makes the manager's child window of class "OffScreenMgr" in the superview's window.
  virtual void OpenOwlWindow(TDocument* document, TView* superView, SKLongPoint location, SKLongPoint size,
                             int16_t hDeterminer, int16_t vDeterminer);
  // The window procedure's paint: nothing more than begin and end while painting is off.
  void PaintMessage();
  bool HasBuffers() const { return fSceneBuffer && fBackgroundBuffer; }

  TOffScreenBuffer* fSceneBuffer = nullptr;
  TOffScreenBuffer* fBackgroundBuffer = nullptr;
  SKRegion* fBlitRgn = nullptr;

 private:
  void BeginBufferPhase(TOffScreenBuffer* buffer, int16_t phase);
  void DrawLowMemoryText();
  void ValidateSubviewWindows();
  TOffScreenBuffer* MakeBuffer();
};

// The low-memory report tick, set to now by the module initialiser.
void InitOffScreenModule();
void TermOffScreenModule();
extern int32_t gNextBufferReport;
// While 0, windows do not repaint their views (a vector drag, in-place text editing).
extern int16_t gPaintEnabled;

// Makes and sets up the buffered manager of a new world window: location (0, 0), the
// window's client size enlarged by twice the border, size determiners (1, 1). -108 when the
// window has no port or the manager cannot be made.
TFennsOffScreenMgr* MakeOffScreenMgrForWindow(TDocument* document, TView* window);

// Registers the window classes of the managers and their views (once).
void RegisterOffScreenClasses();
