// world_state: one engine world, from new_world to free_world. It owns its container of
// objects and, while idle, a spare memory block (the reserve) that is freed whenever run
// structures or records are about to be allocated, so those allocations find room.
#pragma once

#include "engine/body_graph.h"
#include "engine/collision.h"
#include "engine/contact_solver.h"
#include "engine/containers.h"
#include "engine/handle_object.h"
#include "engine/history.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace eng {

class body_cluster;
class force_element;
class integration_group;
class stream_reader;
class world_objects;

// What the integrator and the solver count while a run goes on; the diagnostic words read
// it. Counters: tries of the frame, solves requested in the frame and in the run, solver
// passes in the frame and in the run. Errors: integrator estimate, constraint error,
// contact error, the largest of the frame each.
struct run_statistics {
  int32_t highest_reported = 0;  // the largest status passed to the program in this run
  int32_t counters[5] = {};
  Extended min_step = 0;
  Extended max_step = 0;
  Extended errors[3] = {};
};

// One state record is x, y, angle, vx, vy, angular velocity; one derivative record ax, ay,
// angular acceleration. Records are indexed by body index; the last is the ground's, zero.
constexpr int32_t kStateBuffers = 5;
constexpr int32_t kStateValues = 6;
constexpr int32_t kDerivativeValues = 3;

constexpr size_t kReserveIdle = 55000;   // when a world is made or emptied, or a read fails
constexpr size_t kReserveAfter = 25000;  // when a run ends, a read succeeds or preparing fails

class world_state : public handle_object {
 public:
  world_state() { init_broad_phase(collision); }
  ~world_state() override;

  int32_t prepared = 0;   // 1 while the run structures exist
  int32_t started = 0;    // 1 once the groups are settled at the run's start time
  int32_t steps_set = 0;  // 1 once the run's step settings are chosen
  int32_t reload = 0;     // 1: the next frame first restores the last stored frame
  void* reserve = nullptr;
  size_t reserve_size = 0;
  // The world's own statuses: two documents running in turn never see each other's.
  int32_t run_status = 0;  // the largest status noted in the frame being computed
  run_statistics statistics;
  pointer_list problem_bodies;
  pointer_list problem_items;
  // Work space of collect_group_problem: the contacts' serials with their places in the list.
  std::vector<std::pair<uint32_t, int32_t>> contact_order;
  std::vector<force_element*> contact_elements;  // the contacts in that order
  // The problem lists collect_group_problem made last, which stand while the graph and the
  // group's clusters are as they were then.
  struct problem_lists {
    bool valid = false;
    uint64_t graph_version = 0;
    integration_group* group = nullptr;
    std::vector<body_cluster*> clusters;
    pointer_list items;
    pointer_list bodies;
    int32_t count = 0;
  } kept_problem;
  world_objects* objects = nullptr;
  stream_reader* reader = nullptr;  // the read context while read_world runs
  history_cursor cursor;
  body_graph graph;
  integration_group* group_head = nullptr;
  integration_group* group_tail = nullptr;
  Extended interval_start = 0;
  Extended interval_end = 0;
  // The five rotating state and derivative buffers that every group shares.
  Extended* state_buffers[kStateBuffers] = {};
  Extended* derivative_buffers[kStateBuffers] = {};
  int32_t buffer_records = 0;  // records each buffer has room for
  broad_phase_state collision;
  int32_t collision_pass = 0;
  int32_t endpoints_pass = 0;  // the pass whose moves the endpoint chains have followed
  contact_solver solver;
};

// Makes the container (reset, unlocked) and the idle reserve.
void make_world_objects(world_state& w);
// Replaces the reserve by `size` bytes, or half of it, or none; never fails.
void reserve_block(world_state& w, size_t size);
void free_reserve(world_state& w);
// clear_world: ends any run, destroys every object, restores the idle reserve.
void world_reset(world_state& w);
// read_world: the stream's objects join the world; on failure none of them does.
void world_read(world_state& w, const uint8_t* data, int32_t length);
// unlock_world: releases the run structures when prepared; the next frame reloads.
void end_run(world_state& w);
// Releases everything the world holds and frees it. Needs the engine manager.
void destroy_world(world_state* w);

// The frame run (computed elsewhere): the work of run_world and of load_hist, and the
// release of a prepared run that end_run calls when the world is prepared.
void run_frame(world_state& w, const uint8_t* inputs, uint8_t* history, int32_t history_size);
void load_world_history(world_state& w, uint8_t* history);
void release_run(world_state& w);

}  // namespace eng
