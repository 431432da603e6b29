#include "engine/body_graph.h"

#include "engine/body.h"
#include "engine/body_cluster.h"
#include "engine/call_frame.h"
#include "engine/force_apply.h"
#include "engine/force_element.h"
#include "engine/memory.h"
#include "engine/world_objects.h"

namespace eng {

namespace {

// The ground index and an index outside the body list both give the ground, so callers never
// receive a null body.
body* body_at(const body_graph& g, int32_t i) {
  world_objects& w = *g.objects;
  if (i == g.ground_index || i < 0 || i >= w.body_list.count()) return &w.ground;
  return w.body_list.at<body>(i);
}

// Reverse of body_at: null, the ground itself and a body whose index is outside the list all
// become the ground index.
int32_t index_of(const body_graph& g, body* b) {
  world_objects& w = *g.objects;
  if (!b || b == &w.ground || b->index < 0 || b->index >= w.body_list.count()) return g.ground_index;
  return b->index;
}

graph_edge* new_edge(int32_t from, int32_t to, force_element* e, int32_t pair) {
  auto* edge = static_cast<graph_edge*>(record_pool_take(current_manager(), kGraphEdgeCode));
  edge->from = from;
  edge->to = to;
  edge->element = e;
  edge->pair = pair;
  edge->next = edge->previous = nullptr;
  return edge;
}

void link_edge(body_graph& g, graph_edge* edge, bool constraining) {
  ++g.version;
  const int32_t a = edge->from;
  graph_edge*& head = g.edge_heads[a];
  graph_edge*& tail = g.chain_tails[a];
  if (!constraining) {
    edge->next = head;
    if (head) head->previous = edge;
    else tail = edge;
    head = edge;
    return;
  }
  edge->previous = tail;
  if (tail) tail->next = edge;
  else head = edge;
  tail = edge;
  if (!g.constraint_starts[a]) g.constraint_starts[a] = edge;
}

bool matches(const graph_edge& edge, int32_t to, const force_element* e, int32_t pair) {
  return edge.to == to && edge.element == e && edge.pair == pair;
}

// Unlinks an edge from its chain and returns it to the pool.
void unlink_edge(body_graph& g, graph_edge* edge) {
  ++g.version;
  const int32_t from = edge->from;
  if (g.constraint_starts[from] == edge) g.constraint_starts[from] = edge->next;
  if (edge->previous) edge->previous->next = edge->next;
  else g.edge_heads[from] = edge->next;
  if (edge->next) edge->next->previous = edge->previous;
  else g.chain_tails[from] = edge->previous;
  record_pool_give(current_manager(), kGraphEdgeCode, edge);
}

// Unlinks and returns to the pool an edge of the chain of `from` that matches. An element's
// edges are all in one part of the chain: the constraint part is looked through from its
// tail (the edges added last, which are taken away first), then the force-only part.
void drop_edge(body_graph& g, int32_t from, int32_t to, force_element* e, int32_t pair) {
  graph_edge* const start = g.constraint_starts[from];
  graph_edge* edge = nullptr;
  if (start)
    for (graph_edge* k = g.chain_tails[from];; k = k->previous) {
      if (matches(*k, to, e, pair)) {
        edge = k;
        break;
      }
      if (k == start) break;
    }
  if (!edge) {
    edge = g.edge_heads[from];
    while (edge != start && !matches(*edge, to, e, pair)) edge = edge->next;
    if (edge == start) return;  // none: the constraint part was looked through already
  }
  unlink_edge(g, edge);
}

void pair_indexes(const body_graph& g, force_element& e, int32_t j, int32_t& a, int32_t& b) {
  body *ba, *bb;
  pair_bodies(e, j, ba, bb);
  a = index_of(g, ba);
  b = index_of(g, bb);
}

bool visited(const body_graph& g, int32_t i) { return g.visit_marks[i] == g.stamp; }

// The problem traversal passes from the element to the bodies of its points.
bool follows_points(const force_element& e) { return e.kind == 9 && !e.set; }

// Elements whose rows enter a cluster's solver list: a term of a kind other than 0 with a
// mode from 0 to 2.
bool has_solver_rows(force_element& e) { return has_terms(e, 0, 2); }

// Depth-first walk that marks a body before following its edges, so cycles end. `via` is the
// element it arrived through, which decides whether the ground lets it pass.
void gather_component(body_graph& g, int32_t a, force_element* via) {
  if (a == g.ground_index) {
    // The ground is never marked: it passes only between bodies of the same element.
    if (!via || via->set) return;
    for (graph_edge* edge = g.edge_heads[a]; edge; edge = edge->next)
      if (edge->element == via && edge->to != g.ground_index && !visited(g, edge->to))
        gather_component(g, edge->to, via);
    return;
  }
  g.visit_marks[a] = g.stamp;
  g.component_tags[a] = g.component_tag;
  g.body_visitor->append(body_at(g, a));
  for (graph_edge* edge = g.edge_heads[a]; edge; edge = edge->next) {
    const int32_t b = edge->to;
    // Each pair has an edge at both ends, and this takes it from the lower index only. The ground
    // has the highest index, so its pairs are taken from the body's side.
    if (b > a) {
      g.edge_visitor->append(edge);
      // An element with several pairs is listed once, at its representative pair.
      if (edge->pair == edge->element->representative_pair && has_solver_rows(*edge->element))
        g.element_visitor->append(edge->element);
    }
    // The ground is never marked, so "not visited" holds for it.
    if (b == g.ground_index || !visited(g, b)) gather_component(g, b, edge->element);
  }
}

void gather_problem_component(body_graph& g, int32_t a) {
  body* ba = body_at(g, a);
  if (!is_free_body(*g.objects, ba)) return;
  g.body_visitor->append(ba);
  g.visit_marks[a] = g.stamp;
  for (graph_edge* edge = g.constraint_starts[a]; edge; edge = edge->next) {
    const int32_t b = edge->to;
    const bool b_free = is_free_body(*g.objects, body_at(g, b));
    if (b > a || !b_free) g.element_visitor->append(edge);
    force_element& e = *edge->element;
    if (follows_points(e)) {
      for (int32_t k = 0; k < e.point_count; ++k) {
        const int32_t c = index_of(g, e.points[k] ? e.points[k]->on : nullptr);
        if (c != g.ground_index && !visited(g, c)) gather_problem_component(g, c);
      }
    } else if (b != g.ground_index && !visited(g, b)) {
      gather_problem_component(g, b);
    }
  }
}

}  // namespace

bool is_constraining(force_element& e) { return has_terms(e, 0, 4); }

// A welded body takes the answer from its root, whatever its own mode says.
bool is_free_body(const world_objects& w, const body* b) {
  if (!b || b == &w.ground) return false;
  const body* r = b->root ? b->root : b;
  return r->mode == motion_free;
}

void prepare_graph(body_graph& g, world_objects& w) {
  release_graph(g);
  const int32_t body_count = w.body_list.count();
  const size_t n = size_t(body_count) + 1;
  try {
    g.edge_heads = static_cast<graph_edge**>(engine_alloc(checked_size(n, sizeof(graph_edge*))));
    g.constraint_starts = static_cast<graph_edge**>(engine_alloc(checked_size(n, sizeof(graph_edge*))));
    g.chain_tails = static_cast<graph_edge**>(engine_alloc(checked_size(n, sizeof(graph_edge*))));
    g.visit_marks = static_cast<int32_t*>(engine_alloc(checked_size(n, sizeof(int32_t))));
    g.component_tags = static_cast<body_cluster**>(engine_alloc(checked_size(n, sizeof(body_cluster*))));
  } catch (...) {
    release_graph(g);
    throw;
  }
  for (size_t i = 0; i < n; ++i) {
    g.edge_heads[i] = g.constraint_starts[i] = g.chain_tails[i] = nullptr;
    g.visit_marks[i] = 0;
    g.component_tags[i] = nullptr;
  }
  g.ground_index = body_count;
  g.objects = &w;
}

void release_graph(body_graph& g) {
  if (g.edge_heads) {
    for (int32_t i = 0; i <= g.ground_index; ++i) {
      for (graph_edge* edge = g.edge_heads[i]; edge;) {
        graph_edge* next = edge->next;
        record_pool_give(current_manager(), kGraphEdgeCode, edge);
        edge = next;
      }
    }
  }
  ++g.version;
  // The kept contacts' edges went back with their chains.
  g.kept_edges.clear();
  g.kept_contacts.clear();
  engine_free(g.edge_heads);
  engine_free(g.constraint_starts);
  engine_free(g.chain_tails);
  engine_free(g.visit_marks);
  engine_free(g.component_tags);
  g.edge_heads = g.constraint_starts = g.chain_tails = nullptr;
  g.visit_marks = nullptr;
  g.component_tags = nullptr;
  g.ground_index = -1;
  g.stamp = 1;
}

namespace {

// `added`, when given, receives the edges in the order added (room for them is made first).
void add_edges(body_graph& g, force_element& e, bool constraining, std::vector<graph_edge*>* added) {
  const int32_t n = element_pair_total(e);
  if (added) added->reserve(added->size() + 2 * size_t(n));
  const size_t recorded = added ? added->size() : 0;
  int32_t j = 0;
  try {
    for (; j < n; ++j) {
      int32_t a, b;
      pair_indexes(g, e, j, a, b);
      graph_edge* ab = new_edge(a, b, &e, j);
      link_edge(g, ab, constraining);
      if (added) added->push_back(ab);
      graph_edge* ba = new_edge(b, a, &e, j);
      link_edge(g, ba, constraining);
      if (added) added->push_back(ba);
    }
  } catch (...) {
    if (added) added->resize(recorded);
    for (int32_t k = 0; k <= j && k < n; ++k) {
      int32_t a, b;
      pair_indexes(g, e, k, a, b);
      drop_edge(g, a, b, &e, k);
      drop_edge(g, b, a, &e, k);
    }
    throw;
  }
}

// The kept contact's edges join the bodies and sit in the parts of their chains that adding
// the element would give its edges.
bool kept_fits(const body_graph& g, const kept_contact& k, force_element& e) {
  // The edges of an element the problem traversal follows through its points are never
  // kept, nor is such an element given kept edges, so that the traversal over kept edges is
  // one of the chains alone.
  if (k.by_points || follows_points(e)) return false;
  if (k.edge_count != 2 * element_pair_total(e) || k.constraining != is_constraining(e)) return false;
  for (int32_t j = 0; 2 * j < k.edge_count; ++j) {
    int32_t a, b;
    pair_indexes(g, e, j, a, b);
    const graph_edge* ab = g.kept_edges[size_t(k.first_edge + 2 * j)];
    const graph_edge* ba = g.kept_edges[size_t(k.first_edge + 2 * j + 1)];
    if (ab->from != a || ab->to != b || ba->from != b || ba->to != a) return false;
  }
  return true;
}

}  // namespace

void add_element_edges(body_graph& g, force_element& e) { add_edges(g, e, is_constraining(e), nullptr); }

void place_contact_edges(body_graph& g, const std::vector<force_element*>& contacts) {
  if (g.kept_contacts.size() == contacts.size()) {
    size_t i = 0;
    while (i < contacts.size() && kept_fits(g, g.kept_contacts[i], *contacts[i])) ++i;
    if (i == contacts.size()) {
      // The chains are those the contacts' edges would make; a contact made anew in the
      // place of one kept takes over its edges.
      for (size_t c = 0; c < contacts.size(); ++c) {
        kept_contact& k = g.kept_contacts[c];
        if (k.element == contacts[c]) continue;
        k.element = contacts[c];
        for (int32_t q = 0; q < k.edge_count; ++q) g.kept_edges[size_t(k.first_edge + q)]->element = k.element;
      }
      return;
    }
  }
  clear_contact_edges(g);
  try {
    g.kept_contacts.reserve(contacts.size());
    for (force_element* e : contacts) {
      const bool constraining = is_constraining(*e);
      const int32_t first = int32_t(g.kept_edges.size());
      add_edges(g, *e, constraining, &g.kept_edges);
      g.kept_contacts.push_back(
          {e, constraining, follows_points(*e), first, int32_t(g.kept_edges.size()) - first});
    }
  } catch (...) {
    clear_contact_edges(g);
    throw;
  }
}

void clear_contact_edges(body_graph& g) {
  if (g.edge_heads)
    for (size_t i = g.kept_edges.size(); i > 0; --i) unlink_edge(g, g.kept_edges[i - 1]);
  g.kept_edges.clear();
  g.kept_contacts.clear();
}

// Works out the body indexes again, so the element's pairs must still name the bodies they had
// when the edges were added, or the edges are not found.
void remove_element_edges(body_graph& g, force_element& e) {
  const int32_t n = element_pair_total(e);
  for (int32_t j = 0; j < n; ++j) {
    int32_t a, b;
    pair_indexes(g, e, j, a, b);
    drop_edge(g, a, b, &e, j);
    drop_edge(g, b, a, &e, j);
  }
}

bool body_needs_cluster(const body_graph& g, int32_t i) { return g.component_tags[i] == nullptr; }

// The tags outlast the walk, and body_needs_cluster reads them to tell which bodies already belong
// to a cluster.
void build_cluster(body_graph& g, int32_t i, body_cluster& cluster) {
  ++g.stamp;
  g.component_tag = &cluster;
  g.body_visitor = &cluster.bodies;
  g.edge_visitor = &cluster.force_pairs;
  g.element_visitor = &cluster.force_elements;
  gather_component(g, i, nullptr);
}

void collect_problem(body_graph& g, const pointer_list& bodies, pointer_list& items,
                     pointer_list& body_list, bool first) {
  // Later calls with `first` false share the stamp, so a body reached through an earlier list is
  // not collected twice.
  if (first) ++g.stamp;
  g.element_visitor = &items;
  g.body_visitor = &body_list;
  for (int32_t k = 0; k < bodies.count(); ++k) {
    const int32_t a = index_of(g, bodies.at<body>(k));
    if (a == g.ground_index || visited(g, a)) continue;
    const int32_t before = items.count();
    gather_problem_component(g, a);
    // Both lists get their null together, and only if an edge was added, so the nulls correspond
    // one to one.
    if (items.count() > before) {
      items.append(nullptr);
      body_list.append(nullptr);
    }
  }
}

void for_each_constraint_edge(body_graph& g, int32_t body_index, void* context,
                              void (*callback)(void* context, graph_edge* edge)) {
  body* b = body_at(g, body_index);
  if (!is_free_body(*g.objects, b)) return;
  // Starts at the root even when given a member, so the whole compound is covered.
  for (body* m = &b->root_or_self(); m; m = m->next_member) {
    const int32_t i = index_of(g, m);
    // The next link is read after the callback returns, so the callback must not drop this edge.
    for (graph_edge* edge = g.constraint_starts[i]; edge; edge = edge->next) {
      body* other = body_at(g, edge->to);
      if (edge->to == g.ground_index || (edge->to != edge->from && !same_compound(*m, *other)))
        callback(context, edge);
    }
  }
}

}  // namespace eng
