// The application object and the program's own event loop: queued commands before events,
// idle calls along the target chain at each handler's interval, accelerator translation,
// menu set-up, and failures that end their event cycle (shown only at the outermost one).
#pragma once

#include "core/command.h"
#include "core/event_handler.h"
#include "platform/accelerator.h"
#include "toolbox/dynarray.h"
#include "toolbox/blocks.h"
#include "toolbox/pstring.h"
#include "toolbox/types.h"

#include <string>
#include <vector>

class TDocument;

// What OpenOld is handed for a file to open.
struct OpenFileReply {
  int16_t good = 0;
  FourCharCode fileType = 0;
  int16_t dirRef = 0;
  PString name;
};

// Commands by fPriority ascending; a command goes after every queued one of equal priority.
class TCommandQueue : public TSortedList {
 public:
  SK_CLASS(586, TSortedList)
  int Compare(NonAbstractObject* value, NonAbstractObject* element) override;
  void InsertCommand(TCommand* command);
};

class TDocumentWindow;
class TView;
class TClipboardView;

// The clipboard claims made while one command runs: they are settled when its DoIt ends.
struct ClipboardClaims {
  std::vector<TView*> claimed;   // the views that became the owner
  std::vector<TView*> released;  // the owners they displaced, freed once the command succeeds
};

class TFrameworkApp : public TEventHandler {
 public:
  SK_CLASS(585, TEventHandler)
  ~TFrameworkApp() override;

  int32_t fNextIdleInterval = 0;  // ticks until the next idle call is due; 0 at once
  int32_t fAppLastIdleTick = 0;
  TCommandQueue* fCommandQueue = nullptr;
  int16_t fOpenAtStartup = 0;
  TCommand* fLastCommand = nullptr;
  // While nonzero no queued command is performed: the program is inside an engine call, whose
  // world no command may change or free; the commands wait until the call has returned.
  int16_t fCommandsHeld = 0;
  // Set while the queue asks its commands whether they are ready: an asking that a command's
  // answer sets off (a window message it causes) finds nothing ready.
  int16_t fAskingQueue = 0;
  // Of the platform application: the main window and the accelerator table.
  plat::HWND fMainWindow = nullptr;
  plat::HACCEL fAccelTable = 0;
  TObjectList* fDocuments = nullptr;
  TObjectList* fWindows = nullptr;
  // The clipboard: the view that Cut, Copy, Paste and the system clipboard talk to, the owner
  // before it (released by the next claim), and the application's own viewer view, the owner
  // while no copy holds the clipboard.
  TView* fClipboardOwner = nullptr;
  TView* fPreviousClipboardOwner = nullptr;
  TClipboardView* fClipboardView = nullptr;
  bool fOwnerIsClipboardView = false;
  bool fClipboardExported = false;      // the owner's data is on the system clipboard
  // The system clipboard's change count when the owner took it or published its data: a
  // change since then is another program's (or another part of this one's) newer data.
  plat::DWORD fOwnerSequence = 0;
  bool fClipboardOwnerChanged = false;  // a claim was made during the running command
  ClipboardClaims* fCommandClaims = nullptr;  // of the innermost running command

  void ChainHook() override {}
  void ChainHookWith(int32_t) override {}
  TCommand* DoKeyCommand(int16_t, int16_t, const plat::MSG*) override { return nullptr; }
  TCommand* DoCommandKey(int16_t key, const plat::MSG* event) override;
  TCommand* DoMenuCommand(int16_t command) override;
  void DoSetupMenus() override;
  void CommitLastCommand() override;
  TCommand* GetLastCommand() override { return fLastCommand; }
  TCommand* NextQueuedCommand() override;
  void PerformCommand(TCommand* command) override;
  void PostCommand(TCommand* command) override;

  virtual void InitMainWindow();
  virtual void MainEventLoop();
  virtual TCommand* HandleEvent(const plat::MSG& event);
  virtual void PollEvent(bool mayIdle);
  virtual void Run();
  // The accelerators, then the keyboard-handler window's dialog keys; whether one took it.
  virtual bool ProcessDlgMsg(const plat::MSG& message);
  // The window whose dialog keys (Tab, Enter, Escape) the loop handles; null when none.
  virtual plat::HWND KeyboardHandlerWindow();
  bool ProcessAccels(const plat::MSG& message);     // the accelerator table's command
  bool ProcessMDIAccels(const plat::MSG& message);  // the MDI children's system keys
  // The front-most shown document window; null when none.
  virtual TDocumentWindow* FrontDocumentWindow();
  TDocument* FrontDocument();  // of the front document window
  // A new, uninitialised document of the kind; the program's application makes its documents.
  virtual TDocument* DoMakeDocument(int16_t kind) { (void)kind; return nullptr; }
  // The document kind for an open-file reply (null for a new document): the command here.
  virtual int16_t KindOfFileType(int16_t command, const OpenFileReply* reply) { (void)reply; return command; }
  // A new untitled document with its windows, shown; a failure frees it and passes on.
  virtual void OpenNew(int16_t command);
  // The document of the file, read and shown; one that is open already comes to the front.
  virtual void OpenOld(int16_t command, const OpenFileReply& reply);
  virtual void AddDocument(TDocument* document);
  virtual void RemoveDocument(TDocument* document);
  virtual void SetupTheMenus();
  virtual TCommand* MenuEvent(int32_t menuItem);
  virtual void ShowError(int16_t code, int32_t message);
  // The about command (1): the memory information dialog "ABOUTDIALOG", modal over the main
  // window.
  virtual void ShowAboutDialog();
  virtual bool UpdateCursorRegion() { return false; }  // the document windows set cursors
  // The window that shows the clipboard's view; none in the framework.
  virtual TDocumentWindow* MakeViewWindow() { return nullptr; }
  // Makes the view the clipboard owner; notes whether it is the clipboard view.
  virtual void SetClipboardOwner(TView* view);
  // Closes every document, the last opened first; false when the user cancelled or a save
  // failed (its alert shown): the quit flag is then clear and the documents left stay open.
  virtual bool CloseAllDocuments();
};

extern TFrameworkApp* gApplication;
// Set whenever the application posts a command: idle work that prepares for the user's next
// action may run (the world's creation trackers); the idle work clears it when it backs off.
extern bool gPreloadAllowed;
extern TCommand* gCommandProduced;  // made while the current message was dispatched
extern int16_t gQuitting;           // set while the application quits; a cancel clears it

// Program-wide state of the loop.
struct EventLoopState {
  bool quit = false;        // WM_QUIT came: MainEventLoop ends
  int16_t idleState = 0;    // 1 between the begin and end idle phases
  int16_t eventDepth = 0;   // nesting of PollEvent
  bool firstIdle = true;    // cleared by the first idle moment
  int startShowState = plat::SW_SHOWNORMAL;
  std::string startDocument;  // the command line, when not empty
  plat::HWND splash = nullptr;
  plat::MSG currentEvent;
  int32_t lowMemoryInterval = 7200;  // ticks between low-memory warnings
  int32_t nextWarningTick = 0;
};
EventLoopState& LoopState();

void IApplication(TFrameworkApp* app);
// Makes the view (a new scrap view of a copy) the clipboard owner and puts its data on the
// system clipboard at once: the owner before the current one is released, the current one
// remembered. During a command the release and the publishing wait until its DoIt has
// succeeded; a failure puts both owners back and frees the new view.
void ClaimClipboard(TFrameworkApp* app, TView* view);
// Whether the clipboard offers the type to paste: the owner's data while a copy of the program
// holds it, else the system clipboard's. A type found becomes the paste type of the menu pass.
bool ClipboardOffersType(TFrameworkApp* app, FourCharCode type);
// Reads the clipboard through its owner when the menu pass found data to paste: the paste
// type in `type` (0 when there is none) and the data in the block when one is given; answers
// the data's size (0 when nothing was read). A failed read is raised.
int32_t ReadScrapInto(TFrameworkApp* app, Handle block, FourCharCode* type);
// Puts the owner's data on the system clipboard unless it is there already (the application's
// own view has none); a refusal is raised as a failure.
void PublishClipboard(TFrameworkApp* app);
// The frame is deactivated: a last command that affects the clipboard is committed, and a
// copy's data that is not yet on the system clipboard is put there.
void CommitOnDeactivate(TFrameworkApp* app);
void SetTarget(TFrameworkApp* app, TEventHandler* handler);
void HandleIdle(TFrameworkApp* app, IdlePhase phase);
void WarnLowResources(TFrameworkApp* app);
void SetUndoText(int16_t done, int16_t number);
void DispatchEvent(TFrameworkApp* app, const plat::MSG& message);
void FlushEvents(TFrameworkApp* app);
// Runs the open-file dialog; false when cancelled (the reply's type is then 0xFFFFFFFF).
bool AskFileToOpen(TFrameworkApp* app, int16_t command, OpenFileReply* reply);
// Waits for a message up to `ticks`; false for a null event (the wait's timer ran out).
bool WaitForEvent(TFrameworkApp* app, int32_t ticks, plat::MSG* message);
// Takes one message of the selector's kind without waiting.
bool PollForEvent(TFrameworkApp* app, uint16_t selector, plat::MSG* message);
// Runs the tracking loop of a command; answers the command to carry out, or null.
TCommand* TrackMouseLoop(TFrameworkApp* app, TCommand* command);

// Event selectors of PollForEvent.
enum : uint16_t {
  kSelectKeys = 0x000C, kSelectButtonDown = 6, kSelectButtonUp = 7, kSelectMouseMove = 0xDEAD,
  kSelectButtonWaiting = 0xBEEF, kSelectDoubleClick = 0xDBC1, kSelectAllButButtons = 0,
  kSelectAny = 0xFFFF
};
