/*
 * Creates, fills, empties and destroys a world, keeping a spare memory block beside its objects.
 * World_reset, world_read and destroy_world go through end_run first, so a prepared run is
 * released before the container changes. The container is locked around each change and unlocked
 * again while the world lives on.
 */
#include "engine/world_state.h"

#include "engine/call_frame.h"
#include "engine/engine_manager.h"
#include "engine/fault.h"
#include "engine/stream_reader.h"
#include "engine/world_objects.h"

#include <initializer_list>

namespace eng {

world_state::~world_state() { engine_free(reserve); }

void free_reserve(world_state& w) {
  engine_free(w.reserve);
  w.reserve = nullptr;
  w.reserve_size = 0;
}

void reserve_block(world_state& w, size_t size) {
  free_reserve(w);
  // The full size is tried, then half: 55000 falls back to 27500. If both fail, the reserve stays
  // null with size 0.
  for (size_t want : {size, size / 2}) {
    try {
      w.reserve = engine_alloc(want);
      w.reserve_size = want;
      return;
    } catch (const engine_failure&) {
    }
  }
}

void make_world_objects(world_state& w) {
  w.prepared = w.started = w.steps_set = w.reload = 0;
  w.objects = nullptr;
  auto* c = new world_objects();
  w.objects = c;
  c->reset_container();
  reserve_block(w, kReserveIdle);
  c->unlock();
}

// On an unprepared world this only sets reload, so callers need not test prepared.
void end_run(world_state& w) {
  if (w.prepared) {
    release_run(w);
    w.prepared = 0;
    w.objects->unlock();
    reserve_block(w, kReserveAfter);
  }
  w.reload = 1;
}

void world_reset(world_state& w) {
  end_run(w);
  w.objects->lock();
  w.objects->empty_container(current_manager());
  w.objects->unlock();
  reserve_block(w, kReserveIdle);
}

void world_read(world_state& w, const uint8_t* data, int32_t length) {
  end_run(w);
  free_reserve(w);
  world_objects& c = *w.objects;
  c.lock();
  try {
    // Records gather in read_list and are merged only after the whole stream was read.
    read_world_records(w, data, length, c.read_list);
    c.merge_read_list(current_manager());
    c.unlock();
    reserve_block(w, kReserveAfter);
  } catch (...) {
    c.unlock();
    reserve_block(w, kReserveIdle);
    throw;
  }
}

void destroy_world(world_state* w) {
  if (!w) return;
  if (w->objects) {
    end_run(*w);
    world_objects* c = w->objects;
    c->lock();
    c->discard_read_list(current_manager());
    c->empty_container(current_manager());
    c->release_embedded(current_manager());
    w->objects = nullptr;
    free_object(c);
  }
  free_reserve(*w);
  free_object(w);
}

}  // namespace eng
