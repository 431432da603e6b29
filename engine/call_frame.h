// The frame every exported call runs in: the world table, the engine-wide current values,
// entering and leaving a world, the running world, progress reporting, run statuses and the
// numeric helpers that every part of the engine shares.
#pragma once

#include "engine/engine.h"
#include "engine/ext80.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace eng {

class engine_manager;
class equation_context;
class world_state;
class world_objects;
struct settings_block;

constexpr int32_t kWorldSlots = 10;  // handles 1 to 10: the interface's limit, not memory's

// How a world call leaves its world.
enum class leave_mode : int32_t {
  plain = 0,    // nothing for the world (handle 0: new_world, parse_equation)
  hold = 1,     // the world, manager and context stay locked between calls (run_world, load_hist)
  release = 2,  // the world is unlocked (read_world, clear_world, unlock_world)
  destroy = 3,  // as release, then the slot is emptied and the world destroyed (free_world)
};

// True between a successful init_engine and free_engine.
bool engine_started();

// The world a handle names, or null (handle out of range, slot free, engine not started).
world_state* world_of(int32_t handle);
// Whether the slot of a handle is held (locked between calls).
bool world_slot_held(int32_t handle);
int32_t held_world_count();

// Makes the engine-wide objects current and, for a nonzero handle, locks its world (the
// caller names it the running world). The caller has checked the handle with world_of.
void enter_world(int32_t handle);
void leave_world(int32_t handle, leave_mode mode);

// Current values of the running call.
engine_manager& current_manager();
equation_context* current_context();
// The engine-wide objects themselves (null before init_engine and after free_engine).
engine_manager* manager_object();
equation_context* context_object();

// Progress and abort: with no callback nothing happens; an answer of nonzero raises 2101.
void set_progress_callback(engine_progress_fn fn);
engine_progress_fn progress_callback();
void report_progress(Extended low, Extended current, Extended high);
void report_fraction(Extended x);
void report_count(Extended i, Extended n);

// The world of the running exported call. Everything else in the engine is handed its
// world; two kinds of callers cannot be: the routines of the language, which compiled code
// calls with nothing but its stacks, and the run statuses noted from deep inside a solve.
// So each exported world call names its world here for the call's duration, and only
// those two read it. Scopes nest; each restores the one before.
class running_world {
 public:
  explicit running_world(world_state& w);
  // A container alone: formulas read its objects; statuses are dropped.
  explicit running_world(world_objects& objects);
  ~running_world();
  running_world(const running_world&) = delete;
  running_world& operator=(const running_world&) = delete;

  // Null outside every scope.
  static world_objects* objects();
  static world_state* state();

 private:
  world_objects* saved_objects_;
  world_state* saved_state_;
};

// Run statuses belong to the running world; with none, they are dropped.
void note_status(int32_t status);
// A status that the world's settings may silence: noted when their flag `asked` is set.
void note_warning(int32_t status, int16_t settings_block::*asked);
int32_t run_status();
void set_run_status(int32_t status);
// The statuses run_world passes to the program; any other status becomes 0.
bool is_kept_status(int32_t status);
int32_t kept_status(int32_t status);

// The answer for an undefined result: the positive denormal whose 10-byte image is
// 00 00 00 00 20 00 F8 7F 00 00; it vanishes in any sum with an ordinary number.
Extended no_value();
bool is_no_value(Extended x);
constexpr Extended kPlusInfinity = std::numeric_limits<Extended>::infinity();
constexpr Extended kMinusInfinity = -std::numeric_limits<Extended>::infinity();
// The square root, or no_value for a negative number or a NaN.
inline Extended safe_sqrt(Extended x) {
  if (!(x >= 0)) return no_value();
  return std::sqrt(x);
}

// x87 at 64-bit precision with every exception masked.
void setup_fpu();

// Engine start and stop, behind init_engine and free_engine.
int32_t start_engine();
int32_t stop_engine();
// Slot bookkeeping of new_world and free_world.
int32_t lowest_free_slot();
void store_world(int32_t slot, world_state* w);

}  // namespace eng
