/*
 * Joins a document window to the MDI child window that frames it and to the document that lists
 * it. NewDocumentWindowPort makes the platform side first and InitDocumentWindow then links the
 * two, so messages that arrive in between find no window to pass on to. Sizes travel both ways:
 * Resize sizes the platform window and WM_SIZE resizes the view, each stopping when the two
 * already agree. gActive holds the active window and changes only in Activate and the destructor.
 * Closing by the user reaches the document, which may ask and save before its windows close.
 */
#include "app/document_window.h"

#include "app/application.h"
#include "app/document.h"
#include "platform/dialog.h"
#include "platform/mdi.h"
#include "platform/msgbox.h"
#include "toolbox/failure.h"
#include "toolbox/menus.h"
#include "toolbox/shapes.h"
#include "app/app_commands.h"

#include <algorithm>
#include <utility>

using namespace plat;

int16_t gWindowsMaximized = 0;

namespace {

SKPoint gMinTrack = 0, gMaxTrack = 0;
HWND gClient = nullptr;
HICON gWindowIcon = 0;
TDocumentWindow* gActive = nullptr;
bool gMaximizing = false;       // a maximise is being handled
bool gDeactivatingApp = false;  // the frame forwards its own deactivation

int cxFrame() { return GetSystemMetrics(SM_CXFRAME); }
int cyFrame() { return GetSystemMetrics(SM_CYFRAME); }
int cyCaption() { return GetSystemMetrics(SM_CYCAPTION); }

// Takes the larger value on each axis separately: (640, 300) against 500 by 400 gives (640, 400).
SKPoint maxOf(SKPoint a, int w, int h) {
  return MakeSKPoint(int16_t(std::max<int>(SKPointH(a), w)), int16_t(std::max<int>(SKPointV(a), h)));
}

// Closes its view, a document window, through the window's document under the wait cursor.
class TWaitCursorCommand : public TMenuCommand {
 public:
  SK_CLASS(599, TMenuCommand)
  void DoIt() override {
    WaitCursor wait;
    // The window to close travels as the command's view; a view of another class makes the cast
    // null and the command does nothing.
    if (auto* w = dynamic_cast<TDocumentWindow*>(fView)) CloseWindowByUser(w);
  }
};

}  // namespace

// ---- Program-wide values ----------------------------------------------------------------------

void ComputeTrackSizes() {
  RECT d{};
  GetWindowRect(GetDesktopWindow(), &d);
  // A desktop of 1920 by 1080 gives a largest size of 1930 by 1117 and a smallest of 643 by 372,
  // the thirds being rounded down.
  int w = d.right + 10, h = d.bottom + 37;
  gMaxTrack = MakeSKPoint(int16_t(w), int16_t(h));
  gMinTrack = MakeSKPoint(int16_t(w / 3), int16_t(h / 3));
}
SKPoint MinTrackSize() {
  // A gMaxTrack of zero stands for sizes not yet worked out, so the first call of either getter
  // computes both.
  if (!gMaxTrack) ComputeTrackSizes();
  return gMinTrack;
}
SKPoint MaxTrackSize() {
  if (!gMaxTrack) ComputeTrackSizes();
  return gMaxTrack;
}

void SetMDIClient(HWND client) { gClient = client; }
HWND MDIClient() { return gClient; }

TDocumentWindow* ActiveDocumentWindow() { return gActive; }

void SelectWindow(TDocumentWindow* window) {
  if (HWND w = window ? window->PlatformWindow() : nullptr) {
    SetActiveWindow(w);
    SetFocus(w);
  }
}

// ---- The MDI child window ---------------------------------------------------------------------

void TOwlWindow::RegisterClass(HICON icon) {
  // The icon is stored on every call, but the class is registered once: a later icon does not
  // reach the registered class.
  gWindowIcon = icon;
  static bool done = false;
  if (done) return;
  WNDCLASS wc;
  wc.style = CS_DBLCLKS | 0x1000;  // and CS_BYTEALIGNCLIENT, which changes nothing here
  wc.lpfnWndProc = &TOwlView::Dispatch;
  wc.lpszClassName = kClassName;
  wc.hIcon = icon;
  wc.hbrBackground = HBRUSH(5 + 1);  // the window colour
  ::plat::RegisterClass(&wc);
  done = true;
}

bool TOwlWindow::CreateChild(HWND client) {
  RegisterClass(gWindowIcon);
  SKPoint max = MaxTrackSize();
  CreateWindow(kClassName, "Untitled", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW, 30000,
               30000, SKPointH(max), SKPointV(max), client, 0, nullptr, static_cast<TOwlView*>(this));
  // Success is judged by the handle stored in this object, since the methods here work through
  // fHWindow and not through the result of CreateWindow.
  return fHWindow && IsWindow(fHWindow);
}

LRESULT TOwlWindow::DefaultProc(UINT msg, WPARAM wp, LPARAM lp) { return DefMDIChildProc(fHWindow, msg, wp, lp); }

LRESULT TOwlWindow::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  HWND self = fHWindow;
  switch (msg) {
    case WM_GETMINMAXINFO: {
      auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
      // While the window is being created fWindow is still null, and the platform's own limits
      // stay as they are.
      if (fWindow && mmi) {
        SKPoint mn = fWindow->fMinTrackSize, mx = fWindow->fMaxTrackSize;
        // The stricter limit wins on each side: the smallest size can only be raised and the
        // largest only lowered.
        mmi->ptMinTrackSize.x = std::max<int>(mmi->ptMinTrackSize.x, SKPointH(mn));
        mmi->ptMinTrackSize.y = std::max<int>(mmi->ptMinTrackSize.y, SKPointV(mn));
        mmi->ptMaxTrackSize.x = std::min<int>(mmi->ptMaxTrackSize.x, SKPointH(mx));
        mmi->ptMaxTrackSize.y = std::min<int>(mmi->ptMaxTrackSize.y, SKPointV(mx));
        // With a frame of 4, a caption of 20 and a parent of 800 by 600, the maximised window lies
        // at (-4, -24) and measures 808 by 628, which leaves exactly 800 by 600 inside.
        mmi->ptMaxPosition = {-cxFrame(), -cyCaption() - cyFrame()};
        RECT pr{};
        GetWindowRect(GetParent(self), &pr);
        SKPoint sz = maxOf(mn, pr.right - pr.left, pr.bottom - pr.top);
        // The client area fills the parent: the frame and caption lie outside it.
        mmi->ptMaxSize = {SKPointH(sz) + 2 * cxFrame(), SKPointV(sz) + 2 * cyFrame() + cyCaption()};
      }
      return 0;
    }
    case WM_MDIACTIVATE:
      // The state is kept even when no document window is attached yet; InitDocumentWindow reads
      // it at its end and activates the window then.
      fIsActive = wp != 0;
      if (fWindow) fWindow->Activate(fIsActive != 0);
      return DefaultProc(msg, wp, lp);
    case WM_CREATE: {
      LRESULT r = TOwlView::WndProc(msg, wp, lp);
      // Posted rather than sent, so that it is handled only after the creation has returned.
      PostMessage(self, WM_ACTIVATE, WA_ACTIVE, 0);
      return r;
    }
    case WM_CLOSE:
      // The close box takes the command path with this window's own close command, so that
      // it closes the document of this window whatever the target is.
      if (fWindow && gApplication)
        if (TCommand* c = fWindow->DoMenuCommand(cClose)) gApplication->PostCommand(c);
      // The message ends here: the default handling would destroy the child window at once, before
      // the document could ask about its changes.
      return 0;
    case WM_SIZE:
      SizeMessage(wp, lp);
      return 0;
    case WM_DESTROY:
      // Cut the link first, so that messages arriving during the destruction no longer reach the
      // document window.
      fWindow = nullptr;
      return TOwlView::WndProc(msg, wp, lp);
    default:
      return TOwlView::WndProc(msg, wp, lp);
  }
}

void TOwlWindow::SizeMessage(WPARAM wp, LPARAM lp) {
  HWND self = fHWindow;
  HWND parent = GetParent(self);
  WINDOWPLACEMENT pl;
  // A minimised parent has no useful client size, so the view keeps the size it had.
  if (parent && GetWindowPlacement(parent, &pl) && pl.showCmd == SW_SHOWMINIMIZED) return;
  TDocumentWindow* w = fWindow;
  // gMaximizing stops re-entry: the default handling and the resize below can send WM_SIZE again,
  // and such a nested maximise message falls through to the plain return further down.
  if (wp == SIZE_MAXIMIZED && !gMaximizing) {
    gMaximizing = true;
    DefaultProc(WM_SIZE, wp, lp);
    if (w) {
      fSizeSettled = 0;
      RECT pc{};
      GetClientRect(parent, &pc);
      // The view fills the parent's client area but never goes below its smallest size: a client
      // of 500 by 300 with a minimum of 643 by 372 gives 643 by 372.
      SKPoint sz = maxOf(w->fMinTrackSize, pc.right, pc.bottom);
      skSetPort(w->GetPort());
      w->Resize(SKPointH(sz), SKPointV(sz), false);
      fSizeSettled = 1;
      if (HWND first = GetTopWindow(self)) {
        // The top child is moved to where the parent's client area begins, seen from this window.
        // If the parent's client starts at screen row 100 and this one's at row 96, the child goes
        // to row 4; its size is kept.
        POINT a{0, 0}, b{0, 0};
        ClientToScreen(parent, &a);
        ClientToScreen(self, &b);
        RECT fr{};
        GetWindowRect(first, &fr);
        MoveWindow(first, 0, a.y - b.y, fr.right - fr.left, fr.bottom - fr.top, FALSE);
      }
    }
    gWindowsMaximized = 1;
    gMaximizing = false;
    return;
  }
  if (wp == SIZE_MAXIMIZED) return;
  DefaultProc(WM_SIZE, wp, lp);
  if (!w) return;
  fSizeSettled = 0;
  RECT wr{};
  GetWindowRect(self, &wr);
  int pw = wr.right - wr.left, ph = wr.bottom - wr.top;
  // Frame and caption are taken off the outer size to get the view's size. With a frame of 4 and a
  // caption of 20, an outer 408 by 328 stands for a view of 400 by 300. When Resize itself caused
  // this message, the sizes already match and nothing more is done.
  int fx = 2 * cxFrame(), fy = 2 * cyFrame() + cyCaption();
  if (pw != w->fSize.h + fx || ph != w->fSize.v + fy) {
    skSetPort(w->GetPort());
    w->Resize(pw - fx, ph - fy, false);
    if (HWND first = GetTopWindow(self)) {
      RECT fr{};
      GetWindowRect(first, &fr);
      MoveWindow(first, 0, 0, fr.right - fr.left, fr.bottom - fr.top, FALSE);
    }
  }
  fSizeSettled = 1;
  gWindowsMaximized = 0;
}

// ---- Construction -----------------------------------------------------------------------------

SKViewPort* NewDocumentWindowPort() {
  // Without the MDI client there is no parent for the child window, so the caller gets null and
  // InitDocumentWindow turns that into a failure.
  if (!gClient) return nullptr;
  auto* owl = new (std::nothrow) TOwlWindow;
  if (!owl) return nullptr;
  if (!owl->CreateChild(gClient)) {
    delete owl;
    return nullptr;
  }
  // From here the port leads to the child window through its owner field, which is how
  // InitDocumentWindow finds it again; without a port the child has no other holder and is
  // deleted.
  SKViewPort* port = skNewViewPort(nullptr, owl);
  if (!port) delete owl;
  return port;
}

void InitDocumentWindow(TDocumentWindow* window, TDocument* document, SKViewPort* port, bool hasGrowBox,
                        bool closable, int16_t) {
  FailIfNull(port);
  // The port must come from NewDocumentWindowPort or be owned by a TOwlWindow in the same way; any
  // other owner fails here, before the window has been changed.
  auto* owl = dynamic_cast<TOwlWindow*>(port->owner);
  FailIfNull(owl);
  window->fPort = port;
  window->fSuperView = nullptr;
  window->fSubViews = nullptr;
  window->fOwlView = owl;
  // Both directions are linked before InitView and Activate run, because those work through the
  // port and the platform handle.
  owl->fOwnerView = window;
  owl->fWindow = window;
  skLinkViewPort(port);
  skSetPort(window->GetPort());
  RECT wr{};
  GetWindowRect(owl->fHWindow, &wr);
  POINT tl = PlaceInParent(owl->fHWindow);
  SKLongPoint loc{tl.x, tl.y}, size{wr.right - wr.left, wr.bottom - wr.top};
  InitView(window, document, nullptr, loc, size, kSizeFromExtent, kSizeFromExtent);
  window->fHasGrowBox = hasGrowBox;
  window->fClosable = closable;
  window->fTargetView = window;
  window->fIdentifierCopy = window->fIdentifier;
  // By default closing this window closes its whole document; a creator of a secondary window has
  // to clear the flag afterwards.
  window->fClosesDocument = 1;
  window->fOpensWithDocument = 1;
  window->fIsActiveWindow = 0;
  window->fMinTrackSize = MinTrackSize();
  window->fMaxTrackSize = MaxTrackSize();
  if (document) {
    // A window is listed either by its document or by the application, so it leaves the
    // application's list before it joins the document.
    if (gApplication && gApplication->fWindows) ListDelete(window, gApplication->fWindows);
    document->AddWindow(window);
    PString title = document->GetTitle();
    if (!title.empty()) SetWindowText(owl->fHWindow, std::string(title.view()).c_str());
    window->fNextHandler = document;
  } else if (gApplication) {
    if (gApplication->fWindows && ListGetIndex(window, gApplication->fWindows) <= 0)
      ListInsertLast(window, gApplication->fWindows);
    window->fNextHandler = gApplication;
  }
  // Catches up with an activation that came before the link existed. If the child is not active
  // this returns at once, as fIsActiveWindow was set to 0 above.
  window->Activate(owl->fIsActive != 0);
}

TDocumentWindow::~TDocumentWindow() {
  // No global or list may keep a pointer to the dying window: first the active window, then the
  // document's lists or the application's.
  if (gActive == this) gActive = nullptr;
  if (fDocument) fDocument->RemoveWindow(this);
  else if (gApplication && gApplication->fWindows) ListDelete(this, gApplication->fWindows);
  // The view part deletes the subviews, then the MDI child window.
  if (TOwlWindow* owl = OwlWindow()) owl->fWindow = nullptr;
  // The creator's own variable is cleared too, so that it does not point to a child window that is
  // about to go.
  if (fOwlWindowRef) *fOwlWindowRef = nullptr;
  fDocument = nullptr;  // left already; the view part must not remove it again
}

void CloseWindowByUser(TDocumentWindow* window) {
  if (!window) return;
  if (window->fDocument) window->fDocument->CloseWindow(window);
  else window->Close();
}

// ---- Commands ---------------------------------------------------------------------------------

TCommand* TDocumentWindow::DoMenuCommand(int16_t command) {
  if (command == cClose) {
    auto* c = NewCommand<TWaitCursorCommand>();
    FailIfNull(c);
    c->InitCommandBase(cClose, nullptr, this, nullptr);
    // Closing frees the window and perhaps its document: the command must not stay behind
    // as the last command, nor count as a change of the document.
    c->fCanUndo = 0;
    c->fCausesChange = 0;
    return c;
  }
  return TView::DoMenuCommand(command);
}

void TDocumentWindow::DoSetupMenus() {
  EnableCommand(cClose, fClosable);
  TView::DoSetupMenus();
}

// ---- Activation -------------------------------------------------------------------------------

namespace {
// Set while a document window that becomes active deactivates the one before it.
bool gOtherWindowActivating = false;
}  // namespace

void TDocumentWindow::Activate(bool active) {
  // The focus is dropped even when the call turns out to change nothing, so the next drawing sets
  // up its port again.
  ReleaseFocus();
  // The platform's activation messages that this activation causes do not re-enter it.
  if (active == (fIsActiveWindow != 0) || fActivating) return;
  // A floating palette (a modeless dialog) that becomes the active window leaves this window
  // the application's target: the menus stay set up for its document, and a click in it goes
  // on as in the active window.
  if (!active && gActive == this && !gOtherWindowActivating) {
    HWND now = GetActiveWindow();
    if (now && now != PlatformWindow() && IsDialog(now) && !IsModalDialog(now)) return;
  }
  fActivating = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{fActivating};
  // Pending painting is finished while the window still has its old state, before the activation
  // changes what is drawn.
  Update();
  HWND self = PlatformWindow();
  if (active && self) {
    SetActiveWindow(self);
    SetFocus(self);
  }
  TView::Activate(active);
  if (active) {
    if (gActive && gActive != this) {
      // The flag makes the old window skip the palette test above and really deactivate. That
      // nested call sets gActive to null and the target to the application, so this window must
      // enter itself only afterwards.
      gOtherWindowActivating = true;
      struct Clear {
        ~Clear() { gOtherWindowActivating = false; }
      } clear;
      gActive->Activate(false);
    }
    fIsActiveWindow = 1;
    gActive = this;
    if (gApplication) SetTarget(gApplication, fTargetView ? fTargetView : this);
  } else {
    fIsActiveWindow = 0;
    if (gActive == this) gActive = nullptr;
    if (gApplication) SetTarget(gApplication, gApplication);
    // The frame's top child takes over, unless the application itself is being deactivated
    // or that child is this window.
    HWND top = gClient ? GetTopWindow(gClient) : nullptr;
    if (top && top != self && !gDeactivatingApp) {
      SetActiveWindow(top);
      SetFocus(top);
    }
  }
}

void SetApplicationDeactivating(bool on) { gDeactivatingApp = on; }

// ---- Open, close, show ------------------------------------------------------------------------

void TDocumentWindow::Open() {
  if (!IsShown()) {
    SKRect r{};
    skGetPortRect(fPort, &r);
    RECT cr{};
    if (HWND w = PlatformWindow()) GetClientRect(w, &cr);
    Resize(cr.right, cr.bottom, false);
    AdjustViewSize();
    Show(true, true);
  }
  // Subviews are opened even when the window was visible already.
  for (int32_t i = 1; i <= SubViewCount(); ++i) SubViewAt(i)->Open();
}

void TDocumentWindow::Close() {
  // The window object must survive the inherited Close, as hiding and deactivating still use it.
  TView::Close();
  Show(false, false);
  Activate(false);
}

void TDocumentWindow::Show(bool shown, bool redraw) {
  HWND w = PlatformWindow();
  if (fPort && redraw && fIsActiveWindow) ResetCursorRegion();
  if (w) {
    if (shown) {
      RECT cr{};
      GetClientRect(w, &cr);
      // The view takes the client size before the window appears, so that it is laid out when
      // first painted.
      Resize(cr.right, cr.bottom, redraw);
      ShowWindow(w, SW_SHOW);
    } else {
      ShowWindow(w, SW_HIDE);
    }
  }
  TView::Show(shown, redraw);
}

bool TDocumentWindow::IsShown() {
  HWND w = PlatformWindow();
  // A window inside a hidden parent counts as not shown either, which also affects the count in
  // TDocument::CloseWindow.
  return w && IsWindowVisible(w);
}

// ---- Size and place ---------------------------------------------------------------------------

void TDocumentWindow::Resize(int32_t h, int32_t v, bool invalidate) {
  // This test ends the exchange with WM_SIZE: a second call with the same size does nothing.
  if (fSize.h == h && fSize.v == v) return;
  const SKLongPoint old = fSize;
  SKLongPoint delta{h - old.h, v - old.v};
  HWND w = PlatformWindow();
  RECT wr{};
  if (w) GetWindowRect(w, &wr);
  // The view takes its new size before the platform window is sized: the WM_SIZE that sizing
  // sends then finds the view in step and leaves it, so the subviews follow the change once.
  // A platform window that ends up at another size (its tracking limits) resizes the view from
  // there in that WM_SIZE, and the subviews follow that difference too.
  fSize = {h, v};
  if (w && (wr.right - wr.left - 2 * cxFrame() != h || wr.bottom - wr.top - 2 * cyFrame() - cyCaption() != v))
    skSizeWindow(fPort, int16_t(h), int16_t(v), invalidate);
  ReleaseFocus();
  if (fHasGrowBox && invalidate && Focus()) {
    // Both the old and the new corner are invalidated. With scroll bars 17 wide and an old size of
    // 300 by 200, the first box runs from (284, 184) to (300, 200); the second is the same box
    // moved by the change in size.
    SKRect box{int16_t(1 - GetSystemMetrics(SM_CXVSCROLL)), int16_t(1 - GetSystemMetrics(SM_CYHSCROLL)), 0, 0};
    skOffsetRect(&box, int16_t(old.h), int16_t(old.v));
    InvalidRect(box);
    skOffsetRect(&box, int16_t(delta.h), int16_t(delta.v));
    InvalidRect(box);
  }
  ReleaseFocus();
  ResetCursorRegion();
  for (int32_t i = 1; i <= SubViewCount(); ++i) SubViewAt(i)->SuperViewChangedSize(delta, invalidate);
  if (fIsActiveWindow && IsShown()) ResetCursorRegion();
}

void TDocumentWindow::Locate(int32_t h, int32_t v, bool invalidate) {
  TView::Locate(h, v, invalidate);
  HWND w = PlatformWindow();
  if (!w) return;
  POINT tl = PlaceInParent(w);
  // The platform window is moved only when it is elsewhere; after a drag it is already in place
  // and only the view's position is updated.
  if (tl.x != h || tl.y != v) skMoveWindow(fPort, int16_t(h), int16_t(v), invalidate);
  if (fIsActiveWindow && IsShown()) ResetCursorRegion();
}

void TDocumentWindow::DragWindow(SKPoint) {
  // The platform moves the window by its caption; the view side takes the new place.
  HWND w = PlatformWindow();
  if (!w) return;
  POINT tl = PlaceInParent(w);
  Locate(tl.x, tl.y, false);
}

void TDocumentWindow::CenterHook(bool centreH, bool centreV) {
  HWND w = PlatformWindow();
  if (!w || (!centreH && !centreV)) return;
  HWND parent = GetParent(w);
  RECT wr{}, pr{};
  GetWindowRect(w, &wr);
  GetClientRect(parent, &pr);
  int width = wr.right - wr.left, height = wr.bottom - wr.top;
  POINT tl = PlaceInParent(w);
  // An axis that is not centred keeps its place. A window 400 wide in a client 1000 wide goes to x
  // = 300; one wider than the client gets a negative x.
  int x = centreH ? (pr.right - width) / 2 : tl.x, y = centreV ? (pr.bottom - height) / 2 : tl.y;
  MoveWindow(w, x, y, width, height, FALSE);
}

// ---- Focus, drawing, mouse --------------------------------------------------------------------

bool TDocumentWindow::Focus() {
  if (FocusedView() == this) return true;
  SKViewPort* port = GetPort();
  if (!port) {
    // Without a port the clip is made empty, so that drawing by a caller that ignores the result
    // leaves no marks.
    SKRect none{};
    skClipRect(&none);
    ReleaseFocus();
    return false;
  }
  skSetPort(port);
  skSetOrigin(0, 0);
  gFocusOffset = {0, 0};
  gDraw.focusedView = this;
  return true;
}

SKViewPort* TDocumentWindow::GetPort() {
  // While printing or recording a picture, drawing goes to that port, so code that needs the
  // window itself uses fPort.
  if ((gDraw.printing || gDraw.pictureDrawing) && gDraw.port) return static_cast<SKViewPort*>(gDraw.port);
  return fPort;
}

bool TDocumentWindow::NeedsUpdate() {
  HWND w = PlatformWindow();
  RECT r{};
  return w && GetUpdateRect(w, &r, FALSE);
}

void TDocumentWindow::Update() {
  if (!NeedsUpdate()) return;
  // The focus is released before and after painting, because a remembered focus would keep Focus
  // from setting the port and origin again.
  ReleaseFocus();
  HWND w = PlatformWindow();
  PAINTSTRUCT ps;
  BeginPaint(w, &ps);
  skBeginUpdate(GetPort());
  // The handler ends the paint when drawing fails, so that BeginPaint does not stay unmatched.
  OnFailure([&] { DrawContents(); }, [&](const Failure&) { EndPaint(w, &ps); });
  skEndUpdate(GetPort());
  EndPaint(w, &ps);
  ReleaseFocus();
}

void TDocumentWindow::EraseExtent() {
  if (!Focus()) return;
  SKRect r = GetViewExtentRect();
  skClipRectToPort(&r);
  skEraseRect(&r);
}

bool TDocumentWindow::HandleMouseDown(SKLongPoint point, const SKMouseEvent* event, int16_t modifiers,
                                      TCommand** command) {
  *command = nullptr;
  SKPort* port = nullptr;
  POINT s = event ? event->where : POINT{};
  int16_t part = skFindWindow(MakeSKPoint(int16_t(s.x), int16_t(s.y)), &port);
  if (port != fPort) return true;
  if (part != 3) return true;
  // A click in an inactive window only activates it; the views do not see that click.
  if (ActiveDocumentWindow() != this) {
    SelectWindow(this);
    return false;
  }
  return TView::HandleMouseDown(point, event, modifiers, command);
}

TView* TDocumentWindow::HandleCursor(SKLongPoint point, SKRegion* region) {
  // Searched from the last subview to the first, so where two overlap the later one decides the
  // cursor.
  for (int32_t i = SubViewCount(); i >= 1; --i) {
    TView* sub = SubViewAt(i);
    SKLongPoint local = sub->SuperToLocal(point);
    if (sub->ViewContainsPoint(local)) return sub->HandleCursor(local, region);
  }
  return nullptr;
}

void TDocumentWindow::SetTargetView(TView* view) {
  // Null makes the window its own target. An inactive window only remembers the view, and Activate
  // hands it to the application later.
  fTargetView = view ? view : this;
  if (ActiveDocumentWindow() == this && gApplication) SetTarget(gApplication, fTargetView);
}

// ---- Documents' lists -------------------------------------------------------------------------

TDocument::~TDocument() {
  while (fWindowList && fWindowList->fCount > 0) static_cast<TDocumentWindow*>(ListLast(fWindowList))->Free();
  // The loop above ends because each window's destructor takes itself off the list through
  // RemoveWindow; only then can the lists go.
  fWindowList = ListFreeIfNotNull(fWindowList);
  fViewList = ListFreeIfNotNull(fViewList);
  if (gApplication) gApplication->RemoveDocument(this);
  if (gTarget == this && gApplication) SetTarget(gApplication, gApplication);
}

bool TDocument::FirstWindowActive() {
  TDocumentWindow* w = FirstWindow();
  return w && w->fIsActiveWindow;
}

TDocumentWindow* TDocument::FirstWindow() const {
  return fWindowList ? static_cast<TDocumentWindow*>(ListFirst(fWindowList)) : nullptr;
}

void TDocument::AddWindow(TDocumentWindow* window) {
  if (!fWindowList) fWindowList = NewList();
  // Adding a window twice is harmless: both lists are searched first, and an index of 0 or less
  // means it is absent.
  if (ListGetIndex(window, fWindowList) <= 0) ListInsertLast(window, fWindowList);
  AddView(window);
}

void TDocument::RemoveWindow(TDocumentWindow* window) {
  // The window's destructor calls this directly, since in the base class's destructor the cast in
  // RemoveView would no longer recognise a document window.
  if (fWindowList) ListDelete(window, fWindowList);
  if (fViewList) ListDelete(window, fViewList);
}

void TDocument::AddView(TView* view) {
  if (!fViewList) fViewList = NewList();
  if (ListGetIndex(view, fViewList) <= 0) ListInsertLast(view, fViewList);
  if (auto* w = dynamic_cast<TDocumentWindow*>(view)) {
    if (!fWindowList) fWindowList = NewList();
    if (ListGetIndex(w, fWindowList) <= 0) ListInsertLast(w, fWindowList);
  }
}

void TDocument::RemoveView(TView* view) {
  if (fViewList) ListDelete(view, fViewList);
  if (auto* w = dynamic_cast<TDocumentWindow*>(view); w && fWindowList) ListDelete(w, fWindowList);
}

void TDocument::CloseWindow(TDocumentWindow* window) {
  if (!window || !fWindowList || ListGetIndex(window, fWindowList) <= 0) return;
  // The window being closed is counted as well. With two shown and fClosesDocument 0 it closes
  // alone; as the last one shown it takes the document with it.
  int shown = 0;
  for (int32_t i = 1; i <= fWindowList->fCount; ++i)
    if (static_cast<TDocumentWindow*>(ListAt(i, fWindowList))->IsShown()) ++shown;
  if (window->fClosesDocument || shown <= 1) Close();
  else window->Close();
}

void TDocument::Close() {
  int answer = fChangeCount != 0 ? AskSaveChanges() : IDNO;
  if (answer == IDCANCEL) {
    gQuitting = 0;
    // The failure leaves before anything is closed, so after Cancel the document stays open as it
    // was.
    RaiseFailure(kCancelled, 0);
  }
  // The last command is committed before saving, so that no command still refers to the document
  // when it is freed.
  if (gApplication && gApplication->fLastCommand && gApplication->fLastCommand->fDocument == this)
    gApplication->CommitLastCommand();
  if (fChangeCount != 0) {
    // A document without a file asks for a name. If saving raises a failure, the windows are still
    // open and the changes are kept.
    if (answer == IDYES) Save(31, !fHasFile, false);
    else DiscardChanges();
  }
  for (int32_t i = 1; fWindowList && i <= fWindowList->fCount; ++i)
    static_cast<TDocumentWindow*>(ListAt(i, fWindowList))->Close();
  // Must stay last, as the document is gone after it.
  Free();
}
