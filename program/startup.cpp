/*
 * Starts the program, runs its event loop and takes it down again. SkMain answers the two
 * information options, catches SIGTERM, takes the instance lock, then goes through StartProgram,
 * RunProgram and ShutDownProgram and returns the exit status. StartProgram initialises the modules
 * in table order before it makes the application, the splash and the frame; a failure on the way
 * is caught there, reported and undone. gMainApp and the list of initialised module names record
 * how far start-up came, so ShutDownProgram can follow a failed start and can run twice. SIGTERM
 * goes through a pipe to a Qt notifier, which does the real work in the event loop.
 */
#include "program/startup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/document_window.h"
#include "app/file_document.h"
#include "app/frame.h"
#include "app/offscreen.h"
#include "app/palette_window.h"
#include "app/view.h"
#include "dialogs/dialog_window.h"
#include "dialogs/progress_indicator.h"
#include "platform/gdi.h"
#include "platform/images.h"
#include "platform/message_loop.h"
#include "platform/msgbox.h"
#include "platform/scrollbar.h"
#include "platform/window.h"
#include "run/engine_binding.h"
#include "run/run_history.h"
#include "run/input.h"
#include "run/output.h"
#include "run/runcmd.h"
#include "run/stopwhen.h"
#include "toolbox/fonts.h"
#include "toolbox/blocks.h"
#include "toolbox/menus.h"
#include "toolbox/object.h"
#include "toolbox/pictures.h"
#include "toolbox/resources.h"
#include "toolbox/services.h"
#include "toolbox/text.h"
#include "toolbox/utilities.h"
#include "world/bodies.h"
#include "world/constraint.h"
#include "world/forcefields.h"
#include "world/gadget.h"
#include "world/group.h"
#include "world/handlerlink.h"
#include "world/slot.h"
#include "world/springs.h"
#include "world/table.h"
#include "world/unithandler.h"
#include "worldview/mainview.h"

using namespace plat;

#ifndef SK_VERSION
// A build may define its own version text; this one is the fallback that --version prints.
#define SK_VERSION "0.1"
#endif

namespace {
// The picture above the notice lines.
constexpr int16_t kSplashPicture = 1201;
}  // namespace

// A missing picture leaves its part white.
void PaintSplash(HWND, HDC dc) {
  const int w = kSplashWidth, h = kSplashHeight;
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Rectangle(dc, 0, 0, w, h);
  SelectObject(dc, oldBrush);
  if (HBITMAP picture = LoadBitmap(GetResourceInstance(), ResKey(kSplashPicture))) {
    BITMAP info;
    GetObject(picture, sizeof info, &info);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, picture);
    // The picture is scaled to the full width and to all but the bottom 85 rows, which stay white
    // for the text lines at h - 85 and h - 70.
    StretchBlt(dc, 0, 0, w, h - 85, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(picture);
  }
  LOGFONT lf;
  lf.lfHeight = 9;
  std::strncpy(lf.lfFaceName, "MS Sans Serif", sizeof lf.lfFaceName - 1);
  HFONT font = CreateFontIndirect(&lf);
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : HGDIOBJ{};
  // With centred alignment the x given to TextOut is the middle of the line, hence w / 2 below.
  SetTextAlign(dc, TA_CENTER);
  const char* lines[] = {kProgramCaption, "A two-dimensional physics laboratory"};
  TextOut(dc, w / 2, h - 85, lines[0], int(std::strlen(lines[0])));
  TextOut(dc, w / 2, h - 70, lines[1], int(std::strlen(lines[1])));
  MoveTo(dc, 0, 238);
  LineTo(dc, 214, 238);
  // A font must not be deleted while a device context has it selected, so the old one goes back
  // first.
  if (oldFont) SelectObject(dc, oldFont);
  if (font) DeleteObject(font);
}

namespace {

// Names of the modules whose initialiser has returned. An empty list also tells ShutDownProgram
// that there is nothing to terminate.
std::vector<std::string>& Modules() {
  static std::vector<std::string> names;
  return names;
}

struct Module {
  const char* name;
  void (*init)();
};

// Runs within the module pass because StartProgram resets the whole loop state just before it;
// values set earlier would be lost.
void InitApplicationGlobals() {
  EventLoopState& s = LoopState();
  s.lowMemoryInterval = 7200;
  s.nextWarningTick = static_cast<int32_t>(skTickCount());
  gOneDocumentOpen = 0;
  ComputeTrackSizes();
}

// The fixed order of the module initialisers; the application module is last, so that its
// overrides of other modules' defaults are the ones in force.
const Module kModules[] = {
    {"engine", InitEngineModule},
    {"application globals", InitApplicationGlobals},
    {"font cache", skInitFontCache},
    {"memory", InitMemoryModule},
    {"menus", InitAbsentCommandTable},
    {"dialogs", InstallDialogServices},
    {"palette windows", TPaletteWindow::Register},
    {"file documents", [] { gDefaultExtension = PString(".KVM"); }},
    {"drawing", skInitDrawing},
    {"pictures", skInitPictures},
    {"scroll bars", RegisterScrollBarClass},
    {"views", InstallViewHooks},
    {"links", RegisterLinkClasses},
    {"units", InitUnitModule},
    {"bodies", RegisterBodyClasses},
    {"gadgets", RegisterGadgetClasses},
    {"tables", RegisterTableClasses},
    {"constraints", RegisterConstraintClasses},
    {"slots", RegisterSlotClass},
    {"springs", RegisterSpringClasses},
    {"instruments", [] {
       RegisterInstrumentClasses();
       RegisterOutputClass();
     }},
    {"groups", RegisterGroupClass},
    {"environment", RegisterEnvClasses},
    {"off-screen drawing", InitOffScreenModule},
    {"main world view", InitMainWorldViewModule},
    {"run", InitRunModule},
    {"history", InitHistoryModule},
    {"stop conditions", RegisterStopWhen},
    {"application", InitApplicationModule},
};

TMainApp* gMainApp = nullptr;
HWND gSplash = nullptr;
// Read end, then write end; -1 marks an end that is not open.
int gSignalPipe[2] = {-1, -1};
std::unique_ptr<QSocketNotifier> gSignalNotifier;

LRESULT SplashProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    PaintSplash(hwnd, dc);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

// The class is registered once, and a failed registration is tried again at the next call. A null
// result is no start failure: StartProgram goes on without a splash.
HWND MakeSplash() {
  static bool registered = false;
  if (!registered) {
    WNDCLASS wc;
    wc.lpfnWndProc = SplashProc;
    wc.lpszClassName = "SplashScreen";
    registered = RegisterClass(&wc) != 0;
  }
  const int w = kSplashWidth, h = kSplashHeight;
  int x = int16_t(GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = int16_t(GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  HWND splash = CreateWindow("SplashScreen", "SplashScreen", WS_POPUP | WS_BORDER, x, y, w, h, nullptr, 0, 0, nullptr);
  if (!splash) return nullptr;
  ShowWindow(splash, SW_SHOWNORMAL);
  // Paints at once, since the event loop that would deliver the paint message is not running yet.
  UpdateWindow(splash);
  return splash;
}

// A failure before the event loop: its cause in a box, then the shut-down.
void ReportStartFailure(const Failure& f) {
  // A code without a text gives "SK could not start."; with one, the cause follows after ",
  // because".
  PString error;
  skLookupErrorStringOverride(f.code, kErrorTextTable, error);
  std::string text = "SK could not start";
  if (!error.empty()) text += ", because " + std::string(error.view());
  text += ".";
  MessageBox(nullptr, text.c_str(), kProgramCaption, MB_ICONHAND | MB_OK);
}

// SIGTERM ends the session: the save question as on quit, then the program leaves its loop.
void OnTerminateSignal(int) {
  // A signal handler may call only async-signal-safe functions, so it just writes a byte. The pipe
  // does not block: when it is full the byte is dropped, which loses nothing because a request is
  // already waiting.
  const char c = 1;
  if (gSignalPipe[1] >= 0) (void)!::write(gSignalPipe[1], &c, 1);
}

void EndSessionFromSignal() {
  // Empties the pipe so that the notifier falls quiet and several signals count as one request.
  // Twenty waiting bytes are read as 16, then 4, and the next read fails because the pipe is
  // empty, ending the loop.
  char buffer[16];
  while (::read(gSignalPipe[0], buffer, sizeof buffer) > 0) {}
  if (!gApplication) {
    // No program runs yet or any more (a refused second instance shows its message): the
    // boxes that are up close, and a loop that starts afterwards ends at once.
    for (int i = 0; i < 16; ++i) {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->close()) break;
    }
    PostQuitMessage(0);
    return;
  }
  HWND frame = gApplication->fMainWindow;
  // The frame may refuse by answering 0, and the program then runs on. Without a frame there is
  // nobody to ask, so it quits.
  bool ok = frame ? SendMessage(frame, WM_QUERYENDSESSION, 0, 0) != 0 : true;
  if (ok) PostQuitMessage(0);
}

// The signal is caught from the very start; what it asks waits in the pipe until the event
// loop runs.
void CatchTerminateSignal() {
  if (gSignalPipe[0] >= 0) return;
  // The pipe has to exist before the handler is installed. If it cannot be made, SIGTERM keeps the
  // action it had.
  if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnTerminateSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
}

// Separate from catching the signal because a socket notifier needs the Qt application, which
// SkMain makes later.
void WatchTerminateSignal() {
  if (gSignalNotifier || gSignalPipe[0] < 0 || !QCoreApplication::instance()) return;
  gSignalNotifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
  QObject::connect(gSignalNotifier.get(), &QSocketNotifier::activated, [] { EndSessionFromSignal(); });
}

// For the tests of the real binary only: when SK_FIRST_IDLE_IMAGE names a file, the program
// writes its frame's image (PNG) there once the first idle moment has passed and nothing waits,
// then presses the Exit accelerator (Ctrl+Q) on the frame, as a user quitting would. Unset,
// nothing of this runs.
constexpr const char* kFirstIdleImageVariable = "SK_FIRST_IDLE_IMAGE";
std::unique_ptr<QTimer> gFirstIdleImageTimer;

void WriteFirstIdleImageWhenIdle() {
  const char* path = std::getenv(kFirstIdleImageVariable);
  if (!path || !*path || !QCoreApplication::instance()) return;
  gFirstIdleImageTimer = std::make_unique<QTimer>();
  gFirstIdleImageTimer->setInterval(50);
  QObject::connect(gFirstIdleImageTimer.get(), &QTimer::timeout, [file = std::string(path)] {
    // A test that is not met simply returns, and the timer tries again 50 ms later.
    if (!gMainApp || LoopState().firstIdle || LoopState().eventDepth > 1) return;
    MSG m;
    // The message is only looked at and stays in the queue for the event loop to take.
    if (PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) return;
    HWND frame = gMainApp->fMainWindow;
    QWidget* widget = frame ? WindowWidget(frame) : nullptr;
    if (!widget) return;
    gFirstIdleImageTimer->stop();
    widget->grab().toImage().save(QString::fromStdString(file), "PNG");
    // Control goes down and stays down while Q is pressed and released: the accelerator is
    // translated when the loop takes Q's key message, which comes after these events.
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier));
    // Qt takes ownership of posted events and deletes them after delivery.
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier));
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Q, Qt::ControlModifier));
  });
  gFirstIdleImageTimer->start();
}

// The default action comes back first, so the handler cannot write to a closed descriptor; the
// notifier goes before the descriptor it watches. Resetting both ends to -1 lets
// CatchTerminateSignal run again.
void RemoveSignalHandling() {
  signal(SIGTERM, SIG_DFL);
  gSignalNotifier.reset();
  for (int& fd : gSignalPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace

const std::vector<std::string>& InitialisedModules() { return Modules(); }

// A name is added only after its initialiser returns: if the third one fails, the list holds two
// names. The class registry is finished last, when the modules have registered their classes.
void InitAllModules() {
  Modules().clear();
  for (const Module& m : kModules) {
    m.init();
    Modules().push_back(m.name);
  }
  skFinishClassRegistry();
}

// Goes against the initialising order: application, units, engine. It also runs after a start that
// stopped part-way, so these functions must cope with a module that was never initialised.
void TermAllModules() {
  TermApplicationModule();
  TermUnitModule();
  TermEngineModule();
  skFreeClassRegistry();
  Modules().clear();
}

void TSKApp::InitMainWindow() {
  CreateFrameWindow(kProgramCaption);
  if (!fMainWindow) RaiseFailure(kMemFullErr, 0);
  MakePaletteDialogs();
}

// The start document and show state are stored after the reset, which would wipe them. On failure
// the box comes before the shut-down, and the result is null.
TMainApp* StartProgram(const std::string& startDocument, int showState) {
  std::optional<Failure> failed = CatchFailure([&] {
    EventLoopState& s = LoopState();
    s = EventLoopState{};
    s.startDocument = startDocument;
    s.startShowState = showState;
    InitAllModules();
    gMainApp = new (std::nothrow) TMainApp;
    FailIfNull(gMainApp);
    gMainApp->ISKApp();
    gSplash = MakeSplash();
    s.splash = gSplash;
    gMainApp->InitMainWindow();
  });
  if (failed) {
    ReportStartFailure(*failed);
    ShutDownProgram();
    return nullptr;
  }
  return gMainApp;
}

int RunProgram() {
  if (!gMainApp) return 1;
  LoopState().eventDepth = 0;
  gMainApp->MainEventLoop();
  return 0;
}

// Documents close while the application still exists, because a world document's destructor takes
// its commands off the application's queue. The modules go last. A second call finds a null
// application, a null splash and an empty list, and does nothing.
void ShutDownProgram() {
  if (gMainApp) {
    gMainApp->CloseAllDocuments();
    FreePaletteDialogs();
    FreeProgressIndicator();
    if (gMainFrame) delete gMainFrame;
    gMainApp->Free();
    gMainApp = nullptr;
  }
  // The splash may be gone by now, so the handle is checked before it is destroyed.
  if (LoopState().splash && IsWindow(LoopState().splash)) DestroyWindow(LoopState().splash);
  LoopState().splash = gSplash = nullptr;
  if (!Modules().empty()) TermAllModules();
}

int SkMain(int argc, char** argv) {
  // Both options return before the signal, Qt and lock steps, so they also work while another
  // instance runs.
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("sk %s\n", SK_VERSION);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("usage: sk [document]   opens the world document, or a new untitled world\n");
    return 0;
  }
  CatchTerminateSignal();
  // The program makes its Qt application; a caller that has one already (a test) keeps it.
  std::unique_ptr<QApplication> qt;
  if (!QCoreApplication::instance()) qt = std::make_unique<QApplication>(argc, argv);
  WatchTerminateSignal();
  int status = 0;
  if (!AcquireInstanceLock()) {
    MessageBox(nullptr, kAlreadyRunningText, kProgramCaption, MB_OK);
  } else {
    // A failed start leaves status 1; a refused second instance returns 0.
    status = 1;
    if (StartProgram(argc > 1 ? argv[1] : "", SW_SHOWNORMAL)) {
      WriteFirstIdleImageWhenIdle();
      status = RunProgram();
      // The timer must go before the Qt application, which ends with this function when it was
      // made here.
      gFirstIdleImageTimer.reset();
    }
    ShutDownProgram();
    // The lock is held until the shut-down is complete, so no new instance starts while documents
    // are still closing.
    ReleaseInstanceLock();
  }
  RemoveSignalHandling();
  return status;
}
