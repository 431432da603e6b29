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

}  // namespace
