// Shapes of bodies: circle (1253) and rectangle (1252) live inside their bodies; a
// polygon shape (1251) is made by the factory.
#pragma once

#include "engine/stream_reader.h"
#include "engine/world_object.h"

namespace eng {

class shape : public world_object {
 public:
  void read(stream_reader& reader) override { reader.unreadable_body(); }
};

class circle_shape : public shape {
 public:
  int32_t kind_code() const override { return type_code::circle_shape; }
};

class polygon_shape : public shape {
 public:
  int32_t kind_code() const override { return type_code::polygon_shape; }
};

class rectangle_shape : public polygon_shape {
 public:
  int32_t kind_code() const override { return type_code::rectangle_shape; }
};

}  // namespace eng
