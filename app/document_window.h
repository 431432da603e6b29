// Document windows: the root of a view tree, framed by an MDI child window ("TOwlWindow").
// A document window belongs to a document (or, without one, to the application), carries the
// target view of its tree, activates with its platform window, closes through its document
// and keeps its size in step with the platform window.
#pragma once

#include "app/view.h"

class TDocumentWindow;

// The MDI child window of a document window.
class TOwlWindow : public TOwlView {
 public:
  static constexpr const char* kClassName = "TOwlWindow";
  TOwlWindow() : TOwlView(nullptr, nullptr) {}
  TDocumentWindow* fWindow = nullptr;  // null once detached

  // Made hidden at (30000, 30000) with the largest tracking size, titled "Untitled".
  bool CreateChild(plat::HWND client);
  plat::LRESULT WndProc(plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp) override;
  plat::LRESULT DefaultProc(plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp) override;
  static void RegisterClass(plat::HICON icon);

 private:
  void SizeMessage(plat::WPARAM wp, plat::LPARAM lp);
};

class TDocumentWindow : public TView {
 public:
  SK_CLASS(kDocumentWindowClassId, TView)
  ~TDocumentWindow() override;

  TOwlWindow** fOwlWindowRef = nullptr;  // the creator's variable that holds the TOwlWindow
  SKLongPoint fReserved;
  SKPoint fMinTrackSize = 0;  // smallest size the user may drag the frame to
  SKPoint fMaxTrackSize = 0;  // largest
  TView* fTargetView = nullptr;
  FourCharCode fIdentifierCopy = 0;
  int16_t fIsActiveWindow = 0;
  int16_t fHasGrowBox = 0;
  int16_t fClosable = 0;
  int16_t fClosesDocument = 0;
  int16_t fOpensWithDocument = 0;
  bool fActivating = false;

  TCommand* DoMenuCommand(int16_t command) override;
  void DoSetupMenus() override;
  void ViewHook1(int32_t, int32_t, bool, bool) override {}
  void Activate(bool active) override;
  void Open() override;
  void Close() override;
  void Resize(int32_t h, int32_t v, bool invalidate) override;
  void Locate(int32_t h, int32_t v, bool invalidate) override;
  bool Focus() override;
  bool FocusOnSuperView() override { return false; }
  bool NeedsUpdate() override;
  void Update() override;
  bool HandleMouseDown(SKLongPoint point, const SKMouseEvent* event, int16_t modifiers, TCommand** command) override;
  TView* HandleCursor(SKLongPoint point, SKRegion* region) override;
  SKViewPort* GetPort() override;
  TDocumentWindow* GetWindow() override { return this; }
  void Show(bool shown, bool redraw) override;
  bool IsShown() override;

  virtual void DragWindow(SKPoint point);
  virtual void DrawGrowIcon() {}
  virtual void CenterHook(bool centreH, bool centreV);
  virtual void StaggerHook() {}
  virtual void SetTargetView(TView* view);
  virtual void EraseExtent();

  TOwlWindow* OwlWindow() const { return static_cast<TOwlWindow*>(fOwlView); }
  plat::HWND PlatformWindow() const { return fOwlView ? fOwlView->fHWindow : nullptr; }
};

// Takes the MDI child window that owns the port (its owner object is a TOwlWindow).
// A failure after the window joined its document or the application passes on; the caller
// frees the half-made window.
void InitDocumentWindow(TDocumentWindow* window, TDocument* document, SKViewPort* port, bool hasGrowBox,
                        bool closable, int16_t flag);
void CloseWindowByUser(TDocumentWindow* window);

// The active document window (null when none).
TDocumentWindow* ActiveDocumentWindow();
// Makes the window the active one: the platform activates its MDI child.
void SelectWindow(TDocumentWindow* window);

// Set by the frame while it forwards its own deactivation to its active child: the child's
// deactivation then activates no other window.
void SetApplicationDeactivating(bool on);

// Whether document windows are shown maximised.
extern int16_t gWindowsMaximized;
inline bool GetWindowsMaximized() { return gWindowsMaximized != 0; }

// The program-wide tracking sizes, from the desktop window's rectangle (right R, bottom B):
// the largest is (R + 10, B + 37), the smallest a third of it.
void ComputeTrackSizes();
SKPoint MinTrackSize();
SKPoint MaxTrackSize();

// The MDI frame's client, where document windows are made (set by the frame).
void SetMDIClient(plat::HWND client);
plat::HWND MDIClient();
// Makes a new MDI child window titled "Untitled" and its port, as the frame's InitChild does;
// null when it cannot be made.
SKViewPort* NewDocumentWindowPort();
