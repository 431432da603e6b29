// Test seams of the memory layer: simulated allocation failure and a count of live blocks.
#pragma once

#include <cstdint>

namespace memtest {

// While alive, every allocation of the memory layer after the first `succeed` ones fails.
class ScopedAllocationFailure {
 public:
  explicit ScopedAllocationFailure(int succeed = 0);
  ~ScopedAllocationFailure();
  ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
  ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;
};

// Relocatable blocks now allocated (slots in use).
int LiveHandles();
// Fixed blocks now allocated (objects among them).
int LiveBlocks();
// Slots in all tables.
int SlotCapacity();

}  // namespace memtest
