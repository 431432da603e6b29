// The real-input harness of the scenarios: the built `sk` runs as a child process on a virtual
// X server with a small window manager, and the test drives it only through the X server, as a
// user's keyboard and mouse do (the XTest extension), and reads back what a user sees: the
// screen's pixels, window titles, the files the program writes and its exit status. Nothing
// reaches into the running program.
//
//   xs::Sk sk;                                   // sk on the process's display, its own config folder
//   sk.WaitForTitle("Untitled #1");              // a window or the world window's caption
//   xs::Keys("alt+f"); xs::Keys("a");            // File > Save As by the menus' mnemonics
//   xs::Type("ramp.sk"); xs::Keys("Return");
//   sk.WaitForFile(path);                        // waits on what can be seen, never on sleeps alone
//   xs::Drag(from, to);                          // screen coordinates
//   QImage shot = xs::GrabScreen();              // <build>/artifacts/<test>-<step>.png with Save()
//
// A wait that runs out fails the test and saves the screen as <test>-timeout-<n>.png.
#pragma once

#include <sys/types.h>

#include <QImage>
#include <QPoint>
#include <QRect>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace xs {

using Clock = std::chrono::steady_clock;
using ms = std::chrono::milliseconds;

// How long a wait lasts before it fails the test, unless it is given its own bound.
constexpr ms kDefaultWait{20000};

// The display of this test process: Xvfb on a free display number with openbox on it, started
// at the first use and ended when the process ends. Null name when it could not start.
const std::string& DisplayName();
bool DisplayStarted();
// The display's screen size.
QSize ScreenSize();

// ---- Input, through the X server -------------------------------------------------------
// A key or a chord by X key names joined with '+': "alt+f", "ctrl+s", "Return", "Escape",
// "Tab", "shift+Tab", "ctrl+period", "Delete", "BackSpace", "F1", "a", "A".
void Keys(const std::string& chord);
// Text typed character by character (ASCII), each with the shift it needs.
void Type(const std::string& text);
void MoveTo(QPoint screen);
void Press(QPoint screen, int button = 1);
void Release(QPoint screen, int button = 1);
void Click(QPoint screen, int button = 1);
void DoubleClick(QPoint screen);
// A press at `from`, moves in `steps` steps to `to`, a release there.
void Drag(QPoint from, QPoint to, int steps = 12);
// Holds a key (a modifier) down or lets it go, for clicks with a modifier held.
void KeyDown(const std::string& name);
void KeyUp(const std::string& name);

// ---- Reading the screen ----------------------------------------------------------------
QImage GrabScreen();
QImage Grab(QRect screenRect);
// Saves the image as <build>/artifacts/<suite>.<test>-<step>.png.
void Save(const QImage& image, const std::string& step);
// The clipboard's text (what a user pastes), or empty.
std::string ClipboardText();

// Waits until the predicate holds, polling; false (and a failure with a screenshot naming
// `what`) when `bound` runs out.
bool WaitUntil(const std::function<bool()>& holds, const std::string& what, ms bound = kDefaultWait);
// Waits until the screen has not changed for `quiet` (and the program, when given, has used no
// CPU meanwhile).
bool WaitForStillScreen(ms quiet = ms(300), ms bound = kDefaultWait, pid_t program = 0);

// A top-level window of the display.
struct Window {
  unsigned long id = 0;
  std::string title;
  QRect rect;  // the client area in screen coordinates
  bool popup = false;  // an override-redirect window (a menu, a tool popup)
  explicit operator bool() const { return id != 0; }
};

// ---- The program -----------------------------------------------------------------------
struct SkOptions {
  std::vector<std::string> args;
  // The configuration folder; empty: a fresh one inside the test's own.
  std::string configDir;
  // The working folder of the process; empty: the configuration folder.
  std::string workDir;
  // Waits until the frame shows and the program is still (a start that is meant to fail
  // early, such as a refused second instance, waits for nothing).
  bool waitForFrame = true;

  static SkOptions In(std::string config, std::vector<std::string> args = {}) {
    SkOptions o;
    o.configDir = std::move(config);
    o.args = std::move(args);
    return o;
  }
};

class Sk {
 public:
  Sk() : Sk(SkOptions{}) {}
  explicit Sk(SkOptions options);
  ~Sk();  // ends the program (SIGTERM, then SIGKILL) when it still runs
  Sk(const Sk&) = delete;
  Sk& operator=(const Sk&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  const std::string& ConfigDir() const { return config_; }
  // What the program printed, for failure messages.
  std::string Output() const;

  // The program's managed top-level windows (the frame, dialogs, message boxes) and its popups.
  std::vector<Window> Windows() const;
  std::vector<Window> Popups() const;
  // The frame: the program's window whose title is the frame's caption.
  Window Frame() const;
  // A window whose title contains `part`.
  Window FindWindow(const std::string& part) const;
  Window WaitForWindow(const std::string& part, ms bound = kDefaultWait) const;
  bool WaitForNoWindow(const std::string& part, ms bound = kDefaultWait) const;
  // A popup (a menu) shown by the program.
  Window WaitForPopup(ms bound = kDefaultWait) const;
  bool WaitForNoPopup(ms bound = kDefaultWait) const;
  // The active window (as the window manager tells it).
  Window ActiveWindow() const;
  // Waits until the window is the active one (input goes to it), clicking its title bar
  // when it does not come by itself is the caller's choice.
  bool WaitForActive(const std::string& part, ms bound = kDefaultWait) const;

  // Waits until the program and the screen are still.
  bool WaitIdle(ms bound = kDefaultWait) const;
  // Waits for the process to end; its exit status, or nullopt when it did not end in time.
  std::optional<int> WaitForExit(ms bound = kDefaultWait);
  bool Running() const;
  // Sends SIGTERM (as the session's end does).
  void Terminate() const;
  // Peak and current resident memory of the process, in KiB (0 when gone).
  long ResidentKiB() const;
  long PeakResidentKiB() const;

 private:
  pid_t pid_ = -1;
  std::string config_;
  std::string log_;
  bool reaped_ = false;
  int status_ = 0;
};

// Waits until the file exists and its size has held for a moment; its bytes, or nullopt.
std::optional<std::string> WaitForFile(const std::string& path, ms bound = kDefaultWait);
// The file's bytes (empty when it cannot be read).
std::string FileBytes(const std::string& path);

// A fresh folder inside the test's own configuration root, removed by the test config reset.
std::string FreshFolder(const std::string& stem);

}  // namespace xs
