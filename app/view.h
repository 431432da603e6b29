// Views: rectangular areas of a window that draw themselves, answer clicks and the cursor and
// take part in the target chain. Views form a tree whose root is a document window; every view
// is mirrored by a child window of class "TOwlView" whose client area is the view's extent.
// The view and its child window own each other: deleting either deletes the other once.
#pragma once

#include "core/command.h"
#include "core/event_handler.h"
#include "toolbox/drawing_types.h"
#include "toolbox/dynarray.h"
#include "toolbox/blocks.h"
#include "toolbox/port.h"
#include "toolbox/types.h"

class TDocument;
class TView;
class TDocumentWindow;
struct SKRegion;

// Size-determiner codes, per axis.
enum : int16_t {
  kSizeMatchesSuperView = 0,
  kSizeFollowsSuperView = 1,
  kSizeFromExtent = 4,  // 2 and 3 behave alike
  kSizeKept = 5
};
enum : int16_t { kHighlightNew = 1, kHighlightInactive = 2, kHighlightActive = 4 };

// The framework's record of a mouse press handed to HandleMouseDown.
struct SKMouseEvent {
  plat::MSG message;
  plat::POINT where;  // the cursor on the screen
  bool shift = false, control = false;
  int16_t clicks = 1;  // 2 for a double click
  int32_t tick = 0;
};

// The child window of a view (for a document window its MDI child window).
class TOwlView : public SKPortOwner {
 public:
  static constexpr const char* kClassName = "TOwlView";
  TOwlView(TOwlView* parent, TView* owner) : fParent(parent), fOwnerView(owner) {}
  ~TOwlView() override;
  TOwlView(const TOwlView&) = delete;
  TOwlView& operator=(const TOwlView&) = delete;

  plat::HWND fHWindow = nullptr;
  TOwlView* fParent = nullptr;
  TView* fOwnerView = nullptr;  // null once detached
  int16_t fIsActive = 0;
  int16_t fSizeSettled = 1;
  int16_t fMoveSettled = 1;
  int32_t fReserved = 0;
  plat::HWND fNextClipViewer = nullptr;
  bool fInClipboardChain = false;  // the window is a clipboard viewer

  // Makes the platform window (title "", visible child of the parent object's window, or of
  // `parent` when given) at the narrowed place and size.
  bool Create(int16_t x, int16_t y, int16_t w, int16_t h, plat::HWND parent = nullptr);
  virtual plat::LRESULT WndProc(plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp);
  virtual plat::LRESULT DefaultProc(plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp);
  virtual void Activated(bool active);  // the owner's activation
  // Detaches the view without deleting it.
  TView* DetachView();
  // The window becomes the clipboard-viewer chain's first viewer (repainted whenever the
  // clipboard changes) until it is destroyed.
  void JoinClipboardChain();
  void LeaveClipboardChain();

  plat::HWND PortWindow() const override { return fHWindow; }
  bool IsMovable() const override { return true; }
  bool IsSizable() const override { return true; }
  SKPortOwner* ParentOwner() const override { return fParent; }
  NonAbstractObject* AttachedView() const override;

  // The one window procedure of the framework's window classes: finds the object that the
  // creation parameter or the window's user data names.
  static plat::LRESULT Dispatch(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp);
  static TOwlView* Of(plat::HWND hwnd);
  static void RegisterClasses();

 protected:
  void MousePress(plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp);
  bool fDestroying = false;
};

class TView : public TEventHandler {
 public:
  SK_CLASS(628, TEventHandler)
  ~TView() override;

  TOwlView* fOwlView = nullptr;
  TView* fSuperView = nullptr;
  TObjectList* fSubViews = nullptr;  // front-most last
  TDocument* fDocument = nullptr;
  SKLongPoint fLocation;
  SKLongPoint fSize;
  int16_t fSizeDeterminer[2] = {kSizeKept, kSizeKept};
  int16_t fHighlight = kHighlightNew;
  FourCharCode fIdentifier = 0;
  int16_t fShown = 0;
  int16_t fHandlesMouse = 0;
  TEventHandler* fHelper = nullptr;  // sees commands 176-195 and 201-250 first; owned
  SKViewPort* fPort = nullptr;

  void Fields(void (*)(const char*, void*), void*) override {}
  TCommand* DoMenuCommand(int16_t command) override;
  void DoSetupMenus() override;
  void PassToSuperView(void* data, int16_t word) override;

  virtual void ViewHook1(int32_t, int32_t, bool, bool) {}
  virtual void ViewHook2() {}
  virtual void ViewHook3() {}
  virtual SKLongPoint LocalToSuper(SKLongPoint p) const { return {p.h + fLocation.h, p.v + fLocation.v}; }
  virtual void AddSubView(TView* view);
  virtual void RemoveSubView(TView* view);
  virtual TView* FindSubView(FourCharCode id);
  virtual void Activate(bool active);
  virtual void Open();
  virtual void Close();
  virtual void GetExtent(SKLongPoint& size) { size = fSize; }
  virtual void Resize(int32_t h, int32_t v, bool invalidate);
  virtual void SuperViewChangedSize(SKLongPoint delta, bool invalidate);
  virtual void Locate(int32_t h, int32_t v, bool invalidate);
  virtual void SuperViewMoved(bool) {}
  virtual bool Focus();
  virtual bool FocusOnSuperView();
  virtual void ClipToRect(const SKRect& rect, int16_t dh, int16_t dv);
  virtual void DrawContents();
  virtual void Draw(const SKRect&) {}
  virtual void SetHighlight(int16_t, int16_t) {}
  virtual bool NeedsUpdate() { return fSuperView && fSuperView->NeedsUpdate(); }
  virtual void Update();
  virtual void InvalidRect(const SKRect& rect);
  virtual bool HandleMouseDown(SKLongPoint point, const SKMouseEvent* event, int16_t modifiers, TCommand** command);
  virtual TCommand* DoMouseCommand(SKPoint, const SKMouseEvent*, int16_t) { return nullptr; }
  virtual TView* HandleCursor(SKLongPoint point, SKRegion* region);
  virtual bool DoSetCursor(SKPoint point, SKRegion* region);
  virtual SKViewPort* GetPort() { return fPort; }
  virtual TDocumentWindow* GetWindow();
  virtual void Show(bool shown, bool redraw);
  virtual bool IsShown() { return fShown != 0; }
  virtual bool ContainsClipType(FourCharCode) { return false; }
  // The clipboard's data of the type: its size, copied into the destination when one is given
  // (resized); a negative result when the clipboard holds none. Here the system clipboard's.
  virtual int32_t ReadClipboard(Handle destination, FourCharCode type);
  virtual void WriteToClipboard() {}
  virtual void ViewHook4() {}
  virtual void TrackConstrain(SKLongPt, SKLongPt, SKLongPt&) {}
  virtual void TrackFeedback(SKLongPt anchor, SKLongPt next, bool turnOn, bool moved);
  virtual void TrackMouse() {}
  virtual bool SyncWithOwlWindow();

  // Non-virtual helpers.
  SKLongRect GetViewExtentVRect() const { return {0, 0, fSize.h, fSize.v}; }
  SKLongRect GetViewFrame() const {
    return {fLocation.h, fLocation.v, fLocation.h + fSize.h, fLocation.v + fSize.v};
  }
  SKRect GetViewExtentRect() const;
  SKLongPoint SuperToLocal(SKLongPoint p) const { return {p.h - fLocation.h, p.v - fLocation.v}; }
  bool ViewContainsPoint(SKLongPoint local);
  SKPoint PointToFocusedLocal(SKLongPoint p) const;
  SKRect VRectToFocusedRect(const SKLongRect& r) const;
  void InvalidateView() { InvalidateVRect(GetViewExtentVRect()); }
  void InvalidateVRect(const SKLongRect& r);
  bool IsFocusedView() const;
  void ReleaseFocus();
  bool IsViewVisible();
  int32_t SubViewCount() const { return fSubViews ? fSubViews->fCount : 0; }
  TView* SubViewAt(int32_t index) const;  // 1-based, list order
  void AdjustViewSize();
  void AdjustAndInvalidateTree();
  void SetHandlesMouse(bool flag, bool redraw);
  void ComputeViewSize(SKLongPoint& proposed);
};

// The view whose port is current (null when none); the focus offset stays (0, 0).
TView* FocusedView();
extern SKLongPoint gFocusOffset;

// Construction and the base initialiser. InitView raises -108 when the child window or the port
// cannot be made; the half-made view's subviews and window are released and the caller frees it.
void InitView(TView* view, TDocument* document, TView* superView, SKLongPoint& location, SKLongPoint& size,
              int16_t hDeterminer, int16_t vDeterminer);
// Stores the rectangle into the field the view's class adds first and clears the two 32-bit
// fields after it, then InitView.
void InitViewWithBounds(TView* view, SKRect* firstField, int32_t* clearA, int32_t* clearB, const SKRect& bounds,
                        TDocument* document, TView* superView, SKLongPoint& location, SKLongPoint& size,
                        int16_t hDeterminer, int16_t vDeterminer);

// The application's cursor region: the mouse's cursor stays valid while it is inside.
void ResetCursorRegion();
SKRegion* CursorRegion();
// Asks the document window under the mouse to set the cursor; answers whether it did. The
// application class of the program calls it from UpdateCursorRegion.
bool UpdateCursorRegionFromViews();

// Where a window's top-left corner lies in its parent's client area.
plat::POINT PlaceInParent(plat::HWND hwnd);

// Fills the drawing port's hooks that need views (focus release, locations, window search).
void InstallViewHooks();
