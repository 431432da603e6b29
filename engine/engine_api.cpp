// The exported world and start-up calls. Each runs in the call frame: a handle that names
// no world is answered without touching anything, and no failure leaves the interface.
#include "engine/engine.h"

#include "engine/call_frame.h"
#include "engine/fault.h"
#include "engine/stream_reader.h"
#include "engine/world_state.h"

namespace eng {
namespace {

// The common frame of the guarded world calls: the world is left with the same mode
// whether the work succeeded or failed, and the callback is only set during the call. The
// world's formulas read it while the work runs.
template <class Work>
int32_t guarded_world_call(int32_t handle, leave_mode mode, engine_progress_fn progress, Work work) {
  world_state* w = world_of(handle);
  if (!w) return kUnknownWorld;
  set_progress_callback(progress);
  int32_t result = 0;
  enter_world(handle);
  try {
    const running_world running(*w);
    result = work(*w);
  } catch (...) {
    result = current_failure_code();
  }
  leave_world(handle, mode);
  set_progress_callback(nullptr);
  return result;
}

// clear_world and unlock_world: their work only releases, and their answer is always 0.
template <class Work>
int32_t releasing_world_call(int32_t handle, Work work) {
  world_state* w = world_of(handle);
  if (!w) return 0;
  set_progress_callback(nullptr);
  enter_world(handle);
  try {
    const running_world running(*w);
    work(*w);
  } catch (...) {
    current_failure_code();
  }
  leave_world(handle, leave_mode::release);
  return 0;
}

}  // namespace
}  // namespace eng

using namespace eng;

extern "C" {

SK_ENGINE_API int32_t init_engine(void) { return start_engine(); }

SK_ENGINE_API int32_t free_engine(void) { return stop_engine(); }

SK_ENGINE_API int32_t new_world(void) {
  if (!engine_started()) return 0;
  const int32_t slot = lowest_free_slot();
  if (slot == 0) return 0;
  enter_world(0);
  world_state* w = nullptr;
  try {
    w = new world_state();
    make_world_objects(*w);
  } catch (...) {
    current_failure_code();
    leave_world(0, leave_mode::plain);
    destroy_world(w);
    return 0;
  }
  store_world(slot, w);
  w->unlock();
  leave_world(0, leave_mode::plain);
  return slot;
}

SK_ENGINE_API int32_t free_world(int32_t world) {
  if (!world_of(world)) return 0;
  enter_world(world);
  leave_world(world, leave_mode::destroy);
  return 0;
}

SK_ENGINE_API int32_t clear_world(int32_t world) {
  return releasing_world_call(world, [](world_state& w) { world_reset(w); });
}

SK_ENGINE_API int32_t unlock_world(int32_t world) {
  return releasing_world_call(world, [](world_state& w) { end_run(w); });
}

SK_ENGINE_API int32_t read_world(int32_t world, const uint8_t* stream, int32_t length) {
  if (world_of(world) && (length < 0 || (length > 0 && !stream))) return reader_code::data_ended;
  return guarded_world_call(world, leave_mode::release, nullptr, [&](world_state& w) {
    world_read(w, stream, length);
    return 0;
  });
}

SK_ENGINE_API int32_t load_hist(int32_t world, uint8_t* history) {
  if (world_of(world) && !history) return kBadHistory;
  return guarded_world_call(world, leave_mode::hold, nullptr, [&](world_state& w) {
    load_world_history(w, history);
    return 0;
  });
}

SK_ENGINE_API int32_t run_world(int32_t world, const uint8_t* inputs, uint8_t* history,
                                int32_t history_size, void* unused, engine_progress_fn progress) {
  (void)unused;  // never called
  if (world_of(world) && (!history || history_size < 0)) return kHistoryFull;
  return guarded_world_call(world, leave_mode::hold, progress, [&](world_state& w) {
    run_frame(w, inputs, history, history_size);
    const int32_t status = w.run_status;
    if (!is_kept_status(status)) {
      w.run_status = 0;
      return 0;
    }
    return status;
  });
}

}  // extern "C"
