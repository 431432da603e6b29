// The frame run of a world: preparing a run, the world's list of integration groups, the
// frame loop, restoring the last stored frame, and the world-level services the integrator,
// the solver and the diagnostic words reach the groups through.
#pragma once

#include "engine/ext80.h"
#include "engine/pose.h"

#include <cstdint>

namespace eng {

class body;
class integration_group;
class pointer_list;
class world_state;

// Makes the run structures once (container prepared, formulas compiled, graph, groups);
// a failure releases what was built and leaves the world unprepared.
void prepare_run(world_state& w);
// The step settings of the run, chosen once per prepared run.
void choose_run_steps(world_state& w);
void advance_frame(world_state& w, int32_t k);
void load_last_frame(world_state& w, uint8_t* history, int64_t history_size);

void insert_group(world_state& w, integration_group* g);
void unlink_group(world_state& w, integration_group* g);
void free_groups(world_state& w);
void set_group_clocks(world_state& w, int32_t k);

// Fills the world's problem lists for a group: none when the group has no constraining
// element and no contacts are given. Answers the number of items (separators excluded).
// Contact edges stay in the body graph after release_group_problem, for the next problem of
// the same contacts.
int32_t collect_group_problem(world_state& w, integration_group& g, pointer_list* contacts);
void release_group_problem(world_state& w);
// Counts a solve in the run statistics and runs the solver's force entry.
void count_solve(world_state& w);

// Contacts in force, over every group: for the diagnostic words.
Extended contact_count(world_state& w, body* b);
vect2 contact_value(world_state& w, body* b, int32_t n, int32_t what);
vect2 pair_contact_force(world_state& w, body* a, body* b, int32_t what);

}  // namespace eng
