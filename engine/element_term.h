// One term of a force element (type 1301), read inside the element's record.
#pragma once

#include "engine/stream_reader.h"
#include "engine/world_object.h"

namespace eng {

class element_term : public world_object {
 public:
  int32_t kind_code() const override { return type_code::element_term; }
  int32_t record_type() const override { return type_code::element_term; }
  void read(stream_reader& reader) override { reader.unreadable_body(); }
};

}  // namespace eng
