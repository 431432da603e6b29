/*
 * Makes, recycles and frees world objects and fixed-size records. A type code picks an object pool
 * or a plain new, create_object then initialises the result, and destroy_object releases what the
 * object holds before dispose sends it back by its kind code. The pool numbers are written out in
 * the constructor's maker table, pool_of_kind and make_by_type, and the three have to agree.
 * Records follow a separate path: a code selects one of two record pools, which find free slots
 * through headers kept inside the records themselves.
 */
#include "engine/engine_manager.h"

#include "engine/body.h"
#include "engine/body_cluster.h"
#include "engine/element_term.h"
#include "engine/fault.h"
#include "engine/force_element.h"
#include "engine/integration_group.h"
#include "engine/pair_set.h"
#include "engine/point.h"
#include "engine/point_link.h"
#include "engine/settings_object.h"
#include "engine/shape.h"
#include "engine/table_object.h"
#include "engine/value_fields.h"

#include <cstring>

namespace eng {

// ---- record_pool ----

record_pool::record_pool(int32_t record_size)
    : record_size_(record_size < static_cast<int32_t>(sizeof(pool_record_header))
                       ? static_cast<int32_t>(sizeof(pool_record_header))
                       : record_size) {}

// Frees the blocks whether or not their records came back, so no record pointer may be used after
// the pool is gone.
record_pool::~record_pool() {
  for (int32_t b = 0; b < blocks_.count(); ++b) engine_free(block(b));
}

// Hands out the free record with the lowest number. Every record numbered below next_hint_ is in
// use, so the search can start there: with a hint of 205 it begins at block 2, slot 5. The user's
// fields are not cleared, and a reused record still holds what was last written to it.
void* record_pool::take() {
  const int32_t first = next_hint_ / kRecordsPerBlock;
  for (int32_t b = first;; ++b) {
    if (b >= blocks_.count()) {
      blocks_.reserve(b + 1);
      used_.reserve(b + 1);
      // The entry starts as null with a count of 0, so if the allocation below throws, a later
      // take finds the null entry and tries again.
      blocks_.set_item<uint8_t*>(b, nullptr);
      used_.set_item<int32_t>(b, 0);
    }
    uint8_t* blk = block(b);
    // This refers into used_ itself, so it is fetched only after the array has grown.
    int32_t& used = used_count(b);
    if (!blk) {
      blk = static_cast<uint8_t*>(
          engine_alloc(checked_size(kRecordsPerBlock, static_cast<size_t>(record_size_))));
      for (int32_t s = 0; s < kRecordsPerBlock; ++s) *record_at(blk, s) = {0, -1};
      blocks_.set_item(b, blk);
      used = 0;
    }
    if (used == kRecordsPerBlock) continue;
    // The hint's slot applies only to the block it lies in; later blocks are searched from slot 0.
    for (int32_t s = (b == first ? next_hint_ % kRecordsPerBlock : 0); s < kRecordsPerBlock; ++s) {
      pool_record_header* rec = record_at(blk, s);
      if (rec->in_use) continue;
      rec->in_use = 1;
      rec->block = b;
      ++used;
      next_hint_ = b * kRecordsPerBlock + s + 1;
      return rec;
    }
  }
}

// Valid only for a taken record, since a free one has block -1. With 128-byte records, one that
// lies 640 bytes into block 2 is slot 5, number 205.
int32_t record_pool::record_number(const void* record) const {
  const auto* rec = static_cast<const pool_record_header*>(record);
  const auto* base = block(rec->block);
  return rec->block * kRecordsPerBlock +
         static_cast<int32_t>((static_cast<const uint8_t*>(record) - base) / record_size_);
}

// A block whose records all came back stays for the next ones: the body graph gives back
// and takes again every contact's edges at each evaluation. The blocks go with the pool.
void record_pool::give(void* record) {
  if (!record) return;
  auto* rec = static_cast<pool_record_header*>(record);
  const int32_t b = rec->block;
  // A record already given back is ignored, as long as its slot has not been taken again in the
  // meantime.
  if (b < 0 || b >= blocks_.count() || !rec->in_use) return;
  // The number is worked out from rec->block, so it must be read before that field is reset.
  const int32_t number = record_number(record);
  rec->in_use = 0;
  rec->block = -1;
  --used_count(b);
  // Lowering the hint keeps every record below it in use; without this the freed slot would be
  // passed over.
  if (number < next_hint_) next_hint_ = number;
}

// ---- engine_manager ----

namespace {

template <class T> handle_object* make() { return new T(); }

// Pool index by kind code, or -1 for objects that are deleted.
int32_t pool_of_kind(int32_t kind) {
  switch (kind) {
    case type_code::contact:
    case type_code::force_element: return 0;
    case type_code::point_link: return 1;
    case type_code::element_term: return 2;
    case type_code::point: return 3;
    case type_code::body_cluster: return 4;
    case type_code::integration_group: return 5;
    default: return -1;
  }
}

}  // namespace

engine_manager::engine_manager() {
  static constexpr object_pool::maker_fn makers[kObjectPools] = {
      make<force_element>, make<point_link>,   make<element_term>,
      make<point>,         make<body_cluster>, make<integration_group>};
  try {
    for (int32_t i = 0; i < kObjectPools; ++i) pools_[i] = new object_pool(makers[i]);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the pools made so far are deleted
    // here; the rest are still null.
    for (auto* p : pools_) delete p;
    throw;
  }
}

engine_manager::~engine_manager() {
  for (int32_t i = kObjectPools - 1; i >= 0; --i) {
    delete pools_[i];  // frees every spare object, then the pool's array
    pools_[i] = nullptr;
  }
}

void engine_manager::lock() {
  handle_object::lock();
  for (int32_t i = 0; i < 4; ++i) pools_[i]->pool_lock_all();
  pools_[4]->pool_lock_all();
  pools_[5]->pool_lock_all();
}

void engine_manager::unlock() {
  pools_[4]->pool_unlock_all();
  pools_[5]->pool_unlock_all();
  for (int32_t i = 0; i < 4; ++i) pools_[i]->pool_unlock_all();
  handle_object::unlock();
}

world_object* engine_manager::make_by_type(int32_t type) {
  switch (type) {
    case type_code::body_cluster: return static_cast<world_object*>(pools_[4]->pool_take());
    case type_code::integration_group: return static_cast<world_object*>(pools_[5]->pool_take());
    // Both codes give the same class from the same pool; the type that create_object passes to
    // initialize is what can tell them apart.
    case type_code::contact:
    case type_code::force_element: return static_cast<world_object*>(pools_[0]->pool_take());
    case type_code::point_link: return static_cast<world_object*>(pools_[1]->pool_take());
    case type_code::element_term: return static_cast<world_object*>(pools_[2]->pool_take());
    case type_code::point: return static_cast<world_object*>(pools_[3]->pool_take());
    case type_code::settings: return new settings_object();
    case type_code::polygon_body: return new polygon_body();
    case type_code::oval_body: return new oval_body();
    case type_code::rectangle_body: return new rectangle_body();
    case type_code::polygon_shape: return new polygon_shape();
    case type_code::value_fields: return new value_fields();
    case type_code::table: return new table_object();
    case type_code::pair_set:
    case type_code::colliding_pair_set: return new pair_set();
    default: raise_error(kUnknownType);
  }
}

void engine_manager::dispose(world_object* obj) {
  const int32_t p = pool_of_kind(obj->kind_code());
  if (p < 0) {
    free_object(obj);
    return;
  }
  // A pool is only a cache: when it cannot take the object back, the object is freed, so
  // disposing never fails (worlds are emptied and destroyed through here).
  try {
    pools_[p]->pool_give(obj);
  } catch (const engine_failure&) {
    free_object(obj);
  }
}

world_object* create_object(engine_manager& manager, int32_t type) {
  // Outside the try, because when this throws there is no object to give back.
  world_object* obj = manager.make_by_type(type);
  try {
    obj->initialize(type);
  } catch (...) {
    // A half-made object has given back what it took; it goes back to its pool.
    manager.dispose(obj);
    throw;
  }
  return obj;
}

void destroy_object(engine_manager& manager, world_object* obj) {
  if (!obj) return;
  // Must come before dispose, which only pools or frees the object and does not release what it
  // holds.
  obj->release_resources();
  manager.dispose(obj);
}

void* record_pool_take(engine_manager& manager, int32_t code) { return manager.records(code).take(); }

// The code must be the one the record was taken with: its header stores a bare block number, which
// would be looked up in the wrong pool otherwise.
void record_pool_give(engine_manager& manager, int32_t code, void* record) {
  manager.records(code).give(record);
}

}  // namespace eng
