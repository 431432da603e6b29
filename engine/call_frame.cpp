/*
 * Maps small integer handles to worlds and holds the engine-wide manager and context behind them.
 * A call enters through enter_world, which locks the shared objects and then the world, and ends
 * in leave_world, whose mode decides which locks survive. The held-world count ties the two
 * together: the manager and context are locked and unlocked only while it is 0. Separately,
 * running_world scopes set the pair of running pointers that the status functions read.
 * start_engine must succeed before any world is entered, and stop_engine destroys the worlds still
 * in the table before the manager.
 */
#include "engine/call_frame.h"

#include "engine/engine_manager.h"
#include "engine/equation_context.h"
#include "engine/fault.h"
#include "engine/world_objects.h"
#include "engine/world_state.h"

#include <cmath>
#include <cstring>

namespace eng {

namespace {

struct world_slot {
  world_state* world = nullptr;
  int16_t held = 0;  // 1 while the world stays locked between calls
};

// Index 0 holds nothing; 1 to 10 are the slots.
world_slot g_world_table[kWorldSlots + 1];
engine_manager* g_manager = nullptr;
equation_context* g_context = nullptr;
int32_t g_held_world_count = 0;
engine_manager* g_current_manager = nullptr;
equation_context* g_current_context = nullptr;
world_objects* g_running_objects = nullptr;
world_state* g_running_state = nullptr;
engine_progress_fn g_progress = nullptr;

// Handles index the table directly, so 0 and 11 both give null and 10 is the last valid one.
world_slot* slot_of(int32_t handle) {
  if (handle < 1 || handle > kWorldSlots) return nullptr;
  return &g_world_table[handle];
}

}  // namespace

bool engine_started() { return g_manager != nullptr; }

world_state* world_of(int32_t handle) {
  world_slot* s = slot_of(handle);
  return s && engine_started() ? s->world : nullptr;
}

bool world_slot_held(int32_t handle) {
  world_slot* s = slot_of(handle);
  return s && s->held == 1;
}

int32_t held_world_count() { return g_held_world_count; }

// While some world is held the manager and context are already locked, so they are skipped here,
// and a held world is not locked a second time. Another world entered meanwhile still takes its
// own lock.
void enter_world(int32_t handle) {
  if (g_held_world_count == 0) {
    g_manager->lock();
    if (g_context) g_context->lock();
  }
  g_current_manager = g_manager;
  g_current_context = g_context;
  if (handle != 0) {
    world_slot* s = slot_of(handle);
    if (s->held != 1) s->world->lock();
  }
}

// Handle 0 goes only with plain, since the other modes dereference the slot.
void leave_world(int32_t handle, leave_mode mode) {
  world_slot* s = handle != 0 ? slot_of(handle) : nullptr;
  world_state* w = s ? s->world : nullptr;
  switch (mode) {
    case leave_mode::plain: break;
    case leave_mode::hold:
      // Counted once per world: holding world 3 twice leaves the count at 1, so a single release
      // brings it back to 0 and lets the shared objects go.
      if (s->held == 0) ++g_held_world_count;
      s->held = 1;
      break;
    case leave_mode::release:
    case leave_mode::destroy:
      if (s->held == 1) --g_held_world_count;
      s->held = 0;
      w->unlock();
      if (mode == leave_mode::destroy) {
        s->world = nullptr;
        try {
          destroy_world(w);
        } catch (...) {
          current_failure_code();  // releasing goes as far as it can; the slot is free
        }
      }
      break;
  }
  // Tested after the mode has changed the count, so releasing one world while another is held
  // keeps both shared locks. They are undone in the reverse of the order in enter_world.
  if (g_held_world_count == 0) {
    if (g_context) g_context->unlock();
    g_manager->unlock();  // trims the pools
  }
}

engine_manager& current_manager() {
  if (!g_current_manager) raise_error(kOutOfMemory);
  return *g_current_manager;
}
equation_context* current_context() { return g_current_context; }
engine_manager* manager_object() { return g_manager; }
equation_context* context_object() { return g_context; }

void set_progress_callback(engine_progress_fn fn) { g_progress = fn; }
engine_progress_fn progress_callback() { return g_progress; }

void report_progress(Extended low, Extended current, Extended high) {
  if (!g_progress) return;
  // Starting from 0 means a callback that never writes its answer lets the run continue. It gets
  // the addresses of local copies, so it cannot alter the caller's numbers.
  int32_t answer = 0;
  g_progress(&answer, &low, &current, &high);
  if (answer != 0) raise_error(kAborted);
}

void report_fraction(Extended x) { report_progress(0, x, 1); }

void report_count(Extended i, Extended n) { report_fraction(i / n); }

running_world::running_world(world_state& w)
    : saved_objects_(g_running_objects), saved_state_(g_running_state) {
  g_running_objects = w.objects;
  g_running_state = &w;
}

running_world::running_world(world_objects& objects)
    : saved_objects_(g_running_objects), saved_state_(g_running_state) {
  g_running_objects = &objects;
  // Set to null even inside another world's scope, so a status noted here does not reach the outer
  // world.
  g_running_state = nullptr;
}

running_world::~running_world() {
  g_running_objects = saved_objects_;
  g_running_state = saved_state_;
}

world_objects* running_world::objects() { return g_running_objects; }
world_state* running_world::state() { return g_running_state; }

void note_status(int32_t status) {
  world_state* w = g_running_state;
  // The status only rises: after 2110, a 2103 is ignored. set_run_status can lower it.
  if (w && status > w->run_status) w->run_status = status;
}

int32_t run_status() { return g_running_state ? g_running_state->run_status : 0; }

void note_warning(int32_t status, int16_t settings_block::*asked) {
  const world_objects* c = g_running_state ? g_running_state->objects : nullptr;
  if (c && c->settings.*asked) note_status(status);
}

void set_run_status(int32_t status) {
  if (g_running_state) g_running_state->run_status = status;
}

bool is_kept_status(int32_t status) {
  switch (status) {
    case 2102: case 2103: case 2104: case 2107: case 2109:
    case 2110: case 2111: case 2130: case 2135: case kStateNotANumber: return true;
    default: return false;
  }
}

int32_t kept_status(int32_t status) { return is_kept_status(status) ? status : 0; }

Extended no_value() {
  static const uint8_t image[10] = {0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0xF8, 0x7F, 0x00, 0x00};
  return load_ext(image);
}

// Compares stored bytes rather than values, so only the exact image matches.
bool is_no_value(Extended x) {
  const Extended nv = no_value();
  return std::memcmp(&x, &nv, kExtendedImage) == 0;
}

void setup_fpu() {
#if defined(__i386__) || defined(__x86_64__)
  // Control word: every exception masked (bits 0-5), 64-bit precision (bits 8-9 = 11),
  // round to nearest.
  uint16_t cw = 0;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  // Clears bits 0-5 and 8-11, then sets the masks and precision; the other bits survive. For
  // example, 0x027F becomes 0x037F.
  cw = static_cast<uint16_t>((cw & ~0x0F3F) | 0x033F);
  __asm__ volatile("fldcw %0" : : "m"(cw));
#endif
}

int32_t start_engine() {
  if (engine_started()) return 0;
  setup_fpu();
  engine_manager* manager = nullptr;
  try {
    for (auto& s : g_world_table) s = world_slot{};
    g_held_world_count = 0;
    manager = new engine_manager();
    g_context = new equation_context();
    g_context->unlock();
  } catch (...) {
    delete manager;
    g_context = nullptr;
    return kOutOfMemory;
  }
  manager->unlock();
  // Published last because engine_started tests this pointer: a failure above leaves the engine
  // stopped.
  g_manager = manager;
  return 0;
}

int32_t stop_engine() {
  if (!g_manager) return 0;
  // Worlds still alive are destroyed while their factory exists, so nothing leaks and no
  // handle survives into a later start.
  g_manager->lock();
  g_current_manager = g_manager;
  for (int32_t h = 1; h <= kWorldSlots; ++h) {
    if (world_state* w = g_world_table[h].world) {
      // Emptied before the destruction, so a world that throws leaves no handle behind and the
      // loop goes on to the next.
      g_world_table[h] = world_slot{};
      try {
        destroy_world(w);
      } catch (...) {
      }
    }
  }
  g_held_world_count = 0;
  delete g_manager;
  g_manager = nullptr;
  g_current_manager = nullptr;
  if (g_context) {
    g_context->lock();
    delete g_context;
    g_context = nullptr;
  }
  g_current_context = nullptr;
  g_progress = nullptr;
  return 0;
}

// A result of 0 means the table is full, as 0 is never a valid slot.
int32_t lowest_free_slot() {
  for (int32_t h = 1; h <= kWorldSlots; ++h)
    if (!g_world_table[h].world) return h;
  return 0;
}

// The slot is not checked: it must be 1 to 10 and free, or the pointer to the world already there
// is lost.
void store_world(int32_t slot, world_state* w) {
  g_world_table[slot].world = w;
  g_world_table[slot].held = 0;
}

}  // namespace eng
