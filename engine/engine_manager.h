// The factory: makes and disposes of world objects by type code, recycling the busiest
// classes through six object pools, and hands out fixed-size records from two record
// pools (the bound endpoints of collision detection, 202, and the body graph's edges, 201).
// One engine-wide manager lives from init_engine to free_engine.
#pragma once

#include "engine/containers.h"
#include "engine/handle_object.h"

#include <cstdint>

namespace eng {

class world_object;

// Every pooled record begins with this header; the user's fields follow.
struct pool_record_header {
  int32_t in_use;  // 1 while taken
  int32_t block;   // the block that holds it, -1 while free
};

// Records come in blocks of 100; blocks are added as needed, so the pool never runs
// full, and kept while the pool lives. A record's number is block * 100 + slot.
class record_pool {
 public:
  static constexpr int32_t kRecordsPerBlock = 100;
  explicit record_pool(int32_t record_size);
  ~record_pool();
  record_pool(const record_pool&) = delete;
  record_pool& operator=(const record_pool&) = delete;

  void* take();
  void give(void* record);
  int32_t record_number(const void* record) const;
  int32_t block_count() const { return blocks_.count(); }
  int32_t used_in_block(int32_t b) const { return used_.item<int32_t>(b); }
  int32_t record_size() const { return record_size_; }

 private:
  uint8_t* block(int32_t b) const { return blocks_.item<uint8_t*>(b); }
  int32_t& used_count(int32_t b) { return *static_cast<int32_t*>(used_.get(b)); }
  pool_record_header* record_at(uint8_t* block, int32_t slot) const {
    return reinterpret_cast<pool_record_header*>(block + static_cast<size_t>(slot) * record_size_);
  }

  int32_t next_hint_ = 0;
  int32_t record_size_;
  value_array blocks_{static_cast<int32_t>(sizeof(void*))};
  value_array used_{static_cast<int32_t>(sizeof(int32_t))};
};

// Bytes of one record of either record pool, header included.
constexpr int32_t kPoolRecordBytes = 128;

class engine_manager : public handle_object {
 public:
  static constexpr int32_t kObjectPools = 6;
  engine_manager();
  ~engine_manager() override;

  // Locks the manager and every spare object of the pools (0 to 3, then 4 and 5);
  // unlocking unlocks them in the reverse grouping and trims each pool to ten.
  void lock() override;
  void unlock() override;
  // A new or recycled object for the type code; 1360 for a code the factory does not know.
  world_object* make_by_type(int32_t type);
  // Back to its pool by kind code, or deleted; never fails.
  void dispose(world_object* obj);

  object_pool& pool(int32_t i) { return *pools_[i]; }
  // 202 selects the bound-endpoint pool, 201 the graph-edge pool.
  record_pool& records(int32_t code) { return code == 202 ? endpoint_records_ : edge_records_; }

 private:
  record_pool endpoint_records_{kPoolRecordBytes};
  record_pool edge_records_{kPoolRecordBytes};
  object_pool* pools_[kObjectPools] = {};
};

// Makes an object of the type code and initialises it; pooled objects are reused.
world_object* create_object(engine_manager& manager, int32_t type);
// Releases what the object holds, then gives it back to its pool or deletes it.
void destroy_object(engine_manager& manager, world_object* obj);
void* record_pool_take(engine_manager& manager, int32_t code);
void record_pool_give(engine_manager& manager, int32_t code, void* record);

}  // namespace eng
