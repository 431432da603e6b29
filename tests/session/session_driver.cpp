/*
 * Drives the toolbox from a test: it sets up an application with a frame, feeds it Qt mouse and
 * key events or menu commands, and pumps the message loop until nothing is left to do. Much of the
 * state is process-wide (message queue, loop state, system metrics, key states), so construction
 * and destruction both reset parts of it for the next session. Mouse input goes through sendMouse,
 * which keeps the pressed widget as the target until the release. Key and ChooseCommand do not
 * wait, so a test calls WaitForIdle before it checks their effect.
 */
#include "tests/session/session_driver.h"

#include "platform/menu.h"
#include "platform/message_loop.h"
#include "platform/msgbox.h"
#include "tests/platform/qt_app.h"
#include "toolbox/failure.h"
#include "toolbox/menus.h"
#include "toolbox/port.h"
#include "toolbox/shapes.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTimer>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

using namespace plat;

namespace session {

// ---- Application, document and view of a session ----------------------------------------------

bool TSessionApplication::CloseAllDocuments() {
  // Closes from the end of the list. A document that refuses to close leaves the count unchanged,
  // which ends the loop with false instead of asking it forever.
  while (fDocuments && fDocuments->fCount > 0) {
    auto* doc = static_cast<TDocument*>(ListLast(fDocuments));
    int32_t before = fDocuments->fCount;
    doc->Close();
    if (fDocuments->fCount == before) return false;
  }
  return true;
}

TSessionDocument::TSessionDocument(const char* title) {
  InitEventHandler(this, gApplication);
  fFileName = PString(title);
  // Joining the application's list is what lets CloseAllDocuments find this document.
  if (gApplication && gApplication->fDocuments) ListInsertLast(this, gApplication->fDocuments);
}

TSessionDocument::~TSessionDocument() { ++FreedCount(); }

int& TSessionDocument::FreedCount() {
  static int n = 0;
  return n;
}

void TFramedView::Draw(const SKRect&) {
  SKRect r = GetViewExtentRect();
  skPenNormal();
  skFrameRect(&r);
}

TCommand* TFramedView::DoMouseCommand(SKPoint point, const SKMouseEvent*, int16_t) {
  // Logs the view's name and the point, so a click at (10, 20) in a view named "left" adds "left
  // 10,20". The null return means that no command follows the click.
  Clicks().push_back(fName + " " + std::to_string(SKPointH(point)) + "," + std::to_string(SKPointV(point)));
  return nullptr;
}

std::vector<std::string>& TFramedView::Clicks() {
  static std::vector<std::string> v;
  return v;
}

// ---- The session ------------------------------------------------------------------------------

Session::Session(int screenW, int screenH) : Session(ProgramStart{}, screenW, screenH) {
  // The delegated constructor has already reset the shared state. base_ is set here because
  // WaitForIdle returns early without it.
  app_ = new TSessionApplication;
  base_ = app_;
  IApplication(app_);
  InstallViewHooks();
  ComputeTrackSizes();
  CreateFrameWindow("Skelvar II");
  if (HWND f = Frame()) ShowWindow(f, SW_SHOWNORMAL);
  WaitForIdle();
}

Session::Session(ProgramStart, int screenW, int screenH) {
  TestApp();
  // The metrics are set before a window exists, so the frame is created against the requested
  // screen size.
  SetSystemMetric(SM_CXSCREEN, screenW);
  SetSystemMetric(SM_CYSCREEN, screenH);
  SetSystemMetric(SM_CXFULLSCREEN, screenW);
  SetSystemMetric(SM_CYFULLSCREEN, screenH - GetSystemMetrics(SM_CYCAPTION));
  messageQueue().posted.clear();
  messageQueue().quitPosted = false;
  LoopState() = EventLoopState{};
  // Turned off explicitly, after the rest of the loop state is back to its defaults.
  LoopState().firstIdle = false;
  TFramedView::Clicks().clear();
}

Session::~Session() {
  SetMessageBoxResponder(nullptr);
  if (app_) {
    // A session that ends discards what the test left unsaved: no save question waits for an
    // answer that never comes.
    for (int32_t i = 1; app_->fDocuments && i <= app_->fDocuments->fCount; ++i)
      static_cast<TDocument*>(ListAt(i, app_->fDocuments))->SetChangeCount(0);
    // Documents close first, then the frame goes, and the application they both belong to is freed
    // last.
    app_->CloseAllDocuments();
    DestroyFrame();
    app_->Free();
  }
  MenuServices() = MenuLayerServices{};
  ViewTrackingServices() = ViewTracking{};
  messageQueue().posted.clear();
  messageQueue().quitPosted = false;
  gWindowsMaximized = 0;
  // A test may end between a press and its release. Marking the keys as up keeps the next session
  // from starting with one held.
  for (int vk : {VK_LBUTTON, VK_SHIFT, VK_CONTROL}) NoteKeyEvent(vk, false);
}

HWND Session::Frame() const { return gMainFrame ? gMainFrame->fHWindow : nullptr; }
HWND Session::Client() const { return gMainFrame ? gMainFrame->fClient : nullptr; }

void Session::DestroyFrame() {
  if (gMainFrame) delete gMainFrame;
}

TDocumentWindow* Session::NewDocumentWindow(const std::function<void(TDocumentWindow*)>& build, const char* title,
                                            RECT place) {
  auto* doc = new TSessionDocument(title);
  SKViewPort* port = NewDocumentWindowPort();
  EXPECT_NE(port, nullptr);
  if (!port) return nullptr;
  auto* window = new TDocumentWindow;
  InitDocumentWindow(window, doc, port, true, true, 0);
  // The views are built before the window is moved and opened, so they are in place when it first
  // shows.
  if (build) build(window);
  HWND w = window->PlatformWindow();
  int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME), cap = GetSystemMetrics(SM_CYCAPTION);
  // The size of place is that of the inside of the window; borders and caption are added around
  // it. With a 4 pixel frame and a 20 pixel caption, a 200 by 100 place gives a window of 208 by
  // 128.
  MoveWindow(w, place.left, place.top, place.right - place.left + 2 * fx, place.bottom - place.top + 2 * fy + cap,
             FALSE);
  window->Open();
  WaitForIdle();
  return window;
}

TFramedView* Session::AddView(TView* super, const char* name, SKLongPoint location, SKLongPoint size,
                              int16_t hDeterminer, int16_t vDeterminer) {
  auto* v = new TFramedView(name);
  // The document is taken from super, which therefore must not be null.
  InitView(v, super->fDocument, super, location, size, hDeterminer, vDeterminer);
  return v;
}

// ---- Input ------------------------------------------------------------------------------------

QWidget* Session::widgetAt(POINT screen, QPoint* local) const {
  HWND h = WindowFromPoint(screen);
  QWidget* w = WindowWidget(h);
  if (!w) return nullptr;
  RECT r{};
  GetWindowRect(h, &r);
  // A child window's point is measured from its outer corner, caption and border included: with
  // the corner at (100, 50), screen point (130, 70) becomes (30, 20). Other windows use Qt's own
  // mapping.
  if (GetWindowLong(h, GWL_STYLE) & WS_CHILD) *local = QPoint(screen.x - r.left, screen.y - r.top);
  else *local = w->mapFromGlobal(QPoint(screen.x, screen.y));
  return w;
}

void Session::sendMouse(QEvent::Type type, POINT screen, Qt::MouseButton button, Qt::MouseButtons buttons,
                        Qt::KeyboardModifiers mods) {
  QPoint local;
  QWidget* target = nullptr;
  // While a button is down, events go to the widget that was pressed, even when the pointer has
  // left it. If its window has been destroyed meanwhile, the window under the pointer is used
  // instead.
  if (grab_ && IsWindow(grabWindow_)) {
    target = grab_;
    RECT r{};
    GetWindowRect(grabWindow_, &r);
    local = (GetWindowLong(grabWindow_, GWL_STYLE) & WS_CHILD) ? QPoint(screen.x - r.left, screen.y - r.top)
                                                               : target->mapFromGlobal(QPoint(screen.x, screen.y));
  } else {
    target = widgetAt(screen, &local);
  }
  if (!target) return;
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
    // Set before the event is sent, because handling the press may run a loop of its own in which
    // the following moves already need the grab.
    grab_ = target;
    grabWindow_ = WindowFromPoint(screen);
  }
  QMouseEvent e(type, QPointF(local), QPointF(local), QPointF(screen.x, screen.y), button, buttons, mods);
  QCoreApplication::sendEvent(target, &e);
  if (type == QEvent::MouseButtonRelease) {
    // Cleared only after delivery, so the release itself still reaches the pressed widget.
    grab_ = nullptr;
    grabWindow_ = nullptr;
  }
}

void Session::Press(POINT screen, Qt::KeyboardModifiers mods) {
  sendMouse(QEvent::MouseButtonPress, screen, Qt::LeftButton, Qt::LeftButton, mods);
}
void Session::MoveTo(POINT screen) {
  // A move names no button of its own; the held left button is reported only while a grab exists.
  sendMouse(QEvent::MouseMove, screen, Qt::NoButton, grab_ ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
}
void Session::Release(POINT screen) {
  sendMouse(QEvent::MouseButtonRelease, screen, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
}
void Session::Click(POINT screen, Qt::KeyboardModifiers mods) {
  Press(screen, mods);
  Release(screen);
}
void Session::PressAgain(POINT screen) {
  // Stands for the second press of a double click, so it follows a Click and needs its own
  // Release.
  sendMouse(QEvent::MouseButtonDblClick, screen, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
}
void Session::Gesture(const std::vector<std::function<void()>>& steps) {
  size_t next = 0;
  int passes = 0;
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // The steps run from a timer, so they also arrive while an earlier step is still inside a
    // nested event loop, such as a press that tracks the mouse. One step runs every eighth pass,
    // on passes 8, 16 and so on, leaving the program time to react between them. The index moves
    // on before the step is called, so a nested pass takes the next step and does not repeat this
    // one.
    if (++passes % 8 == 0 && next < steps.size()) steps[next++]();
  });
  timer.start();
  while (next < steps.size()) {
    QCoreApplication::processEvents();
    WaitForIdle();
  }
  timer.stop();
  WaitForIdle();
}
void Session::Drag(POINT from, POINT to) {
  Press(from);
  // The halfway move gives tracking code an intermediate point: from (10, 10) to (50, 30) it
  // passes (30, 20).
  MoveTo({(from.x + to.x) / 2, (from.y + to.y) / 2});
  MoveTo(to);
  Release(to);
}

int16_t Session::HandleCommand(THandlerLink* handler, int16_t command) {
  int16_t code = 0;
  // A failure raised by the command becomes the return value. 0 means that none was raised, not
  // that the handler knew the command.
  if (auto f = CatchFailure([&] {
        int16_t handled = 0;
        handler->DoMenuCommand(command, &handled);
      }))
    code = f->code;
  WaitForIdle();
  return code;
}

void Session::Key(int qtKey, Qt::KeyboardModifiers mods, const QString& text) {
  HWND focus = GetFocus();
  QWidget* w = WindowWidget(focus ? focus : Frame());
  if (!w) return;
  // Press and release both go to the widget focused at the start, even if the press moves the
  // focus.
  QKeyEvent down(QEvent::KeyPress, qtKey, mods, text), up(QEvent::KeyRelease, qtKey, mods, text);
  QCoreApplication::sendEvent(w, &down);
  QCoreApplication::sendEvent(w, &up);
}

void Session::ChooseCommand(int16_t command) {
  // Sent first and handled at once, so the menu items are brought up to date before the command
  // arrives. The command is only posted and runs when the loop is next pumped. The uint16_t cast
  // keeps a negative number out of the high word: -1 is passed as 65535.
  SendMessage(Frame(), WM_INITMENU, WPARAM(GetMenu(Frame())), 0);
  PostMessage(Frame(), WM_COMMAND, WPARAM(uint16_t(command)), 0);
}

// ---- Time and waiting -------------------------------------------------------------------------

void Session::WaitForIdle(int maxRounds) {
  for (int i = 0; i < maxRounds; ++i) {
    QCoreApplication::processEvents();
    MSG m;
    // Only looks at the message; PollEvent below is what takes it from the queue.
    bool pending = PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
    if (!base_) return;
    // Commands that wait in the queue without being ready (a dialog's deferred refresh) are
    // no work to wait for.
    bool queued = false;
    for (int32_t k = 1; base_->fCommandQueue && k <= base_->fCommandQueue->fCount && !queued; ++k)
      queued = static_cast<TCommand*>(ListAt(k, base_->fCommandQueue))->IsReady();
    if (!pending && !queued) return;
    // The quit message is left in the queue, and the wait ends there.
    if (pending && m.message == WM_QUIT) return;
    base_->PollEvent(false);
  }
  MSG m;
  bool pending = PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
  // Reached when maxRounds passes were not enough, for example because handling a message keeps
  // posting another. The test fails with what was still waiting.
  ADD_FAILURE() << "the program did not become idle: "
                << (pending ? "message " + std::to_string(m.message) : std::string("no message")) << ", "
                << (base_ && base_->fCommandQueue ? base_->fCommandQueue->fCount : 0) << " queued commands";
}

// Whole ticks: the milliseconds are rounded up so the tick count moves by at least `ticks`.
void Session::AdvanceTicks(int32_t ticks) { AdvanceClock((uint64_t(std::max(0, ticks)) * 1000 + 59) / 60); }

void Session::AnswerMessageBoxes(std::vector<int> answers) {
  answers_.assign(answers.begin(), answers.end());
  SetMessageBoxResponder([this](const MessageBoxRequest& r) {
    boxTexts_.push_back(r.text);
    int a = answers_.empty() ? IDOK : answers_.front();
    // The last answer stays and is repeated: {IDYES, IDNO} answers Yes, then No to every later
    // box. An empty list answers OK.
    if (answers_.size() > 1) answers_.pop_front();
    return a;
  });
}

// ---- Reading back -----------------------------------------------------------------------------

RECT Session::WindowFrame(HWND hwnd) const {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

POINT Session::ScreenPoint(TView* view, SKLongPoint local) const {
  POINT p{local.h, local.v};
  // Without a view, or a window behind it, the local point comes back unconverted.
  if (view && view->fOwlView) ClientToScreen(view->fOwlView->fHWindow, &p);
  return p;
}

// Sends no WM_INITMENU itself, so it reports the state that the last menu update left.
UINT Session::MenuState(int16_t command) const { return GetMenuState(GetMenu(Frame()), UINT(command), MF_BYCOMMAND); }

QImage Session::Grab(HWND hwnd) const {
  QWidget* w = WindowWidget(hwnd);
  if (!w) return {};
  return w->grab().toImage();
}

std::string Session::WriteArtifact(const QImage& image, const std::string& name) const {
  std::string file = name;
  // An unnamed image takes the running test's name as "Suite.Test", or "session" outside a test. A
  // second image under the same name replaces the first.
  if (file.empty()) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    file = info ? std::string(info->test_suite_name()) + "." + info->name() : "session";
  }
  QDir().mkpath(SK_ARTIFACTS_DIR);
  std::string path = std::string(SK_ARTIFACTS_DIR) + "/" + file + ".png";
  image.save(QString::fromStdString(path));
  return path;
}

}  // namespace session
