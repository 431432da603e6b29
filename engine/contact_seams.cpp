// The frame run's entries into the solver and collision detection, over the world's own
// structures: its solver, its broad phase and its problem lists.
#include "engine/contact_seams.h"

#include "engine/body.h"
#include "engine/body_cluster.h"
#include "engine/body_graph.h"
#include "engine/collision.h"
#include "engine/contact.h"
#include "engine/contact_solver.h"
#include "engine/force_element.h"
#include "engine/world_objects.h"
#include "engine/world_state.h"

namespace eng {

namespace {

problem_item_view edge_view(const void* item) {
  const auto* e = static_cast<const graph_edge*>(item);
  return problem_item_view{e->element, e->pair};
}

// Solver passes are counted per frame and per run.
void count_passes(world_state& w) {
  w.statistics.counters[3] += w.solver.passes;
  w.statistics.counters[4] += w.solver.passes;
  w.solver.passes = 0;
}

}  // namespace

void prepare_collision_structures(world_state& w) {
  w.collision_pass = w.endpoints_pass = 0;
  broad_phase(w.collision, *w.objects);
}

void release_collision_structures(world_state& w) { free_broad_phase(w.collision); }

void prepare_solver_structures(world_state& w) {
  ensure_solver_capacity(w.solver, w.objects->body_list.count() + 1);
}

void release_solver_structures(world_state& w) { release_solver_storage(w.solver); }

void solve_problem(world_state& w, int32_t mode, Extended scale, int32_t record) {
  try {
    solve_problem(w.solver, w.problem_items, edge_view, mode, scale, record);
  } catch (...) {
    count_passes(w);
    throw;
  }
  count_passes(w);
}

bool correct_state(world_state& w, Extended* state, int32_t correct, int32_t check) {
  w.solver.violation = 0;
  const int32_t changed =
      correct_state(*w.objects, w.solver, w.problem_bodies, w.problem_items, edge_view, state,
                    correct, check);
  count_passes(w);
  // The constraint error of the frame: the largest violation left by a correction.
  if (w.solver.violation > w.statistics.errors[1]) w.statistics.errors[1] = w.solver.violation;
  return changed != 0;
}

void begin_collision_pass(world_state& w) { ++w.collision_pass; }

void narrow_phase(world_state& w, body_cluster& cluster, pointer_list& contacts,
                  const pointer_list* before, Extended step_scale, bool hand_on) {
  // Every box follows its body before the first cluster of the pass looks for partners,
  // so that pairs across clusters see both moves.
  if (w.endpoints_pass != w.collision_pass) {
    for (int32_t i = 0; i < w.objects->body_list.count(); ++i)
      update_body_endpoints(w.collision, *w.objects->body_list.at<body>(i));
    w.endpoints_pass = w.collision_pass;
    index_contacts_in_force(w.collision, before, hand_on);
  }
  // The contact error of the frame: its deepest penetration.
  find_contacts(*w.objects, w.collision, cluster.bodies, contacts, w.collision_pass,
                pair_pass{true, &w.statistics.errors[2], true, step_scale});
}

bool item_impact_check(force_element& item, Extended step_scale, bool& crossed, Extended& offset) {
  const impact_check r = element_impact_check(item, step_scale);
  crossed = r.crossed != 0;
  offset = r.crossed ? r.earliest : 0;
  return r.approaching != 0;
}

vect2 contact_force(force_element& contact, int32_t what, bool toward_second) {
  if (what == 0) return contact_point(contact);
  if (what == 1) return contact_normal_force(contact, toward_second ? 1 : 0);
  if (what == 2) return contact_friction_force(contact, toward_second ? 1 : 0);
  return vect2{};
}

}  // namespace eng
