// Where the frame run meets the constraint-and-contact solver and collision detection.
#pragma once

#include "engine/ext80.h"
#include "engine/pose.h"

#include <cstdint>

namespace eng {

class body_cluster;
class force_element;
class integration_group;
class pointer_list;
class world_state;

// Structures of collision detection and of the solver, made when a run is prepared and
// released with the run.
void prepare_collision_structures(world_state& w);
void release_collision_structures(world_state& w);
void prepare_solver_structures(world_state& w);
void release_solver_structures(world_state& w);

// Force mode (1) and impact mode (2) of the solver over the world's problem lists; the
// solved values are stored in the items' terms.
void solve_problem(world_state& w, int32_t mode, Extended scale, int32_t record);
// Corrects the poses of `state` so that the problem's constraints hold; answers whether
// anything changed.
bool correct_state(world_state& w, Extended* state, int32_t correct, int32_t check);

// A new collision pass; the bounds of a cluster's bodies; the contacts of a cluster that
// touch now, appended to the list, each keeping the identity of the contact of `before` (the
// contacts in force before, or none) of its pair and features, with its impact check at the
// step limit `step_scale` made (contact.impact); with hand_on, the contacts of `before`
// found again are handed on (index_contacts_in_force).
void begin_collision_pass(world_state& w);
void narrow_phase(world_state& w, body_cluster& cluster, pointer_list& contacts,
                  const pointer_list* before, Extended step_scale, bool hand_on = false);

// The limit terms of an item against the end of a try: whether one is crossed and, if so,
// the earliest offset (negative in the past) at which its limit was reached, measured from
// the end of the try; answers whether some limit is approached faster than the tolerance.
bool item_impact_check(force_element& item, Extended step_scale, bool& crossed, Extended& offset);

// The normal (what 1) or friction (what 2) force of a contact, on its second body when
// toward_second is set, else on its first; the contact point for what 0.
vect2 contact_force(force_element& contact, int32_t what, bool toward_second);

}  // namespace eng
