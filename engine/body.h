// Bodies (record type 1200; made as 1201 polygon, 1202 oval or 1203 rectangle) and the
// ground body every world embeds (id 0, never moves). Body records are read by the
// bodies' own reader; until that exists a stream holding one is refused as defective.
#pragma once

#include "engine/point.h"
#include "engine/stream_reader.h"
#include "engine/world_object.h"

namespace eng {

class body : public world_object {
 public:
  int32_t record_type() const override { return type_code::body_record; }
  void read(stream_reader& reader) override { reader.unreadable_body(); }
};

// The world's own immovable body; its reference point is the ground point (body id 0).
class ground_body : public body {
 public:
  point reference_point;
};

class oval_body : public body {
 public:
  int32_t kind_code() const override { return type_code::oval_body; }
};

class polygon_body : public body {
 public:
  int32_t kind_code() const override { return type_code::polygon_body; }
};

class rectangle_body : public polygon_body {
 public:
  int32_t kind_code() const override { return type_code::rectangle_body; }
};

}  // namespace eng
