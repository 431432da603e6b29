/*
 * Storage for the engine's objects: arrays that copy elements as raw bytes, lists and bit matrices
 * that begin in slots inside their owner and move to a heap block once outgrown, and matrices cut
 * into chunks. Arrays and lists obtain the new block before releasing the old one, so a failed
 * growth leaves them as they were. The object pool is an array of handles whose spare objects
 * follow one shared lock flag. The binary searches depend on the order left by the matching sorts,
 * so a sorted container must be sorted again after its contents change.
 */
#include "engine/containers.h"

#include "engine/fault.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace eng {

// ---- value_array ----

value_array::value_array(int32_t element_size) : element_size_(element_size > 0 ? element_size : 1) {}

value_array::~value_array() { engine_free(data_); }

// From capacity 0 a request for 1 gives 20; from 20 a request for 21 gives 40, but one for 101
// gives exactly 101. Going from 60 down to 41 is skipped, down to 40 is carried out. The first
// test keeps a shrink from cutting off counted elements.
void value_array::reserve(int32_t n) {
  if (count_ > n) return;
  if (capacity_ == n) return;
  if (capacity_ > n && capacity_ - 20 < n) return;
  if (capacity_ < n && capacity_ + 20 > n) n = capacity_ + 20;
  auto* block = static_cast<uint8_t*>(
      engine_alloc(checked_size(static_cast<size_t>(element_size_), static_cast<size_t>(n))));
  if (data_) {
    std::memcpy(block, data_, static_cast<size_t>(element_size_) * count_);
    engine_free(data_);
  }
  data_ = block;
  capacity_ = n;
}

// An index beyond the count also brings the elements in between into the count without writing
// them, so the caller has to fill those before reading them.
void value_array::set(int32_t i, const void* element) {
  if (i < 0) return;
  if (i >= capacity_) reserve(i + 1);
  std::memcpy(get(i), element, element_size_);
  if (i >= count_) count_ = i + 1;
}

void value_array::append(const void* element) {
  // Only a full array is grown: reserve(count + 1) on a roomy array would shrink it.
  if (count_ == capacity_) reserve(count_ + 1);
  std::memcpy(get(count_), element, element_size_);
  ++count_;
}

void value_array::pop(void* out) {
  if (count_ <= 0) return;
  // The count drops first, so get(count_) then addresses the element being removed. On an empty
  // array out stays unwritten.
  --count_;
  if (out) std::memcpy(out, get(count_), element_size_);
}

void value_array::remove_at(int32_t i) {
  if (i < 0 || i >= count_) return;
  // Source and destination overlap, hence memmove. For the last element the length is zero and
  // only the count changes.
  std::memmove(get(i), get(i + 1), static_cast<size_t>(element_size_) * (count_ - i - 1));
  --count_;
}

bool value_array::remove_value(const void* element) {
  for (int32_t i = 0; i < count_; ++i) {
    if (std::memcmp(get(i), element, element_size_) == 0) {
      remove_at(i);
      return true;
    }
  }
  return false;
}

// The element size is kept, so the array can be filled again afterwards.
void value_array::free_storage() {
  engine_free(data_);
  data_ = nullptr;
  capacity_ = 0;
  count_ = 0;
}

// ---- integer pairs ----

void sort_pairs(value_array& pairs) {
  // An odd last integer belongs to no pair and stays where it is.
  const int32_t n = pairs.count() / 2;
  auto at = [&](int32_t k) { return static_cast<int32_t*>(pairs.get(2 * k)); };
  // Each pair is put in order before the pairs are compared, since the comparison below reads the
  // first value as the smaller one. For example (5,2),(1,9) becomes (2,5),(1,9) here and
  // (1,9),(2,5) after the selection sort.
  for (int32_t k = 0; k < n; ++k) {
    int32_t* p = at(k);
    if (p[0] > p[1]) std::swap(p[0], p[1]);
  }
  for (int32_t k = 0; k < n; ++k) {
    int32_t best = k;
    for (int32_t m = k + 1; m < n; ++m) {
      const int32_t* a = at(m);
      const int32_t* b = at(best);
      if (a[0] < b[0] || (a[0] == b[0] && a[1] < b[1])) best = m;
    }
    if (best != k) {
      int32_t* a = at(k);
      int32_t* b = at(best);
      std::swap(a[0], b[0]);
      std::swap(a[1], b[1]);
    }
  }
}

bool find_pair(const value_array& pairs, int32_t a, int32_t b) {
  // With no pairs hi starts at -1 and the loop is skipped.
  int32_t lo = 0, hi = pairs.count() / 2 - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const auto* p = static_cast<const int32_t*>(pairs.get(2 * mid));
    if (p[0] == a && p[1] == b) return true;
    if (p[0] < a || (p[0] == a && p[1] < b)) lo = mid + 1;
    else hi = mid - 1;
  }
  return false;
}

// ---- pointer_list ----

void pointer_list::reserve(int32_t n) {
  if (capacity_ >= n) return;
  // Getting here with n up to 10 means the capacity is still 0 and there is no block, so claiming
  // the inline slots takes no allocation.
  if (n <= 10) {
    capacity_ = 10;
    return;
  }
  auto** block = static_cast<void**>(engine_alloc(checked_size(sizeof(void*), static_cast<size_t>(n))));
  // The copy must come before the release, because items() reads the old block, or the inline
  // slots when there is none.
  std::memcpy(block, items(), sizeof(void*) * static_cast<size_t>(capacity_));
  engine_free(block_);
  block_ = block;
  capacity_ = n;
}

void pointer_list::append(void* item) {
  // Plain appending takes the capacity through 0, 10, 30, 50.
  if (count_ == capacity_) reserve(capacity_ == 0 ? 10 : capacity_ + 20);
  items()[count_++] = item;
}

void pointer_list::add_unique(void* item) {
  if (!contains(item)) append(item);
}

bool pointer_list::contains(const void* item) const {
  for (int32_t i = 0; i < count_; ++i)
    if (items()[i] == item) return true;
  return false;
}

void pointer_list::append_all(const pointer_list& other) {
  const int32_t before = count_;
  try {
    for (int32_t i = 0; i < other.count_; ++i) append(other.items()[i]);
  } catch (...) {
    // Restoring the count is enough to undo the appends; capacity gained on the way is kept.
    count_ = before;
    throw;
  }
}

void pointer_list::set(int32_t i, void* item) {
  if (i < 0) return;
  if (i >= capacity_) reserve(i + 1);
  items()[i] = item;
  if (i >= count_) count_ = i + 1;
}

// Closes the gap and keeps the order, so a sorted list stays sorted, unlike with remove_value.
void* pointer_list::remove_at(int32_t i) {
  if (i < 0 || i >= count_) return nullptr;
  void* removed = items()[i];
  std::memmove(items() + i, items() + i + 1, sizeof(void*) * static_cast<size_t>(count_ - i - 1));
  --count_;
  return removed;
}

int32_t pointer_list::remove_value(void* item) {
  for (int32_t i = 0; i < count_; ++i) {
    if (items()[i] == item) {
      items()[i] = items()[count_ - 1];
      --count_;
      return 1;
    }
  }
  return 0;
}

void* pointer_list::pop() { return count_ > 0 ? items()[--count_] : nullptr; }

// Covers the whole capacity, not just the counted items, and counts every slot as an item. A list
// with capacity 0 stays empty, so reserve comes first.
void pointer_list::fill_zero() {
  for (int32_t i = 0; i < capacity_; ++i) items()[i] = nullptr;
  count_ = capacity_;
}

void pointer_list::free_storage() {
  engine_free(block_);
  block_ = nullptr;
  capacity_ = 0;
  count_ = 0;
  last_hit_ = -1;
}

void pointer_list::sort_by_key(key_fn key) {
  void** it = items();
  for (int32_t k = 0; k < count_; ++k) {
    int32_t best = k;
    int32_t best_key = key(it[k]);
    for (int32_t m = k + 1; m < count_; ++m) {
      const int32_t km = key(it[m]);
      if (km < best_key) {
        best = m;
        best_key = km;
      }
    }
    if (best != k) std::swap(it[k], it[best]);
  }
  last_hit_ = -1;
}

void* pointer_list::find_by_key(int32_t key, key_fn fn) {
  void** it = items();
  // The remembered position may be stale after removals or changes, so its range and key are
  // checked again before it is used.
  if (last_hit_ >= 0 && last_hit_ < count_ && fn(it[last_hit_]) == key) return it[last_hit_];
  int32_t lo = 0, hi = count_ - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int32_t k = fn(it[mid]);
    if (k == key) {
      last_hit_ = mid;
      return it[mid];
    }
    if (k < key) lo = mid + 1;
    else hi = mid - 1;
  }
  return nullptr;
}

// ---- object_pool ----

object_pool::object_pool(maker_fn maker, int32_t limit)
    : value_array(static_cast<int32_t>(sizeof(void*))), maker_(maker), limit_(limit) {}

// The base destructor releases only the array of handles, so the spare objects must be freed
// first.
object_pool::~object_pool() { pool_clear(); }

handle_object* object_pool::pool_take() {
  if (count() == 0) pool_refill(1);
  auto* obj = pop_item<handle_object*>();
  // Spares are unlocked while the pool is unlocked and locked while it is locked. Locking only in
  // the first case hands out a locked object either way without locking it twice.
  if (!pool_locked()) obj->lock();
  return obj;
}

void object_pool::pool_give(handle_object* obj) {
  if (!obj) return;
  if (count() >= limit_) {
    free_object(obj);
    return;
  }
  if (!pool_locked()) obj->unlock();
  try {
    append_item(obj);
  } catch (...) {
    // Undoes the unlock, so that the caller gets the object back in the state it was passed in.
    if (!pool_locked()) obj->lock();
    throw;
  }
}

void object_pool::pool_refill(int32_t n) {
  while (count() < n) {
    handle_object* obj = create();
    if (!obj) raise_error(kOutOfMemory);
    try {
      pool_give(obj);
    } catch (...) {
      // The pool did not take the object and no one else holds it, so it is freed here.
      free_object(obj);
      throw;
    }
  }
}

void object_pool::pool_lock_all() {
  // A second call must not lock the spares again, as pool_unlock_all unlocks each of them once.
  if (pool_locked()) return;
  for (int32_t i = 0; i < count(); ++i) spare(i)->lock();
  pool_locked_ = 1;
}

void object_pool::pool_unlock_all() {
  if (pool_locked()) {
    for (int32_t i = 0; i < count(); ++i) spare(i)->unlock();
    pool_locked_ = 0;
  }
  while (count() > 10) free_object(pop_item<handle_object*>());
}

void object_pool::pool_clear() {
  while (count() > 0) free_object(pop_item<handle_object*>());
}

// ---- blocks and matrices ----

void* alloc_block(size_t n, size_t size) { return engine_alloc(checked_size(n, size)); }
Extended* alloc_real_vector(size_t n) { return static_cast<Extended*>(alloc_block(n, sizeof(Extended))); }
int32_t* alloc_long_vector(size_t n) { return static_cast<int32_t*>(alloc_block(n, sizeof(int32_t))); }

void vector_fill_zero(Extended* v, size_t n) {
  for (size_t i = 0; i < n; ++i) v[i] = 0;
}

void vector_copy(const Extended* src, Extended* dst, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = src[i];
}

Extended vector_max(const Extended* v, size_t n) {
  Extended m = -std::numeric_limits<Extended>::infinity();
  for (size_t i = 0; i < n; ++i)
    if (v[i] > m) m = v[i];
  return m;
}

size_t matrix_rows_per_chunk(size_t rows, size_t columns, size_t size) {
  const size_t width = checked_size(columns, size);
  // Rows of no width all share one chunk. The result is at least 1 because alloc_matrix divides by
  // it.
  if (width == 0) return rows > 0 ? rows : 1;
  const size_t per = kMatrixChunkBytes / width;
  return per > 0 ? per : 1;  // a row wider than a chunk gets a chunk of its own
}

void** alloc_matrix(size_t rows, size_t columns, size_t size) {
  const size_t width = checked_size(columns, size);
  const size_t per = matrix_rows_per_chunk(rows, columns, size);
  const size_t chunks = rows == 0 ? 0 : (rows + per - 1) / per;
  // One entry per row and per chunk, plus the two closing nulls. With 400 rows of 100 four-byte
  // columns, a row takes 400 bytes and a chunk holds 65500 / 400 = 163 rows, giving 3 chunks, the
  // last with 74 rows, and 405 entries.
  const size_t entries = rows + chunks + 2;
  if (entries < rows) raise_error(kOutOfMemory);
  auto** table = static_cast<void**>(alloc_block(entries, sizeof(void*)));
  // Clearing the table supplies both closing nulls and lets the failure path tell unfilled chunk
  // entries from allocated ones.
  for (size_t i = 0; i < entries; ++i) table[i] = nullptr;
  void** chunk_part = table + rows + 1;
  try {
    for (size_t k = 0; k < chunks; ++k) {
      const size_t first = k * per;
      const size_t here = (k + 1 == chunks) ? rows - first : per;
      auto* chunk = static_cast<uint8_t*>(engine_alloc(checked_size(here, width)));
      chunk_part[k] = chunk;
      for (size_t r = 0; r < here; ++r) table[first + r] = chunk + r * width;
    }
  } catch (...) {
    for (size_t k = 0; k < chunks; ++k) engine_free(chunk_part[k]);
    engine_free(table);
    throw;
  }
  return table;
}

Extended** alloc_real_matrix(size_t rows, size_t columns) {
  return reinterpret_cast<Extended**>(alloc_matrix(rows, columns, sizeof(Extended)));
}

// Memory is released through the chunk references, so exchanging row references within the table
// does no harm, but setting one to null would end the row scan early.
void free_matrix(void** table) {
  if (!table) return;
  // Row references are never null (a zero-width row still points into its chunk), so the
  // first null ends them; the chunk references follow up to the next null.
  void** p = table;
  while (*p) ++p;
  ++p;
  while (*p) engine_free(*p++);
  engine_free(table);
}

// Goes row by row because rows in different chunks are not contiguous.
void matrix_fill_zero(Extended** m, size_t rows, size_t columns) {
  for (size_t r = 0; r < rows; ++r) vector_fill_zero(m[r], columns);
}

void matrix_copy_square(Extended* const* src, Extended** dst, size_t n) {
  for (size_t r = 0; r < n; ++r) vector_copy(src[r], dst[r], n);
}

// ---- pair_bits ----

void pair_bits::init(int32_t n) {
  shift_ = 5;
  side_ = 32;
  while (side_ < n) {
    // The largest side is 2^30; doubling that would overflow int32_t.
    if (side_ > (1 << 29)) raise_error(kOutOfMemory);
    side_ *= 2;
    ++shift_;
  }
  if (side_ > 32) {
    block_ = static_cast<uint32_t*>(
        alloc_block(checked_size(static_cast<size_t>(side_), static_cast<size_t>(side_)) / 32, sizeof(uint32_t)));
  }
}

void pair_bits::free() {
  engine_free(block_);
  block_ = nullptr;
  shift_ = 5;
  side_ = 32;
}

void pair_bits::clear() {
  std::memset(words(), 0, static_cast<size_t>(side_) * static_cast<size_t>(side_) / 8);
}

bool pair_bits::test(int32_t i, int32_t j) const {
  if (i < 0 || j < 0 || i >= side_ || j >= side_) return false;
  return (words()[word_index(i, j)] & bit_mask(j)) != 0;
}

// Writes both (i, j) and (j, i) to keep the matrix symmetric; on the diagonal they are the same
// bit. The limit is the side, not the n given to init.
void pair_bits::set(int32_t i, int32_t j, bool on) {
  if (i < 0 || j < 0 || i >= side_ || j >= side_) return;
  uint32_t* w = words();
  if (on) {
    w[word_index(i, j)] |= bit_mask(j);
    w[word_index(j, i)] |= bit_mask(i);
  } else {
    w[word_index(i, j)] &= ~bit_mask(j);
    w[word_index(j, i)] &= ~bit_mask(i);
  }
}

void pair_bits::set_and_combine(int32_t i, int32_t j, bool on, const pair_bits& a, const pair_bits& b,
                                const pair_bits& c, pair_bits& out) {
  set(i, j, on);
  if (i < 0 || j < 0 || i >= side_ || j >= side_) return;
  // Whole words are combined, so the 31 neighbouring columns in out are refreshed too. The bit is
  // set beforehand so that the result is current when this matrix is also a, b or c.
  for (size_t k : {word_index(i, j), word_index(j, i)})
    out.words()[k] = a.words()[k] & b.words()[k] & c.words()[k];
}

bool pair_bits::next(int32_t i, int32_t* cursor) const {
  if (i < 0 || i >= side_) return false;
  for (int32_t j = *cursor < -1 ? 0 : *cursor + 1; j < side_;) {
    // The mask drops the columns before j. With j = 5 and column 9 set, the bit 1 << 22 survives,
    // 9 leading zeros are counted and the cursor becomes 9. The zero test is needed because
    // __builtin_clz is undefined for 0.
    const uint32_t w = words()[word_index(i, j)] & (0xFFFFFFFFu >> (j & 31));
    if (w != 0) {
      *cursor = (j & ~31) + __builtin_clz(w);
      return true;
    }
    // Moves on to the first column of the next word, where the mask keeps all 32 bits.
    j = (j & ~31) + 32;
  }
  return false;
}

}  // namespace eng
