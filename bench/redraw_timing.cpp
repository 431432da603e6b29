// The world window's redraw: how long drawing a world of N bodies takes, from the dirty scene
// region a shown frame leaves to the window's image, as replaying a run redraws every frame.
// Every frame moves each body a little, marks the scene dirty and paints the manager's window;
// the time of that is kept per frame, and the median and 95th percentile over 600 frames are
// written as a Markdown table: redraw_timing [--frames N] [--out FILE]
#include <QApplication>
#include <QSysInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/world_window_host.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "run/engine_binding.h"
#include "run/run_history.h"
#include "toolbox/services.h"
#include "toolbox/text.h"
#include "world/bodies.h"
#include "world/polygon.h"
#include "world/refframe.h"
#include "world/shape_masses.h"
#include "world/unithandler.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

std::string MachineName() {
  std::ifstream cpu("/proc/cpuinfo");
  std::string line, model = "unknown processor";
  while (std::getline(cpu, line))
    if (line.rfind("model name", 0) == 0) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  std::ostringstream out;
  out << model << ", " << std::thread::hardware_concurrency() << " hardware threads, "
      << QSysInfo::prettyProductName().toStdString();
  return out.str();
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)];
}

struct Result {
  int bodies;
  double median, p95;
};

// A world of `count` bodies (rectangles, ovals and triangles in turn) on a 20 by 15 metre
// field, each with a point, shown at 40 pixels a metre with the grid.
Result Measure(int count, int frames) {
  TUIWorld* world = NewUIWorld(nullptr);  // with the default world's ground
  std::vector<TMass*> bodies;
  for (int i = 0; i < count; ++i) {
    TMass* body = nullptr;
    if (i % 3 == 0) {
      TRectangle* r = NewRectangle();
      r->fShapeSize = {0.8L, 0.5L};
      body = r;
    } else if (i % 3 == 1) {
      TOval* o = NewOval();
      o->fShapeSize = {0.6L, 0.6L};
      body = o;
    } else {
      TPolygon* p = NewPolygon();
      for (ExtVector v : {ExtVector{-0.4L, -0.3L}, ExtVector{0.4L, -0.3L}, ExtVector{0, 0.4L}}) p->AppendVertex(v);
      body = p;
    }
    body->SetID(static_cast<int16_t>(10 + 2 * i));
    body->CalcRadius();
    TLink::LinkAdd(world, body);
    TPoint* point = NewPoint();
    point->SetID(static_cast<int16_t>(11 + 2 * i));
    TLink::LinkAdd(world, point);
    point->AttachToMass(body);
    bodies.push_back(body);
  }
  world->fRefFrame->fScale->SetValue(40);
  world->fRefFrame->SetOriginFromPoint(MakeSKPoint(0, 0));

  auto host = std::make_unique<bench::WorldWindowHost>("RedrawTiming", world, kWidth, kHeight);
  TMainWorldView* view = host->View();
  view->fGridShown = 1;
  view->InvalAllWhole();
  plat::HWND window = host->Window();
  plat::UpdateWindow(window);

  std::vector<double> times;
  times.reserve(static_cast<size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    // The frame's new poses, as reading a recorded frame back sets them.
    for (size_t i = 0; i < bodies.size(); ++i) {
      Extended t = f * 0.01L + static_cast<Extended>(i);
      Extended x = 0.5L + std::fmod(static_cast<Extended>(i) * 1.37L, 19.0L) + 0.3L * std::sin(t);
      Extended y = -0.5L - std::fmod(static_cast<Extended>(i) * 0.73L, 14.0L) - 0.3L * std::cos(t);
      bodies[i]->SetWorldPose(ExtTriple{x, y, t});
    }
    auto start = std::chrono::steady_clock::now();
    world->FrameChanged();
    plat::UpdateWindow(window);
    auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }

  host.reset();
  world->FreeLinkedObjects();
  world->Free();
  return Result{count, Percentile(times, 0.5), Percentile(times, 0.95)};
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 600;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) out = argv[++i];
  }
  QApplication app(argc, argv);
  bench::StartWorldWindowModules("RedrawTiming");

  std::vector<Result> results;
  for (int count : {25, 50, 100, 200, 400}) results.push_back(Measure(count, frames));

  std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  std::ostringstream md;
  md << "# World window redraw\n\n"
     << "Written by `bench/redraw_timing` on " << stamp << " (" << MachineName() << "), Release build, "
     << "`QT_QPA_PLATFORM=offscreen`, one process. Each row is a world of that many bodies (rectangles, ovals "
     << "and triangles in turn, each with a point) on an 800 by 600 window at 40 pixels a metre with the grid "
     << "shown. Every frame moves every body, marks the scene dirty as a shown frame does, and paints the "
     << "window: the time runs from the dirty region to the window's image (scene buffer rebuilt over the "
     << "dirty region, blit region copied to the window). " << frames << " frames per row.\n\n"
     << "| bodies | median (ms) | 95th percentile (ms) | at or under 16.7 ms |\n|---|---|---|---|\n";
  char line[160];
  for (const Result& r : results) {
    std::snprintf(line, sizeof line, "| %d | %.2f | %.2f | %s |\n", r.bodies, r.median, r.p95,
                  r.median <= 16.7 && r.p95 <= 16.7 ? "yes" : "no");
    md << line;
  }
  md << "\nRun: `cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSK_BUILD_TESTS=OFF && "
        "cmake --build build-bench --target redraw_timing && QT_QPA_PLATFORM=offscreen "
        "build-bench/bench/redraw_timing --out bench/redraw_results.md`.\n";
  if (out.empty()) {
    std::fputs(md.str().c_str(), stdout);
  } else {
    std::ofstream(out) << md.str();
  }
  TermEngineModule();
  return 0;
}
