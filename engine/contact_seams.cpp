// The empty problem: no solver work, no contacts, no limits crossed.
#include "engine/contact_seams.h"

namespace eng {

void prepare_collision_structures(world_state&) {}
void release_collision_structures(world_state&) {}
void prepare_solver_structures(world_state&) {}
void release_solver_structures(world_state&) {}

void solve_problem(world_state&, int32_t, Extended, int32_t) {}

bool correct_state(world_state&, Extended*, int32_t, int32_t) { return false; }

void begin_collision_pass(world_state&) {}
void narrow_phase(world_state&, body_cluster&, pointer_list&) {}

bool item_impact_check(force_element&, Extended, bool& crossed, Extended& offset) {
  crossed = false;
  offset = 0;
  return false;
}

vect2 contact_force(force_element&, int32_t, bool) { return vect2{}; }

}  // namespace eng
