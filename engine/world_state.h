// world_state: one engine world, from new_world to free_world. It owns its container of
// objects and, while idle, a spare memory block (the reserve) that is freed whenever run
// structures or records are about to be allocated, so those allocations find room.
#pragma once

#include "engine/handle_object.h"

#include <cstddef>
#include <cstdint>

namespace eng {

class stream_reader;
class world_objects;

constexpr size_t kReserveIdle = 55000;   // when a world is made or emptied, or a read fails
constexpr size_t kReserveAfter = 25000;  // when a run ends, a read succeeds or preparing fails

class world_state : public handle_object {
 public:
  world_state() = default;
  ~world_state() override;

  int32_t prepared = 0;   // 1 while the run structures exist
  int32_t started = 0;    // 1 once the groups are settled at the run's start time
  int32_t steps_set = 0;  // 1 once the run's step settings are chosen
  int32_t reload = 0;     // 1: the next frame first restores the last stored frame
  void* reserve = nullptr;
  size_t reserve_size = 0;
  // The world's own statuses: two documents running in turn never see each other's.
  int32_t run_status = 0;        // the largest status noted in the frame being computed
  int32_t highest_reported = 0;  // the largest status passed to the program in this run
  world_objects* objects = nullptr;
  stream_reader* reader = nullptr;  // the read context while read_world runs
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
