// world_object: the base of every object of a world, with its id, index, mark, optional
// value fields and the fourteen operations through which the reader, the container and
// the run treat all objects alike. Objects are made and destroyed only by the factory
// (create_object and destroy_object of engine_manager.h).
#pragma once

#include "engine/handle_object.h"

#include <cstdint>

namespace eng {

class stream_reader;
class value_fields;
class world_objects;

// Type codes of the record stream and of the objects the engine makes for itself.
namespace type_code {
constexpr int32_t settings = 40;
constexpr int32_t body_cluster = 203;
constexpr int32_t integration_group = 204;
constexpr int32_t body_record = 1200;  // follows 1201, 1202, 1203; the record type of every body
constexpr int32_t polygon_body = 1201;
constexpr int32_t oval_body = 1202;
constexpr int32_t rectangle_body = 1203;
constexpr int32_t polygon_shape = 1251;
constexpr int32_t rectangle_shape = 1252;
constexpr int32_t circle_shape = 1253;
constexpr int32_t element_term = 1301;
constexpr int32_t contact = 1302;
constexpr int32_t point_link = 1303;
constexpr int32_t force_element = 1310;
constexpr int32_t point = 1500;
constexpr int32_t value_fields = 1600;
constexpr int32_t table = 1701;
constexpr int32_t pair_set = 1800;
constexpr int32_t colliding_pair_set = 1802;
constexpr int32_t link_only = 666;  // an object sent by reference: consumed, never made
constexpr int32_t end_marker = -1;
}  // namespace type_code

class world_object : public handle_object {
 public:
  // Locks (unlocks) the value fields with the object.
  void lock() override;
  void unlock() override;
  // How the factory disposes of the object.
  virtual int32_t kind_code() const { return 0; }
  // The type under which the world finds the object (1200 for every body).
  virtual int32_t record_type() const { return 0; }
  virtual value_fields* get_value_fields() { return fields; }
  // Reads the common tail: an optional value-fields sub-record 1600 and the end marker.
  // Every concrete read ends by calling this one.
  virtual void read(stream_reader& reader);
  virtual bool is_valid() { return true; }
  virtual void collect_formulas(world_objects& world);
  virtual void prepare(world_objects& world);
  virtual void unprepare() {}
  // Bytes the object adds to each history frame, and writing them at the cursor.
  virtual int32_t history_size() { return 0; }
  virtual void write_history(uint8_t*& cursor) { (void)cursor; }
  // Resets every field a previous use could have left (pooled objects are reused).
  virtual void initialize(int32_t type);
  // Destroys what the object owns (its value fields).
  virtual void release_resources();

  int32_t id = 0;
  int32_t index = 0;  // a body's place in the world's body list
  int32_t mark = 0;   // scratch of collision detection and the solver
  value_fields* fields = nullptr;
};

// The id of a world object given as a list item: the key the world sorts its lists by.
int32_t object_id(const void* item);

}  // namespace eng
