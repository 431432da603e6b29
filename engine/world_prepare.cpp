/*
 * Prepares a world for a run, looks its objects up while it runs, and moves body states to and
 * from history frames. prepare_objects sorts the world's objects into lists by kind, and the
 * lookups, start_objects and the frame functions work on those lists until unprepare_objects frees
 * them. The order of the body list also fixes each body's place in a frame, so storing and
 * restoring must see the same list. Lookups of bodies, points and elements fall back to an
 * embedded object instead of answering null.
 */
#include "engine/world_prepare.h"

#include "engine/body.h"
#include "engine/call_frame.h"
#include "engine/fault.h"
#include "engine/force_element.h"
#include "engine/pair_set.h"
#include "engine/point.h"
#include "engine/time_step.h"

#include <cmath>

namespace eng {

namespace {

void free_lists(world_objects& w) {
  for (pointer_list* l : {&w.body_list, &w.point_list, &w.element_list, &w.recorder_list,
                          &w.table_list, &w.collision_set_list})
    l->free_storage();
}

// Needs a list already sorted by object_id. The cast is unchecked, so T must match the kind of
// object the list holds.
template <class T>
T* find_sorted(pointer_list& list, int32_t id) {
  return static_cast<T*>(list.find_by_key(id, object_id));
}

}  // namespace

void collect_all_formulas(world_objects& w) {
  w.lock_all_objects();
  w.formula_list.clear();
  for (int32_t i = 0; i < w.object_list.count(); ++i)
    static_cast<world_object*>(w.object_list.at(i))->collect_formulas(w);
}

void prepare_objects(world_objects& w) {
  if (w.prepared) return;
  try {
    w.lock_all_objects();
    collect_all_formulas(w);
    for (int32_t i = 0; i < w.object_list.count(); ++i) {
      auto* obj = static_cast<world_object*>(w.object_list.at(i));
      // For an object that is itself a value-fields record this answers the object, otherwise the
      // fields attached to it, so both sorts end up in the same list.
      if (value_fields* vf = obj->get_value_fields()) w.recorder_list.append(vf);
      switch (obj->record_type()) {
        case type_code::body_record: w.body_list.append(obj); break;
        case type_code::force_element: w.element_list.append(obj); break;
        case type_code::point: w.point_list.append(obj); break;
        case type_code::table: w.table_list.append(obj); break;
        default: break;
      }
      // Tested by kind code, apart from the switch on record types. This list is left unsorted
      // below because it is searched from end to end, not by id.
      if (obj->kind_code() == type_code::colliding_pair_set) w.collision_set_list.append(obj);
    }
    for (pointer_list* l : {&w.recorder_list, &w.body_list, &w.point_list, &w.element_list,
                            &w.table_list})
      l->sort_by_key(object_id);
    // The index is the place in the sorted list, so it is given out after the sort. With three
    // bodies they get 0, 1 and 2, and the ground gets 3.
    for (int32_t i = 0; i < w.body_list.count(); ++i) w.body_list.at<body>(i)->index = i;
    w.ground.index = w.body_list.count();
    w.time_record.prepare(w);
    w.ground.prepare(w);
    // Comes after the sort and the numbering, so that lookups by id and body indices are usable
    // inside prepare.
    for (int32_t i = 0; i < w.object_list.count(); ++i) {
      report_fraction(0);
      static_cast<world_object*>(w.object_list.at(i))->prepare(w);
    }
    for (int32_t i = 0; i < w.body_list.count(); ++i) compound_mass_properties(*w.body_list.at<body>(i));
    w.prepared = 1;
  } catch (...) {
    w.prepared = 1;
    // Cleans up after a partial preparation, so unprepare is also called on objects whose prepare
    // never ran and has to cope with that.
    unprepare_objects(w);
    throw;
  }
}

void unprepare_objects(world_objects& w) {
  for (int32_t i = 0; i < w.object_list.count(); ++i)
    static_cast<world_object*>(w.object_list.at(i))->unprepare();
  w.ground.unprepare();
  // Unlocks while the objects are still in object_list, which keeps them; the lists freed next
  // hold pointers and own nothing.
  w.unlock_all_objects();
  free_lists(w);
  w.prepared = 0;
}

body* body_by_id(world_objects& w, int32_t id) {
  // -2 and -3 stand for the two bodies of the current pair and mean the ground when no pair is
  // set. Other ids up to 0, and ids not found, give the ground too.
  if (id == -2) return w.current_self ? w.current_self : &w.ground;
  if (id == -3) return w.current_other ? w.current_other : &w.ground;
  if (id <= 0) return &w.ground;
  body* b = find_sorted<body>(w.body_list, id);
  return b ? b : &w.ground;
}

force_element* element_by_id(world_objects& w, int32_t id) {
  if (id <= 0) return &w.placeholder_element;
  force_element* e = find_sorted<force_element>(w.element_list, id);
  return e ? e : &w.placeholder_element;
}

force_element* element_at_point(world_objects& w, point* p) {
  for (int32_t i = 0; i < w.element_list.count(); ++i) {
    force_element* e = w.element_list.at<force_element>(i);
    if (e->embedded_link.a == p || e->embedded_link.b == p) return e;
  }
  return &w.placeholder_element;
}

point* point_by_id(world_objects& w, int32_t id) {
  if (id <= 0) return &w.ground.reference_point;
  point* p = find_sorted<point>(w.point_list, id);
  return p ? p : &w.ground.reference_point;
}

// Has no fallback, unlike the lookups above, so the caller must handle null for an unknown id.
value_fields* recorder_by_id(world_objects& w, int32_t id) {
  return find_sorted<value_fields>(w.recorder_list, id);
}

bool covered_by_collision_set(world_objects& w, int32_t body_id) {
  for (int32_t i = 0; i < w.collision_set_list.count(); ++i)
    if (covers(*w.collision_set_list.at<pair_set>(i), body_id)) return true;
  return false;
}

void start_objects(world_objects& w) {
  w.set_time(0);
  // In the second pass a body that draws on one later in the list meets a state the first pass has
  // already set.
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t i = 0; i < w.body_list.count(); ++i) initial_state(*w.body_list.at<body>(i));
  for (int32_t i = 0; i < w.element_list.count(); ++i)
    check_initial_terms(*w.element_list.at<force_element>(i));
}

void restore_bodies(world_objects& w, const uint8_t* section) {
  for (int32_t i = 0; i < w.body_list.count(); ++i) {
    body& b = *w.body_list.at<body>(i);
    // Each body has 80 bytes, eight reals, in list order: the third starts at byte 160. The pose
    // takes the first 30 bytes and the velocity the next 30; the last 20 are not used here.
    const uint8_t* share = section + size_t(i) * 80;
    pose p{load_ext(share), load_ext(share + 10), load_ext(share + 20)};
    const pose v{load_ext(share + 30), load_ext(share + 40), load_ext(share + 50)};
    if (b.is_member()) continue;
    if (b.is_compound_root()) {
      // The stored pose has to be in place before centre_pose derives from the body the pose that
      // set_state is given.
      b.pose_value = p;
      p = centre_pose(b);
    }
    set_state(b, p, v);
  }
}

Extended kinetic_energy(world_objects& w) {
  Extended e = 0;
  for (int32_t i = 0; i < w.body_list.count(); ++i) e += body_kinetic_energy(*w.body_list.at<body>(i));
  return e;
}

// With a span of 0 an automatic mode gets the smallest step, 0.001, and a suggested accuracy of 0,
// which choose_time_step replaces by 0.01.
void choose_settings(world_objects& w) { choose_time_step(w.settings, 0, 0, 0); }

pose body_overlap(world_objects& w, int32_t a, int32_t b) {
  body_by_id(w, a);
  body_by_id(w, b);
  return pose{};
}

Extended body_section(body& b, const vect2& direction) {
  (void)direction;
  return b.radius();
}

// Counts in reals, not bytes. Two bodies, three points and one recorder of four values make 16 + 9
// + 40 / 10 = 29.
int32_t frame_size(world_objects& w) {
  int64_t recorder_bytes = 0;
  for (int32_t i = 0; i < w.recorder_list.count(); ++i)
    recorder_bytes += w.recorder_list.at<world_object>(i)->history_size();
  return int32_t(int64_t(w.body_list.count()) * 8 + int64_t(w.point_list.count()) * 3 +
                 recorder_bytes / kExtendedImage);
}

void history_frame(history_cursor& cursor, const pointer_list& list) {
  uint8_t* at = cursor.at();
  const int32_t n = list.count();
  for (int32_t i = 0; i < n; ++i) {
    list.at<world_object>(i)->write_history(at);
    if (i % 5 == 4) report_count(i, n);
  }
  // Written back once after the whole list, so if an object throws, the cursor still stands where
  // this list began.
  cursor.offset = at - cursor.block;
}

bool state_is_number(body& b) {
  const pose p = body_pose(b), v = body_velocity(b);
  // Infinities fail this test as well as NaN.
  for (Extended x : {p.x, p.y, p.angle, v.x, v.y, v.angle})
    if (!std::isfinite(x)) return false;
  return true;
}

void store_frame_objects(world_objects& w, history_cursor& cursor) {
  history_frame(cursor, w.body_list);
  history_frame(cursor, w.point_list);
  for (int32_t i = 0; i < w.body_list.count(); ++i) {
    body& b = *w.body_list.at<body>(i);
    // A state that is no number any more would go on as one silently: the frame says so.
    if (!state_is_number(b)) note_status(kStateNotANumber);
    save_state(b);
  }
}

void store_frame_recorders(world_objects& w, history_cursor& cursor, Extended time) {
  // The destructor resets the flag even when a recorder throws, so it cannot stay set beyond this
  // call.
  struct boundary {
    boundary() { frame_boundary = 1; }
    ~boundary() { frame_boundary = 0; }
  } at_frame;
  // Must precede the writing, because the recorders evaluate their values as they are written and
  // may depend on the time.
  w.set_time(time);
  history_frame(cursor, w.recorder_list);
}

}  // namespace eng
