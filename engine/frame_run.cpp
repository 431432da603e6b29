// The frame run: a prepared world advances its integration groups one recorded frame at a
// time into the program's history block. Bodies and points are stored at the frame's time
// before the step that leaves it; the recorders after it, at the frame boundary.
#include "engine/frame_run.h"

#include "engine/body.h"
#include "engine/body_graph.h"
#include "engine/call_frame.h"
#include "engine/contact_seams.h"
#include "engine/engine_manager.h"
#include "engine/equation_context.h"
#include "engine/fault.h"
#include "engine/force_element.h"
#include "engine/history.h"
#include "engine/integration_group.h"
#include "engine/integrator.h"
#include "engine/invariant_checks.h"
#include "engine/world_objects.h"
#include "engine/world_prepare.h"
#include "engine/world_state.h"
#include "engine/world_words.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace eng {

namespace {

Extended frame_step_of(world_state& w) { return w.objects->settings.frame_step; }

// Times are the product of frame number and step, not a running sum, so the same k gives the same
// value and clocks can be compared exactly.
Extended frame_time(world_state& w, int64_t k) { return Extended(k) * frame_step_of(w); }

// The cluster goes to the front of the group's list. The constraining flag is raised by the first
// constraining pair found and is not lowered here.
void attach_cluster(integration_group& g, body_cluster& c) {
  c.next = g.clusters;
  g.clusters = &c;
  g.element_count += c.force_elements.count();
  for (int32_t i = 0; i < c.force_pairs.count(); ++i)
    if (is_constraining(*c.force_pairs.at<graph_edge>(i)->element)) g.constraining = 1;
}

// Copies the states of this group's bodies to the other buffer, one row of kStateValues per body
// index. Rows of other groups' bodies stay untouched, so two groups can use different current
// buffers of the same world.
void align_buffer_index(world_state& w, integration_group& g, int32_t index) {
  if (g.current_buffer == index) return;
  for (body_cluster* c = g.clusters; c; c = c->next)
    for (int32_t i = 0; i < c->bodies.count(); ++i) {
      const body& b = *c->bodies.at<body>(i);
      const Extended* s = w.state_buffers[g.current_buffer] + size_t(b.index) * kStateValues;
      Extended* t = w.state_buffers[index] + size_t(b.index) * kStateValues;
      for (int k = 0; k < kStateValues; ++k) t[k] = s[k];
    }
  g.current_buffer = index;
}

// Empties other into g, but leaves other linked in the world's list; the caller has to unlink and
// destroy it.
void merge_groups(world_state& w, integration_group& g, integration_group& other) {
  g.element_count += other.element_count;
  g.constraining |= other.constraining;
  g.end_contacts.append_all(other.end_contacts);
  other.end_contacts.clear();
  // This has to come before the clusters move below, because the copy finds the bodies through
  // other.clusters.
  align_buffer_index(w, other, g.current_buffer);
  // The merged group keeps the stricter of the two step limits.
  if (other.step_limit < g.step_limit) g.step_limit = other.step_limit;
  while (body_cluster* c = other.clusters) {
    other.clusters = c->next;
    c->next = g.clusters;
    g.clusters = c;
  }
  // The merged bodies may hold another buffer's state.
  g.loaded_buffer = -1;
}

// Groups with the head's clock are consecutive at the head of the ordered list; the merge
// test always allows, so they all become one.
void merge_coinciding_groups(world_state& w) {
  integration_group* g = w.group_head;
  if (!g) return;
  // g->next is read afresh in each round, since unlinking h brings the following group next to g.
  while (g->next && g->next->clock == g->clock) {
    integration_group* h = g->next;
    merge_groups(w, *g, *h);
    unlink_group(w, h);
    destroy_object(current_manager(), h);
  }
}

// Moves the groups at the earliest clock on by one call of advance_group, then restores the list
// order that the callers rely on when they test only the head.
void step_groups(world_state& w, int32_t record) {
  merge_coinciding_groups(w);
  integration_group* head = w.group_head;
  if (!head) return;
  // Taken by value, because advancing the head may change its clock while the loop still compares
  // with the old one.
  const Extended c = head->clock;
  for (integration_group* g = head; g && g->clock == c;) {
    integration_group* next = g->next;
    advance_group(*g, w.interval_start, w.interval_end, record);
    g = next;
  }
  // Keep the list in ascending order of clock.
  for (integration_group* g = w.group_head; g && g->next;) {
    integration_group* next = g->next;
    if (g->clock > next->clock) {
      // A group that overtook its successor is put back by insert_group and the scan restarts at
      // the head. Clocks 0.02, 0.01, 0.03 become 0.01, 0.02, 0.03 after one move.
      unlink_group(w, g);
      insert_group(w, g);
      g = w.group_head;
    } else {
      g = next;
    }
  }
}

void start_groups(world_state& w, Extended t) {
  // A run begun or taken up again from a stored frame solves from no earlier basis, so that
  // it gives the frames it gave the first time.
  forget_kept_bases(w.solver);
  // Merging first means that settle_group sees the joined group once, not each part by itself.
  merge_coinciding_groups(w);
  for (integration_group* g = w.group_head; g; g = g->next) settle_group(*g, t);
}

// Enters the edges of the elements that have terms, then goes through the bodies and starts a
// group with one cluster from each body that still needs one.
void build_groups(world_state& w) {
  world_objects& c = *w.objects;
  for (int32_t i = 0; i < c.element_list.count(); ++i) {
    force_element& e = *c.element_list.at<force_element>(i);
    if (e.term_count > 0) add_element_edges(w.graph, e);
  }
  for (int32_t i = 0; i < c.body_list.count(); ++i) {
    if (!body_needs_cluster(w.graph, i)) continue;
    integration_group* g = nullptr;
    body_cluster* cluster = nullptr;
    // Until insert_group links the group into the world, no list holds these two objects, so a
    // failure here has to destroy them. Groups already inserted are left to free_groups.
    try {
      g = static_cast<integration_group*>(create_object(current_manager(), type_code::integration_group));
      cluster = static_cast<body_cluster*>(create_object(current_manager(), type_code::body_cluster));
      g->world = &w;
      build_cluster(w.graph, i, *cluster);
    } catch (...) {
      if (cluster) destroy_object(current_manager(), cluster);
      if (g) destroy_object(current_manager(), g);
      throw;
    }
    attach_cluster(*g, *cluster);
    insert_group(w, g);
  }
}

// Everything a prepared run holds, in the order it is released.
void release_run_structures(world_state& w) {
  // prepare_run also comes here after a failure, perhaps before the container was prepared, hence
  // the test.
  if (w.objects->prepared) unprepare_objects(*w.objects);
  release_collision_structures(w);
  release_graph(w.graph);
  release_solver_structures(w);
  free_groups(w);
  free_state_buffers(w);
}

// The InputValue array is the program's only during the call.
struct inputs_scope {
  // The destructor sets null and does not bring back an earlier array; it also runs when the call
  // leaves by an exception.
  explicit inputs_scope(const uint8_t* inputs) { set_current_inputs(inputs); }
  ~inputs_scope() { set_current_inputs(nullptr); }
};

}  // namespace

// Keeps the list in ascending order of clock. The group must not be linked anywhere, as its links
// are overwritten. A clock equal to the head's goes in front of the head.
void insert_group(world_state& w, integration_group* g) {
  g->next = g->previous = nullptr;
  if (!w.group_head) {
    w.group_head = w.group_tail = g;
    return;
  }
  if (g->clock <= w.group_head->clock) {
    g->next = w.group_head;
    w.group_head->previous = g;
    w.group_head = g;
    return;
  }
  if (g->clock >= w.group_tail->clock) {
    g->previous = w.group_tail;
    w.group_tail->next = g;
    w.group_tail = g;
    return;
  }
  // Both ends are ruled out by now, so the walk back stops at the head at the latest and
  // after->next exists. Putting 3 into 1, 2, 4 walks from 4 to 2 and links 3 between them.
  integration_group* after = w.group_tail;
  while (after->clock > g->clock) after = after->previous;
  g->previous = after;
  g->next = after->next;
  after->next->previous = g;
  after->next = g;
}

// Takes the group out without destroying it; its cleared links let insert_group take it again.
void unlink_group(world_state& w, integration_group* g) {
  if (g->previous) g->previous->next = g->next;
  else w.group_head = g->next;
  if (g->next) g->next->previous = g->previous;
  else w.group_tail = g->previous;
  g->next = g->previous = nullptr;
}

void free_groups(world_state& w) {
  while (integration_group* g = w.group_head) {
    // The head moves on before the group is destroyed, as its next link is gone afterwards.
    w.group_head = g->next;
    destroy_object(current_manager(), g);
  }
  w.group_head = w.group_tail = nullptr;
}

void set_group_clocks(world_state& w, int32_t k) {
  // One common clock keeps the list ordered without relinking, and lets the next merge join the
  // groups into one.
  for (integration_group* g = w.group_head; g; g = g->next) g->clock = frame_time(w, k);
}

// Builds the run structures in order of dependence: the graph before the groups that are built
// from it, the prepared container before the formulas. A second call returns at once.
void prepare_run(world_state& w) {
  world_objects& c = *w.objects;
  if (w.prepared) return;
  free_reserve(w);
  try {
    c.lock();
    prepare_objects(c);
    equation_context* context = current_context();
    if (!context) raise_error(kWorldFormula);
    compile_world_equations(*context, c);
    prepare_collision_structures(w);
    prepare_graph(w.graph, c);
    prepare_solver_structures(w);
    allocate_state_buffers(w, c.body_list.count());
    build_groups(w);
    // Set after the last step that can fail, so an interrupted build is not taken for a prepared
    // one.
    w.prepared = 1;
    w.started = 0;
    w.steps_set = 0;
  } catch (...) {
    release_run_structures(w);
    c.unlock();
    // The reserve is taken again only after the partial structures are released, when their memory
    // has been given back.
    reserve_block(w, kReserveAfter);
    throw;
  }
}

void release_run(world_state& w) {
  release_run_structures(w);
  w.problem_bodies.free_storage();
  w.problem_items.free_storage();
}

void choose_run_steps(world_state& w) {
  // The flag is set after choose_settings returns, so a failure there leaves the choice to be made
  // at the next call. prepare_run clears it.
  if (w.steps_set) return;
  choose_settings(*w.objects);
  w.steps_set = 1;
}

// Writes frame k at w.cursor, which must already stand at that frame's slot: bodies and points at
// t0, then the steps away from t0, then the recorders. Frame 0 also resets the status, the objects
// and the run statistics.
void advance_frame(world_state& w, int32_t k) {
  world_objects& c = *w.objects;
  if (k == 0) w.run_status = 0;
  choose_run_steps(w);
  if (k == 0) {
    start_objects(c);
    reset_run_statistics(w.statistics);
    // A run begun again from its first frame settles its groups again at time 0.
    if (w.started) {
      set_group_clocks(w, 0);
      w.started = 0;
    }
  }
  const Extended dt = frame_step_of(w);
  // The widening keeps k + 1 from overflowing at the largest 32-bit frame number.
  const Extended t0 = frame_time(w, k), t1 = frame_time(w, int64_t(k) + 1);
  if (!w.started) {
    start_groups(w, t0);
    w.started = 1;
  }
  reset_frame_statistics(w.statistics);
  try {
    // Groups still behind the frame first catch up with recording off. With a step of 0.01 and k =
    // 5, a head at 0.045 is stepped within 0.04 to 0.05 until no clock is below 0.05; the head is
    // the earliest, so testing it covers the list.
    if (w.group_head && w.group_head->clock < t0) {
      w.interval_start = t0 - dt;
      w.interval_end = t0;
      while (w.group_head->clock < t0) step_groups(w, 0);
    }
    // The recorders of the last frame left the clock of the world at that frame's time;
    // prescribed velocities are evaluated at this one.
    c.set_time(t0);
    store_frame_objects(c, w.cursor);
    report_fraction(0);
    w.interval_start = t0;
    w.interval_end = t1;
    // With <= a group standing exactly at t0 takes its step too; the loop ends when the earliest
    // clock has passed t0.
    if (w.group_head)
      while (w.group_head->clock <= t0) step_groups(w, 1);
    store_frame_recorders(c, w.cursor, w.interval_start);
  } catch (...) {
    // The groups are settled again at the next frame's start time.
    w.started = 0;
    throw;
  }
}

// Puts bodies, world time and group clocks at the last stored frame. With three frames stored and
// a step of 0.01 that is frame index 2 at time 0.02.
void load_last_frame(world_state& w, uint8_t* history, int64_t history_size) {
  world_objects& c = *w.objects;
  w.cursor.block = history;  // the block the word "frame" counts during this call
  w.cursor.offset = 0;
  const uint8_t* last = nullptr;
  const int32_t n =
      last_frame_pointer(history, history_size, frame_size(c), frame_step_of(w), &last);
  w.started = 0;
  // With no stored frame there is nothing to restore; only the clocks go back to 0 and the bodies
  // stay as they are.
  if (n == 0) {
    set_group_clocks(w, 0);
    return;
  }
  c.set_time(frame_time(w, n - 1));
  restore_bodies(c, last);
  set_group_clocks(w, n - 1);
}

void run_frame(world_state& w, const uint8_t* inputs, uint8_t* history, int32_t history_size) {
  prepare_run(w);
  inputs_scope scope(inputs);
  choose_run_steps(w);
  // The flag is cleared after the load, so a load that throws is tried again at the next call.
  if (w.reload) {
    load_last_frame(w, history, history_size);
    w.reload = 0;
  }
  try {
    world_objects& c = *w.objects;
    const int32_t k = history_check(w.cursor, history, history_size, frame_size(c), frame_step_of(w));
#if SK_VALIDATE
    // The cursor's offset before the frame is written, kept to be compared with where it ends.
    const int64_t slot = w.cursor.offset;
#endif
    advance_frame(w, k);
#if SK_VALIDATE
    validate(history_frame_fault(slot, w.cursor.offset, frame_size(c)));
#endif
    // The frame is counted once it is complete, so one that failed partway is not counted.
    history_count_frame(w.cursor);
    filter_run_status(w.statistics, w.run_status);
  } catch (...) {
    // A block without room leaves the world untouched; after any other failure the next
    // frame starts again from the last stored one.
    if (current_failure_code() != kHistoryFull) w.reload = 1;
    throw;
  }
}

void load_world_history(world_state& w, uint8_t* history) {
  prepare_run(w);
  // The settings come first because the load uses the frame step to find the last frame and its
  // time.
  choose_run_steps(w);
  reset_run_statistics(w.statistics);
  load_last_frame(w, history, kHistorySizeUnknown);
}

int32_t collect_group_problem(world_state& w, integration_group& g, pointer_list* contacts) {
  w.problem_bodies.clear();
  w.problem_items.clear();
  const bool with_contacts = contacts && contacts->count() > 0;
  if (!g.constraining && !with_contacts) {
    w.problem_bodies.append(nullptr);
    return 0;
  }
  if (with_contacts) {
    // The contacts' edges in the order of their serials, not of the list: a contact keeps its
    // serial while it keeps its pair and features, so the components of a resting stack list
    // their contacts in the same order at every solve, however detection found them, and the
    // bases and factors kept from the last solve fit their rows as they are.
    std::vector<std::pair<uint32_t, int32_t>>& order = w.contact_order;
    order.resize(size_t(contacts->count()));
    for (int32_t i = 0; i < contacts->count(); ++i)
      order[size_t(i)] = {contacts->at<force_element>(i)->contact.serial, i};
    if (!std::is_sorted(order.begin(), order.end())) std::sort(order.begin(), order.end());
    std::vector<force_element*>& sorted = w.contact_elements;
    sorted.resize(order.size());
    for (size_t i = 0; i < order.size(); ++i) sorted[i] = contacts->at<force_element>(order[i].second);
    // At rest the same contacts come again and again: their edges stay where they are.
    place_contact_edges(w.graph, sorted);
  } else {
    clear_contact_edges(w.graph);
  }
  // The traversal gives what it gave last time over the same chains and clusters.
  world_state::problem_lists& kept = w.kept_problem;
  if (kept.valid && kept.graph_version == w.graph.version && kept.group == &g) {
    size_t k = 0;
    for (body_cluster* c = g.clusters; c && k < kept.clusters.size() && kept.clusters[k] == c; c = c->next) ++k;
    size_t total = 0;
    for (body_cluster* c = g.clusters; c; c = c->next) ++total;
    if (k == kept.clusters.size() && k == total) {
      w.problem_items.append_all(kept.items);
      w.problem_bodies.append_all(kept.bodies);
      return kept.count;
    }
  }
  kept.valid = false;
  bool first = true;
  for (body_cluster* c = g.clusters; c; c = c->next) {
    collect_problem(w.graph, c->bodies, w.problem_items, w.problem_bodies, first);
    first = false;
  }
  w.problem_bodies.append(nullptr);
  w.problem_items.append(nullptr);
  int32_t n = 0;
  for (int32_t i = 0; i < w.problem_items.count(); ++i)
    if (w.problem_items[i]) ++n;
  kept.items.clear();
  kept.bodies.clear();
  kept.clusters.clear();
  kept.items.append_all(w.problem_items);
  kept.bodies.append_all(w.problem_bodies);
  for (body_cluster* c = g.clusters; c; c = c->next) kept.clusters.push_back(c);
  kept.graph_version = w.graph.version;
  kept.group = &g;
  kept.count = n;
  kept.valid = true;
  return n;
}

void release_group_problem(world_state& w) {
  // The contacts' edges stay in the graph for the next problem (collect_group_problem takes
  // them away when it is not of the same contacts).
  w.problem_bodies.clear();
  w.problem_items.clear();
}

void count_solve(world_state& w) {
  ++w.statistics.counters[1];
  ++w.statistics.counters[2];
}

namespace {

// Visits the contacts in group list order, passing over other element kinds. A callback that
// answers false ends the whole walk, not just the current group.
template <class F>
void for_each_contact(world_state& w, F fn) {
  for (integration_group* g = w.group_head; g; g = g->next)
    for (int32_t i = 0; i < g->start_contacts.count(); ++i) {
      auto* e = g->start_contacts.at<force_element>(i);
      if (e->kind_code() == type_code::contact && !fn(*e)) return;
    }
}

}  // namespace

Extended contact_count(world_state& w, body* b) {
  Extended n = 0;
  for_each_contact(w, [&](force_element& e) {
    body *p, *q;
    pair_bodies(e, 0, p, q);
    if (p == b || q == b) n += 1;
    return true;
  });
  return n;
}

// n counts from 1 over the contacts that touch b; an n or what out of range, or too few contacts,
// gives the zero vector. For n = 2 the first match raises seen to 1 and goes on, the second is
// answered and stops the walk.
vect2 contact_value(world_state& w, body* b, int32_t n, int32_t what) {
  vect2 r{};
  if (what < 0 || what > 2 || n < 1) return r;
  int32_t seen = 0;
  for_each_contact(w, [&](force_element& e) {
    body *p, *q;
    pair_bodies(e, 0, p, q);
    if (p != b && q != b) return true;
    if (++seen < n) return true;
    r = contact_force(e, what, q == b);
    return false;
  });
  return r;
}

// Adds up the contacts between a and b in whichever order the pair holds them. The flag q == a
// asks for a's side each time, so the terms can be summed: (1, 2) and (3, -1) give (4, 1).
vect2 pair_contact_force(world_state& w, body* a, body* b, int32_t what) {
  vect2 sum{};
  if (what != 1 && what != 2) return sum;
  for_each_contact(w, [&](force_element& e) {
    body *p, *q;
    pair_bodies(e, 0, p, q);
    if ((p == a && q == b) || (p == b && q == a)) {
      const vect2 f = contact_force(e, what, q == a);
      sum.x += f.x;
      sum.y += f.y;
    }
    return true;
  });
  return sum;
}

}  // namespace eng
