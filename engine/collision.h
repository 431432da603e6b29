// Collision detection. The broad phase keeps every colliding body's bounding box sorted
// along x and along y in two chains of endpoints and maintains, by adjacent swaps after
// each move, bit matrices of the body pairs whose boxes overlap on each axis; the
// candidates are the pairs that overlap on both and are allowed to collide. The narrow
// phase turns each candidate pair into one contact per touching feature pair: circle
// against circle, circle against a convex polygon piece, and piece against piece.
#pragma once

#include "engine/containers.h"
#include "engine/contact.h"
#include "engine/intersect.h"

#include <cstdint>
#include <vector>

namespace eng {

class body;
class force_element;
class shape;
class world_objects;

struct bound_endpoint;

struct broad_phase_state {
  broad_phase_state() = default;
  broad_phase_state(const broad_phase_state&) = delete;
  broad_phase_state& operator=(const broad_phase_state&) = delete;
  ~broad_phase_state();

  // By body index: the x-minimum, x-maximum, y-minimum and y-maximum endpoint.
  pointer_list endpoints[4];
  pair_bits x_overlap, y_overlap, allowed, candidates;
  int32_t initial_build = 0;
  polygon_work_buffer work;
  // Contacts no longer in force, made anew by the next passes in place of new ones, while
  // keeps_spares (from the preparation of a run to its release).
  pointer_list spare_contacts;
  int32_t keeps_spares = 0;
  // The contacts in force before the pass, by the ids of their pair of bodies (lower first),
  // in the order of their list, each taken once by a contact of the pass that keeps its
  // identity; their pairs alone, searched; the last identity given (identities are never
  // reused while the world lasts).
  struct contact_in_force {
    uint64_t pair;
    int32_t owner;  // the id of the first body of its pair (the reference body)
    int32_t taken;
    int32_t order;  // its place in the list
    // Copies: matching does not reach back into the contact.
    contact_features features;
    uint32_t serial;
    force_element* contact;
  };
  std::vector<contact_in_force> in_force;
  std::vector<uint64_t> in_force_pairs;
  // The list of the contacts in force while the pass hands them on (none: every contact of
  // the pass is made anew).
  const pointer_list* hands_on = nullptr;
  uint32_t last_serial = 0;
  // The ends of the two chains (x, then y).
  bound_endpoint* head[2] = {nullptr, nullptr};
  bound_endpoint* tail[2] = {nullptr, nullptr};
};

void init_broad_phase(broad_phase_state& s);
// At the preparation of a run: the allowed pairs and the sorted chains of the world's
// bodies. On a failure everything built is freed and the failure passes on.
void broad_phase(broad_phase_state& s, world_objects& w);
void free_broad_phase(broad_phase_state& s);
// The body's box is brought up to date and its endpoints moved to their places.
void update_body_endpoints(broad_phase_state& s, body& b);
// What the narrow phase does with each pair's contacts as soon as they are made: keep their
// identities (keep_contact_identities, from the contacts in force indexed before the pass),
// fold their deepest penetration into *deepest, and make their impact check at the step
// limit impact_scale (kept in contact.impact).
struct pair_pass {
  bool keep_identities = false;
  Extended* deepest = nullptr;
  bool check_impacts = false;
  Extended impact_scale = 0;
};
// The narrow phase for the bodies of one cluster: contacts are appended to the list,
// which owns them. pass numbers the collision pass (kept in the bodies' marks).
void find_contacts(world_objects& w, broad_phase_state& s, const pointer_list& bodies,
                   pointer_list& contacts, int32_t pass, const pair_pass& each_pair = {});
void collide_shapes(world_objects& w, broad_phase_state& s, shape& a, shape& b,
                    pointer_list& contacts);
// Before the first cluster of a pass: the contacts in force (none: no list) indexed by pair.
// With hand_on, a contact of the pass of the same pair and features as one in force is that
// contact, handed on (both lists then hold it, see retire_contacts): for a caller that keeps
// the list before as it is until it lets go of it, and takes a try again only from it.
void index_contacts_in_force(broad_phase_state& s, const pointer_list* before, bool hand_on = false);
// Each contact of the list from `first` on keeps the identity (contact.serial) of the contact
// in force of its pair and features; one whose features changed (the pair's reference edge
// now on the other body) that of the nearest contact of its pair left; others a new one.
// Each notes whether its pair had a contact in force (contact.pair_in_force).
void keep_contact_identities(broad_phase_state& s, pointer_list& contacts, int32_t first);
// The list's contacts are no longer in force: kept as spares of the run whose collision state
// `s` is while it keeps them, destroyed otherwise (also with no state). The list is left empty.
// A contact handed on stays with the other list: it is handed over where the list is the one
// it was in force in (and with no state), given back to that one otherwise.
void retire_contacts(broad_phase_state* s, pointer_list& list);
// Drops the linked contacts from `first` on that repeat an earlier one of the same pair.
void drop_duplicate_contacts(broad_phase_state& s, pointer_list& contacts, int32_t first);

}  // namespace eng
