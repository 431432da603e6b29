// The body graph of a prepared run: clusters, groups and the chains of constraint edges.
#include "engine/body_cluster.h"
#include "engine/body_graph.h"
#include "engine/force_element.h"
#include "engine/frame_run.h"
#include "engine/integration_group.h"
#include "read_world_fixture.h"
#include "run_scene.h"

using namespace eng;
using sktest::world_stream;

namespace {

class BodyGraph : public WorldTest {
 protected:
  // Reads the world and prepares its run; answers the world.
  world_state& prepared(const world_stream& s) {
    EXPECT_EQ(read(s), 0);
    enter();
    world_state& w = *world_of(handle);
    prepare_run(w);
    return w;
  }
  void TearDown() override {
    if (entered) end_run(*world_of(handle));
    WorldTest::TearDown();
  }
  static int count_groups(world_state& w) {
    int n = 0;
    for (integration_group* g = w.group_head; g; g = g->next) ++n;
    return n;
  }
  // Bodies per cluster, over every group in list order.
  static std::vector<int> cluster_sizes(world_state& w) {
    std::vector<int> sizes;
    for (integration_group* g = w.group_head; g; g = g->next)
      for (body_cluster* c = g->clusters; c; c = c->next) sizes.push_back(c->bodies.count());
    return sizes;
  }
  static world_stream bodies(int n) {
    world_stream s;
    sktest::settings_record(s, 1, sktest::run_settings{});
    for (int i = 0; i < n; ++i) {
      sktest::disc(s, 10 + i, i, 0, 0, 0);
      s.point(20 + i, 10 + i, 0, 0).end();
    }
    return s;
  }
};

TEST_F(BodyGraph, FreeBodiesEachGetAGroupUntilTheFirstMerge) {
  world_state& w = prepared(bodies(3));
  EXPECT_EQ(count_groups(w), 3);
  EXPECT_EQ(cluster_sizes(w), (std::vector<int>{1, 1, 1}));
  leave();
  uint8_t history[2000] = {};
  ASSERT_EQ(run_world(handle, nullptr, history, sizeof history, nullptr, nullptr), 0);
  EXPECT_EQ(count_groups(w), 1);
  EXPECT_EQ(cluster_sizes(w).size(), 3u);
  EXPECT_EQ(unlock_world(handle), 0);
}

TEST_F(BodyGraph, TheGroundJoinsOnlyTheBodiesOfOneElement) {
  // Two bodies each tied to the ground by its own spring: two components.
  world_stream apart = bodies(2);
  apart.element(30, -1, 0, {0, 20}, {{0, 0, 0, 1}}).end();
  apart.element(31, -1, 0, {0, 21}, {{0, 0, 0, 1}}).end();
  EXPECT_EQ(cluster_sizes(prepared(apart)), (std::vector<int>{1, 1}));
}

TEST_F(BodyGraph, OneElementWithTwoPairsThroughTheGroundMakesOneComponent) {
  world_stream joined = bodies(2);
  joined.element(30, -1, 0, {20, 0, 21}, {{0, 0, 0, 1}}).end();
  EXPECT_EQ(cluster_sizes(prepared(joined)), (std::vector<int>{2}));
}

TEST_F(BodyGraph, ForceOnlyEdgesComeFirstAndConstraintEdgesFromTheirStart) {
  world_stream s = bodies(2);
  s.element(30, -1, 0, {20, 21}, {{0, 0, 0, 1}}).end();     // a force only
  s.element(31, 0, 0, {20, 21}, {{1, 3, 0, 0}}).end();      // friction-like: mode 3
  world_state& w = prepared(s);
  body_graph& g = w.graph;
  ASSERT_EQ(g.ground_index, 2);
  for (int i = 0; i < 2; ++i) {
    graph_edge* head = g.edge_heads[i];
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->element->id, 30);
    ASSERT_NE(g.constraint_starts[i], nullptr);
    EXPECT_EQ(g.constraint_starts[i]->element->id, 31);
    EXPECT_EQ(head->next, g.constraint_starts[i]);
  }
  // A mode-3 term is constraining but gives the cluster no element of its own.
  ASSERT_EQ(cluster_sizes(w), (std::vector<int>{2}));
  EXPECT_EQ(w.group_head->clusters->force_elements.count(), 0);
  EXPECT_EQ(w.group_head->clusters->force_pairs.count(), 2);
  EXPECT_EQ(w.group_head->constraining, 1);
}

// The chain of node i as element ids from its head, checked against the chain read back from
// its tail, with the id of the element its constraint part starts at (0: none).
std::vector<int> chain_ids(const body_graph& g, int i, int& constraint_start) {
  std::vector<int> ids;
  const graph_edge* last = nullptr;
  for (const graph_edge* e = g.edge_heads[i]; e; last = e, e = e->next) {
    EXPECT_EQ(e->previous, last);
    ids.push_back(e->element->id);
  }
  EXPECT_EQ(g.chain_tails[i], last);
  std::vector<int> back;
  for (const graph_edge* e = g.chain_tails[i]; e; e = e->previous) back.insert(back.begin(), e->element->id);
  EXPECT_EQ(back, ids);
  constraint_start = g.constraint_starts[i] ? g.constraint_starts[i]->element->id : 0;
  return ids;
}

TEST_F(BodyGraph, ChainsKeepTheirOrderAsElementsAreTakenAwayAndAddedAgain) {
  world_stream s = bodies(3);
  s.element(30, -1, 0, {20, 21}, {{0, 0, 0, 1}}).end();  // a force only
  s.element(31, 0, 0, {20, 21}, {{1, 1, 0, 0}}).end();   // a lower limit
  s.element(32, 0, 0, {20, 21}, {{1, 1, 0, 0}}).end();
  s.element(33, 0, 0, {21, 20}, {{1, 1, 0, 0}}).end();
  s.element(34, -1, 0, {21, 20}, {{0, 0, 0, 2}}).end();  // a force only
  world_state& w = prepared(s);
  body_graph& g = w.graph;
  auto element = [&](int id) -> force_element& {
    return *static_cast<force_element*>(w.objects->find_object(type_code::force_element, id));
  };
  int start = -1;
  // Force-only edges at the head, the last added first; constraint edges in the order added.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(chain_ids(g, i, start), (std::vector<int>{34, 30, 31, 32, 33}));
    EXPECT_EQ(start, 31);
  }
  struct step {
    bool add;
    int id;
    std::vector<int> chain;
    int start;
  };
  const step steps[] = {
      {false, 33, {34, 30, 31, 32}, 31},  // the tail
      {false, 31, {34, 30, 32}, 32},      // the constraint part's start
      {true, 33, {34, 30, 32, 33}, 32},   // back at the tail
      {false, 34, {30, 32, 33}, 32},      // the head
      {false, 30, {32, 33}, 32},          // the last force-only edge
      {false, 32, {33}, 33},
      {true, 30, {30, 33}, 33},
      {false, 33, {30}, 0},               // the last constraint edge: the tail is the force edge
      {true, 31, {30, 31}, 31},
      {false, 30, {31}, 31},
      {false, 31, {}, 0},
      {true, 32, {32}, 32},
  };
  for (const step& k : steps) {
    if (k.add) add_element_edges(g, element(k.id));
    else remove_element_edges(g, element(k.id));
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(chain_ids(g, i, start), k.chain) << (k.add ? "adding " : "removing ") << k.id;
      EXPECT_EQ(start, k.start) << (k.add ? "adding " : "removing ") << k.id;
    }
  }
  EXPECT_EQ(chain_ids(g, 2, start), std::vector<int>{});
  remove_element_edges(g, element(32));
  add_element_edges(g, element(30));  // the run's own edges again, for the end of the run
  for (int id : {31, 32, 33, 34}) add_element_edges(g, element(id));
}

// Placed edges stay while the next elements would make the same ones (an element in the place
// of one with the same bodies in the same order takes over its edges); otherwise the placed
// edges go and the new ones come, in the chains' places adding them gives.
TEST_F(BodyGraph, PlacedEdgesStayOrAreReplacedAsTheElementsGiven) {
  world_stream s = bodies(3);
  s.element(30, -1, 0, {20, 21}, {{0, 0, 0, 1}}).end();  // a force only
  s.element(31, 0, 0, {20, 21}, {{1, 1, 0, 0}}).end();   // a lower limit
  s.element(32, 0, 0, {20, 21}, {{1, 1, 0, 0}}).end();
  s.element(33, 0, 0, {21, 20}, {{1, 1, 0, 0}}).end();   // the bodies the other way round
  world_state& w = prepared(s);
  body_graph& g = w.graph;
  auto element = [&](int id) {
    return static_cast<force_element*>(w.objects->find_object(type_code::force_element, id));
  };
  struct step {
    std::vector<int> placed;
    std::vector<int> chain;
    int start;
    bool kept;  // the edges placed before stand
  };
  const step steps[] = {
      {{31}, {30, 31, 32, 33, 31}, 31, false},
      {{31}, {30, 31, 32, 33, 31}, 31, true},
      {{32}, {30, 31, 32, 33, 32}, 31, true},  // taken over
      {{33}, {30, 31, 32, 33, 33}, 31, false},
      {{32, 30}, {30, 30, 31, 32, 33, 32}, 31, false},
      {{31, 30}, {30, 30, 31, 32, 33, 31}, 31, true},
      {{31}, {30, 31, 32, 33, 31}, 31, false},
      {{}, {30, 31, 32, 33}, 31, false},
  };
  for (const step& k : steps) {
    std::vector<force_element*> placed;
    for (int id : k.placed) placed.push_back(element(id));
    const std::vector<graph_edge*> before = g.kept_edges;
    place_contact_edges(g, placed);
    int start = -1;
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(chain_ids(g, i, start), k.chain) << "placing " << ::testing::PrintToString(k.placed);
      EXPECT_EQ(start, k.start) << "placing " << ::testing::PrintToString(k.placed);
    }
    if (k.kept) {
      EXPECT_EQ(g.kept_edges, before) << "placing " << ::testing::PrintToString(k.placed);
    }
  }
  place_contact_edges(g, {element(32)});
  clear_contact_edges(g);
  int start = -1;
  EXPECT_EQ(chain_ids(g, 0, start), (std::vector<int>{30, 31, 32, 33}));
  EXPECT_TRUE(g.kept_edges.empty());
}

}  // namespace
