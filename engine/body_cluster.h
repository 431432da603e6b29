// A connected set of bodies (type 203), made by the engine when a run is prepared: its
// bodies, the force pairs evaluated for it (graph edges taken from the lower-index end)
// and its constraining force elements. A stream may also carry one: it reads as any object
// does, its value fields and nothing more, and the run builds its clusters beside it.
#pragma once

#include "engine/containers.h"
#include "engine/world_object.h"

namespace eng {

class body_cluster : public world_object {
 public:
  int32_t kind_code() const override { return type_code::body_cluster; }
  int32_t record_type() const override { return type_code::body_cluster; }
  void initialize(int32_t type) override {
    world_object::initialize(type);
    next = nullptr;
    bodies.clear();
    force_pairs.clear();
    force_elements.clear();
  }
  void release_resources() override {
    bodies.free_storage();
    force_pairs.free_storage();
    force_elements.free_storage();
    next = nullptr;
    world_object::release_resources();
  }

  body_cluster* next = nullptr;
  pointer_list bodies;          // body*
  pointer_list force_pairs;     // graph_edge*: (element, pair) evaluated for this cluster
  pointer_list force_elements;  // force_element* with terms the solver rows come from
};

}  // namespace eng
