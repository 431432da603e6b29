// A connected set of bodies (type 203), made by the engine when a run is prepared.
#pragma once

#include "engine/stream_reader.h"
#include "engine/world_object.h"

namespace eng {

class body_cluster : public world_object {
 public:
  int32_t kind_code() const override { return type_code::body_cluster; }
  int32_t record_type() const override { return type_code::body_cluster; }
  void read(stream_reader& reader) override { reader.unreadable_body(); }
};

}  // namespace eng
