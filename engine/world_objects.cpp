/*
 * Manages the lifetime of a world's objects. A read fills read_list, which is then either merged
 * into object_list or discarded; both lists are emptied by destroying their objects through the
 * factory. The embedded objects are members instead, so they are initialized in the constructor
 * and release their holdings in release_embedded. One flag records whether the objects in
 * object_list are locked.
 */
#include "engine/world_objects.h"

#include "engine/engine_manager.h"

#include <initializer_list>

namespace eng {

world_objects::world_objects() {
  ground.initialize(type_code::body_record);
  ground.reference_point.initialize(type_code::point);
  time_record.initialize(type_code::value_fields);
  placeholder_element.initialize(type_code::force_element);
  placeholder_element.world = this;
  fallback_record.initialize(type_code::value_fields);
  container_table.initialize(type_code::table);
  // Has to follow the initialization of the time record, which sets its kind to 9; this call makes
  // it 1.
  reset_container();
}

world_objects::~world_objects() = default;

void world_objects::reset_container() {
  time_record.record_kind = 1;
  current_self = nullptr;
  current_other = nullptr;
  prepared = 0;
  unlock_all_objects();
}

void world_objects::clear_kind_lists() {
  for (pointer_list* l : {&body_list, &point_list, &element_list, &recorder_list, &table_list,
                          &collision_set_list})
    l->free_storage();
  formula_list.free_storage();
}

void world_objects::empty_container(engine_manager& manager) {
  unlock_all_objects();
  // The kind lists point at the objects destroyed below, so they are emptied first.
  clear_kind_lists();
  prepared = 0;
  for (int32_t i = 0; i < object_list.count(); ++i) {
    auto* obj = static_cast<world_object*>(object_list.at(i));
    obj->lock();
    destroy_object(manager, obj);
  }
  object_list.free_storage();
}

void world_objects::discard_read_list(engine_manager& manager) {
  for (int32_t i = 0; i < read_list.count(); ++i)
    destroy_object(manager, static_cast<world_object*>(read_list.at(i)));
  read_list.free_storage();
}

void world_objects::merge_read_list(engine_manager& manager) {
  int32_t i = 0;
  try {
    lock_all_objects();
    object_list.reserve(object_list.count() + read_list.count());
    for (; i < read_list.count(); ++i) object_list.append_handle(read_list.at(i));
    unlock_all_objects();
  } catch (...) {
    // Entries before i already belong to the world and stay there. If the third of five appends
    // fails, i is 2: two objects are kept and three destroyed.
    for (int32_t k = i; k < read_list.count(); ++k)
      destroy_object(manager, static_cast<world_object*>(read_list.at(k)));
    read_list.free_storage();
    // Set by hand so that the unlocking pass runs even if the failure came before the flag was
    // set.
    objects_locked = 1;
    unlock_all_objects();
    throw;
  }
  read_list.free_storage();
}

void world_objects::lock_all_objects() {
  // Locking does not nest: a second call does nothing, and a single unlock_all_objects undoes them
  // both.
  if (objects_locked) return;
  for (int32_t i = 0; i < object_list.count(); ++i) object_list.at(i)->lock();
  objects_locked = 1;
}

void world_objects::unlock_all_objects() {
  if (!objects_locked) return;
  for (int32_t i = 0; i < object_list.count(); ++i) object_list.at(i)->unlock();
  objects_locked = 0;
}

void world_objects::release_embedded(engine_manager& manager) {
  (void)manager;
  time_record.release_resources();
  fallback_record.release_resources();
  placeholder_element.release_resources();
  container_table.release_resources();
  ground.reference_point.release_resources();
  ground.release_resources();
  clear_kind_lists();
}

world_object* world_objects::find_object(int32_t type, int32_t id) {
  if (id == 0 && type == type_code::body_record) return &ground;
  if (id == 0 && type == type_code::point) return &ground.reference_point;
  // Walks the objects in read order, so unlike the lookups by id in the sorted lists it also works
  // before a run is prepared.
  for (int32_t i = 0; i < object_list.count(); ++i) {
    auto* obj = static_cast<world_object*>(object_list.at(i));
    if (obj->id == id && (type == 0 || obj->record_type() == type)) return obj;
  }
  return nullptr;
}

}  // namespace eng
