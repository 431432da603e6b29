// A set of clusters integrated together with its own clock (type 204), made by the engine.
#pragma once

#include "engine/stream_reader.h"
#include "engine/world_object.h"

namespace eng {

class integration_group : public world_object {
 public:
  int32_t kind_code() const override { return type_code::integration_group; }
  int32_t record_type() const override { return type_code::integration_group; }
  void read(stream_reader& reader) override { reader.unreadable_body(); }
};

}  // namespace eng
