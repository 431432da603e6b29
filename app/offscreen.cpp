/*
 * Draws the views inside a window through two memory bitmaps, a background and a scene built on
 * top of it, and then copies the scene to the window. A view's invalidation is converted to
 * manager coordinates and gathered into regions, which a later paint uses to redraw only the
 * layers and areas that are dirty. The shared gDraw record holds the current DC, phase and focused
 * view, so a change of phase has to clear the focused view before anyone draws. Refresh must have
 * allocated both buffers first; without them the window shows a low memory text.
 */
#include "app/offscreen.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "app/application.h"
#include "toolbox/failure.h"
#include "toolbox/pictures.h"
#include "toolbox/resources.h"
#include "toolbox/shapes.h"
#include "toolbox/text.h"
#include "toolbox/utilities.h"

using namespace plat;

const char kLowMemoryText[] =
    "There is not enough memory to display this document at the requested size.  Please make it "
    "smaller, or reduce the number of colors that you are using.  You may still save this document.";

// Tick count before which Refresh stays silent about a failed buffer allocation. It is shared by
// all managers, so several windows failing together give one report per interval.
int32_t gNextBufferReport = 0;
// While this is zero, PaintMessage accepts paint requests without drawing. Refresh sets it back to
// 1, even on calls that then return early.
int16_t gPaintEnabled = 1;

SKLongPoint operator-(SKLongPoint a, SKLongPoint b) { return SKLongPoint{a.h - b.h, a.v - b.v}; }

namespace {

// Keeps the low 16 bits only, so coordinates must stay within -32768 to 32767: 40000 would come
// out as -25536.
int16_t S16(int32_t v) { return static_cast<int16_t>(v); }

SKRect BoxOf(const SKRegion* rgn) {
  // The rectangle starts at zero, so a null region gives the empty box (0,0,0,0) and the callers'
  // intersection tests then fail as for an empty region.
  RECT r{};
  if (rgn) GetRgnBox(rgn->rgn, &r);
  return SKRect{S16(r.left), S16(r.top), S16(r.right), S16(r.bottom)};
}

SKRegion* NewRegionOrFail() { return skNewRgnOrFail(); }

void DestroyRegion(SKRegion*& rgn) {
  if (rgn) skDisposeRgn(rgn);
  rgn = nullptr;
}

void SetDefaultColours() {
  const SKColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
  skRGBForeColor(&black);
  skRGBBackColor(&white);
}

// Gives back a window DC that the port layer got, as the phases do before they draw elsewhere.
void ReleaseWindowDC() {
  // Only in the front phase is gDraw.dc a window DC. In the other phases it can be the memory DC
  // of a buffer, which must not go to ReleaseDC, so this has to run before gDraw.phase is changed.
  if (gDraw.phase != kFrontPhase || !gDraw.dc) return;
  // Stock objects take the place of the current brush and pen, so no created object is still
  // selected when the DC goes back.
  skSelectAndDeleteOld(gDraw.dc, GetStockObject(BLACK_BRUSH));
  skSelectAndDeleteOld(gDraw.dc, GetStockObject(BLACK_PEN));
  // A DC must be released against the window it was obtained for; heldWindow takes precedence over
  // window when it is set.
  HWND w = gDraw.heldWindow ? gDraw.heldWindow : gDraw.window;
  ReleaseDC(w, gDraw.dc);
  gDraw.dc = 0;
  gDraw.window = nullptr;
  gDraw.heldWindow = nullptr;
}

void EndPictureRecording() {
  if (gDraw.recording) skAbandonRecording();
}

// The child window of a view inside a manager. Such a window never erases and never paints:
// a paint request becomes an invalidation of its parent's window, without erasing, so that
// the manager paints; everything else is handled as for any view's window.
class TOffScreenOwlView : public TOwlView {
 public:
  using TOwlView::TOwlView;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_ERASEBKGND) return 1;
    if (msg != WM_PAINT) return TOwlView::WndProc(msg, wp, lp);
    PAINTSTRUCT ps;
    BeginPaint(fHWindow, &ps);
    // rcPaint is relative to this child, while InvalidateRect on the parent wants the parent's
    // client coordinates, so the child's position there is added. With the child at (30,40), a
    // paint area of (0,0,20,10) becomes (30,40,50,50).
    RECT r = ps.rcPaint, w{};
    HWND parent = GetParent(fHWindow);
    GetWindowRect(fHWindow, &w);
    POINT o{w.left, w.top};
    if (parent) {
      ScreenToClient(parent, &o);
      r.left += o.x, r.right += o.x, r.top += o.y, r.bottom += o.y;
      InvalidateRect(parent, &r, FALSE);
    }
    // BeginPaint and EndPaint are needed although nothing is drawn: they clear the update region,
    // and without them Windows would keep sending WM_PAINT.
    EndPaint(fHWindow, &ps);
    return 0;
  }
};

// The manager's own child window ("OffScreenMgr"): erasing is answered without erasing, since
// the copy of the layers covers the window, and painting draws the layers.
class TManagerOwlView : public TOwlView {
 public:
  using TOwlView::TOwlView;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_ERASEBKGND) return 1;
    // If the owner view is gone or is not a TFennsOffScreenMgr, the message falls through to the
    // base class, which still has to answer it.
    if (msg == WM_PAINT)
      if (auto* m = dynamic_cast<TFennsOffScreenMgr*>(fOwnerView)) {
        m->PaintMessage();
        return 0;
      }
    return TOwlView::WndProc(msg, wp, lp);
  }
};


}  // namespace

// ---- module ----

void RegisterOffScreenClasses() {
  // MakeChildWindow calls this too, so a view can be made before InitOffScreenModule has run; the
  // flag keeps the classes from being registered twice.
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASS view;
  // CS_DBLCLKS is required for a window to receive double-click messages at all.
  view.style = CS_SHOWSPARENT | CS_DBLCLKS;
  view.lpfnWndProc = &TOwlView::Dispatch;
  view.lpszClassName = kOffScreenViewClass;
  RegisterClass(&view);
  view.lpszClassName = kMainWorldViewClass;
  RegisterClass(&view);
  WNDCLASS mgr;
  mgr.style = CS_BYTEALIGNCLIENT | CS_BYTEALIGNWINDOW | CS_DBLCLKS;
  mgr.lpfnWndProc = &TOwlView::Dispatch;
  mgr.lpszClassName = kOffScreenMgrClass;
  RegisterClass(&mgr);
}

void InitOffScreenModule() {
  // Starting at the current tick lets the first failure be reported as soon as one tick has
  // passed.
  gNextBufferReport = skTickCount();
  RegisterOffScreenClasses();
}

void TermOffScreenModule() {}

// ---- TAdjustableView ----

std::vector<TView*> TAdjustableView::SubViews() const {
  std::vector<TView*> out;
  // Subviews are numbered from 1. The result is a copy of the pointers, so a loop over it is not
  // disturbed when the list itself changes, but a view freed meanwhile would leave a dangling
  // entry.
  for (int32_t i = 1; i <= SubViewCount(); ++i) out.push_back(SubViewAt(i));
  return out;
}

SKLongPoint TAdjustableView::OriginInRoot() const {
  SKLongPoint o;
  // Adds up the locations on the way up and stops before the root, whose own location does not
  // count. A view at (10,20) in a manager at (5,5) directly inside the root gives (15,25).
  for (const TView* v = this; v->fSuperView; v = v->fSuperView) o = SKLongPoint{o.h + v->fLocation.h, o.v + v->fLocation.v};
  return o;
}

void TAdjustableView::InsetTopLeft(int32_t dh, int32_t dv, bool invalidate) {
  // Shrinking by the same amount as the move keeps the right and bottom edges in place: location
  // 10 and size 100 with dh 5 become 15 and 95, and the right edge stays at 110.
  Resize(fSize.h - dh, fSize.v - dv, invalidate);
  Locate(fLocation.h + dh, fLocation.v + dv, invalidate);
  if (invalidate) InvalidRect(SKRect{0, 0, S16(fSize.h), S16(fSize.v)});
}

void TAdjustableView::GrowBy(int32_t dh, int32_t dv, bool invalidate) { Resize(fSize.h + dh, fSize.v + dv, invalidate); }

void TAdjustableView::MoveBy(int32_t dh, int32_t dv, bool invalidate) { Locate(fLocation.h + dh, fLocation.v + dv, invalidate); }

// ---- TOffScreenView ----

void TOffScreenView::MakeChildWindow(const char* className, const char* title, TView* superView,
                                     SKLongPoint location, SKLongPoint size, DWORD style) {
  RegisterOffScreenClasses();
  // A child window needs a parent handle, so the superview must already have its window; otherwise
  // this fails before anything is allocated.
  if (!superView || !superView->fOwlView || !superView->fOwlView->fHWindow) RaiseFailure(kMemFullErr, 0);
  // The class name decides how paint messages are treated: the manager's window draws the layers,
  // while any other one passes the request on to its parent.
  TOwlView* owl = std::strcmp(className, kOffScreenMgrClass) == 0
                      ? static_cast<TOwlView*>(new (std::nothrow) TManagerOwlView(superView->fOwlView, this))
                      : new (std::nothrow) TOffScreenOwlView(superView->fOwlView, this);
  FailIfNull(owl);
  CreateWindow(className, title, style, location.h, location.v, size.h, size.v, superView->fOwlView->fHWindow, 0,
               nullptr, owl);
  // The result of CreateWindow is not used; success is judged by the handle found in the window
  // object, which was passed along as the creation parameter.
  if (!owl->fHWindow || !IsWindow(owl->fHWindow)) {
    // The link to this view is cut before the delete, and fOwlView is not yet set, so after the
    // failure neither object points to the other.
    owl->fOwnerView = nullptr;
    delete owl;
    RaiseFailure(kMemFullErr, 0);
  }
  fOwlView = owl;
  fPort = skNewViewPort(nullptr, owl);
  if (!fPort) RaiseFailure(kMemFullErr, 0);
}

void TOffScreenView::CreateViewWindow(TDocument* document, TView* superView, SKLongPoint location, SKLongPoint size,
                                      int16_t hDeterminer, int16_t vDeterminer) {
  // A manager has already made its own window in OpenOwlWindow, so this step is skipped for it and
  // only the view data are set up.
  if (!fOwlView && superView) {
    MakeChildWindow(IsMainWorldView() ? kMainWorldViewClass : kOffScreenViewClass, ViewTitle(), superView, location,
                    size, WS_CHILD | WS_VISIBLE);
    // Puts the new window below its siblings in the stacking order without moving, sizing or
    // activating it.
    SetWindowPos(fOwlView->fHWindow, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  InitView(this, document, superView, location, size, hDeterminer, vDeterminer);
  fManager = nullptr;
  // Finds the nearest enclosing manager. The search starts at the superview, so a manager never
  // finds itself, and a view outside any manager keeps null and invalidates its window directly.
  for (TView* v = superView; v; v = v->fSuperView)
    if (auto* m = dynamic_cast<TOffScreenMgr*>(v)) {
      fManager = m;
      break;
    }
}

bool TOffScreenView::CanFocus() {
  for (TView* v = this; v; v = v->fSuperView)
    if (!v->IsShown()) return false;
  return true;
}

// Clips the rectangle to this view and moves it into manager coordinates, returning false if
// nothing is left. Needs fManager. For a view of 100 by 50 at (10,20) in the manager, (-5,0,30,60)
// is cut to (0,0,30,50) and becomes (10,20,40,70).
bool TOffScreenView::ToManager(const SKRect& rect, SKRect* out) {
  SKRect extent{0, 0, static_cast<int16_t>(fSize.h), static_cast<int16_t>(fSize.v)}, r;
  if (!skSectRect(&rect, &extent, &r)) return false;
  SKLongPoint o = OriginInRoot() - fManager->OriginInRoot();
  skOffsetRect(&r, S16(o.h), S16(o.v));
  *out = r;
  return true;
}

// Makes gDraw ready for drawing in this view: the superview chain selects the DC, then the origin
// and clip are set for this view. The early return is valid only because phase changes reset
// focusedView; otherwise the view would go on drawing into the previous layer.
bool TOffScreenView::Focus() {
  if (gDraw.focusedView == this) return true;
  if (!fSuperView || !fSuperView->Focus()) return false;
  // The DC is now the one of the superview's layer or window; this view draws at its place in it.
  SKLongPoint o = fManager ? OriginInRoot() - fManager->OriginInRoot() : SKLongPoint{fLocation.h, fLocation.v};
  skSetOrigin(o.h, o.v);
  SKRegion* clip = skNewRgn();
  if (!clip) return false;
  // A clip region is in device coordinates, which the origin does not shift, so the view's offset
  // has to be part of the rectangle.
  skSetRectRgn(clip, S16(o.h), S16(o.v), S16(o.h + fSize.h), S16(o.v + fSize.v));
  // While layers are being drawn, the clip is narrowed to the dirty region of the current phase,
  // so a view cannot overwrite parts of the layer that are still valid.
  if (fManager && fManager->IsDrawingLayers()) {
    int16_t phase = fManager->DrawPhase();
    SKRegion* region = phase == kBackgroundPhase ? fManager->BackgroundRegion()
                       : phase == kScenePhase    ? fManager->SceneRegion()
                                                 : fManager->ViewRegion();
    if (region) skSectRgn(clip, region, clip);
  }
  // SelectClipRgn takes a copy of the region, which is why it can be disposed of at once.
  skSelectClipRgn(gDraw.dc, clip->rgn);
  skDisposeRgn(clip);
  gDraw.focusedView = this;
  return true;
}

void TOffScreenView::DrawContents() {
  TView::DrawContents();
  SetDefaultColours();
}

void TOffScreenView::Draw(const SKRect& rect) {
  // The background has to come first, since the scene is drawn over it.
  DrawBackground(rect);
  DrawScene(rect);
}

void TOffScreenView::SetHighlight(int16_t, int16_t) {
  SetDefaultDrawing();
  // With R2_NOTXORPEN, drawing the same shape a second time restores the pixels, so a highlight
  // can be removed by repeating it.
  skPenMode(R2_NOTXORPEN);
}

void TOffScreenView::Show(bool shown, bool redraw) {
  if (shown == (fShown != 0)) return;
  // Invalidation is ignored for a view that is not shown. The area must therefore be marked before
  // hiding, and only after showing.
  if (redraw && !shown) InvalAllWhole();
  TView::Show(shown, false);
  if (redraw && shown) InvalAllWhole();
}

void TOffScreenView::UpdateNow() {
  if (fSuperView) {
    // Passes the request up through the enclosing off-screen views, so that the outermost one,
    // normally the manager, draws all layers together.
    if (auto* s = dynamic_cast<TOffScreenView*>(fSuperView)) {
      s->UpdateNow();
      return;
    }
  }
  DrawContents();
}

void TOffScreenView::DrawFront(const SKRect& rect) {
  DrawSubViews(rect);
  if (gDraw.printing) return;
  SetDefaultDrawing();
  // Highlights are skipped in print. The subviews are given this view's highlight state, not their
  // own.
  SetHighlight(kHighlightNew, fHighlight);
  for (TView* v : SubViews())
    if (v->IsShown() && v->Focus()) v->SetHighlight(kHighlightNew, fHighlight);
}

void TOffScreenView::InvalSceneWhole() {
  // The pending flag makes repeated calls cheap: once the whole scene is marked, further calls do
  // nothing until PrepareDraw or a validation clears the flag.
  if (gDraw.printing || fScenePending) return;
  SKRect extent{0, 0, static_cast<int16_t>(fSize.h), static_cast<int16_t>(fSize.v)};
  InvalScene(extent);
  fScenePending = 1;
}

void TOffScreenView::InvalAllWhole() {
  if (gDraw.printing || fAllPending) return;
  SKRect extent{0, 0, static_cast<int16_t>(fSize.h), static_cast<int16_t>(fSize.v)};
  InvalAll(extent);
  fAllPending = 1;
}

// Shared path of InvalScene and InvalAll. With a manager, the clipped and converted rectangle goes
// to the given operation; without one, the view's own window is invalidated. Nothing happens while
// printing, when this view or an ancestor is hidden, or when the rectangle lies outside the view.
void TOffScreenView::InvalidateThrough(const SKRect& rect, void (TOffScreenMgr::*operation)(const SKRect&)) {
  if (gDraw.printing || !CanFocus()) return;
  SKRect r;
  if (!fManager)
    InvalRectDirect(rect);
  else if (ToManager(rect, &r))
    (fManager->*operation)(r);
}

void TOffScreenView::InvalScene(const SKRect& rect) { InvalidateThrough(rect, &TOffScreenMgr::InvalScene); }

void TOffScreenView::InvalAll(const SKRect& rect) { InvalidateThrough(rect, &TOffScreenMgr::InvalAll); }

void TOffScreenView::ValidAll(const SKRect& rect) {
  // Cleared so that the next InvalSceneWhole is not swallowed as already pending.
  fScenePending = 0;
  SKRect r;
  if (fManager) {
    if (ToManager(rect, &r)) fManager->ValidAll(r);
    return;
  }
  if (!CanFocus() || !Window()) return;
  RECT q{rect.left, rect.top, rect.right, rect.bottom};
  ValidateRect(Window(), &q);
}

void TOffScreenView::ValidBackground(const SKRect& rect) {
  fAllPending = 0;
  SKRect r;
  if (fManager && ToManager(rect, &r)) fManager->ValidBackground(r);
}

void TOffScreenView::CopyBackgroundToScene(const SKRect& rect) {
  if (fManager) fManager->PrepareSceneArea(rect);
}

void TOffScreenView::CopySceneToScreen(const SKRect& rect) {
  if (fManager) fManager->ShowFrontArea(rect);
}

void TOffScreenView::EraseBackground(const SKRect& rect) {
  if (fManager) fManager->EraseBackgroundArea(rect);
}

void TOffScreenView::GetFrame(SKRect* out) const {
  *out = SKRect{S16(fLocation.h), S16(fLocation.v), S16(fLocation.h + fSize.h), S16(fLocation.v + fSize.v)};
}

bool TOffScreenView::CanDraw() { return fManager && fManager->CanDraw(); }

void TOffScreenView::InvalRectDirect(const SKRect& rect) {
  if (gDraw.printing || !CanFocus() || !Window()) return;
  SKRect extent{0, 0, S16(fSize.h), S16(fSize.v)}, r;
  if (!skSectRect(&rect, &extent, &r)) return;
  RECT q{r.left, r.top, r.right, r.bottom};
  InvalidateRect(Window(), &q, TRUE);
}

void TOffScreenView::InvalWholeDirect() {
  if (gDraw.printing || fDirectPending) return;
  InvalRectDirect(SKRect{0, 0, S16(fSize.h), S16(fSize.v)});
  fDirectPending = 1;
}

void TOffScreenView::DrawSubViews(const SKRect& rect) {
  for (TView* v : SubViews()) {
    if (!v->IsShown() || !v->Focus()) continue;
    SKRect r = rect;
    // Each subview expects the rectangle in its own coordinates: (0,0,100,100) becomes
    // (-30,-40,70,60) for a subview at (30,40).
    skOffsetRect(&r, S16(-v->fLocation.h), S16(-v->fLocation.v));
    v->Draw(r);
  }
}

// Runs before the layers are drawn, so a whole-view invalidation made during the drawing is
// recorded again instead of being taken for an old one.
void TOffScreenView::PrepareDraw() { fDirectPending = fScenePending = fAllPending = 0; }

void TOffScreenView::SetDefaultDrawing() {
  skPenNormal();
  SetDefaultColours();
}

void TOffScreenView::CheckManager() {
  if (fManager) fManager->CheckManager();
}

// ---- TOffScreenMgr ----

TOffScreenMgr::~TOffScreenMgr() {
  // The subviews go first: their destructors still reach the manager.
  while (SubViewCount() > 0) SubViewAt(SubViewCount())->Free();
  FreeBuffers();
  DestroyRegion(fSceneRgn);
  DestroyRegion(fBackgroundRgn);
}

bool TOffScreenMgr::Focus() { return TView::Focus(); }

void TOffScreenMgr::InvalAllIfShown() {
  if (IsShown()) InvalAllWhole();
}

void TOffScreenMgr::Activate(bool active) {
  // The buffers are rebuilt only when the manager has been opened and is shown, as they exist only
  // in that state.
  if (active && fActive && fShown) Refresh(1);
  TView::Activate(active);
}

void TOffScreenMgr::Open() {
  fActive = 1;
  if (fShown) RefreshNow();
}

void TOffScreenMgr::Close() {
  fActive = 0;
  FreeBuffers();
}

void TOffScreenMgr::Resize(int32_t width, int32_t height, bool invalidate) {
  // The first call marks the old extent and the later one the new extent. The flag has to be
  // cleared in between, or the second call would return at once as already pending.
  InvalAllWhole();
  TView::Resize(width, height, invalidate);
  if (fActive && fShown) {
    Refresh(1);
    fAllPending = 0;
    InvalAllWhole();
  }
}

void TOffScreenMgr::AfterAdjust() {
  if (fActive && fShown) Refresh(1);
}

void TOffScreenMgr::UpdateNow() {
  // Letting go of the focus first makes the drawing set up a fresh DC, and doing so again
  // afterwards avoids holding the window's DC between updates.
  ReleaseFocus();
  DrawContents();
  ReleaseFocus();
}

void TOffScreenMgr::Show(bool shown, bool redraw) {
  // The state before the change is needed to see a transition: buffers are freed whenever the
  // manager is not both shown and open, and refreshed only when it has just become so.
  bool before = fShown && fActive;
  TOffScreenView::Show(shown, redraw);
  if (!(fShown && fActive))
    FreeBuffers();
  else if (!before)
    RefreshNow();
}

void TOffScreenMgr::EraseBackground(const SKRect& rect) {
  SetDefaultDrawing();
  skEraseRect(&rect);
}

void TOffScreenMgr::PrepareDraw() {
  TOffScreenView::PrepareDraw();
  for (TView* v : SubViews())
    if (auto* o = dynamic_cast<TOffScreenView*>(v)) o->PrepareDraw();
}

namespace {
// Adds the rectangle to, or takes it from, each region that exists.
void ChangeRegions(const SKRect& rect, bool add, std::initializer_list<SKRegion*> regions) {
  SKRegion* r = NewRegionOrFail();
  skRectRgn(r, &rect);
  // Regions that are not allocated are skipped, so callers may pass null members. The temporary
  // region must be allocated, which can raise a failure before any region has changed.
  for (SKRegion* region : regions)
    if (region) (add ? skUnionRgn : skDiffRgn)(region, r, region);
  skDisposeRgn(r);
}
}  // namespace

void TOffScreenMgr::InvalScene(const SKRect& rect) {
  if (gDraw.printing) return;
  InvalidateOnScreen(rect);
  NoteDirtyRect(rect);
  // Only the scene is marked; the background bitmap stays valid and is copied under the new scene.
  ChangeRegions(rect, true, {fSceneRgn});
}

void TOffScreenMgr::InvalAll(const SKRect& rect) {
  if (gDraw.printing) return;
  InvalidateOnScreen(rect);
  NoteDirtyRect(rect);
  // A changed background also spoils the scene, because the scene bitmap contains a copy of it, so
  // both regions grow together.
  ChangeRegions(rect, true, {fSceneRgn, fBackgroundRgn});
}

void TOffScreenMgr::ValidAll(const SKRect& rect) {
  fScenePending = 0;
  NoteDirtyRect(rect);
  ChangeRegions(rect, false, {fSceneRgn, fBackgroundRgn});
}

void TOffScreenMgr::ValidBackground(const SKRect& rect) {
  fAllPending = 0;
  NoteDirtyRect(rect);
  ChangeRegions(rect, false, {fBackgroundRgn});
}

void TOffScreenMgr::OpenWindow(TDocument* document, TView* superView, SKLongPoint location, SKLongPoint size,
                               int16_t hDeterminer, int16_t vDeterminer) {
  CreateViewWindow(document, superView, location, size, hDeterminer, vDeterminer);
  // CreateViewWindow may have found an outer manager. A manager must not forward to it, since its
  // own overrides collect the dirty areas.
  fManager = nullptr;
}

void TOffScreenMgr::FreeBuffers() {
  FreeSecondBuffer();
  FreeFirstBuffer();
}

// Allocates both buffers afresh. Unless forced, it does nothing until kRefreshInterval ticks after
// the last attempt, successful or not. On failure both buffers are freed, so drawing never meets a
// half-built pair left by this method.
void TOffScreenMgr::Refresh(int16_t force) {
  gPaintEnabled = 1;
  int32_t now = skTickCount();
  if (!force && now - fNextRefresh < 0) return;
  // Has to be read before the allocation, because the failure handling destroys this region. It
  // limits the report to the moment when buffers are lost, not to each later failed attempt.
  bool hadBuffers = fBackgroundRgn != nullptr;
  std::optional<Failure> failed = CatchFailure([&] {
    auto first = CatchFailure([&] { AllocFirstBuffer(); });
    if (first) {
      // If a second buffer exists and may be given up, it is freed to make room and the first is
      // tried once more. A failure of that second try goes to the outer handler.
      if (KeepSecondBufferOnFailure() || !fBackgroundRgn) RaiseFailure(first->code, first->message);
      FreeSecondBuffer();
      AllocFirstBuffer();
    }
    AllocSecondBuffer();
    AfterAlloc();
  });
  if (failed) {
    FreeFirstBuffer();
    FreeSecondBuffer();
    if (hadBuffers && now - gNextBufferReport > 0) {
      ReportBufferFailure(failed->code, failed->message);
      // Also moves the application's low memory warning back, so the user does not get both
      // messages close together.
      gNextBufferReport = now + kBufferReportInterval;
      LoopState().nextWarningTick = gNextBufferReport + LoopState().lowMemoryInterval;
    }
  }
  fNextRefresh = now + kRefreshInterval;
}

// Falls back from background to scene to view region when a layer has no region of its own.
// Callers can therefore receive the same region for two layers.
SKRegion* TOffScreenMgr::BackgroundRegion() { return fBackgroundRgn ? fBackgroundRgn : SceneRegion(); }

SKRegion* TOffScreenMgr::SceneRegion() { return fSceneRgn ? fSceneRgn : ViewRegion(); }

SKRegion* TOffScreenMgr::ViewRegion() {
  // The base manager draws over the whole client area of its window.
  static SKRegion* whole = nullptr;
  // One region is shared by all calls and refilled each time. Callers must not dispose of it, and
  // its contents hold only until the next call.
  if (!whole) whole = NewRegionOrFail();
  RECT c{};
  HWND w = fSuperView && fSuperView->fOwlView ? fSuperView->fOwlView->fHWindow : Window();
  if (w) GetClientRect(w, &c);
  skSetRectRgn(whole, 0, 0, S16(c.right), S16(c.bottom));
  return whole;
}

void TOffScreenMgr::DrawBackgroundContent() { EraseBackgroundArea(BoxOf(BackgroundRegion())); }

void TOffScreenMgr::DrawSceneContent() { PrepareSceneArea(BoxOf(SceneRegion())); }

void TOffScreenMgr::DrawFrontContent() { ShowFrontArea(BoxOf(ViewRegion())); }

void TOffScreenMgr::ReportBufferFailure(int16_t error, int32_t message) {
  if (error == kMemFullErr) message = BuffersAreOptional() ? kBuffersOptionalMessage : kBuffersMissingMessage;
  if (gApplication)
    gApplication->ShowError(error, message);
  else
    skErrorAlert(error, message);
}

void TOffScreenMgr::DrawContents() {
  PrepareDraw();
  auto failed = CatchFailure([&] { DrawLayers(); });
  if (failed) {
    // The failure is shown once; the pending update is dropped so it does not repeat.
    if (failed->code != 0) {
      if (gApplication)
        gApplication->ShowError(failed->code, failed->message);
      else
        skErrorAlert(failed->code, failed->message);
    }
    // A null rectangle validates the entire client area.
    if (Window()) ValidateRect(Window(), nullptr);
  }
  SetDefaultColours();
}

namespace {
// Ends a phase (and empties its region) also when a failure unwinds through it.
struct PhaseEnd {
  TOffScreenMgr* mgr;
  void (TOffScreenMgr::*end)();
  SKRegion* region;
  ~PhaseEnd() {
    // The end step comes before the region is emptied, and the region is the one captured when the
    // guard was made. Null skips either part.
    if (end) (mgr->*end)();
    if (region) skSetEmptyRgn(region);
  }
};
}  // namespace

// Draws the dirty layers in a fixed order: background, marks, scene, front. Each guard lives only
// for its block, so one phase has ended and its region is empty before the next begins. The front
// phase runs even if no layer was dirty, since the window may only need a new copy.
void TOffScreenMgr::DrawLayers() {
  if (!Focus()) return;
  BeginBuffering();
  PhaseEnd buffering{this, &TOffScreenMgr::EndBuffering, nullptr};
  if (!skEmptyRgn(BackgroundRegion())) {
    BeginBackgroundPhase();
    PhaseEnd end{this, &TOffScreenMgr::EndBackgroundPhase, fBackgroundRgn};
    // The manager lays down its own content before its subviews draw over it.
    if (Focus()) DrawBackgroundContent();
    EachSubview(BackgroundRegion(), &TOffScreenView::DrawBackground);
    ResetPhase();
    MarksStep();
  } else if (!skEmptyRgn(SceneRegion())) {
    // Only the scene is dirty, so the background layer keeps its pixels, but the marks are still
    // drawn again. The guard empties the background region afterwards, so that its use in
    // MarksStep does not count as a dirty background in the next draw.
    ResetPhase();
    PhaseEnd end{this, &TOffScreenMgr::EndBackgroundPhase, fBackgroundRgn};
    MarksStep();
  }
  if (!skEmptyRgn(SceneRegion())) {
    BeginScenePhase();
    PhaseEnd end{this, &TOffScreenMgr::EndScenePhase, fSceneRgn};
    if (Focus()) DrawSceneContent();
    EachSubview(SceneRegion(), &TOffScreenView::DrawScene);
  }
  BeginFrontPhase();
  PhaseEnd end{this, &TOffScreenMgr::EndFrontPhase, nullptr};
  if (Focus()) DrawFrontContent();
  EachSubview(ViewRegion(), &TOffScreenView::DrawFront);
}

void TOffScreenMgr::MarksStep() {
  if (!Focus()) return;
  SKRegion* background = BackgroundRegion();
  SKRegion* scene = SceneRegion();
  // When no separate background region exists, both names refer to one region and there is nothing
  // to copy.
  if (background != scene) skCopyRgn(scene, background);
  for (TView* v : SubViews())
    if (auto* o = dynamic_cast<TOffScreenView*>(v); o && o->HasMarks() && o->IsShown())
      SubviewStep(o, background, &TOffScreenView::DrawMarks);
}

void TOffScreenMgr::EachSubview(SKRegion* phaseRegion, void (TOffScreenView::*layer)(const SKRect&)) {
  for (TView* v : SubViews())
    if (auto* o = dynamic_cast<TOffScreenView*>(v)) SubviewStep(o, phaseRegion, layer);
}

// Lets one subview draw one layer, with the part of its frame that is dirty. For a frame of
// (100,50,300,250) and a dirty box of (0,0,150,100), the overlap (100,50,150,100) is passed to a
// view at (100,50) as (0,0,50,50). In print the full frame is used.
void TOffScreenMgr::SubviewStep(TOffScreenView* view, SKRegion* phaseRegion,
                                void (TOffScreenView::*layer)(const SKRect&)) {
  // The previous subview left its own origin and clip behind, so the manager takes the focus back
  // first.
  if (!view->IsShown() || !Focus()) return;
  SKRect frame;
  view->GetFrame(&frame);
  if (!gDraw.printing) {
    SKRect box = BoxOf(phaseRegion), r;
    // The bounding box is a quick test only; a region made of separate pieces can have a box that
    // overlaps the frame while none of its pieces does.
    if (!skSectRect(&frame, &box, &r) || !skRectInRgn(&r, phaseRegion)) return;
    frame = r;
  }
  if (!view->Focus()) return;
  skOffsetRect(&frame, S16(-view->fLocation.h), S16(-view->fLocation.v));
  view->SetDefaultDrawing();
  (view->*layer)(frame);
}

// ---- TOffScreenBuffer ----

TOffScreenBuffer::~TOffScreenBuffer() {
  if (fBufferPort) {
    // The shared drawing state must let go of the port before it is disposed of, and likewise of
    // the DC below.
    if (gDraw.port == fBufferPort) gDraw.port = &gDefaultPort;
    skDisposePort(fBufferPort, 1);
  }
  if (fDC) {
    if (gDraw.dc == fDC) gDraw.dc = 0;
    skSelectAndDeleteOld(fDC, GetStockObject(NULL_BRUSH));
    skSelectAndDeleteOld(fDC, GetStockObject(NULL_PEN));
    if (HGDIOBJ font = SelectObject(fDC, GetStockObject(SYSTEM_FONT)); font && font != GetStockObject(SYSTEM_FONT))
      skReleaseFont(static_cast<HFONT>(font));
    // GDI does not delete a bitmap that is still selected into a DC, so the one the DC was created
    // with goes back in first.
    SelectObject(fDC, fSpareBitmap);
    DeleteDC(fDC);
  }
  if (fBitmap) DeleteObject(fBitmap);
}

// Creates the port, the DC and the bitmap, raising a failure at the first that cannot be made.
// What exists by then is left for the destructor, which tests each member.
void TOffScreenBuffer::Init(HDC reference, int16_t width, int16_t height) {
  fBufferPort = skInitPort(nullptr);
  FailIfNull(fBufferPort);
  fBegun = 0;
  fWidth = width;
  fHeight = height;
  fDC = CreateCompatibleDC(reference);
  if (!fDC) RaiseFailure(kMemFullErr, 0);
  // Made from the reference DC and not from fDC: a new memory DC holds a monochrome bitmap, so a
  // bitmap compatible with it would have no colours.
  fBitmap = CreateCompatibleBitmap(reference, width, height);
  if (!fBitmap) RaiseFailure(kMemFullErr, 0);
  fSpareBitmap = static_cast<HBITMAP>(SelectObject(fDC, fBitmap));
  // The buffer owns this pen and the brush below; the destructor selects stock objects in their
  // place and deletes them.
  SelectObject(fDC, CreatePen(PS_SOLID, 1, 0));
  SelectObject(fDC, CreateSolidBrush(0xFFFFFF));
  SelectObject(fDC, GetStockObject(SYSTEM_FONT));
}

bool TOffScreenBuffer::BeginDraw() {
  // The clip is removed only on the first begin. A nested call during a phase leaves the clip of
  // the running drawing alone.
  if (!fBegun && fDC) SelectClipRgn(fDC, 0);
  fBegun = 1;
  return true;
}

// ---- TFennsOffScreenMgr ----

TFennsOffScreenMgr::~TFennsOffScreenMgr() {
  while (SubViewCount() > 0) SubViewAt(SubViewCount())->Free();
  // Must be done here: in the base destructor, virtual calls no longer reach this class, so its
  // bitmaps would not be freed.
  FreeBuffers();
  DestroyRegion(fBlitRgn);
}

void TFennsOffScreenMgr::OpenOwlWindow(TDocument* document, TView* superView, SKLongPoint location, SKLongPoint size,
                                       int16_t hDeterminer, int16_t vDeterminer) {
  // The window is made before OpenWindow, which would otherwise create an ordinary view window
  // that forwards its paint requests.
  MakeChildWindow(kOffScreenMgrClass, "", superView, location, size, WS_CHILD | WS_VISIBLE);
  OpenWindow(document, superView, location, size, hDeterminer, vDeterminer);
  fBlitRgn = NewRegionOrFail();
  skSetRectRgn(fBlitRgn, 0, 0, S16(fSize.h), S16(fSize.v));
}

TOffScreenBuffer* TFennsOffScreenMgr::MakeBuffer() {
  auto* buffer = new (std::nothrow) TOffScreenBuffer;
  FailIfNull(buffer);
  // The bitmap is made compatible with the DC in gDraw, so callers need a successful Focus first.
  // A buffer whose setup fails is freed here.
  OnFailure([&] { buffer->Init(gDraw.dc, S16(fSize.h), S16(fSize.v)); }, [&](const Failure&) { buffer->Free(); });
  return buffer;
}

namespace {
void DeleteBuffer(TOffScreenBuffer*& buffer) { buffer = FreeObject(buffer); }
}  // namespace

void TFennsOffScreenMgr::AllocFirstBuffer() {
  OnFailure(
      [&] {
        // The old buffer goes first, so the memory for two is not needed at once and the new one
        // gets the current size.
        DeleteBuffer(fSceneBuffer);
        if (!fBlitRgn) fBlitRgn = NewRegionOrFail();
        skSetRectRgn(fBlitRgn, 0, 0, S16(fSize.h), S16(fSize.v));
        if (!fSceneRgn) fSceneRgn = NewRegionOrFail();
        // A new bitmap has no usable contents, so the whole area counts as dirty until it has been
        // drawn.
        skSetRectRgn(fSceneRgn, 0, 0, S16(fSize.h), S16(fSize.v));
        if (Focus() && !fSceneBuffer) fSceneBuffer = MakeBuffer();
      },
      [&](const Failure&) {
        DestroyRegion(fSceneRgn);
        DeleteBuffer(fSceneBuffer);
      });
}

void TFennsOffScreenMgr::AllocSecondBuffer() {
  OnFailure(
      [&] {
        DeleteBuffer(fBackgroundBuffer);
        if (!fBackgroundRgn) fBackgroundRgn = NewRegionOrFail();
        skSetRectRgn(fBackgroundRgn, 0, 0, S16(fSize.h), S16(fSize.v));
        if (Focus() && !fBackgroundBuffer) {
          // The focused DC, from which the new bitmap is derived, may be that of the scene buffer,
          // so the scene buffer is kept begun during the allocation.
          if (fSceneBuffer) fSceneBuffer->BeginDraw();
          fBackgroundBuffer = MakeBuffer();
          if (fSceneBuffer) fSceneBuffer->EndDraw();
        }
      },
      [&](const Failure&) {
        DestroyRegion(fBackgroundRgn);
        DeleteBuffer(fBackgroundBuffer);
      });
}

void TFennsOffScreenMgr::FreeFirstBuffer() {
  // The shared DC must not outlive the buffer it belongs to; later code would draw into a deleted
  // DC.
  if (gDraw.phase == kScenePhase && fSceneBuffer && gDraw.dc == fSceneBuffer->fDC) gDraw.dc = 0;
  DeleteBuffer(fSceneBuffer);
  DestroyRegion(fSceneRgn);
}

void TFennsOffScreenMgr::FreeSecondBuffer() {
  if (gDraw.phase == kBackgroundPhase && fBackgroundBuffer && gDraw.dc == fBackgroundBuffer->fDC) gDraw.dc = 0;
  DeleteBuffer(fBackgroundBuffer);
  DestroyRegion(fBackgroundRgn);
}

void TFennsOffScreenMgr::RequireBuffers() {
  FailIfNull(fSceneBuffer);
  FailIfNull(fBackgroundBuffer);
}

void TFennsOffScreenMgr::InvalWindowRect(const SKRect& rect) {
  if (gDraw.printing || !HasBuffers()) return;
  RECT r{rect.left, rect.top, rect.right, rect.bottom};
  InvalidateRect(Window(), &r, TRUE);
  // Invalidating the window alone is not enough: ShowFrontArea copies only what lies in fBlitRgn.
  ChangeRegions(rect, true, {fBlitRgn});
}

// Redirects the shared drawing state to a buffer. The window DC is given back before the phase
// changes, because ReleaseWindowDC goes by the old phase. Clearing focusedView forces each view to
// set its origin and clip again.
void TFennsOffScreenMgr::BeginBufferPhase(TOffScreenBuffer* buffer, int16_t phase) {
  EndPictureRecording();
  ReleaseWindowDC();
  gDraw.dc = 0;
  gDraw.window = nullptr;
  gDraw.focusedView = nullptr;
  buffer->BeginDraw();
  gDraw.dc = buffer->fDC;
  gDraw.phase = phase;
  SetWindowOrg(gDraw.dc, 0, 0);
  SetViewportOrg(gDraw.dc, 0, 0);
  gDraw.originH = gDraw.originV = 0;
  fCurrOffScreen = phase;
}

void TFennsOffScreenMgr::BeginBackgroundPhase() {
  if (fBackgroundBuffer) {
    BeginBufferPhase(fBackgroundBuffer, kBackgroundPhase);
    return;
  }
  EndPictureRecording();
  fCurrOffScreen = kBackgroundPhase;
  // Without a background buffer, Focus falls through to the scene buffer or, failing that, to the
  // window, so the layer is still drawn somewhere.
  Focus();
}

void TFennsOffScreenMgr::BeginScenePhase() {
  if (fSceneBuffer) {
    BeginBufferPhase(fSceneBuffer, kScenePhase);
    return;
  }
  EndPictureRecording();
  fCurrOffScreen = kScenePhase;
  Focus();
}

bool TFennsOffScreenMgr::BeginFrontPhase() {
  EndPictureRecording();
  ReleaseWindowDC();
  gDraw.dc = 0;
  gDraw.window = nullptr;
  gDraw.focusedView = nullptr;
  fCurrOffScreen = kFrontPhase;
  gDraw.phase = kFrontPhase;
  return Focus();
}

void TFennsOffScreenMgr::EndBackgroundPhase() {
  if (fBackgroundBuffer) fBackgroundBuffer->EndDraw();
}

void TFennsOffScreenMgr::EndScenePhase() {
  if (fSceneBuffer) fSceneBuffer->EndDraw();
}

void TFennsOffScreenMgr::EndFrontPhase() {
  // The copy is finished, so no area is waiting; later paint requests add to the region again.
  if (fBlitRgn) skSetEmptyRgn(fBlitRgn);
}

// Selects the target of the current phase and falls through to the next one when its buffer is
// missing: background, then scene, then window. An early return needs both this view as the
// focused one and the right DC, since a subview changes the origin and clip.
bool TFennsOffScreenMgr::Focus() {
  switch (fCurrOffScreen) {
    case kBackgroundPhase:
      if (fBackgroundBuffer) {
        if (gDraw.focusedView == this && gDraw.dc == fBackgroundBuffer->fDC) return true;
        BeginBackgroundPhase();
        gDraw.port = fBackgroundBuffer->fBufferPort;
        gDraw.focusedView = this;
        return true;
      }
      [[fallthrough]];
    case kScenePhase:
      if (fSceneBuffer) {
        if (gDraw.focusedView == this && gDraw.dc == fSceneBuffer->fDC) return true;
        BeginBufferPhase(fSceneBuffer, kScenePhase);
        fCurrOffScreen = kScenePhase;
        gDraw.port = fSceneBuffer->fBufferPort;
        gDraw.focusedView = this;
        return true;
      }
      [[fallthrough]];
    case kFrontPhase:
      if (gDraw.focusedView == this && gDraw.dc && gDraw.window == Window()) return true;
      // The DC or window does not match, so the old focus is given up before the base class gets a
      // window DC.
      ReleaseFocus();
      return TView::Focus();
    default:
      return false;
  }
}

void TFennsOffScreenMgr::EraseBackgroundArea(const SKRect&) {
  if (fBackgroundBuffer) {
    HDC dc = fBackgroundBuffer->fDC;
    fBackgroundBuffer->BeginDraw();
    POINT wo = SetWindowOrg(dc, 0, 0), vo = SetViewportOrg(dc, 0, 0);
    // The full-size fill is limited by this clip, so the rectangle argument is not needed and
    // valid background stays as it is.
    SelectClipRgn(dc, fBackgroundRgn ? fBackgroundRgn->rgn : 0);
    PatBlt(dc, 0, 0, fSize.h, fSize.v, WHITENESS);
    SetWindowOrg(dc, wo.x, wo.y);
    SetViewportOrg(dc, vo.x, vo.y);
    fBackgroundBuffer->EndDraw();
    return;
  }
  if (!Focus()) return;
  HDC dc = gDraw.dc;
  POINT wo = SetWindowOrg(dc, 0, 0), vo = SetViewportOrg(dc, 0, 0);
  SelectClipRgn(dc, fBlitRgn ? fBlitRgn->rgn : 0);
  PatBlt(dc, 0, 0, fSize.h, fSize.v, WHITENESS);
  SetWindowOrg(dc, wo.x, wo.y);
  SetViewportOrg(dc, vo.x, vo.y);
}

// Copies the clean background over the dirty part of the scene, removing the old scene there
// before the views draw it anew. Both origins are set to zero so that equal coordinates match in
// the two bitmaps, and are restored afterwards.
void TFennsOffScreenMgr::PrepareSceneArea(const SKRect&) {
  if (!fBackgroundBuffer || !fSceneBuffer) return;
  HDC scene = fSceneBuffer->fDC, background = fBackgroundBuffer->fDC;
  fBackgroundBuffer->BeginDraw();
  POINT swo = SetWindowOrg(scene, 0, 0), svo = SetViewportOrg(scene, 0, 0);
  POINT bwo = SetWindowOrg(background, 0, 0), bvo = SetViewportOrg(background, 0, 0);
  SelectClipRgn(scene, fSceneRgn ? fSceneRgn->rgn : 0);
  BitBlt(scene, 0, 0, fSize.h, fSize.v, background, 0, 0, SRCCOPY);
  SetWindowOrg(scene, swo.x, swo.y);
  SetViewportOrg(scene, svo.x, svo.y);
  SetWindowOrg(background, bwo.x, bwo.y);
  SetViewportOrg(background, bvo.x, bvo.y);
  fBackgroundBuffer->EndDraw();
}

// Copies the finished scene to the window, limited to fBlitRgn minus the places that draw
// themselves: scroll bars, the corner between them and a visible editing window.
void TFennsOffScreenMgr::ShowFrontArea(const SKRect&) {
  if (!fSceneBuffer || !gDraw.dc) return;
  HDC scene = fSceneBuffer->fDC, screen = gDraw.dc;
  fSceneBuffer->BeginDraw();
  POINT swo = SetWindowOrg(scene, 0, 0), svo = SetViewportOrg(scene, 0, 0);
  POINT wo = SetWindowOrg(screen, 0, 0), vo = SetViewportOrg(screen, 0, 0);
  HRGN clip = CreateRectRgn(0, 0, 0, 0);
  // The exclusions are cut from a copy, because the full region is still needed for validation.
  // CombineRgn needs an existing destination, hence the empty region created first.
  CombineRgn(clip, fBlitRgn->rgn, 0, RGN_COPY);
  auto exclude = [&](int l, int t, int r, int b) {
    HRGN hole = CreateRectRgn(l, t, r, b);
    CombineRgn(clip, clip, hole, RGN_DIFF);
    DeleteObject(hole);
  };
  SelectClipRgn(screen, clip);
  for (TView* v : SubViews()) {
    auto* o = dynamic_cast<TOffScreenView*>(v);
    if (!o) continue;
    int l = v->fLocation.h, t = v->fLocation.v, r = l + v->fSize.h, b = t + v->fSize.v;
    if (o->IsScrollBarView()) {
      exclude(l, t, r, b);
    } else if (o->IsMainWorldView()) {
      // The square beyond the main view's lower right corner, where two scroll bars meet. It is
      // painted grey here and then excluded from the copy. A view at (0,0) of 400 by 300 with bars
      // of 17 gives (400,300,417,317).
      RECT corner{r, b, r + GetSystemMetrics(SM_CXVSCROLL), b + GetSystemMetrics(SM_CYHSCROLL)};
      FillRect(screen, &corner, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
      exclude(corner.left, corner.top, corner.right, corner.bottom);
      if (HWND edit = o->EditingWindow(); edit && IsWindowVisible(edit)) {
        RECT e{};
        GetWindowRect(edit, &e);
        // The editing window's position goes from screen to the main view's client coordinates,
        // and adding l and t then makes it relative to the manager.
        POINT at{e.left, e.top};
        ScreenToClient(o->Window(), &at);
        exclude(at.x + l, at.y + t, at.x + l + (e.right - e.left), at.y + t + (e.bottom - e.top));
      }
    }
    // The DC holds its own copy of the clip, so each exclusion takes effect only when the region
    // is selected again.
    SelectClipRgn(screen, clip);
  }
  BitBlt(screen, 0, 0, fSize.h, fSize.v, scene, 0, 0, SRCCOPY);
  ValidateRgn(Window(), fBlitRgn->rgn);
  for (TView* v : SubViews())
    if (auto* o = dynamic_cast<TOffScreenView*>(v); o && o->IsScrollBarView() && o->Window())
      InvalidateRect(o->Window(), nullptr, FALSE);
  SelectClipRgn(screen, 0);
  DeleteObject(clip);
  SetWindowOrg(scene, swo.x, swo.y);
  SetViewportOrg(scene, svo.x, svo.y);
  SetWindowOrg(screen, wo.x, wo.y);
  SetViewportOrg(screen, vo.x, vo.y);
  fSceneBuffer->EndDraw();
}

// The manager has already drawn these views. A paint still pending for a view's window would be
// turned into a new invalidation of the parent, and so into another round of drawing.
void TFennsOffScreenMgr::ValidateSubviewWindows() {
  for (TView* v : SubViews())
    if (v->fOwlView && v->fOwlView->fHWindow) {
      RECT r{0, 0, v->fSize.h, v->fSize.v};
      ValidateRect(v->fOwlView->fHWindow, &r);
    }
}

void TFennsOffScreenMgr::DrawLowMemoryText() {
  if (!Focus()) return;
  // The text wraps in a box from a quarter to half of each dimension: for 800 by 600 that is
  // (200,150) to (400,300).
  RECT box{fSize.h / 4, fSize.v / 4, fSize.h / 2, fSize.v / 2};
  SelectClipRgn(gDraw.dc, 0);
  PatBlt(gDraw.dc, 0, 0, fSize.h, fSize.v, WHITENESS);
  SetTextColor(gDraw.dc, 0);
  SetBkMode(gDraw.dc, TRANSPARENT);
  DrawText(gDraw.dc, kLowMemoryText, static_cast<int>(std::strlen(kLowMemoryText)), &box, DT_WORDBREAK);
  ValidateRect(Window(), nullptr);
}

void TFennsOffScreenMgr::DrawContents() {
  if (HasBuffers()) {
    fDrawing = 1;
    // Resets the flag on leaving the block, also when a failure passes through, so that the
    // manager does not stay marked as drawing.
    struct Off {
      int16_t& flag;
      ~Off() { flag = 0; }
    } off{fDrawing};
    TOffScreenMgr::DrawContents();
  } else {
    DrawLowMemoryText();
  }
  ValidateSubviewWindows();
}

void TFennsOffScreenMgr::Update(const SKRect& paint) {
  if (!HasBuffers() && !Window()) return;
  PAINTSTRUCT ps;
  BeginPaint(Window(), &ps);
  ChangeRegions(paint, true, {fBlitRgn});
  skSetPort(fPort);
  DrawContents();
  EndPaint(Window(), &ps);
  ReleaseFocus();
}

void TFennsOffScreenMgr::PaintMessage() {
  PAINTSTRUCT ps;
  BeginPaint(Window(), &ps);
  // With painting disabled, BeginPaint and EndPaint still run and validate the area, so the
  // message does not come back endlessly.
  if (gPaintEnabled) {
    // BeginPaint has just validated the area; this marks it again and adds it to fBlitRgn, and the
    // copy to the screen validates it at the end. Without buffers it does nothing and the low
    // memory text is drawn instead.
    InvalWindowRect(SKRect{S16(ps.rcPaint.left), S16(ps.rcPaint.top), S16(ps.rcPaint.right), S16(ps.rcPaint.bottom)});
    skSetPort(fPort);
    DrawContents();
  }
  EndPaint(Window(), &ps);
}

// ---- making a window's manager ----

TFennsOffScreenMgr* MakeOffScreenMgrForWindow(TDocument* document, TView* window) {
  if (!window || !window->GetPort()) RaiseFailure(kMemFullErr, 0);
  auto* mgr = new (std::nothrow) TFennsOffScreenMgr;
  FailIfNull(mgr);
  OnFailure(
      [&] {
        // Two border widths are added in each direction: with borders of 1, a window of 640 by 480
        // gets a manager of 642 by 482.
        SKLongPoint size{window->fSize.h + 2 * GetSystemMetrics(SM_CXBORDER),
                         window->fSize.v + 2 * GetSystemMetrics(SM_CYBORDER)};
        // The size determiners tie the manager to the window, so it is resized along with it in
        // both directions.
        mgr->OpenOwlWindow(document, window, SKLongPoint{0, 0}, size, kSizeFollowsSuperView, kSizeFollowsSuperView);
      },
      [&](const Failure&) { mgr->Free(); });
  return mgr;
}
