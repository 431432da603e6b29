#include "program/skapp.h"

#include "worldview/uiworld.h"

#include <utility>

#include "app/document_window.h"
#include "app/frame.h"
#include "program/skdoc.h"
#include "dialogs/dialog_window.h"
#include "dialogs/native_dialog.h"
#include "dialogs/progress_indicator.h"
#include "run/runworld.h"
#include "world/constraint.h"
#include "worldview/mainview.h"
#include "worldview/worldwindow.h"
#include "toolbox/menus.h"
#include "toolbox/resources.h"
#include "app/app_commands.h"

using namespace plat;

int16_t gOneDocumentOpen = 0;
TDialogWindow* gFirstPaletteDialog = nullptr;
TDialogWindow* gSecondPaletteDialog = nullptr;
FourCharCode gCreatorCode = 0;
PString gApplicationName;

namespace {
// The width base of the constraints' figures that the program draws with.
constexpr Extended kApplicationWidthBase = 12.0L;
// String list 39999: the memory-full hints with one document open and with more.
constexpr int16_t kManyDocumentsHint = 1, kOneDocumentHint = 3;

TDialogWindow* PaletteOf(int16_t id) {
  return id == cInformationPalette ? gFirstPaletteDialog : id == cDisplayPalette ? gSecondPaletteDialog : nullptr;
}
void HidePalette(TDialogWindow* palette) {
  if (palette && palette->fNative && palette->fNative->fHwnd) ShowWindow(palette->fNative->fHwnd, SW_HIDE);
}
// The palette commands of a world: the palette shown normally and made the active window.
void ShowWorldPalette(int16_t id) {
  TDialogWindow* palette = PaletteOf(id);
  if (!palette) return;
  // The palette's window is made once, at start-up; showing it again only shows it.
  if (palette->fNative && !palette->fNative->fHwnd) palette->ShowModeless();
  if (palette->fNative && palette->fNative->fHwnd) {
    ShowWindow(palette->fNative->fHwnd, SW_SHOWNORMAL);
    SetActiveWindow(palette->fNative->fHwnd);
  }
}
TObjectDialogWindow* FloatingPalette(int16_t id) {
  TDialogWindow* palette = PaletteOf(id);
  return palette && skMember(palette, TObjectDialogWindow::kClassId) ? static_cast<TObjectDialogWindow*>(palette) : nullptr;
}
// A world starting to run: every shown palette is hidden.
void HideWorldPalettes() {
  HidePalette(gFirstPaletteDialog);
  HidePalette(gSecondPaletteDialog);
}
}  // namespace

bool CommandStopsRun(int16_t number) {
  return number == cQuit || number == cQuitFromFrame || number == cNew || number == cClose || number == 0;
}

TDocumentWindow* TPaletteApp::MakeViewWindow() { return NewWindowById(kClipboardWindowId, nullptr); }

void TSKApp::ISKApp() {
  IApplication(this);
  fCommandQueue->fChunk += 20;
  SwitchMenuSet(gPlayerMode ? kPlayerMenuSet : kShellMenuSet);
  fOpenAtStartup = 1;
  CreateProgressIndicator();
}

TCommand* TSKApp::DoMenuCommand(int16_t command) {
  if (command < 0) return nullptr;
  if (command == cLeavePlayerMode || command == cPlayerMode) {
    gPlayerMode = command == cPlayerMode ? 1 : 0;
    SwitchMenuSet(gPlayerMode ? kPlayerMenuSet : kShellMenuSet);
    return nullptr;
  }
  return TFrameworkApp::DoMenuCommand(command);
}

void TSKApp::DoSetupMenus() {
  TFrameworkApp::DoSetupMenus();
  // Command 1 (the framework's memory information) shows nothing in this program: its item
  // in the debug menus stays greyed.
  for (int16_t c : {cMemoryInformation, cGadgetKind, cFirstMeasure, cMeasureVelocity}) EnableCommand(c, 0);
  for (int16_t c : {cHelpIndex, cHelpUsing, cHelpKeyboard, cHelpSearch, cHelpOnHelp, cAbout}) EnableCommand(c, 1);
  EnableCommand(cPlayerMode, !gPlayerMode);
  EnableCommand(cLeavePlayerMode, gPlayerMode != 0);
}

void TSKApp::PostCommand(TCommand* command) {
  // The undo rule (an undo of a world change with a recorded snapshot stops the run too)
  // comes with the world's change commands.
  if (command && CommandStopsRun(command->fNumber) && gStopRunningSimulation) gStopRunningSimulation();
  TFrameworkApp::PostCommand(command);
}

void TSKApp::ShowError(int16_t code, int32_t message) {
  if (code == kMemFullErr && message == 0) {
    const int32_t open = fDocuments ? fDocuments->fCount : 0;
    message = MakeMessage(kRunMessageList, open < 2 ? kOneDocumentHint : kManyDocumentsHint);
  }
  TFrameworkApp::ShowError(code, message);
}

void TSKApp::AddDocument(TDocument* document) {
  TFrameworkApp::AddDocument(document);
  gOneDocumentOpen = fDocuments && fDocuments->fCount == 1;
}

void TSKApp::RemoveDocument(TDocument* document) {
  TFrameworkApp::RemoveDocument(document);
  gOneDocumentOpen = fDocuments && fDocuments->fCount == 1;
  if (!fDocuments || fDocuments->fCount == 0) {
    HidePalette(gFirstPaletteDialog);
    HidePalette(gSecondPaletteDialog);
  }
}

int16_t TSKApp::KindOfFileType(int16_t, const OpenFileReply* reply) {
  return reply ? ::KindOfFileType(reply->fileType) : 1204;
}

TDocument* TSKApp::DoMakeDocument(int16_t kind) { return NewSKDoc(kind); }

TDocumentWindow* TSKApp::FrontDocumentWindow() {
  TDocumentWindow* w = ActiveDocumentWindow();
  return w && w->IsShown() ? w : nullptr;
}

void InitApplicationModule() {
  gFirstPaletteDialog = gSecondPaletteDialog = nullptr;
  gCreatorCode = kWorldCreator;
  gApplicationName = PString("Skelvar II");
  // The application's values of other modules' defaults, in force because this module is last:
  // the constraints' width base and the main view's grid limits.
  gDefaultWidthBase = kApplicationWidthBase;
  ApplyApplicationGridLimits();
}

void TermApplicationModule() { gApplicationName = PString(); }

void MakePaletteDialogs() {
  gFirstPaletteDialog = NewDialogWindow(10000, nullptr);
  FailIfNull(gFirstPaletteDialog);
  gShowWorldPalette = ShowWorldPalette;
  gHideWorldPalettes = HideWorldPalettes;
  gFloatingPalette = FloatingPalette;
  gSecondPaletteDialog = NewDialogWindow(10100, nullptr);
  FailIfNull(gSecondPaletteDialog);
  if (skMember(gApplication, TSKApp::kClassId)) SwitchMenuSet(gPlayerMode ? kPlayerMenuSet : kShellMenuSet);
}

void FreePaletteDialogs() {
  gFloatingPalette = nullptr;  // a world that outlives them has no palettes to tell
  for (TDialogWindow** palette : {&gFirstPaletteDialog, &gSecondPaletteDialog}) {
    TDialogWindow* p = std::exchange(*palette, nullptr);
    if (!p) continue;
    // The native dialog owns its window object and frees it with itself.
    if (p->fNative) p->fNative->Free();
    else p->Free();
  }
}
