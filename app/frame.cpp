#include "app/frame.h"

#include "app/application.h"
#include "app/menu_commands.h"
#include "platform/menu.h"
#include "toolbox/failure.h"
#include "toolbox/menus.h"

using namespace plat;

bool FrameAnswer(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  *result = 0;
  if (!gApplication) return false;
  switch (msg) {
    case WM_INITMENU:
      gApplication->SetupTheMenus();
      return true;
    case WM_COMMAND:
      if (TCommand* c = gApplication->MenuEvent(int32_t(LOWORD(uint32_t(wp))))) gApplication->PostCommand(c);
      return true;
    case kInstallMenuMessage:
      SetMenu(hwnd, HMENU(uint32_t(lp) & 0xFFFF));
      DrawMenuBar(hwnd);
      return true;
    case WM_CLOSE: {
      auto* quit = NewCommand<TQuitCommand>();
      FailIfNull(quit);
      quit->IMenuCommand(600);
      gApplication->PostCommand(quit);
      return true;
    }
    case WM_DESTROY:
      // The menu sets are the menu layer's; the frame does not take them with it.
      SetMenu(hwnd, 0);
      if (gApplication->fMainWindow == hwnd) gApplication->fMainWindow = nullptr;
      return false;
    default:
      return false;
  }
}

LRESULT FrameWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT r;
  if (FrameAnswer(hwnd, msg, wp, lp, &r)) return r;
  return DefWindowProc(hwnd, msg, wp, lp);
}

HWND CreateFrameWindow(const char* title) {
  static bool registered = false;
  if (!registered) {
    WNDCLASS wc;
    wc.lpfnWndProc = FrameWindowProc;
    wc.lpszClassName = "TSKMDIFrame";
    wc.hbrBackground = HBRUSH(12 + 1);  // the application work space
    registered = RegisterClass(&wc) != 0;
  }
  HWND frame = CreateWindow("TSKMDIFrame", title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480,
                            nullptr, MenuSetMenu(kShellMenuSet), nullptr, nullptr);
  if (gApplication && frame) gApplication->fMainWindow = frame;
  return frame;
}
