/*
 * Checks how the engine creates, recycles and looks up its objects, and how a property value
 * switches between constant and formula. The Factory tests work on the manager that StartedEngine
 * supplies, while the PropertyValue tests need no engine. Many checks compare addresses, so they
 * hold only while nothing else takes from the same pool between giving an object back and asking
 * for the next.
 */
#include "engine/body.h"
#include "engine/engine_manager.h"
#include "engine/fault.h"
#include "engine/force_element.h"
#include "engine/pair_set.h"
#include "engine/point.h"
#include "engine/property_value.h"
#include "engine/value_fields.h"
#include "engine/world_objects.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace eng;

using Factory = StartedEngine;

// The record type groups several kinds: 1201, 1202 and 1203 all answer 1200, and 1302 answers
// 1310. The kind code stays the type asked for in every row but 40, which answers 0.
TEST_F(Factory, TypeCodeTable) {
  struct row {
    int32_t type, kind_code, record_type;
    bool pooled;
  };
  const row rows[] = {
      {40, 0, 40, false},       {203, 203, 203, true},     {204, 204, 204, true},
      {1201, 1201, 1200, false}, {1202, 1202, 1200, false}, {1203, 1203, 1200, false},
      {1251, 1251, 0, false},    {1301, 1301, 1301, true},   {1302, 1302, 1310, true},
      {1303, 1303, 1303, true},  {1310, 1310, 1310, true},   {1500, 1500, 1500, true},
      {1600, 1600, 1600, false}, {1701, 1701, 1701, false},  {1800, 1800, 1800, false},
      {1802, 1802, 1800, false},
  };
  for (const row& r : rows) {
    world_object* obj = create_object(manager(), r.type);
    EXPECT_EQ(obj->kind_code(), r.kind_code) << r.type;
    EXPECT_EQ(obj->record_type(), r.record_type) << r.type;
    destroy_object(manager(), obj);
    // A pooled object comes back from its pool for the next request.
    world_object* again = create_object(manager(), r.type);
    // For a type without a pool the second address may or may not equal the first, so nothing is
    // asserted about it.
    if (r.pooled) {
      EXPECT_EQ(again, obj) << r.type;
    }
    destroy_object(manager(), again);
  }
}

// 1200 is among these although bodies report it as their record type: a record type is not
// necessarily a type that can be created.
TEST_F(Factory, UnknownTypeCodesRaise1360) {
  for (int32_t type : {0, 1, 666, 1200, 1252, 1253, 1304, 9999, -1}) {
    try {
      create_object(manager(), type);
      // Reached only when create_object returns; without it a type wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << type;
    } catch (const engine_failure& f) {
      EXPECT_EQ(f.code, kUnknownType) << type;
    }
  }
}

TEST_F(Factory, ARecycledPointKeepsNothingOfItsFormerUse) {
  auto* p = static_cast<point*>(create_object(manager(), 1500));
  p->id = 17;
  p->index = 3;
  p->mark = 9;
  p->body_id = 4;
  p->fields = static_cast<value_fields*>(create_object(manager(), 1600));
  destroy_object(manager(), p);
  auto* q = static_cast<point*>(create_object(manager(), 1500));
  // The zero checks below prove something only if this is the same memory, hence the assert.
  ASSERT_EQ(q, p);
  EXPECT_EQ(q->id, 0);
  EXPECT_EQ(q->index, 0);
  EXPECT_EQ(q->mark, 0);
  EXPECT_EQ(q->body_id, 0);
  // The value fields went with their owner, so a pointer left here would dangle and be destroyed a
  // second time.
  EXPECT_EQ(q->fields, nullptr);
  destroy_object(manager(), q);
}

// Both types take the same memory in turn, so the kind must be set at each creation and not kept
// from the former use.
TEST_F(Factory, AContactAndAnElementShareAPoolButNotTheirKind) {
  auto* e = static_cast<force_element*>(create_object(manager(), 1302));
  EXPECT_EQ(e->kind_code(), 1302);
  destroy_object(manager(), e);
  auto* f = static_cast<force_element*>(create_object(manager(), 1310));
  EXPECT_EQ(f, e);
  EXPECT_EQ(f->kind_code(), 1310);
  destroy_object(manager(), f);
}

TEST_F(Factory, UnlockingTheManagerTrimsItsPoolsToTen) {
  world_object* made[50];
  // All fifty are made before any is destroyed; creating and destroying one at a time would keep
  // reusing a single object and never fill the pool.
  for (auto*& m : made) m = create_object(manager(), 1500);
  for (auto* m : made) destroy_object(manager(), m);
  // At least fifty, because the pool may already hold points from earlier.
  EXPECT_GE(manager().pool(3).count(), 50);
  manager().unlock();
  EXPECT_EQ(manager().pool(3).count(), 10);
  manager().lock();
}

TEST_F(Factory, ValueFieldsAreLockedAndReleasedWithTheirOwner) {
  auto* p = create_object(manager(), 1500);
  auto* vf = static_cast<value_fields*>(create_object(manager(), 1600));
  p->fields = vf;
  p->unlock();
  EXPECT_EQ(vf->locked, 0);
  p->lock();
  EXPECT_EQ(vf->locked, 1);
  EXPECT_EQ(p->get_value_fields(), vf);
  destroy_object(manager(), p);  // destroys the value fields too (ASan would see a leak)
}

TEST_F(Factory, RecordPoolsFillBlocksOfAHundredAndReuseTheLowestFreeRecord) {
  void* recs[101];
  for (auto*& r : recs) r = record_pool_take(manager(), 202);
  record_pool& pool = manager().records(202);
  EXPECT_EQ(pool.used_in_block(0), 100);
  EXPECT_EQ(static_cast<pool_record_header*>(recs[99])->block, 0);
  EXPECT_EQ(static_cast<pool_record_header*>(recs[100])->block, 1);
  EXPECT_EQ(pool.record_number(recs[100]), 100);
  // This leaves one gap in block 0 while block 1 still has 99 free records, so getting this record
  // back shows that the lowest free one wins.
  record_pool_give(manager(), 202, recs[42]);
  void* again = record_pool_take(manager(), 202);
  EXPECT_EQ(again, recs[42]);
  EXPECT_EQ(static_cast<pool_record_header*>(again)->in_use, 1);
  // The edge pool (201) is a pool of its own.
  void* edge = record_pool_take(manager(), 201);
  EXPECT_EQ(manager().records(201).record_number(edge), 0);
  record_pool_give(manager(), 201, edge);
  // Record 42 was taken again at its old address, so this loop gives it back exactly once.
  for (auto* r : recs) record_pool_give(manager(), 202, r);
}

TEST_F(Factory, RecordPoolsGrowPastTenThousandRecords) {
  record_pool pool(kPoolRecordBytes);
  std::vector<void*> taken;
  for (int i = 0; i < 10001; ++i) taken.push_back(pool.take());
  // 10001 records fill 100 blocks of 100 and put one record in the next, whose number is 100 * 100
  // + 0 = 10000.
  EXPECT_EQ(pool.block_count(), 101);
  EXPECT_EQ(pool.record_number(taken.back()), 10000);
  // A block whose records all come back is kept, and its records are taken again first.
  for (int i = 10000; i < 10001; ++i) pool.give(taken[i]);
  for (int i = 0; i < 10000; ++i) pool.give(taken[i]);
  EXPECT_EQ(pool.used_in_block(0), 0);
  EXPECT_EQ(pool.block_count(), 101);
  // Records come back by position, not by order of return: the last one given was number 9999, yet
  // the first taken is number 0. The 150 takes use up block 0 and half of block 1.
  for (int i = 0; i < 150; ++i) EXPECT_EQ(pool.take(), taken[size_t(i)]) << i;
  EXPECT_EQ(pool.used_in_block(0), 100);
  EXPECT_EQ(pool.used_in_block(1), 50);
  for (int i = 0; i < 150; ++i) pool.give(taken[size_t(i)]);
}

TEST_F(Factory, ContainerFindsGroundAndObjectsByTypeAndId) {
  world_objects c;
  auto* oval = create_object(manager(), 1202);
  oval->id = 5;
  auto* poly = create_object(manager(), 1201);
  poly->id = 7;
  auto* vf = create_object(manager(), 1600);
  // The same id as the oval: an id is told apart only together with its type.
  vf->id = 5;
  auto* strict = create_object(manager(), 1802);
  strict->id = 8;
  for (auto* o : {oval, poly, vf, strict}) c.read_list.append_handle(o);
  c.merge_read_list(manager());
  EXPECT_EQ(c.read_list.count(), 0);
  EXPECT_EQ(c.object_list.count(), 4);
  EXPECT_EQ(c.objects_locked, 0);
  EXPECT_EQ(oval->locked, 0);
  // Id 0 finds the ground and its reference point, which are members of the container and not
  // counted among the four listed objects.
  EXPECT_EQ(c.find_object(1200, 0), &c.ground);
  EXPECT_EQ(c.find_object(1500, 0), &c.ground.reference_point);
  EXPECT_EQ(c.find_object(1200, 5), oval);
  EXPECT_EQ(c.find_object(1200, 7), poly);  // one search finds every kind of body
  EXPECT_EQ(c.find_object(1600, 5), vf);
  EXPECT_EQ(c.find_object(0, 5), oval);     // any type: the first read
  EXPECT_EQ(c.find_object(1800, 8), strict);
  EXPECT_EQ(c.find_object(1500, 5), nullptr);
  c.set_time(2.5L);
  EXPECT_EQ(c.world_time(), 2.5L);
  EXPECT_EQ(c.time_record.count, 1);
  EXPECT_EQ(c.time_record.record_kind, 1);
  EXPECT_EQ(c.fallback_record.record_kind, 9);
  EXPECT_EQ(c.placeholder_element.kind_code(), 1310);
  c.empty_container(manager());
  EXPECT_EQ(c.object_list.count(), 0);
  c.release_embedded(manager());
}

TEST_F(Factory, AFailedMergeDestroysTheObjectsNotMerged) {
  world_objects c;
  auto* kept = create_object(manager(), 1600);
  c.read_list.append_handle(kept);
  c.merge_read_list(manager());
  // Enough objects that the list, sized for one so far, has to grow; the refused allocation then
  // makes the merge fail.
  for (int i = 0; i < 30; ++i) c.read_list.append_handle(create_object(manager(), 1600));
  {
    alloc_failure_scope refuse(0);
    EXPECT_THROW(c.merge_read_list(manager()), engine_failure);
  }
  // Only the object merged earlier remains. The read list must end empty too, or it would point at
  // destroyed objects.
  EXPECT_EQ(c.object_list.count(), 1);
  EXPECT_EQ(c.read_list.count(), 0);
  EXPECT_EQ(c.objects_locked, 0);
  c.empty_container(manager());
  c.release_embedded(manager());
}

}  // namespace

namespace {

using namespace eng;

TEST(PropertyValue, TextsConstantsAndClearing) {
  property_value v;
  EXPECT_EQ(v.is_formula, 0);
  EXPECT_EQ(v.value, 0);
  set_text(v, "1234567890123456789");  // 19 characters: inline
  EXPECT_EQ(v.long_text, nullptr);
  EXPECT_STREQ(v.text(), "1234567890123456789");
  set_text(v, "12345678901234567890");  // 20: a copy of its own
  ASSERT_NE(v.long_text, nullptr);
  // The source is the very buffer being replaced, so it has to be copied before it is released.
  set_text(v, v.text());  // its own text survives being set again
  EXPECT_STREQ(v.text(), "12345678901234567890");
  EXPECT_EQ(v.is_formula, 1);
  // Set by hand, so that the check below shows set_constant clearing it.
  v.compiled = 1;
  set_constant(v, 2.5L);
  EXPECT_EQ(v.is_formula, 0);
  EXPECT_EQ(v.compiled, 0);
  EXPECT_EQ(v.long_text, nullptr);
  EXPECT_EQ(evaluate(v), 2.5L);
  force_value(v, 4);
  EXPECT_EQ(v.forced, 1);
  EXPECT_EQ(evaluate(v), 4);
  property_value target;
  copy_constant(target, v);
  EXPECT_EQ(target.value, 4);
  set_text(v, "t");
  // The target still holds 4 from the copy before, so reading 0 afterwards proves it was
  // overwritten.
  copy_constant(target, v);  // from a formula: the constant 0
  EXPECT_EQ(target.is_formula, 0);
  EXPECT_EQ(target.value, 0);
  clear_value(v);
  EXPECT_EQ(v.is_formula, 0);
  EXPECT_STREQ(v.text(), "");
}

TEST(PropertyValue, AFormulaWithoutCodeIsNoNumber) {
  property_value v;
  set_text(v, "x+1");
  try {
    evaluate(v);
    ADD_FAILURE();
  } catch (const engine_failure& f) {
    EXPECT_EQ(f.code, kWorldFormula);
  }
  // The same call that raised above now returns without raising; the value is 0 because this
  // formula has never been evaluated.
  v.busy = 1;  // while busy a formula answers its last value
  EXPECT_EQ(evaluate(v), 0);
}

}  // namespace
