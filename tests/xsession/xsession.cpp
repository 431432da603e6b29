/*
 * Gives the test process its own X server and window manager, starts the program under test on
 * them, drives it with synthetic input and reads back pixels, window properties and process
 * figures. One shared display connection, opened the first time the display is asked for, carries
 * both the input and the queries. Input functions sync with the server and then pause briefly, so
 * that the program has time to react. Waiting is done by polling: a wait that runs out saves a
 * screenshot and records a test failure that does not stop the test, so callers must look at the
 * result.
 */
#include "tests/xsession/xsession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/test_process.h"

// Xlib last: its macros (Bool, Status, None) clash with Qt and GoogleTest.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace xs {

namespace {

void Pause(int millis) { std::this_thread::sleep_for(ms(millis)); }

// The stem goes into file names, so the slashes of parameterised test names become underscores:
// "Menus/Open.Drops/0" gives "Menus_Open.Drops_0".
std::string TestStem() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "no-test";
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

// A child that ends with the test process, whatever way that ends.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
            const std::string& dir, const std::string& log, int keepFd = -1) {
  // The parent returns here with the child's pid, or with -1 when the fork failed; everything
  // below runs in the child alone.
  pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (const auto& [k, v] : env) {
    // An empty value takes the variable out of the child's environment instead of setting it to
    // nothing.
    if (v.empty()) unsetenv(k.c_str());
    else setenv(k.c_str(), v.c_str(), 1);
  }
  // _exit rather than exit: the child is a copy of the test process and must not run the exit
  // handlers it inherited.
  if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
  int in = open("/dev/null", O_RDONLY);
  if (in >= 0) dup2(in, 0);
  // Output and errors share one descriptor opened for appending, so they stay in the order they
  // were written and an existing log grows.
  int out = open(log.empty() ? "/dev/null" : log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (out >= 0) {
    dup2(out, 1);
    dup2(out, 2);
  }
  // Closes what the child inherited, the X connection among it. keepFd is the exception: the X
  // server needs the pipe's write end to report its display number.
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keepFd) close(fd);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  // Reached only when the program could not be started.
  _exit(127);
}

// Asks the child to end and polls for about 2 seconds (100 times 20 ms) before killing it. The
// last waitpid blocks, so that no zombie is left. The guard on pid matters: kill with 0 or -1
// would signal a whole group of processes, not one child.
void EndChild(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    Pause(20);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The virtual display of the process.
struct VirtualDisplay {
  pid_t server = -1, manager = -1;
  // Stays or becomes empty when the server cannot be used; DisplayStarted judges by this alone.
  std::string name;
  ::Display* x = nullptr;

  // Starts the server, learns its display number through a pipe, connects, checks for XTEST and
  // then starts the window manager. The server picks a free number itself, so test processes
  // running side by side do not collide.
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string log = std::string(SK_ARTIFACTS_DIR) + "/xvfb.log";
    QDir().mkpath(SK_ARTIFACTS_DIR);
    server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                    "-noreset"},
                   {}, "", log, fds[1]);
    // With the parent's copy of the write end closed, read reports the end of the pipe if the
    // server dies early, and the loop below stops at once instead of lasting its 20 seconds.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The number may arrive in pieces and is complete only with its newline: "99\n" becomes the
    // display name ":99".
    for (auto end = Clock::now() + ms(20000); Clock::now() < end && number.find('\n') == std::string::npos;) {
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[32];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, size_t(n));
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) return;
    name = ":" + number;
    // Tries to connect for up to about 5 seconds (200 times 25 ms).
    for (int i = 0; i < 200 && !x; ++i) {
      x = XOpenDisplay(name.c_str());
      if (!x) Pause(25);
    }
    if (!x) {
      name.clear();
      return;
    }
    int event, error, major, minor;
    // Without the XTEST extension no key or mouse event can be faked, so the display counts as not
    // started.
    if (!XTestQueryExtension(x, &event, &error, &major, &minor)) {
      name.clear();
      return;
    }
    manager = Spawn({"openbox", "--sm-disable"}, {{"DISPLAY", name}}, "", std::string(SK_ARTIFACTS_DIR) + "/openbox.log");
    // The window manager is up once it names its check window on the root.
    Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    // Looks for the property for up to about 10 seconds, then goes on either way.
    for (int i = 0; i < 400; ++i) {
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      bool have = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                                     &after, &data) == Success &&
                  items == 1;
      if (data) XFree(data);
      if (have) break;
      Pause(25);
    }
    std::atexit([] { Shared().End(); });
  }

  // The connection is closed before its server is ended, because Xlib ends the process when it
  // finds a connection broken. The pids go back to -1, so a second call does nothing.
  void End() {
    if (x) XCloseDisplay(x);
    x = nullptr;
    EndChild(manager);
    EndChild(server);
    manager = server = -1;
  }

  // The display starts on the first call and is shared by all later ones.
  static VirtualDisplay& Shared() {
    static VirtualDisplay d;
    return d;
  }
};

::Display* X() { return VirtualDisplay::Shared().x; }

// Returns once the server has processed the requests sent so far, so a pause after it counts from
// the moment the event took effect. False keeps events that are already queued.
void Sync() {
  if (X()) XSync(X(), False);
}

// Key names as the chord strings write them, to X key symbols.
KeySym SymOf(const std::string& name) {
  // Aliases are compared exactly, in lower case. Other names, such as "Down" or "F5", go to Xlib
  // as they stand.
  static const std::pair<const char*, const char*> kAliases[] = {
      {"ctrl", "Control_L"}, {"control", "Control_L"}, {"alt", "Alt_L"}, {"shift", "Shift_L"},
      {"super", "Super_L"},  {"enter", "Return"},      {"esc", "Escape"}, {"del", "Delete"},
      {".", "period"},       {",", "comma"},           {"-", "minus"},    {"+", "plus"},
      {" ", "space"},        {"/", "slash"},
  };
  for (const auto& [alias, real] : kAliases)
    if (name == alias) return XStringToKeysym(real);
  return XStringToKeysym(name.c_str());
}

// The key code and whether shift is needed for the symbol.
std::pair<KeyCode, bool> CodeOf(KeySym sym) {
  KeyCode code = XKeysymToKeycode(X(), sym);
  if (!code) return {0, false};
  // Shift is needed only when the symbol is missing from the key's plain level and present on its
  // shifted one: for "A" the plain level holds "a", so shift is true.
  bool shift = XkbKeycodeToKeysym(X(), code, 0, 0) != sym && XkbKeycodeToKeysym(X(), code, 0, 1) == sym;
  return {code, shift};
}

void FakeKey(KeyCode code, bool down) {
  XTestFakeKeyEvent(X(), code, down ? True : False, CurrentTime);
  Sync();
}

// "ctrl+s" gives "ctrl" and "s". In "ctrl++" the first plus ends "ctrl" and the search starts
// again at 5, where the plus found is also the last character, so it is taken as the key itself.
std::vector<std::string> Split(const std::string& chord) {
  std::vector<std::string> parts;
  if (chord == "+") return {"+"};
  size_t start = 0;
  while (start <= chord.size()) {
    size_t plus = chord.find('+', start);
    if (plus == start && plus + 1 == chord.size()) {  // a trailing "+" key: "ctrl++"
      parts.push_back("+");
      break;
    }
    if (plus == std::string::npos) plus = chord.size();
    parts.push_back(chord.substr(start, plus - start));
    start = plus + 1;
  }
  return parts;
}

Atom AtomOf(const char* name) { return XInternAtom(X(), name, False); }

// Reads a property made of 32-bit items; a missing property or one of another type gives an empty
// list. Xlib hands such items over as an array of unsigned long, even where a long has 64 bits,
// hence the cast.
std::vector<unsigned long> WindowList(unsigned long window, const char* property, Atom type) {
  std::vector<unsigned long> out;
  Atom actual;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(X(), window, AtomOf(property), 0, 4096, False, type, &actual, &format, &items, &after, &data) ==
          Success &&
      data && format == 32) {
    auto* values = reinterpret_cast<unsigned long*>(data);
    out.assign(values, values + items);
  }
  if (data) XFree(data);
  return out;
}

// Prefers the UTF-8 title and falls back on the older WM_NAME when that is absent or empty.
std::string TitleOf(unsigned long window) {
  Atom actual;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(X(), window, AtomOf("_NET_WM_NAME"), 0, 1024, False, AtomOf("UTF8_STRING"), &actual, &format,
                         &items, &after, &data) == Success &&
      data && items) {
    title.assign(reinterpret_cast<char*>(data), items);
  }
  if (data) XFree(data);
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(X(), window, &name) && name) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

// A window's viewable client rectangle in screen coordinates, or an empty one.
QRect RectOf(unsigned long window, bool* overrideRedirect = nullptr) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(X(), window, &a) || a.map_state != IsViewable) return {};
  int x = 0, y = 0;
  ::Window child;
  // The window's own x and y are relative to its parent, which may be the window manager's border
  // window, so its origin is translated to the root.
  XTranslateCoordinates(X(), window, DefaultRootWindow(X()), 0, 0, &x, &y, &child);
  if (overrideRedirect) *overrideRedirect = a.override_redirect;
  return QRect(x, y, a.width, a.height);
}

// Gives 0 for a window that names no process, which matches no started program.
pid_t PidOf(unsigned long window) {
  std::vector<unsigned long> pid = WindowList(window, "_NET_WM_PID", XA_CARDINAL);
  return pid.empty() ? 0 : pid_t(pid[0]);
}

// Ignores the errors of windows that go away while they are read.
int IgnoreErrors(::Display*, XErrorEvent*) { return 0; }

long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The second field is the command name in brackets and may itself hold spaces or brackets, so
  // counting starts after the last closing bracket. The first field read there is number 3, the
  // state; 14 and 15 are the user and system time.
  size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// key includes the colon. From "VmRSS:   5120 kB" the number 5120 is read: stol skips the blanks
// and stops before the unit.
long StatusKiB(pid_t pid, const char* key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
  return 0;
}

// Counts over the whole process, so several timeouts in one test get different screenshot names.
int gTimeouts = 0;

}  // namespace

// The error handler is set before the display is first opened. A window may vanish between being
// listed and being read, and Xlib's default handler would then end the test process.
const std::string& DisplayName() {
  static bool once = [] {
    XSetErrorHandler(IgnoreErrors);
    return true;
  }();
  (void)once;
  return VirtualDisplay::Shared().name;
}

bool DisplayStarted() { return !DisplayName().empty(); }

QSize ScreenSize() {
  if (!DisplayStarted()) return {};
  return QSize(DisplayWidth(X(), DefaultScreen(X())), DisplayHeight(X(), DefaultScreen(X())));
}

// Presses the key alone, without any shift its symbol may need, and leaves it down until KeyUp.
void KeyDown(const std::string& name) {
  if (!DisplayStarted()) return;
  auto [code, shift] = CodeOf(SymOf(name));
  (void)shift;
  if (code) FakeKey(code, true);
}

void KeyUp(const std::string& name) {
  if (!DisplayStarted()) return;
  auto [code, shift] = CodeOf(SymOf(name));
  (void)shift;
  if (code) FakeKey(code, false);
}

// All parts but the last are held while the last is tapped: "ctrl+s" sends Control down, s down, s
// up, Control up. Shift is added by itself when the last symbol needs it.
void Keys(const std::string& chord) {
  if (!DisplayStarted()) return;
  std::vector<KeyCode> held;
  std::vector<std::string> parts = Split(chord);
  for (size_t i = 0; i < parts.size(); ++i) {
    auto [code, shift] = CodeOf(SymOf(parts[i]));
    EXPECT_NE(code, 0) << "no key for \"" << parts[i] << "\" in " << chord;
    // Leaves the loop rather than the function, so that modifiers already down are still released.
    if (!code) break;
    bool last = i + 1 == parts.size();
    KeyCode shiftCode = CodeOf(XK_Shift_L).first;
    if (last && shift) {
      FakeKey(shiftCode, true);
      held.push_back(shiftCode);
    }
    FakeKey(code, true);
    if (last) {
      Pause(15);
      FakeKey(code, false);
    } else {
      held.push_back(code);
    }
  }
  // Released in reverse order, as fingers would leave a chord.
  for (auto it = held.rbegin(); it != held.rend(); ++it) FakeKey(*it, false);
  Pause(30);
}

void Type(const std::string& text) {
  for (char c : text) {
    std::string key;
    if (c == '\n') key = "Return";
    else if (c == '\t') key = "Tab";
    else if (c == ' ') key = "space";
    else {
      // For printable ASCII the key symbol has the character's own value. Going through its name
      // turns '+' into "plus", which Keys does not take for a separator.
      KeySym sym = KeySym(static_cast<unsigned char>(c));
      const char* name = XKeysymToString(sym);
      key = name ? name : std::string(1, c);
    }
    Keys(key);
  }
}

void MoveTo(QPoint p) {
  if (!DisplayStarted()) return;
  XTestFakeMotionEvent(X(), -1, p.x(), p.y(), CurrentTime);
  Sync();
  Pause(10);
}

// Leaves the button down; a Release with the same button must follow.
void Press(QPoint p, int button) {
  MoveTo(p);
  if (!DisplayStarted()) return;
  XTestFakeButtonEvent(X(), unsigned(button), True, CurrentTime);
  Sync();
  Pause(20);
}

void Release(QPoint p, int button) {
  MoveTo(p);
  if (!DisplayStarted()) return;
  XTestFakeButtonEvent(X(), unsigned(button), False, CurrentTime);
  Sync();
  Pause(20);
}

void Click(QPoint p, int button) {
  Press(p, button);
  Release(p, button);
  Pause(30);
}

// Both clicks go out with no pointer motion between them, the presses about 55 ms apart (15 + 40),
// so that they are taken as one double click.
void DoubleClick(QPoint p) {
  MoveTo(p);
  for (int i = 0; i < 2; ++i) {
    XTestFakeButtonEvent(X(), 1, True, CurrentTime);
    Sync();
    Pause(15);
    XTestFakeButtonEvent(X(), 1, False, CurrentTime);
    Sync();
    Pause(40);
  }
  Pause(30);
}

void Drag(QPoint from, QPoint to, int steps) {
  Press(from);
  for (int i = 1; i <= steps; ++i) {
    // Multiplies before dividing, so rounding does not add up: 10 pixels in 3 steps give 3, 7 and
    // 10, where a rounded step of 3 would end at 9.
    QPoint at = from + (to - from) * i / steps;
    MoveTo(at);
    Pause(15);
  }
  Pause(40);
  Release(to);
  Pause(30);
}

QImage Grab(QRect r) {
  if (!DisplayStarted()) return {};
  // XGetImage fails for a rectangle that leaves the screen. After clipping, the image's origin is
  // the corner of the clipped rectangle, not of the one asked for.
  r = r.intersected(QRect(QPoint(0, 0), ScreenSize()));
  if (r.isEmpty()) return {};
  XImage* image = XGetImage(X(), DefaultRootWindow(X()), r.x(), r.y(), unsigned(r.width()), unsigned(r.height()),
                            AllPlanes, ZPixmap);
  if (!image) return {};
  QImage out(r.width(), r.height(), QImage::Format_RGB32);
  for (int y = 0; y < r.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    if (image->bits_per_pixel == 32) {
      // Copied row by row, since the two images may pad their rows differently.
      std::memcpy(line, image->data + y * image->bytes_per_line, size_t(r.width()) * 4);
      // The server's pixels leave the top byte undefined, while Format_RGB32 expects 0xFF there.
      for (int x = 0; x < r.width(); ++x) line[x] |= 0xFF000000u;
    } else {
      for (int x = 0; x < r.width(); ++x) line[x] = QRgb(XGetPixel(image, x, y)) | 0xFF000000u;
    }
  }
  // Frees the pixel data together with the structure.
  XDestroyImage(image);
  return out;
}

QImage GrabScreen() { return Grab(QRect(QPoint(0, 0), ScreenSize())); }

void Save(const QImage& image, const std::string& step) {
  QDir().mkpath(SK_ARTIFACTS_DIR);
  image.save(QString::fromStdString(std::string(SK_ARTIFACTS_DIR) + "/" + TestStem() + "-" + step + ".png"));
}

// The clipboard's owner is asked to convert its text into a property of a window made just for
// this, and answers with a SelectionNotify event. The result is empty when there is no owner, when
// it refuses (property None) or when no answer comes within 3 seconds.
std::string ClipboardText() {
  if (!DisplayStarted()) return {};
  ::Window w = XCreateSimpleWindow(X(), DefaultRootWindow(X()), 0, 0, 1, 1, 0, 0, 0);
  Atom property = AtomOf("XS_CLIP");
  XConvertSelection(X(), AtomOf("CLIPBOARD"), AtomOf("UTF8_STRING"), property, w, CurrentTime);
  XFlush(X());
  std::string text;
  for (auto end = Clock::now() + ms(3000); Clock::now() < end;) {
    XEvent e;
    if (XCheckTypedWindowEvent(X(), w, SelectionNotify, &e)) {
      if (e.xselection.property != None) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        // The length is counted in 4-byte units, so up to 4 MiB are read; True deletes the
        // property once it has been read to its end.
        if (XGetWindowProperty(X(), w, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items, &after,
                               &data) == Success &&
            data)
          text.assign(reinterpret_cast<char*>(data), items * size_t(format / 8));
        if (data) XFree(data);
      }
      break;
    }
    Pause(10);
  }
  XDestroyWindow(X(), w);
  Sync();
  return text;
}

// The condition is tested before the clock, so it is tried at least once even with a bound of
// zero, and once more after the last pause.
bool WaitUntil(const std::function<bool()>& holds, const std::string& what, ms bound) {
  for (auto end = Clock::now() + bound;;) {
    if (holds()) return true;
    if (Clock::now() >= end) break;
    Pause(25);
  }
  std::string shot = "timeout-" + std::to_string(++gTimeouts);
  Save(GrabScreen(), shot);
  ADD_FAILURE() << "timed out waiting for " << what << " (screen saved as " << TestStem() << "-" << shot << ".png)";
  return false;
}

// At rest means that for the whole of quiet neither the picture nor the program's CPU time has
// changed; any change starts the count again. The CPU time catches a program that is busy without
// drawing. A program of 0 leaves the picture as the only test.
bool WaitForStillScreen(ms quiet, ms bound, pid_t program) {
  QImage last = GrabScreen();
  long cpu = program > 0 ? CpuTicks(program) : 0;
  auto stillSince = Clock::now();
  for (auto end = Clock::now() + bound; Clock::now() < end;) {
    Pause(40);
    QImage now = GrabScreen();
    long c = program > 0 ? CpuTicks(program) : 0;
    if (now != last || c != cpu) {
      last = now;
      cpu = c;
      stillSince = Clock::now();
    } else if (Clock::now() - stillSince >= quiet) {
      return true;
    }
  }
  std::string shot = "timeout-" + std::to_string(++gTimeouts);
  Save(last, shot);
  ADD_FAILURE() << "the screen did not come to rest (saved as " << TestStem() << "-" << shot << ".png)";
  return false;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::optional<std::string> WaitForFile(const std::string& path, ms bound) {
  long lastSize = -1;
  int steady = 0;
  bool ok = WaitUntil(
      [&] {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return false;
        // The file counts as written once its size has been the same in four further looks, about
        // 100 ms. With sizes 0, 4096, 4096, 4096, 4096, 4096 the count runs 0, 0, 1, 2, 3, 4.
        // Starting from -1 keeps an empty file from matching on the first look.
        steady = st.st_size == lastSize ? steady + 1 : 0;
        lastSize = st.st_size;
        return steady >= 4;
      },
      "the file " + path, bound);
  if (!ok) return std::nullopt;
  return FileBytes(path);
}

// mkdtemp writes the chosen name over the X's, so it needs a writable, terminated copy. Empty when
// the folder could not be made.
std::string FreshFolder(const std::string& stem) {
  std::string pattern = sk_test::TestConfigRoot() + "/" + stem + "-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return {};
  return buf.data();
}

Sk::Sk(SkOptions options) {
  if (!DisplayStarted()) {
    ADD_FAILURE() << "the virtual X server did not start (is xvfb installed?)";
    return;
  }
  // Without a given folder each run gets a new one, so settings do not carry over from one run to
  // another.
  config_ = options.configDir.empty() ? FreshFolder("sk") : options.configDir;
  log_ = config_ + "/sk-output.log";
  std::vector<std::string> argv{SK_BINARY};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  pid_ = Spawn(argv,
               {{"DISPLAY", DisplayName()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"SK_CONFIG_DIR", config_},
                {"SK_FIRST_IDLE_IMAGE", ""},
                {"XDG_CONFIG_HOME", config_},
                {"XDG_RUNTIME_DIR", ""}},
               options.workDir.empty() ? config_ : options.workDir, log_);
  if (options.waitForFrame && pid_ > 0) {
    // Also stops waiting when the program has ended, so a failed start does not use up the whole
    // bound.
    WaitUntil([&] { return bool(Frame()) || !Running(); }, "the program's frame");
    WaitIdle();
  }
}

Sk::~Sk() {
  // Once reaped, the pid may belong to another process and must not be signalled.
  if (pid_ <= 0 || reaped_) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 250; ++i) {
    if (waitpid(pid_, &status_, WNOHANG) == pid_) return;
    Pause(20);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status_, 0);
}

std::string Sk::Output() const {
  std::ifstream in(log_);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The managed windows, taken from the list the window manager keeps on the root. Windows of other
// processes and those not viewable are left out.
std::vector<Window> Sk::Windows() const {
  std::vector<Window> out;
  if (!DisplayStarted() || pid_ <= 0) return out;
  for (unsigned long w : WindowList(DefaultRootWindow(X()), "_NET_CLIENT_LIST", XA_WINDOW)) {
    if (PidOf(w) != pid_) continue;
    QRect r = RectOf(w);
    if (r.isEmpty()) continue;
    out.push_back({w, TitleOf(w), r, false});
  }
  return out;
}

// Menus bypass the window manager and so are missing from its list; they are looked for among the
// root's children instead. The server lists these from bottom to top, so the last entry is the
// topmost popup.
std::vector<Window> Sk::Popups() const {
  std::vector<Window> out;
  if (!DisplayStarted() || pid_ <= 0) return out;
  ::Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(X(), DefaultRootWindow(X()), &root, &parent, &children, &count)) return out;
  for (unsigned i = 0; i < count; ++i) {
    bool overrideRedirect = false;
    QRect r = RectOf(children[i], &overrideRedirect);
    if (!overrideRedirect || r.width() < 4 || r.height() < 4 || PidOf(children[i]) != pid_) continue;
    out.push_back({children[i], TitleOf(children[i]), r, true});
  }
  if (children) XFree(children);
  return out;
}

Window Sk::Frame() const {
  // The frame is the largest of the program's managed windows that is neither a dialog nor
  // the splash: the one with a menu bar. Its title is the program's name, but a scenario
  // need not know it: the first managed window that is not transient for another.
  for (const Window& w : Windows()) {
    ::Window owner = 0;
    // Dialogs name the window they belong to; the frame names none.
    if (XGetTransientForHint(X(), w.id, &owner) && owner) continue;
    if (w.title == "SplashScreen" || w.title.empty()) continue;
    return w;
  }
  return {};
}

Window Sk::FindWindow(const std::string& part) const {
  for (const Window& w : Windows())
    if (w.title.find(part) != std::string::npos) return w;
  return {};
}

// Empty after a timeout, since found takes the result of every look.
Window Sk::WaitForWindow(const std::string& part, ms bound) const {
  Window found;
  WaitUntil([&] { return bool(found = FindWindow(part)); }, "a window titled \"" + part + "\"", bound);
  return found;
}

bool Sk::WaitForNoWindow(const std::string& part, ms bound) const {
  return WaitUntil([&] { return !FindWindow(part); }, "no window titled \"" + part + "\"", bound);
}

Window Sk::WaitForPopup(ms bound) const {
  Window found;
  WaitUntil(
      [&] {
        std::vector<Window> p = Popups();
        if (p.empty()) return false;
        // The topmost popup, which with nested menus is the one opened last.
        found = p.back();
        return true;
      },
      "a popup menu", bound);
  return found;
}

bool Sk::WaitForNoPopup(ms bound) const {
  return WaitUntil([&] { return Popups().empty(); }, "no popup", bound);
}

// Empty as well when the active window belongs to another process, as only the program's own
// windows are searched.
Window Sk::ActiveWindow() const {
  std::vector<unsigned long> active = WindowList(DefaultRootWindow(X()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  if (active.empty() || !active[0]) return {};
  for (const Window& w : Windows())
    if (w.id == active[0]) return w;
  return {};
}

bool Sk::WaitForActive(const std::string& part, ms bound) const {
  return WaitUntil([&] { return ActiveWindow().title.find(part) != std::string::npos; },
                   "the window \"" + part + "\" to be active", bound);
}

// For a program that has ended, 0 is passed and only the picture has to be still.
bool Sk::WaitIdle(ms bound) const { return WaitForStillScreen(ms(300), bound, Running() ? pid_ : 0); }

// Collects the exit status as a side effect, despite being const: the system hands it out only
// once, so it is stored with reaped_ for WaitForExit and the destructor.
bool Sk::Running() const {
  if (pid_ <= 0 || reaped_) return false;
  int status;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    auto* self = const_cast<Sk*>(this);
    self->reaped_ = true;
    self->status_ = status;
    return false;
  }
  return true;
}

// Returns the exit code, or 128 plus the signal's number as shells do: a segmentation fault (11)
// gives 139. Running out of time gives nullopt and records no failure.
std::optional<int> Sk::WaitForExit(ms bound) {
  if (pid_ <= 0) return std::nullopt;
  for (auto end = Clock::now() + bound; Running();) {
    if (Clock::now() >= end) return std::nullopt;
    Pause(20);
  }
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
  return -1;
}

// Only sends the signal; WaitForExit tells when the program has gone.
void Sk::Terminate() const {
  if (Running()) kill(pid_, SIGTERM);
}

// Both figures are 0 once the program has ended.
long Sk::ResidentKiB() const { return Running() ? StatusKiB(pid_, "VmRSS:") : 0; }
long Sk::PeakResidentKiB() const { return Running() ? StatusKiB(pid_, "VmHWM:") : 0; }

}  // namespace xs
