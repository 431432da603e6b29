// Contacts: force elements made as 1302 by collision detection, one per touching feature
// pair, with a separation limit (kind 1, mode 1, component 0) and a friction term (kind 2,
// mode 3, component 1), three points of their own and the feature data that identify
// them. Contacts of one pair of polygon pieces form a chain whose first carries the
// friction of all.
#pragma once

#include "engine/force_element.h"

namespace eng {

class body;

// Called by the element's initialize for 1302: two terms and three points.
void init_contact(force_element& c);
// A contact no longer in force made as init_contact makes a new one, its own terms and
// points used again (a contact that carried no friction term takes back its parked one).
void renew_contact(force_element& c);
// Destroys the contact's points and parked term (its terms go with the element).
void release_contact(force_element& c);
// kind -5 circle/circle, -4 circle against a polygon edge (a the polygon), -3 circle
// against a polygon vertex (a the circle), -2 polygon against polygon (a owns the edge).
void make_contact(world_objects& w, force_element& c, body& a, body& b, int32_t edge_vertex,
                  int32_t other_vertex, const vect2* point, force_element* link, int16_t kind);
// A contact in force found again by the next pass with the same pair (a, b) and features,
// handed on to that pass's list (which then holds it beside `from`, the list it is in force
// in): its impact flag cleared, its chain, floor and point given by a world position set as
// make_contact sets them (its points at vertices stay), its link's measures to be made afresh;
// false (nothing changed) where it cannot be, its friction term carried where it must now be
// parked or the reverse.
bool hand_on_contact(world_objects& w, force_element& c, body& a, body& b, const vect2* point,
                     force_element* link, const pointer_list* from);
// The pass's list lets go of a contact handed on (a try taken again): it is as it was in the
// list it was in force in.
void give_back_contact(force_element& c);
// The list it was in force in lets go of a contact handed on: the results of its solves are
// cleared, as a contact made anew has them.
void hand_over_contact(force_element& c);
bool same_contact(const force_element& a, const force_element& b);
// What same_contact compares of a contact.
struct contact_features {
  int32_t edge_vertex, other_vertex, has_point, linked;
  int16_t kind;
  bool operator==(const contact_features&) const = default;
};
contact_features features_of(const force_element& c);
vect2 contact_point(force_element& c);
// The term carrying the contact's friction (the first contact's of a chain), or none.
element_term* contact_friction_term(force_element& c);
// World forces of the last solve on the second body (toward_second 1) or the first.
vect2 contact_normal_force(force_element& c, int32_t toward_second);
vect2 contact_friction_force(force_element& c, int32_t toward_second);

}  // namespace eng
