/*
 * Runs the application's message loop, its command queue and the carrying out of commands. A pass
 * of PollEvent either performs one queued command or waits for a message; a command that the
 * message gives rise to is queued and runs on a later pass. PerformCommand takes it through mouse
 * tracking, DoIt, the settling of the clipboard and the record kept for undo. The steps share
 * LoopState(), gTarget, the target the idle and menu calls start from, and gCommandProduced.
 * IApplication has to run before the loop, as it makes the queue and the lists and installs the
 * callbacks through which lower layers reach the application.
 */
#include "app/application.h"

#include "app/clipboard_views.h"
#include "app/document.h"
#include "app/document_window.h"
#include "app/file_document.h"
#include "app/menu_commands.h"
#include "app/world_change.h"
#include "platform/native_clipboard.h"
#include "platform/cp1252.h"
#include "platform/dialog.h"
#include "platform/mdi.h"
#include "platform/message_loop.h"
#include "platform/msgbox.h"
#include "toolbox/clipboard.h"
#include "toolbox/failure.h"
#include "toolbox/filedialog.h"
#include "toolbox/files.h"
#include "toolbox/blocks.h"
#include "toolbox/menus.h"
#include "toolbox/port.h"
#include "toolbox/resources.h"
#include "toolbox/services.h"
#include "toolbox/text.h"
#include "toolbox/utilities.h"
#include "app/app_commands.h"

#include <algorithm>

using namespace plat;

TFrameworkApp* gApplication = nullptr;
// HandleEvent empties this before it dispatches a message and hands its caller whatever is there
// afterwards.
TCommand* gCommandProduced = nullptr;
// Back to 0 when a failed or cancelled close stops CloseAllDocuments, or through the clearQuitFlag
// service.
int16_t gQuitting = 0;

// The static is made on the first call, so it does not depend on the order in which other globals
// are constructed.
EventLoopState& LoopState() {
  static EventLoopState s;
  return s;
}

namespace {

constexpr UINT kIdleTimer = 1;
// Ticks of 1/60 s to the wait's milliseconds, without overflow at "never"; the idle timer
// takes at most 65535 ms, after which the loop simply waits again.
UINT TicksToTimerMs(int32_t ticks) {
  // Rounded up: a wait a fraction of a millisecond short of the interval would find it not
  // yet over and wait a whole interval more.
  int64_t ms = (int64_t(std::max<int32_t>(ticks, 0)) * 50 + 2) / 3;
  // A tick is 50/3 ms: 1 tick gives 52/3 = 17 ms, 3 ticks give 152/3 = 50, and zero or a negative
  // count gives 0. The cap takes effect from 3933 ticks on, where the sum is 65550.
  return UINT(std::min<int64_t>(ms, 65535));
}

// The first time a wait ends without a message: the main window appears, the splash goes and
// the start document opens.
void FirstIdleMoment(TFrameworkApp* app) {
  EventLoopState& s = LoopState();
  if (!s.firstIdle) return;
  // Cleared before the work below, so a failure or a nested wait while the document opens does not
  // start it all again.
  s.firstIdle = false;
  if (app->fMainWindow) ShowWindow(app->fMainWindow, s.startShowState);
  if (s.splash) {
    DestroyWindow(s.splash);
    s.splash = nullptr;
  }
  if (!app->fOpenAtStartup) return;
  if (s.startDocument.empty()) {
    app->OpenNew(41470);
    return;
  }
  // The command line names the file in the system's encoding; the program's names are
  // Windows-1252, and a name that cannot be written in it is refused as such.
  bool lossless = true;
  const std::string name = plat::ToCp1252(QString::fromLocal8Bit(s.startDocument.c_str()), &lossless);
  if (!lossless) RaiseFailure(kNameCharsetErr, 0);
  // Checked before the PString is made: 255 characters pass, 256 are refused.
  if (name.size() > 255) RaiseFailure(kBadNameErr, 0);
  OpenFileReply reply;
  reply.name = PString(name);
  // No file dialog has supplied a type here, so it is found from the name.
  reply.fileType = GetFileTypeCode(reply.name);
  app->OpenOld(41470, reply);
}

// While the loop waits, the drawing port gives back the window DC it holds (its objects kept
// aside) and takes it again afterwards, unless it got a new one meanwhile. No DC is held
// across a wait, and the port never draws through one given back.
class HeldContextGiveBack {
 public:
  HeldContextGiveBack() {
    // In these cases dc_ stays 0, which tells the destructor that there is nothing to take back.
    if (!gDraw.dc || !gDraw.window || gDraw.phase != 2 || gDraw.recording) return;
    dc_ = gDraw.dc;
    window_ = gDraw.window;
    // Selecting stock objects takes the port's own brush, pen and font out of the DC, so they
    // outlive its release and can be selected again later.
    brush_ = SelectObject(dc_, GetStockObject(BLACK_BRUSH));
    pen_ = SelectObject(dc_, GetStockObject(BLACK_PEN));
    font_ = SelectObject(dc_, GetStockObject(SYSTEM_FONT));
    ReleaseDC(window_, dc_);
    // Zero shows code that runs during the wait that the port holds no DC; a value other than zero
    // afterwards means it got a new one.
    gDraw.dc = 0;
  }
  ~HeldContextGiveBack() {
    if (!dc_) return;
    // With a new DC in use or the window gone, the saved objects have nowhere to return to, so
    // they are given up here.
    if (gDraw.dc || !IsWindow(window_)) {
      DeleteObject(brush_);  // stock objects stay
      DeleteObject(pen_);
      skReleaseFont(HFONT(font_));
      return;
    }
    // This need not be the DC that was released, so the three objects are selected into it anew.
    HDC again = GetDC(window_);
    SelectObject(again, brush_);
    SelectObject(again, pen_);
    SelectObject(again, font_);
    gDraw.dc = again;
  }
  // A copy would take the DC back, or delete the objects, a second time.
  HeldContextGiveBack(const HeldContextGiveBack&) = delete;
  HeldContextGiveBack& operator=(const HeldContextGiveBack&) = delete;

 private:
  HDC dc_ = 0;
  HWND window_ = nullptr;
  HGDIOBJ brush_ = 0, pen_ = 0, font_ = 0;
};

}  // namespace

namespace {
bool WaitForMessage(TFrameworkApp* app, int32_t ticks, MSG* message);
}

// ---- Command queue ----------------------------------------------------------------------------

int TCommandQueue::Compare(NonAbstractObject* value, NonAbstractObject* element) {
  int16_t a = static_cast<TCommand*>(value)->fPriority, b = static_cast<TCommand*>(element)->fPriority;
  return a < b ? -1 : a > b ? 1 : 0;
}

// The command goes in front of the first one with a higher fPriority, so equal priorities keep
// their order of arrival. With 1, 2, 2, 5 queued, a new 2 goes to position 4; when no priority is
// higher it goes to fCount + 1, the end. List positions count from 1.
void TCommandQueue::InsertCommand(TCommand* command) {
  int32_t at = fCount + 1;
  for (int32_t i = 1; i <= fCount; ++i)
    if (Compare(command, ListAt(i, this)) < 0) {
      at = i;
      break;
    }
  ListInsertAt(this, command, at);
}

// ---- Application ------------------------------------------------------------------------------

void IApplication(TFrameworkApp* app) {
  gApplication = app;
  gTarget = app;
  ApplicationServices& core = AppServices();
  core.application = app;
  // The callbacks look the application up through gApplication instead of keeping app, because the
  // destructor sets that pointer to null.
  core.setTarget = [](TEventHandler* handler) { SetTarget(gApplication, handler); };
  core.takeButtonUp = [] {
    MSG m;
    return gApplication && PollForEvent(gApplication, kSelectButtonUp, &m);
  };
  core.unqueueCommand = [](TCommand* command) {
    if (gApplication && gApplication->fCommandQueue) ListDelete(command, gApplication->fCommandQueue);
  };
  app->fAppLastIdleTick = app->fNextIdleInterval = 0;
  // Null until the queue exists; PostCommand, NextQueuedCommand and the destructor test for that.
  app->fCommandQueue = nullptr;
  app->fLastCommand = nullptr;
  app->fAccelTable = LoadAccelerators(GetResourceInstance(), "SHELL");
  InitEventHandler(app, nullptr);
  app->fWindows = NewList();
  // The nothrow form gives null when memory runs out, which FailIfNull turns into a failure of the
  // framework's own kind.
  app->fCommandQueue = new (std::nothrow) TCommandQueue;
  FailIfNull(app->fCommandQueue);
  ListInit(app->fCommandQueue);
  app->fCommandQueue->fChunk = 26;
  app->fOpenAtStartup = 1;
  app->fDocuments = NewList();
  // The application's own clipboard owner: without a superview it has no window and draws
  // nothing.
  app->fClipboardView = NewClipboardView();
  FailIfNull(app->fClipboardView);
  app->fClipboardView->IClipboardView(nullptr);
  app->SetClipboardOwner(app->fClipboardView);

  Services().mainWindow = [] { return gApplication ? gApplication->fMainWindow : nullptr; };
  Services().clearQuitFlag = [] { gQuitting = 0; };
  MenuLayerServices& m = MenuServices();
  m.setAccelerators = [](HACCEL table) {
    if (gApplication) gApplication->fAccelTable = table;
  };
  m.documentCount = [] { return gApplication && gApplication->fDocuments ? int(gApplication->fDocuments->fCount) : 0; };
  m.documentInfo = [](int index, PString& title, bool& active) {
    // The menu layer counts documents from 0, the list from 1: index 0 is list item 1. A missing
    // document gives an empty title and is not active.
    auto* doc = static_cast<TDocument*>(ListAt(index + 1, gApplication->fDocuments));
    title = doc ? doc->fFileName : PString();
    active = doc && doc->FirstWindowActive();
  };
  InstallInputFilter();
}

TFrameworkApp::~TFrameworkApp() {
  if (fLastCommand && fLastCommand->fFreesOnCompletion) fLastCommand->Free();
  fLastCommand = nullptr;
  // A slot is emptied before its view is compared with both slots. A view standing in both is
  // therefore skipped on the first turn, while the second slot still holds it, and freed on the
  // second. The application's own view is left to the line after the loop.
  for (TView** v : {&fClipboardOwner, &fPreviousClipboardOwner}) {
    TView* owner = std::exchange(*v, nullptr);
    if (owner && owner != fClipboardView && owner != fClipboardOwner && owner != fPreviousClipboardOwner) owner->Free();
  }
  if (TClipboardView* view = std::exchange(fClipboardView, nullptr)) view->Free();
  ListFreeIfNotNull(fWindows);
  ListFreeIfNotNull(fDocuments);
  if (fCommandQueue) {
    // Queued commands that free on completion are the queue's; the others belong to whoever
    // made them and leave the queue as they are freed.
    TCommandQueue* q = std::exchange(fCommandQueue, nullptr);
    // fCommandQueue is already null here, so a command that calls unqueueCommand while being freed
    // does not touch the list being emptied.
    while (q->fCount > 0) {
      auto* c = static_cast<TCommand*>(ListPopFirst(q));
      if (c && c->fFreesOnCompletion) c->Free();
    }
    q->Free();
  }
  // An application that is not the current one leaves the shared pointers and services to the one
  // that is.
  if (gApplication == this) {
    gApplication = nullptr;
    Services().mainWindow = nullptr;
    AppServices() = ApplicationServices{};
  }
  if (gTarget == this) gTarget = nullptr;
}

// Zeroing the interval makes the next idle wait as short as it can be, so the new target's chain
// gets its idle turn without sitting out the wait worked out for the old one. A null handler is
// accepted; the menu code then falls back on the application.
void SetTarget(TFrameworkApp* app, TEventHandler* handler) {
  if (!app || gTarget == handler) return;
  gTarget = handler;
  app->fNextIdleInterval = 0;
}

void TFrameworkApp::InitMainWindow() {}

void TFrameworkApp::Run() {
  LoopState().eventDepth = 0;
  InitMainWindow();
  MainEventLoop();
}

// The quit flag is looked at between passes, so the pass in which HandleEvent meets WM_QUIT still
// runs to its end.
void TFrameworkApp::MainEventLoop() {
  LoopState().idleState = 0;
  while (!LoopState().quit) PollEvent(true);
}

// The depth counts passes nested inside one another, as when a command runs the loop again. It is
// counted down after a failure too, because CatchFailure returns instead of passing the failure
// on.
void TFrameworkApp::PollEvent(bool mayIdle) {
  EventLoopState& s = LoopState();
  ++s.eventDepth;
  std::optional<Failure> failure = CatchFailure([&] {
    // A queued command takes the whole pass, so the commands that are ready run before the loop
    // waits for another message.
    if (TCommand* c = NextQueuedCommand()) {
      PerformCommand(c);
      return;
    }
    bool beganIdle = false;
    // The high word of GetQueueStatus tells what is in the queue now. When it is 0 the wait is
    // likely to last, so idling begins before it, and the menus are up to date while the user does
    // nothing.
    if (mayIdle && fNextIdleInterval > 0 && HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0 && s.idleState == 0) {
      HandleIdle(this, kIdleBegin);
      s.idleState = 1;
      beganIdle = true;
    }
    UpdateCursorRegion();
    MSG m;
    if (WaitForEvent(this, mayIdle ? fNextIdleInterval : 0, &m)) {
      // The handlers are told that idling has ended before the message is dispatched, so they can
      // put things back before it acts.
      if (s.idleState == 1) {
        HandleIdle(this, kIdleEnd);
        s.idleState = 0;
      }
      DispatchEvent(this, m);
    } else if (!(beganIdle && fNextIdleInterval != 0)) {
      // Reached when the wait ended without a message. A pass that has just begun idling comes
      // here only if the interval is 0, meaning that a handler wants another turn at once.
      HandleIdle(this, IdlePhase(s.idleState));
      s.idleState = 1;
    }
  });
  --s.eventDepth;
  // A failure with code 0 is silent: no alert appears, but the menu bar is still redrawn.
  if (failure && s.eventDepth == 0) {
    if (failure->code != 0) ShowError(failure->code, failure->message);
    RedrawMenuBar();
  }
}

bool WaitForEvent(TFrameworkApp* app, int32_t ticks, MSG* message) {
  bool got;
  {
    // The inner block ends before FirstIdleMoment, so the port has its DC again when the start
    // document opens.
    HeldContextGiveBack giveBack;
    got = WaitForMessage(app, ticks, message);
  }
  if (!got) FirstIdleMoment(app);
  return got;
}

namespace {
bool WaitForMessage(TFrameworkApp* app, int32_t ticks, MSG* message) {
  HWND timerWindow = app->fMainWindow && IsWindow(app->fMainWindow) ? app->fMainWindow : nullptr;
  // Without a window SetTimer ignores kIdleTimer and makes up an id, so the value it returns is
  // the one given to KillTimer.
  UINT id = SetTimer(timerWindow, kIdleTimer, TicksToTimerMs(ticks), nullptr);
  MSG m;
  // The result is not needed: for WM_QUIT GetMessage returns 0 but still fills in m, and
  // HandleEvent ends the loop when it meets that message.
  GetMessage(&m, nullptr, 0, 0);
  // Painting during the wait does not end it.
  while (m.message == WM_PAINT) {
    TranslateMessage(&m);
    DispatchMessage(&m);
    GetMessage(&m, nullptr, 0, 0);
  }
  KillTimer(timerWindow, id);  // timer messages are made when due, so none is left behind
  // A WM_TIMER counts as the end of the wait and is not handed on; the caller's message is then
  // left as it was.
  bool got = m.message != WM_TIMER;
  if (got) *message = m;
  return got;
}
}  // namespace

// The key messages run from WM_KEYDOWN to this one.
constexpr UINT kLastKeyMessage = 0x108;

// Looks for a message without waiting. A poll that finds nothing counts as a first idle moment
// too, so the start-up work can be done from here.
bool PollForEvent(TFrameworkApp* app, uint16_t selector, MSG* message) {
  constexpr UINT take = UINT(PM_REMOVE) | UINT(PM_NOYIELD);
  HeldContextGiveBack giveBack;
  bool got = false;
  switch (selector) {
    case kSelectKeys: got = PeekMessage(message, nullptr, WM_KEYDOWN, kLastKeyMessage, take); break;
    case kSelectButtonDown: got = PeekMessage(message, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, take); break;
    case kSelectButtonUp: got = PeekMessage(message, nullptr, WM_LBUTTONUP, WM_LBUTTONUP, take); break;
    case kSelectMouseMove: got = PeekMessage(message, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, take); break;
    case kSelectButtonWaiting:
      // Without PM_REMOVE the button message stays in the queue, for a later poll to take.
      got = PeekMessage(message, nullptr, WM_LBUTTONDOWN, WM_LBUTTONUP, PM_NOYIELD);
      break;
    case kSelectDoubleClick:
      // Only double clicks in the drawing port's window count. The give-back above clears the
      // port's DC but not its window, so the test still holds.
      got = gDraw.window && PeekMessage(message, gDraw.window, WM_LBUTTONDBLCLK, WM_LBUTTONDBLCLK, take);
      break;
    case kSelectAllButButtons:
      // Two ranges leave out just WM_LBUTTONDOWN and WM_LBUTTONUP, which lie between WM_MOUSEMOVE
      // and WM_LBUTTONDBLCLK. Messages of the other mouse buttons are still taken.
      got = PeekMessage(message, nullptr, 0, WM_MOUSEMOVE, take) ||
            PeekMessage(message, nullptr, WM_LBUTTONDBLCLK, 0xFFFF, take);
      break;
    default: got = PeekMessage(message, nullptr, 0, 0, take); break;
  }
  if (!got) FirstIdleMoment(app);
  return got;
}

void DispatchEvent(TFrameworkApp* app, const MSG& message) {
  LoopState().currentEvent = message;
  TCommand* c = app->HandleEvent(LoopState().currentEvent);
  // Posted and not performed here, so it takes its place by priority and runs outside the handling
  // of this message.
  if (c) app->PostCommand(c);
}

TCommand* TFrameworkApp::HandleEvent(const MSG& event) {
  // Cleared first, so a command left from earlier is not taken for this event's.
  gCommandProduced = nullptr;
  if (event.message == WM_QUIT) {
    LoopState().quit = true;
    return nullptr;
  }
  // The keyboard-handler window's dialog keys come before the child windows' system keys;
  // without one, the system keys and then the accelerators.
  const bool taken = KeyboardHandlerWindow()
                         ? ProcessDlgMsg(event) || ProcessMDIAccels(event) || ProcessAccels(event)
                         : ProcessMDIAccels(event) || ProcessAccels(event);
  // The tests above stop at the first taker, and a message that was taken must not be dispatched
  // as well, or the key would act twice.
  if (!taken) {
    TranslateMessage(&event);
    DispatchMessage(&event);
  }
  return std::exchange(gCommandProduced, nullptr);
}

HWND TFrameworkApp::KeyboardHandlerWindow() {
  // The active modeless dialog (a palette) takes its own keys: Enter, Escape, Tab and its
  // fields'. The document windows have no dialog keys: their keys are the views' typing.
  HWND active = GetActiveWindow();
  return IsDialog(active) && !IsModalDialog(active) ? active : nullptr;
}

bool TFrameworkApp::ProcessAccels(const MSG& message) {
  return fAccelTable && fMainWindow && TranslateAccelerator(fMainWindow, fAccelTable, &message);
}

bool TFrameworkApp::ProcessMDIAccels(const MSG& message) {
  HWND client = MDIClient();
  return client && TranslateMDISysAccel(client, &message);
}

bool TFrameworkApp::ProcessDlgMsg(const MSG& message) {
  // A key the accelerators took is taken: translated again after the dialog's turn, it
  // would give its command twice.
  if (ProcessAccels(message)) return true;
  HWND handler = KeyboardHandlerWindow();
  if (!handler) return false;
  // IsDialogMessage wants a pointer it may write through, and the caller's message is const.
  MSG copy = message;
  return IsDialogMessage(handler, &copy);
}

// Commands that come out of these messages are only queued; they run when a later pass asks the
// queue.
void FlushEvents(TFrameworkApp* app) {
  MSG m;
  while (PollForEvent(app, kSelectAny, &m)) DispatchEvent(app, m);
}

// ---- Idle -------------------------------------------------------------------------------------

namespace {
struct IdlePass {
  TFrameworkApp* app;
  IdlePhase phase;
  // One reading of the clock serves the whole chain, so the remaining times are measured from the
  // same moment.
  int32_t now;
};

// Unsigned subtraction stays right when the tick count passes the largest int32_t: from 0x7FFFFFFF
// to 0x80000000 is 1 tick.
int32_t since(int32_t now, int32_t then) { return int32_t(uint32_t(now) - uint32_t(then)); }

void IdleStep(TEventHandler* h, void* data) {
  auto* pass = static_cast<IdlePass*>(data);
  if (h->fIdleInterval == kNeverIdle) return;
  // When idling begins or ends a handler is called whatever its interval; in between, only once
  // the interval is over. With an interval of 60 and a last turn at tick 1000, tick 1030 is too
  // early.
  if (!(pass->phase == kIdleContinue && since(pass->now, h->fLastIdleTick) < h->fIdleInterval)) {
    if (h->DoIdle(pass->phase) != 0) return;  // the handler may be gone
    h->fLastIdleTick = pass->now;
  }
  // A last tick of 0 counts as no turn yet and asks for a full interval. Otherwise this is the
  // time left: 1000 + 60 - 1030 = 30 ticks.
  int32_t remaining = h->fLastIdleTick == 0
                          ? h->fIdleInterval
                          : int32_t(uint32_t(h->fLastIdleTick) + uint32_t(h->fIdleInterval) - uint32_t(pass->now));
  remaining = std::max<int32_t>(remaining, 0);
  // HandleIdle puts kNeverIdle here before the pass, so what remains is the shortest wait that a
  // handler in the chain needs.
  pass->app->fNextIdleInterval = std::min(pass->app->fNextIdleInterval, remaining);
}
}  // namespace

void HandleIdle(TFrameworkApp* app, IdlePhase phase) {
  int32_t now = skTickCount();
  if (phase == kIdleBegin) {
    // While memory is sufficient the warning time is moved up to now, so the next shortage is
    // reported without sitting out what is left of an old interval.
    if (IsMemoryLow()) WarnLowResources(app);
    else LoopState().nextWarningTick = now;
    app->SetupTheMenus();
  }
  // Nothing in the chain is due before the shortest interval is over, so only the cursor is
  // brought up to date.
  if (phase == kIdleContinue && since(now, app->fAppLastIdleTick) < app->fNextIdleInterval) {
    app->UpdateCursorRegion();
    return;
  }
  app->fNextIdleInterval = kNeverIdle;
  IdlePass pass{app, phase, now};
  ForEachInChain(gTarget, IdleStep, &pass);
  app->fAppLastIdleTick = now;
  app->UpdateCursorRegion();
}

void WarnLowResources(TFrameworkApp* app) {
  EventLoopState& s = LoopState();
  int32_t now = skTickCount();
  // An interval of 0 turns the warning off; otherwise it keeps quiet until the tick set by the
  // last one has passed.
  if (s.lowMemoryInterval == 0 || since(now, s.nextWarningTick) <= 0) return;
  MemoryFigures f = CurrentMemoryFigures();
  // Resources are blamed when less than 24 percent is free, and memory as well when less than 512
  // KB is: 10 percent with 400000 bytes names both, 10 percent with 600000 bytes only resources.
  // At 24 percent or more it is memory.
  const char* what = f.freeResourcePercent >= 24 ? "Memory" : f.freeBytes < 524288 ? "Memory and Resources" : "Resources";
  std::string text = std::string("Low on ") + what + ".  Some commands may not be enabled.";
  MessageBox(app->fMainWindow, text.c_str(), "Skelvar II", MB_SYSTEMMODAL | MB_ICONEXCLAMATION);
  // Counted from the tick read before the box opened, so the time it stays on screen is part of
  // the interval.
  s.nextWarningTick = now + s.lowMemoryInterval;
}

// ---- Menus ------------------------------------------------------------------------------------

TCommand* TFrameworkApp::DoCommandKey(int16_t, const MSG*) {
  SetupTheMenus();
  return nullptr;
}

namespace {
template <class T>
T* MakeMenuCommand(int16_t number) {
  T* c = NewCommand<T>();
  FailIfNull(c);
  return InitializeOrFree(c, [&](T& cmd) { cmd.IMenuCommand(number); });
}
}  // namespace

TCommand* TFrameworkApp::DoMenuCommand(int16_t command) {
  if (command == cMemoryInformation) return MakeMenuCommand<TAboutCommand>(command);
  if (command >= cNew && command <= cLastNew) return MakeMenuCommand<TNewCommand>(command);
  // Answered here so that the number does not go on to TEventHandler.
  if (command == cNoCommand) return nullptr;
  if (command >= cOpen && command <= cLastOpen) return MakeMenuCommand<TOpenCommand>(command);
  if (command == cQuit) return MakeMenuCommand<TQuitCommand>(command);
  if (command == cUndo) return MakeMenuCommand<TUndoCommand>(command);
  return TEventHandler::DoMenuCommand(command);
}

void TFrameworkApp::DoSetupMenus() {
  TEventHandler::DoSetupMenus();
  for (int16_t c : {cMemoryInformation, cQuit, cNoCommand}) EnableCommand(c, 1);
  // Under low memory, making, opening and arranging windows is disabled, while quitting stays
  // possible.
  bool low = IsMemoryLow();
  for (int16_t c : {cNew, cOpen, int16_t(cCascade | kTwinBit), int16_t(cTile | kTwinBit), int16_t(cArrangeIcons | kTwinBit)})
    EnableCommand(c, !low);
}

void TFrameworkApp::SetupTheMenus() {
  WithMenuRefresh(
      [](void* data) {
        auto* app = static_cast<TFrameworkApp*>(data);
        // Reset for this round; ClipboardOffersType sets it again when it is asked for a type that
        // the owner holds. ReadScrapInto returns nothing while it is 0.
        gScrapAvailable = 0;
        TEventHandler* target = gTarget ? gTarget : app;
        target->DoSetupMenus();
        TCommand* last = target->GetLastCommand();
        if (last && last->fCanUndo) {
          // A command bound to a document can be undone only while that document is in front. The
          // item's text is updated either way.
          if (!last->fDocument || last->fDocument == app->FrontDocument()) EnableCommand(cUndo, 1);
          SetUndoText(last->fDone, last->fNumber);
        }
      },
      this);
}

void SetUndoText(int16_t done, int16_t number) {
  // The last values are kept so that the menu text is not rebuilt each time the menus are set up.
  // They start at 1 and 0, so a first call with just these leaves the text as it is.
  static int16_t lastDone = 1, lastNumber = 0;
  if (done == lastDone && number == lastNumber) return;
  lastDone = done;
  lastNumber = number;
  PString text;
  skGetIndString(text, 248, number == -1 ? 11 : done ? 5 : 6);
  std::string t(text.view());
  if (number != 0 && number != -1) {
    PString label;
    GetCommandLabel(number, label);
    t += label.view();
  }
  t += "\bCtrl+Z";
  SetCommandText(cUndo, PString(t));
}

TCommand* TFrameworkApp::MenuEvent(int32_t menuItem) {
  // The high 16 bits hold the kind and the low 16 the item: 0x00050003 is kind 5, item 3.
  auto kind = int16_t(uint32_t(menuItem) >> 16);
  auto item = int16_t(menuItem & 0xFFFF);
  int16_t command = MenuItemToCommand(kind, item);
  if (command < 0 && kind == 5) return nullptr;
  TEventHandler* target = gTarget ? gTarget : this;
  TCommand* result = nullptr;
  std::optional<Failure> f = CatchFailure([&] { result = target->DoMenuCommand(command); });
  // A failure without a message of its own is raised again with the command number in its place,
  // so the alert can tell which command failed.
  if (f) RaiseFailure(f->code, f->message ? f->message : int32_t(command));
  return result;
}

// ---- Documents --------------------------------------------------------------------------------

void TFrameworkApp::OpenNew(int16_t command) {
  TDocument* doc = DoMakeDocument(KindOfFileType(command, nullptr));
  FailIfNull(doc);
  // AddDocument comes last: when a step before it fails, the document freed is not yet in the
  // list. The windows are shown only after all steps have succeeded.
  OnFailure(
      [&] {
        doc->DoInitialState();
        doc->DoMakeWindows(false);
        doc->DoMakeViews();
        PString title;
        doc->DefaultTitle(title);
        if (!title.empty()) doc->SetTitle(title);
        AddDocument(doc);
      },
      [&](const Failure&) { doc->Free(); });
  doc->ShowWindows();
}

void TFrameworkApp::OpenOld(int16_t command, const OpenFileReply& reply) {
  // A file that is already open is brought to the user's notice and not read into a second
  // document.
  if (TDocument* open = FindDocumentByName(reply.name)) {
    open->ShowAlreadyOpen();
    return;
  }
  TDocument* doc = DoMakeDocument(KindOfFileType(command, &reply));
  FailIfNull(doc);
  OnFailure(
      [&] {
        // The data is read first, so the windows and views are made for a document that already
        // has its contents.
        doc->ReadFromFile(reply, false);
        doc->DoMakeWindows(false);
        doc->DoMakeViews();
        doc->SetTitle(doc->fFileName);
        AddDocument(doc);
      },
      [&](const Failure&) { doc->Free(); });
  doc->ShowWindows();
}

void TFrameworkApp::AddDocument(TDocument* document) {
  // An index of 0 or less means that the list does not hold the document; adding it twice has no
  // effect beyond rebuilding the menu.
  if (fDocuments && ListGetIndex(document, fDocuments) <= 0) ListInsertLast(document, fDocuments);
  RebuildWindowMenu();
}

void TFrameworkApp::RemoveDocument(TDocument* document) {
  if (fDocuments) ListDelete(document, fDocuments);
  RebuildWindowMenu();
}

// The loop relies on a successful Close taking the document out of fDocuments; otherwise the count
// would not fall and it would not end.
bool TFrameworkApp::CloseAllDocuments() {
  while (fDocuments && fDocuments->fCount > 0) {
    auto* doc = static_cast<TDocument*>(ListLast(fDocuments));
    std::optional<Failure> f = CatchFailure([&] { doc->Close(); });
    if (f) {
      // One document that fails to close or is cancelled stops the whole quit. The cancellation
      // itself shows no alert.
      gQuitting = 0;
      if (f->code != kCancelled) ShowError(f->code, f->message);
      return false;
    }
  }
  return true;
}

bool AskFileToOpen(TFrameworkApp* app, int16_t, OpenFileReply* reply) {
  // Pending messages are handled before the dialog opens, so they do not wait behind it.
  FlushEvents(app);
  FileDialogReply chosen;
  PString name;
  RunFileDialog(PString(), name, &chosen, FileDialogKind::kOpen);
  if (!chosen.good) {
    reply->good = 0;
    reply->fileType = 0xFFFFFFFF;
    reply->name = PString();
    return false;
  }
  reply->good = 1;
  reply->fileType = chosen.fileType;
  reply->name = chosen.name;
  return true;
}

void TFrameworkApp::ShowError(int16_t code, int32_t message) { skErrorAlert(code, message); }

TDocumentWindow* TFrameworkApp::FrontDocumentWindow() {
  // The document windows front to back, as the MDI client stacks them.
  const HWND client = MDIClient();
  // GetTopWindow gives the frontmost child and GW_HWNDNEXT the one below it, so the first match is
  // the front one. Without a client the loop is not entered and the result is null.
  for (HWND h = client ? GetTopWindow(client) : nullptr; h; h = GetWindow(h, GW_HWNDNEXT)) {
    TOwlView* owl = TOwlView::Of(h);
    auto* window = owl ? dynamic_cast<TDocumentWindow*>(owl->fOwnerView) : nullptr;
    if (window && window->IsShown() && IsWindowVisible(h)) return window;
  }
  return nullptr;
}

TDocument* TFrameworkApp::FrontDocument() {
  TDocumentWindow* window = FrontDocumentWindow();
  return window ? window->fDocument : nullptr;
}

void TFrameworkApp::ShowAboutDialog() { TMemoryInfoDialog(MainWindowHandle(), "ABOUTDIALOG").Execute(); }

// ---- Commands ---------------------------------------------------------------------------------

bool gPreloadAllowed = false;

// The queue takes the command over. When there is none, a command that frees on completion is
// freed here, since nobody else would do it.
void TFrameworkApp::PostCommand(TCommand* command) {
  if (!command) return;
  gPreloadAllowed = true;
  if (fCommandQueue) fCommandQueue->InsertCommand(command);
  else if (command->fFreesOnCompletion) command->Free();
}

TCommand* TFrameworkApp::NextQueuedCommand() {
  // A call made while IsReady is running finds fAskingQueue set and gets null, so the list does
  // not change under the loop below.
  if (!fCommandQueue || fCommandsHeld > 0 || fAskingQueue) return nullptr;
  fAskingQueue = 1;
  struct Clear {
    int16_t& flag;
    ~Clear() { flag = 0; }
  } clear{fAskingQueue};
  for (int32_t i = 1; i <= fCommandQueue->fCount; ++i) {
    auto* c = static_cast<TCommand*>(ListAt(i, fCommandQueue));
    if (c && c->IsReady()) {
      // Commands not yet ready are passed over, so a later one may run before them. One that stays
      // queued keeps its place and can be returned again.
      if (!c->StaysQueued()) ListDeleteAt(i, fCommandQueue);
      return c;
    }
  }
  return nullptr;
}

void TFrameworkApp::CommitLastCommand() {
  // Emptied before Commit runs, so a nested call finds nothing to commit twice. A command that is
  // undone at this time is freed without being committed.
  TCommand* last = std::exchange(fLastCommand, nullptr);
  if (!last) return;
  if (last->fDone) last->Commit();
  if (last->fFreesOnCompletion) last->Free();
}

// ---- The clipboard's owner -------------------------------------------------------------------

namespace {
// Frees a displaced owner unless it is the application's own view or still an owner.
void ReleaseClipboardOwner(TFrameworkApp* app, TView* view) {
  if (!view || view == app->fClipboardView || view == app->fClipboardOwner || view == app->fPreviousClipboardOwner)
    return;
  view->Free();
}

// Something else has been put on the system clipboard since the owner took it or published
// its data: the owner's copy is no longer the newest, so the application's view takes over.
void FollowSystemClipboard(TFrameworkApp* app) {
  if (!app->fClipboardOwner || app->fOwnerIsClipboardView) return;
  // Windows raises this number when the clipboard's contents change, so an equal number means the
  // owner's copy is still the newest.
  if (GetClipboardSequenceNumber() == app->fOwnerSequence) return;
  TView* displaced = app->fClipboardOwner;
  // The owner is replaced first, because ReleaseClipboardOwner does not free a view that is still
  // in a slot.
  app->SetClipboardOwner(app->fClipboardView);
  ReleaseClipboardOwner(app, displaced);
}
}  // namespace

// Frees nothing: the caller settles what becomes of the old owner. The number read here is the
// mark against which FollowSystemClipboard sees later changes.
void TFrameworkApp::SetClipboardOwner(TView* view) {
  fClipboardOwner = view;
  fOwnerIsClipboardView = view && view == fClipboardView;
  fClipboardExported = false;
  fOwnerSequence = GetClipboardSequenceNumber();
}

void ClaimClipboard(TFrameworkApp* app, TView* view) {
  // The owners move down one place: with owner A and previous owner P, a claim by B leaves B as
  // owner and A as previous, and releases P.
  TView* released = std::exchange(app->fPreviousClipboardOwner, app->fClipboardOwner);
  app->SetClipboardOwner(view);
  app->fClipboardOwnerChanged = true;
  // Inside a command the views are only noted, since a failing DoIt needs P back. Outside one
  // there is nothing to undo, so P is freed and B published at once.
  if (ClipboardClaims* claims = app->fCommandClaims) {
    claims->claimed.push_back(view);
    claims->released.push_back(released);
  } else {
    ReleaseClipboardOwner(app, released);
    PublishClipboard(app);
  }
}

void PublishClipboard(TFrameworkApp* app) {
  TView* owner = app->fClipboardOwner;
  if (!owner || app->fOwnerIsClipboardView || app->fClipboardExported) return;
  // Marked first: a refused export is reported once, not at every later occasion.
  app->fClipboardExported = true;
  owner->WriteToClipboard();
  // The owner's own write raises the number as well; without reading it again,
  // FollowSystemClipboard would take that write for somebody else's.
  app->fOwnerSequence = GetClipboardSequenceNumber();
}

bool ClipboardOffersType(TFrameworkApp* app, FourCharCode type) {
  FollowSystemClipboard(app);
  TView* owner = app->fClipboardOwner;
  // While a view of the application holds the newest copy it alone decides; the system clipboard
  // is not asked even if that view lacks the type.
  if (owner && !app->fOwnerIsClipboardView) {
    if (!owner->ContainsClipType(type)) return false;
    gScrapAvailable = 1;
    gScrapType = type;
    return true;
  }
  return skClipboardHasType(type);
}

int32_t ReadScrapInto(TFrameworkApp* app, Handle block, FourCharCode* type) {
  *type = 0;
  FollowSystemClipboard(app);
  if (!gScrapAvailable || !app->fClipboardOwner) return 0;
  *type = gScrapType;
  // A negative result is an error code and is raised as a failure; 0 or more goes back to the
  // caller.
  const int32_t result = app->fClipboardOwner->ReadClipboard(block, gScrapType);
  if (result < 0) RaiseFailure(int16_t(result), 0);
  return result;
}

void CommitOnDeactivate(TFrameworkApp* app) {
  // Committing comes before publishing, so the copy can no longer be undone once other programs
  // can read it.
  if (app->fLastCommand && app->fLastCommand->fAffectsClipboard) app->CommitLastCommand();
  FollowSystemClipboard(app);  // an older copy never covers newer data
  PublishClipboard(app);
}

void TFrameworkApp::PerformCommand(TCommand* command) {
  if (!command) return;
  // An engine call pumping events must not see its world change under it.
  if (InEngineCall() && command->IsMember(TWorldChangeCommand::kClassId)) {
    PostCommand(command);
    return;
  }
  if (command->fTracksMouse) {
    // Tracking may hand back another command, having freed the first, or null when nothing is left
    // to do. The flags below are therefore read only after it.
    command = TrackMouseLoop(this, command);
    if (!command) return;
  }
  // Only these commands take the place of the last one; others leave it there to be undone. The
  // last command is committed before DoIt, so it stays committed even if DoIt fails.
  bool keep = command->fCanUndo || command->fCausesChange;
  if (keep) CommitLastCommand();
  // The clipboard as it was, put back exactly when DoIt fails after claiming it.
  TView* const ownerBefore = fClipboardOwner;
  TView* const previousBefore = fPreviousClipboardOwner;
  const bool exportedBefore = fClipboardExported;
  const DWORD sequenceBefore = fOwnerSequence;
  // Set to false to find out whether this command claims the clipboard; the earlier value is
  // joined in again at the end.
  const bool changedBefore = std::exchange(fClipboardOwnerChanged, false);
  ClipboardClaims claims;
  // Points to a local, so both the failing and the normal path put the outer value back before the
  // function ends.
  ClipboardClaims* const outer = std::exchange(fCommandClaims, &claims);
  OnFailure([&] { command->DoIt(); },
            [&](const Failure&) {
              fCommandClaims = outer;
              if (fClipboardOwnerChanged) {
                // Comes first, because SetClipboardOwner resets the exported flag and the sequence
                // number, which are then restored. The claimed views are released last, when they
                // are no longer in a slot.
                SetClipboardOwner(ownerBefore);
                fPreviousClipboardOwner = previousBefore;
                fClipboardExported = exportedBefore;
                fOwnerSequence = sequenceBefore;
                for (TView* v : claims.claimed) ReleaseClipboardOwner(this, v);
              }
              fClipboardOwnerChanged = changedBefore;
              if (fLastCommand == command) fLastCommand = nullptr;
              if (command->fFreesOnCompletion) command->Free();
            });
  fCommandClaims = outer;
  // The claims are settled: by the command that runs this one when there is one, else here.
  if (outer) {
    // An enclosing command may still fail and restore its own state, so the views are passed up to
    // it and not freed yet.
    outer->claimed.insert(outer->claimed.end(), claims.claimed.begin(), claims.claimed.end());
    outer->released.insert(outer->released.end(), claims.released.begin(), claims.released.end());
  } else {
    for (TView* v : claims.released) ReleaseClipboardOwner(this, v);
  }
  fClipboardOwnerChanged = changedBefore || fClipboardOwnerChanged;
  if (keep) {
    // The application keeps the command from here on until CommitLastCommand lets it go, so the
    // freeing below leaves it out.
    fLastCommand = command;
    command->fDone = 1;
  }
  if (command->fCausesChange && command->fDocument) {
    // The sum wraps as a 16-bit number: 32767 becomes -32768, which the lower bound of 1 turns
    // into 1. A changed document therefore does not end up with a count of 0.
    auto count = int16_t(uint16_t(command->fDocument->GetChangeCount()) + 1);
    command->fDocument->SetChangeCount(std::max<int32_t>(count, 1));
  }
  if (!keep && command->fFreesOnCompletion) command->Free();
  // A copy the command made goes to the system clipboard once the command has succeeded; a
  // refusal is raised after the command is done.
  if (!outer && !claims.claimed.empty()) PublishClipboard(this);
}

// ---- Tracking ---------------------------------------------------------------------------------

TCommand* TrackMouseLoop(TFrameworkApp* app, TCommand* command) {
  // TrackMouse is called with 0 at the start, 1 in each round and 2 at the end. It may return the
  // same command, another that takes over, or null, which ends the tracking.
  ViewTracking& v = ViewTrackingServices();
  TCommand* tracker = command;
  auto replace = [&](TCommand* next) {
    if (next != tracker) {
      tracker->Free();
      tracker = next;
    }
  };
  // Repeated before the tracker draws, since events dispatched in between may have focused another
  // view.
  auto focus = [&] {
    if (tracker && tracker->fView && v.focus) v.focus(tracker->fView);
  };
  auto mouse = [&](SKLongPt& out) {
    POINT p;
    GetCursorPos(&p);
    if (HWND w = tracker && tracker->fView && v.window ? v.window(tracker->fView) : nullptr) ScreenToClient(w, &p);
    out = {p.x, p.y};
  };
  HWND window = tracker->fView && v.window ? v.window(tracker->fView) : nullptr;
  // With the capture set, moves outside the window still come to it while the button is held.
  if (window) SetCapture(window);
  // Any failure inside tracking lets go of the mouse and of the tracker before it passes on.
  OnFailure(
      [&] {
        SKLongPt anchor = tracker->fMousePoint, previous = anchor, next = anchor;
        if (tracker->fConstrainsMouse) tracker->TrackConstrain(anchor, previous, next);
        replace(tracker->TrackMouse(0, anchor, previous, next, true));
        previous = next;
        if (tracker) tracker->TrackFeedback(anchor, previous, true, true);
        bool moved = false;
        SetMouseStillDown();
        gCommandProduced = nullptr;
        // A move's point in the view's client coordinates becomes next.
        auto takeMove = [&](const MSG& m) {
          // The halves are read as signed numbers, because captured moves may lie left of or above
          // the window: 0xFFFB is -5, not 65531.
          POINT p{int16_t(LOWORD(uint32_t(m.lParam))), int16_t(HIWORD(uint32_t(m.lParam)))};
          // A point given relative to another window is converted by way of screen coordinates.
          if (window && m.hwnd && m.hwnd != window) {
            ClientToScreen(m.hwnd, &p);
            ScreenToClient(window, &p);
          }
          next = {p.x, p.y};
          DispatchEvent(app, m);
        };
        while (tracker && !tracker->ButtonReleased()) {
          focus();
          MSG m;
          if (PollForEvent(app, kSelectMouseMove, &m)) {
            takeMove(m);
          } else if (PollForEvent(app, kSelectButtonWaiting, &m)) {
            // The button message carries a point but stays in the queue, so the position is read
            // from the cursor.
            mouse(next);
          } else if (PollForEvent(app, kSelectAllButButtons, &m)) {
            // A move that came in while the other polls ran is still a move.
            const bool key = m.message >= WM_KEYDOWN && m.message <= kLastKeyMessage;
            // The tracker is offered a key message first; it is dispatched as usual only if the
            // tracker leaves it.
            if (m.message == WM_MOUSEMOVE)
              takeMove(m);
            else if (!key || !tracker->TakeTrackingKey(m))
              DispatchEvent(app, m);
          }
          if (!tracker) break;
          if (!moved) {
            if (tracker->fConstrainsMouse) tracker->TrackConstrain(anchor, previous, next);
            moved = true;  // the hysteresis is 0 in both directions: the first cycle counts as moved
          }
          if (moved || tracker->fNotifyEveryRound) {
            if (tracker->fNotify && tracker->fView && v.notify) v.notify(tracker->fNotify, tracker);
            if (tracker->fConstrainsMouse) tracker->TrackConstrain(anchor, previous, next);
          }
          // Compared before previous is overwritten. A round without movement still calls
          // TrackMouse, with false, so a tracker can go on working while the mouse rests.
          bool mouseMoved = previous != next;
          // The feedback call with false uses the old point and comes before the step; the one
          // with true follows with the new point.
          tracker->TrackFeedback(anchor, previous, false, mouseMoved);
          replace(tracker->TrackMouse(1, anchor, previous, next, mouseMoved));
          previous = next;
          if (tracker) tracker->TrackFeedback(anchor, previous, true, mouseMoved);
        }
        focus();
        // The button came up before a round was completed, so the final step uses the starting
        // point.
        if (!moved) next = previous;
        if (tracker) {
          tracker->TrackFeedback(anchor, previous, false, true);
          replace(tracker->TrackMouse(2, anchor, previous, next, true));
        }
      },
      [&](const Failure&) {
        // The capture must be let go here too, or the window would go on receiving the mouse after
        // the failure.
        ReleaseCapture();
        ClearMouseStillDown();
        if (tracker && tracker->fFreesOnCompletion) tracker->Free();
      });
  ReleaseCapture();
  return tracker;
}
