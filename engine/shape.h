// The convex pieces of a body's outline that collision detection works on: a circle
// (inside an oval body), a rectangle (inside a rectangle body) or a polygon piece made by
// the factory for each convex piece of a polygon body.
#pragma once

#include "engine/geometry.h"
#include "engine/stream_reader.h"
#include "engine/world_object.h"

namespace eng {

class body;

class shape : public world_object {
 public:
  void initialize(int32_t type) override {
    world_object::initialize(type);
    owner = nullptr;
  }

  virtual void compute_bounds() {}
  virtual bound_box shape_bounds();
  virtual void attach(body* b, int32_t count, const int16_t* entries);
  virtual bool contains_point(const vect2& p);
  virtual int32_t nearest_edge(const vect2& p) { (void)p; return 0; }
  virtual int32_t entry_count() { return 0; }
  virtual int32_t entry_vertex(int32_t i) { return i; }
  virtual bool entry_mark(int32_t i) { (void)i; return false; }
  virtual bool entry_world_vertex(int32_t i, vect2& out) { (void)i; (void)out; return false; }
  pose owner_pose();
  Extended owner_radius();

  body* owner = nullptr;
};

class circle_shape : public shape {
 public:
  int32_t kind_code() const override { return type_code::circle_shape; }
};

class polygon_shape : public shape {
 public:
  int32_t kind_code() const override { return type_code::polygon_shape; }
  void initialize(int32_t type) override;
  void release_resources() override;
  ~polygon_shape() override;

  void compute_bounds() override;
  bound_box shape_bounds() override;
  void attach(body* b, int32_t count, const int16_t* entries) override;
  bool contains_point(const vect2& p) override;
  int32_t nearest_edge(const vect2& p) override;
  int32_t entry_count() override { return count; }
  int32_t entry_vertex(int32_t i) override;
  bool entry_mark(int32_t i) override;
  bool entry_world_vertex(int32_t i, vect2& out) override;

  bound_box bounds = kEmptyBox;
  uint16_t bounds_stamp = 0;
  int32_t count = 0;
  int16_t* entries = nullptr;  // vertex numbers; ~k marks the edge from k as a diagonal

 private:
  void free_entries();
};

// The four corners 0 to 3 of its rectangle body.
class rectangle_shape : public polygon_shape {
 public:
  int32_t kind_code() const override { return type_code::rectangle_shape; }
  void attach(body* b, int32_t count, const int16_t* entries) override;
  int32_t entry_count() override { return 4; }
  int32_t entry_vertex(int32_t i) override { return i; }
  bool entry_mark(int32_t i) override { (void)i; return false; }
  bool entry_world_vertex(int32_t i, vect2& out) override;
};

}  // namespace eng
