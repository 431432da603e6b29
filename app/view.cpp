/*
 * Runs a tree of views, typically paired with child platform windows: messages arrive in
 * TOwlView::WndProc and become drawing, sizing, key and mouse calls on the view, while changes
 * made to a view are passed on to its window. Mouse and cursor searches go down the tree front to
 * back, converting the point at each level. The drawing state in gDraw is shared: Focus makes one
 * view current, and code that changes a view's size, place, parent or visibility releases the
 * focus so that the next Focus sets the port again. Commands born of a press or key are left in
 * gCommandProduced.
 */
#include "app/view.h"

#include "app/application.h"
#include "app/document.h"
#include "app/document_window.h"
#include "app/mouse_trackers.h"
#include "app/scroll_bar.h"
#include "platform/native_clipboard.h"
#include "platform/gdi.h"
#include "toolbox/clipboard.h"
#include "toolbox/failure.h"
#include "toolbox/services.h"
#include "toolbox/shapes.h"
#include "toolbox/utilities.h"

#include <algorithm>
#include <utility>

using namespace plat;

// Subtracted from view coordinates by the conversions to focused coordinates; TView::Focus resets
// it to zero.
SKLongPoint gFocusOffset;

namespace {

// Made on first use by CursorRegion. Code that merely wants it emptied tests for null first, so
// that it does not allocate a region just to clear it.
SKRegion* gCursorRgn = nullptr;

// Keeps the low 16 bits and extends their sign: 70000 becomes 4464, and 40000 becomes -25536.
int32_t low16(int32_t v) { return int16_t(uint16_t(uint32_t(v) & 0xFFFF)); }

TView* focused() { return static_cast<TView*>(gDraw.focusedView); }

}  // namespace

TView* FocusedView() { return focused(); }

// ---- Cursor region ----------------------------------------------------------------------------

SKRegion* CursorRegion() {
  if (!gCursorRgn) gCursorRgn = skNewRgnOrFail();
  return gCursorRgn;
}

// An empty region makes the next UpdateCursorRegionFromViews search the tree again.
void ResetCursorRegion() { skSetEmptyRgn(CursorRegion()); }

// Answers true when a view set the cursor in this call; false covers both "no view did" and "the
// mouse is still inside the region found last time".
bool UpdateCursorRegionFromViews() {
  POINT p;
  GetCursorPos(&p);
  SKPoint at = MakeSKPoint(int16_t(p.x), int16_t(p.y));
  // The kept region is in screen coordinates here, like the mouse position.
  if (!skEmptyRgn(CursorRegion()) && skPtInRgn(at, CursorRegion())) return false;
  ResetCursorRegion();
  SKDrawingState saved;
  SKRegion* clip = skNewRgnOrFail();
  saved.clip = clip;
  skSaveDrawingState(&saved);
  SKPort* port = nullptr;
  bool set = false;
  if (skFindWindow(at, &port) == 3 && port && port->owner) {
    auto* window = dynamic_cast<TDocumentWindow*>(port->owner->AttachedView());
    // Only the front document window sets the cursor: the others show the arrow until a
    // press brings them to the front.
    if (window && window->IsShown() && gApplication && window == gApplication->FrontDocumentWindow()) {
      POINT c = p;
      ScreenToClient(port->owner->PortWindow(), &c);
      SKRegion* rgn = skNewRgnOrFail();
      // The views add their areas to CursorRegion() in the window's client coordinates; rgn is
      // scratch space for the search and its content is dropped.
      set = window->HandleCursor({c.x, c.y}, rgn) != nullptr;
      skDisposeRgn(rgn);
    }
  }
  // No view gave an area, so the region becomes the single pixel under the mouse. Moving by one
  // pixel then leaves it and starts a new search.
  if (skEmptyRgn(CursorRegion())) {
    SKRect one{int16_t(p.x), int16_t(p.y), int16_t(p.x + 1), int16_t(p.y + 1)};
    skRectRgn(CursorRegion(), &one);
  } else if (port && port->owner) {
    // The views' areas are moved from the window's client coordinates to the screen, where the
    // test at the top of the next call expects them.
    POINT o{0, 0};
    ClientToScreen(port->owner->PortWindow(), &o);
    skOffsetRgn(CursorRegion(), int16_t(o.x), int16_t(o.y));
  }
  skRestoreDrawingState(&saved);
  skDisposeRgn(clip);
  return set;
}

// ---- The child window -------------------------------------------------------------------------

void TOwlView::RegisterClasses() {
  static bool done = false;
  if (done) return;
  WNDCLASS wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &TOwlView::Dispatch;
  wc.lpszClassName = kClassName;
  RegisterClass(&wc);
  done = true;
}

TOwlView* TOwlView::Of(HWND hwnd) { return reinterpret_cast<TOwlView*>(GetWindowLong(hwnd, GWL_USERDATA)); }

LRESULT TOwlView::Dispatch(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  TOwlView* self = Of(hwnd);
  // WM_NCCREATE carries the object given to CreateWindow. Tying it to the window this early lets
  // WM_CREATE, which follows, already reach WndProc; messages that come before it get the default
  // handling.
  if (!self && msg == WM_NCCREATE && lp) {
    self = static_cast<TOwlView*>(reinterpret_cast<CREATESTRUCT*>(lp)->lpCreateParams);
    if (self) {
      self->fHWindow = hwnd;
      SetWindowLong(hwnd, GWL_USERDATA, reinterpret_cast<intptr_t>(self));
    }
  }
  if (!self) return DefWindowProc(hwnd, msg, wp, lp);
  return self->WndProc(msg, wp, lp);
}

bool TOwlView::Create(int16_t x, int16_t y, int16_t w, int16_t h, HWND parent) {
  RegisterClasses();
  if (!parent && fParent) parent = fParent->fHWindow;
  CreateWindow(kClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, x, y, w, h, parent, 0,
               nullptr, this);
  // Success is read from fHWindow, which Dispatch fills in while CreateWindow is still running.
  return fHWindow && IsWindow(fHWindow);
}

NonAbstractObject* TOwlView::AttachedView() const { return fOwnerView; }

// Cuts both links before the caller frees the view. Otherwise the view's destructor would find
// this object in fOwlView and delete it in turn.
TView* TOwlView::DetachView() {
  TView* v = std::exchange(fOwnerView, nullptr);
  if (v && v->fOwlView == this) v->fOwlView = nullptr;
  return v;
}

void TOwlView::JoinClipboardChain() {
  if (!fHWindow || fInClipboardChain) return;
  fNextClipViewer = SetClipboardViewer(fHWindow);
  fInClipboardChain = true;
}

void TOwlView::LeaveClipboardChain() {
  if (!fInClipboardChain) return;
  // Cleared before the call, so a second call, from WM_DESTROY and then the destructor for
  // instance, does nothing.
  fInClipboardChain = false;
  ChangeClipboardChain(fHWindow, std::exchange(fNextClipViewer, nullptr));
}

TOwlView::~TOwlView() {
  // Tells WM_NCDESTROY that a deletion is already running. The view is freed and the clipboard
  // chain left while the window handle is still valid; the window goes last.
  fDestroying = true;
  if (TView* v = DetachView()) v->Free();
  LeaveClipboardChain();
  if (fHWindow && IsWindow(fHWindow)) {
    // The window's messages no longer reach this object.
    SetWindowLong(fHWindow, GWL_USERDATA, 0);
    DestroyWindow(fHWindow);
  }
  fHWindow = nullptr;
}

void TOwlView::Activated(bool active) {
  if (fOwnerView) fOwnerView->Activate(active);
}

LRESULT TOwlView::DefaultProc(UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProc(fHWindow, msg, wp, lp); }

void TOwlView::MousePress(UINT msg, WPARAM wp, LPARAM lp) {
  TView* view = fOwnerView;
  if (!view) return;
  SKMouseEvent event;
  event.message.hwnd = fHWindow;
  event.message.message = msg;
  event.message.wParam = wp;
  event.message.lParam = lp;
  GetCursorPos(&event.where);
  event.message.pt = event.where;
  event.shift = (wp & MK_SHIFT) != 0;
  event.control = (wp & MK_CONTROL) != 0;
  event.clicks = msg == WM_LBUTTONDBLCLK ? 2 : 1;
  // The press's own time: the message waited in the queue since it was posted.
  event.tick = skTickCount();
  // The time of the loop's current message is used only if that message is this very press;
  // otherwise it would belong to some other event and the tick stays at the present.
  const MSG& current = LoopState().currentEvent;
  if (current.message == msg && current.hwnd == fHWindow && current.lParam == lp) {
    DWORD waited = GetTickCount() - current.time;  // milliseconds, wrap-safe
    // Turns milliseconds into ticks of a sixtieth of a second: a press that waited 500 ms is dated
    // 30 ticks back.
    event.tick -= int32_t(uint64_t(waited) * 6 / 100);
  }
  // The halves are read as signed, so a point left of or above the client area stays negative:
  // 0xFFFF is -1.
  SKLongPoint point{int16_t(LOWORD(uint32_t(lp))), int16_t(HIWORD(uint32_t(lp)))};
  // The press goes down the tree from its root, front-most subview first, in the root's
  // coordinates: the platform window under the mouse only says where it happened.
  TView* root = view;
  while (root->fSuperView) root = root->fSuperView;
  HWND pointWindow = fHWindow;  // the window whose client coordinates the point is in
  // The point goes to the root's window by way of the screen. If the root has no window, the press
  // starts at this window's own view instead, with the point unchanged.
  if (root != view && root->fOwlView && root->fOwlView->fHWindow) {
    POINT p{point.h, point.v};
    ClientToScreen(fHWindow, &p);
    ScreenToClient(root->fOwlView->fHWindow, &p);
    point = {p.x, p.y};
    view = root;
    pointWindow = root->fOwlView->fHWindow;
  }
  int16_t modifiers = int16_t((event.shift ? 1 : 0) | (event.control ? 2 : 0));
  TCommand* command = nullptr;
  view->HandleMouseDown(point, &event, modifiers, &command);
  if (command) {
    gCommandProduced = command;
    // A world tracker's loop reads the mouse in the client coordinates of the window of its
    // view: its press starts in the same coordinates (the main view right of the tool strip or
    // below the rulers is not at the root's origin).
    POINT p{point.h, point.v};
    const ViewTracking& tracking = ViewTrackingServices();
    auto* worldTracker = dynamic_cast<TMouseTracker*>(command);
    // Other commands keep the point in pointWindow's coordinates. The lookup needs the services
    // that InstallViewHooks sets up; until then tracking.window is null and the point is not
    // converted.
    const bool ownView = worldTracker && worldTracker->fWorldView && command->fView && tracking.window;
    HWND own = ownView ? tracking.window(command->fView) : nullptr;
    if (own && own != pointWindow) {
      ClientToScreen(pointWindow, &p);
      ScreenToClient(own, &p);
    }
    command->fMousePoint = {p.x, p.y};
    command->fTracksMouse = 1;
  }
}

LRESULT TOwlView::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  // Copied because WM_NCDESTROY clears fHWindow and may delete the object while the handle is
  // still needed.
  HWND self = fHWindow;
  switch (msg) {
    case WM_ACTIVATE:
      fIsActive = LOWORD(uint32_t(wp)) != 0;
      Activated(fIsActive != 0);
      return DefaultProc(msg, wp, lp);
    case WM_MDIACTIVATE:
      fIsActive = wp != 0;
      Activated(fIsActive != 0);
      return DefaultProc(msg, wp, lp);
    case WM_CREATE: {
      LRESULT r = DefaultProc(msg, wp, lp);
      Activated(true);
      return r;
    }
    case WM_CLOSE:
      // Close runs while the tree is still whole: the default handling then destroys the window,
      // and WM_DESTROY frees the view.
      if (fOwnerView) fOwnerView->Close();
      return DefaultProc(msg, wp, lp);
    case WM_DESTROY:
      // Only the view goes here. This object has to last until WM_NCDESTROY, the final message of
      // the window.
      if (TView* v = DetachView()) v->Free();
      LeaveClipboardChain();
      return DefaultProc(msg, wp, lp);
    case WM_CHANGECBCHAIN:
      // wp is the viewer leaving the chain and lp its successor. If the leaver is our neighbour,
      // we link past it; otherwise the message travels on to the viewer it concerns.
      if (reinterpret_cast<HWND>(wp) == fNextClipViewer) fNextClipViewer = reinterpret_cast<HWND>(lp);
      else if (fNextClipViewer) SendMessage(fNextClipViewer, msg, wp, lp);
      return 0;
    case WM_DRAWCLIPBOARD:
      InvalidateRect(self, nullptr, TRUE);
      // Each viewer must pass this on, or those further down the chain would miss the change.
      if (fNextClipViewer) SendMessage(fNextClipViewer, msg, wp, lp);
      return 0;
    case WM_NCDESTROY: {
      LRESULT r = DefaultProc(msg, wp, lp);
      // The platform window is gone: so is this object, unless it is being deleted already.
      SetWindowLong(self, GWL_USERDATA, 0);
      fHWindow = nullptr;
      // No member may be touched after this; the result returned is a local.
      if (!fDestroying) delete this;
      return r;
    }
    case WM_PAINT: {
      // BeginPaint and EndPaint run even without a view, because they validate the update region;
      // left invalid, it would bring WM_PAINT again and again.
      PAINTSTRUCT ps;
      BeginPaint(self, &ps);
      if (fOwnerView) {
        skSetPort(fOwnerView->GetPort());
        fOwnerView->DrawContents();
      }
      EndPaint(self, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!TakeEndingDoubleClick(msg)) MousePress(msg, wp, lp);
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // A scroll bar control of a view tells its parent; the bar's own object handles it.
      if (TSSScrollBar* bar = TSSScrollBar::FromWindow(reinterpret_cast<HWND>(lp))) {
        bar->HandleScroll(LOWORD(uint32_t(wp)), int16_t(HIWORD(uint32_t(wp))));
        return 0;
      }
      // Reached for controls that are not in the bar map and for the window's own scroll bars,
      // whose lp is zero.
      return DefaultProc(msg, wp, lp);
    case WM_CHAR:
    case WM_KEYDOWN:
    case WM_KEYUP:
      // A child window that has the focus (a text box's editor made by a press in this view)
      // takes the keys that reached this one.
      if (HWND focus = GetFocus(); focus && focus != fHWindow && IsChild(fHWindow, focus))
        return SendMessage(focus, msg, wp, lp);
      if (msg == WM_KEYUP) return DefaultProc(msg, wp, lp);
      {
      // Typed characters, and the Delete key (which types none; its key code marks it), go to
      // the target's chain; a key no handler takes is the window's.
      if (msg == WM_KEYDOWN && wp != WPARAM(VK_DELETE)) return DefaultProc(msg, wp, lp);
      if (!gTarget) return DefaultProc(msg, wp, lp);
      MSG event = LoopState().currentEvent;
      // The character is taken as an unsigned byte, so 0xE9 arrives as 233 and not as a negative
      // number. Its key code is 0, while Delete passes its code in both arguments.
      int16_t character = msg == WM_CHAR ? int16_t(uint8_t(wp)) : int16_t(VK_DELETE);
      int16_t keyCode = msg == WM_CHAR ? 0 : int16_t(VK_DELETE);
      // A null result leaves a command that is already waiting in place.
      if (TCommand* command = gTarget->DoKeyCommand(character, keyCode, &event)) gCommandProduced = command;
      return 0;
    }
    case WM_SIZE: {
      LRESULT r = DefaultProc(msg, wp, lp);
      if (TView* v = fOwnerView) {
        fSizeSettled = 0;
        int32_t w = int16_t(LOWORD(uint32_t(lp))), h = int16_t(HIWORD(uint32_t(lp)));
        // The platform knows only the low 16 bits: a size that matches them is our own.
        if (w != low16(v->fSize.h) || h != low16(v->fSize.v)) {
          // With fSize.h at 70000 the window reports 4464, which equals low16(70000), so the view
          // keeps its long size. A real difference is taken over without invalidating.
          skSetPort(v->fPort);
          v->Resize(w, h, false);
        }
        fSizeSettled = 1;
      }
      return r;
    }
    case WM_MOVE: {
      LRESULT r = DefaultProc(msg, wp, lp);
      if (TView* v = fOwnerView) {
        fMoveSettled = 0;
        // Measured instead of read from lp, since WM_MOVE reports the corner of the client area
        // while fLocation holds the corner of the whole window.
        POINT tl = PlaceInParent(self);
        if (int16_t(tl.x) != int16_t(v->fLocation.h) || int16_t(tl.y) != int16_t(v->fLocation.v)) {
          skSetPort(v->fPort);
          v->Locate(tl.x, tl.y, false);
        }
        fMoveSettled = 1;
      }
      return r;
    }
    case WM_QUERYENDSESSION:
      if (!fOwnerView) return 1;
      // Zero refuses the end of the session, so a document window that is not closable holds it
      // up.
      if (auto* w = dynamic_cast<TDocumentWindow*>(fOwnerView)) return w->fClosable;
      return DefaultProc(msg, wp, lp);
    default:
      return DefaultProc(msg, wp, lp);
  }
}

// The window's outer top left corner in its parent's client coordinates; for a window without a
// parent it stays in screen coordinates.
POINT PlaceInParent(HWND hwnd) {
  RECT wr{};
  GetWindowRect(hwnd, &wr);
  POINT tl{wr.left, wr.top};
  if (HWND parent = GetParent(hwnd)) ScreenToClient(parent, &tl);
  return tl;
}

// ---- Construction -----------------------------------------------------------------------------

void InitView(TView* view, TDocument* document, TView* superView, SKLongPoint& location, SKLongPoint& size,
              int16_t hDeterminer, int16_t vDeterminer) {
  view->fSuperView = superView;
  view->fSubViews = nullptr;
  view->fDocument = document;
  view->fLocation = location;
  view->fSize = size;
  view->fSizeDeterminer[0] = hDeterminer;
  view->fSizeDeterminer[1] = vDeterminer;
  view->fHighlight = kHighlightNew;
  view->fIdentifier = 32;
  view->fShown = 1;
  view->fHandlesMouse = 1;
  view->fHelper = nullptr;
  InitEventHandler(view, superView);
  // A root view, or one that was given a window beforehand, gets no child window here.
  if (superView && !view->fOwlView) {
    auto* owl = new (std::nothrow) TOwlView(superView->fOwlView, view);
    FailIfNull(owl);
    view->fOwlView = owl;
    if (!owl->Create(int16_t(location.h), int16_t(location.v), int16_t(size.h), int16_t(size.v))) {
      // Both links are cut before the delete, so that the window object's destructor does not free
      // the view, which is still being set up.
      view->fOwlView = nullptr;
      owl->fOwnerView = nullptr;
      delete owl;
      RaiseFailure(kMemFullErr, 0);
    }
    view->fPort = skNewViewPort(nullptr, owl);
    if (!view->fPort) RaiseFailure(kMemFullErr, 0);
  }
  // Joined only after window and port exist: when either fails, the superview's list and the
  // document have not taken in the half-made view.
  if (superView) superView->AddSubView(view);
  if (document) document->AddView(view);
  view->SyncWithOwlWindow();
  // The caller's variables receive the place and size measured from the window, which can differ
  // from those requested.
  location = view->fLocation;
  size = view->fSize;
}

void InitViewWithBounds(TView* view, SKRect* firstField, int32_t* clearA, int32_t* clearB, const SKRect& bounds,
                        TDocument* document, TView* superView, SKLongPoint& location, SKLongPoint& size,
                        int16_t hDeterminer, int16_t vDeterminer) {
  *firstField = bounds;
  *clearA = 0;
  *clearB = 0;
  InitView(view, document, superView, location, size, hDeterminer, vDeterminer);
}

TView::~TView() {
  // Ends because each freed subview removes itself from the list in its own destructor.
  // RemoveSubView frees the list with its last entry, hence the null test on every round.
  while (fSubViews && fSubViews->fCount > 0) {
    auto* sub = static_cast<TView*>(ListLast(fSubViews));
    sub->Free();  // leaves the list through RemoveSubView
  }
  // Done while fOwlView still exists, since ReleaseFocus compares its window with the one whose
  // device context is held.
  ReleaseFocus();
  if (gCursorRgn) ResetCursorRegion();
  // Key messages go to gTarget, so it must not be left pointing at a destroyed view.
  if (gTarget == this && gApplication) SetTarget(gApplication, gApplication);
  if (fSuperView) fSuperView->RemoveSubView(this);
  fHelper = FreeObject(fHelper);
  if (fDocument) fDocument->RemoveView(this);
  // The mirror of DetachView: with fOwnerView cleared, deleting the window object does not free
  // this view a second time.
  if (TOwlView* owl = std::exchange(fOwlView, nullptr)) {
    owl->fOwnerView = nullptr;
    delete owl;
  }
  if (fPort) {
    // The current port is switched to the default one before the view's port is disposed of, so
    // that drawing never continues in a dead port.
    if (gDraw.port == fPort) skSetPort(&gDefaultPort);
    skDisposeViewPort(fPort, 1);
    fPort = nullptr;
  }
  fSubViews = ListFreeIfNotNull(fSubViews);
}

// ---- Commands ---------------------------------------------------------------------------------

namespace {
// The commands a view hands to its helper: two ranges of the framework's numbers.
constexpr int16_t kFirstHelperCommands[] = {176, 201}, kLastHelperCommands[] = {195, 250};
// Both ranges include their ends: 176 to 195 and 201 to 250. Numbers 196 to 200 stay with the
// view.
bool helperCommand(int16_t c) {
  return (c >= kFirstHelperCommands[0] && c <= kLastHelperCommands[0]) ||
         (c >= kFirstHelperCommands[1] && c <= kLastHelperCommands[1]);
}
}  // namespace

TCommand* TView::DoMenuCommand(int16_t command) {
  if (fHelper && helperCommand(command)) return fHelper->DoMenuCommand(command);
  return TEventHandler::DoMenuCommand(command);
}

int32_t TView::ReadClipboard(Handle destination, FourCharCode type) {
  // A negative result is an error code and is returned as it is. On success the answer is the
  // handle's size in bytes, or 0 when no destination was given.
  const int16_t result = skGetClipboard(destination, type);
  if (result < 0) return result;
  return destination ? int32_t(GetHandleSize(destination)) : 0;
}

void TView::DoSetupMenus() {
  TEventHandler::DoSetupMenus();
  if (fHelper) fHelper->DoSetupMenus();
}

void TView::PassToSuperView(void* data, int16_t word) {
  // Climbs to the root and then leaves the tree through the root's next handler; with neither, the
  // data is dropped silently.
  if (fSuperView) fSuperView->PassToSuperView(data, word);
  else if (fNextHandler) fNextHandler->PassToSuperView(data, word);
}

// ---- The tree ---------------------------------------------------------------------------------

void TView::AddSubView(TView* view) {
  if (!fSubViews) fSubViews = NewList();
  // The end of the list is the front: mouse and cursor searches run from the last subview to the
  // first.
  ListInsertLast(view, fSubViews);
  view->fSuperView = this;
  // A handler chosen earlier is kept; only a view without one is chained to its superview.
  if (!view->fNextHandler) view->fNextHandler = this;
  view->ReleaseFocus();
  // Keeps the window tree in step with the view tree. A window made by InitView is already the
  // superview's child and is not moved.
  if (view->fOwlView && fOwlView && view->fOwlView->fHWindow &&
      GetParent(view->fOwlView->fHWindow) != fOwlView->fHWindow) {
    view->fOwlView->fParent = fOwlView;
    SetParent(view->fOwlView->fHWindow, fOwlView->fHWindow);
  }
}

void TView::RemoveSubView(TView* view) {
  if (!fSubViews) return;
  ListDelete(view, fSubViews);
  // An empty list is freed, so a null fSubViews is the normal state of a view without subviews.
  if (fSubViews->fCount == 0) fSubViews = ListFreeIfNotNull(fSubViews);
  if (view->fNextHandler == this) view->fNextHandler = nullptr;
  view->fSuperView = nullptr;
  view->ReleaseFocus();
  // Asked of this view, because the removed one is already cut off from the tree and could no
  // longer climb to the window.
  TDocumentWindow* window = GetWindow();
  if (window && window->fTargetView == view) window->fTargetView = this;
  else if (gTarget == view && gApplication) SetTarget(gApplication, this);
}

TView* TView::SubViewAt(int32_t index) const {
  // Positions count from 1 to SubViewCount(), front-most last.
  return fSubViews ? static_cast<TView*>(ListAt(index, fSubViews)) : nullptr;
}

TView* TView::FindSubView(FourCharCode id) {
  // Depth first, starting with the view itself: among views sharing an identifier, the first one
  // met in list order wins.
  if (fIdentifier == id) return this;
  for (int32_t i = 1; i <= SubViewCount(); ++i)
    if (TView* found = SubViewAt(i)->FindSubView(id)) return found;
  return nullptr;
}

TDocumentWindow* TView::GetWindow() { return fSuperView ? fSuperView->GetWindow() : nullptr; }

// ---- Activation, opening, closing -------------------------------------------------------------

void TView::Activate(bool active) {
  int16_t next = active ? kHighlightActive : kHighlightInactive;
  // The change is drawn only if the view can be seen, but fHighlight is updated regardless, so a
  // hidden view has the right state when it is shown later.
  if (Focus() && IsViewVisible()) SetHighlight(fHighlight, next);
  fHighlight = next;
  for (int32_t i = 1; i <= SubViewCount(); ++i) SubViewAt(i)->Activate(active);
}

void TView::Open() {
  for (int32_t i = 1; i <= SubViewCount(); ++i) SubViewAt(i)->Open();
}

void TView::Close() {
  // A last command tied to this view is committed while the view still exists.
  if (gApplication && gApplication->fLastCommand && gApplication->fLastCommand->fView == this)
    gApplication->CommitLastCommand();
  for (int32_t i = 1; i <= SubViewCount(); ++i) SubViewAt(i)->Close();
}

// ---- Size and place ---------------------------------------------------------------------------

void TView::Resize(int32_t h, int32_t v, bool invalidate) {
  Focus();
  if (fSize.h == h && fSize.v == v) return;
  // Taken before fSize changes, as the repainted strips lie between the old and the new edges.
  SKLongRect oldFrame = GetViewFrame();
  bool haveOld = invalidate && Focus();
  SKLongPoint delta{h - fSize.h, v - fSize.v};
  // Set before the window is sized, so that a WM_SIZE caused by our own call finds matching values
  // and does not resize again.
  fSize = {low16(h), low16(v)};
  skSizeWindow(fPort, int16_t(h), int16_t(v), invalidate);
  ReleaseFocus();
  if (gCursorRgn) ResetCursorRegion();
  if (invalidate && haveOld) {
    Focus();
    SKLongRect nf = GetViewFrame();
    if (FocusOnSuperView() && fSuperView) {
      // Only the strip between the two edges is repainted. With the left edge at 0, going from 100
      // to 140 wide invalidates 100 to 140, over the larger of both heights; shrinking back
      // invalidates the same strip.
      if (nf.right != oldFrame.right)
        fSuperView->InvalidateVRect({std::min(nf.right, oldFrame.right), std::min(nf.top, oldFrame.top),
                                     std::max(nf.right, oldFrame.right), std::max(nf.bottom, oldFrame.bottom)});
      if (nf.bottom != oldFrame.bottom)
        fSuperView->InvalidateVRect({std::min(nf.left, oldFrame.left), std::min(nf.bottom, oldFrame.bottom),
                                     std::max(nf.right, oldFrame.right), std::max(nf.bottom, oldFrame.bottom)});
    }
  }
  // The subviews come last, since those that match this view read its new fSize.
  for (int32_t i = 1; i <= SubViewCount(); ++i) SubViewAt(i)->SuperViewChangedSize(delta, invalidate);
}

void TView::SuperViewChangedSize(SKLongPoint delta, bool invalidate) {
  SKLongPoint proposed = fSize;
  bool changed = false;
  int32_t* axis[2] = {&proposed.h, &proposed.v};
  int32_t d[2] = {delta.h, delta.v};
  for (int a = 0; a < 2; ++a) {
    // Matching needs no sum here: ComputeViewSize reads the superview's new size itself.
    if (fSizeDeterminer[a] == kSizeMatchesSuperView) changed = true;
    else if (fSizeDeterminer[a] == kSizeFollowsSuperView) {
      *axis[a] += d[a];
      changed = true;
    }
  }
  if (!changed) return;
  // Works out both axes even if only one depends on the superview, so the other may take up its
  // extent at the same time.
  ComputeViewSize(proposed);
  Resize(proposed.h, proposed.v, invalidate);
}

void TView::ComputeViewSize(SKLongPoint& proposed) {
  SKLongPoint extent = fSize;  // a view that reports no extent keeps its size
  GetExtent(extent);
  int32_t* axis[2] = {&proposed.h, &proposed.v};
  int32_t ext[2] = {extent.h, extent.v};
  int32_t kept[2] = {fSize.h, fSize.v};
  for (int a = 0; a < 2; ++a) {
    int32_t value = ext[a];
    switch (fSizeDeterminer[a]) {
      case kSizeMatchesSuperView:
        // Without a superview to match, the proposed value stands.
        value = fSuperView ? (a == 0 ? fSuperView->fSize.h : fSuperView->fSize.v) : *axis[a];
        break;
      case kSizeFollowsSuperView: value = *axis[a]; break;
      case kSizeKept: value = kept[a]; break;
      default: break;  // 2, 3, 4: the extent
    }
    *axis[a] = value;
  }
}

void TView::AdjustViewSize() {
  SKLongPoint proposed = fSize;
  ComputeViewSize(proposed);
  // If the size stays, the subviews are visited directly. If it changes, Resize reaches them
  // through SuperViewChangedSize.
  if (proposed == fSize) {
    for (int32_t i = 1; i <= SubViewCount(); ++i) SubViewAt(i)->AdjustViewSize();
  } else {
    Resize(proposed.h, proposed.v, true);
  }
}

void TView::AdjustAndInvalidateTree() {
  // The view is settled before its subviews, so that those that match it see its final size.
  AdjustViewSize();
  InvalidateView();
  for (int32_t i = 1; i <= SubViewCount(); ++i) SubViewAt(i)->AdjustAndInvalidateTree();
}

void TView::Locate(int32_t h, int32_t v, bool invalidate) {
  if (fLocation.h == h && fLocation.v == v) return;
  // Invalidated twice, here for the area the view leaves and again below for the one it enters;
  // the frame is computed from fLocation, so the order matters.
  if (invalidate && fSuperView) fSuperView->InvalidateVRect(GetViewFrame());
  fLocation = {h, v};
  ReleaseFocus();
  if (gCursorRgn) ResetCursorRegion();
  if (invalidate && fSuperView) fSuperView->InvalidateVRect(GetViewFrame());
  for (int32_t i = 1; i <= SubViewCount(); ++i) SubViewAt(i)->SuperViewMoved(invalidate);
  if (!skMember(this, TDocumentWindow::kClassId) && fPort && fOwlView && fOwlView->fHWindow) {
    POINT tl = PlaceInParent(fOwlView->fHWindow);
    // The window moves only if it is not there already. When Locate was called from WM_MOVE the
    // places agree, and no further move is started.
    if (tl.x != int16_t(h) || tl.y != int16_t(v)) skMoveWindow(fPort, int16_t(h), int16_t(v), invalidate);
  }
}

// Takes place and size from the window and answers whether they differed from the fields. Without
// a window the fields stay as they are and the answer is false.
bool TView::SyncWithOwlWindow() {
  if (!fOwlView || !fOwlView->fHWindow) return false;
  HWND w = fOwlView->fHWindow;
  RECT wr;
  GetWindowRect(w, &wr);
  POINT tl = PlaceInParent(w);
  SKLongPoint loc{low16(tl.x), low16(tl.y)}, size{low16(wr.right - wr.left), low16(wr.bottom - wr.top)};
  bool changed = loc != fLocation || size != fSize;
  fLocation = loc;
  fSize = size;
  return changed;
}

// ---- Focus and drawing ------------------------------------------------------------------------

bool TView::Focus() {
  // This shortcut trusts that the port is still right for the view, so code that changes port,
  // place or size must call ReleaseFocus first.
  if (focused() == this) return true;
  skSetPort(GetPort());
  skSetOrigin(0, 0);
  gFocusOffset = {0, 0};
  gDraw.focusedView = this;
  return true;
}

bool TView::FocusOnSuperView() {
  // While printing or recording a picture the current focus must stay, so success is reported
  // without switching views.
  if (gDraw.printing || gDraw.pictureDrawing) return true;
  return fSuperView ? fSuperView->Focus() : false;
}

bool TView::IsFocusedView() const { return focused() == this; }

void TView::ReleaseFocus() {
  // The focus may lie with a view further down, so the whole subtree gives it up; a focused view
  // outside it is not disturbed.
  for (int32_t i = 1; i <= SubViewCount(); ++i) SubViewAt(i)->ReleaseFocus();
  if (focused() == this) gDraw.focusedView = nullptr;
  // A window DC the port layer holds for this view's window goes back to the platform.
  if (fOwlView && fOwlView->fHWindow && gDraw.dc && gDraw.window == fOwlView->fHWindow && gDraw.phase == 2)
    skSetPort(&gDefaultPort);
}

void TView::ClipToRect(const SKRect& rect, int16_t dh, int16_t dv) {
  SKRegion* clip = skNewRgnOrFail();
  SKRegion* r = skNewRgnOrFail();
  skGetClip(clip);
  skRectRgn(r, &rect);
  // The clip can only shrink, being intersected with the one in force. The offset then moves the
  // combined result, not just the rectangle.
  skSectRgn(r, clip, clip);
  if (dh || dv) skOffsetRgn(clip, dh, dv);
  skSetClipRgn(clip);
  skDisposeRgn(r);
  skDisposeRgn(clip);
}

void TView::DrawContents() {
  // Stays empty without a device context, and Draw then receives a rectangle of zeros.
  RECT box{};
  if (gDraw.dc) GetClipBox(gDraw.dc, &box);
  Draw(SKRect{int16_t(box.left), int16_t(box.top), int16_t(box.right), int16_t(box.bottom)});
}

void TView::Update() {
  if (fSuperView) fSuperView->Update();
  else DrawContents();
}

void TView::InvalidRect(const SKRect& rect) {
  if (!Focus()) return;
  SKRect r = rect;
  skClipRectToPort(&r);
  skInvalRect(&r);
}

SKRect TView::GetViewExtentRect() const { return VRectToFocusedRect(GetViewExtentVRect()); }

SKPoint TView::PointToFocusedLocal(SKLongPoint p) const {
  // The offset is subtracted in 32 bits before narrowing: with an offset of 40000, a coordinate of
  // 40100 becomes 100 and fits.
  return MakeSKPoint(int16_t(p.h - gFocusOffset.h), int16_t(p.v - gFocusOffset.v));
}

SKRect TView::VRectToFocusedRect(const SKLongRect& r) const {
  return {int16_t(r.left - gFocusOffset.h), int16_t(r.top - gFocusOffset.v), int16_t(r.right - gFocusOffset.h),
          int16_t(r.bottom - gFocusOffset.v)};
}

void TView::InvalidateVRect(const SKLongRect& r) {
  if (!Focus()) return;
  InvalidRect(VRectToFocusedRect(r));
}

bool TView::ViewContainsPoint(SKLongPoint p) {
  // Both far edges count as inside, so a view 100 wide contains h = 100. On an edge shared by two
  // subviews the one in front gets the point.
  return IsShown() && p.h >= 0 && p.v >= 0 && p.h <= fSize.h && p.v <= fSize.v;
}

bool TView::IsViewVisible() {
  if (!IsShown()) return false;
  // IsWindowVisible also looks at the parent windows, so a shown view inside a hidden window is
  // not visible. Without a window the flag alone decides.
  return !fOwlView || !fOwlView->fHWindow || IsWindowVisible(fOwlView->fHWindow);
}

void TView::Show(bool shown, bool redraw) {
  if ((fShown != 0) == shown) return;
  if (redraw) {
    // Raised even when hiding, so that the view still counts as shown while its area is
    // invalidated; the wanted state is stored further down.
    fShown = 1;
    InvalidateView();
  }
  ReleaseFocus();
  if (gCursorRgn) ResetCursorRegion();
  fShown = shown;
  // SW_SHOWNA shows the window without activating it. Document windows are left out: for them only
  // the flag changes here.
  if (fOwlView && fOwlView->fHWindow && !skMember(this, TDocumentWindow::kClassId)) ShowWindow(fOwlView->fHWindow, shown ? SW_SHOWNA : SW_HIDE);
}

void TView::SetHandlesMouse(bool flag, bool redraw) {
  fHandlesMouse = flag;
  if (redraw) InvalidateView();
}

// ---- Mouse and cursor -------------------------------------------------------------------------

bool TView::HandleMouseDown(SKLongPoint point, const SKMouseEvent* event, int16_t modifiers, TCommand** command) {
  *command = nullptr;
  for (int32_t i = SubViewCount(); i >= 1; --i) {
    TView* sub = SubViewAt(i);
    SKLongPoint local = sub->SuperToLocal(point);
    // The first subview containing the point decides, even when it does not handle it.
    if (sub->ViewContainsPoint(local)) return sub->HandleMouseDown(local, event, modifiers, command);
  }
  if (fHandlesMouse && Focus()) {
    *command = DoMouseCommand(PointToFocusedLocal(point), event, modifiers);
    // True means that the press was taken, even if DoMouseCommand made no command, so callers have
    // to test the command separately.
    return true;
  }
  return false;
}

TView* TView::HandleCursor(SKLongPoint point, SKRegion* region) {
  for (int32_t i = SubViewCount(); i >= 1; --i) {
    TView* sub = SubViewAt(i);
    SKLongPoint local = sub->SuperToLocal(point);
    // As with presses, the front-most subview under the point decides: if it sets no cursor, its
    // superview is not asked instead.
    if (sub->ViewContainsPoint(local)) return sub->HandleCursor(local, region);
  }
  if (fHandlesMouse && Focus() && DoSetCursor(PointToFocusedLocal(point), region)) return this;
  return nullptr;
}

bool TView::DoSetCursor(SKPoint point, SKRegion* region) {
  SKRect extent = GetViewExtentRect();
  SKRect one{SKPointH(point), SKPointV(point), int16_t(SKPointH(point) + 1), int16_t(SKPointV(point) + 1)};
  SKRegion* a = skNewRgnOrFail();
  skRectRgn(region, &extent);
  skRectRgn(a, &one);
  // The pixel under the mouse is added because ViewContainsPoint accepts the far edges, which a
  // rectangle region leaves out: at h = 100 in an extent of 0 to 100, the region would otherwise
  // miss the mouse and each update would search again.
  skUnionRgn(region, a, region);
  skDisposeRgn(a);
  // The region is in this view's window; the cursor region is kept in the document window's.
  POINT o{0, 0};
  if (fOwlView && fOwlView->fHWindow) {
    TDocumentWindow* w = GetWindow();
    if (w && w->fOwlView && w->fOwlView->fHWindow && w != this) {
      ClientToScreen(fOwlView->fHWindow, &o);
      ScreenToClient(w->fOwlView->fHWindow, &o);
    }
  }
  // A copy is shifted, so the caller's region stays in this view's coordinates. The union adds to
  // areas already collected in the cursor region.
  SKRegion* moved = skNewRgnOrFail();
  skCopyRgn(region, moved);
  skOffsetRgn(moved, int16_t(o.x), int16_t(o.y));
  skUnionRgn(CursorRegion(), moved, CursorRegion());
  skDisposeRgn(moved);
  return true;
}

void TView::TrackFeedback(SKLongPt anchor, SKLongPt next, bool, bool moved) {
  if (!moved) return;
  skPenStyle(PS_DASH);
  // The corners are sorted, so dragging up and left works too: from (50, 60) to (20, 10) the frame
  // is 20, 10, 50, 60, less the focus offset.
  SKRect r{int16_t(std::min(anchor.h, next.h) - gFocusOffset.h), int16_t(std::min(anchor.v, next.v) - gFocusOffset.v),
           int16_t(std::max(anchor.h, next.h) - gFocusOffset.h), int16_t(std::max(anchor.v, next.v) - gFocusOffset.v)};
  skFrameRect(&r);
  // The pen is shared drawing state, so the solid style is put back for whatever draws next.
  skPenStyle(PS_SOLID);
}

// ---- Hooks of the drawing port and the command tracker ----------------------------------------

namespace {
// Depth first, counting the view's own window as part of its tree.
bool treeHasWindow(TView* v, HWND w) {
  if (v->fOwlView && v->fOwlView->fHWindow == w) return true;
  for (int32_t i = 1; i <= v->SubViewCount(); ++i)
    if (treeHasWindow(v->SubViewAt(i), w)) return true;
  return false;
}
}  // namespace

// Lets the drawing port and the mouse tracker call views through function pointers that take base
// class types. Each hook casts at run time, so a null pointer or an object that is not a view gets
// a neutral answer or no action.
void InstallViewHooks() {
  SKFrameworkHooks& h = skFrameworkHooks();
  h.releaseFocus = [](NonAbstractObject* v) {
    if (auto* view = dynamic_cast<TView*>(v)) view->ReleaseFocus();
  };
  h.viewLocation = [](NonAbstractObject* v) {
    auto* view = dynamic_cast<TView*>(v);
    return view ? view->fLocation : SKLongPoint{};
  };
  h.viewTreeHasWindow = [](NonAbstractObject* root, HWND w) {
    auto* view = dynamic_cast<TView*>(root);
    return view && treeHasWindow(view, w);
  };
  ViewTracking& t = ViewTrackingServices();
  // Null means no window of its own; MousePress then leaves the point in the coordinates it
  // already has.
  t.window = [](TEventHandler* v) -> HWND {
    auto* view = dynamic_cast<TView*>(v);
    return view && view->fOwlView ? view->fOwlView->fHWindow : nullptr;
  };
  t.focus = [](TEventHandler* v) {
    auto* view = dynamic_cast<TView*>(v);
    return view && view->Focus();
  };
  t.shownAndContains = [](TEventHandler* v, SKLongPt p) {
    auto* view = dynamic_cast<TView*>(v);
    return view && view->ViewContainsPoint({p.h, p.v});
  };
  t.constrain = [](TEventHandler* v, SKLongPt a, SKLongPt prev, SKLongPt& next) {
    if (auto* view = dynamic_cast<TView*>(v)) view->TrackConstrain(a, prev, next);
  };
  t.feedback = [](TEventHandler* v, SKLongPt a, SKLongPt prev, bool on, bool moved) {
    if (auto* view = dynamic_cast<TView*>(v)) view->TrackFeedback(a, prev, on, moved);
  };
  // The document window that holds a view, shown neither minimised nor maximised.
  Services().restoreDocumentWindow = [](NonAbstractObject* v) {
    auto* view = dynamic_cast<TView*>(v);
    TDocumentWindow* window = view ? view->GetWindow() : nullptr;
    if (HWND w = window ? window->PlatformWindow() : nullptr) ShowWindow(w, SW_RESTORE);
  };
}
