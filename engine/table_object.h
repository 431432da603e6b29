// A table of reals, rows by columns (record 1701). Its record is read by the tables'
// own reader; until that exists a stream holding one is refused as defective.
#pragma once

#include "engine/stream_reader.h"
#include "engine/world_object.h"

namespace eng {

class table_object : public world_object {
 public:
  int32_t kind_code() const override { return type_code::table; }
  int32_t record_type() const override { return type_code::table; }
  void read(stream_reader& reader) override { reader.unreadable_body(); }
};

}  // namespace eng
