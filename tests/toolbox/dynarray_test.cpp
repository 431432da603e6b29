/*
 * Tests a growable array indexed from 1 and the object list and sorted list built on it. TItem
 * counts its live instances and Items owns a numbered list of them, so a test can compare the
 * values left in the list with those it expects. Several tests change the list from inside a walk,
 * or make allocation fail, and then check that elements, walk positions and ownership still hold.
 * The sorted list tests store small integers cast to pointers, so those lists are released without
 * freeing any elements.
 */
#include "toolbox/dynarray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "toolbox/memory_testing.h"

namespace {

class TItem : public NonAbstractObject {
 public:
  explicit TItem(int v) : value(v) { ++alive; }
  ~TItem() override { --alive; }
  int value;
  // The FreeDuringAWalk test expects exactly 0 here, so tests that run before it in the same
  // process must have freed their items.
  static inline int alive = 0;
};

// A list of items 1..n, freed with its items at the end of the test.
struct Items {
  explicit Items(int n) : list(NewList()) {
    // Appending puts value i at index i, which lets the tests name an element by value and by
    // index alike.
    for (int i = 1; i <= n; ++i) ListInsertLast(new TItem(i), list);
  }
  // Frees only what is still in the list; a test that takes an item out has to free it itself.
  ~Items() { ListFreeIfNotNull(list); }
  // Dereferences each element, so the list must hold no null when this is called.
  std::vector<int> Values() {
    std::vector<int> out;
    for (int i = 1; i <= ListGetSize(list); ++i) out.push_back(static_cast<TItem*>(ListAt(i, list))->value);
    return out;
  }
  TObjectList* list;
};

int ValueOf(NonAbstractObject* o) { return static_cast<TItem*>(o)->value; }

TEST(DynamicArray, CapacityStepsBySix) {
  TObjectList* list = NewList();
  EXPECT_EQ(list->fCapacity, 12);
  std::vector<int> caps;
  for (int i = 1; i <= 7; ++i) {
    ListInsertLast(nullptr, list);
    caps.push_back(list->fCapacity);
  }
  // Capacity is the size rounded up to a multiple of six, even when that is less than before: the
  // first insertion takes 12 down to 6, and the seventh needs 12 again.
  EXPECT_EQ(caps, (std::vector<int>{6, 6, 6, 6, 6, 6, 12}));
  ListDeleteAt(1, list);
  ListDeleteAt(1, list);
  EXPECT_EQ(ListGetSize(list), 5);
  EXPECT_EQ(list->fCapacity, 6);
  list->Free();

  TDynamicArray* three = new TDynamicArray;
  ArrayInit(0, 3, three);
  // A slot is 1 << 2 = 4 bytes, the next power of two above the element size of 3, so element i
  // starts at byte (i - 1) * 4.
  EXPECT_EQ(three->fShift, 2);
  const uint8_t src[12] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
  ArrayInsertElements(1, src, 3, three);
  uint8_t out[12];
  // The fill shows which bytes the copy leaves alone: the last element ends at 2 * 4 + 3 = 11, so
  // out[11] must keep 0xEE.
  std::memset(out, 0xEE, sizeof out);
  ArrayGetElements(1, out, 3, three);
  EXPECT_EQ(std::memcmp(out, src, 11), 0);
  EXPECT_EQ(out[11], 0xEE) << "11 bytes copied: two slots of 4, then one element of 3";
  three->Free();
}

TEST(DynamicArray, GrowthFailureKeepsElementsAndAShrinkNeverFails) {
  Items items(6);
  // Made before allocation starts to fail, so that the growth of the full list from 6 to 12 is
  // what fails.
  TItem* extra = new TItem(7);
  {
    memtest::ScopedAllocationFailure fail;
    auto f = CatchFailure([&] { ListInsertLast(extra, items.list); });
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->code, -108);
  }
  extra->Free();  // it was not stored
  EXPECT_EQ(items.Values(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  for (int i = 0; i < 6; ++i) ListInsertLast(new TItem(10 + i), items.list);
  EXPECT_EQ(items.list->fCapacity, 12);
  {
    memtest::ScopedAllocationFailure fail;
    // Four elements would fit a capacity of 6, but moving to smaller storage needs an allocation,
    // which fails here.
    for (int i = 0; i < 8; ++i) ListPopLast(items.list)->Free();
  }
  EXPECT_EQ(items.Values(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(items.list->fCapacity, 12) << "kept the larger storage";
}

TEST(DynamicArray, AFailedInitialiserLeavesTheArrayToItsMaker) {
  // NewList frees its list whether the object or its storage cannot be had.
  for (int succeed : {0, 1}) {
    const int before = memtest::LiveBlocks();
    // The argument is how many allocations succeed first: 0 fails the list object, 1 lets it
    // through and fails its storage.
    memtest::ScopedAllocationFailure fail(succeed);
    auto f = CatchFailure([] { NewList(); });
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->code, -108);
    EXPECT_EQ(memtest::LiveBlocks(), before) << succeed;
  }
  // The initialiser itself frees nothing: the array is still there to set up again.
  auto* array = new TDynamicArray;
  {
    memtest::ScopedAllocationFailure fail;
    auto f = CatchFailure([&] { ArrayInit(4, 8, array); });
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->code, -108);
  }
  ArrayInit(4, 8, array);
  EXPECT_EQ(array->fElementSize, 8);
  // The capacity may be rounded up from the 4 asked for, so only the lower bound is checked.
  EXPECT_GE(array->fCapacity, 4);
  array->Free();
}

TEST(ObjectList, WalksSurviveDeletionAndInsertion) {
  Items items(6);
  std::vector<int> seen;
  ListEach(items.list, [&](NonAbstractObject* o) {
    seen.push_back(ValueOf(o));
    // Deleting moves the later elements down one index. If the walk did not step back with them it
    // would see 1, 3, 5. The item leaves the list before it is freed, so the list holds no
    // dangling pointer.
    ListDelete(o, items.list);
    o->Free();
  });
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6})) << "each visited exactly once";
  EXPECT_EQ(ListGetSize(items.list), 0);

  Items more(3);
  seen.clear();
  ListEach(more.list, [&](NonAbstractObject* o) {
    seen.push_back(ValueOf(o));
    // The insertion moves 2 from index 2 to 3; a walk that kept its old position would visit 2
    // twice. 99 lands behind the walk and is not seen.
    if (ValueOf(o) == 2) ListInsertAt(more.list, new TItem(99), ListGetIndex(o, more.list));
  });
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(more.Values(), (std::vector<int>{1, 99, 2, 3}));

  seen.clear();
  NonAbstractObject* found = ListLastThat(more.list, [&](NonAbstractObject* o) {
    seen.push_back(ValueOf(o));
    // Inserting in front shifts everything up: the next index down, 3, would now hold 99 and skip
    // 2 unless the walk moves too. It stops at 1, before reaching 50.
    if (ValueOf(o) == 3) ListInsertFirst(new TItem(50), more.list);
    return ValueOf(o) == 1;
  });
  EXPECT_EQ(ValueOf(found), 1);
  EXPECT_EQ(seen, (std::vector<int>{3, 2, 99, 1}));
}

TEST(ObjectList, FreeDuringAWalkWaitsForTheWalkToEnd) {
  TObjectList* list = NewList();
  for (int i = 1; i <= 4; ++i) ListInsertLast(new TItem(i), list);
  int visits = 0;
  ListEach(list, [&](NonAbstractObject*) {
    ++visits;
    ListFreeAllAndSelf(list);  // the items go now; the list when the walk ends
    // Reading the list here is valid only because its own release is put off; the three unvisited
    // items are already gone, so the walk must not go on to them.
    EXPECT_TRUE(list->fFreePending);
  });
  EXPECT_EQ(visits, 1);
  EXPECT_EQ(TItem::alive, 0);
  // ASan reports the list as leaked or used after free if either went wrong.
}

TEST(ObjectList, FailureInAWalkUnlinksItsRecord) {
  Items items(3);
  auto f = CatchFailure([&] {
    ListEach(items.list, [](NonAbstractObject* o) {
      if (ValueOf(o) == 2) RaiseFailure(-39, 0);
    });
  });
  ASSERT_TRUE(f.has_value());
  // The failure leaves ListEach early. A record still linked would describe a walk that is over,
  // and later insertions or deletions would try to adjust it.
  EXPECT_EQ(items.list->fWalkHead, nullptr);
  EXPECT_EQ(items.list->fWalkTail, nullptr);
}

TEST(ObjectList, Access) {
  Items items(3);
  EXPECT_EQ(ListGetIndex(nullptr, items.list), -1);
  TItem stranger(9);
  EXPECT_EQ(ListGetIndex(&stranger, items.list), -1);
  EXPECT_EQ(ValueOf(ListFirst(items.list)), 1);
  EXPECT_EQ(ValueOf(ListLast(items.list)), 3);
  EXPECT_EQ(ListAt(0, items.list), nullptr);
  EXPECT_EQ(ListAt(4, items.list), nullptr);
  // A null takes up an index and counts in the size, though walks pass over it.
  ListInsertAt(items.list, nullptr, 2);
  EXPECT_EQ(ListGetSize(items.list), 4);
  int count = 0;
  ListEach(items.list, [&](NonAbstractObject*) { ++count; });
  EXPECT_EQ(count, 3) << "null references are skipped";
  ListDeleteAt(2, items.list);
  NonAbstractObject* first = ListPopFirst(items.list);
  EXPECT_EQ(ValueOf(first), 1);
  first->Free();
  ListDelete(nullptr, items.list);
  ListDelete(&stranger, items.list);
  EXPECT_EQ(items.Values(), (std::vector<int>{2, 3}));

  TObjectList* empty = NewList();
  EXPECT_EQ(ListPopFirst(empty), nullptr);
  EXPECT_EQ(ListPopLast(empty), nullptr);
  EXPECT_EQ(ListFirst(empty), nullptr);
  EXPECT_EQ(ListFreeIfNotNull(empty), nullptr);
  EXPECT_EQ(ListFreeIfNotNull(nullptr), nullptr);

  TObjectList* copy = NewList();
  // Copies the pointers, not the items: both lists refer to the same objects, and items.list stays
  // their owner. That is why copy is released below with plain Free.
  ArrayCopyFrom(items.list, copy);
  EXPECT_EQ(ListGetSize(copy), 2);
  EXPECT_EQ(ListAt(2, copy), ListAt(2, items.list));
  // Source and destination are one array, so the two elements must survive its growth from 2 to 4.
  ArrayAppendArray(copy, copy);
  EXPECT_EQ(ListGetSize(copy), 4);
  for (int i = 0; i < 20; ++i)  // from its own storage, while that storage grows
    ArrayInsertElements(1, ArrayElementAddress(ListGetSize(copy), copy), 1, copy);
  EXPECT_EQ(ListAt(1, copy), ListAt(ListGetSize(copy), copy));
  EXPECT_EQ(ListGetSize(copy), 24);
  // The list empty pointed to was freed above, so the variable gets a new one. Copying from it
  // cuts copy to size 0.
  ArrayCopyFrom(empty = NewList(), copy);
  EXPECT_EQ(ListGetSize(copy), 0);
  empty->Free();
  copy->Free();
}

// The result is only a number in pointer form and must not be dereferenced or freed.
NonAbstractObject* Key(uintptr_t v) { return reinterpret_cast<NonAbstractObject*>(v); }

class TKeyList : public TSortedList {
 public:
  TKeyList() { ListInit(this); }
  int Compare(NonAbstractObject* value, NonAbstractObject* element) override {
    return CompareUnsigned(value, element);
  }
};

// The search passes the element first and the key second. They are swapped here because a positive
// result has to mean that the key is the greater, as in Compare.
int KeyTest(NonAbstractObject* element, void* key) { return CompareUnsigned(static_cast<NonAbstractObject*>(key), element); }

TEST(SortedList, BinarySearchGivesTheElementOrTheInsertionIndex) {
  TKeyList* list = new TKeyList;
  int32_t index = -5;
  EXPECT_EQ(ListBinarySearch(KeyTest, Key(7), &index, list), nullptr);
  EXPECT_EQ(index, 1);
  for (uintptr_t v : {20, 30, 10}) list->Insert(Key(v));
  struct Case {
    uintptr_t key;
    bool found;
    int32_t index;
  } cases[] = {{25, false, 3}, {5, false, 1}, {35, false, 4}, {20, true, 2}, {10, true, 1}, {30, true, 3}};
  for (const Case& c : cases) {
    NonAbstractObject* r = ListBinarySearch(KeyTest, Key(c.key), &index, list);
    EXPECT_EQ(r != nullptr, c.found) << c.key;
    EXPECT_EQ(index, c.index) << c.key;
  }
  EXPECT_EQ(list->IndexOf(Key(30)), 3);
  EXPECT_EQ(list->IndexOf(Key(31)), -1);
  // Duplicates are kept: the list becomes 10, 20, 20, 30.
  list->Insert(Key(20));
  EXPECT_EQ(ListGetSize(list), 4);
  EXPECT_EQ(ListAt(3, list), Key(20));
  // Keys compare by their low 16 bits, unsigned.
  EXPECT_EQ(CompareUnsigned(Key(0x1FFFF), Key(0x0001)), 1);
  // Different pointers can compare equal: both keys here have low bits 5. Above, 0xFFFF beats 1,
  // which a signed comparison would reverse.
  EXPECT_EQ(CompareUnsigned(Key(0x10005), Key(0x5)), 0);
  list->Free();
}

TEST(SortedList, ShellSort) {
  TKeyList* list = new TKeyList;
  list->Sort();
  list->Add(Key(3));
  list->Sort();
  EXPECT_EQ(ListAt(1, list), Key(3));
  // Appending ignores the order, so the list is 3, 1 until Sort runs.
  ListInsertLast(Key(1), list);
  list->Sort();
  EXPECT_EQ(ListAt(1, list), Key(1));
  EXPECT_EQ(ListAt(2, list), Key(3));
  ListDeleteAll(list);
  std::vector<uintptr_t> values;
  // 37 and 101 share no factor, so the 100 values are distinct and scattered. The first is 0,
  // stored as a null pointer, which the sort must place like any other key.
  for (int i = 0; i < 100; ++i) values.push_back(static_cast<uintptr_t>((i * 37) % 101));
  for (uintptr_t v : values) ListInsertLast(Key(v), list);
  list->Sort();
  for (int i = 2; i <= 100; ++i) ASSERT_LE(reinterpret_cast<uintptr_t>(ListAt(i - 1, list)), reinterpret_cast<uintptr_t>(ListAt(i, list)));
  list->Free();
}

}  // namespace

namespace {

TEST(ObjectList, DeletingARunDuringAWalkSkipsNothingThatIsLeft) {
  // In the first row the run covers indexes 2 to 6 while 5 is visited. That leaves 1, 7, 8, and
  // the walk has to go on at 7.
  struct Case {
    bool forward;
    int at;       // the value being visited when the run is deleted
    int index, n;  // the run
    std::vector<int> seen;
  } cases[] = {
      {true, 5, 2, 5, {1, 2, 3, 4, 5, 7, 8}},   // the run holds the visited element
      {true, 3, 5, 2, {1, 2, 3, 4, 7, 8}},      // a run ahead of the walk
      {true, 5, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}}, // a run behind it
      {false, 5, 3, 4, {8, 7, 6, 5, 2, 1}},     // backward, the run holds the visited one
      {false, 6, 6, 3, {8, 7, 6, 5, 4, 3, 2, 1}}, // backward, the run ends the array
  };
  for (const Case& c : cases) {
    Items items(8);
    std::vector<int> seen;
    std::vector<NonAbstractObject*> gone;
    auto visit = [&](NonAbstractObject* o) {
      seen.push_back(ValueOf(o));
      if (ValueOf(o) == c.at) {
        // The pointers are collected before the deletion, which shifts indexes and does not free
        // the items; they are freed only after the walk.
        for (int k = 0; k < c.n; ++k) gone.push_back(ListAt(c.index + k, items.list));
        ArrayDeleteElements(c.index, c.n, items.list);
      }
      return false;
    };
    if (c.forward) ListFirstThat(items.list, visit);
    else ListLastThat(items.list, visit);
    for (NonAbstractObject* o : gone) o->Free();
    EXPECT_EQ(seen, c.seen) << (c.forward ? "forward" : "backward") << " at " << c.at;
  }
}

}  // namespace
