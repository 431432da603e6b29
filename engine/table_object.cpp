#include "engine/table_object.h"

#include "engine/containers.h"
#include "engine/memory.h"


namespace eng {

table_object::~table_object() { free_data(); }

void table_object::free_data() {
  engine_free(data);
  data = nullptr;
  rows = columns = 0;
}

void table_object::initialize(int32_t type) {
  world_object::initialize(type);
  free_data();
  reserved = 0;
}

void table_object::release_resources() {
  free_data();
  world_object::release_resources();
}

void table_object::read(stream_reader& reader) {
  free_data();
  reader.check_body_header();
  const int32_t c = reader.read_int();
  const int32_t r = reader.read_int();
  if (reader.error()) return;
  if (c < 0 || r < 0) {
    reader.fail(reader_code::defective);
    return;
  }
  // Every real takes ten bytes in the binary form and at least one in the text form, so a
  // size the remaining data cannot hold fails as a stream that ends too early.
  const int64_t n = int64_t(c) * int64_t(r);
  const int64_t room = int64_t(reader.length()) - reader.position();
  if (n * (reader.binary() ? kExtendedImage : 1) > room) {
    reader.fail(reader_code::data_ended);
    return;
  }
  if (n > 0) {
    data = alloc_real_vector(size_t(n));
    vector_fill_zero(data, size_t(n));
  }
  columns = c;
  rows = r;
  for (int64_t i = 0; i < n && reader.error() == 0; ++i) data[i] = reader.read_real();
  world_object::read(reader);
}

int32_t table_distinct_rows(const table_object& t, Extended* out) {
  if (!t.data || t.rows <= 0 || t.columns <= 0) return 0;
  const size_t width = size_t(t.columns);
  int32_t n = 0;
  for (int32_t r = 0; r < t.rows; ++r) {
    const Extended* row = t.data + size_t(r) * width;
    if (r > 0) {
      bool same = true;
      for (size_t c = 0; c < width && same; ++c) same = row[c] == (row - width)[c];
      if (same) continue;
    }
    if (out) vector_copy(row, out + size_t(n) * width, width);
    ++n;
  }
  return n;
}

}  // namespace eng
