// Growable arrays of fixed-size elements with 1-based indexes, and their specialisation for
// object references. Walks over an array register themselves, so that inserting or deleting
// during a walk shifts the walk and every remaining element is visited exactly once; freeing
// an array that is being walked waits for the last walk to end.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "toolbox/object.h"

class TIterable : public NonAbstractObject {
 public:
  struct Walk {
    Walk* next;      // toward older walks
    Walk* previous;  // toward newer walks
    int32_t first, current, last;
    bool forward;
  };
  SK_CLASS(589, NonAbstractObject)
  Walk* fWalkTail = nullptr;  // oldest live walk
  Walk* fWalkHead = nullptr;  // newest live walk
};

class TDynamicArray : public TIterable {
 public:
  SK_CLASS(590, TIterable)
  ~TDynamicArray() override;
  void InitFields() override;
  // Frees the array, or, while walks are live, empties it and frees it when the last ends.
  void Free() override;

  int32_t fCount = 0;
  int16_t fElementSize = 1;
  int16_t fShift = 0;  // each element takes 2^fShift bytes
  int32_t fChunk = 6;  // growth step
  int32_t fCapacity = 0;
  bool fFreePending = false;
  uint8_t* fStorage = nullptr;
};

// Indexes outside the array are clipped to it: an insert outside 1..count+1 goes to the
// nearer end, a run that passes the end stops there.
// The array's initialiser; when it fails the array stays its maker's to free.
void ArrayInit(int32_t capacity, int16_t elementSize, TDynamicArray* array);
void ArraySetCapacity(int32_t n, TDynamicArray* array);
inline int32_t ListGetSize(const TDynamicArray* array) { return array->fCount; }
inline bool ArrayIsEmpty(const TDynamicArray* array) { return array->fCount == 0; }
uint8_t* ArrayElementAddress(int32_t index, TDynamicArray* array);
void ArrayInsertElements(int32_t index, const void* buffer, int32_t n, TDynamicArray* array);
void ArrayDeleteElements(int32_t index, int32_t n, TDynamicArray* array);
void ArraySetElements(int32_t index, const void* buffer, int32_t n, TDynamicArray* array);
void ArrayGetElements(int32_t index, void* buffer, int32_t n, TDynamicArray* array);
void ArrayAppendElement(const void* buffer, TDynamicArray* array);
void ArrayAppendArray(TDynamicArray* source, TDynamicArray* dest);
void ArrayCopyFrom(TDynamicArray* source, TDynamicArray* dest);

using IndexTest = bool (*)(int32_t index, void* parameter);
// Calls test with each index, first to last (or last to first), until it accepts; answers
// the accepted index or -1.
int32_t ArrayWalkIndices(IndexTest test, void* parameter, bool forward, TDynamicArray* array);
template <class F>
int32_t ArrayWalk(TDynamicArray* array, bool forward, F&& test) {
  using Fn = std::remove_reference_t<F>;
  return ArrayWalkIndices([](int32_t i, void* p) -> bool { return (*static_cast<Fn*>(p))(i); },
                          &test, forward, array);
}

class TObjectList : public TDynamicArray {
 public:
  SK_CLASS(591, TDynamicArray)
  virtual int32_t IndexOf(NonAbstractObject* object);
  virtual void Add(NonAbstractObject* object);
};

using ElementRoutine = void (*)(NonAbstractObject* element, void* parameter);
using ElementTest = bool (*)(NonAbstractObject* element, void* parameter);

TObjectList* NewList();
void ListInit(TObjectList* list);
NonAbstractObject* ListAt(int32_t index, TObjectList* list);  // null outside the list
void ListPutAt(int32_t index, NonAbstractObject* object, TObjectList* list);
void ListInsertAt(TObjectList* list, NonAbstractObject* object, int32_t index);
void ListInsertFirst(NonAbstractObject* object, TObjectList* list);
void ListInsertLast(NonAbstractObject* object, TObjectList* list);
NonAbstractObject* ListFirst(TObjectList* list);
NonAbstractObject* ListLast(TObjectList* list);
NonAbstractObject* ListPopFirst(TObjectList* list);
NonAbstractObject* ListPopLast(TObjectList* list);
void ListDeleteAt(int32_t index, TObjectList* list);
void ListDelete(NonAbstractObject* object, TObjectList* list);
void ListDeleteAll(TObjectList* list);
void ListFreeAll(TObjectList* list);
void ListFreeAllAndSelf(TObjectList* list);
TObjectList* ListFreeIfNotNull(TObjectList* list);
int32_t ListGetIndex(NonAbstractObject* object, TObjectList* list);

// The core of the walks: test on every non-null reference; answers the accepted one (and
// its index) or null.
NonAbstractObject* ArrayIterate(TObjectList* list, int32_t* index, bool forward, void* parameter,
                                ElementTest test);
void ListEach(ElementRoutine routine, void* parameter, TObjectList* list);
NonAbstractObject* ListFirstThat(ElementTest test, void* parameter, TObjectList* list);
NonAbstractObject* ListLastThat(ElementTest test, void* parameter, TObjectList* list);

// Callable forms of the walks.
template <class F>
void ListEach(TObjectList* list, F&& routine) {
  using Fn = std::remove_reference_t<F>;
  ListEach([](NonAbstractObject* e, void* p) { (*static_cast<Fn*>(p))(e); }, &routine, list);
}
template <class F>
NonAbstractObject* ListFirstThat(TObjectList* list, F&& test) {
  using Fn = std::remove_reference_t<F>;
  return ListFirstThat([](NonAbstractObject* e, void* p) -> bool { return (*static_cast<Fn*>(p))(e); },
                       &test, list);
}
template <class F>
NonAbstractObject* ListLastThat(TObjectList* list, F&& test) {
  using Fn = std::remove_reference_t<F>;
  return ListLastThat([](NonAbstractObject* e, void* p) -> bool { return (*static_cast<Fn*>(p))(e); },
                      &test, list);
}

// Sorted lists, ascending by Compare(value, element): negative when the value belongs before
// the element, 0 when equal, positive after it.
class TSortedList : public TObjectList {
 public:
  SK_CLASS(592, TObjectList)
  int32_t IndexOf(NonAbstractObject* value) override;
  void Add(NonAbstractObject* value) override { Insert(value); }
  void Insert(NonAbstractObject* value);
  void Sort();
  virtual int Compare(NonAbstractObject* value, NonAbstractObject* element) = 0;
};

using SearchTest = int (*)(NonAbstractObject* element, void* key);
// Binary search; answers the element the test gave 0 for, or null, and stores its index or
// the insertion index.
NonAbstractObject* ListBinarySearch(SearchTest test, void* key, int32_t* index, TObjectList* list);
NonAbstractObject* ListSearch(SearchTest test, void* key, TObjectList* list);
using SortComparison = int (*)(NonAbstractObject* a, NonAbstractObject* b, void* context);
void ListShellSort(SortComparison comparison, void* context, TObjectList* list);
// The Compare of a sorted list of 16-bit keys held in the low half of each element.
int CompareUnsigned(NonAbstractObject* value, NonAbstractObject* element);
