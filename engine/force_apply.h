// What force elements do to bodies: counting and choosing their terms, the test whether a
// limit is reached, the conversion of term values into forces through the point links, and
// the force read-outs of the formula language.
#pragma once

#include "engine/pose.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace eng {

class body;
class element_term;
class force_element;
class point_link;

// Modes of force application: applied-force terms into direct_forces; the solver's forces
// and impact values into constraint_forces; applied and solved values together (read-outs).
enum force_mode : int32_t { apply_terms = 0, apply_solved = 1, apply_impulses = 2, read_all = 3 };

// Terms of a kind above 0 with a mode from lo to hi. Filter 1: active terms only, and none
// while strength is not positive; filter 2: as 1 for the count, and none unless engaged.
int32_t count_terms(force_element& e, int32_t lo, int32_t hi, int32_t filter);
// Whether count_terms(e, lo, hi, 0) is above 0, from the terms up to the first that counts.
bool has_terms(force_element& e, int32_t lo, int32_t hi);
element_term* select_term(force_element& e, int32_t lo, int32_t hi, int32_t filter, int32_t k);
// For every mode j from 0 to last_mode, the terms that select_term(e, j, j, filter, k) gives
// for k below count_terms(e, j, j, filter), appended to `out` with j, each mode's in that
// order (a null term where select_term gives none); the element is looked at once.
void append_terms_by_mode(force_element& e, int32_t last_mode, int32_t filter,
                          std::vector<std::pair<element_term*, int32_t>>& out);
// A limit term is active only while its limit is reached; every other term always is.
bool term_is_active(element_term& t);
bool has_engaged_limit(force_element& e);
// Adds the term's contribution for the mode to component `component` of the triple.
void term_value_for_mode(element_term& t, int32_t mode, pose& triple);
// The larger radius of the two bodies of pair 0; 0 for a pair-set element or no pairs.
Extended element_radius(force_element& e);

// Turns f (link components) into world forces on the link's two bodies: B's body gets F,
// A's body -F. A component that is not a number notes 2104 and nothing is applied; one
// above 1e200 in magnitude notes 2104 and is applied.
void link_apply_force(point_link& l, int32_t mode, const pose& f);
// The element's forces for pair i in the mode (0, 1 or 2).
void apply_pair_forces(force_element& e, int32_t i, int32_t mode);

// Read-outs (zero while strength is not positive).
pose element_total_force(force_element& e);
pose element_force_on_body(force_element& e, body* b);
// The force that the element exerts on b in its pair with a.
pose pair_force_between(force_element& e, body* a, body* b);
pose pair_force_of_partner(force_element& e, body* b, int32_t k);

}  // namespace eng
