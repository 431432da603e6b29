/*
 * Wraps the C heap so that a refused request raises kOutOfMemory, and lets a countdown refuse
 * requests on purpose before the heap is asked.
 */
#include "engine/memory.h"

#include "engine/fault.h"

#include <cstdlib>

namespace eng {

namespace {
long g_fail_after = -1;
size_t g_fail_min_size = 0;

bool refused_by_hook(size_t size) {
  // After set_alloc_failure(2, 100), two requests of 100 bytes or more pass and later ones are
  // refused, since the count stays at 0. Smaller requests are neither counted nor refused.
  if (g_fail_after < 0 || size < g_fail_min_size) return false;
  if (g_fail_after == 0) return true;
  --g_fail_after;
  return false;
}
}  // namespace

void* engine_alloc(size_t size) {
  if (refused_by_hook(size)) raise_error(kOutOfMemory);
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) raise_error(kOutOfMemory);
  return p;
}

void* engine_alloc_lines(size_t size) {
  if (refused_by_hook(size)) raise_error(kOutOfMemory);
  void* p = nullptr;
  if (posix_memalign(&p, 64, size == 0 ? 1 : size) != 0 || !p) raise_error(kOutOfMemory);
  return p;
}

void engine_free(void* block) { std::free(block); }

size_t checked_size(size_t a, size_t b) {
  size_t r;
  if (__builtin_mul_overflow(a, b, &r)) raise_error(kOutOfMemory);
  return r;
}

size_t checked_size(size_t a, size_t b, size_t c) { return checked_size(checked_size(a, b), c); }

void set_alloc_failure(long successes, size_t min_size) {
  g_fail_after = successes;
  g_fail_min_size = min_size;
}

}  // namespace eng
