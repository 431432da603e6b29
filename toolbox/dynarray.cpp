/*
 * Stores fixed-size elements in one block of power-of-two slots and builds object lists, searches
 * and sorting on top. List inserts and deletes end in ArrayInsertElements and ArrayDeleteElements,
 * which set the capacity, move the tail and then correct the live walks. Those walks are linked
 * records on the array, pushed and popped by WalkScope, and the loop in ArrayWalkIndices rereads
 * its bounds from its record at each step. ArrayInit or ListInit has to set the element size
 * before elements go in, since every address is computed from the shift.
 */
#include "toolbox/dynarray.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Finds the smallest shift whose power of two holds the size: 6 gives 3, so such elements sit in
// 8-byte slots, while 8 also gives 3 and wastes nothing.
int16_t ShiftFor(int16_t size) {
  int16_t shift = 0;
  while ((1 << shift) < size) ++shift;
  return shift;
}

// Counts whole slots, not fElementSize, and takes 64 bits so that an index can be multiplied
// without overflowing an int32_t.
size_t Bytes(const TDynamicArray* a, int64_t elements) {
  return static_cast<size_t>(elements) << a->fShift;
}

// Elements put in at the current position count as already passed. Going forward at 3, one insert
// at 3 moves current to 4 and the next step reads 5; going backward current stays at 3 and the
// next step reads 2. Because last grows too, elements inserted further ahead inside the range are
// visited, but ones appended behind last are not.
void AdjustWalksForInsert(TDynamicArray* a, int32_t index, int32_t n) {
  for (TIterable::Walk* w = a->fWalkHead; w != nullptr; w = w->next) {
    if (index <= w->first) w->first += n;
    if (w->forward ? index <= w->current : index < w->current) w->current += n;
    if (index <= w->last) w->last += n;
  }
}

// For one deleted element this is the plain rule (first -= 1 when index < first, current
// -= 1 when index <= current going forward or index < current going backward, last -= 1 when
// index <= last); for a run, positions inside the run move to its edge, so a walk neither
// revisits nor skips an element that is left.
void AdjustWalksForDelete(TDynamicArray* a, int32_t index, int32_t n) {
  const int32_t end = index + n;  // the first index behind the deleted run
  // Positions behind the run slide down by n, those before it stay, and those within it take the
  // value passed as inside.
  auto shift = [&](int32_t pos, int32_t inside) { return pos >= end ? pos - n : pos >= index ? inside : pos; };
  for (TIterable::Walk* w = a->fWalkHead; w != nullptr; w = w->next) {
    w->first = shift(w->first, index);
    // The loop still steps after this, so current must stop one short of the next element.
    // Deleting 2..4 of 5 while a forward walk is at 3 sets current to 1 and last to 2; the step
    // then lands on 2, the former element 5.
    w->current = shift(w->current, w->forward ? index - 1 : index);
    w->last = shift(w->last, index - 1);
  }
}

// The walk record lives in the walking routine's frame and is unlinked before that frame
// ends, so the array never keeps its address beyond the walk.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
// Links a walk record for its scope; on leaving, unlinks it and carries out a free that was
// asked for during the walk once no walk is left (also when a failure passes, so nothing
// is lost).
class WalkScope {
 public:
  WalkScope(TDynamicArray* a, int32_t first, int32_t last, bool forward) : a_(a) {
    // The new record goes in at the head, with the previous head as its next, so nested walks over
    // one array stay linked together.
    w_ = {a->fWalkHead, nullptr, first, first, last, forward};
    if (a->fWalkHead) a->fWalkHead->previous = &w_;
    a->fWalkHead = &w_;
    if (a->fWalkTail == nullptr) a->fWalkTail = &w_;
  }
  ~WalkScope() {
    if (w_.previous) w_.previous->next = w_.next;
    else a_->fWalkHead = w_.next;
    if (w_.next) w_.next->previous = w_.previous;
    else a_->fWalkTail = w_.previous;
    // This may delete the array, so code that runs a walk must not touch the array afterwards if
    // the walk could have freed it.
    if (a_->fFreePending && a_->fWalkHead == nullptr) a_->Free();
  }
  TIterable::Walk& walk() { return w_; }

 private:
  TDynamicArray* a_;
  TIterable::Walk w_;
};
#pragma GCC diagnostic pop

}  // namespace

TDynamicArray::~TDynamicArray() { FreeBlock(fStorage); }

void TDynamicArray::InitFields() {
  fCount = 0;
  fElementSize = 1;
  fShift = 0;
  fChunk = 6;
  fCapacity = 0;
  fFreePending = false;
  fStorage = nullptr;
}

// With walks live, deleting all elements leaves first at 1 and last at 0, which stops both
// directions. The object itself must survive, because the walking loops and the WalkScope
// destructors still use it.
void TDynamicArray::Free() {
  if (fWalkHead == nullptr) {
    delete this;
    return;
  }
  fFreePending = true;
  if (fCount > 0) ArrayDeleteElements(1, fCount, this);  // ends the walks at their next step
  FreeBlock(fStorage);
  fStorage = nullptr;
  fCapacity = 0;
}

// Sets the layout but does not release existing storage, so it is meant for an array that has none
// yet. If the allocation fails, the fields set before it keep their values.
void ArrayInit(int32_t capacity, int16_t elementSize, TDynamicArray* array) {
  if (elementSize < 1) elementSize = 1;
  array->fCount = 0;
  array->fElementSize = elementSize;
  array->fShift = ShiftFor(elementSize);
  array->fChunk = 6;
  ArraySetCapacity(capacity, array);
}

void ArraySetCapacity(int32_t n, TDynamicArray* a) {
  if (n < 0) n = 0;
  // Leaves the block alone while it fits and less than one chunk is spare, which avoids a resize
  // on most single inserts and deletes.
  if (a->fCapacity >= n && a->fCapacity - n < a->fChunk) return;
  // Rounds up to the next multiple of the chunk strictly above n: 10 gives 12, 12 gives 18, and 0
  // still gives 6. With 18 slots, dropping to 12 elements therefore keeps 18, and only 11 shrinks
  // to 12, so going back and forth across a boundary does not resize each time.
  int32_t capacity = (n / a->fChunk + 1) * a->fChunk;
  if (capacity != a->fCapacity) {
    size_t bytes = Bytes(a, capacity);
    void* p = ResizeBlock(a->fStorage, bytes);
    if (p == nullptr) {
      // A shrink that cannot be had keeps the larger storage; only growth fails.
      if (capacity < a->fCapacity) return;
      RaiseFailure(kMemFullErr, 0);
    }
    a->fStorage = static_cast<uint8_t*>(p);
  }
  a->fCapacity = capacity;
}

// Does no range check. An address one behind the last element is used as a move target, and any
// address goes stale once the capacity changes.
uint8_t* ArrayElementAddress(int32_t index, TDynamicArray* a) {
  return a->fStorage + Bytes(a, static_cast<int64_t>(index) - 1);
}

// The buffer must hold n whole slots, since the copy uses the slot size even where the element
// size is smaller. A count of zero or less does nothing.
void ArrayInsertElements(int32_t index, const void* buffer, int32_t n, TDynamicArray* a) {
  if (n <= 0) return;
  index = std::clamp(index, 1, a->fCount + 1);
  // Elements copied from the array itself must outlive the storage's move.
  std::vector<uint8_t> own;
  const auto* from = static_cast<const uint8_t*>(buffer);
  if (a->fStorage && from >= a->fStorage && from < a->fStorage + Bytes(a, a->fCapacity)) {
    own.assign(from, from + Bytes(a, n));
    buffer = own.data();
  }
  // Growth comes before any element moves, so a memory failure leaves contents, count and walks as
  // they were.
  ArraySetCapacity(a->fCount + n, a);
  if (index <= a->fCount)
    std::memmove(ArrayElementAddress(index + n, a), ArrayElementAddress(index, a),
                 Bytes(a, a->fCount - index + 1));
  std::memcpy(ArrayElementAddress(index, a), buffer, Bytes(a, n));
  a->fCount += n;
  AdjustWalksForInsert(a, index, n);
}

// A start outside the array is ignored rather than clipped; only the length is cut, so deleting 5
// from index 4 of 6 removes three.
void ArrayDeleteElements(int32_t index, int32_t n, TDynamicArray* a) {
  if (index < 1 || index > a->fCount || n <= 0) return;
  n = std::min(n, a->fCount - index + 1);
  std::memmove(ArrayElementAddress(index, a), ArrayElementAddress(index + n, a),
               Bytes(a, a->fCount - index - n + 1));
  // The tail has to be moved down before this, because shrinking cuts off the end of the block.
  ArraySetCapacity(a->fCount - n, a);
  a->fCount -= n;
  AdjustWalksForDelete(a, index, n);
}

void ArraySetElements(int32_t index, const void* buffer, int32_t n, TDynamicArray* a) {
  if (index < 1 || index > a->fCount || n <= 0) return;
  n = std::min(n, a->fCount - index + 1);
  std::memcpy(ArrayElementAddress(index, a), buffer, Bytes(a, n));
}

void ArrayGetElements(int32_t index, void* buffer, int32_t n, TDynamicArray* a) {
  if (index < 1 || index > a->fCount || n <= 0) return;
  n = std::min(n, a->fCount - index + 1);
  // The last element is copied without its slot padding: two elements of size 6 write 8 + 6 = 14
  // bytes, so the caller's buffer may end right after the last element.
  std::memcpy(buffer, ArrayElementAddress(index, a), Bytes(a, n - 1) + static_cast<size_t>(a->fElementSize));
}

void ArrayAppendElement(const void* buffer, TDynamicArray* a) {
  ArrayInsertElements(a->fCount + 1, buffer, 1, a);
}

void ArrayAppendArray(TDynamicArray* source, TDynamicArray* dest) {
  if (source->fCount == 0) return;
  // Slots of different width cannot be copied as one run. The buffer starts zeroed, so 4-byte
  // elements going into 8-byte ones get four zero bytes, and longer ones are cut to the
  // destination's size.
  if (source == dest || source->fShift != dest->fShift) {
    // Copy through a buffer of destination-sized elements.
    std::vector<uint8_t> buf(Bytes(dest, source->fCount));
    for (int32_t i = 1, n = source->fCount; i <= n; ++i)
      std::memcpy(buf.data() + Bytes(dest, i - 1), ArrayElementAddress(i, source),
                  static_cast<size_t>(std::min(source->fElementSize, dest->fElementSize)));
    ArrayInsertElements(dest->fCount + 1, buf.data(), source->fCount, dest);
    return;
  }
  ArrayInsertElements(dest->fCount + 1, source->fStorage, source->fCount, dest);
}

void ArrayCopyFrom(TDynamicArray* source, TDynamicArray* dest) {
  if (source == dest) return;
  // A different layout makes the old slots useless: the destination is emptied, which also ends
  // its walks, and gets a fresh block before all elements are inserted below.
  if (source->fShift != dest->fShift || source->fElementSize != dest->fElementSize) {
    ArrayDeleteElements(1, dest->fCount, dest);
    dest->fElementSize = source->fElementSize;
    dest->fShift = source->fShift;
    FreeBlock(dest->fStorage);
    dest->fStorage = nullptr;
    dest->fCapacity = 0;
    ArraySetCapacity(0, dest);
  }
  // The shared front part is overwritten in place and does not disturb walks. Only the difference
  // is deleted or inserted: with 7 in the source and 4 in the destination, 1..4 are overwritten
  // and 5..7 inserted.
  int32_t common = std::min(source->fCount, dest->fCount);
  if (common > 0) std::memcpy(dest->fStorage, source->fStorage, Bytes(dest, common));
  if (dest->fCount > source->fCount)
    ArrayDeleteElements(source->fCount + 1, dest->fCount - source->fCount, dest);
  else if (source->fCount > common)
    ArrayInsertElements(common + 1, ArrayElementAddress(common + 1, source), source->fCount - common, dest);
}

int32_t ArrayWalkIndices(IndexTest test, void* parameter, bool forward, TDynamicArray* a) {
  if (a->fCount <= 0) return -1;
  WalkScope scope(a, 1, a->fCount, forward);
  TIterable::Walk& w = scope.walk();
  if (forward) {
    // Bounds and position are read from the record each time, as the test may insert or delete.
    // The index answered is the position after such shifts.
    for (w.current = w.first; w.current <= w.last; ++w.current)
      if (test(w.current, parameter)) return w.current;
  } else {
    for (w.current = w.last; w.current >= w.first; --w.current)
      if (test(w.current, parameter)) return w.current;
  }
  return -1;
}

int32_t TObjectList::IndexOf(NonAbstractObject* object) { return ListGetIndex(object, this); }
void TObjectList::Add(NonAbstractObject* object) { ListInsertLast(object, this); }

TObjectList* NewList() {
  return InitializeOrFree(new (std::nothrow) TObjectList, [](TObjectList& l) { ListInit(&l); });
}

void ListInit(TObjectList* list) {
  ArrayInit(10, static_cast<int16_t>(sizeof(NonAbstractObject*)), list);
}

// A null answer can also mean a null reference stored in the list. The pointer is copied out by
// bytes because the storage is a plain byte block.
NonAbstractObject* ListAt(int32_t index, TObjectList* list) {
  if (index < 1 || index > list->fCount) return nullptr;
  NonAbstractObject* o;
  std::memcpy(&o, ArrayElementAddress(index, list), sizeof o);
  return o;
}

void ListPutAt(int32_t index, NonAbstractObject* object, TObjectList* list) {
  ArraySetElements(index, &object, 1, list);
}

void ListInsertAt(TObjectList* list, NonAbstractObject* object, int32_t index) {
  ArrayInsertElements(index, &object, 1, list);
}

void ListInsertFirst(NonAbstractObject* object, TObjectList* list) { ListInsertAt(list, object, 1); }
void ListInsertLast(NonAbstractObject* object, TObjectList* list) {
  ListInsertAt(list, object, list->fCount + 1);
}

NonAbstractObject* ListFirst(TObjectList* list) { return ListAt(1, list); }
NonAbstractObject* ListLast(TObjectList* list) { return ListAt(list->fCount, list); }

// The reference is handed back without being freed, and the list no longer holds it.
NonAbstractObject* ListPopFirst(TObjectList* list) {
  if (list->fCount == 0) return nullptr;
  NonAbstractObject* o = ListAt(1, list);
  ArrayDeleteElements(1, 1, list);
  return o;
}

NonAbstractObject* ListPopLast(TObjectList* list) {
  if (list->fCount == 0) return nullptr;
  NonAbstractObject* o = ListAt(list->fCount, list);
  ArrayDeleteElements(list->fCount, 1, list);
  return o;
}

void ListDeleteAt(int32_t index, TObjectList* list) { ArrayDeleteElements(index, 1, list); }

// Removes the first entry with the same address; further duplicates stay, and null matches
// nothing.
void ListDelete(NonAbstractObject* object, TObjectList* list) {
  int32_t i = ListGetIndex(object, list);
  if (i > 0) ArrayDeleteElements(i, 1, list);
}

void ListDeleteAll(TObjectList* list) { ArrayDeleteElements(1, list->fCount, list); }

// Objects are freed within a registered walk, so one that takes itself off the list while being
// freed does not upset it. Each entry gets its own Free call, so an object should be listed only
// once.
void ListFreeAll(TObjectList* list) {
  ListEach(list, [](NonAbstractObject* o) { o->Free(); });
  ListDeleteAll(list);
}

void ListFreeAllAndSelf(TObjectList* list) {
  ListFreeAll(list);
  list->Free();
}

// Always answers null, so a caller can free a list and clear its pointer in one assignment.
TObjectList* ListFreeIfNotNull(TObjectList* list) {
  if (list) ListFreeAllAndSelf(list);
  return nullptr;
}

int32_t ListGetIndex(NonAbstractObject* object, TObjectList* list) {
  if (object == nullptr) return -1;
  int32_t index = -1;
  ArrayIterate(list, &index, true, object,
               [](NonAbstractObject* e, void* p) { return e == static_cast<NonAbstractObject*>(p); });
  return index;
}

NonAbstractObject* ArrayIterate(TObjectList* list, int32_t* index, bool forward, void* parameter,
                                ElementTest test) {
  struct Ctx {
    TObjectList* list;
    ElementTest test;
    void* parameter;
    NonAbstractObject* found;
  } ctx{list, test, parameter, nullptr};
  int32_t i = ArrayWalkIndices(
      [](int32_t at, void* p) {
        auto* c = static_cast<Ctx*>(p);
        NonAbstractObject* e = ListAt(at, c->list);
        if (e == nullptr || !c->test(e, c->parameter)) return false;
        // The element was read before the test ran, so it is still the accepted one even if the
        // test moved or removed entries.
        c->found = e;
        return true;
      },
      &ctx, forward, list);
  if (index) *index = i;
  return ctx.found;
}

void ListEach(ElementRoutine routine, void* parameter, TObjectList* list) {
  struct Ctx {
    ElementRoutine routine;
    void* parameter;
  } ctx{routine, parameter};
  ArrayIterate(list, nullptr, true, &ctx, [](NonAbstractObject* e, void* p) {
    auto* c = static_cast<Ctx*>(p);
    c->routine(e, c->parameter);
    return false;
  });
}

NonAbstractObject* ListFirstThat(ElementTest test, void* parameter, TObjectList* list) {
  return ArrayIterate(list, nullptr, true, parameter, test);
}

NonAbstractObject* ListLastThat(ElementTest test, void* parameter, TObjectList* list) {
  return ArrayIterate(list, nullptr, false, parameter, test);
}

// The list must already be in the order the test implies, negative meaning the key lies before the
// element. Unlike the walks, null entries reach the test. Among equal elements whichever is hit
// first is answered, not necessarily the first in the list.
NonAbstractObject* ListBinarySearch(SearchTest test, void* key, int32_t* index, TObjectList* list) {
  if (list->fCount == 0) {
    if (index) *index = 1;
    return nullptr;
  }
  // Holds back a free requested by the test; low and high are locals and do not follow inserts or
  // deletes.
  WalkScope scope(list, 1, list->fCount, true);
  int32_t low = 1, high = list->fCount, mid = 1;
  int r = 0;
  do {
    mid = (low + high) / 2;
    r = test(ListAt(mid, list), key);
    if (r < 0) high = mid - 1;
    else low = mid + 1;
  } while (r != 0 && high >= low);
  NonAbstractObject* found = r == 0 ? ListAt(mid, list) : nullptr;
  // After a miss the last probe is next to the gap. For 25 in 10, 20, 30 the probes are 2 and 3,
  // the last one negative, so 3 is the place; for 35 the last is positive and gives 4.
  int32_t at = r > 0 ? mid + 1 : mid;
  // Reachable only when the test has shrunk the list; 0 then marks the place as unknown.
  if (at < 1 || at > list->fCount + 1) at = 0;
  if (index) *index = at;
  return found;
}

NonAbstractObject* ListSearch(SearchTest test, void* key, TObjectList* list) {
  return ListBinarySearch(test, key, nullptr, list);
}

namespace {
struct SortedKey {
  TSortedList* list;
  NonAbstractObject* value;
};
int SortedTest(NonAbstractObject* element, void* key) {
  auto* k = static_cast<SortedKey*>(key);
  return k->list->Compare(k->value, element);
}
}  // namespace

// Matches by Compare rather than by address, so a different object with an equal key is found too.
int32_t TSortedList::IndexOf(NonAbstractObject* value) {
  SortedKey key{this, value};
  int32_t index = 0;
  return ListBinarySearch(SortedTest, &key, &index, this) ? index : -1;
}

void TSortedList::Insert(NonAbstractObject* value) {
  SortedKey key{this, value};
  int32_t index = 1;
  ListBinarySearch(SortedTest, &key, &index, this);
  // A value equal to an existing one goes in front of the one the search hit; an unknown place
  // falls back to the end.
  ListInsertAt(this, value, index < 1 ? fCount + 1 : index);
}

void TSortedList::Sort() {
  ListShellSort(
      [](NonAbstractObject* a, NonAbstractObject* b, void* self) {
        return static_cast<TSortedList*>(self)->Compare(a, b);
      },
      this, this);
}

// Insertion sort over shrinking gaps, swapping references in place without telling any walk. The
// comparison must not change the list, as the count is read once.
void ListShellSort(SortComparison comparison, void* context, TObjectList* list) {
  const int32_t count = list->fCount;
  int32_t h = 4;
  while (h <= count) h = 3 * h + 1;
  do {
    // Integer division undoes the 3h + 1 growth: for 10 elements h climbs to 13, then runs 4 and
    // 1. The last pass always has gap 1, which completes the order. Equal elements may change
    // places in the wider passes.
    h /= 3;
    for (int32_t i = h + 1; i <= count; ++i) {
      NonAbstractObject* v = ListAt(i, list);
      int32_t j = i;
      while (j > h && comparison(ListAt(j - h, list), v, context) >= 1) {
        ListPutAt(j, ListAt(j - h, list), list);
        j -= h;
      }
      ListPutAt(j, v, list);
    }
  } while (h > 1);
}

// Reads the references as numbers and never follows them. Bits above the low 16 are ignored, so
// 0x10001 equals 1, and 0xFFFF sorts last.
int CompareUnsigned(NonAbstractObject* value, NonAbstractObject* element) {
  auto a = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(value));
  auto b = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(element));
  return a < b ? -1 : a > b ? 1 : 0;
}
