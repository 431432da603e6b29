// The measuring link between two points of two bodies (type 1303), made by the engine.
#pragma once

#include "engine/stream_reader.h"
#include "engine/world_object.h"

namespace eng {

class point_link : public world_object {
 public:
  int32_t kind_code() const override { return type_code::point_link; }
  int32_t record_type() const override { return type_code::point_link; }
  void read(stream_reader& reader) override { reader.unreadable_body(); }
};

}  // namespace eng
