// The program's own time per frame beside the engine's: a world document's run command
// computes and shows frames through the run loop and the history, and the time spent outside
// run_world is the program's part; each world is measured without a window and in a 640 by
// 480 world window that redraws every frame shown. Prints a markdown table:
// program_frame [frames]
#include <QApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/world_window_host.h"
#include "run/engine_binding.h"
#include "run/run_history.h"
#include "run/runcmd.h"
#include "toolbox/services.h"
#include "toolbox/text.h"
#include "tests/worldview/built_world.h"
#include "world/bodies.h"
#include "world/link.h"
#include "world/shape_masses.h"
#include "worldview/mainview.h"
#include "world/unithandler.h"
#include "worldview/uiworld.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWindowWidth = 640, kWindowHeight = 480;
constexpr const char* kWindowClass = "ProgramFrame";

// The engine object of a measured world: it adds up the time spent inside run_world.
class TTimedEngine : public TEngine {
 public:
  int16_t RunWorld(const uint8_t* inputs, uint8_t* history, int32_t size, engine_progress_fn callback) override {
    auto start = Clock::now();
    int16_t code = TEngine::RunWorld(inputs, history, size, callback);
    inEngine += Clock::now() - start;
    return code;
  }
  Clock::duration inEngine{};
};

// A built world whose engine object adds up its time in run_world.
struct Scene : world_builder::BuiltWorld {
  TTimedEngine* engine;

  Scene() {
    // The measured engine object takes the place of the default one, with its settings.
    TEngine* old = world->fEngine;
    engine = new TTimedEngine;
    engine->Initialize();
    TLink::LinkRemove(world, old);
    old->Free();
    TLink::LinkAdd(world, engine);
    FixStep(0.01L);
    engine->fMethod = 2;
  }
  ~Scene() { window.reset(); }
  // The world in a world window of the size, drawn once: every frame shown redraws it.
  void Show() {
    window = std::make_unique<bench::WorldWindowHost>(kWindowClass, world, kWindowWidth, kWindowHeight);
    window->View()->InvalAllWhole();
    plat::UpdateWindow(window->Window());
  }
  std::unique_ptr<bench::WorldWindowHost> window;
};

void Pendulum(Scene& s) {
  TRectangle* bar = s.Box(5, 0.5L * std::sin(0.3L), -0.5L * std::cos(0.3L), 0.1L, 1);
  bar->SetWorldPose(ExtTriple{0.5L * std::sin(0.3L), -0.5L * std::cos(0.3L), 0.3L});
  s.Between<TPin>(8, s.Dot(6, bar, 0, 0), s.Dot(7, nullptr, 0, 0));
  s.Gravity(20, 21);
}

// Fifty links of 0.2 m pinned end to end, hanging from the ground at an angle.
void Chain(Scene& s) {
  int16_t id = 100;
  TMass* previous = nullptr;
  Extended x = 0;
  for (int i = 0; i < 50; ++i) {
    TRectangle* link = s.Box(id++, x + 0.1L, 0, 0.2L, 0.04L);
    s.Between<TPin>(id + 2, s.Dot(id, link, x, 0), s.Dot(static_cast<int16_t>(id + 1), previous, x, 0));
    id = static_cast<int16_t>(id + 3);
    previous = link;
    x += 0.2L;
  }
  s.Gravity(20, 21);
}

void Measure(const char* name, void (*build)(Scene&), int16_t frames, bool window) {
  Scene s;
  build(s);
  if (window) s.Show();
  TRunCmd* run = s.world->NewRunCommand(kRunCommand, frames, 0, 0);
  auto start = Clock::now();
  run->DoIt();
  auto total = Clock::now() - start;
  run->Free();
  int16_t shown = s.world->GetCurrentFrame();
  double perFrame = std::chrono::duration<double, std::milli>(total).count() / shown;
  double engine = std::chrono::duration<double, std::milli>(s.engine->inEngine).count() / shown;
  std::printf("| %s | %s | %d | %.4f | %.4f | %.4f |\n", name, window ? "640 × 480" : "none", shown, perFrame, engine,
              perFrame - engine);
}

}  // namespace

int main(int argc, char** argv) {
  int16_t frames = static_cast<int16_t>(argc > 1 ? std::atoi(argv[1]) : 2000);
  QApplication app(argc, argv);
  bench::StartWorldWindowModules(kWindowClass);
  InitRunModule();
  // Run statuses are answered as a user going on would.
  Services().runMessageDialog = [](int16_t, const PString&) { return 1; };
  std::printf("## Program time per frame\n\n");
  std::printf("The run command computing and showing frames of a world document (run loop, history and\n"
              "playback into the objects, and with a window its redraw of every frame shown) beside the\n"
              "time inside `run_world`, in ms per frame.\n\n");
  std::printf("| world | window | frames | whole frame | engine | program |\n|---|---|---|---|---|---|\n");
  for (bool window : {false, true}) {
    Measure("pendulum", Pendulum, frames, window);
    Measure("chain 50", Chain, frames, window);
  }
  TermEngineModule();
  skFreeClassRegistry();
  return 0;
}
