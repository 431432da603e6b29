/*
 * Turns a body-pair set from its stream form into lists of body pointers and answers queries on
 * them. Reading keeps only the mode, the reference id and the listed ids; prepare resolves these
 * against the world, lets plan_pairs choose the id pairs and stores both bodies of a pair at the
 * same position of first_bodies and second_bodies. The built flag divides the two stages: while it
 * is clear, queries work from the ids alone or give a neutral answer.
 */
#include "engine/pair_set.h"

#include "engine/body.h"
#include "engine/call_frame.h"
#include "engine/fault.h"
#include "engine/world_objects.h"

#include <algorithm>

namespace eng {

namespace {

constexpr int32_t kMissingBody = 1320;

// The world's bodies by id, for finding each body of a pair without a scan: for an id held by
// several bodies, the first in read order, as the world's own search finds it.
class body_index {
 public:
  explicit body_index(world_objects& w) : ground_(&w.ground) {
    for (int32_t i = 0; i < w.object_list.count(); ++i) {
      auto* obj = static_cast<world_object*>(w.object_list.at(i));
      if (obj->record_type() == type_code::body_record) bodies_.push_back(static_cast<body*>(obj));
    }
    // The stable sort keeps bodies of equal id in read order, so the lower_bound in find lands on
    // the first one read.
    std::stable_sort(bodies_.begin(), bodies_.end(),
                     [](const body* a, const body* b) { return a->id < b->id; });
  }
  body* find(int32_t id) {
    // Id 0 is answered before the search because the ground is held apart from the sorted bodies.
    if (id == 0) return ground_;
    if (last_ && last_->id == id) return last_;
    auto it = std::lower_bound(bodies_.begin(), bodies_.end(), id,
                               [](const body* b, int32_t key) { return b->id < key; });
    if (it == bodies_.end() || (*it)->id != id) raise_error(kMissingBody);
    return last_ = *it;
  }

 private:
  body* ground_;
  std::vector<body*> bodies_;
  body* last_ = nullptr;
};

// The world's bodies in ascending id order, the ground not among them.
std::vector<int32_t> world_body_ids(world_objects& w) {
  std::vector<int32_t> ids;
  ids.reserve(size_t(w.body_list.count()));
  for (int32_t i = 0; i < w.body_list.count(); ++i) ids.push_back(w.body_list.at<body>(i)->id);
  return ids;
}

void report_pairs(int64_t done, int64_t most) {
  // An empty plan still reports once with a total of 0, which is not passed on.
  if (most > 0) report_count(Extended(done), Extended(most));
}

}  // namespace

void pair_set::initialize(int32_t type) {
  world_object::initialize(type);
  collision = type == type_code::colliding_pair_set ? 1 : 0;
  mode = 0;
  reference_id = -1;
  reference = nullptr;
  world = nullptr;
  ids.clear();
  bodies.clear();
  first_bodies.clear();
  second_bodies.clear();
  partners.clear();
  listed_sorted.clear();
  covered_sorted.clear();
  built = 0;
  stored_count = 0;
  unlisted_count = 0;
  last_queried_id = -1;
}

void pair_set::release_resources() {
  // Swapping with an empty temporary gives the storage back, whereas clear would keep the
  // capacity.
  std::vector<int32_t>().swap(ids);
  std::vector<body*>().swap(bodies);
  std::vector<body*>().swap(first_bodies);
  std::vector<body*>().swap(second_bodies);
  std::vector<int32_t>().swap(partners);
  std::vector<int32_t>().swap(listed_sorted);
  std::vector<int32_t>().swap(covered_sorted);
  built = 0;
  world_object::release_resources();
}

void pair_set::read(stream_reader& reader) {
  reader.check_body_header();
  // A colliding set wraps a plain pair set record: four tokens are passed over, then the inner
  // record is found and its header checked before the shared fields are read.
  if (collision) {
    for (int i = 0; i < 4; ++i) reader.skip_text_token();
    if (!reader.find_record(type_code::pair_set)) {
      reader.fail(reader_code::missing_record);
      return;
    }
    reader.check_body_header();
  }
  read_pairs(reader);
}

void pair_set::read_pairs(stream_reader& reader) {
  mode = reader.read_int();
  reference_id = reader.read_int();
  for (int i = 0; i < 4; ++i) reader.skip_text_token();
  const int32_t n = reader.read_int();
  if (reader.error()) return;
  if (n < 0) {
    reader.fail(reader_code::defective);
    return;
  }
  // Each id takes two bytes in the binary form and at least one in the text form.
  const int64_t room = int64_t(reader.length()) - reader.position();
  // Checked before the lists are sized, so a count larger than the remaining data fails without a
  // huge allocation. A count of 100 needs 200 bytes in binary form and 100 in text; the 64-bit
  // product cannot overflow.
  if (int64_t(n) * (reader.binary() ? 2 : 1) > room) {
    reader.fail(reader_code::data_ended);
    return;
  }
  ids.assign(size_t(n), 0);
  bodies.assign(size_t(n), nullptr);
  for (int32_t i = 0; i < n && reader.error() == 0; ++i) ids[size_t(i)] = reader.read_int();
  listed_sorted = sorted_ids(ids);
  world_object::read(reader);
}

void pair_set::prepare(world_objects& w) {
  world = &w;
  // Cleared first and set again only once the lists are complete, so a missing body or a stop
  // during progress leaves the set unbuilt.
  built = 0;
  body_index index(w);
  for (size_t i = 0; i < ids.size(); ++i) bodies[i] = index.find(ids[i]);
  reference = reference_id >= 0 ? index.find(reference_id) : nullptr;
  const std::vector<int32_t> world_ids = world_body_ids(w);
  // Planning and resolving report progress as they go, so a caller can stop a large set.
  const std::vector<id_pair> plan = plan_pairs(mode, reference_id, ids, world_ids, report_pairs);
  first_bodies.clear();
  second_bodies.clear();
  first_bodies.reserve(plan.size());
  second_bodies.reserve(plan.size());
  for (size_t k = 0; k < plan.size(); ++k) {
    first_bodies.push_back(index.find(plan[k].first));
    second_bodies.push_back(index.find(plan[k].second));
    // The first report comes at k = 32767, when 32768 pairs have been resolved.
    if (k % size_t(kPlanReportEvery) == size_t(kPlanReportEvery) - 1)
      report_count(Extended(k), Extended(plan.size()));
  }
  stored_count = int32_t(plan.size());
  // The ids that some stored pair holds, for covers in mode 5, marked by list index.
  covered_sorted.clear();
  if (mode == 5) {
    const int32_t count = w.body_list.count();
    std::vector<char> marked(size_t(count), 0);
    // A body is marked only if its index really leads back to it in body_list, so one that the
    // list does not hold is passed over.
    auto mark = [&](const body* b) {
      if (b->index >= 0 && b->index < count && w.body_list.at<body>(b->index) == b)
        marked[size_t(b->index)] = 1;
    };
    for (size_t k = 0; k < first_bodies.size(); ++k) {
      mark(first_bodies[k]);
      mark(second_bodies[k]);
    }
    // Walking body_list in order yields ascending ids without a sort, which the binary search in
    // covers relies on.
    for (int32_t i = 0; i < count; ++i)
      if (marked[size_t(i)]) covered_sorted.push_back(w.body_list.at<body>(i)->id);
  }
  unlisted_count = 0;
  for (int32_t id : world_ids)
    if (!is_listed(listed_sorted, id)) ++unlisted_count;
  partners.clear();
  // A stored pair adds at most one partner, so with this capacity partner_of never has to
  // reallocate.
  partners.reserve(plan.size());
  last_queried_id = -1;
  built = 1;
  world_object::prepare(w);
}

// Before the set is built the count is an estimate from list sizes, which duplicates or the ground
// among the ids can make differ from the stored count. In mode 4, 5 bodies and 2 listed ids give 3
// * 2 / 2 = 3; a negative result, such as mode 3 with more ids than bodies, becomes 0.
int32_t pair_count(pair_set& s) {
  if (s.built) return s.stored_count;
  const int64_t n = int64_t(s.ids.size());
  const int64_t b = s.world ? s.world->body_list.count() : 0;
  int64_t c = 0;
  switch (s.mode) {
    case 0: c = n; break;
    case 1: c = n * (n - 1) / 2; break;
    case 2: c = n / 2; break;
    case 3: c = b - n; break;
    case 4: c = (b - n) * (b - n - 1) / 2; break;
    case 5: c = b * (b - 1) / 2 - n / 2; break;
    default: break;
  }
  return int32_t(std::clamp<int64_t>(c, 0, INT32_MAX));
}

// An index out of range, or a set not yet built, gives the ground for both bodies; this needs
// world, which prepare sets.
void pair_at(pair_set& s, int32_t k, body*& first, body*& second) {
  if (!s.built || k < 0 || k >= s.stored_count) {
    first = second = &s.world->ground;
    return;
  }
  first = s.first_bodies[size_t(k)];
  second = s.second_bodies[size_t(k)];
}

// The reference counts as covered in every mode, even those whose pairs are made without it.
bool covers(pair_set& s, int32_t id) {
  if (s.reference_id >= 0 && id == s.reference_id) return true;
  switch (s.mode) {
    case 0:
    case 1:
    case 2: return is_listed(s.listed_sorted, id);
    case 3:
    case 4: return !is_listed(s.listed_sorted, id);
    case 5: return s.built && is_listed(s.covered_sorted, id);
    default: return false;
  }
}

int32_t partners_per_body(pair_set& s) {
  switch (s.mode) {
    case 0:
    case 3: return 1;
    case 1: return std::max<int32_t>(int32_t(s.ids.size()) - 1, 0);
    case 4: {
      // The bodies really paired: the world's bodies that are not listed.
      if (s.built) return std::max<int32_t>(s.unlisted_count - 1, 0);
      if (!s.world) return 0;
      const world_objects& w = *s.world;
      int32_t unlisted = 0;
      for (int32_t i = 0; i < w.body_list.count(); ++i)
        if (!is_listed(s.listed_sorted, w.body_list.at<body>(i)->id)) ++unlisted;
      return std::max<int32_t>(unlisted - 1, 0);
    }
    default: return 0;
  }
}

// Partners of one body are gathered by a single scan of the pairs and kept until another id is
// asked for; prepare drops them. j counts from 1, and -1 means there is no such partner.
int32_t partner_of(pair_set& s, int32_t body_id, int32_t j) {
  if (body_id != s.last_queried_id) {
    s.partners.clear();
    for (int32_t k = 0; k < s.stored_count && s.built; ++k) {
      const int32_t a = s.first_bodies[size_t(k)]->id, b = s.second_bodies[size_t(k)]->id;
      if (a == body_id) s.partners.push_back(b);
      else if (b == body_id) s.partners.push_back(a);
    }
    s.last_queried_id = body_id;
  }
  // Anything above 10 asks for the tenth partner: with 12 partners, j = 12 returns the tenth, and
  // with 4 it returns -1.
  if (j > 10) j = 10;
  if (j < 1 || size_t(j) > s.partners.size()) return -1;
  return s.partners[size_t(j) - 1];
}

}  // namespace eng
