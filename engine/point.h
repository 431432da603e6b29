// A point of the world (record 1500): a place on a body, or on the ground for body id 0.
// Its record is read by the points' own reader; until that exists a stream holding one
// is refused as defective.
#pragma once

#include "engine/stream_reader.h"
#include "engine/world_object.h"

namespace eng {

class point : public world_object {
 public:
  int32_t kind_code() const override { return type_code::point; }
  int32_t record_type() const override { return type_code::point; }
  void read(stream_reader& reader) override { reader.unreadable_body(); }
  void initialize(int32_t type) override {
    world_object::initialize(type);
    body_id = 0;
  }

  int32_t body_id = 0;
};

}  // namespace eng
