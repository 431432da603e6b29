// Collision detection on worlds read from record streams: the pairs that may collide, the
// incremental broad phase, and the contacts of each pair of shapes with their geometry.
#include "engine/collision.h"

#include "engine/body.h"
#include "engine/contact.h"
#include "engine/engine_manager.h"
#include "engine/element_term.h"
#include "engine/force_element.h"
#include "engine/integration_group.h"
#include "read_world_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using sktest::term;
using sktest::world_stream;

// A body of the given shape at (x, y, angle); mode 0 free.
void disc(world_stream& s, int id, long double diameter, long double x, long double y, int mode = 0) {
  s.oval(id, diameter).body_record(x, y, 0, 0, 0, 0, 1, 1, mode).end();
}
void box(world_stream& s, int id, long double w, long double h, long double x, long double y,
         long double angle = 0, int mode = 0) {
  s.rectangle(id, w, h).body_record(x, y, angle, 0, 0, 0, 1, 1, mode).end();
}
void colliding(world_stream& s, int id, const std::vector<int>& bodies) {
  s.pair_set(id, 1, -1, bodies, true).end();
}

class Collision : public WorldTest {
 protected:
  void TearDown() override {
    if (entered) {
      eng::retire_contacts(nullptr, contacts);
      eng::free_broad_phase(state);
    }
    WorldTest::TearDown();
  }
  // Reads, prepares, starts and runs one collision pass.
  void detect(const world_stream& s) {
    ASSERT_EQ(read(s), 0);
    ASSERT_EQ(prepare(), 0);
    eng::world_objects& w = enter();
    eng::start_objects(w);
    eng::init_broad_phase(state);
    eng::broad_phase(state, w);
    pass_again();
  }
  void pass_again() {
    eng::world_objects& w = enter();
    eng::retire_contacts(nullptr, contacts);
    ++pass;
    for (int32_t i = 0; i < w.body_list.count(); ++i)
      eng::update_body_endpoints(state, *w.body_list.at<eng::body>(i));
    eng::find_contacts(w, state, w.body_list, contacts, pass);
  }
  // A box of 2 x 2 sunk 0.05 into a fixed box of 4 x 2 below it: a chain of two contacts.
  void detect_stacked_boxes() {
    world_stream s;
    box(s, 2, 4, 2, 0, -1, 0, 1);
    box(s, 3, 2, 2, 0, 0.95L);
    colliding(s, 10, {2, 3});
    detect(s);
  }
  eng::force_element& contact(int32_t i) { return *contacts.at<eng::force_element>(i); }
  eng::body& body(int32_t id) { return object<eng::body>(1200, id); }
  void move(int32_t id, long double x, long double y) {
    eng::set_state(body(id), eng::pose{x, y, 0}, eng::pose{});
  }

  eng::broad_phase_state state;
  eng::pointer_list contacts;
  int32_t pass = 0;
};

TEST_F(Collision, TwoDiscs) {
  struct row {
    long double distance;
    int contacts;
  };
  // Radii 1 and 3: touching at exactly 4 is not a contact.
  for (const row r : {row{4, 0}, row{3.5L, 1}, row{4.5L, 0}}) {
    SCOPED_TRACE(double(r.distance));
    world_stream s;
    disc(s, 2, 2, 0, 0);
    disc(s, 3, 6, r.distance, 0);
    colliding(s, 10, {2, 3});
    detect(s);
    ASSERT_EQ(contacts.count(), r.contacts);
    if (r.contacts) {
      eng::force_element& c = contact(0);
      EXPECT_EQ(c.contact.kind, -5);
      EXPECT_NEAR(double(eng::link_position_components(c.embedded_link).x), -0.5, 1e-15);
      const eng::vect2 p = eng::contact_point(c);
      EXPECT_NEAR(double(p.x), 0.875, 1e-15);
      EXPECT_EQ(c.term_count, 2);
    }
    TearDown();
    SetUp();
    pass = 0;
  }
}

TEST_F(Collision, DiscOnABox) {
  // A wide box whose top edge is y = 0; discs of radius 1.
  struct row {
    const char* what;
    long double x, y, diameter;
    int kind;
    int32_t status;
  };
  const row rows[] = {
      {"resting on the edge", 0, 0.9L, 2, -4, 0},
      {"clear of the edge", 0, 1.1L, 2, 0, 0},
      {"over the corner", 5.5L, 0.5L, 2, -3, 0},
      {"centre inside", 0, -1, 0.5L, -4, 2111},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    world_stream s;
    box(s, 2, 10, 4, 0, -2, 0, 1);
    disc(s, 3, r.diameter, r.x, r.y);
    colliding(s, 10, {2, 3});
    detect(s);
    ASSERT_EQ(contacts.count(), r.kind ? 1 : 0);
    EXPECT_EQ(eng::run_status(), r.status);
    if (r.kind) {
      eng::force_element& c = contact(0);
      EXPECT_EQ(c.contact.kind, r.kind);
      if (r.kind == -4 && r.status == 0) {
        EXPECT_NEAR(double(eng::link_position_components(c.embedded_link).x), -0.1, 1e-15);
        const eng::vect2 p = eng::contact_point(c);
        EXPECT_NEAR(double(p.x), 0, 1e-15);
        EXPECT_NEAR(double(p.y), -0.1, 1e-15);  // on the circle, 1 below its centre
        eng::body *a, *b;
        eng::pair_bodies(c, 0, a, b);
        EXPECT_EQ(a->id, 2);
        EXPECT_EQ(b->id, 3);
      }
      if (r.kind == -3) {
        // The nearest covered corner is (5, 0): 0.5 short of the radius.
        EXPECT_NEAR(double(eng::link_position_components(c.embedded_link).x),
                    std::sqrt(0.5) - 1, 1e-15);
      }
    }
    TearDown();
    SetUp();
    pass = 0;
  }
}

TEST_F(Collision, StackedBoxesShareOneFrictionTerm) {
  world_stream s;
  box(s, 2, 4, 2, 0, -1, 0, 1);
  box(s, 3, 2, 2, 0, 0.95L);  // 0.05 into the lower box
  colliding(s, 10, {2, 3});
  detect(s);
  ASSERT_EQ(contacts.count(), 2);
  eng::force_element& first = contact(0);
  eng::force_element& second = contact(1);
  EXPECT_EQ(first.contact.kind, -2);
  EXPECT_EQ(first.term_count, 2);
  EXPECT_EQ(second.term_count, 1);
  EXPECT_EQ(second.contact.link, &first);
  EXPECT_EQ(eng::contact_friction_term(second), first.terms[1]);
  for (int i = 0; i < 2; ++i) {
    eng::force_element& c = contact(i);
    EXPECT_NEAR(double(eng::link_position_components(c.embedded_link).x), -0.05, 1e-15);
    const eng::vect2 d = eng::link_direction(c.embedded_link);
    EXPECT_NEAR(double(std::fabs(d.y)), 1, 1e-15);  // one of the two facing edges
  }
}

TEST_F(Collision, ContactMeasuresAtOnceAreTheMeasuresOneByOne) {
  // Each kind of contact, its bodies moving and turning: the three components taken at once
  // have the bits of those taken one by one, from a link whose kept values are stale.
  struct row {
    const char* what;
    int kind;
  };
  const row rows[] = {{"two discs", -5}, {"disc on an edge", -4}, {"disc over a corner", -3},
                      {"box on a box", -2}};
  auto same_bits = [](const eng::pose& a, const eng::pose& b) {
    return std::memcmp(&a.x, &b.x, 10) == 0 && std::memcmp(&a.y, &b.y, 10) == 0 &&
           std::memcmp(&a.angle, &b.angle, 10) == 0;
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    world_stream s;
    if (r.kind == -5) {
      disc(s, 2, 2, 0, 0);
      disc(s, 3, 6, 3.5L, 0.3L);
    } else if (r.kind == -2) {
      box(s, 2, 4, 2, 0, -1, 0);
      box(s, 3, 2, 2, 0.3L, 0.95L, 0.01L);
    } else {
      box(s, 2, 10, 4, 0, -2, 0);
      disc(s, 3, 2, r.kind == -3 ? 5.5L : 0, r.kind == -3 ? 0.5L : 0.9L);
    }
    colliding(s, 10, {2, 3});
    detect(s);
    ASSERT_GE(contacts.count(), 1);
    eng::force_element& c = contact(0);
    ASSERT_EQ(c.contact.kind, r.kind);
    for (int32_t id : {2, 3}) {
      const eng::pose p = eng::body_pose(body(id));
      eng::set_state(body(id), p, eng::pose{0.3L * id, 0.5L - 0.7L * id, 0.9L - 0.4L * id});
    }
    eng::point_link& l = c.embedded_link;
    eng::link_invalidate(l);
    const eng::pose one_by_one[3] = {eng::link_position_components(l), eng::link_velocity_components(l),
                                     eng::link_acceleration_components(l)};
    EXPECT_NE(one_by_one[1].x, 0);
    for (bool with_acceleration : {true, false}) {
      eng::link_invalidate(l);
      eng::pose at_once[3];
      ASSERT_TRUE(eng::link_contact_measures(l, at_once, with_acceleration));
      for (int m = 0; m < (with_acceleration ? 3 : 2); ++m)
        EXPECT_TRUE(same_bits(at_once[m], one_by_one[m])) << m;
      // Kept: the measures one by one answer what was taken at once.
      EXPECT_TRUE(same_bits(eng::link_position_components(l), one_by_one[0]));
      EXPECT_TRUE(same_bits(eng::link_velocity_components(l), one_by_one[1]));
    }
    TearDown();
    SetUp();
    pass = 0;
  }
  eng::point_link unattached;
  eng::pose at_once[3];
  EXPECT_FALSE(eng::link_contact_measures(unattached, at_once, true));
}

TEST_F(Collision, FrictionlessBodyGivesOneTermAndNoLink) {
  world_stream s;
  box(s, 2, 4, 2, 0, -1, 0, 1);
  s.static_friction = s.dynamic_friction = 0;
  box(s, 3, 2, 2, 0, 0.95L);
  colliding(s, 10, {2, 3});
  detect(s);
  ASSERT_EQ(contacts.count(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(contact(i).term_count, 1);
    EXPECT_EQ(contact(i).contact.link, nullptr);
    EXPECT_EQ(eng::contact_friction_term(contact(i)), nullptr);
  }
}

TEST_F(Collision, PairsThatNeverCollide) {
  struct row {
    const char* what;
    int mode2, mode3;
    bool pinned;
    bool in_set;
    int contacts;
  };
  const row rows[] = {
      {"free pair", 0, 0, false, true, 1},
      {"driven against free", 1, 0, false, true, 1},
      {"two driven bodies", 1, 1, false, true, 0},
      {"pinned together", 0, 0, true, true, 0},
      {"not in a collision set", 0, 0, false, false, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    world_stream s;
    disc(s, 2, 2, 0, 0, r.mode2);
    disc(s, 3, 2, 1.5L, 0, r.mode3);
    disc(s, 4, 2, 10, 0);
    colliding(s, 10, r.in_set ? std::vector<int>{2, 3} : std::vector<int>{3, 4});
    if (r.pinned) {
      s.point(20, 2, 0.75L, 0).end().point(21, 3, -0.75L, 0).end();
      s.element(30, -1, 0, {20, 21}, {term{1, 0, 0, 0}, term{1, 0, 1, 0}}, 0).end();
    }
    detect(s);
    EXPECT_EQ(contacts.count(), r.contacts);
    TearDown();
    SetUp();
    pass = 0;
  }
}

TEST_F(Collision, BodiesPinnedToOneSharedPointNeverCollide) {
  // Discs 3 and 4 overlap; each is pinned to the same point of disc 2.
  world_stream s;
  disc(s, 2, 2, 0, 0);
  disc(s, 3, 2, 1.5L, 0);
  disc(s, 4, 2, 1.5L, 0.5L);
  colliding(s, 10, {3, 4});
  s.point(20, 2, 0.75L, 0).end().point(21, 3, -0.75L, 0).end().point(22, 4, -0.75L, -0.5L).end();
  s.element(30, -1, 0, {20, 21}, {term{1, 0, 0, 0}, term{1, 0, 1, 0}}).end();
  s.element(31, -1, 0, {20, 22}, {term{1, 0, 0, 0}, term{1, 0, 1, 0}}).end();
  detect(s);
  EXPECT_EQ(contacts.count(), 0);
  EXPECT_FALSE(state.allowed.test(body(3).index, body(4).index));
}

TEST_F(Collision, BroadPhaseFollowsMoves) {
  world_stream s;
  disc(s, 2, 2, 0, 0);
  disc(s, 3, 2, 2, 0);  // boxes touch at x = 1: counted as overlapping at the build
  colliding(s, 10, {2, 3});
  detect(s);
  EXPECT_EQ(contacts.count(), 0);
  const int32_t i = body(2).index, j = body(3).index;
  EXPECT_TRUE(state.candidates.test(i, j));
  move(3, 5, 0);
  pass_again();
  EXPECT_FALSE(state.candidates.test(i, j));
  move(3, 1.5L, 0);
  pass_again();
  EXPECT_TRUE(state.candidates.test(i, j));
  EXPECT_EQ(contacts.count(), 1);
  move(3, 1.5L, 5);
  pass_again();
  EXPECT_FALSE(state.candidates.test(i, j));
  EXPECT_EQ(contacts.count(), 0);
}

TEST_F(Collision, DroppedDuplicateLeavesNoDanglingLink) {
  detect_stacked_boxes();
  eng::retire_contacts(nullptr, contacts);
  eng::engine_manager& m = eng::current_manager();
  auto make = [&](int32_t vertex, eng::force_element* link) {
    auto* c = static_cast<eng::force_element*>(eng::create_object(m, eng::type_code::contact));
    eng::make_contact(enter(), *c, body(2), body(3), 0, vertex, nullptr, link, -2);
    contacts.append(c);
    return c;
  };
  eng::force_element* c0 = make(2, nullptr);
  eng::force_element* c1 = make(3, c0);
  eng::force_element* c2 = make(3, c1);  // repeats c1
  make(2, c2);  // same vertex as c0, but linked: not a repeat
  eng::drop_duplicate_contacts(state, contacts, 0);
  ASSERT_EQ(contacts.count(), 3);
  EXPECT_EQ(contact(0).contact.link, nullptr);
  EXPECT_EQ(contact(1).contact.link, c0);
  EXPECT_EQ(contact(2).contact.link, c1);  // relinked past the dropped one
  EXPECT_EQ(eng::contact_friction_term(contact(2)), c0->terms[1]);
}

// A contact keeps its identity while its pair and features stay; a contact new to its pair
// takes one of its own, never one in force elsewhere, and is marked as of a pair not in force
// (what the collision verdict takes as new). The second pass keeps the identities pair by
// pair as the engine's passes do, and gives the deepest penetration.
TEST_F(Collision, ContactsKeepTheirIdentityFromPassToPass) {
  world_stream s;
  box(s, 2, 4, 2, 0, -1, 0, 1);
  box(s, 3, 2, 2, 0, 0.95L);  // two contacts on the lower box's top edge
  disc(s, 4, 1, 1.6L, 0.45L);  // 0.05 into the lower box's top edge
  disc(s, 5, 1, -5, 0.45L);    // clear of everything for now
  colliding(s, 10, {2, 3, 4, 5});
  detect(s);
  eng::index_contacts_in_force(state, nullptr);
  eng::keep_contact_identities(state, contacts, 0);
  ASSERT_EQ(contacts.count(), 3);
  std::vector<uint32_t> first;
  for (int32_t i = 0; i < contacts.count(); ++i) {
    EXPECT_NE(contact(i).contact.serial, 0u);
    EXPECT_EQ(contact(i).contact.pair_in_force, 0);
    for (uint32_t seen : first) EXPECT_NE(contact(i).contact.serial, seen);
    first.push_back(contact(i).contact.serial);
  }
  // The next pass: the boxes' contacts and the first disc's as they were, the second disc
  // now on the box's edge too.
  move(5, -1.6L, 0.45L);
  eng::pointer_list before;
  before.append_all(contacts);
  contacts.clear();
  ++pass;
  eng::world_objects& w = enter();
  for (int32_t i = 0; i < w.body_list.count(); ++i)
    eng::update_body_endpoints(state, *w.body_list.at<eng::body>(i));
  eng::index_contacts_in_force(state, &before);
  long double deepest = 0;
  eng::find_contacts(w, state, w.body_list, contacts, pass, eng::pair_pass{true, &deepest});
  ASSERT_EQ(contacts.count(), 4);
  EXPECT_NEAR(deepest, 0.05L, 1e-12L);
  int32_t kept = 0;
  for (int32_t i = 0; i < contacts.count(); ++i) {
    eng::force_element& c = contact(i);
    eng::body *a, *b;
    eng::pair_bodies(c, 0, a, b);
    const bool new_pair = a->id == 5 || b->id == 5;
    bool found = false;
    for (int32_t k = 0; k < before.count(); ++k) {
      eng::force_element& o = *before.at<eng::force_element>(k);
      eng::body *oa, *ob;
      eng::pair_bodies(o, 0, oa, ob);
      if (oa != a || ob != b || !eng::same_contact(o, c)) continue;
      EXPECT_EQ(c.contact.serial, o.contact.serial);
      found = true;
    }
    EXPECT_NE(found, new_pair);
    EXPECT_EQ(c.contact.pair_in_force, new_pair ? 0 : 1);
    if (new_pair) {
      for (uint32_t seen : first) EXPECT_NE(c.contact.serial, seen);
    }
    kept += found ? 1 : 0;
  }
  EXPECT_EQ(kept, 3);
  eng::retire_contacts(nullptr, before);
}

// A contact renewed from a retired one is the contact a new one would be, whatever the
// retired one was: a later member of a chain (its friction term parked) renewed as a chain's
// first takes its friction term back.
TEST_F(Collision, RenewedContactIsAsNew) {
  detect_stacked_boxes();
  ASSERT_EQ(contacts.count(), 2);
  eng::force_element& second = contact(1);
  ASSERT_EQ(second.term_count, 1);
  second.terms[0]->solved_force = 7;
  second.impact_flag = 1;
  second.contact.serial = 9;
  eng::renew_contact(second);
  const eng::vect2 at = eng::contact_point(contact(0));
  eng::make_contact(enter(), second, body(2), body(3), 0, 0, &at, nullptr, -2);
  eng::engine_manager& m = eng::current_manager();
  auto* fresh = static_cast<eng::force_element*>(eng::create_object(m, eng::type_code::contact));
  eng::make_contact(enter(), *fresh, body(2), body(3), 0, 0, &at, nullptr, -2);
  contacts.append(fresh);
  for (eng::force_element* c : {&second, fresh}) {
    SCOPED_TRACE(c == fresh ? "fresh" : "renewed");
    EXPECT_EQ(c->term_count, 2);
    EXPECT_EQ(c->impact_flag, 0);
    EXPECT_EQ(c->contact.serial, 0u);
    EXPECT_EQ(c->contact.parked_term, nullptr);
    EXPECT_EQ(eng::contact_friction_term(*c), c->terms[1]);
    for (int32_t t = 0; t < 2; ++t) {
      EXPECT_EQ(c->terms[t]->element, c);
      EXPECT_EQ(c->terms[t]->solved_force, 0);
    }
  }
  EXPECT_EQ(second.terms[0]->kind, fresh->terms[0]->kind);
  EXPECT_EQ(second.terms[1]->mode, fresh->terms[1]->mode);
  EXPECT_EQ(double(eng::evaluate(second.terms[0]->value)), double(eng::evaluate(fresh->terms[0]->value)));
  const eng::pose p = eng::link_position_components(second.embedded_link);
  const eng::pose q = eng::link_position_components(fresh->embedded_link);
  EXPECT_EQ(double(p.x), double(q.x));
  EXPECT_EQ(double(p.y), double(q.y));
}

}  // namespace

namespace {

// What a later pass reads of a contact, bit for bit.
struct contact_view {
  eng::contact_features features;
  uint32_t serial;
  int32_t pair_in_force;
  eng::vect2 at;
  eng::pose position;
  bool operator==(const contact_view& o) const {
    auto same = [](long double x, long double y) { return std::memcmp(&x, &y, 10) == 0; };
    return features == o.features && serial == o.serial && pair_in_force == o.pair_in_force &&
           same(at.x, o.at.x) && same(at.y, o.at.y) && same(position.x, o.position.x) &&
           same(position.y, o.position.y);
  }
};

contact_view view_of(eng::force_element& c) {
  return contact_view{eng::features_of(c), c.contact.serial, c.contact.pair_in_force,
                      eng::contact_point(c), eng::link_position_components(c.embedded_link)};
}

}  // namespace

// A box over the corner of a fixed one: a contact at a vertex and one at a crossing of their
// outlines. A pass that hands contacts on gives the list a pass that makes them anew gives,
// its contacts found again the very objects in force; when the pass's list goes first (a try
// taken again) the contacts in force are as they were, when the list in force goes first they
// stay in the pass's list with the results of their solves cleared.
TEST_F(Collision, ContactsFoundAgainAreHandedOn) {
  world_stream s;
  box(s, 2, 4, 2, 0, -1, 0, 1);
  box(s, 3, 2, 2, 2, 0.95L);
  colliding(s, 10, {2, 3});
  detect(s);
  eng::index_contacts_in_force(state, nullptr);
  eng::keep_contact_identities(state, contacts, 0);
  ASSERT_EQ(contacts.count(), 2);
  EXPECT_NE(eng::features_of(contact(0)).has_point, eng::features_of(contact(1)).has_point);
  eng::pointer_list before;
  before.append_all(contacts);
  contacts.clear();
  move(3, 2.01L, 0.951L);
  // The contacts in force measured on the new state, their points where the last pass put them.
  std::vector<contact_view> in_force;
  for (int32_t i = 0; i < before.count(); ++i) in_force.push_back(view_of(*before.at<eng::force_element>(i)));
  eng::world_objects& w = enter();
  auto pass_from_before = [&](bool hand_on) {
    ++pass;
    for (int32_t i = 0; i < w.body_list.count(); ++i)
      eng::update_body_endpoints(state, *w.body_list.at<eng::body>(i));
    eng::index_contacts_in_force(state, &before, hand_on);
    eng::find_contacts(w, state, w.body_list, contacts, pass, eng::pair_pass{true});
  };
  pass_from_before(false);
  std::vector<contact_view> made;
  for (int32_t i = 0; i < contacts.count(); ++i) made.push_back(view_of(contact(i)));
  eng::retire_contacts(&state, contacts);
  ASSERT_EQ(made.size(), in_force.size());
  EXPECT_FALSE(made[0] == in_force[0] && made[1] == in_force[1]);  // a point moved
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "the pass's list goes first" : "the list in force goes first");
    for (int32_t i = 0; i < before.count(); ++i) before.at<eng::force_element>(i)->terms[0]->solved_force = 5;
    pass_from_before(true);
    ASSERT_EQ(contacts.count(), int32_t(made.size()));
    for (int32_t i = 0; i < contacts.count(); ++i) {
      EXPECT_TRUE(view_of(contact(i)) == made[size_t(i)]) << i;
      EXPECT_EQ(contacts[i], before[i]);  // the same pair and features: handed on
    }
    const int32_t spares = state.spare_contacts.count();
    if (round == 0) {
      eng::retire_contacts(&state, contacts);
      for (int32_t i = 0; i < before.count(); ++i) {
        eng::force_element& c = *before.at<eng::force_element>(i);
        EXPECT_TRUE(view_of(c) == in_force[size_t(i)]) << i;
        EXPECT_EQ(c.terms[0]->solved_force, 5);
      }
    } else {
      eng::retire_contacts(&state, before);
      for (int32_t i = 0; i < contacts.count(); ++i) {
        EXPECT_TRUE(view_of(contact(i)) == made[size_t(i)]) << i;
        EXPECT_EQ(contact(i).terms[0]->solved_force, 0);
      }
    }
    EXPECT_EQ(state.spare_contacts.count(), spares);  // none retired: the other list has them
  }
}
