// A scene as our engine's record stream (binary form), written as the program writes a world:
// floors and walls are position-driven rectangles, uniform gravity is one applied force per
// body, rods and springs are force elements between points, and the pairwise attraction and
// the collisions are pair sets.
#pragma once

#include "scene.h"

#include <cstdint>
#include <vector>

namespace skbench {

// The program's accuracy presets, as record 40 carries them.
enum class preset { standard, accurate };

struct run_settings {
  double frame_step = 0.01;
  double accuracy = 0.01;
  preset mode = preset::standard;
};

std::vector<uint8_t> engine_stream(const scene& s, const run_settings& settings);

// Object ids of the stream: bodies keep their scene index.
constexpr int kFirstPointId = 1000;
constexpr int kFirstElementId = 10000;
constexpr int kPairSetId = 20000;
constexpr int kCollisionSetId = 20001;
constexpr int kSettingsId = 30000;

}  // namespace skbench
