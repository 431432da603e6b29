/*
 * Carries out what world objects share, passing locks, formula collection and preparation on to
 * the optional value fields. read attaches those fields and release_resources destroys them
 * through the factory. initialize merely forgets them, so a used object must be released before it
 * is initialized again.
 */
#include "engine/world_object.h"

#include "engine/call_frame.h"
#include "engine/engine_manager.h"
#include "engine/stream_reader.h"
#include "engine/value_fields.h"

namespace eng {

void world_object::lock() {
  handle_object::lock();
  if (fields) fields->lock();
}

void world_object::unlock() {
  if (fields) fields->unlock();
  handle_object::unlock();
}

void world_object::read(stream_reader& reader) {
  if (!reader.find_record(type_code::value_fields)) return;
  auto* vf = static_cast<value_fields*>(create_object(current_manager(), type_code::value_fields));
  try {
    // The fields take their owner's id, the key under which recorder_by_id looks them up.
    vf->id = id;
    vf->read(reader);
  } catch (...) {
    destroy_object(current_manager(), vf);
    throw;
  }
  // The old fields go once the new ones are fully read, so a failed read leaves them in place.
  if (fields) destroy_object(current_manager(), fields);
  fields = vf;
}

void world_object::collect_formulas(world_objects& world) {
  if (fields) fields->collect_formulas(world);
}

void world_object::prepare(world_objects& world) {
  if (fields) fields->prepare(world);
}

void world_object::initialize(int32_t type) {
  (void)type;
  id = 0;
  index = 0;
  mark = 0;
  fields = nullptr;
}

void world_object::release_resources() {
  if (fields) {
    value_fields* vf = fields;
    fields = nullptr;
    destroy_object(current_manager(), vf);
  }
}

int32_t object_id(const void* item) { return static_cast<const world_object*>(item)->id; }

}  // namespace eng
