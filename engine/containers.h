// The engine's containers: growable arrays, reference lists with inline room for ten,
// recycling pools of objects, blocks and chunked matrices of reals, symmetric pair bits.
// Every allocation goes through engine_alloc and fails with 1202.
#pragma once

#include "engine/ext80.h"
#include "engine/handle_object.h"

#include <cstddef>
#include <cstdint>

namespace eng {

// A growable array of fixed-size elements. Capacity moves in steps of at least 20
// elements, and a shrink of fewer than 20 is not done (see reserve).
class value_array : public handle_object {
 public:
  explicit value_array(int32_t element_size);
  ~value_array() override;

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }
  int32_t element_size() const { return element_size_; }

  // Never below count; exactly n, except that growth is by at least 20 elements and a
  // shrink of less than 20 is skipped.
  void reserve(int32_t n);
  const void* get(int32_t i) const { return data_ + static_cast<size_t>(i) * element_size_; }
  void* get(int32_t i) { return data_ + static_cast<size_t>(i) * element_size_; }
  // Stores element i; count becomes i + 1 when i is not below it. Storage grows if needed.
  void set(int32_t i, const void* element);
  void append(const void* element);
  // Copies the last element to out (when given) and drops it; the array must not be empty.
  void pop(void* out);
  void remove_at(int32_t i);
  // Removes the first element equal (bytewise) to the given one; answers whether one was.
  bool remove_value(const void* element);
  void clear() { count_ = 0; }
  void free_storage();

  // Typed forms for arrays whose elements are T (handles, 32-bit integers).
  template <class T> T item(int32_t i) const { T v; std::memcpy(&v, get(i), sizeof(T)); return v; }
  template <class T> void set_item(int32_t i, T v) { set(i, &v); }
  template <class T> void append_item(T v) { append(&v); }
  template <class T> T pop_item() { T v; pop(&v); return v; }

 private:
  uint8_t* data_ = nullptr;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
  int32_t element_size_;
};

// An array of object handles.
struct handle_array : value_array {
  handle_array() : value_array(static_cast<int32_t>(sizeof(void*))) {}
  handle_object* at(int32_t i) const { return item<handle_object*>(i); }
  void append_handle(handle_object* obj) { append_item(obj); }
};

// Sorts an array of 32-bit integers read as consecutive pairs: each pair smaller value
// first, then the pairs ascending by first, then second value.
void sort_pairs(value_array& pairs);
// Binary search of a sorted pair array for (a, b), a the smaller.
bool find_pair(const value_array& pairs, int32_t a, int32_t b);

// A list of references embedded in the object that uses it. Up to ten items live in the
// inline slots; beyond that a block holds them. Not movable: it is part of its owner.
class pointer_list {
 public:
  using key_fn = int32_t (*)(const void* item);

  pointer_list() = default;
  ~pointer_list() { free_storage(); }
  pointer_list(const pointer_list&) = delete;
  pointer_list& operator=(const pointer_list&) = delete;

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }
  bool uses_inline_slots() const { return capacity_ > 0 && block_ == nullptr; }
  void* operator[](int32_t i) const { return items()[i]; }
  template <class T> T* at(int32_t i) const { return static_cast<T*>(items()[i]); }

  void reserve(int32_t n);
  void append(void* item);
  void add_unique(void* item);
  // On a failure the count returns to its value before the call and the failure passes on.
  void append_all(const pointer_list& other);
  void set(int32_t i, void* item);
  void* remove_at(int32_t i);
  // The first equal item is replaced by the last one (order not kept); answers 1 or 0.
  int32_t remove_value(void* item);
  void* pop();
  void fill_zero();
  void clear() { count_ = 0; }
  void free_storage();
  bool contains(const void* item) const;
  template <class F> void for_each(F fn) const {
    for (int32_t i = 0; i < count_; ++i) fn(items()[i]);
  }
  // Ascending by key, selection sort (the first smallest wins, so equal keys keep order
  // among themselves only as the swaps leave them).
  void sort_by_key(key_fn key);
  // Binary search in a list sorted ascending by fn; tries the last hit first.
  void* find_by_key(int32_t key, key_fn fn);

 private:
  void** items() const { return block_ ? block_ : const_cast<void**>(inline_); }

  void* inline_[10] = {};
  void** block_ = nullptr;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
  int32_t last_hit_ = -1;
};

// A recycling pool of spare objects of one class, at most `limit` kept.
class object_pool : public value_array {
 public:
  using maker_fn = handle_object* (*)();
  explicit object_pool(maker_fn maker, int32_t limit = 200);
  ~object_pool() override;

  handle_object* pool_take();
  void pool_give(handle_object* obj);
  void pool_refill(int32_t n);
  void pool_lock_all();
  // Unlocks every spare object and keeps at most ten of them.
  void pool_unlock_all();
  void pool_clear();
  bool pool_locked() const { return pool_locked_ != 0; }
  int32_t limit() const { return limit_; }
  handle_object* spare(int32_t i) const { return item<handle_object*>(i); }

 private:
  handle_object* create() { return maker_ ? maker_() : nullptr; }
  maker_fn maker_;
  int32_t limit_;
  int32_t pool_locked_ = 0;
};

// Blocks of reals and integers; free them with engine_free.
void* alloc_block(size_t n, size_t size);
Extended* alloc_real_vector(size_t n);
int32_t* alloc_long_vector(size_t n);
void vector_fill_zero(Extended* v, size_t n);
void vector_copy(const Extended* src, Extended* dst, size_t n);
// Starts from minus infinity, so an empty vector answers minus infinity.
Extended vector_max(const Extended* v, size_t n);

// A matrix is a table of row references (then a 0, the chunk references, a 0); rows
// are stored in chunks of whole rows of about kMatrixChunkBytes, at least one row each.
constexpr size_t kMatrixChunkBytes = 65500;
size_t matrix_rows_per_chunk(size_t rows, size_t columns, size_t size);
void** alloc_matrix(size_t rows, size_t columns, size_t size);
Extended** alloc_real_matrix(size_t rows, size_t columns);
void free_matrix(void** table);
inline void free_matrix(Extended** m) { free_matrix(reinterpret_cast<void**>(m)); }
void matrix_fill_zero(Extended** m, size_t rows, size_t columns);
void matrix_copy_square(Extended* const* src, Extended** dst, size_t n);

// A symmetric bit matrix over n items: side c, the smallest power of two at least 32 and
// at least n. Bit j of row i is bit 31 - (j mod 32) of the row's word j / 32.
class pair_bits {
 public:
  pair_bits() = default;
  ~pair_bits() { free(); }
  pair_bits(const pair_bits&) = delete;
  pair_bits& operator=(const pair_bits&) = delete;

  void init(int32_t n);  // bits not cleared
  void resize(int32_t n) { free(); init(n); }
  void free();
  void clear();
  int32_t side() const { return side_; }
  int32_t shift() const { return shift_; }
  bool uses_inline_storage() const { return block_ == nullptr; }
  bool test(int32_t i, int32_t j) const;
  void set(int32_t i, int32_t j, bool on);
  // As set, and for both (i, j) and (j, i) the storage word of out that holds the bit
  // becomes the and of the same words of a, b and c (matrices of equal side).
  void set_and_combine(int32_t i, int32_t j, bool on, const pair_bits& a, const pair_bits& b,
                       const pair_bits& c, pair_bits& out);
  // The next set column of row i after *cursor (start at -1); false when none.
  bool next(int32_t i, int32_t* cursor) const;

 private:
  uint32_t* words() { return block_ ? block_ : inline_; }
  const uint32_t* words() const { return block_ ? block_ : inline_; }
  size_t word_index(int32_t i, int32_t j) const {
    return static_cast<size_t>(i) * (static_cast<size_t>(side_) / 32) + static_cast<size_t>(j) / 32;
  }
  static uint32_t bit_mask(int32_t j) { return 1u << (31 - (j & 31)); }

  uint32_t inline_[32] = {};  // 128 bytes: the 32 x 32 matrix
  uint32_t* block_ = nullptr;
  int32_t shift_ = 5;
  int32_t side_ = 32;
};

}  // namespace eng
