/*
 * Hands out plain heap blocks and relocatable ones, the latter through slots whose addresses stay
 * fixed while their data may move. A new handle takes a slot from the free list and its bytes from
 * the heap; freeing puts the slot back at the head of the list. Freeing and emptying leave a
 * locked handle as it is. A new handle that fails raises at once, while a failed resize leaves its
 * code in gMemError until FailOnMemError or SetHandleData takes it.
 */
#include "toolbox/blocks.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "toolbox/failure.h"
#include "toolbox/memory_testing.h"

namespace {

std::vector<std::unique_ptr<MasterPointer[]>> gTables;
MasterPointer* gFreeHead = nullptr;
int gLiveHandles = 0;
int gLiveBlocks = 0;
int16_t gMemError = 0;
MemoryFigures (*gFiguresSource)() = nullptr;

// Simulated allocation failure: -1 off, else the number of allocations still allowed.
int gAllowedAllocations = -1;

// Counts down before the heap is asked: with 2 allowed, two requests pass and each later one is
// refused until the count is set again. Slot tables use up none of it.
bool AllocationRefused() {
  if (gAllowedAllocations < 0) return false;
  if (gAllowedAllocations == 0) return true;
  --gAllowedAllocations;
  return false;
}

void* RawAlloc(size_t n) { return AllocationRefused() ? nullptr : std::malloc(n); }
void* RawRealloc(void* p, size_t n) { return AllocationRefused() ? nullptr : std::realloc(p, n); }

// Chains a new table of free slots in front of the free list, in table order.
void AddSlotTable() {
  auto table = std::make_unique<MasterPointer[]>(kSlotsPerTable);
  for (int i = 0; i < kSlotsPerTable; ++i) {
    table[i].data = nullptr;
    table[i].nextFree = i + 1 < kSlotsPerTable ? &table[i + 1] : gFreeHead;
    table[i].lock = -1;
  }
  gFreeHead = &table[0];
  gTables.push_back(std::move(table));
}

MasterPointer* TakeSlot() {
  if (gFreeHead == nullptr) {
    try {
      AddSlotTable();
    } catch (const std::bad_alloc&) {
      RaiseFailure(kMemFullErr, 0);
    }
  }
  MasterPointer* slot = gFreeHead;
  // The link must be read before the caller stores a size, since both share the union.
  gFreeHead = slot->nextFree;
  return slot;
}

void ReturnSlot(MasterPointer* slot) {
  slot->data = nullptr;
  slot->lock = -1;
  slot->nextFree = gFreeHead;
  gFreeHead = slot;
}

uint64_t KernelAvailableBytes() {
  uint64_t avail = UINT64_MAX;
  if (FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, f)) {
      unsigned long long kb = 0;
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        avail = kb * 1024ULL;
        break;
      }
    }
    std::fclose(f);
  }
  return avail;
}

}  // namespace

void* NewBlock(size_t size) {
  void* block = RawAlloc(size == 0 ? 1 : size);
  if (block != nullptr) ++gLiveBlocks;
  return block;
}

void FreeBlock(void* block) {
  if (block == nullptr) return;
  std::free(block);
  --gLiveBlocks;
}

// When the heap refuses, the answer is null and the old block stays valid and counted, so the
// caller must keep its old pointer until then.
void* ResizeBlock(void* block, size_t size) {
  if (block == nullptr) return NewBlock(size);
  return RawRealloc(block, size == 0 ? 1 : size);
}

Handle AllocHandle(uint32_t size) {
  MasterPointer* slot = TakeSlot();
  // The extra byte gives an empty block a real address and leaves text room for a terminating
  // zero. Where size_t has 64 bits, a size of 0xFFFFFFFF does not wrap to 0.
  slot->data = RawAlloc(size_t{size} + 1);
  if (slot->data == nullptr) {
    ReturnSlot(slot);
    RaiseFailure(kMemFullErr, 0);
  }
  slot->size = size;
  slot->lock = 0;
  ++gLiveHandles;
  return slot;
}

Handle AllocHandleFromData(const void* source, uint32_t size) {
  Handle h = AllocHandle(size);
  if (size > 0) std::memcpy(h->data, source, size);
  return h;
}

uint32_t GetHandleSize(Handle h) { return h && h->lock >= 0 ? h->size : 0; }

void* LockHandle(Handle h) {
  if (h == nullptr || h->lock < 0) return nullptr;
  ++h->lock;
  return h->data;
}

// One unlock ends every lock, however often LockHandle was called.
void UnlockHandle(Handle h) {
  if (h && h->lock > 0) h->lock = 0;
}

bool IsHandleLocked(Handle h) { return h && h->lock > 0; }

void SetHandleSizeRaw(Handle h, uint32_t size) {
  if (h == nullptr || h->lock < 0) return;  // no block, or a freed one
  // An emptied block has size 0 but no data, so a request for 0 must still go on and allocate its
  // one byte.
  if (h->data != nullptr && size == h->size) return;
  void* data = RawRealloc(h->data, size_t{size} + 1);
  if (data == nullptr) {
    gMemError = kMemFullErr;
    return;
  }
  h->data = data;
  h->size = size;
}

void SetHandleSizeOrFail(Handle h, uint32_t size) {
  SetHandleSizeRaw(h, size);
  FailOnMemError();
}

int16_t SetHandleData(const void* source, Handle h, uint32_t size) {
  if (h == nullptr || h->lock < 0) return kNullHandleErr;
  SetHandleSizeRaw(h, size);
  if (gMemError != 0 || h->size != size) {
    // The resize failed: the caller raises the code through FailOnError.
    gMemError = 0;
    return kMemFullErr;
  }
  if (size > 0) std::memmove(h->data, source, size);
  return 0;
}

Handle FreeHandle(Handle h) {
  if (h != nullptr) FreeHandleRaw(h);
  return nullptr;
}

void FreeHandleRaw(Handle h) {
  if (h == nullptr || h->lock != 0) return;  // locked, or already free
  std::free(h->data);
  ReturnSlot(h);
  --gLiveHandles;
}

// Gives up the bytes but keeps the slot, so the handle stays live and a later resize can fill it
// again.
void EmptyHandle(Handle h) {
  if (h == nullptr || h->lock != 0 || h->data == nullptr) return;
  std::free(h->data);
  h->data = nullptr;
  h->size = 0;
}

// *h changes only once the copy is complete. The original is not freed, so a caller that still
// needs it must keep its own copy of the handle.
int16_t CopyHandle(Handle* h) {
  Handle src = *h;
  if (src == nullptr || src->lock < 0) RaiseFailure(kNullHandleErr, 0);
  Handle copy = AllocHandle(src->size);
  if (src->size > 0) std::memcpy(copy->data, src->data, src->size);
  *h = copy;
  return 0;
}

MemoryFigures CurrentMemoryFigures() {
  MemoryFigures fig{KernelAvailableBytes(), 100};
  rlimit lim{};
  if (getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    uint64_t used = static_cast<uint64_t>(use.ru_maxrss) * 1024ULL;
    // A limit at or below the peak resident size gives 0, where a plain subtraction would wrap to
    // a huge figure.
    uint64_t left = lim.rlim_cur > used ? lim.rlim_cur - used : 0;
    if (left < fig.freeBytes) fig.freeBytes = left;
  }
  return fig;
}

void SetMemoryFiguresSource(MemoryFigures (*source)()) { gFiguresSource = source; }

MemoryFigures ReadMemoryFigures() { return gFiguresSource ? gFiguresSource() : CurrentMemoryFigures(); }

bool IsMemoryLow() {
  MemoryFigures fig = ReadMemoryFigures();
  return fig.freeBytes < kLowMemoryBytes || fig.freeResourcePercent < kLowResourcePercent;
}

void FailIfMemoryLow() {
  if (IsMemoryLow()) RaiseFailure(kMemFullErr, 0);
}

int16_t GetMemoryError() { return gMemError; }

void FailOnMemError() {
  if (gMemError != 0) {
    int16_t code = gMemError;
    // Cleared before raising, because control does not come back here and the code would stay
    // pending.
    gMemError = 0;
    RaiseFailure(code, 0);
  }
}

void InitMemoryModule() {
  if (gTables.empty()) AddSlotTable();
  std::srand(static_cast<unsigned>(std::time(nullptr)));
}

namespace memtest {
ScopedAllocationFailure::ScopedAllocationFailure(int succeed) { gAllowedAllocations = succeed; }
// The end switches the limit off rather than restoring an earlier one, so an inner scope also ends
// an outer one.
ScopedAllocationFailure::~ScopedAllocationFailure() { gAllowedAllocations = -1; }
int LiveHandles() { return gLiveHandles; }
int LiveBlocks() { return gLiveBlocks; }
int SlotCapacity() { return static_cast<int>(gTables.size()) * kSlotsPerTable; }
}  // namespace memtest
