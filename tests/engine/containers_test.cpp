/*
 * Checks the engine's storage helpers and small geometry types by driving them through short
 * sequences and comparing exact capacities, counts, contents and error codes. Failures are
 * provoked on purpose, either with sizes that overflow or with an alloc_failure_scope, which
 * refuses allocations while it is in scope. Many tests run one object through several steps, so
 * later expectations depend on the state that earlier calls left. Live-object counts and element
 * addresses serve to show that memory is owned and laid out as expected.
 */
#include "engine/containers.h"
#include "engine/fault.h"
#include "engine/memory.h"
#include "engine/pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace eng;

// Turns a thrown engine_failure into its code so that it can be compared. Zero means nothing was
// thrown, and other exception types pass through to the test framework. The plain function pointer
// accepts only lambdas that capture nothing.
int32_t code_of(void (*fn)()) {
  try {
    fn();
  } catch (const engine_failure& f) {
    return f.code;
  }
  return 0;
}

TEST(EngineAlloc, BlocksBeyondTheOldCapAreGiven) {
  void* p = engine_alloc(65501);
  ASSERT_NE(p, nullptr);
  engine_free(p);
  p = engine_alloc(1 << 20);
  ASSERT_NE(p, nullptr);
  engine_free(p);
}

TEST(EngineAlloc, RefusalAndOverflowRaiseOutOfMemory) {
  {
    // The inner braces end the refusal here, so the two checks below must fail through their sizes
    // alone.
    alloc_failure_scope refuse(0);
    EXPECT_EQ(code_of([] { engine_alloc(16); }), kOutOfMemory);
  }
  EXPECT_EQ(code_of([] { checked_size(SIZE_MAX / 2, 3); }), kOutOfMemory);
  // SIZE_MAX / 8 elements overflow size_t as soon as an element is wider than 8 bytes. engine_free
  // is reached only if the allocation wrongly succeeds.
  EXPECT_EQ(code_of([] { engine_free(alloc_real_vector(SIZE_MAX / 8)); }), kOutOfMemory);
}

TEST(ValueArray, ReserveFollowsTheCapacitySteps) {
  struct step {
    int32_t count_before, reserve, capacity_after;
  };
  // Growth by at least 20, shrinks of less than 20 skipped, never below count.
  const step steps[] = {{0, 15, 20}, {0, 25, 40}, {0, 35, 40}, {5, 10, 10}, {5, 3, 10}, {5, 40, 40}};
  // One array runs through all the rows, so their order matters. Reserving 25 at capacity 20 grows
  // by 20 to 40, and 35 would save only 5, so 40 stays. With five items, 10 shrinks by 30, while 3
  // is raised to the count of 5 and again saves only 5.
  value_array a(4);
  for (const step& s : steps) {
    while (a.count() < s.count_before) a.append_item<int32_t>(a.count());
    a.reserve(s.reserve);
    EXPECT_EQ(a.capacity(), s.capacity_after) << "reserve " << s.reserve;
  }
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(a.item<int32_t>(i), i);  // contents survive
}

TEST(ValueArray, SetExtendsCountAndEditsKeepOrder) {
  value_array a(4);
  a.reserve(3);
  // Writing at an index equal to the count extends the array by one, so these three calls raise
  // the count from 0 to 3.
  a.set_item<int32_t>(0, 10);
  a.set_item<int32_t>(1, 11);
  a.set_item<int32_t>(2, 12);
  EXPECT_EQ(a.count(), 3);
  a.append_item<int32_t>(13);
  a.remove_at(1);
  // remove_value takes the address of the value to look for. The temporary holding 12 lives until
  // the end of this statement, which is long enough for the call.
  EXPECT_TRUE(a.remove_value(&(const int32_t&)12));
  ASSERT_EQ(a.count(), 2);
  EXPECT_EQ(a.item<int32_t>(0), 10);
  EXPECT_EQ(a.pop_item<int32_t>(), 13);
  a.free_storage();
  EXPECT_EQ(a.capacity(), 0);
  // Elements of any size are copied whole.
  value_array e(sizeof(Extended));
  e.append_item<Extended>(1.25L);
  EXPECT_EQ(e.item<Extended>(0), 1.25L);
}

TEST(Pairs, SortAndFind) {
  value_array p(4);
  // The array holds single integers, and two neighbours form a pair: (5,2), (1,9), (3,1), (1,4).
  // Sorting first puts the smaller number of a pair in front, so (3,1) becomes (1,3), then orders
  // the pairs by first and second number.
  for (int32_t v : {5, 2, 1, 9, 3, 1, 1, 4}) p.append_item(v);
  sort_pairs(p);
  const int32_t expected[] = {1, 3, 1, 4, 1, 9, 2, 5};
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(p.item<int32_t>(i), expected[i]);
  EXPECT_TRUE(find_pair(p, 2, 5));
  EXPECT_TRUE(find_pair(p, 1, 4));
  // The lookup does not swap its arguments: the pair is stored as (2,5), so asking for (5,2) finds
  // nothing.
  EXPECT_FALSE(find_pair(p, 5, 2));
  // Both 3 and 4 occur in the array, but in different pairs.
  EXPECT_FALSE(find_pair(p, 3, 4));
}

TEST(PointerList, TenInlineThenABlockOfThirty) {
  pointer_list l;
  // The integers stay uninitialized because only their addresses are used.
  int items[11];
  for (int i = 0; i < 10; ++i) l.append(&items[i]);
  EXPECT_TRUE(l.uses_inline_slots());
  EXPECT_EQ(l.capacity(), 10);
  l.append(&items[10]);
  EXPECT_FALSE(l.uses_inline_slots());
  EXPECT_EQ(l.capacity(), 30);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(l[i], &items[i]);
}

TEST(PointerList, RemoveValueMovesTheLastIntoThePlace) {
  pointer_list l;
  int a, b, c;
  l.append(&a);
  l.append(&b);
  l.append(&c);
  EXPECT_EQ(l.remove_value(&a), 1);
  EXPECT_EQ(l.count(), 2);
  // Order is not kept on removal by value: a, b, c becomes c, b.
  EXPECT_EQ(l[0], &c);
  EXPECT_EQ(l.remove_value(&a), 0);
  l.add_unique(&b);
  EXPECT_EQ(l.count(), 2);
  EXPECT_EQ(l.remove_at(0), &c);
  EXPECT_EQ(l.pop(), &b);
  EXPECT_EQ(l.pop(), nullptr);
}

struct keyed {
  int32_t key;
};
int32_t key_of(const void* p) { return static_cast<const keyed*>(p)->key; }

TEST(PointerList, SortByKeyThenFindByKey) {
  keyed k[] = {{9}, {4}, {6}, {1}, {12}};
  pointer_list l;
  for (auto& x : k) l.append(&x);
  l.sort_by_key(key_of);
  const int32_t order[] = {1, 4, 6, 9, 12};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(l.at<keyed>(i)->key, order[i]);
  for (auto& x : k) EXPECT_EQ(l.find_by_key(x.key, key_of), &x);
  EXPECT_EQ(l.find_by_key(6, key_of), &k[2]);  // the remembered hit
  // Key 5 falls between the present keys 4 and 6, so a search that settles for a neighbour would
  // fail here.
  EXPECT_EQ(l.find_by_key(5, key_of), nullptr);
}

TEST(PointerList, AppendAllRestoresTheCountOnFailure) {
  pointer_list a, b;
  int x[30];
  for (int i = 0; i < 10; ++i) a.append(&x[i]);
  for (int i = 10; i < 30; ++i) b.append(&x[i]);
  // The refusal starts after both lists are filled, because the 20 entries of b already need a
  // block. The ten inline slots of a are full, so appending must allocate and fails.
  alloc_failure_scope refuse(0);
  EXPECT_THROW(a.append_all(b), engine_failure);
  EXPECT_EQ(a.count(), 10);
}

// Counts constructions minus destructions, so a leaked spare or a double delete changes the
// number.
struct counted : handle_object {
  static int alive;
  counted() { ++alive; }
  ~counted() override { --alive; }
};
int counted::alive = 0;
handle_object* make_counted() { return new counted(); }

TEST(ObjectPool, KeepsAtMostItsLimitAndTrimsToTenOnUnlock) {
  {
    object_pool pool(make_counted, 200);
    pool.pool_refill(200);
    EXPECT_EQ(pool.count(), 200);
    EXPECT_EQ(counted::alive, 200);
    pool.pool_give(new counted());  // a full pool frees what it is given
    EXPECT_EQ(pool.count(), 200);
    EXPECT_EQ(counted::alive, 200);
    pool.pool_lock_all();
    handle_object* taken = pool.pool_take();
    EXPECT_EQ(taken->locked, 1);
    // The object goes back before the unlock, which makes 200 spares again, and the unlock then
    // has 190 to free.
    pool.pool_give(taken);
    pool.pool_unlock_all();
    EXPECT_EQ(pool.count(), 10);
    EXPECT_EQ(counted::alive, 10);
    for (int32_t i = 0; i < pool.count(); ++i) EXPECT_EQ(pool.spare(i)->locked, 0);
    handle_object* fresh = pool.pool_take();  // unlocked pool: the object is locked for use
    EXPECT_EQ(fresh->locked, 1);
    // A taken object belongs to the caller. The nine spares left are freed when the pool goes out
    // of scope, hence the count of 0 after the block.
    free_object(fresh);
  }
  EXPECT_EQ(counted::alive, 0);
}

TEST(Matrix, ChunksHoldWholeRowsAndEveryRowIsReachable) {
  struct row {
    size_t rows, columns, size, per_chunk;
  };
  // Rows of 100 entries of 10 bytes take 1000 bytes and 65 share a chunk, so 131 rows split into
  // 65, 65 and 1. With zero width the figure is the row count, 4.
  const row cases[] = {
      {65, 100, 10, 65},    // exactly one full chunk
      {130, 100, 10, 65},   // two full chunks
      {131, 100, 10, 65},   // a third chunk of one row
      {3, 10000, 10, 1},    // a row wider than a chunk still gets a chunk
      {4, 0, 16, 4},        // rows of no width never divide by zero
      {0, 5, 16, 818},      // no rows at all
  };
  for (const row& c : cases) {
    EXPECT_EQ(matrix_rows_per_chunk(c.rows, c.columns, c.size), c.per_chunk);
    void** m = alloc_matrix(c.rows, c.columns, c.size);
    for (size_t r = 0; r < c.rows; ++r) {
      ASSERT_NE(m[r], nullptr);
      std::memset(m[r], static_cast<int>(r), c.columns * c.size);
      // Rows are adjacent only within a chunk. The first row of a chunk, such as rows 65 and 130
      // of 131, may lie anywhere.
      if (r > 0 && r % c.per_chunk != 0) {
        EXPECT_EQ(static_cast<uint8_t*>(m[r]), static_cast<uint8_t*>(m[r - 1]) + c.columns * c.size);
      }
    }
    // The row table has one extra entry, a null after the last row, even when there are no rows.
    EXPECT_EQ(m[c.rows], nullptr);
    free_matrix(m);
  }
  Extended** a = alloc_real_matrix(3, 3);
  Extended** b = alloc_real_matrix(3, 3);
  matrix_fill_zero(a, 3, 3);
  a[2][1] = 7;
  matrix_copy_square(a, b, 3);
  EXPECT_EQ(b[2][1], 7);
  // The mirrored entry must stay 0, which catches a copy that transposes.
  EXPECT_EQ(b[1][2], 0);
  EXPECT_EQ(vector_max(b[2], 3), 7);
  EXPECT_EQ(vector_max(b[2], 0), -INFINITY);
  free_matrix(a);
  free_matrix(b);
}

TEST(PairBits, SideAndStorage) {
  pair_bits p;
  p.init(32);
  EXPECT_EQ(p.side(), 32);
  EXPECT_TRUE(p.uses_inline_storage());
  // The side is rounded up to a power of two: 33 becomes 64, which is 1 << 6.
  p.resize(33);
  EXPECT_EQ(p.side(), 64);
  EXPECT_EQ(p.shift(), 6);
  EXPECT_FALSE(p.uses_inline_storage());
}

TEST(PairBits, SetIsSymmetricAndNextWalksARow) {
  for (int32_t n : {32, 100}) {
    pair_bits p;
    p.init(n);
    p.clear();
    p.set(2, 5, true);
    EXPECT_TRUE(p.test(5, 2));
    // The search starts after the cursor, so -1 begins at column 0. A failed search leaves the
    // cursor on the last hit.
    int32_t cursor = -1;
    EXPECT_TRUE(p.next(5, &cursor));
    EXPECT_EQ(cursor, 2);
    EXPECT_FALSE(p.next(5, &cursor));
    EXPECT_EQ(cursor, 2);
    // Columns across word boundaries come in ascending order.
    const int32_t cols[] = {0, 31, 32, 63, n - 1};
    for (int32_t c : cols) p.set(7, c, true);
    std::vector<int32_t> seen;
    for (int32_t k = -1; p.next(7, &k);) seen.push_back(k);
    std::vector<int32_t> expected(std::begin(cols), std::end(cols));
    // At 32, columns 32 and 63 lie beyond the side and n - 1 repeats 31, so two columns remain.
    if (n == 32) expected = {0, 31};
    EXPECT_EQ(seen, expected) << n;
    p.set(2, 5, false);
    EXPECT_FALSE(p.test(2, 5));
    EXPECT_FALSE(p.test(5, 2));
  }
}

TEST(PairBits, SetAndCombineAndsTheWordsOfThreeMatrices) {
  pair_bits a, b, c, out, self;
  for (pair_bits* m : {&a, &b, &c, &out, &self}) {
    m->init(32);
    m->clear();
  }
  a.set(1, 3, true);
  a.set(1, 4, true);
  b.set(1, 3, true);
  b.set(1, 4, true);
  c.set(1, 3, true);
  // Bit (1,4) is set in a and b but not in c, so it must be missing from out.
  self.set_and_combine(1, 3, true, a, b, c, out);
  EXPECT_TRUE(self.test(3, 1));
  EXPECT_TRUE(out.test(1, 3));
  EXPECT_TRUE(out.test(3, 1));
  EXPECT_FALSE(out.test(1, 4));
}

TEST(Frames, ApplyInverseAndExactZeroAngle) {
  const frame f0 = frame_from_pose({1.5L, -2, 0});
  EXPECT_EQ(f0.cos, 1);
  EXPECT_EQ(f0.sin, 0);
  const vect2 moved = frame_apply(f0, {0.1L, 0.2L});
  // Exact comparison works because a cosine of 1 and a sine of 0 leave only the translation.
  EXPECT_EQ(moved.x, 0.1L + 1.5L);
  EXPECT_EQ(moved.y, 0.2L - 2);
  const frame f = frame_from_pose({3, 4, 0.7L});
  const vect2 p = frame_apply(f, {2, -1});
  const vect2 back = frame_apply(frame_inverse(f), p);
  EXPECT_NEAR(static_cast<double>(back.x), 2, 1e-15);
  EXPECT_NEAR(static_cast<double>(back.y), -1, 1e-15);
  EXPECT_EQ(frame_inverse(f).angle, -0.7L);
  // M_PI is a rounded double, so the cosine is tiny rather than 0 and the results need a
  // tolerance.
  const frame r = frame_from_angle(M_PI / 2);
  const vect2 q = frame_apply(r, {1, 0});
  EXPECT_NEAR(static_cast<double>(q.x), 0, 1e-15);
  EXPECT_NEAR(static_cast<double>(q.y), 1, 1e-15);
  EXPECT_EQ(frame_identity().cos, 1);
}

}  // namespace
