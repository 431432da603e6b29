/*
 * Exercises the fixed-block and handle allocators and the low-memory check, mostly by making
 * allocations fail on purpose and looking at what survives. Errors reach the caller in three ways
 * that the tests keep apart: a returned code, a code left pending until FailOnMemError raises it,
 * and a failure raised at once, which CodeOf turns back into a number. The handle slots are shared
 * between tests, so each test frees what it allocates.
 */
#include "toolbox/blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "toolbox/failure.h"
#include "toolbox/memory_testing.h"

namespace {

// Returns 1 when f raises nothing; the failure codes expected here are negative. The plain
// function pointer accepts a lambda only if it captures nothing.
int16_t CodeOf(void (*f)()) {
  auto r = CatchFailure(f);
  return r ? r->code : 1;
}

TEST(FixedBlocks, ZeroSizeGivesOneByteAndResizeKeepsBytes) {
  auto* p = static_cast<uint8_t*>(NewBlock(0));
  ASSERT_NE(p, nullptr);
  p[0] = 42;
  p = static_cast<uint8_t*>(ResizeBlock(p, 100000));  // no 64 KB cap
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 42);
  {
    memtest::ScopedAllocationFailure fail;
    EXPECT_EQ(ResizeBlock(p, 200000), nullptr);
    EXPECT_EQ(NewBlock(8), nullptr);
  }
  EXPECT_EQ(p[0], 42) << "a failed resize leaves the old block valid";
  FreeBlock(p);
  void* fresh = ResizeBlock(nullptr, 4);
  EXPECT_NE(fresh, nullptr);
  FreeBlock(fresh);
  FreeBlock(nullptr);
}

TEST(Handles, ZeroSizeLocksAndFreeing) {
  Handle h = AllocHandle(0);
  EXPECT_EQ(GetHandleSize(h), 0u);
  ASSERT_NE(h->data, nullptr) << "one spare byte always follows";
  LockHandle(h);
  LockHandle(h);
  EXPECT_TRUE(IsHandleLocked(h));
  EXPECT_EQ(FreeHandle(h), nullptr);
  EXPECT_NE(h->data, nullptr) << "a locked block is not freed";
  EmptyHandle(h);
  EXPECT_NE(h->data, nullptr) << "nor emptied";
  UnlockHandle(h);
  EXPECT_FALSE(IsHandleLocked(h)) << "locks do not nest";
  EXPECT_EQ(FreeHandle(h), nullptr);
  // -1 marks a slot on the free list, while 0 is an unlocked slot still in use.
  EXPECT_EQ(h->lock, -1);
  FreeHandle(h);  // a second free does nothing
  EXPECT_EQ(h->lock, -1);
  EXPECT_EQ(FreeHandle(nullptr), nullptr);
}

TEST(Handles, SlotFreedLastIsHandedOutNextAndTablesChainWhenFull) {
  Handle a = AllocHandle(4);
  Handle b = AllocHandle(4);
  FreeHandle(a);
  Handle c = AllocHandle(8);
  EXPECT_EQ(c, a);
  FreeHandle(b);
  FreeHandle(c);

  const int capacity = memtest::SlotCapacity();
  std::vector<Handle> all;
  // Ten handles more than the capacity cannot fit the present tables, so another must be chained
  // without moving the earlier slots. The byte written is i modulo 256.
  for (int i = 0; i < capacity + 10; ++i) {
    all.push_back(AllocHandle(1));
    *HandleData(all.back()) = static_cast<uint8_t>(i);
  }
  EXPECT_GT(memtest::SlotCapacity(), capacity);
  for (size_t i = 0; i < all.size(); ++i)
    ASSERT_EQ(*HandleData(all[i]), static_cast<uint8_t>(i)) << "every handle stays valid";
  for (Handle h : all) FreeHandle(h);
}

TEST(Handles, AllocationFailureRaisesMemoryFullWithTheSlotBack) {
  const int before = memtest::LiveHandles();
  // Allocating and freeing once shows which slot heads the free list, for comparison after the
  // failures.
  Handle probe = AllocHandle(1);
  FreeHandle(probe);
  {
    memtest::ScopedAllocationFailure fail;
    EXPECT_EQ(CodeOf([] { AllocHandle(10); }), -108);
    EXPECT_EQ(CodeOf([] { AllocHandleFromData("abc", 3); }), -108);
    EXPECT_EQ(CodeOf([] {
                Handle h = nullptr;
                memtest::ScopedAllocationFailure off(1);
                h = AllocHandle(3);
                // The owner gives h back when CopyHandle raises, otherwise the live count below
                // would be too high.
                UniqueHandle owner(h);
                CopyHandle(&h);
              }),
              -108);
  }
  EXPECT_EQ(memtest::LiveHandles(), before);
  Handle again = AllocHandle(1);
  EXPECT_EQ(again, probe) << "the slot went back to the head of the free list";
  FreeHandle(again);
}

// Carries a test's handle into a lambda that may not capture it.
Handle gHandle;
void FailOnMemError_Clear() { CatchFailure(FailOnMemError); }

TEST(Handles, ResizeFailureIsPendingUntilRaised) {
  Handle h = AllocHandleFromData("abcdef", 6);
  {
    memtest::ScopedAllocationFailure fail;
    SetHandleSizeRaw(h, 6);  // unchanged size: nothing, even with memory exhausted
    EXPECT_EQ(GetMemoryError(), 0);
    SetHandleSizeRaw(h, 600);
    EXPECT_EQ(GetMemoryError(), -108);
    EXPECT_EQ(GetHandleSize(h), 6u);
    EXPECT_EQ(std::memcmp(h->data, "abcdef", 6), 0);
    EXPECT_EQ(SetHandleData("xy", h, 400), -108);
    // Clears the pending -108, so the 0 checked after SetHandleSizeOrFail is that call's own
    // doing.
    FailOnMemError_Clear();
    gHandle = h;
    EXPECT_EQ(CodeOf([] { SetHandleSizeOrFail(gHandle, 900); }), -108);
    EXPECT_EQ(GetMemoryError(), 0) << "raised at once, so nothing stays pending";
  }
  SetHandleSizeRaw(h, 600);
  EXPECT_EQ(GetHandleSize(h), 600u);
  {
    memtest::ScopedAllocationFailure fail;
    // Shrinking can fail as well: going from 600 bytes to 7 leaves the same pending error as
    // growing.
    SetHandleSizeRaw(h, 7);
  }
  EXPECT_EQ(GetMemoryError(), -108);
  EXPECT_EQ(CodeOf(FailOnMemError), -108);
  EXPECT_EQ(GetMemoryError(), 0);
  EXPECT_EQ(CodeOf(FailOnMemError), 1) << "cleared once raised";
  FreeHandle(h);
}

TEST(Handles, NullOrFreedHandlesAreNoBlocks) {
  Handle freed = AllocHandle(4);
  FreeHandle(freed);
  for (Handle h : {Handle{nullptr}, freed}) {
    EXPECT_EQ(GetHandleSize(h), 0u);
    EXPECT_EQ(LockHandle(h), nullptr);
    EXPECT_FALSE(IsHandleLocked(h));
    UnlockHandle(h);
    SetHandleSizeRaw(h, 10);
    EmptyHandle(h);
    // SetHandleData returns -46 for such a handle, while CopyHandle raises it.
    EXPECT_EQ(SetHandleData("abc", h, 3), -46);
    EXPECT_EQ(CodeOf([] { Handle none = nullptr; CopyHandle(&none); }), -46);
  }
  EXPECT_EQ(freed->lock, -1) << "the free slot was left alone";
  EXPECT_EQ(GetMemoryError(), 0);
}

TEST(Handles, DataCopyAndEmpty) {
  EXPECT_EQ(SetHandleData("abc", nullptr, 3), -46);
  Handle h = AllocHandle(1);
  EXPECT_EQ(SetHandleData("hello", h, 5), 0);
  EXPECT_EQ(GetHandleSize(h), 5u);
  // CopyHandle overwrites the variable it is given, so h is kept separately to free both blocks.
  Handle copy = h;
  EXPECT_EQ(CopyHandle(&copy), 0);
  EXPECT_NE(copy, h);
  EXPECT_EQ(std::memcmp(copy->data, "hello", 5), 0);
  EmptyHandle(h);
  EXPECT_EQ(h->data, nullptr);
  EXPECT_EQ(GetHandleSize(h), 0u);
  EXPECT_EQ(h->lock, 0) << "an emptied block keeps its slot";
  FreeHandle(h);
  FreeHandle(copy);
}

MemoryFigures gFigures;
TEST(MemoryState, LowMemoryThresholds) {
  SetMemoryFiguresSource([] { return gFigures; });
  struct Case {
    uint64_t bytes;
    uint32_t percent;
    // Low means fewer than 524288 bytes or less than 24 percent, and one of them suffices: 524287
    // bytes with 24 percent is low, and so is 524288 with 23.
    bool low;
  } cases[] = {{524288, 24, false}, {524287, 24, true}, {524288, 23, true}, {1u << 30, 100, false}};
  for (const Case& c : cases) {
    gFigures = {c.bytes, c.percent};
    EXPECT_EQ(IsMemoryLow(), c.low) << c.bytes << " " << c.percent;
    EXPECT_EQ(CodeOf(FailIfMemoryLow), c.low ? -108 : 1);
  }
  SetMemoryFiguresSource(nullptr);
  MemoryFigures now = CurrentMemoryFigures();
  EXPECT_GT(now.freeBytes, 0u);
  EXPECT_EQ(now.freeResourcePercent, 100u);
}

}  // namespace
