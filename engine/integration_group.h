// A set of clusters integrated together (type 204) with its own clock, step size and
// step-control state. Groups sit in the world's list in ascending order of clock.
#pragma once

#include "engine/body_cluster.h"
#include "engine/containers.h"
#include "engine/world_object.h"

#include <limits>

namespace eng {

class world_state;

class integration_group : public world_object {
 public:
  int32_t kind_code() const override { return type_code::integration_group; }
  int32_t record_type() const override { return type_code::integration_group; }
  // Clock 0, no step limit, buffer 0, nothing loaded, normal step control.
  void initialize(int32_t type) override;
  // Destroys the contacts of the three lists and the clusters.
  void release_resources() override;

  pointer_list start_contacts;  // in force at the start of the step
  pointer_list end_contacts;    // found at the end of the step
  pointer_list mid_contacts;    // found at the midpoint (error-controlled driver)
  Extended clock = 0;
  Extended step = 0;
  Extended step_limit = std::numeric_limits<Extended>::infinity();
  Extended solver_scale = 0;
  int32_t current_buffer = 0;  // the state buffer that holds the state at clock
  Extended error = 0;          // the last estimate of the error-controlled driver
  int32_t element_count = 0;
  int32_t constraining = 0;    // 1 when a force pair of the group has solver rows
  int32_t loaded_buffer = -1;  // the buffer last loaded into the bodies; -1 none
  int16_t step_state = 0;      // 0 normal, 1 closing in, 2 halving
  int32_t record_step = 0;     // 1 while the step starts at the recorded frame's state
  body_cluster* clusters = nullptr;
  world_state* world = nullptr;  // the world whose run made the group
  integration_group* next = nullptr;
  integration_group* previous = nullptr;
};

// The list's contacts are no longer in force: they join the run's spare contacts (or are
// destroyed when the run keeps none) and the list is emptied.
void clear_contact_list(integration_group& g, pointer_list& list);

}  // namespace eng
