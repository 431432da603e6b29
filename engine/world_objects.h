// world_objects: the container of one world. It owns every object the record stream gave
// the world (object_list) and those of a read in progress (read_list), embeds the objects
// every world has (ground body with its ground point, time record, placeholder element,
// fallback record, table) and the settings block, and keeps the id-sorted lists by kind
// that a run works on.
#pragma once

#include "engine/body.h"
#include "engine/containers.h"
#include "engine/force_element.h"
#include "engine/settings_object.h"
#include "engine/table_object.h"
#include "engine/value_fields.h"

#include <cstdint>

namespace eng {

class engine_manager;

class world_objects : public handle_object {
 public:
  world_objects();
  ~world_objects() override;

  // Time record kind 1, no current pair bodies, unprepared, objects unlocked.
  void reset_container();
  // Destroys every object of the world through the factory and empties the lists.
  void empty_container(engine_manager& manager);
  // Destroys the objects of an unfinished read and empties the read list.
  void discard_read_list(engine_manager& manager);
  // Hands the objects of a successful read to the world. If an append fails, the objects
  // not yet appended are destroyed and the failure passes on.
  void merge_read_list(engine_manager& manager);
  void lock_all_objects();
  void unlock_all_objects();
  // Releases what the embedded objects hold (when the world is destroyed).
  void release_embedded(engine_manager& manager);

  // The ground body for (1200, 0), the ground point for (1500, 0), else the first object
  // in read order with that id and record type (any type for 0); null when none.
  world_object* find_object(int32_t type, int32_t id);
  void set_time(Extended t) { time_record.set_single_value(t); }
  Extended world_time() { return time_record.recorded_value(0); }

  body* current_self = nullptr;
  body* current_other = nullptr;
  ground_body ground;
  value_fields time_record;
  force_element placeholder_element;
  value_fields fallback_record;
  table_object container_table;
  settings_block settings;

  handle_array object_list;
  handle_array read_list;
  handle_array formula_list;  // property values holding formulas, filled before a run

  pointer_list body_list;
  pointer_list point_list;
  pointer_list element_list;
  pointer_list recorder_list;
  pointer_list table_list;
  pointer_list collision_set_list;

  int32_t prepared = 0;
  int32_t objects_locked = 0;  // 1 while every object of object_list is locked
  // While the semi-implicit Euler step evaluates, its length (else 0): the equality rows then
  // ask for the velocity the step ends at, not for the acceleration at its start
  // (element_term.cpp).
  Extended rows_step_end = 0;

 private:
  void clear_kind_lists();
};

}  // namespace eng
