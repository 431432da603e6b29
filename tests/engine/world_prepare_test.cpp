/*
 * Builds record streams with world_stream, reads them into the fixture's world and checks what
 * reading, preparing and unpreparing leave behind. Reading refuses malformed records, while ids
 * that point from one record to another are looked up only by preparing, so each stage answers its
 * own failure codes. Records need not come in id order: preparing sorts and links them into the
 * world's lists. Unpreparing empties those lists but keeps the objects, so the same world can be
 * prepared again.
 */
#include "engine/body.h"
#include "engine/force_element.h"
#include "engine/pair_set.h"
#include "engine/point.h"
#include "engine/settings_object.h"
#include "engine/table_object.h"
#include "read_world_fixture.h"
#include "run_scene.h"

#include <numbers>

namespace {

using namespace eng;
using sktest::term;
using sktest::world_stream;

// Every record kind the engine reads: settings, the three body kinds, points, value fields,
// a table, pair sets in every mode, force elements of many kinds.
world_stream every_kind() {
  world_stream s;
  s.settings(1, 0.05L, 0.001L).values({0}).end();  // a recorder of one value
  // Five rows of two columns: (0,0), (2,0), (2,0), (2,1), (0,1). Without the repeat they are the
  // four corners of a 2 by 1 outline.
  s.table(20, 2, {0, 0, 2, 0, 2, 0, 2, 1, 0, 1});  // a repeated row
  s.end();
  // Bodies are written as 9, 4, 6 and points as 31, 30, 32, 33, so the id order checked after
  // preparing cannot come from the stream. The values sub-record makes the polygon a recorder.
  s.polygon(9, 20).body_record(5, 0, 0, 0, 0, 0, 2, 1).values({1, 2, 3}).end();
  s.oval(4, 3).body_record(0, 0, 0, 3, 4, 0, 2, 1).end();
  s.rectangle(6, 4, 2).body_record(2, 3, std::numbers::pi_v<long double> / 2, 0, 0, 2, 1, 1).end();
  s.point(31, 6, 1, 0).end();
  s.point(30, 4, 0, 1).end();
  s.point(32, 9, 0, 0).end();
  s.point(33, 0, 1, 1).end();
  // Sets 40 to 45 take modes 0 to 5. Modes 0 and 3 get body 4 as their reference, and mode 4 alone
  // is written as a collision set, hence the single entry in collision_set_list.
  for (int mode = 0; mode <= 5; ++mode)
    s.pair_set(40 + mode, mode, mode == 0 || mode == 3 ? 4 : -1, {6, 9}, mode == 4).end();
  s.element(50, -1, 0, {30, 31}, {{0, 0, 0, 5}}).end();                        // force
  s.element(51, -1, 0, {30, 31}, {{1, 0, 0, 2}}).end();                        // distance
  s.element(52, 4, 0.5L, {30, 31}, {{1, 0, 1, 0}}).end();                      // y in a frame
  s.element(53, 0, 0, {30, 31}, {{1, 0, 0, 0}, {1, 0, 1, 0}}).end();           // pin
  s.element(54, -1, 0, {32, 31}, {{1, 0, 0, 0}, {1, 0, 1, 0}, {1, 0, 2, 0}}).end();  // weld
  s.element(55, -1, 0, {30, 31}, {{0, 0, 0, 1}, {0, 0, 1, 1}, {0, 0, 2, 1}}).end();  // forces
  s.element(56, -1, 0, {30, 31, 32}, {{1, 2, 0, 9}}).end();                    // chain
  // The ends come from pair set 41 instead of points; its mode 1 over bodies 6 and 9 makes one
  // pair.
  s.element(57, -1, 0, {}, {{0, 0, 0, 1}}, 41).end();                          // pair force
  s.element(58, -1, 0, {33}, {{0, 0, 0, 1}}).end();                            // one point
  s.element(59, -1, 0, {33}, {{1, 0, 0, 1}}).end();                            // dropped
  return s;
}

TEST_F(WorldTest, EveryRecordKindIsReadPreparedStartedAndUnprepared) {
  ASSERT_EQ(read(every_kind()), 0);
  world_objects& w = enter();
  // The one-point element with a position term is dropped without an error.
  EXPECT_EQ(w.find_object(type_code::force_element, 59), nullptr);
  ASSERT_EQ(prepare(), 0);
  ASSERT_EQ(w.body_list.count(), 3);
  const int32_t body_ids[] = {4, 6, 9};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(w.body_list.at<body>(i)->id, body_ids[i]);
    EXPECT_EQ(w.body_list.at<body>(i)->index, i);
  }
  // The ground is numbered right after the last body: bodies hold 0 to 2, so it gets 3.
  EXPECT_EQ(w.ground.index, 3);
  EXPECT_EQ(w.point_list.count(), 4);
  EXPECT_EQ(w.point_list.at<point>(0)->id, 30);
  EXPECT_EQ(w.collision_set_list.count(), 1);
  EXPECT_EQ(w.settings.frame_step, 0.05L);
  // Recorders: the settings' (id 1) and the polygon's (id 9), in id order.
  ASSERT_EQ(w.recorder_list.count(), 2);
  EXPECT_EQ(w.recorder_list.at<world_object>(0)->id, 1);
  // Three bodies take 8 values each, four points 3 each, and the recorders add their 1 and 3
  // values: 24 + 12 + 4 = 40.
  EXPECT_EQ(frame_size(w), 3 * 8 + 4 * 3 + 1 + 3);

  // The kind depends on the terms, not on where the ends come from: a lone force term on component
  // 0 gives 2 with two points (50), a pair set (57) or one point (58).
  struct { int32_t id; int16_t kind; } kinds[] = {{50, 2}, {51, 12}, {52, 6}, {53, 18}, {54, 23},
                                                  {55, 4}, {56, 9}, {57, 2}, {58, 2}};
  for (const auto& k : kinds) EXPECT_EQ(object<force_element>(1310, k.id).kind, k.kind) << k.id;
  // Three chained points make two neighbouring pairs, 30-31 and 31-32.
  EXPECT_EQ(object<force_element>(1310, 56).pair_total, 2);
  auto& one_point = object<force_element>(1310, 58);
  // A single given point becomes the second end, and id 0 fills the first.
  EXPECT_EQ(one_point.point_ids[0], 0);
  EXPECT_EQ(one_point.point_ids[1], 33);
  // The weld joined the rectangle to the polygon: one of them is the other's root.
  body& rect = object<body>(1200, 6);
  // Type 1200 finds a body of any shape: 6 is written as a 1203 record and 9 as a 1201 record.
  body& poly = object<body>(1200, 9);
  EXPECT_TRUE(same_compound(rect, poly));
  // The polygon's outline lost its repeated row and was split into pieces.
  auto& pb = static_cast<polygon_body&>(poly);
  EXPECT_EQ(pb.vertex_count(), 4);
  EXPECT_GE(pb.shape_count(), 1);

  start_objects(w);
  EXPECT_EQ(w.world_time(), 0);
  // The references rect and poly are used again below, which holds because unpreparing undoes
  // links and lists without destroying the objects.
  unprepare_objects(w);
  EXPECT_EQ(w.prepared, 0);
  EXPECT_EQ(w.body_list.count(), 0);
  EXPECT_FALSE(same_compound(rect, poly));
  EXPECT_EQ(object<force_element>(1310, 56).pair_total, 0);
  // Preparing again rebuilds everything.
  ASSERT_EQ(prepare(), 0);
  EXPECT_EQ(w.body_list.count(), 3);
  EXPECT_TRUE(same_compound(rect, poly));
}

// The switches a run derives from the settings come out the same however often the world is
// prepared: with no settings record, the defaults stand each time.
TEST_F(WorldTest, PreparingAgainDerivesTheSameSettings) {
  // A missing record must act like a tolerance of 0: both expect the correction off, and only the
  // tolerance of 0.5 turns it on.
  struct settings_case {
    const char* name;
    bool record;
    long double tolerance;
    int correction;
  };
  for (const settings_case& c : {settings_case{"no settings record", false, 0, 0},
                                 settings_case{"no tolerance", true, 0, 0},
                                 settings_case{"a tolerance", true, 0.5L, 1}}) {
    SCOPED_TRACE(c.name);
    world_stream s;
    if (c.record) {
      sktest::run_settings r;
      r.solver_tolerance = c.tolerance;
      sktest::settings_record(s, 1, r);
    }
    sktest::disc(s, 2, 0, 0, 1, 0);
    ASSERT_EQ(read(s), 0);
    // The second round catches a switch that keeps a value from the first preparation instead of
    // being derived afresh.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      ASSERT_EQ(prepare(), 0);
      world_objects& w = enter();
      choose_settings(w);
      EXPECT_EQ(w.settings.constraint_correction, c.correction);
      unprepare_objects(w);
    }
  }
}

// Code 1013 answers a missing inner record, 1312 an element's point or term count outside 0 to 15,
// and 1017 a table or pair set size that is negative or more than the stream holds.
TEST_F(WorldTest, ReaderRefusesMissingBodyRecordsAndOversizedElements) {
  struct row {
    const char* what;
    world_stream s;
    int32_t code;
  };
  std::vector<row> rows;
  rows.push_back({"oval without its body record", world_stream().oval(4, 1).end(), 1013});
  rows.push_back({"collision set without its pair set", [] {
                    world_stream s;
                    // The pair_set() writer puts in the inner 1800 itself, so a record lacking it
                    // has to be written by hand.
                    s.object(7, 1802).end();
                    return s;
                  }(), 1013});
  {
    world_stream s;
    s.settings(1, 0.1L).end();
    std::vector<int> sixteen(16, 0);
    s.element(5, -1, 0, sixteen, {{0, 0, 0, 1}}).end();
    s.oval(4, 1).body_record(0, 0, 0, 0, 0, 0, 1, 1).end();
    rows.push_back({"16 points", s, 1312});
  }
  {
    world_stream s;
    // The element() writer takes its counts from vector sizes, which cannot be negative, so the
    // fields are written singly up to the bad count.
    s.object(5, 1310).i16(-1).constant(0).constant(1).i16(0).i16(0).constant(0).i16(-2);
    rows.push_back({"negative point count", s, 1312});
  }
  {
    world_stream s;
    s.object(5, 1310).i16(-1).constant(0).constant(1).i16(0).i16(0).constant(0).i16(0).i16(-1);
    rows.push_back({"negative term count", s, 1312});
  }
  {
    world_stream s;
    s.object(5, 1701).i16(-2).i16(3).end();
    rows.push_back({"negative table size", s, 1017});
  }
  {
    world_stream s;
    // Claims 30000 * 30000 = 900 million values but supplies one.
    s.object(5, 1701).i16(30000).i16(30000).real(1).end();
    rows.push_back({"table larger than the stream", s, 1017});
  }
  {
    world_stream s;
    s.object(5, 1800).i16(1).i16(-1).i16(-3).end();
    rows.push_back({"negative pair count", s, 1017});
  }
  for (row& r : rows) {
    EXPECT_EQ(read(r.s), r.code) << r.what;
    // A refused stream leaves nothing behind, not even records that came before the bad one, such
    // as the settings ahead of the 16-point element.
    EXPECT_EQ(enter().object_list.count(), 0) << r.what;
    leave();
  }
  // 15 points and 15 terms are accepted.
  world_stream s;
  std::vector<term> terms(15, term{0, 0, 0, 1});
  s.element(5, -1, 0, std::vector<int>(15, 0), terms).end();
  EXPECT_EQ(read(s), 0);
  EXPECT_EQ(object<force_element>(1310, 5).term_count, 15);
}

TEST_F(WorldTest, PreparationFailsOnMissingReferencesAndLeavesTheWorldUnprepared) {
  // An element answers 1341 for a missing reference body or pair set, 1342 for a missing point,
  // and 1361 when its terms match no kind. Point id 0 needs no record, so the last row fails on
  // its terms alone.
  struct row {
    const char* what;
    world_stream s;
    int32_t code;
  } rows[] = {
      {"pair set names no body", world_stream().pair_set(5, 1, -1, {3, 4}).end(), 1320},
      {"polygon names no table", world_stream().polygon(5, 77).body_record(0, 0, 0, 0, 0, 0, 1, 1).end(), 1330},
      {"point on no body", world_stream().point(5, 8, 0, 0).end(), 1340},
      {"element references no body", world_stream().element(5, 8, 0, {0, 0}, {{1, 0, 0, 0}}).end(), 1341},
      {"element names no pair set", world_stream().element(5, -1, 0, {}, {{0, 0, 0, 1}}, 9).end(), 1341},
      {"element names no point", world_stream().element(5, -1, 0, {0, 12}, {{0, 0, 0, 1}}).end(), 1342},
      {"terms fit no kind", world_stream().element(5, -1, 0, {0, 0}, {{1, 0, 2, 0}, {1, 0, 0, 0}}).end(), 1361},
  };
  for (row& r : rows) {
    // Reading succeeds in every row because a dangling id is not an error until preparing.
    ASSERT_EQ(read(r.s), 0) << r.what;
    EXPECT_EQ(prepare(), r.code) << r.what;
    world_objects& w = enter();
    EXPECT_EQ(w.prepared, 0) << r.what;
    EXPECT_EQ(w.point_list.count(), 0) << r.what;
    leave();
    // The rows reuse id 5, so the world is emptied before the next one.
    clear_world(handle);
  }
}

TEST_F(WorldTest, TextIdsBeyondSixteenBitsNameNothing) {
  // A reference body id of 70000 must not wrap to body 4464.
  const std::string element = "5 1310 2 0 70000 0 0 1 0 0 0 0 0 0 0 0 2 0 0 1 1 0 0 0 0 0 0 0 0 0 0 -1\n";
  // Body 4464 (70000 - 65536) exists on purpose: a reference cut to 16 bits would find it and hide
  // the mistake, while a kept 70000 ends in 1341.
  const std::string body = "4464 1202 2 0 1 0 0 0 1200 2 0 0 0 0 0 0 0 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 -1\n";
  const std::string text = text_header() + body + element;
  ASSERT_EQ(read_world(handle, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())), 0);
  ASSERT_NE(enter().find_object(1310, 5), nullptr);
  EXPECT_EQ(prepare(), 1341);
}

TEST_F(WorldTest, PairSetsStoreThePairsTheyCount) {
  world_stream s;
  for (int id : {1, 2, 3, 4}) s.oval(id, 1).body_record(id, 0, 0, 0, 0, 0, 1, 1).end();
  // With bodies 1 to 4 in the world, mode 0 pairs reference 1 with 2 and 3, giving 2, and mode 1
  // pairs all three listed ids, giving 3. Modes 3 to 5 work by exclusion, and repeats count once:
  // mode 3 leaves reference 1 with 3 and 4, mode 4 leaves bodies 1, 3, 4 and so 3 pairs, and mode
  // 5 takes 1-2 from the six possible pairs, leaving 5. Mode 7 yields no pairs.
  struct { int mode, reference; std::vector<int> ids; int32_t pairs; } rows[] = {
      {0, 1, {2, 3}, 2}, {1, -1, {3, 2, 4}, 3}, {2, -1, {1, 2, 3}, 1}, {3, 1, {2, 2, 0}, 2},
      {4, -1, {2, 0, 2}, 3}, {5, -1, {0, 1, 1, 2, 2, 1}, 5}, {7, 1, {2}, 0},
  };
  int id = 10;
  for (const auto& r : rows) s.pair_set(id++, r.mode, r.reference, r.ids).end();
  ASSERT_EQ(read(s), 0);
  ASSERT_EQ(prepare(), 0);
  id = 10;
  for (const auto& r : rows) {
    auto& set = object<pair_set>(1800, id++);
    EXPECT_EQ(pair_count(set), r.pairs) << r.mode;
    for (int32_t k = 0; k < pair_count(set); ++k) {
      body *a, *b;
      pair_at(set, k, a, b);
      EXPECT_NE(a, b) << r.mode;
    }
  }
  // Mode 1 over (3, 2, 4): body 3 has partners 2 and 4; asking beyond them answers none.
  auto& all = object<pair_set>(1800, 11);
  // Partners are counted from 1, in the order the set lists them.
  EXPECT_EQ(partner_of(all, 3, 1), 2);
  EXPECT_EQ(partner_of(all, 3, 2), 4);
  EXPECT_EQ(partner_of(all, 3, 3), -1);
  EXPECT_EQ(partner_of(all, 3, 12), -1);
  // A collision set covers its reference even when the mode does not list it.
  world_stream c;
  c.pair_set(20, 1, 4, {1, 2}, true).end();
  leave();
  // This stream holds no bodies: reading adds to the world, so ids 1, 2 and 4 resolve to the ovals
  // read earlier. Id 20 stays clear of sets 10 to 16.
  ASSERT_EQ(read(c), 0);
  ASSERT_EQ(prepare(), 0);
  auto& col = object<pair_set>(1800, 20);
  EXPECT_EQ(col.kind_code(), 1802);
  EXPECT_TRUE(covers(col, 4));
  EXPECT_TRUE(covers(col, 1));
  EXPECT_FALSE(covers(col, 3));
  // Preparing a collision set also marks the bodies it covers, the reference included; body 3 is
  // outside the set and stays unmarked.
  EXPECT_EQ(object<body>(1200, 4).collides, 1);
  EXPECT_EQ(object<body>(1200, 3).collides, 0);
}

// A set of every pair over many bodies reports its progress while it is made, and a caller
// that asks to stop gets 2101 with nothing stored; left alone, the same set is made whole.
TEST_F(WorldTest, APairSetBeingPreparedReportsProgressAndStopsWhenAsked) {
  constexpr int kBodies = 400;
  world_stream s;
  // Ovals of diameter 1 stand 3 apart, so none of them touch.
  for (int id = 1; id <= kBodies; ++id)
    s.oval(id, 1).body_record(3 * id, 0, 0, 0, 0, 0, 1, 1).end();
  s.pair_set(kBodies + 1, 5, -1, {}, true).end();
  ASSERT_EQ(read(s), 0);
  // Static because a lambda passed as a plain function pointer cannot capture; cleared because it
  // outlives one run of the test.
  static std::vector<long double> fractions;
  fractions.clear();
  // Stops at the first report of a fraction strictly between 0 and 1.
  auto stop_midway = [](int32_t* answer, long double* low, long double* now, long double* high) {
    if (*low == 0 && *high == 1) fractions.push_back(*now);
    if (*low == 0 && *high == 1 && *now > 0 && *now < 1) *answer = 1;
  };
  // Room for two frames of 400 bodies at 80 bytes each after the first 46 bytes: 64046 in all.
  std::vector<uint8_t> history(46 + 2 * kBodies * 80, 0);
  const int32_t size = int32_t(history.size());
  // The world is not prepared yet, so run_world does that itself and the stop request arrives
  // during it.
  EXPECT_EQ(run_world(handle, nullptr, history.data(), size, nullptr, stop_midway), 2101);
  ASSERT_FALSE(fractions.empty());
  EXPECT_GT(fractions.back(), 0);
  EXPECT_LT(fractions.back(), 1);
  EXPECT_EQ(sktest::get32(history.data(), 38), 0);
  EXPECT_FALSE(world_of(handle)->objects->prepared);
  ASSERT_EQ(prepare(), 0);
  auto& set = object<pair_set>(1800, kBodies + 1);
  // Mode 5 with nothing excluded keeps every pair: 400 * 399 / 2 = 79800.
  EXPECT_EQ(pair_count(set), kBodies * (kBodies - 1) / 2);
  body *a, *b;
  // The last pair is 399 with 400: the smaller id comes first and the highest ids come last.
  pair_at(set, pair_count(set) - 1, a, b);
  EXPECT_EQ(a->id, kBodies - 1);
  EXPECT_EQ(b->id, kBodies);
  for (int id : {1, kBodies / 2, kBodies}) EXPECT_TRUE(covers(set, id)) << id;
  EXPECT_FALSE(covers(set, kBodies + 7));
}

}  // namespace
