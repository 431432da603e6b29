// A table of reals, rows by columns (record 1701), stored row by row. A polygon body takes
// its outline from one.
#pragma once

#include "engine/stream_reader.h"
#include "engine/world_object.h"

namespace eng {

class table_object : public world_object {
 public:
  ~table_object() override;
  int32_t kind_code() const override { return type_code::table; }
  int32_t record_type() const override { return type_code::table; }
  void read(stream_reader& reader) override;
  void initialize(int32_t type) override;
  void release_resources() override;

  Extended at(int32_t row, int32_t column) const {
    return data[size_t(row) * size_t(columns) + size_t(column)];
  }

  int32_t columns = 0;
  int32_t rows = 0;
  int32_t reserved = 0;
  Extended* data = nullptr;

 private:
  void free_data();
};

// The number of rows that differ from the row before them in some column (row 0 always
// counts); with out given, those rows are copied into it in order. 0 without data or rows.
int32_t table_distinct_rows(const table_object& t, Extended* out);

}  // namespace eng
