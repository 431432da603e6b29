// The base of every engine object that lives in engine memory. A handle is the object's
// own address: objects never move, so locking is bookkeeping (the pools and the call frame
// use the flag), not pinning.
#pragma once

#include "engine/memory.h"

#include <cstddef>
#include <cstdint>

namespace eng {

class handle_object {
 public:
  handle_object() = default;
  virtual ~handle_object() = default;
  handle_object(const handle_object&) = delete;
  handle_object& operator=(const handle_object&) = delete;

  virtual void lock() { locked = 1; }
  virtual void unlock() { locked = 0; }

  // Engine objects come from engine_alloc, so running out raises 1202 like any other block.
  static void* operator new(size_t size) { return engine_alloc_lines(size); }
  static void operator delete(void* block) { engine_free(block); }

  int32_t locked = 1;  // a freshly made object is locked
};

// Unlocks the object and frees it; null is ignored.
inline void free_object(handle_object* obj) {
  if (!obj) return;
  obj->unlock();
  delete obj;
}

}  // namespace eng
