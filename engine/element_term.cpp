#include "engine/element_term.h"

#include "engine/call_frame.h"
#include "engine/body.h"
#include "engine/force_apply.h"
#include "engine/force_element.h"
#include "engine/time_step.h"
#include "engine/world_objects.h"

namespace eng {

namespace {
constexpr int32_t kStartViolation = 2115;
}

void element_term::initialize(int32_t type) {
  world_object::initialize(type);
  element = nullptr;
  set_constant(value, 0);
  internal = kind = mode = component = word1 = word2 = 0;
  set_zero(solved_force, solved_impulse, integrated_position, last_velocity, last_time,
           saved_position, saved_velocity, saved_time);
}

// A value beyond 16 bits fits no kind, mode or component: it becomes -1, which none has.
static int16_t term_field(int32_t v) { return v >= INT16_MIN && v <= INT16_MAX ? int16_t(v) : int16_t(-1); }

void element_term::read(stream_reader& reader) {
  kind = term_field(reader.read_int());
  mode = term_field(reader.read_int());
  component = term_field(reader.read_int());
  reader.read_value_field(value);
  for (int i = 0; i < 7; ++i) reader.skip_text_token();
}

void element_term::collect_formulas(world_objects& world) {
  collect_formula(world, value);
  world_object::collect_formulas(world);
}

void element_term::release_resources() {
  clear_value(value);
  world_object::release_resources();
}

void make_internal_term(element_term& t, int16_t kind, int16_t mode, int16_t component,
                        force_element* element, Extended v) {
  t.initialize(type_code::element_term);
  t.internal = 1;
  t.kind = kind;
  t.mode = mode;
  t.component = component;
  t.element = element;
  set_constant(t.value, v);
}

static Extended component_of(const pose& p, int16_t c) {
  return c == 0 ? p.x : c == 1 ? p.y : c == 2 ? p.angle : 0;
}


// The settings and clock of the world that the term's element was prepared in.
static Extended accuracy(const element_term& t) { return t.element->world->settings.accuracy; }
static Extended world_time(const element_term& t) { return t.element->world->world_time(); }

Extended term_target(element_term& t) {
  if (t.kind == 1) return evaluate(t.value);
  if (t.kind == 2) {
    const Extended now = world_time(t);
    if (now == t.last_time) return t.integrated_position;
    return t.integrated_position + t.last_velocity * (now - t.last_time);
  }
  return 0;
}

void term_row_targets(element_term& t, Extended& x, Extended& v, Extended& a, int32_t record) {
  x = v = a = 0;
  if (t.kind == 1) {
    evaluate_d2(t.value, x, v, a);
  } else if (t.kind == 2) {
    evaluate_d1(t.value, v, a);
    if (t.internal) return;
    const Extended now = world_time(t);
    if (now < t.last_time) {  // time went back after a rejected try
      t.integrated_position = t.saved_position;
      t.last_velocity = t.saved_velocity;
      t.last_time = t.saved_time;
    }
    if (record) {
      if (now > t.last_time) {
        t.saved_position = t.integrated_position;
        t.saved_velocity = t.last_velocity;
        t.saved_time = t.last_time;
      }
      t.last_velocity = v;
      t.integrated_position += (now - t.last_time) * v;
      t.last_time = now;
      x = t.integrated_position;
    } else {
      x = now != t.last_time ? t.integrated_position + (now - t.last_time) * t.last_velocity
                             : t.integrated_position;
    }
  } else if (t.kind == 3) {
    a = evaluate(t.value);
  }
}

static Extended penetration_threshold(element_term& t) {
  if (t.internal) return -accuracy(t);
  if (t.kind == 1 && t.mode == 1) return evaluate(t.value) - accuracy(t);
  if (t.kind == 1 && t.mode == 2) return evaluate(t.value) + accuracy(t);
  return evaluate(t.value);
}

int32_t term_impact_check(element_term& t, int32_t& crossed, Extended& offset, Extended scale) {
  crossed = 0;
  offset = 0;
  if (!t.element) return 0;
  const Extended tol = scale > 0 ? accuracy(t) / scale : 0;
  // A contact's position and velocity are taken at once.
  pose m[3];
  point_link* l = t.element->set ? nullptr : pair_link(*t.element, 0);
  if (!l || !link_contact_measures(*l, m, false)) {
    m[0] = pair_position(*t.element, 0);
    m[1] = pair_velocity(*t.element, 0);
  }
  const Extended d = component_of(m[0], t.component);
  const Extended f = component_of(m[1], t.component);
  const Extended g = term_target(t), h = penetration_threshold(t);
  int32_t approaching = 0;
  if (t.mode == 1) {
    crossed = d < h;
    approaching = f < -tol;
  } else if (t.mode == 2) {
    crossed = d > h;
    approaching = f > tol;
  }
  // Without a velocity the limit was not reached by this motion: the offset lies in the past.
  if (crossed) offset = f != 0 ? (g - d) / f : kMinusInfinity;
  return approaching;
}

Extended term_restitution(element_term& t) {
  force_element* e = t.element;
  if (!e) return 0;
  if (e->pair_force && t.kind == 1 && t.component == 0) {
    body *a, *b;
    pair_bodies(*e, 0, a, b);
    return pair_elasticity(*a, *b);
  }
  return evaluate(e->restitution);
}

bool term_is_approaching(element_term& t) {
  if (!t.internal || t.kind != 1 || !t.element) return false;
  return component_of(pair_velocity(*t.element, 0), t.component) < 0;
}

void store_term_result(element_term& t, int32_t mode, Extended value) {
  if (mode == 1) t.solved_force = value;
  else if (mode == 2) t.solved_impulse = value;
}

static bool pair_has_fixed_body(force_element& e, int32_t i) {
  body *a, *b;
  pair_bodies(e, i, a, b);
  auto fixed = [](body* x) { return x->id == 0 || x->root_or_self().mode != motion_free; };
  return fixed(a) || fixed(b);
}

// The part of the row's measured acceleration that the accelerations of the bodies of pair i
// make, through the row's Jacobian (the directions and levers the solver's matrix is built
// from, term_coupling).
static Extended row_acceleration(element_term& t, int32_t pair) {
  force_element& e = *t.element;
  body *a, *b;
  pair_bodies(e, pair, a, b);
  Extended s = 0;
  for (int32_t end = 0; end < 2; ++end) {
    const pose acc = body_acceleration(end == 1 ? *b : *a);
    if (t.component == 2) {
      s += end == 1 ? acc.angle : -acc.angle;
      continue;
    }
    const vect2 d = term_direction(t, pair, end), l = pair_lever(e, pair, end);
    s += d.x * acc.x + d.y * acc.y + (l.x * d.y - l.y * d.x) * acc.angle;
  }
  return s;
}

Extended term_row_rhs(element_term& t, int32_t mode, Extended tau, Extended& ratio, int32_t record,
                      pair_measures* kept) {
  ratio = 1;
  force_element* e = t.element;
  if (!e || t.kind < 1 || t.kind > 3) return 0;
  const int32_t n = element_pair_total(*e);
  if (kept && (n != 1 || kept->element != e)) {
    kept->element = n == 1 ? e : nullptr;
    kept->have[0] = kept->have[1] = kept->have[2] = false;
  }
  // The term's component of measure m (0 position, 1 velocity, 2 acceleration) of pair i; a
  // one-pair element's measures are taken from `kept` after the first. The component is read
  // from the pose measured, not from the copy kept: that copy's stores would be waited for.
  const int16_t c = t.component;
  auto measure = [&](int32_t m, int32_t i) -> Extended {
    const bool keeps = kept && kept->element;
    if (keeps && kept->have[m]) return component_of(kept->at[m], c);
    const int32_t at = keeps ? 0 : i;
    const pose p = m == 0 ? pair_position(*e, at) : m == 1 ? pair_velocity(*e, at) : pair_acceleration(*e, at);
    if (keeps) {
      kept->at[m] = p;
      kept->have[m] = true;
    }
    return component_of(p, c);
  };
  // A time scale of 0 leaves only the acceleration part: nothing divides by it.
  const Extended inv_tau = tau > 0 ? 1 / tau : 0;
  if (mode == 2) {
    Extended q = 0;
    for (int32_t i = 0; i < n; ++i) q += measure(1, i);
    return -(1 + term_restitution(t)) * q * inv_tau;
  }
  Extended xs, vs, as;
  term_row_targets(t, xs, vs, as, record);
  // A contact's three measures are taken at once.
  if (kept && kept->element && !kept->have[0] && !kept->have[1] && !kept->have[2] && !e->set) {
    point_link* l = pair_link(*e, 0);
    if (l && link_contact_measures(*l, kept->at, true)) kept->have[0] = kept->have[1] = kept->have[2] = true;
  }
  Extended ex = xs, ev = vs, ea = as;
  for (int32_t i = 0; i < n; ++i) {
    ex -= measure(0, i);
    ev -= measure(1, i);
    ea -= measure(2, i);
  }
  const Extended gp = t.is_limit() ? limit_ka_gain() : ka_gain();
  const Extended step = t.element->world->rows_step_end;
  if (t.mode == 0 && (t.kind == 1 || t.kind == 2) && step > 0) {
    // The Euler step moves the positions with the velocity it ends at: the row asks that
    // velocity to meet the target (ev over the step), the position error worked off by gp
    // over the step squared. The velocity products of the measured acceleration (the
    // points' centripetal terms, the turning of the row's direction) are left out: taken
    // at the step's start they turn the end velocity off the constraint, and every turning
    // link would gain energy of the order of (w h)^2 a step.
    Extended ja = 0;
    for (int32_t i = 0; i < n; ++i) ja += row_acceleration(t, i);
    const Extended inv_h = 1 / step;
    Extended rhs = kp_gain() * (as - ja) + ev * inv_h;
    if (t.kind == 1) rhs += gp * ex * inv_h * inv_h;
    return rhs;
  }
  Extended gv = kv_gain();
  if (t.kind == 2) gv = 1;
  else if (t.mode == 1 || t.mode == 2) {
    // As term_is_approaching, from the kept velocity of pair 0.
    const bool approaching = t.internal && t.kind == 1 &&
                             (n == 1 && kept ? measure(1, 0) < 0
                                             : term_is_approaching(t));
    gv = limit_kv_gain() + (approaching ? term_restitution(t) : 0);
  }
  const Extended ga = kp_gain();
  Extended rhs = ga * ea;
  if (t.kind == 1 || t.kind == 2) rhs += gv * ev * inv_tau + gp * ex * inv_tau * inv_tau;
  if (t.internal && pair_has_fixed_body(*e, 0)) {
    ratio = rhs != 0 ? ga * ea / rhs : 1;
    if (ratio < 0) ratio = 1;
  }
  return rhs;
}

vect2 term_direction(element_term& t, int32_t pair, int32_t end) {
  return term_direction_along(t, pair_direction(*t.element, pair, end));
}

// Which end of the pair body x is on: 1 when it belongs to the compound of the second body.
static int32_t end_of(force_element& e, int32_t pair, body& x) {
  body *a, *b;
  pair_bodies(e, pair, a, b);
  return same_compound(x, *b) ? 1 : 0;
}

Extended term_coupling(element_term& ti, int32_t pi, element_term& tj, int32_t pj, body& x) {
  const Extended m = body_mass(x), I = body_moment(x);
  // A body without positive mass or moment cannot be accelerated through it.
  const Extended inv_m = m > 0 ? 1 / m : 0, inv_i = I > 0 ? 1 / I : 0;
  const int32_t ei = end_of(*ti.element, pi, x), ej = end_of(*tj.element, pj, x);
  const bool ri = ti.component == 2, rj = tj.component == 2;
  auto arm = [&](element_term& t, int32_t p, int32_t end) {
    const vect2 d = term_direction(t, p, end), l = pair_lever(*t.element, p, end);
    return l.x * d.y - l.y * d.x;
  };
  if (!ri && !rj) {
    const vect2 di = term_direction(ti, pi, ei), dj = term_direction(tj, pj, ej);
    return (di.x * dj.x + di.y * dj.y) * inv_m + arm(ti, pi, ei) * arm(tj, pj, ej) * inv_i;
  }
  if (ri && !rj) return (ei == 0 ? -1 : 1) * arm(tj, pj, ej) * inv_i;
  if (!ri && rj) return (ej == 0 ? -1 : 1) * arm(ti, pi, ei) * inv_i;
  return (ei == 0 ? -1 : 1) * (ej == 0 ? -1 : 1) * inv_i;
}

void contact_friction(element_term& t, Extended& static_mu, Extended& dynamic_mu) {
  static_mu = dynamic_mu = 0;
  if (!t.element) return;
  body *a, *b;
  pair_bodies(*t.element, 0, a, b);
  dynamic_mu = real_min(evaluate(a->values[bv_dynamic_friction]), evaluate(b->values[bv_dynamic_friction]));
  static_mu = real_max(real_min(evaluate(a->values[bv_static_friction]),
                                evaluate(b->values[bv_static_friction])),
                       dynamic_mu);
}

Extended term_violation(element_term& t, const Extended* buffer, Extended& measure) {
  measure = 0;
  if (!t.element || (t.mode != 0 && t.solved_force == 0)) return 0;
  return constraint_violation(*t.element, buffer, t.component, measure);
}

int32_t term_row(element_term& t, const Extended* buffer, int32_t* bodies, Extended* row) {
  if (!t.element || (t.mode != 0 && t.solved_force == 0)) return 0;
  return constraint_row(*t.element, buffer, bodies, row, t.component);
}

Extended term_violation_and_row(element_term& t, const Extended* buffer, Extended& measure,
                                int32_t* bodies, Extended* row, int32_t& has_row) {
  measure = 0;
  has_row = 0;
  if (!t.element || (t.mode != 0 && t.solved_force == 0)) return 0;
  return constraint_violation_and_row(*t.element, buffer, t.component, measure, bodies, row,
                                      has_row);
}

int32_t term_point_count(element_term& t) {
  return t.element ? element_pair_total(*t.element) + 1 : 0;
}

void check_initial_term(element_term& t) {
  if (!t.element || t.component < 0 || t.component > 2) return;
  if (t.kind == 1) {
    const Extended tol = accuracy(t);
    const Extended v = evaluate(t.value);
    const Extended c = component_of(element_position(*t.element), t.component);
    const bool below = (t.mode == 0 || t.mode == 1) && c < v - tol;
    const bool above = (t.mode == 0 || t.mode == 2) && c > v + tol;
    if (below || above) {
      force_value(t.value, c);
      note_status(kStartViolation);
    }
  } else if (t.kind == 2) {
    t.integrated_position = component_of(element_position(*t.element), t.component);
    t.last_time = 0;
  }
}

}  // namespace eng
