// A force element (record 1310), or a contact (1302) made by collision detection. Its
// record is read by the force elements' own reader; until that exists a stream holding
// one is refused as defective. The world embeds one as the placeholder of lookups.
#pragma once

#include "engine/stream_reader.h"
#include "engine/world_object.h"

namespace eng {

class force_element : public world_object {
 public:
  int32_t kind_code() const override {
    return pair_force ? type_code::contact : type_code::force_element;
  }
  int32_t record_type() const override { return type_code::force_element; }
  void read(stream_reader& reader) override { reader.unreadable_body(); }
  void initialize(int32_t type) override {
    world_object::initialize(type);
    pair_force = type == type_code::contact ? 1 : 0;
  }

  int32_t pair_force = 0;  // 1: made as a contact
};

}  // namespace eng
