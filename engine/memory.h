// The engine's one allocator. Blocks never move: a block's handle is its address.
// Every allocation failure raises 1202; there is no size cap beyond what the heap gives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace eng {

// A block of `size` bytes (size 0 gives a valid one-byte block). Raises 1202 when refused.
void* engine_alloc(size_t size);
// Frees a block from engine_alloc; null is ignored.
void engine_free(void* block);
// A block of `size` bytes that starts on a cache line, freed by engine_free like any
// other; raises 1202 when refused.
void* engine_alloc_lines(size_t size);

// size = a * b (* c) in bytes, raising 1202 when the product does not fit in size_t.
size_t checked_size(size_t a, size_t b);
size_t checked_size(size_t a, size_t b, size_t c);

// Test hook that stands in for a heap running out: once `successes` further requests
// of at least `min_size` bytes have been granted, every such request is refused.
// successes < 0 switches the hook off (the normal state).
void set_alloc_failure(long successes, size_t min_size = 0);

// Scoped form of set_alloc_failure for tests; switches the hook off on leaving.
struct alloc_failure_scope {
  alloc_failure_scope(long successes, size_t min_size = 0) { set_alloc_failure(successes, min_size); }
  ~alloc_failure_scope() { set_alloc_failure(-1); }
  alloc_failure_scope(const alloc_failure_scope&) = delete;
  alloc_failure_scope& operator=(const alloc_failure_scope&) = delete;
};

}  // namespace eng
