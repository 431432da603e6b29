// A set of body pairs (record 1800; 1802 also selects colliding pairs). Its record is
// read by the pair sets' own reader; until that exists a stream holding one is refused.
#pragma once

#include "engine/stream_reader.h"
#include "engine/world_object.h"

namespace eng {

class pair_set : public world_object {
 public:
  int32_t kind_code() const override {
    return collision ? type_code::colliding_pair_set : type_code::pair_set;
  }
  int32_t record_type() const override { return type_code::pair_set; }
  void read(stream_reader& reader) override { reader.unreadable_body(); }
  void initialize(int32_t type) override {
    world_object::initialize(type);
    collision = type == type_code::colliding_pair_set ? 1 : 0;
  }

  int32_t collision = 0;
};

}  // namespace eng
