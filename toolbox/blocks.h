// Fixed blocks (plain heap blocks that never move) and relocatable blocks reached through a
// handle: the address of a MasterPointer slot whose first field is the block's data pointer.
//
// Slots come in tables of 1024; when every slot is in use a further table is chained into the
// free list, so a slot keeps its address for life and every handle stays valid. Block sizes
// are limited only by memory; -108 is raised for real allocation failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct MasterPointer {
  void* data;  // null while the slot is free or the block is empty
  union {
    uint32_t size;         // the requested size of a live block
    MasterPointer* nextFree;  // while free: the next free slot
  };
  int16_t lock;  // -1 free, 0 unlocked, > 0 locked
};

using Handle = MasterPointer*;

constexpr int kSlotsPerTable = 1024;

// Memory is low when free memory falls below this many bytes...
constexpr uint32_t kLowMemoryBytes = 524288;
// ...or free system resources below this percentage.
constexpr uint32_t kLowResourcePercent = 24;

// Fixed blocks. A request for 0 bytes gets 1 byte. Null when the heap cannot supply it.
void* NewBlock(size_t size);
void FreeBlock(void* block);
void* ResizeBlock(void* block, size_t size);

// Relocatable blocks. The data of a block of size n has n + 1 bytes. A null handle, or one
// whose slot is free, is no block: queries answer 0 or null and changes do nothing
// (SetHandleData answers -46, CopyHandle raises it).
Handle AllocHandle(uint32_t size);
Handle AllocHandleFromData(const void* source, uint32_t size);
uint32_t GetHandleSize(Handle h);
void* LockHandle(Handle h);
void UnlockHandle(Handle h);
bool IsHandleLocked(Handle h);
void SetHandleSizeRaw(Handle h, uint32_t size);
void SetHandleSizeOrFail(Handle h, uint32_t size);
int16_t SetHandleData(const void* source, Handle h, uint32_t size);
Handle FreeHandle(Handle h);
void FreeHandleRaw(Handle h);
void EmptyHandle(Handle h);
int16_t CopyHandle(Handle* h);


// The block's bytes (null for an empty block). Valid until the block is resized or freed.
template <class T = uint8_t>
T* HandleData(Handle h) {
  return static_cast<T*>(h->data);
}

// Owns a relocatable block: FreeHandle at the end of its scope, also when a failure passes.
struct HandleDeleter {
  void operator()(MasterPointer* h) const { FreeHandle(h); }
};
using UniqueHandle = std::unique_ptr<MasterPointer, HandleDeleter>;

// Memory state.
bool IsMemoryLow();
void FailIfMemoryLow();
int16_t GetMemoryError();
void FailOnMemError();

// The figures IsMemoryLow compares: free memory in bytes and free system resources in percent.
struct MemoryFigures {
  uint64_t freeBytes;
  uint32_t freeResourcePercent;
};
// This machine's figures: available memory from the kernel (and the address-space limit when
// one is set); there is no fixed system-resource heap here, so resources read as 100 percent.
MemoryFigures CurrentMemoryFigures();
// Replaces the source of the figures (null restores this machine's).
void SetMemoryFiguresSource(MemoryFigures (*source)());
// The figures now, from the source in place.
MemoryFigures ReadMemoryFigures();

// The memory module's initialiser: builds the first slot table and seeds the run-time
// pseudo-random generator from the date and time.
void InitMemoryModule();
