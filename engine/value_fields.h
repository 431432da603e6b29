// value_fields (record 1600): the recorded values of an object, evaluated and stored in
// every history frame. Values 0 to 4 are held inline, values 5 and up on the heap.
#pragma once

#include "engine/containers.h"
#include "engine/property_value.h"
#include "engine/world_object.h"

namespace eng {

class value_fields : public world_object {
 public:
  static constexpr int32_t kInlineValues = 5;
  static constexpr int32_t kDefaultKind = 9;  // the world's time record has kind 1

  value_fields() = default;
  ~value_fields() override;

  void lock() override;
  void unlock() override;
  int32_t kind_code() const override { return type_code::value_fields; }
  int32_t record_type() const override { return type_code::value_fields; }
  value_fields* get_value_fields() override { return this; }
  void read(stream_reader& reader) override;
  void collect_formulas(world_objects& world) override;
  int32_t history_size() override { return 10 * count; }
  void write_history(uint8_t*& cursor) override;
  void initialize(int32_t type) override;
  void release_resources() override;

  // Value i, inline or on the heap; i must be below count.
  property_value& value_at(int32_t i);
  // The current value of value i, or 0 when i is not below count.
  Extended recorded_value(int32_t i);
  // Exactly one value: the constant x.
  void set_single_value(Extended x);

  int32_t record_kind = kDefaultKind;
  int32_t count = 0;
  property_value inline_values[kInlineValues];
  handle_array further;  // values 5 and up: entry i - 5

 private:
  void free_further();
};

}  // namespace eng
