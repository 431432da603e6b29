// The run machinery's clock for tests that give input while a world runs: two ticks a reading,
// and each scripted input given once the world has reached its frame, in order.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "run/runcmd.h"
#include "worldview/uiworld.h"

struct RunClock {
  using Steps = std::vector<std::pair<int16_t, std::function<void()>>>;
  RunClock(TUIWorld* w, Steps s) : world(w), steps(std::move(s)) {}
  static inline RunClock* current = nullptr;
  static inline int32_t now = 0;
  static int32_t Ticks() {
    now += 2;
    if (current) current->Step();
    return now;
  }
  void Step() {
    if (next >= steps.size() || world->GetCurrentFrame() < steps[next].first) return;
    given.push_back(world->GetCurrentFrame());
    const std::function<void()> input = steps[next++].second;
    input();
  }
  // The clock runs the run machinery from here until End.
  void Start() {
    current = this;
    SetRunTickSource(Ticks);
  }
  void End() {
    current = nullptr;
    SetRunTickSource(nullptr);
  }

  TUIWorld* world;
  Steps steps;
  size_t next = 0;
  std::vector<int16_t> given;  // the frame each input came at
};
