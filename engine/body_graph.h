// The body graph: which bodies force elements and contacts join. Nodes are body indexes,
// 0 to n - 1 in body-list order and n for the ground. Every pair of an element gives two
// edges, one in the chain of each of its bodies. Edges of constraining elements sit at the
// tail of a chain (from constraint_starts), the others at its head, so traversals that only
// follow constraints skip the force-only edges. The graph's connected components become the
// body clusters of a run; at every evaluation it splits a group's constraints into
// independent problems.
#pragma once

#include "engine/containers.h"
#include "engine/engine_manager.h"

#include <cstdint>
#include <vector>

namespace eng {

class body;
class body_cluster;
class force_element;
class world_objects;

constexpr int32_t kGraphEdgeCode = 201;

struct graph_edge {
  pool_record_header header;
  int32_t from;
  int32_t to;
  force_element* element;
  int32_t pair;
  graph_edge* next;
  graph_edge* previous;  // the edge before it in its chain, null for the head
};

// A contact whose edges a problem left in the graph: the part of the chains they sit in, and
// their places in kept_edges.
struct kept_contact {
  force_element* element;
  bool constraining;
  bool by_points;  // the problem traversal follows the element through its points
  int32_t first_edge;
  int32_t edge_count;
};

struct body_graph {
  graph_edge** edge_heads = nullptr;
  graph_edge** constraint_starts = nullptr;
  graph_edge** chain_tails = nullptr;  // the last edge of each chain
  int32_t* visit_marks = nullptr;
  body_cluster** component_tags = nullptr;
  world_objects* objects = nullptr;  // the world whose bodies the graph joins, once prepared
  int32_t ground_index = -1;  // n while prepared
  int32_t stamp = 1;
  // Changes with every edge linked or unlinked and with every release.
  uint64_t version = 0;
  body_cluster* component_tag = nullptr;
  // The sinks of the running traversal.
  pointer_list* body_visitor = nullptr;
  pointer_list* edge_visitor = nullptr;
  pointer_list* element_visitor = nullptr;
  // The contacts whose edges stay in the graph from one problem to the next, in the order
  // they were added, and their edges in the order added.
  std::vector<kept_contact> kept_contacts;
  std::vector<graph_edge*> kept_edges;
};

// A force element that some solver row comes from: a term of a kind other than 0 with a
// mode from 0 to 4 (kind 23 always).
bool is_constraining(force_element& e);
// Not the ground, and its motion (or its compound root's) is not prescribed.
bool is_free_body(const world_objects& w, const body* b);

// Sizes the arrays for the world's bodies plus the ground.
void prepare_graph(body_graph& g, world_objects& w);
void release_graph(body_graph& g);
// All or nothing: a failure removes the edges added for the element and passes on.
void add_element_edges(body_graph& g, force_element& e);
void remove_element_edges(body_graph& g, force_element& e);
// The contacts' edges, in the order of `contacts`, for the problems that follow: the edges
// already held stay when they are the ones these contacts would make, in their chains'
// places (contact by contact the same bodies, pairs and part of the chains; a contact made
// anew takes over the edges of the one in its place), otherwise they are taken away and the
// contacts' added. All or nothing.
void place_contact_edges(body_graph& g, const std::vector<force_element*>& contacts);
// Takes away the contact edges held, newest first. It reads none of their contacts, which
// may be gone.
void clear_contact_edges(body_graph& g);
bool body_needs_cluster(const body_graph& g, int32_t i);
void build_cluster(body_graph& g, int32_t i, body_cluster& cluster);
// The problem traversal over a cluster's bodies: components of constraint edges between
// free bodies, each closed by a null entry in both lists.
void collect_problem(body_graph& g, const pointer_list& bodies, pointer_list& items,
                     pointer_list& body_list, bool first);
// Constraint edges of a free body's compound chain whose ends are not one compound.
void for_each_constraint_edge(body_graph& g, int32_t body_index, void* context,
                              void (*callback)(void* context, graph_edge* edge));

}  // namespace eng
