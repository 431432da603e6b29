// The benchmark scenes' record streams are read whole by the engine: every object the
// writer puts in is kept, so the comparison runs the world it describes.
#include "bench/backends.h"
#include "bench/engine_stream.h"
#include "bench/scene.h"
#include "engine/call_frame.h"
#include "engine/engine.h"
#include "engine/world_objects.h"
#include "engine/world_state.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SceneStreams, EveryObjectOfEveryScenePresetIsRead) {
  ASSERT_EQ(init_engine(), 0);
  const int32_t world = new_world();
  ASSERT_NE(world, 0);
  for (const skbench::scene& s : skbench::all_scenes())
    for (skbench::preset p : {skbench::preset::standard, skbench::preset::accurate}) {
      skbench::run_settings rs;
      rs.mode = p;
      const std::vector<uint8_t> bytes = skbench::engine_stream(s, rs);
      EXPECT_EQ(read_world(world, bytes.data(), int32_t(bytes.size())), 0) << s.name;
      const int free = s.free_bodies();
      const int points = free + 2 * int(s.rods.size());
      const int elements = (s.gravity != 0 ? free : 0) + int(s.rods.size()) + int(s.springs.size()) + (s.G > 0);
      const int sets = (s.G > 0) + s.collide;
      EXPECT_EQ(eng::world_of(world)->objects->object_list.count(),
                1 + int(s.bodies.size()) + points + elements + sets)
          << s.name;
      clear_world(world);
    }
  free_world(world);
  free_engine();
}

// A pyramid of boxes started at rest in touch on a driven floor must stay at rest. From
// seven rows on the contacts are too many for the search, so the linear program of the
// fallback carries every frame; its first phase once reported a feasible basis as
// infeasible after its auxiliary row had drifted, and the stopped tableau's forces flung a
// box out at 1e34 m/s. Started in touch, a box only takes up the contact correction while
// the stack settles (about 0.1 m/s here); a box thrown out by a bad solve is far beyond that
// (dropping it from one side's height gives 4.4 m/s), so 0.5 m/s separates the two.
TEST(SceneStreams, APyramidOfSevenRowsStaysAtRest) {
  ASSERT_EQ(init_engine(), 0);
  for (skbench::preset p : {skbench::preset::standard, skbench::preset::accurate}) {
    skbench::scene s = skbench::pyramid(7);
    s.duration = 2;
    skbench::run_settings rs;
    rs.mode = p;
    double fastest = 0;
    const skbench::outcome o = skbench::run_engine(
        s, rs,
        [&](double, const std::vector<skbench::body_state>& st) {
          for (const skbench::body_state& b : st) fastest = std::max(fastest, std::hypot(b.vx, b.vy));
        },
        true);
    EXPECT_TRUE(o.ok) << o.error;
    EXPECT_LT(fastest, 0.5) << "preset " << int(p);
  }
  free_engine();
}

}  // namespace
