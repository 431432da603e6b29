// The simulation program's application classes. TPaletteApp: an application whose document
// windows may float palettes. TSKApp: the program's policy: player mode and its menus, the
// floating palettes hidden when the last document closes, the rules for stopping a run before
// commands that would collide with it, the memory-full hint, the one-document flag and the
// world documents for the six file types. TMainApp: the final class that start-up makes.
#pragma once

#include "app/application.h"
#include "app/view.h"
#include "toolbox/menus.h"

class TDialogWindow;

extern int16_t gOneDocumentOpen;
extern TDialogWindow* gFirstPaletteDialog;   // description 10000; null until made
extern TDialogWindow* gSecondPaletteDialog;  // description 10100
extern FourCharCode gCreatorCode;
extern PString gApplicationName;  // "Skelvar II"

class TPaletteApp : public TFrameworkApp {
 public:
  SK_CLASS(436, TFrameworkApp)
  // Window 1502: a document window of the application's own for the clipboard's view.
  TDocumentWindow* MakeViewWindow() override;
};

class TSKApp : public TPaletteApp {
 public:
  SK_CLASS(489, TPaletteApp)
  // The application's set-up: the framework's, the menu set of the mode, the start document
  // at the first idle moment.
  void ISKApp();
  // The frame, then the two palettes.
  void InitMainWindow() override;

  TCommand* DoMenuCommand(int16_t command) override;
  void DoSetupMenus() override;
  void PostCommand(TCommand* command) override;
  // The program's about box is the frame's command 931: command 1 shows nothing.
  void ShowAboutDialog() override {}
  void ShowError(int16_t code, int32_t message) override;
  void AddDocument(TDocument* document) override;
  void RemoveDocument(TDocument* document) override;
  int16_t KindOfFileType(int16_t command, const OpenFileReply* reply) override;
  TDocument* DoMakeDocument(int16_t kind) override;
  // The front-most document window that is shown and active.
  TDocumentWindow* FrontDocumentWindow() override;
  void SetClipboardOwner(TView* view) override {
    if (view) TPaletteApp::SetClipboardOwner(view);  // a null view changes nothing
  }
  bool UpdateCursorRegion() override { return UpdateCursorRegionFromViews(); }
};

class TMainApp : public TSKApp {
 public:
  SK_CLASS(356, TSKApp)
};

// Whether a command posted while a simulation runs stops the run first: New, Close, Quit (36
// and the frame's 600) and the null command.
bool CommandStopsRun(int16_t number);

// The application module: the creator code and the name; last of the module initialisers.
void InitApplicationModule();
void TermApplicationModule();
// Makes the two palette dialogs; a palette that cannot be made is memory full.
void MakePaletteDialogs();
// Frees both palettes with their native dialogs, as the application goes.
void FreePaletteDialogs();
