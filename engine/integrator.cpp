/*
 * Carries one group of clusters from its clock towards a target time by trying a step, judging the
 * contacts at its end and trying again shorter until the step is accepted. States and derivatives
 * live in the world's buffers, one record per body, and the bodies themselves hold only a working
 * copy of the buffer named by loaded_buffer. allocate_state_buffers has to run first, then
 * settle_group, which fills buffer 0 and the first end_contacts; after that, advance_group can be
 * called repeatedly. An advance makes the last end_contacts its start_contacts, works off pending
 * impacts, and lets a driver run one of three step routines over a ring of buffers. A rejected try
 * leaves current_buffer and clock where they were, so only an accepted one moves the group on.
 */
#include "engine/integrator.h"

#include "engine/body.h"
#include "engine/body_graph.h"
#include "engine/call_frame.h"
#include "engine/contact_seams.h"
#include "engine/engine_manager.h"
#include "engine/fault.h"
#include "engine/force_apply.h"
#include "engine/force_element.h"
#include "engine/frame_run.h"
#include "engine/integration_group.h"
#include "engine/memory.h"
#include "engine/world_objects.h"
#include "engine/world_state.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace eng {

namespace {

constexpr int32_t kAccelerationHigh = 2102;
constexpr int32_t kVelocityHigh = 2103;
constexpr int32_t kOverlapAtStart = 2120;

world_state& world(const integration_group& g) { return *g.world; }
settings_block& settings(const integration_group& g) { return g.world->objects->settings; }

// The remainder keeps the sign of i in C++, so adding kStateBuffers and reducing again also brings
// a negative index into range: -1 gives kStateBuffers - 1.
int32_t buffer_at(int32_t i) { return ((i % kStateBuffers) + kStateBuffers) % kStateBuffers; }

// The record is found by the body's index, which must be below the world's record count. The
// pointer holds only until allocate_state_buffers replaces the buffers.
Extended* state_of(const integration_group& g, int32_t buffer, const body& b) {
  return world(g).state_buffers[buffer] + size_t(b.index) * kStateValues;
}
Extended* derivative_of(const integration_group& g, int32_t buffer, const body& b) {
  return world(g).derivative_buffers[buffer] + size_t(b.index) * kDerivativeValues;
}

template <class F>
void for_each_body(integration_group& g, F fn) {
  for (body_cluster* c = g.clusters; c; c = c->next)
    for (int32_t i = 0; i < c->bodies.count(); ++i) fn(*c->bodies.at<body>(i));
}

template <class F>
void for_each_cluster_element(integration_group& g, F fn) {
  for (body_cluster* c = g.clusters; c; c = c->next)
    for (int32_t i = 0; i < c->force_elements.count(); ++i) fn(*c->force_elements.at<force_element>(i));
}

// The layout the step routines count on: value 3 + k is the rate of change of value k, for x, y
// and angle.
void write_record(Extended* r, const pose& p, const pose& v) {
  r[0] = p.x;
  r[1] = p.y;
  r[2] = p.angle;
  r[3] = v.x;
  r[4] = v.y;
  r[5] = v.angle;
}

// -- buffer helpers -----------------------------------------------------------------------

void load_state(integration_group& g, int32_t index) {
  // A buffer marked as loaded is not read again. Code that rewrites such a buffer must therefore
  // set loaded_buffer to -1 first, or the bodies keep the old values.
  if (index == g.loaded_buffer) return;
  g.loaded_buffer = -1;  // a failure half way leaves nothing marked as loaded
  for_each_body(g, [&](body& b) {
    const Extended* r = state_of(g, index, b);
    set_state(b, pose{r[0], r[1], r[2]}, pose{r[3], r[4], r[5]});
  });
  g.loaded_buffer = index;
}

// Goes from the bodies to the buffer, the reverse of load_state, and leaves loaded_buffer as it
// is.
void store_state(integration_group& g, int32_t index) {
  for_each_body(g, [&](body& b) { write_record(state_of(g, index, b), centre_pose(b), body_velocity(b)); });
}

// Runs after the forces are applied, since it reads the accelerations they gave. It can also
// change the state records of the evaluated buffer, so a step routine reads those records only
// after the evaluation.
void gather_derivatives(integration_group& g, int32_t index, int32_t record) {
  for_each_body(g, [&](body& b) {
    const pose a = body_acceleration(b);
    Extended* d = derivative_of(g, index, b);
    d[0] = a.x;
    d[1] = a.y;
    d[2] = a.angle;
    if (record) save_acceleration(b);
    if (b.root) return;
    // Prescribed motion replaces what was integrated.
    Extended* r = state_of(g, index, b);
    // Prescribed position overwrites all six values. Prescribed velocity overwrites only the three
    // velocities, so the position stays the one integrated from them.
    if (b.mode == motion_position) {
      write_record(r, centre_pose(b), body_velocity(b));
    } else if (b.mode == motion_velocity) {
      const pose v = body_velocity(b);
      r[3] = v.x;
      r[4] = v.y;
      r[5] = v.angle;
    }
  });
}

void copy_state_buffer(integration_group& g, int32_t from, int32_t to) {
  for_each_body(g, [&](body& b) {
    const Extended* s = state_of(g, from, b);
    Extended* t = state_of(g, to, b);
    for (int k = 0; k < kStateValues; ++k) t[k] = s[k];
  });
}

// A welded member's records are never loaded (its compound's root carries it): they enter
// neither the error estimate nor the limit checks.
Extended estimate_error(integration_group& g, int32_t p, int32_t q) {
  // The largest position difference of any body counts, and velocities stay out. An angle becomes
  // a length through the radius: 0.01 rad on a body of radius 2 counts as 0.02.
  Extended e = 0;
  for_each_body(g, [&](body& b) {
    if (b.is_member()) return;
    const Extended* a = state_of(g, p, b);
    const Extended* c = state_of(g, q, b);
    const double dx = std::fabs(double(a[0] - c[0]));
    const double dy = std::fabs(double(a[1] - c[1]));
    const double da = std::fabs(double(a[2] - c[2])) * double(b.radius());
    e = real_max(e, real_max(Extended(dx), real_max(Extended(dy), Extended(da))));
  });
  return e;
}

// Expects the derivatives in buffer index to belong to the states there, which holds for a buffer
// that an evaluation has just gone through.
void check_limits(integration_group& g, int32_t index, bool skip) {
  const settings_block& s = settings(g);
  if ((!s.velocity_check && !s.acceleration_check) || skip) return;
  for (body_cluster* c = g.clusters; c; c = c->next) {
    for (int32_t i = 0; i < c->bodies.count(); ++i) {
      body& b = *c->bodies.at<body>(i);
      if (b.is_member()) continue;
      const double L = double(b.radius());
      const Extended* r = state_of(g, index, b);
      if (s.velocity_check && (std::fabs(double(r[3])) > s.velocity_limit ||
                               std::fabs(double(r[4])) > s.velocity_limit ||
                               std::fabs(double(r[5])) * L > s.velocity_limit)) {
        note_status(kVelocityHigh);
        // Leaves this cluster only, so a cluster notes at most one status while the clusters after
        // it are still checked. A body over both limits is noted for its velocity.
        break;
      }
      const Extended* d = derivative_of(g, index, b);
      if (s.acceleration_check && (std::fabs(double(d[0])) > s.acceleration_limit ||
                                   std::fabs(double(d[1])) > s.acceleration_limit ||
                                   std::fabs(double(d[2])) * L > s.acceleration_limit)) {
        note_status(kAccelerationHigh);
        break;
      }
    }
  }
}

// -- evaluations --------------------------------------------------------------------------

// The problem lists are released on both ways out (the contact edges stay in the graph).
struct problem_scope {
  world_state& w;
  ~problem_scope() { release_group_problem(w); }
};

// Works in two passes over the loaded state: the elements' own terms first, then the solved forces
// of the constraint and contact rows, which the solver can find only once the first are in place.
// The accelerations read at the end thus contain both.
void evaluate_derivatives(integration_group& g, int32_t buffer, pointer_list* contacts,
                          Extended scale, Extended t, int32_t record) {
  world_state& w = world(g);
  w.objects->set_time(t);
  load_state(g, buffer);
  int32_t total = 0;
  for (body_cluster* c = g.clusters; c; c = c->next) total += c->force_pairs.count();
  int32_t done = 0;
  for (body_cluster* c = g.clusters; c; c = c->next) {
    for (int32_t i = 0; i < c->force_pairs.count(); ++i) {
      const graph_edge* edge = c->force_pairs.at<graph_edge>(i);
      apply_pair_forces(*edge->element, edge->pair, apply_terms);
      // The fraction is reported once every 50 pairs; total cannot be 0 here, because done has
      // already counted a pair.
      if (++done % 50 == 0) report_fraction(Extended(done) / Extended(total));
    }
  }
  {
    // Made before the collection, so that a failure while collecting or solving releases the lists
    // too.
    problem_scope scope{w};
    if (collect_group_problem(w, g, contacts) > 0) {
      count_solve(w);
      solve_problem(w, apply_solved, scale, record);
      for (int32_t i = 0; i < w.problem_items.count(); ++i) {
        const auto* edge = w.problem_items.at<graph_edge>(i);
        // Entries of the item list can be null, and those take no forces.
        if (edge) apply_pair_forces(*edge->element, edge->pair, apply_solved);
      }
    }
  }
  gather_derivatives(g, buffer, record);
}

// `before`: the contacts in force before the try, whose identities the new ones keep; with
// hand_on, those found again are handed on to the list (a driver that steps again only from
// `before` and lets go of it once it takes the list).
void detect_contacts(integration_group& g, int32_t buffer, pointer_list& list, Extended t,
                     const pointer_list* before, bool hand_on = false) {
  world_state& w = world(g);
  w.objects->set_time(t);
  load_state(g, buffer);
  begin_collision_pass(w);
  // The narrow phase follows this, so the bounds must already match the state just loaded.
  for_each_body(g, [](body& b) { b.update_bounds(); });
  try {
    for (body_cluster* c = g.clusters; c; c = c->next) narrow_phase(w, *c, list, before, g.step_limit, hand_on);
    report_fraction(0);
  } catch (...) {
    // A failure part way leaves the list empty rather than holding the contacts of some clusters
    // only.
    clear_contact_list(g, list);
    throw;
  }
}

// Also runs when only a warning is switched on: correct_state is then called with correction off
// and check set to 1. No contact list is passed, so the contacts of the step are not part of this
// problem.
void correct_constraints(integration_group& g, int32_t buffer, Extended t) {
  const settings_block& s = settings(g);
  if (!s.constraint_correction && !s.warning_2107 && !s.warning_2130) return;
  world_state& w = world(g);
  w.objects->set_time(t);
  problem_scope scope{w};
  if (collect_group_problem(w, g, nullptr) == 0) return;
  const int32_t check = s.warning_2107 || s.warning_2130 ? 1 : 0;
  if (correct_state(w, w.state_buffers[buffer], s.constraint_correction, check)) {
    // The correction works on the buffer itself, so the mark is dropped to force a reload even if
    // this buffer was the loaded one.
    g.loaded_buffer = -1;
    load_state(g, buffer);
  }
}

// The speed tolerance of the limit checks is the accuracy over the group's step limit.
// `made`: the item's impact check already made on this state at that limit (a contact's, by
// the detection pass that found it), or none.
void item_verdict(integration_group& g, force_element& item, const impact_check* made,
                  bool is_new, Extended h, int32_t& verdict, Extended& offset) {
  const settings_block& s = settings(g);
  bool crossed = false;
  Extended e = 0;
  bool approaching;
  if (made) {
    crossed = made->crossed != 0;
    e = made->crossed ? made->earliest : 0;
    approaching = made->approaching != 0;
  } else {
    approaching = item_impact_check(item, g.step_limit, crossed, e);
  }
  // Set even when collision_check is off, because impact_phase looks for this flag to decide
  // whether impulses are needed.
  if (is_new || approaching) item.impact_flag = 1;
  if (!s.collision_check) return;
  verdict = verdict > verdict_touching ? verdict : verdict_touching;
  if (!crossed) return;
  // A contact already in force at the start of the step that is crossed without closing in,
  // or whose crossing lies before the step began, was crossed at the start: no shorter step
  // can clear it, and halving would never end. It is touching; the solver's position gain
  // works the penetration off.
  if (!is_new && item.pair_force && (!approaching || e <= -h)) return;
  // The crossing time e counts from the end of the try, so a usable one lies in (-h, 0]. With h =
  // 0.1, e = -0.03 gives an impact 0.03 before the end, while e = -0.12 or e = 0.02 falls outside
  // the step and asks for a shorter one.
  if (e > 0 || e <= -h) {
    verdict = verdict_too_long;
  } else {
    // A verdict of too long from an earlier item is not lowered. The offset keeps the smallest e,
    // which is the earliest impact of all items.
    if (verdict < verdict_impact) verdict = verdict_impact;
    if (e < offset) offset = e;
  }
}

// Answers the most severe verdict of all items. The offset means something only with
// verdict_impact and stays infinite when no item gave an impact time. It must follow the detection
// that made `after`, whose contacts carry the impact checks read here.
int32_t collision_verdict(integration_group& g, Extended h, pointer_list* before,
                          pointer_list& after, Extended& offset) {
  int32_t verdict = verdict_clear;
  offset = kPlusInfinity;
  for_each_cluster_element(g, [&](force_element& e) {
    if (!e.has_limit_terms) return;
    // A limit already engaged when the step began is no collision of this step. Only one engaged
    // since then is judged, and a limit that is not engaged loses its flag.
    if (e.engaged_flag) e.impact_flag = 0;
    else if (has_engaged_limit(e)) item_verdict(g, e, nullptr, false, h, verdict, offset);
    else e.impact_flag = 0;
  });
  // A contact is new when no contact in force before was of its pair of bodies: the
  // detection pass that made `after` from `before` noted which pairs were, and made each
  // contact's impact check.
  for (int32_t i = 0; i < after.count(); ++i) {
    force_element& c = *after.at<force_element>(i);
    // With no list of earlier contacts, as in settle_group, every contact counts as new and gets
    // its impact flag.
    const bool is_new = !before || !c.contact.pair_in_force;
    item_verdict(g, c, &c.contact.impact, is_new, h, verdict, offset);
  }
  return verdict;
}

// -- step routines ------------------------------------------------------------------------

using step_routine = void (*)(integration_group& g, int32_t from, int32_t to, int32_t scratch,
                              pointer_list* contacts, Extended h, Extended t, int32_t record);

// While it lives, the equality rows of the evaluations aim at the velocity the step of
// length h ends at.
struct rows_at_step_end {
  Extended& step;
  Extended was;
  // The setting belongs to the world's objects and not to the step, so the old value must come
  // back even when the evaluation fails; the destructor sees to that.
  rows_at_step_end(Extended& s, Extended h) : step(s), was(s) { step = h; }
  ~rows_at_step_end() { step = was; }
};

void euler_step(integration_group& g, int32_t from, int32_t to, int32_t, pointer_list* contacts,
                Extended h, Extended t, int32_t record) {
  {
    rows_at_step_end scope(world(g).objects->rows_step_end, h);
    evaluate_derivatives(g, from, contacts, g.solver_scale, t, record);
  }
  for_each_body(g, [&](body& b) {
    const Extended* x = state_of(g, from, b);
    const Extended* a = derivative_of(g, from, b);
    Extended* y = state_of(g, to, b);
    for (int k = 0; k < 3; ++k) {
      // The velocity has to be written before the position reads it. With x = 0, v = 2, a = -10
      // and h = 0.1 the new velocity is 1 and the new position 0.1, where the old velocity would
      // have given 0.2.
      y[3 + k] = x[3 + k] + h * a[k];
      y[k] = x[k] + h * y[3 + k];  // semi-implicit: the new velocity moves the position
    }
  });
}

// Predicts the end state into scratch, evaluates there, and then steps again from the start with
// the mean of both accelerations. With x = 0, v = 2, h = 0.1 and accelerations -10 and -6, the
// predicted velocity is 1, the final one 2 - 0.05 * 16 = 1.2, and the position 0.05 * (2 + 1.2) =
// 0.16. The three buffers must differ.
void predictor_corrector_step(integration_group& g, int32_t from, int32_t to, int32_t scratch,
                              pointer_list* contacts, Extended h, Extended t, int32_t record) {
  evaluate_derivatives(g, from, contacts, g.solver_scale, t, record);
  const Extended half = h / 2;
  for_each_body(g, [&](body& b) {
    const Extended* x = state_of(g, from, b);
    const Extended* a = derivative_of(g, from, b);
    Extended* p = state_of(g, scratch, b);
    for (int k = 0; k < 3; ++k) {
      p[3 + k] = x[3 + k] + h * a[k];
      p[k] = x[k] + half * (x[3 + k] + p[3 + k]);
    }
  });
  // Passes 0 for record: only the evaluation at the true start of the step may save accelerations
  // in the bodies.
  evaluate_derivatives(g, scratch, contacts, g.solver_scale, t + h, 0);
  for_each_body(g, [&](body& b) {
    const Extended* x = state_of(g, from, b);
    const Extended* a = derivative_of(g, from, b);
    const Extended* pa = derivative_of(g, scratch, b);
    Extended* y = state_of(g, to, b);
    for (int k = 0; k < 3; ++k) {
      y[3 + k] = x[3 + k] + half * (a[k] + pa[k]);
      y[k] = x[k] + half * (x[3 + k] + y[3 + k]);
    }
  });
}

// One stage: the accumulator gains w times the stage's slope (the velocities of the buffer
// just evaluated advance the positions, its accelerations the velocities); when next is
// given, the stage state becomes from + next times that slope.
void rk4_stage(integration_group& g, int32_t from, int32_t to, int32_t evaluated, int32_t stage,
               Extended w, Extended next) {
  for_each_body(g, [&](body& b) {
    const Extended* x = state_of(g, from, b);
    const Extended* e = state_of(g, evaluated, b);
    const Extended* a = derivative_of(g, evaluated, b);
    Extended* acc = state_of(g, to, b);
    Extended* s = state_of(g, stage, b);
    // The evaluated buffer and the stage buffer may be the same one, so the slope is copied out in
    // full before the stage state is written.
    Extended slope[kStateValues];
    for (int k = 0; k < 3; ++k) {
      slope[k] = e[3 + k];
      slope[3 + k] = a[k];
    }
    for (int k = 0; k < kStateValues; ++k) {
      acc[k] += w * slope[k];
      // A next of 0 marks the last stage, which needs no further state.
      if (next != 0) s[k] = x[k] + next * slope[k];
    }
  });
}

void rk4_step(integration_group& g, int32_t from, int32_t to, int32_t scratch, pointer_list* contacts,
              Extended h, Extended t, int32_t record) {
  const Extended half = h / 2;
  evaluate_derivatives(g, from, contacts, g.solver_scale, t, record);
  // Comes after the evaluation, which may have put prescribed motion into the start records; the
  // accumulator must begin from those values.
  copy_state_buffer(g, from, to);
  // The four weights h/6, h/3, h/3 and h/6 add up to h: for h = 0.6 they are 0.1, 0.2, 0.2 and
  // 0.1.
  rk4_stage(g, from, to, from, scratch, h / 6, half);
  evaluate_derivatives(g, scratch, contacts, g.solver_scale, t + half, 0);
  rk4_stage(g, from, to, scratch, scratch, h / 3, half);
  // The stage just rewrote scratch while it was marked as loaded. Without this reset the next
  // evaluation would run on the previous stage's state.
  g.loaded_buffer = -1;
  evaluate_derivatives(g, scratch, contacts, g.solver_scale, t + half, 0);
  rk4_stage(g, from, to, scratch, scratch, h / 3, h);
  g.loaded_buffer = -1;
  evaluate_derivatives(g, scratch, contacts, g.solver_scale, t + h, 0);
  rk4_stage(g, from, to, scratch, scratch, h / 6, 0);
}

// A method outside 0..2 steps as Euler: never a step that does nothing while time advances.
step_routine routine_for(int32_t method) {
  switch (method) {
    case 1: return predictor_corrector_step;
    case 2: return rk4_step;
    default: return euler_step;
  }
}

// -- drivers ------------------------------------------------------------------------------

struct try_result {
  // The buffer that becomes current if the try is accepted. impact_time is finite only with
  // verdict_impact.
  int32_t index;
  int32_t verdict;
  Extended impact_time;
};

// One step of length h without an error estimate. The constraints are corrected before detection,
// so the contacts belong to the state that is handed on.
try_result fixed_step_driver(integration_group& g, step_routine step) {
  const int32_t a = g.current_buffer, b = buffer_at(a + 1), c = buffer_at(a + 2);
  const Extended h = g.step, t = g.clock, t1 = t + h;
  step(g, a, b, c, &g.start_contacts, h, t, g.record_step);
  correct_constraints(g, b, t1);
  detect_contacts(g, b, g.end_contacts, t1, &g.start_contacts, true);
  Extended offset;
  try_result r{b, collision_verdict(g, h, &g.start_contacts, g.end_contacts, offset), kPlusInfinity};
  if (r.verdict >= verdict_impact) {
    // With too long a step there is no time to aim at: impact_time stays infinite and step_control
    // halves the step instead.
    if (r.verdict == verdict_impact) r.impact_time = t1 + offset;
    r.index = a;
    clear_contact_list(g, g.end_contacts);
  }
  return r;
}

// Makes two half steps, a to b to s, and then one full step from a for comparison. The result of
// the half steps is the one kept; the full step only serves the error estimate.
try_result adaptive_step_driver(integration_group& g, step_routine step) {
  const int32_t a = g.current_buffer, b = buffer_at(a + 1), s = buffer_at(a + 2), d = buffer_at(a + 3);
  const Extended h = g.step, h2 = h * 0.5L, t = g.clock, tm = t + h2, t1 = t + h;
  try_result r{a, verdict_clear, kPlusInfinity};
  Extended offset;
  step(g, a, b, d, &g.start_contacts, h2, t, g.record_step);
  correct_constraints(g, b, tm);
  detect_contacts(g, b, g.mid_contacts, tm, &g.start_contacts);
  r.verdict = collision_verdict(g, h2, &g.start_contacts, g.mid_contacts, offset);
  if (r.verdict == verdict_touching) {
    // As many contacts at the midpoint as at the start is taken as no change, and the try goes on.
    // Another number cuts it: impact_time becomes tm, so with h = 0.1 the next try is 0.05 long
    // and ends there.
    if (g.mid_contacts.count() == g.start_contacts.count()) {
      r.verdict = verdict_clear;
    } else {
      r.verdict = verdict_impact;  // cut the try at the midpoint
      offset = 0;
    }
  }
  if (r.verdict == verdict_impact) r.impact_time = tm + offset;
  if (r.verdict == verdict_clear) {
    step(g, b, s, d, &g.mid_contacts, h2, tm, 0);
    correct_constraints(g, s, t1);
    detect_contacts(g, s, g.end_contacts, t1, &g.mid_contacts);
    r.verdict = collision_verdict(g, h2, &g.mid_contacts, g.end_contacts, offset);
    if (r.verdict == verdict_impact) r.impact_time = t1 + offset;
    if (r.verdict < verdict_impact) {
      // Overwrites the midpoint state in b, which is no longer needed once the second half has
      // passed its check.
      step(g, a, b, d, &g.start_contacts, h, t, 0);
      // The evaluations of the full step left other states in the bodies; they go back to the
      // accepted end state.
      load_state(g, s);
      r.index = s;
      g.error = estimate_error(g, s, b);
      clear_contact_list(g, g.mid_contacts);
      return r;
    }
  }
  // Both kinds of rejection, at the midpoint and at the end, come through here, so the next try
  // finds its lists empty.
  r.index = a;
  clear_contact_list(g, g.mid_contacts);
  clear_contact_list(g, g.end_contacts);
  return r;
}

try_result take_step(integration_group& g) {
  const step_routine step = routine_for(settings(g).step_method);
  return settings(g).error_control ? adaptive_step_driver(g, step) : fixed_step_driver(g, step);
}

// -- step size ----------------------------------------------------------------------------

// Sets the try's step; answers whether the step reaches the target.
bool choose_step(integration_group& g, Extended target) {
  const settings_block& s = settings(g);
  if (!s.variable_step) {
    // Without variable steps one try spans all that remains, and the limit and the solver scale
    // follow it.
    g.step = target - g.clock;
    g.step_limit = g.solver_scale = g.step;
    return true;
  }
  if (s.max_step < g.step_limit) g.step_limit = s.max_step;
  Extended h = g.step_limit;
  const Extended remaining = target - g.clock;
  // No sliver is left for the last step.
  if (target > g.clock + h && h > 0.7L * remaining) h = 0.7L * remaining;
  if (target < g.clock + h) h = remaining;
  g.step = h;
  // Under error control the scale is the geometric mean of step and frame step: 0.01 and 0.04 give
  // 0.02.
  g.solver_scale = s.error_control ? std::sqrt(h * s.frame_step) : h;
  return target <= g.clock + g.step_limit;
}

// Done once per advance, before the first try, so the flags describe the start of the step for all
// its retries and collision_verdict can tell old limits from new ones.
void mark_engaged_elements(integration_group& g) {
  for_each_cluster_element(g, [](force_element& e) {
    if (e.has_limit_terms) e.engaged_flag = has_engaged_limit(e) ? 1 : 0;
  });
}

// Turns the impact flags left by the last verdict into velocity jumps before the step is tried. It
// needs choose_step to have run, as step_limit scales both the solve and the jump.
void impact_phase(integration_group& g) {
  world_state& w = world(g);
  problem_scope scope{w};
  if (collect_group_problem(w, g, &g.start_contacts) == 0) return;
  bool any = false;
  for (int32_t i = 0; i < w.problem_items.count(); ++i) {
    const auto* edge = w.problem_items.at<graph_edge>(i);
    if (edge && edge->element->impact_flag) any = true;
  }
  if (!any) return;
  count_solve(w);
  solve_problem(w, apply_impulses, g.step_limit, 0);
  for (int32_t i = 0; i < w.problem_items.count(); ++i) {
    const auto* edge = w.problem_items.at<graph_edge>(i);
    if (edge) apply_pair_forces(*edge->element, edge->pair, apply_impulses);
  }
  const int32_t target = buffer_at(g.current_buffer + 4);
  // Moved on at once, so the coming tries start from the state after the impulses.
  g.current_buffer = target;
  for_each_body(g, [&](body& b) {
    const pose v = body_velocity(b);
    const pose a = body_acceleration(b);
    const Extended k = g.step_limit;
    // Only velocities change. The solved impulses arrive as accelerations over step_limit: with k
    // = 0.02, an acceleration of 100 adds 2 to the velocity.
    write_record(state_of(g, target, b), centre_pose(b),
                 pose{v.x + k * a.x, v.y + k * a.y, v.angle + k * a.angle});
  });
  g.loaded_buffer = -1;
  load_state(g, target);
}

void note_step(run_statistics& s, integration_group& g) {
  if (g.step < s.min_step) s.min_step = g.step;
  if (g.step > s.max_step) s.max_step = g.step;
  if (g.error > s.errors[0]) s.errors[0] = g.error;
}

}  // namespace

// Forgets the cluster chain without destroying it, so it is meant for a fresh group or one already
// released.
void integration_group::initialize(int32_t type) {
  world_object::initialize(type);
  start_contacts.clear();
  end_contacts.clear();
  mid_contacts.clear();
  clock = step = solver_scale = error = 0;
  step_limit = kPlusInfinity;
  current_buffer = 0;
  element_count = 0;
  constraining = 0;
  loaded_buffer = -1;
  world = nullptr;
  step_state = 0;
  record_step = 0;
  clusters = nullptr;
  next = previous = nullptr;
}

void integration_group::release_resources() {
  // The group goes with its run: its contacts are destroyed, not kept as spares.
  retire_contacts(nullptr, start_contacts);
  retire_contacts(nullptr, end_contacts);
  retire_contacts(nullptr, mid_contacts);
  start_contacts.free_storage();
  end_contacts.free_storage();
  mid_contacts.free_storage();
  for (body_cluster* c = clusters; c;) {
    // Read before the cluster is destroyed, since the link goes with it.
    body_cluster* next_cluster = c->next;
    destroy_object(current_manager(), c);
    c = next_cluster;
  }
  clusters = nullptr;
  world_object::release_resources();
}

void clear_contact_list(integration_group& g, pointer_list& list) {
  retire_contacts(g.world ? &g.world->collision : nullptr, list);
}

void allocate_state_buffers(world_state& w, int32_t bodies) {
  // One record more than there are bodies: the one at index bodies is kept at zero.
  const int32_t records = bodies + 1;
  // The buffers only grow; a smaller run uses the larger ones again. Growing drops the old
  // contents.
  if (records > w.buffer_records) {
    free_state_buffers(w);
    try {
      for (int32_t i = 0; i < kStateBuffers; ++i) {
        w.state_buffers[i] = alloc_real_vector(checked_size(size_t(records), kStateValues));
        w.derivative_buffers[i] = alloc_real_vector(checked_size(size_t(records), kDerivativeValues));
      }
    } catch (...) {
      // Frees the buffers already made, so the world holds either the full set or none.
      free_state_buffers(w);
      throw;
    }
    w.buffer_records = records;
  }
  for (int32_t i = 0; i < kStateBuffers; ++i) {
    // Cleared at every call, because in reused buffers this record may have been a body's: with
    // room for 10 bodies and a run of 4, record 4 holds old values.
    vector_fill_zero(w.state_buffers[i] + size_t(bodies) * kStateValues, kStateValues);
    vector_fill_zero(w.derivative_buffers[i] + size_t(bodies) * kDerivativeValues, kDerivativeValues);
  }
}

void free_state_buffers(world_state& w) {
  for (int32_t i = 0; i < kStateBuffers; ++i) {
    engine_free(w.state_buffers[i]);
    engine_free(w.derivative_buffers[i]);
    w.state_buffers[i] = w.derivative_buffers[i] = nullptr;
  }
  // With the count at 0, the next allocate_state_buffers makes new buffers whatever the number of
  // bodies.
  w.buffer_records = 0;
}

// The contacts go to end_contacts because the first advance_group takes its start_contacts from
// there. They all count as new, so that advance also solves their impacts.
void settle_group(integration_group& g, Extended t0) {
  g.current_buffer = 0;
  store_state(g, 0);
  clear_contact_list(g, g.end_contacts);
  detect_contacts(g, 0, g.end_contacts, t0, nullptr);
  Extended offset;
  const int32_t verdict = collision_verdict(g, g.step, nullptr, g.end_contacts, offset);
  if (settings(g).collision_check && verdict > verdict_touching) {
    note_status(kOverlapAtStart);
    // A shorter step cannot clear an overlap that is there from the start, so the check is turned
    // off. The settings are the world's, so this holds for its other groups too.
    settings(g).collision_check = 0;
  }
}

bool step_control(integration_group& g, int32_t verdict, Extended impact_time) {
  const Extended h = g.step;
  // Aims at the impact but keeps the new step between a tenth and eight tenths of the old. With h
  // = 0.1, an impact 0.002 after the clock gives 0.01, and one 0.095 after it gives 0.08.
  const Extended clamp = real_min(real_max(impact_time - g.clock, 0.1L * h), 0.8L * h);
  switch (verdict) {
    case verdict_clear:
      return true;
    case verdict_touching:
      if (g.step_state != 0) g.step_state = 0;
      return true;
    case verdict_impact:
      // Once halving has begun, an impact time is no longer aimed at. A touching verdict ends the
      // halving; a clear one leaves the state as it is.
      if (g.step_state == 2) {
        g.step = h * 0.5L;
      } else {
        g.step_state = 1;
        g.step = clamp;
      }
      return false;
    case verdict_too_long:
      g.step_state = 2;
      g.step = h * 0.5L;
      return false;
    default:
      return true;
  }
}

bool accept_by_error(integration_group& g, Extended frame_step, Extended accuracy) {
  const Extended tol = accuracy, err = g.error;
  // An estimate that is not a number can never be met by shrinking the step.
  if (std::isnan(err)) return true;
  if (tol >= err) {
    // Changes the limit for the steps to come, not the step just taken. An error equal to the
    // accuracy gives 0.9, one 32 times smaller gives 0.9 * 2 = 1.8, and the growth stops at 2.
    const Extended f = err <= 0 ? 2.0L : real_min(0.9L * std::pow(tol / err, 0.2L), 2.0L);
    g.step_limit *= f;
    return true;
  }
  // An error 16 times the accuracy gives 0.9 * 0.5 = 0.45, which is raised to 0.5, so a retry is
  // at least half as long.
  const Extended f = real_max(0.9L * std::pow(tol / err, 0.25L), 0.5L);
  const Extended h = g.step * f;
  // A step too small to move the clock is taken as it is: the run goes on.
  if (g.clock + h == g.clock) return true;
  clear_contact_list(g, g.end_contacts);
  g.step = h;
  g.step_limit = h;
  g.solver_scale = std::sqrt(h * frame_step);
  return false;
}

void advance_group(integration_group& g, Extended interval_start, Extended target, int32_t record) {
  world_state& w = world(g);
  // The old start contacts are retired before the list takes over those of the last step's end.
  // Emptying end_contacts afterwards only drops pointers that now belong to start_contacts.
  clear_contact_list(g, g.start_contacts);
  g.start_contacts.append_all(g.end_contacts);
  g.end_contacts.clear();
  g.record_step = record;
  // While halving, the shortened step of the last advance is kept; choose_step would lengthen it
  // again.
  bool reached = g.step_state == 2 ? false : choose_step(g, target);
  mark_engaged_elements(g);
  impact_phase(g);
  try_result r{};
  for (;;) {
    // Taken anew for each try, so a status noted during a rejected one is put back and does not
    // reach the caller.
    const int32_t saved = w.run_status;
    report_progress(interval_start, g.clock, target);
    ++w.statistics.counters[0];
    r = take_step(g);
    bool accepted = step_control(g, r.verdict, r.impact_time);
    if (accepted && settings(g).error_control)
      accepted = accept_by_error(g, settings(g).frame_step, settings(g).accuracy);
    if (accepted) break;
    // The retry is shorter and ends before the target.
    reached = false;
    w.run_status = saved;
  }
  // Must come before current_buffer moves: the derivatives of the step's start are there, while
  // the new state has not been evaluated yet. An interval that starts at 0 is not checked.
  check_limits(g, g.current_buffer, interval_start == 0);
  note_step(w.statistics, g);
  g.current_buffer = r.index;
  // Set to the target itself when the step reaches it, so rounding in clock + step leaves no gap.
  g.clock = reached ? target : g.clock + g.step;
}

void reset_run_statistics(run_statistics& s) {
  s.highest_reported = 0;
  for (int32_t& c : s.counters) c = 0;
  // With a minimum of 0 no step can lower it, so reset_frame_statistics has to follow before steps
  // are noted.
  s.min_step = s.max_step = 0;
}

// counters[2] is left out on purpose of the reset here and goes on counting until
// reset_run_statistics.
void reset_frame_statistics(run_statistics& s) {
  s.counters[0] = 0;
  s.counters[1] = 0;
  s.counters[3] = 0;
  s.min_step = kPlusInfinity;
  s.max_step = 0;
  for (Extended& e : s.errors) e = 0;
}

// Lets a kept status through only when it is higher than any before it. After 2102 has passed,
// 2103 still does, but a second 2102 becomes 0.
void filter_run_status(run_statistics& s, int32_t& status) {
  if (status > s.highest_reported && is_kept_status(status)) s.highest_reported = status;
  else status = 0;
}

}  // namespace eng
