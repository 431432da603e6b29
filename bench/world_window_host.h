// What the benchmarks that draw a world share: the modules a world window needs, started in
// their order, and a bare window that holds a world's window views.
#pragma once

#include "app/offscreen.h"
#include "platform/window.h"
#include "run/engine_binding.h"
#include "run/run_history.h"
#include "tests/worldview/built_world.h"
#include "toolbox/text.h"
#include "world/bodies.h"
#include "world/handlerlink.h"
#include "world/unithandler.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"

namespace bench {

inline plat::LRESULT PlainWindowProc(plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) {
  return plat::DefWindowProc(h, m, w, l);
}

// Registers the host windows' class and starts the drawing, view, world, engine and main-view
// modules, as start-up does for them; the Qt application must exist.
inline void StartWorldWindowModules(const char* windowClass) {
  plat::WNDCLASS wc;
  wc.lpfnWndProc = PlainWindowProc;
  wc.lpszClassName = windowClass;
  plat::RegisterClass(&wc);
  skInitDrawing();
  skInitFontCache();
  InitOffScreenModule();
  InstallViewHooks();
  RegisterLinkClasses();
  InitUnitModule();  // the default world holds a unit handler
  InitHistoryModule();
  RegisterBodyClasses();
  world_builder::RegisterWorldPartClasses();  // a new world holds force fields, groups, stop conditions
  InitEngineModule();
  skFinishClassRegistry();
  InitMainWorldViewModule();
  ApplyApplicationGridLimits();
}

// A shown window of the size holding the world's window views, drawn once; freed before the
// world.
class WorldWindowHost {
 public:
  WorldWindowHost(const char* windowClass, TUIWorld* world, int width, int height) {
    host_ = plat::CreateWindow(windowClass, "world", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, width, height, nullptr, 0,
                               0, nullptr);
    root_ = new TView;
    root_->fOwlView = new TOwlView(nullptr, root_);
    root_->fOwlView->Create(0, 0, width, height, host_);
    root_->fPort = skNewViewPort(nullptr, root_->fOwlView);
    SKLongPoint loc{0, 0}, size{width, height};
    InitView(root_, nullptr, nullptr, loc, size, kSizeKept, kSizeKept);
    view_ = SetUpWorldWindow(world, root_);
    window_ = world->fOffScreenMgr->Window();
  }
  ~WorldWindowHost() {
    root_->Free();
    plat::DestroyWindow(host_);
  }
  WorldWindowHost(const WorldWindowHost&) = delete;
  WorldWindowHost& operator=(const WorldWindowHost&) = delete;

  TMainWorldView* View() const { return view_; }
  // The window the world is drawn into.
  plat::HWND Window() const { return window_; }

 private:
  plat::HWND host_ = nullptr;
  TView* root_ = nullptr;
  TMainWorldView* view_ = nullptr;
  plat::HWND window_ = nullptr;
};

}  // namespace bench
