// The document-window classes of palettes and the world window: keeping the application's
// target on the window's target view, a menu set per window, and for the world window the
// off-screen manager, printing and the target chain.
#pragma once

#include "app/document_window.h"

class TPaletteWindow : public TDocumentWindow {
 public:
  SK_CLASS(437, TDocumentWindow)
  TPaletteWindow() { fTargetView = nullptr; }
  // Registers the class under 'pltt' with a factory of uninitialised palette windows.
  static void Register();
};

class TTargetPaletteWindow : public TPaletteWindow {
 public:
  SK_CLASS(439, TPaletteWindow)
  void Activate(bool active) override;
  void DragWindow(SKPoint) override {}
};

class TMenuPaletteWindow : public TTargetPaletteWindow {
 public:
  SK_CLASS(467, TTargetPaletteWindow)
  int16_t fMenuSetId = 0;  // installed while this window is active; 0: the "SHELL" set
  void Activate(bool active) override;
  void SetDebugShellMenu(int16_t menuSet);
};

class TWorldPaletteWindow : public TMenuPaletteWindow {
 public:
  SK_CLASS(468, TMenuPaletteWindow)
  ~TWorldPaletteWindow() override;
  TView* fOffScreenManager = nullptr;  // the subview of class 375 when there is one

  void AddSubView(TView* view) override;
  void RemoveSubView(TView* view) override;
  void Update() override;
  void Show(bool shown, bool redraw) override;
  void SetTargetView(TView* view) override;
  void EraseExtent() override;
};

// The off-screen manager's refresh of its image (argument 0 before an update); filled by the
// off-screen drawing classes, null until they exist.
extern void (*gOffScreenRefresh)(TView* manager, int16_t argument);
