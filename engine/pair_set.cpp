#include "engine/pair_set.h"

#include "engine/body.h"
#include "engine/call_frame.h"
#include "engine/fault.h"
#include "engine/world_objects.h"

#include <algorithm>

namespace eng {

namespace {

constexpr int32_t kMissingBody = 1320;

body* find_body(int32_t id) {
  auto* b = static_cast<body*>(current_objects()->find_object(type_code::body_record, id));
  if (!b) raise_error(kMissingBody);
  return b;
}

}  // namespace

void pair_set::initialize(int32_t type) {
  world_object::initialize(type);
  collision = type == type_code::colliding_pair_set ? 1 : 0;
  mode = 0;
  reference_id = -1;
  reference = nullptr;
  ids.clear();
  bodies.clear();
  first_bodies.clear();
  second_bodies.clear();
  partners.clear();
  built = 0;
  stored_count = 0;
  last_queried_id = -1;
}

void pair_set::release_resources() {
  std::vector<int32_t>().swap(ids);
  std::vector<body*>().swap(bodies);
  std::vector<body*>().swap(first_bodies);
  std::vector<body*>().swap(second_bodies);
  std::vector<int32_t>().swap(partners);
  built = 0;
  world_object::release_resources();
}

void pair_set::read(stream_reader& reader) {
  reader.check_body_header();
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
  if (int64_t(n) * (reader.binary() ? 2 : 1) > room) {
    reader.fail(reader_code::data_ended);
    return;
  }
  ids.assign(size_t(n), 0);
  bodies.assign(size_t(n), nullptr);
  for (int32_t i = 0; i < n && reader.error() == 0; ++i) ids[size_t(i)] = reader.read_int();
  world_object::read(reader);
}

void pair_set::prepare() {
  built = 0;
  for (size_t i = 0; i < ids.size(); ++i) bodies[i] = find_body(ids[i]);
  reference = reference_id >= 0 ? find_body(reference_id) : nullptr;
  world_objects& w = *current_objects();
  std::vector<int32_t> world_ids;
  world_ids.reserve(size_t(w.body_list.count()));
  for (int32_t i = 0; i < w.body_list.count(); ++i) world_ids.push_back(w.body_list.at<body>(i)->id);
  const std::vector<id_pair> plan = plan_pairs(mode, reference_id, ids, world_ids);
  first_bodies.clear();
  second_bodies.clear();
  first_bodies.reserve(plan.size());
  second_bodies.reserve(plan.size());
  for (const id_pair& p : plan) {
    first_bodies.push_back(find_body(p.first));
    second_bodies.push_back(find_body(p.second));
  }
  stored_count = int32_t(plan.size());
  partners.clear();
  partners.reserve(plan.size());
  last_queried_id = -1;
  built = 1;
  world_object::prepare();
}

int32_t pair_count(pair_set& s) {
  if (s.built) return s.stored_count;
  const int64_t n = int64_t(s.ids.size());
  const int64_t b = current_objects() ? current_objects()->body_list.count() : 0;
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

void pair_at(pair_set& s, int32_t k, body*& first, body*& second) {
  if (!s.built || k < 0 || k >= s.stored_count) {
    first = second = &current_objects()->ground;
    return;
  }
  first = s.first_bodies[size_t(k)];
  second = s.second_bodies[size_t(k)];
}

bool covers(pair_set& s, int32_t id) {
  if (s.reference_id >= 0 && id == s.reference_id) return true;
  const bool listed = std::find(s.ids.begin(), s.ids.end(), id) != s.ids.end();
  switch (s.mode) {
    case 0:
    case 1:
    case 2: return listed;
    case 3:
    case 4: return !listed;
    case 5:
      for (int32_t k = 0; k < s.stored_count && s.built; ++k)
        if (s.first_bodies[size_t(k)]->id == id || s.second_bodies[size_t(k)]->id == id) return true;
      return false;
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
      if (!current_objects()) return 0;
      world_objects& w = *current_objects();
      int32_t unlisted = 0;
      for (int32_t i = 0; i < w.body_list.count(); ++i) {
        const int32_t id = w.body_list.at<body>(i)->id;
        if (std::find(s.ids.begin(), s.ids.end(), id) == s.ids.end()) ++unlisted;
      }
      return std::max<int32_t>(unlisted - 1, 0);
    }
    default: return 0;
  }
}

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
  if (j > 10) j = 10;
  if (j < 1 || size_t(j) > s.partners.size()) return -1;
  return s.partners[size_t(j) - 1];
}

}  // namespace eng
