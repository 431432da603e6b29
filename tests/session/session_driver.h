// The session driver: runs the program's windows in the test process and drives them as a
// user would, through the platform's input path (Qt events into the program's queue).
//
//   session::Session s;                         // the application and its frame, shown
//   TDocumentWindow* w = s.NewDocumentWindow([](TDocumentWindow* w) { ...add views... });
//   s.Click(s.ScreenPoint(someView, {5, 5}));   // press and release, as Qt delivers them
//   s.ChooseCommand(31);                        // a menu choice by command number
//   s.WaitForIdle();                            // until no message, paint or command waits
//   s.AdvanceTicks(30);                         // the program's clock, never the wall clock
//   s.AnswerMessageBoxes({plat::IDOK});         // scripted answers, in order
//   QImage img = s.Grab(s.Frame());             // the pixels a user sees of a window
//   s.WriteArtifact(img);                       // <build>/artifacts/<test name>.png
//
// A Session starts the frame directly with small test documents (TSessionDocument); a
// ProgramSession (program_session.h) starts the real program through its start-up.
#pragma once

#include "app/application.h"
#include "app/document.h"
#include "app/document_window.h"
#include "app/frame.h"
#include "app/view.h"
#include "platform/window.h"

#include <QEvent>
#include <QImage>
#include <QString>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace session {

// The application object of a session: closing every document closes the test documents.
class TSessionApplication : public TFrameworkApp {
 public:
  void ShowError(int16_t code, int32_t message) override { errors.push_back({code, message}); }
  bool UpdateCursorRegion() override { return UpdateCursorRegionFromViews(); }
  bool CloseAllDocuments() override;
  std::vector<std::pair<int16_t, int32_t>> errors;
};

// A document with a title and nothing else; it counts its closes.
class TSessionDocument : public TDocument {
 public:
  explicit TSessionDocument(const char* title);
  ~TSessionDocument() override;
  static int& FreedCount();
};

// A view that frames its extent (so the tree shows in the images) and logs its clicks.
class TFramedView : public TView {
 public:
  explicit TFramedView(std::string name) : fName(std::move(name)) {}
  void Draw(const SKRect& area) override;
  TCommand* DoMouseCommand(SKPoint point, const SKMouseEvent* event, int16_t modifiers) override;
  std::string fName;
  static std::vector<std::string>& Clicks();
};

class Session {
 public:
  // The screen is made `screenW` by `screenH` pixels for the session.
  explicit Session(int screenW = 800, int screenH = 600);
  virtual ~Session();  // destroys the frame (which writes sk.ini) and then the application
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The session's own application; null in a session of the real program.
  TSessionApplication* App() const { return app_; }
  // The application the session drives.
  TFrameworkApp* Application() const { return base_; }
  TSKMDIFrame* FrameObject() const { return gMainFrame; }
  plat::HWND Frame() const;
  plat::HWND Client() const;
  // Destroys the frame now (as closing the program does), before the session ends.
  void DestroyFrame();

  // A new test document with one window, its views added by `build`, opened and shown at
  // (x, y) with the client size (w, h); its posted activation has been dispatched.
  TDocumentWindow* NewDocumentWindow(const std::function<void(TDocumentWindow*)>& build = {},
                                     const char* title = "Test", plat::RECT place = {10, 10, 330, 250});
  // A framed subview of `super` (location and size in the superview's coordinates).
  TFramedView* AddView(TView* super, const char* name, SKLongPoint location, SKLongPoint size,
                       int16_t hDeterminer = kSizeKept, int16_t vDeterminer = kSizeKept);

  // Input, as the platform receives it from Qt. Points are screen points.
  void Press(plat::POINT screen, Qt::KeyboardModifiers mods = Qt::NoModifier);
  void MoveTo(plat::POINT screen);
  void Release(plat::POINT screen);
  void Click(plat::POINT screen, Qt::KeyboardModifiers mods = Qt::NoModifier);
  void Drag(plat::POINT from, plat::POINT to);
  void Key(int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {});
  // A menu choice: WM_COMMAND with the command number to the frame, as choosing the item does.
  void ChooseCommand(int16_t command);

  // Runs the program's loop until no message, paint or queued command waits.
  void WaitForIdle(int maxRounds = 10000);
  // Gives the steps one at a time while the program runs, a few loop rounds apart: a tracking
  // loop takes each input before the next comes (a release already waiting would end it at
  // once). Waits for idle after the last.
  void Steps(const std::vector<std::function<void()>>& steps);
  void AdvanceTicks(int32_t ticks);
  // Answers the coming message boxes in order (the last answer repeats); their texts are
  // kept in MessageBoxTexts().
  void AnswerMessageBoxes(std::vector<int> answers);
  const std::vector<std::string>& MessageBoxTexts() const { return boxTexts_; }

  // Reading back.
  plat::RECT WindowFrame(plat::HWND hwnd) const;  // screen coordinates
  plat::POINT ScreenPoint(TView* view, SKLongPoint local) const;
  plat::UINT MenuState(int16_t command) const;  // of the frame's menu bar, by command
  QImage Grab(plat::HWND hwnd) const;           // the window with its children, as shown
  // Writes <build>/artifacts/<name or the current test's name>.png; answers the path.
  std::string WriteArtifact(const QImage& image, const std::string& name = {}) const;

 protected:
  // The screen and the program-wide state set up, no application made: a session of the real
  // program makes its application through the program's start-up.
  struct ProgramStart {};
  Session(ProgramStart, int screenW, int screenH);
  TFrameworkApp* base_ = nullptr;

 private:
  QWidget* widgetAt(plat::POINT screen, QPoint* local) const;
  void sendMouse(QEvent::Type type, plat::POINT screen, Qt::MouseButton button, Qt::MouseButtons buttons,
                 Qt::KeyboardModifiers mods);
  TSessionApplication* app_ = nullptr;
  QWidget* grab_ = nullptr;  // the widget that got the press, which sees the moves and release
  plat::HWND grabWindow_ = nullptr;
  std::vector<std::string> boxTexts_;
  std::deque<int> answers_;
};

}  // namespace session
