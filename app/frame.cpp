/*
 * Runs the main window from creation to destruction and routes what it receives. CreateFrameWindow
 * builds the object, whose constructor reads the placement, and then Create makes the window
 * before the MDI client, which needs it as parent. From then on frameProc finds the object through
 * the window's user data and hands messages to WndProc, which offers a menu command to the
 * application and then to Command. The window owns the object: WM_DESTROY saves the placement and
 * detaches the menus while the handles still work, and WM_NCDESTROY frees the object unless its
 * destructor is already running.
 */
#include "app/frame.h"

#include "app/application.h"
#include "app/document.h"
#include "app/document_window.h"
#include "app/menu_commands.h"
#include "app/view.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "toolbox/failure.h"
#include "toolbox/menus.h"
#include "app/app_commands.h"

#include <algorithm>
#include <string>

using namespace plat;

TSKMDIFrame* gMainFrame = nullptr;
void (*gShowAboutBox)() = nullptr;
void (*gStopRunningSimulation)() = nullptr;

namespace {

constexpr const char* kIni = "sk.ini";
constexpr const char* kSection = "Init";

LRESULT frameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  TSKMDIFrame* f = TSKMDIFrame::Of(hwnd);
  // WM_NCCREATE carries the object that Create passed as CreateWindow's last argument. Storing
  // fHWindow here lets handlers that run during creation use it before CreateWindow returns.
  if (!f && msg == WM_NCCREATE && lp) {
    f = static_cast<TSKMDIFrame*>(reinterpret_cast<CREATESTRUCT*>(lp)->lpCreateParams);
    if (f) {
      f->fHWindow = hwnd;
      SetWindowLong(hwnd, GWL_USERDATA, reinterpret_cast<intptr_t>(f));
    }
  }
  return f ? f->WndProc(msg, wp, lp) : DefWindowProc(hwnd, msg, wp, lp);
}

}  // namespace

TSKMDIFrame* TSKMDIFrame::Of(HWND hwnd) { return reinterpret_cast<TSKMDIFrame*>(GetWindowLong(hwnd, GWL_USERDATA)); }

TSKMDIFrame::TSKMDIFrame(const char* title) : fTitle(title ? title : "") {
  RECT d{};
  GetClientRect(GetDesktopWindow(), &d);
  int sw = d.right, sh = d.bottom;
  int w = GetPrivateProfileInt(kSection, "W", 640, kIni);
  int h = GetPrivateProfileInt(kSection, "H", 480, kIni);
  // The default centres a 640 by 480 frame: a 1024 by 768 screen gives X 192 and Y 144.
  int x = GetPrivateProfileInt(kSection, "X", int16_t(int16_t(sw - 640) / 2), kIni);
  int y = GetPrivateProfileInt(kSection, "Y", int16_t(int16_t(sh - 480) / 2), kIni);
  // The saved rectangle is the frame's normal one; it is kept on the screen.
  w = std::clamp(w, std::min(GetSystemMetrics(SM_CXMINTRACK), sw), sw);
  h = std::clamp(h, std::min(GetSystemMetrics(SM_CYMINTRACK), sh), sh);
  // The size is clamped first, so sw - w cannot be negative. On a screen 1024 wide, a saved W of
  // 800 with X 500 moves X back to 224.
  x = std::clamp(x, 0, sw - w);
  y = std::clamp(y, 0, sh - h);
  fPlaceX = int16_t(x);
  fPlaceY = int16_t(y);
  fPlaceW = int16_t(w);
  fPlaceH = int16_t(h);
}

TSKMDIFrame::~TSKMDIFrame() {
  // DestroyWindow sends WM_NCDESTROY before it returns; the flag stops that handler from deleting
  // the object a second time.
  fDeleting = true;
  if (fHWindow && IsWindow(fHWindow)) DestroyWindow(fHWindow);
  if (gMainFrame == this) gMainFrame = nullptr;
}

bool TSKMDIFrame::Create() {
  static bool registered = false;
  if (!registered) {
    WNDCLASS wc;
    wc.style = 0x1000;  // CS_BYTEALIGNCLIENT, which changes nothing here
    wc.lpfnWndProc = frameProc;
    wc.lpszClassName = kClassName;
    // A class brush given as a system colour is the colour's index plus one, because 0 means no
    // brush.
    wc.hbrBackground = HBRUSH(12 + 1);  // the application work space
    registered = RegisterClass(&wc) != 0;
  }
  HMENU shell = MenuSetMenu(kShellMenuSet);
  // The result is not kept, since frameProc stores the handle in fHWindow at WM_NCCREATE.
  CreateWindow(kClassName, fTitle.c_str(), WS_OVERLAPPEDWINDOW, fPlaceX, fPlaceY, fPlaceW, fPlaceH, nullptr, shell,
               nullptr, this);
  if (!fHWindow || !IsWindow(fHWindow)) return false;
  fClient = CreateMDIClient(fHWindow);
  if (!fClient) return false;
  SendMessage(fClient, WM_MDISETMENU, WPARAM(shell), 0);
  MoveWindow(fHWindow, fPlaceX, fPlaceY, fPlaceW, fPlaceH, TRUE);
  SetMDIClient(fClient);
  gMainFrame = this;
  InstallViewHooks();
  MenuServices().windowsMaximized = [] { return GetWindowsMaximized(); };
  return true;
}

void TSKMDIFrame::WritePlacement() {
  // The flag lets the placement be written at most once. The normal rectangle is used, so a
  // maximised or minimised frame still records its restored size.
  if (fPlacementWritten || !fHWindow) return;
  fPlacementWritten = true;
  WINDOWPLACEMENT pl;
  if (!GetWindowPlacement(fHWindow, &pl)) return;
  const RECT& r = pl.rcNormalPosition;
  WritePrivateProfileString(kSection, "X", std::to_string(r.left).c_str(), kIni);
  WritePrivateProfileString(kSection, "Y", std::to_string(r.top).c_str(), kIni);
  WritePrivateProfileString(kSection, "W", std::to_string(r.right - r.left).c_str(), kIni);
  WritePrivateProfileString(kSection, "H", std::to_string(r.bottom - r.top).c_str(), kIni);
}

void TSKMDIFrame::ActivateDocumentWindow(int index) {
  if (!gApplication || !gApplication->fDocuments || index < 0 || index >= gApplication->fDocuments->fCount) return;
  // The index counts from 0 but the list from 1, so index 0 reads entry 1.
  auto* doc = static_cast<TDocument*>(ListAt(index + 1, gApplication->fDocuments));
  TDocumentWindow* w = doc ? doc->FirstWindow() : nullptr;
  HWND h = w ? w->PlatformWindow() : nullptr;
  if (!h) return;
  WINDOWPLACEMENT pl;
  GetWindowPlacement(h, &pl);
  if (pl.showCmd == SW_SHOWMINIMIZED) {
    pl.showCmd = GetWindowsMaximized() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    SetWindowPlacement(h, &pl);
  }
  SetFocus(h);
  SetActiveWindow(h);
}

void TSKMDIFrame::Command(UINT id) {
  switch (id) {
    case cHelpIndex: case cHelpUsing: case cHelpKeyboard: case cHelpSearch: case cHelpOnHelp:
      // There is no help viewer on this platform.
      MessageBox(fHWindow, "Help is not installed.", fTitle.c_str(), MB_ICONINFORMATION);
      return;
    case cAbout:
      if (gShowAboutBox) gShowAboutBox();
      return;
    // The Window menu's arrangements of the document windows.
    case cCascade: SendMessage(fClient, WM_MDICASCADE, 0, 0); return;
    case cTile: SendMessage(fClient, WM_MDITILE, 0, 0); return;
    case cArrangeIcons: SendMessage(fClient, WM_MDIICONARRANGE, 0, 0); return;
    default:
      if (id >= cFirstWindowEntry && id <= cLastWindowEntry) ActivateDocumentWindow(int(id) - cFirstWindowEntry);
      else DefFrameProc(fHWindow, fClient, WM_COMMAND, id, 0);
  }
}

LRESULT TSKMDIFrame::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  HWND self = fHWindow;
  switch (msg) {
    case WM_COMMAND: {
      UINT id = LOWORD(uint32_t(wp));
      // Ids from 0xF000 up are system commands: they skip MenuEvent and keep all their bits. Below
      // that, Command runs whether or not MenuEvent made a command, with the twin bit cleared.
      if (gApplication && id < 0xF000)
        if (TCommand* c = gApplication->MenuEvent(int32_t(id))) gApplication->PostCommand(c);
      Command(id < 0xF000 ? id & ~UINT(kTwinBit) : id);
      return 0;
    }
    case WM_CLOSE: {
      if (gStopRunningSimulation) gStopRunningSimulation();
      auto* quit = NewCommand<TQuitCommand>();
      FailIfNull(quit);
      // The window is not destroyed here. It stays until the posted command runs, which can still
      // be cancelled while the documents close.
      quit->IMenuCommand(cQuitFromFrame);
      PostToApplication(quit);
      return 0;
    }
    case WM_ACTIVATE: {
      bool inactive = LOWORD(uint32_t(wp)) == WA_INACTIVE;
      // Leaving the program commits a last command that affects the clipboard and puts a
      // copy's data on the system clipboard; a refusal is reported, the activation goes on.
      if (inactive && gApplication)
        if (std::optional<Failure> f = CatchFailure([] { CommitOnDeactivate(gApplication); }); f && f->code != 0)
          gApplication->ShowError(f->code, f->message);
      if (HWND child = fClient ? reinterpret_cast<HWND>(SendMessage(fClient, WM_MDIGETACTIVE, 0, 0)) : nullptr) {
        // Windows sends WM_ACTIVATE to top-level windows, not to MDI children, so it is passed on
        // by hand. The deactivating flag is up only during that call.
        SetApplicationDeactivating(inactive);
        SendMessage(child, WM_ACTIVATE, wp, IsIconic(child));
        SetApplicationDeactivating(false);
      }
      return 0;
    }
    case WM_INITMENU:
      if (gApplication) gApplication->SetupTheMenus();
      return 0;
    case kInstallMenuMessage:
      if (fClient) SendMessage(fClient, WM_MDISETMENU, WPARAM(uint32_t(lp) & 0xFFFF), 0);
      else SetMenu(self, HMENU(uint32_t(lp) & 0xFFFF));
      DrawMenuBar(self);
      return 0;
    case WM_QUERYENDSESSION: {
      // Ending the session asks about unsaved documents as the quit command does.
      gQuitting = 1;
      bool ok = !gApplication || gApplication->CloseAllDocuments();
      if (!ok) gQuitting = 0;
      return ok ? 1 : 0;
    }
    case WM_DESTROY:
      WritePlacement();
      if (fClient && MDIClient() == fClient) SetMDIClient(nullptr);
      // The menu sets are the menu layer's; the frame does not take them with it.
      if (fClient && IsWindow(fClient)) SendMessage(fClient, WM_MDISETMENU, 0, 0);
      // Windows destroys a menu still attached to a window along with that window, so the menu is
      // detached first.
      SetMenu(self, 0);
      if (gApplication && gApplication->fMainWindow == self) gApplication->fMainWindow = nullptr;
      return 0;
    case WM_NCDESTROY:
      // With the user data cleared, a later message goes to DefWindowProc. No member may be
      // touched after the delete.
      SetWindowLong(self, GWL_USERDATA, 0);
      fHWindow = nullptr;
      fClient = nullptr;
      if (!fDeleting) delete this;
      return 0;
    default:
      return DefFrameProc(self, fClient, msg, wp, lp);
  }
}

void ExportPictThroughFilter(const void*) { RaiseFailure(-43, 0); }
void ImportPictThroughFilter(const void*) { RaiseFailure(-43, 0); }

HWND CreateFrameWindow(const char* title) {
  auto* frame = new TSKMDIFrame(title);
  if (!frame->Create()) {
    delete frame;
    return nullptr;
  }
  // The frame object is not returned or kept here, because destroying its window frees it.
  if (gApplication) gApplication->fMainWindow = frame->fHWindow;
  return frame->fHWindow;
}
